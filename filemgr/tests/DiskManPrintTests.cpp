#include "filemgr/DiskManPrint.h"

#include <gtest/gtest.h>

namespace {

// The printing dialog's volume list as a server with three volumes fills it.
const QStringList VolList = {QStringLiteral("DATA"), QStringLiteral("SYS"), QStringLiteral("VOL1")};

TEST(DiskManPrint, TheDialogStartsOnTheVolumeOfTheCurrentDirectory)
{
    struct Case
    {
        QByteArray dir;
        const char *volume;
        int row;
    };
    const Case cases[] = {
        {"SYS:PUBLIC\\X", "SYS", 1},
        {"SYS:", "SYS", 1},
        {"DATA:USERS\\ADMIN\\MAIL", "DATA", 0},
        {"vol1:home", "vol1", 2},       // servers match volume names in any case
        {"ARCHIVE:OLD", "ARCHIVE", -1}, // not listed: nothing selected
        {"SY:PUBLIC", "SY", -1},        // a prefix of a listed name is another volume
        {"PUBLIC\\X", "", -1},          // no volume part: never the first or a blank row
        {":X", "", -1},
        {"", "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dir.constData());
        EXPECT_EQ(filemgr::PrintVolumeName(c.dir), QString::fromLatin1(c.volume));
        EXPECT_EQ(filemgr::PrintVolumeIndex(VolList, c.dir), c.row);
    }
}

TEST(DiskManPrint, AnEmptyListSelectsNothingEvenForABlankVolume)
{
    EXPECT_EQ(filemgr::PrintVolumeIndex({}, "SYS:PUBLIC"), -1);
    EXPECT_EQ(filemgr::PrintVolumeIndex({QString()}, "PUBLIC"), -1);
}

TEST(DiskManPrint, VolumeNamesAreShownFromTheServersCodePage)
{
    // 0x8E is the capital A with diaeresis in code page 437.
    const QByteArray dir = QByteArray("K\x8EL:TEXT");
    EXPECT_EQ(filemgr::PrintVolumeName(dir), QStringLiteral("K\u00C4L"));
    EXPECT_EQ(filemgr::PrintVolumeIndex({QStringLiteral("SYS"), QStringLiteral("K\u00C4L")}, dir),
              1);
}

} // namespace

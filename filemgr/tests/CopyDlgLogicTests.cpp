// What the copy, rename and properties dialogs decide without a window: where a typed
// destination leads, the target check, the target of a directory copy, the attribute boxes'
// rules and masks, the owner boxes' ids and what the properties dialog reports as a change.
#include "filemgr/CopyDlgLogic.h"

#include <QtCore/QSet>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

TEST(CopyDlgLogic, TypedDestinationsResolveAgainstTheSource)
{
    const struct
    {
        const char *text, *source, *expected;
        bool prefix;
    } cases[] = {
        {"NEW", "FS1/SYS:A\\B", "FS1/SYS:A\\B\\NEW", true},          // a bare name
        {"  NEW ", "SYS:A", "FS1/SYS:A\\NEW", true},                 // trimmed, then the server
        {"\\\\FS2\\VOL1\\X", "FS1/SYS:A", "\\\\FS2\\VOL1\\X", true}, // UNC as it stands
        {"H:\\PUBLIC", "FS1/SYS:A", "H:\\PUBLIC", true},             // drive path as it stands
        {"/home/admin/x", "FS1/SYS:A", "/home/admin/x", true},       // the workstation's own
        {"\\ETC\\X", "FS1/SYS:A\\B", "FS1/SYS:ETC\\X", true},        // below the volume
        {"\\ETC", "SYS:A", "FS1/SYS:ETC", true},                     // ... then the server
        {"C\\D", "FS1/SYS:A\\B", "FS1/SYS:A\\B\\C\\D", true},        // no ':' below the source
        {"VOL2:X", "FS1/SYS:A", "FS1/VOL2:X", true},                 // no '/': the server's
        {"FS2/DATA:X", "FS1/SYS:A", "FS2/DATA:X", true},             // another server
        {"VOL2:X", "SYS:A", "VOL2:X", false},                        // rename: no prefix
        {"NEW.TXT", "SYS:A", "SYS:A\\NEW.TXT", false},
        {"X", "FS1/SYS:", "FS1/SYS:X", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResolveCopyDest(c.text, c.source, "FS1", c.prefix), QString(c.expected))
            << c.text << " from " << c.source;
}

TEST(CopyDlgLogic, TheTargetCheckRenamesMasksOrRefuses)
{
    const QSet<QString> dirs = {"FS1/SYS:DATA", "FS1/SYS:", "/tmp"};
    const TDirExists exists = [&](const QString &path) { return dirs.contains(path); };
    const struct
    {
        const char *dest;
        bool several;
        bool ok;
        const char *dir, *renameMask, *error;
    } cases[] = {
        // An existing directory takes the files as they are.
        {"FS1/SYS:DATA", false, true, "FS1/SYS:DATA", "", ""},
        {"FS1/SYS:DATA", true, true, "FS1/SYS:DATA", "", ""},
        // One file to a path that is no directory: copied under that name.
        {"FS1/SYS:DATA\\NEW.TXT", false, true, "FS1/SYS:DATA", "NEW.TXT", ""},
        {"FS1/SYS:NEW.TXT", false, true, "FS1/SYS:", "NEW.TXT", ""},
        {"/tmp/new.txt", false, true, "/tmp", "new.txt", ""},
        {"FS1/SYS:DATA\\*.BAK", false, false, "FS1/SYS:DATA", "*.BAK", "Invalid file name"},
        {"FS1/SYS:DATA\\", false, false, "FS1/SYS:DATA", "", "Invalid file name"},
        {"FS1/SYS:DATA\\A|B", false, false, "FS1/SYS:DATA", "A|B", "Invalid file name"},
        // Several files: a wildcard name is a rename mask, a missing directory an error.
        {"FS1/SYS:DATA\\*.BAK", true, true, "FS1/SYS:DATA", "*.BAK", ""},
        {"FS1/SYS:DATA\\A?.TXT", true, true, "FS1/SYS:DATA", "A?.TXT", ""},
        {"FS1/SYS:MISSING", true, false, "FS1/SYS:", "MISSING", "Destination path does not exist"},
    };
    for (const auto &c : cases) {
        const TCopyTarget t = CheckCopyTarget(c.dest, c.several, exists);
        EXPECT_EQ(t.Ok, c.ok) << c.dest;
        EXPECT_EQ(t.Dest, QString(c.dir)) << c.dest;
        EXPECT_EQ(t.RenameMask, QString(c.renameMask)) << c.dest;
        EXPECT_EQ(t.Error, QString(c.error)) << c.dest;
    }
    EXPECT_FALSE(DestNameTooLong("FS1/SYS:DATA\\" + QString(255, u'N')));
    EXPECT_TRUE(DestNameTooLong("FS1/SYS:DATA\\" + QString(256, u'N')));
    EXPECT_FALSE(DestNameTooLong(QString(200, u'D') + "\\" + QString(200, u'D') + "\\X"))
        << "only the file part counts";
}

TEST(CopyDlgLogic, ADirectoryGoesIntoAnExistingOneUnlessContentsOnly)
{
    const struct
    {
        const char *dest, *source;
        bool contentsOnly, destIsDir;
        const char *expected;
    } cases[] = {
        {"FS1/SYS:C", "FS1/SYS:A\\B", false, true, "FS1/SYS:C\\B"},
        {"FS1/SYS:C", "FS1/SYS:A\\B", true, true, "FS1/SYS:C"},
        {"FS1/SYS:C", "FS1/SYS:A\\B", false, false, "FS1/SYS:C"}, // a new directory is the copy
        {"FS1/SYS:C", "FS1/SYS:B", false, true, "FS1/SYS:C\\B"},
        {"FS1/SYS:C", "FS1/SYS:", false, true, "FS1/SYS:C"}, // a volume root has no name
    };
    for (const auto &c : cases)
        EXPECT_EQ(DirCopyTarget(c.dest, c.source, c.contentsOnly, c.destIsDir), QString(c.expected))
            << c.dest << " " << c.source;
    EXPECT_EQ(CopyMaskOf("  "), "*.*");
    EXPECT_EQ(CopyMaskOf(" *.EXE; *.BAT "), "*.EXE; *.BAT");
}

TEST(CopyDlgLogic, AttributeBoxesGiveAttributesAndKeepMask)
{
    TAttrStates all;
    all.fill(Qt::PartiallyChecked);
    TAttrStates states = all;
    TAttrBits bits = ReadAttrBoxes(states);
    EXPECT_EQ(bits.Attributes, 0u);
    EXPECT_EQ(bits.KeepMask, EditableAttributes) << "the thirteen bits are the edited ones";

    all.fill(Qt::Checked);
    states = all;
    bits = ReadAttrBoxes(states);
    EXPECT_EQ(bits.Attributes, EditableAttributes & ~0x2000000u)
        << "Don't Compress clears Immediate Compression";
    EXPECT_EQ(states[abImmediateCompress], Qt::Unchecked);

    // Read-only forces Rename and Delete Inhibit, whatever they showed; unticked boxes give
    // neither mask.
    states.fill(Qt::Unchecked);
    states[abReadOnly] = Qt::Checked;
    states[abHidden] = Qt::PartiallyChecked;
    bits = ReadAttrBoxes(states);
    EXPECT_EQ(bits.Attributes, 0x1u | 0x20000u | 0x40000u);
    EXPECT_EQ(bits.KeepMask, 0x2u);
}

TEST(CopyDlgLogic, BoxClicksFollowEachDialogsRules)
{
    const struct
    {
        Qt::CheckState readOnly;
        bool follow;
        Qt::CheckState inhibits; // what Rename and Delete Inhibit end with, from grayed
        bool inhibitsEnabled;
    } cases[] = {
        {Qt::Checked, false, Qt::Checked, false},
        {Qt::Checked, true, Qt::Checked, false},
        {Qt::Unchecked, false, Qt::PartiallyChecked, true}, // the properties dialog leaves them
        {Qt::Unchecked, true, Qt::Unchecked, true},         // the copy dialog follows
        {Qt::PartiallyChecked, true, Qt::PartiallyChecked, true},
    };
    for (const auto &c : cases) {
        TAttrStates states;
        states.fill(Qt::PartiallyChecked);
        states[abReadOnly] = c.readOnly;
        AttrBoxClicked(states, c.follow);
        EXPECT_EQ(states[abRenameInhibit], c.inhibits) << c.readOnly << c.follow;
        EXPECT_EQ(states[abDeleteInhibit], c.inhibits) << c.readOnly << c.follow;
        const auto enabled = AttrBoxesEnabled(states);
        EXPECT_EQ(enabled[abRenameInhibit], c.inhibitsEnabled);
        EXPECT_EQ(enabled[abDeleteInhibit], c.inhibitsEnabled);
    }
    TAttrStates states;
    states.fill(Qt::PartiallyChecked);
    states[abImmediateCompress] = Qt::Checked;
    states[abDontCompress] = Qt::Checked;
    AttrBoxClicked(states, false);
    EXPECT_EQ(states[abImmediateCompress], Qt::Unchecked);
    EXPECT_FALSE(AttrBoxesEnabled(states)[abImmediateCompress]);
    states[abDontCompress] = Qt::PartiallyChecked;
    EXPECT_TRUE(AttrBoxesEnabled(states)[abImmediateCompress]);
    EXPECT_FALSE(AttrBoxesEnabled(states, false)[abImmediateCompress])
        << "only while Don't Compress itself may change";
}

TEST(CopyDlgLogic, OwnerBoxesGiveIdsOrReportUnknownNames)
{
    QStringList asked;
    const TObjectLookup lookup = [&](const QString &name) -> std::int32_t {
        asked << name;
        if (name == "CN=ADMIN.O=ORVEK")
            return 0x01000010;
        return name == "NOCONN" ? 0 : -1;
    };
    const struct
    {
        const char *text;
        std::int32_t tag;
        std::uint32_t id;
        bool unknown;
        bool looked;
    } cases[] = {
        {"", -1, NoIdChange, false, false},                  // empty: no change
        {"  ", 0x42, NoIdChange, false, false},              // even with an old pick
        {"CN=BOB.O=ORVEK", 0x42, 0x42, false, false},        // picked: its id
        {" CN=ADMIN.O=ORVEK ", -1, 0x01000010, false, true}, // typed: looked up
        {"CN=NOBODY.O=ORVEK", -1, NoIdChange, true, true},   // unknown: reported
        {"NOCONN", -1, NoIdChange, true, true},              // no connection: no id 0
        {"CN=NOBODY.O=ORVEK", 0, NoIdChange, true, true},    // never picked: looked up
    };
    for (const auto &c : cases) {
        asked.clear();
        const TNameBoxId r = NameBoxId(c.text, c.tag, lookup);
        EXPECT_EQ(r.Id, c.id) << c.text;
        EXPECT_EQ(r.Unknown, c.unknown) << c.text;
        EXPECT_EQ(!asked.isEmpty(), c.looked) << c.text;
    }
}

TEST(CopyDlgLogic, ThePropertiesChangeOnlyWhatWasAskedFor)
{
    TSetAttrInputs in;
    in.Boxes.fill(Qt::PartiallyChecked);
    TFilePropChange change;
    EXPECT_FALSE(FillPropChange(in, change)) << "all grayed, nothing ticked, no names";
    EXPECT_FALSE(change.ChangeEntryInfo || change.ChangeIDs);

    in.Boxes[abArchive] = Qt::Unchecked;
    EXPECT_TRUE(FillPropChange(in, change));
    EXPECT_FALSE(change.ChangeEntryInfo);
    EXPECT_EQ(change.KeepMask, EditableAttributes & ~0x20u);
    EXPECT_EQ(change.Attributes, 0u);

    in.Boxes.fill(Qt::PartiallyChecked);
    const QDateTime moment(QDate(2001, 3, 14), QTime(15, 9, 27));
    in.Dates[3] = DosDateTimeOf(moment); // the modify time
    EXPECT_TRUE(FillPropChange(in, change));
    EXPECT_TRUE(change.ChangeEntryInfo);
    EXPECT_FALSE(change.ChangeIDs);
    EXPECT_EQ(change.ModifyTime, in.Dates[3]);
    EXPECT_EQ(change.CreationDate, 0u);

    in.Dates.fill(0);
    in.Ids[2] = 0x42;
    EXPECT_TRUE(FillPropChange(in, change));
    EXPECT_TRUE(change.ChangeEntryInfo && change.ChangeIDs);
    EXPECT_EQ(change.ArchiverID, 0x42u);
    EXPECT_EQ(change.CreatorID, NoIdChange);

    // DOS date-times: date in the high word, two-second steps, none before 1980.
    EXPECT_EQ(DosDateTimeOf(moment),
              (21u << 9 | 3u << 5 | 14u) << 16 | (15u << 11 | 9u << 5 | 13u));
    EXPECT_EQ(DateTimeOfDos(DosDateTimeOf(moment)), moment.addSecs(-1));
    EXPECT_EQ(DosDateTimeOf(QDateTime(QDate(1979, 12, 31), QTime(0, 0))), 0u);
    EXPECT_EQ(DosDateTimeOf(QDateTime(QDate(1980, 1, 1), QTime(0, 0))), 0x00210000u);
}

} // namespace

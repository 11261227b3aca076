/*
 * Turns the raw version block of a file into readable texts and uses them, together with file
 * dates, to answer whether one file may replace another. Setting a file name, language or
 * character set on a TVersionResource makes it read again, and Read fills its texts from the fixed
 * numbers first and the string table second. Both public decision routines end in one template,
 * Decide, which receives the new file's version and date as callables. Versions of files on disk
 * pass through one shared instance, so each such lookup leaves that instance pointing at another
 * file.
 */
#include "setup/VersionResource.h"

#include "setup/VersionReader.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <optional>

namespace setup {

namespace {

// The value is matched as a whole, not bit by bit. 0x40004 has its own text although it is 0x40000
// with 0x4 added, and a combination without a case of its own gives "Unknown".
QString FileOSText(std::uint32_t os)
{
    switch (os) {
    case 0x1:
        return QStringLiteral("Windows 3.0 or later");
    case 0x2:
        return QStringLiteral("16 bit OS/2 Presentation Manager");
    case 0x3:
        return QStringLiteral("32 bit OS/2 Presentation Manager");
    case 0x4:
        return QStringLiteral("32 bit Windows");
    case 0x10000:
        return QStringLiteral("MS-Dos");
    case 0x10001:
        return QStringLiteral("Windows 3.0 or later with MS-Dos");
    case 0x10004:
        return QStringLiteral("32 bit Windows with MS-Dos");
    case 0x20000:
        return QStringLiteral("16 bit OS/2");
    case 0x20002:
        return QStringLiteral("16 bit OS/2 with Presentation Manager");
    case 0x30000:
        return QStringLiteral("32 bit OS/2");
    case 0x30003:
        return QStringLiteral("32 bit OS/2 with Presentation Manager");
    case 0x40000:
        return QStringLiteral("Windows NT");
    case 0x40004:
        return QStringLiteral("Windows NT with 32 bit Windows");
    default:
        return QStringLiteral("Unknown");
    }
}

// The type is the index into the table. The null entries keep the later texts at their own
// numbers: type 6 finds null and gives "Unknown", type 7 gives "Static-Link Library". The size
// test comes first so that a larger value from a file never indexes past the end.
QString FileTypeText(std::uint32_t type)
{
    static const char *const texts[] = {nullptr,
                                        "Application",
                                        "Dynamic-Link Library",
                                        "Device Driver",
                                        "Font",
                                        "Virtual Device Driver",
                                        nullptr,
                                        "Static-Link Library"};
    if (type < std::size(texts) && texts[type])
        return QString::fromLatin1(texts[type]);
    return QStringLiteral("Unknown");
}

// Only drivers (3) and fonts (4) have subtypes; for other types the text stays empty instead of
// "Unknown". Subtypes count from 1, hence the minus one: type 3 with subtype 4 reads drivers[3],
// "Display".
QString FileSubTypeText(std::uint32_t type, std::uint32_t subtype)
{
    static const char *const drivers[] = {"Printer", "Keyboard",      "Language", "Display",
                                          "Mouse",   "Network",       "System",   "Installable",
                                          "Sound",   "Communications"};
    static const char *const fonts[] = {"Raster", "Vector", "TrueType"};
    if (type == 3)
        return subtype >= 1 && subtype <= std::size(drivers)
                   ? QString::fromLatin1(drivers[subtype - 1])
                   : QStringLiteral("Unknown");
    if (type == 4)
        return subtype >= 1 && subtype <= std::size(fonts) ? QString::fromLatin1(fonts[subtype - 1])
                                                           : QStringLiteral("Unknown");
    return QString();
}

// Each 32-bit half carries two 16-bit parts, the high word first. 0x00060001 and 0x1DB10000 give
// "6.1.7601.0".
QString VersionText(std::uint32_t ms, std::uint32_t ls)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(ms >> 16)
        .arg(ms & 0xFFFF)
        .arg(ls >> 16)
        .arg(ls & 0xFFFF);
}

// Four digits with leading zeros, because the string table's key has a fixed width: 0x0409 gives
// "0409" and code page 1252 gives "04E4".
QString Hex4(std::uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

// A file's last-write time in the two-second steps of a DOS time stamp; nothing when the file
// cannot be opened for reading.
std::optional<QDateTime> DosTimeStamp(const QString &fileName)
{
    QFile file(fileName);
    // Opening the file is the test that it exists and can be read. The empty result makes Decide
    // answer OverwriteCannotTell.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QFileInfo(file).lastModified();
}

// Clearing the lowest bit of the seconds rounds down to an even second, and the milliseconds are
// dropped: 12:00:07.900 becomes 12:00:06. Both sides of a comparison must go through here, or a
// file could seem newer than its own archived copy by a second.
QDateTime InDosSteps(const QDateTime &time)
{
    const QDateTime local = time.toLocalTime();
    const QTime clock = local.time();
    return QDateTime(local.date(), QTime(clock.hour(), clock.minute(), clock.second() & ~1));
}

std::uint8_t CompareDates(const QDateTime &newDate, const QDateTime &existing)
{
    const QDateTime a = InDosSteps(newDate);
    const QDateTime b = InDosSteps(existing);
    if (a < b)
        return OverwriteKeep;
    return a > b ? OverwriteReplace : OverwriteEqual;
}

// Returns a copy of the text, so the result outlives the next SetFileName on the shared instance.
// A file without version information gives an empty text.
QString FileVersionOf(const QString &fileName)
{
    TVersionResource &shared = SharedVersionResource();
    shared.SetFileName(fileName);
    return shared.VersionInfo().FileVersion;
}

// An existing file without a version loses to a new one that has a version: "1.0" against an empty
// text compares as 1, which means replace. When neither has one the answer is OverwriteEqual.
std::uint8_t VersionAnswer(const QString &newVersion, const QString &existingVersion)
{
    switch (CompareVersions(newVersion, existingVersion)) {
    case 0:
        return OverwriteEqual;
    case 1:
        return OverwriteReplace;
    default:
        return OverwriteKeep;
    }
}

// The decision common to both routines; newVersion and newDate are asked for only when the
// mode needs them.
template <typename NewVersion, typename NewDate>
std::uint8_t Decide(const QString &existingFile, TOverwriteType mode, NewVersion newVersion,
                    NewDate newDate)
{
    auto byDate = [&]() -> std::uint8_t {
        const std::optional<QDateTime> existing = DosTimeStamp(existingFile);
        const std::optional<QDateTime> incoming = newDate();
        if (!existing || !incoming)
            return OverwriteCannotTell;
        return CompareDates(*incoming, *existing);
    };
    switch (mode) {
    case owAlways:
        return OverwriteReplace;
    // A blank name counts as no existing file, so there is nothing to keep and the answer is
    // OverwriteReplace.
    case owNever: {
        const QString name = existingFile.trimmed();
        return !name.isEmpty() && QFileInfo::exists(name) ? OverwriteKeep : OverwriteReplace;
    }
    case owVersion:
        // C++ does not fix which argument is evaluated first. That does no harm to the answer
        // because both are copies, but the file the shared instance is left on must not be relied
        // upon.
        return VersionAnswer(newVersion(), FileVersionOf(existingFile));
    case owDate:
        return byDate();
    case owVersionDate: {
        const std::uint8_t answer = VersionAnswer(newVersion(), FileVersionOf(existingFile));
        // Dates are read only when the versions tie, so a file that cannot be opened matters to
        // the date step only then.
        return answer == OverwriteEqual ? byDate() : answer;
    }
    }
    return OverwriteCannotTell;
}

} // namespace

// The enumerators up to lnBahasa follow the order of the identifiers, so adding is enough:
// lnUSEnglish is 8 and gives 0x0409, lnBahasa is 32 and gives 0x0421. The rest come from the
// table, starting with lnSimplifiedChinese at index 0. A change to the order of TLanguage must be
// matched here.
std::uint16_t TVersionResource::LanguageId(TLanguage language)
{
    static const std::uint16_t later[] = {0x0804, 0x0807, 0x0809, 0x080A, 0x080C, 0x0810,
                                          0x0813, 0x0814, 0x0816, 0x081A, 0x0C0C, 0x100C};
    if (language <= lnBahasa)
        return static_cast<std::uint16_t>(0x0401 + language);
    return later[language - lnSimplifiedChinese];
}

std::uint16_t TVersionResource::CodePage(TCharacterSet characterSet)
{
    // Indexed by TCharacterSet, so the order must match the enumeration: csMultilingual is 7 and
    // gives 1252.
    static const std::uint16_t pages[] = {0,    932,  949,  950,  1200, 1250,
                                          1251, 1252, 1253, 1254, 1255, 1256};
    return pages[characterSet];
}

// Without an application object the name stays empty, and Read then leaves the texts empty. The
// default language and character set are already in place when Read runs.
TVersionResource::TVersionResource()
    : FFileName(QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString())
{
    Read();
}

void TVersionResource::SetFileName(const QString &fileName)
{
    FFileName = fileName;
    Read();
}

void TVersionResource::SetLanguage(TLanguage language)
{
    FLanguage = language;
    Read();
}

void TVersionResource::SetCharacterSet(TCharacterSet characterSet)
{
    FCharacterSet = characterSet;
    Read();
}

void TVersionResource::Read()
{
    // Clearing first means that the early returns below leave no text of the previous file behind.
    FVersionInfo = TVersionInfo();
    if (FFileName.isEmpty())
        return;
    const std::optional<TVersionData> data = ReadFileVersionData(FFileName);
    if (!data || !data->Fixed)
        return;
    if (data->Translation && data->Translation->size() == 4) {
        const auto low = static_cast<std::uint8_t>(data->Translation->at(0));
        const auto high = static_cast<std::uint8_t>(data->Translation->at(1));
        // The bytes are stored low first, and the lower ten bits hold the primary language: bytes
        // 09 04 make 0x0409, of which 0x009 is kept.
        FVersionInfo.Language = static_cast<std::uint16_t>((high << 8 | low) & 0x3FF);
    }
    const TFixedFileInfo &fixed = *data->Fixed;
    FVersionInfo.FileVersion = VersionText(fixed.FileVersionMS, fixed.FileVersionLS);
    FVersionInfo.ProductVersion = VersionText(fixed.ProductVersionMS, fixed.ProductVersionLS);
    FVersionInfo.FileOS = FileOSText(fixed.FileOS);
    FVersionInfo.FileType = FileTypeText(fixed.FileType);
    FVersionInfo.FileSubType = FileSubTypeText(fixed.FileType, fixed.FileSubtype);

    // The key is the language followed by the code page, both as four hex digits; the defaults
    // give "040904E4".
    const QString table = Hex4(LanguageId(FLanguage)) + Hex4(CodePage(FCharacterSet));
    // Pairs each key with the member it fills. ProductVersion is listed, so a string from the
    // table replaces the text built from the fixed numbers. FileVersion is not, so comparisons
    // work on the four fixed numbers.
    const std::pair<const char *, QString TVersionInfo::*> strings[] = {
        {"Comment", &TVersionInfo::Comment},
        {"CompanyName", &TVersionInfo::CompanyName},
        {"FileDescription", &TVersionInfo::FileDescription},
        {"InternalName", &TVersionInfo::InternalName},
        {"LegalCopyright", &TVersionInfo::LegalCopyright},
        {"LegalTradeMarks", &TVersionInfo::LegalTradeMarks},
        {"OriginalFileName", &TVersionInfo::OriginalFileName},
        {"PrivateBuild", &TVersionInfo::PrivateBuild},
        {"ProductName", &TVersionInfo::ProductName},
        {"ProductVersion", &TVersionInfo::ProductVersion},
        {"SpecialBuild", &TVersionInfo::SpecialBuild}};
    for (const auto &[name, member] : strings) {
        if (const auto value = data->StringValue(table, QString::fromLatin1(name)))
            FVersionInfo.*member = *value;
    }
}

TVersionResource &SharedVersionResource()
{
    // Built at the first call, which also reads the program's own file.
    static TVersionResource shared;
    return shared;
}

std::uint8_t CompareVersions(const QString &a, const QString &b)
{
    const QStringList partsA = a.split(u'.');
    const QStringList partsB = b.split(u'.');
    // The loop needs no bound: an index past the end of a list yields an empty part, and an empty
    // part ends it. "1.2" against "1.2.0" returns 2 at the third part.
    for (qsizetype i = 0;; ++i) {
        const QString partA = i < partsA.size() ? partsA.at(i) : QString();
        const QString partB = i < partsB.size() ? partsB.at(i) : QString();
        if (partA.isEmpty() || partB.isEmpty()) {
            if (partA.isEmpty() && partB.isEmpty())
                return 0;
            return partB.isEmpty() ? 1 : 2;
        }
        bool numberA = false;
        bool numberB = false;
        const int valueA = partA.toInt(&numberA);
        const int valueB = partB.toInt(&numberB);
        // Numbers make "1.10" newer than "1.9", and "07" equal to "7". A part too large for an int
        // fails the conversion, and the pair is then compared as text.
        if (numberA && numberB) {
            if (valueA != valueB)
                return valueA > valueB ? 1 : 2;
        } else if (const int order = QString::compare(partA, partB, Qt::CaseSensitive)) {
            return order > 0 ? 1 : 2;
        }
    }
}

std::uint8_t IsFileNewerByInfo(const QString &newVersion, const QString &existingFile,
                               TOverwriteType mode, const QDateTime &newDate)
{
    // The new date is always supplied here, so only an unreadable existing file can make a date
    // comparison undecidable.
    return Decide(
        existingFile, mode, [&] { return newVersion; },
        [&] { return std::optional<QDateTime>(newDate); });
}

std::uint8_t IsFileNewerByName(const QString &newFile, const QString &existingFile,
                               TOverwriteType mode)
{
    // The callables delay opening newFile until the mode needs it; owAlways and owNever do not
    // touch it.
    return Decide(
        existingFile, mode, [&] { return FileVersionOf(newFile); },
        [&] { return DosTimeStamp(newFile); });
}

} // namespace setup

#pragma once
// A file's version texts, the comparison of two dotted versions and the decision whether an
// installed file may be overwritten. The setup program runs on one thread: the main thread
// alone uses these, the shared instance above all.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <cstdint>

namespace setup {

// The texts read from a file's version information.
struct TVersionInfo
{
    QString Comment;
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFileName;
    QString PrivateBuild;
    QString ProductName;
    QString ProductVersion;
    QString SpecialBuild;
    QString FileOS;
    QString FileType;
    QString FileSubType;
    std::uint16_t Language = 0; // primary language of the first translation entry
};

// Reads the version information of FileName into VersionInfo whenever the file, the language
// or the character set of the string table changes. Reading never fails: a file without
// version information, unreadable or broken, leaves every text empty.
class TVersionResource
{
public:
    // The language part of the string table's key (distinct from the translator's languages).
    enum TLanguage {
        lnArabic,
        lnBulgarian,
        lnCatalan,
        lnTraditionalChinese,
        lnCzech,
        lnDanish,
        lnGerman,
        lnGreek,
        lnUSEnglish,
        lnCastilianSpanish,
        lnFinnish,
        lnFrench,
        lnHebrew,
        lnHungarian,
        lnIcelandic,
        lnItalian,
        lnJapanese,
        lnKorean,
        lnDutch,
        lnNorwegianBokmal,
        lnPolish,
        lnBrazilianPortuguese,
        lnRhaetoRomanic,
        lnRomanian,
        lnRussian,
        lnCroatoSerbian,
        lnSlovak,
        lnAlbanian,
        lnSwedish,
        lnThai,
        lnTurkish,
        lnUrdu,
        lnBahasa,
        lnSimplifiedChinese,
        lnSwissGerman,
        lnUKEnglish,
        lnMexicanSpanish,
        lnBelgianFrench,
        lnSwissItalian,
        lnBelgianDutch,
        lnNorwegianNynorsk,
        lnPortuguese,
        lnSerboCroatian,
        lnCanadianFrench,
        lnSwissFrench
    };
    // The code-page part of the string table's key.
    enum TCharacterSet {
        csASCII,
        csJapan,
        csKorea,
        csTaiwan,
        csUnicode,
        csLatin2,
        csCyrillic,
        csMultilingual,
        csGreek,
        csTurkish,
        csHebrew,
        csArabic
    };

    static std::uint16_t LanguageId(TLanguage language);
    static std::uint16_t CodePage(TCharacterSet characterSet);

    // Reads the setup program's own file.
    TVersionResource();

    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName);
    TLanguage Language() const { return FLanguage; }
    void SetLanguage(TLanguage language);
    TCharacterSet CharacterSet() const { return FCharacterSet; }
    void SetCharacterSet(TCharacterSet characterSet);
    const TVersionInfo &VersionInfo() const { return FVersionInfo; }

private:
    void Read();

    QString FFileName;
    TLanguage FLanguage = lnUSEnglish;
    TCharacterSet FCharacterSet = csMultilingual;
    TVersionInfo FVersionInfo;
};

// The instance the decisions read files through; reading a file's version changes its file.
TVersionResource &SharedVersionResource();

// 0 when a and b are equal, 1 when a is newer, 2 when b is newer. Parts between dots compare
// as numbers when both are, otherwise as texts by character code; a version with more parts is
// newer, and an empty part (two dots in a row) ends the comparison there.
std::uint8_t CompareVersions(const QString &a, const QString &b);

enum TOverwriteType { owAlways, owNever, owVersion, owDate, owVersionDate };

// Answers of the overwrite decision.
inline constexpr std::uint8_t OverwriteCannotTell = 0;
inline constexpr std::uint8_t OverwriteEqual = 1;
inline constexpr std::uint8_t OverwriteReplace = 2; // the new file is newer, or always
inline constexpr std::uint8_t OverwriteKeep = 3;    // the existing file is newer, or never

// The decision for a new file whose version text and date come from an archive's header.
// Dates count in the two-second steps that DOS time stamps keep.
std::uint8_t IsFileNewerByInfo(const QString &newVersion, const QString &existingFile,
                               TOverwriteType mode, const QDateTime &newDate);

// The decision for copying newFile over existingFile, both on disk.
std::uint8_t IsFileNewerByName(const QString &newFile, const QString &existingFile,
                               TOverwriteType mode);

} // namespace setup

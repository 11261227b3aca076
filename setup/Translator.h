#pragma once
// The setup program's translator: one table of numbered texts (GLIDs) per language, parsed from
// the table format, looked up by GLID or by English wording; translation of a widget tree and
// the fonts that suit the target language; the user's language from the locale. The product's
// English, German and Polish tables are compiled in as UTF-8 resources (setup/translations/).
// Main (user-interface) thread only; tables do not change once they are loaded.

#include "setup/InstallEngine.h"
#include "setup/KitExceptions.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QObject;
class QWidget;

namespace setup {

// The languages; the ordinals are those saved as "Language" across a restart.
enum TTrvlLanguage : int {
    tlChineseSimplified = 0,
    tlChineseTraditional,
    tlCzech,
    tlDanish,
    tlDutch,
    tlEnglish,
    tlFrench,
    tlGerman,
    tlGreek,
    tlHebrew,
    tlItalian,
    tlJapanese,
    tlKorean,
    tlNorwegianBokmal,
    tlNorwegianNynorsk,
    tlPolish,
    tlPortugese,
    tlRussian,
    tlSpanish,
    tlUser, // the user's default language; no table of its own
    tlVietnamese,
};

// Failures of the translator: a malformed table line, a language outside the enumeration.
class ETranslator : public ECustomTarvinelAbnormal
{
public:
    using ECustomTarvinelAbnormal::ECustomTarvinelAbnormal;
};

// Display name ("Portugese" as the product spells it); for tlUser that of the user's language.
QString LangIdToString(TTrvlLanguage ident);
// Windows font character set of the language (0 ANSI, 238 East European, ...). Qt chooses
// glyphs by script, so this is kept as data only; tlUser raises "Unrecognized language".
int LangIdToCharset(TTrvlLanguage ident);
// The face name as the product stores it, byte for byte in the code page of the charset.
QByteArray LangIdToFaceBytes(TTrvlLanguage ident);
// The same face name as text, and the minimum point size (0: none).
QString LangIdToFace(TTrvlLanguage ident);
int LangIdToMinSize(TTrvlLanguage ident);
// The language of a Windows language id: primary = id & 0x3FF, sublanguage = id >> 10.
TTrvlLanguage LanguageFromLangID(std::uint16_t langId);
// The Windows language id of a POSIX locale name ("de_DE.UTF-8", "pt_BR", "C").
std::uint16_t LangIdFromLocaleName(const QString &localeName);
// The user's language id: LC_ALL, then LC_MESSAGES, then LANG, then Qt's system locale.
std::uint16_t GetUserDefaultLangID();

// One entry of a table: its GLID and the 0-based line it was read from (for a block, its header).
struct TLanguageString
{
    int GLID = 0;
    int Line = 0;
    QString Text; // kept whole: no length limit
};

struct TLanguageMemo
{
    int GLID = 0;
    int Line = 0;
    QStringList Lines;
};

// The table of one language.
class TLanguage
{
public:
    explicit TLanguage(TTrvlLanguage ident);

    TTrvlLanguage LanguageIdent() const { return FIdent; }
    QString DisplayName() const { return LangIdToString(FIdent); }
    QString BitmapResourceName() const;
    QString TableFileName() const; // "trvi<Name>.txt"

    const QStringList &Strings() const { return FStrings; }
    // Replaces the lines and parses them; on a malformed line the table is left without
    // entries and the parse error passes to the caller.
    void SetStrings(const QStringList &lines);
    // Reads the compiled-in table of this language, when there is one; answers whether it was.
    bool LoadCompiledTable();

    QFont Font; // used unchanged when FontOverride is set
    bool FontOverride = false;

    const std::vector<TLanguageString> &Entries() const { return FEntries; }
    const std::vector<TLanguageMemo> &Memos() const { return FMemos; }

    // First match in table order wins; none when there is no such entry.
    const TLanguageString *StringByGLID(int glid) const;
    const TLanguageMemo *MemoByGLID(int glid) const;
    const TLanguageString *StringByText(const QString &text) const; // case ignored
    const TLanguageMemo *MemoByText(const QStringList &lines) const;

private:
    void Parse();

    TTrvlLanguage FIdent;
    QStringList FStrings;
    std::vector<TLanguageString> FEntries;
    std::vector<TLanguageMemo> FMemos;
};

// The translator: the 20 language objects in enumeration order (tlUser has none) and the
// target language. The first one created becomes the DefaultTranslator, which every message
// of the setup program (IException included) goes through.
class TTranslator : public ILanguageSetting
{
public:
    TTranslator();
    ~TTranslator() override;
    TTranslator(const TTranslator &) = delete;
    TTranslator &operator=(const TTranslator &) = delete;

    // Loads the compiled-in tables (English, German and Polish).
    void LoadCompiledTables();

    int LanguageCount() const { return static_cast<int>(FLanguages.size()); }
    TLanguage *Languages(int index) const { return FLanguages.at(index).get(); }
    TLanguage *FindLanguage(TTrvlLanguage ident) const;
    TLanguage *UserDefaultLanguage() const;
    TLanguage *TargetLanguage() const;

    // The target language (tlUser: the user's default language).
    TTrvlLanguage TranslateInto() const { return FTarget; }
    void SetTranslateInto(TTrvlLanguage target) { FTarget = target; }
    // The engine's view of the target, as the ordinal saved across a restart; a value outside
    // the enumeration leaves the target as it is.
    int TranslateIntoLanguage() const override { return FTarget; }
    void SetTranslateIntoLanguage(int language) override;

    QString TranslateText(TTrvlLanguage source, const QString &text) const;
    QString TranslateGLID(int glid, const QString &text) const;
    QStringList TranslateMemo(TTrvlLanguage source, const QStringList &lines) const;

    // Translates object and every non-window object it owns; answers the language its texts
    // are in afterwards.
    TTrvlLanguage TranslateTree(TTrvlLanguage source, QObject *object);
    TTrvlLanguage TranslateTreeInto(TTrvlLanguage source, TTrvlLanguage target, QObject *object);
    void ApplyTargetFonts(QWidget *control, bool force);
    void ApplyTargetFontsOf(TTrvlLanguage target, QWidget *control, bool force);

private:
    TLanguage *SourceLanguage(TTrvlLanguage source) const;
    void TranslateOne(TTrvlLanguage source, QObject *object);
    void ApplyLanguageFont(const TLanguage &language, QWidget *control);

    std::vector<std::unique_ptr<TLanguage>> FLanguages;
    TTrvlLanguage FTarget = tlUser;
    bool FIsDefault = false;
    TExceptionTranslator FReplacedExceptionTranslator;
};

// The process-wide translator (the first created; none when there is none).
TTranslator *DefaultTranslator();

// Convenience functions over the DefaultTranslator; without one each answers its input.
QString TranslateString(const QString &text);
TTrvlLanguage TranslateComponent(TTrvlLanguage from, QObject *component);
TTrvlLanguage TranslateComponentInto(TTrvlLanguage from, TTrvlLanguage target, QObject *component);
void ApplyTranslatorFonts(QWidget *control);
void ApplyTranslatorFontsOf(TTrvlLanguage target, QWidget *control);

// A label translated by its number: GLID > 0 takes the target's text of that number (or keeps
// its caption), GLID 0 is translated by its English text like any other label.
class TTranslateLabel : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(int GLID READ GLID WRITE SetGLID)
public:
    explicit TTranslateLabel(const QString &text = {}, int glid = 0, QWidget *parent = nullptr)
        : QLabel(text, parent), FGLID(glid)
    {
    }
    int GLID() const { return FGLID; }
    void SetGLID(int glid) { FGLID = glid; }

private:
    int FGLID;
};

// A push button translated by its number, as TTranslateLabel.
class TTranslateBitBtn : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(int GLID READ GLID WRITE SetGLID)
public:
    explicit TTranslateBitBtn(const QString &text = {}, int glid = 0, QWidget *parent = nullptr)
        : QPushButton(text, parent), FGLID(glid)
    {
    }
    int GLID() const { return FGLID; }
    void SetGLID(int glid) { FGLID = glid; }

private:
    int FGLID;
};

} // namespace setup

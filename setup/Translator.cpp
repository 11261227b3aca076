/*
 * Turns a wording into that of another language by way of a number the tables share: the source
 * language's table yields the number, the target's table yields the text filed under it. The
 * tables are line lists parsed into numbered strings and multi-line blocks, and they have to be
 * set or loaded before a lookup finds anything. A lookup that fails at either step hands the
 * caller's text back unchanged. Fixed facts about each language sit in one array indexed by
 * enumeration ordinal, and the user's language is worked out from the locale on demand. The free
 * functions at the end share the translator held in a process-wide slot.
 */
#include "setup/Translator.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <cstdlib>

namespace setup {

namespace {

// What belongs to each language, by ordinal. The face bytes are the product's, in the code page
// of the charset; the face text is what they name (the simplified-Chinese row carries the same
// Big5 bytes as the traditional one, cut after the first byte of the last character, as the
// product has it; both name the same face).
struct LanguageData
{
    const char *Name;
    const char *Bitmap;
    // Kept apart from Name because the two differ where the name has a space: "Norwegian Bokmal"
    // against "NorwegianBokmal".
    const char *FileStem;
    int Charset;
    const char *FaceBytes;
    const char *FaceText; // UTF-8
    // In points; 0 sets no lower limit, as no positive font size is below it.
    int MinSize;
};

// The row order must follow TTrvlLanguage, since the ordinal is the index. The null row holds
// place 19 for tlUser, so that Vietnamese stays at 20.
const LanguageData Data[] = {
    {"ChineseSimplified", "BM_LANG_SIMPCHINESE", "ChineseSimplified", 134,
     "\xB7\x73\xB2\xD3\xA9\xFA\xC5", "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", 9},
    {"ChineseTraditional", "BM_LANG_CHINESE_TRADITIONAL", "ChineseTraditional", 136,
     "\xB7\x73\xB2\xD3\xA9\xFA\xC5", "\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94", 9},
    {"Czech", "BM_LANG_CZECH", "Czech", 238, "Arial", "Arial", 8},
    {"Danish", "BM_LANG_DANISH", "Danish", 0, "Arial", "Arial", 8},
    {"Dutch", "BM_LANG_DUTCH", "Dutch", 0, "Arial", "Arial", 8},
    {"English", "BM_LANG_ENGLISH", "English", 0, "Arial", "Arial", 8},
    {"French", "BM_LANG_FRENCH", "French", 0, "Arial", "Arial", 8},
    {"German", "BM_LANG_GERMAN", "German", 0, "MS Sans Serif", "MS Sans Serif", 8},
    {"Greek", "BM_LANG_GREEK", "Greek", 0, "SGreek", "SGreek", 8},
    // The product gives Hebrew a character set but no face and no minimum size: the control
    // keeps its own face and size.
    {"Hebrew", "BM_LANG_HEBREW", "Hebrew", 177, "", "", 0},
    {"Italian", "BM_LANG_ITALIAN", "Italian", 0, "Arial", "Arial", 8},
    {"Japanese", "BM_LANG_JAPANESE", "Japanese", 128,
     "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E",
     "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", 9},
    {"Korean", "BM_LANG_KOREAN", "Korean", 129, "\xB9\xD9\xC5\xC1", "\xEB\xB0\x94\xED\x83\x95", 9},
    {"Norwegian Bokmal", "BM_LANG_NORWEGIAN_BOKMAL", "NorwegianBokmal", 0, "Arial", "Arial", 8},
    {"Norwegian Nynorsk", "BM_LANG_NORWEGIAN_NYNORSK", "NorwegianNynorsk", 0, "Arial", "Arial", 8},
    {"Polish", "BM_LANG_POLISH", "Polish", 238, "Arial", "Arial", 8},
    // 238 (East European) as the product has it, although Portuguese is written in ANSI.
    {"Portugese", "BM_LANG_PORTUGESE", "Portugese", 238, "Arial", "Arial", 8},
    {"Russian", "BM_LANG_RUSSIAN", "Russian", 204, "Arial", "Arial", 8},
    {"Spanish", "BM_LANG_SPANISH", "Spanish", 0, "Arial", "Arial", 8},
    {nullptr, nullptr, nullptr, 0, nullptr, nullptr, 0}, // tlUser
    {"Vietnamese", "BM_LANG_VIETNAMESE", "Vietnamese", 163, "Arial", "Arial", 8},
};

const LanguageData &DataOf(TTrvlLanguage ident)
{
    const int ordinal = static_cast<int>(ident);
    // Checked before indexing: an integer cast to the enumeration may lie outside the array, and
    // the row of tlUser holds only null pointers.
    if (ordinal < 0 || ordinal > tlVietnamese || ident == tlUser)
        throw ETranslator(QStringLiteral("Unrecognized language"));
    return Data[ordinal];
}

// Returns a reference to the pointer, so that callers can assign the slot as well as read it. The
// slot does not own the translator.
TTranslator *&DefaultSlot()
{
    static TTranslator *translator = nullptr;
    return translator;
}

// The line number is the 0-based loop index of Parse, so a fault in the third line is reported as
// 2. The arguments follow the order of %d and %s in the formats.
[[noreturn]] void FormatError(int line, const QString &text, const char *format)
{
    throw ETranslator(FormatKitText(QString::fromLatin1(format), {QString::number(line), text}));
}

const char *const NeedsHeader = "The %d'th string (%s) does not have the proper format of .GLID;";
const char *const NeedsEntry = "The %d'th string (%s) does not have the proper format of GLID;Text";
const char *const NeedsEither =
    "The %d'th string (%s) does not have the proper format of GLID;Text or .GLID;";

// Ends each line with a newline instead of putting one between lines, so an empty list ("") and a
// list of one empty line ("\n") stay different.
QString JoinLines(const QStringList &lines)
{
    QString joined;
    for (const QString &line : lines)
        joined += line + u'\n';
    return joined;
}

} // namespace

// ---- the languages ----

QString LangIdToString(TTrvlLanguage ident)
{
    if (ident != tlUser) {
        const int ordinal = static_cast<int>(ident);
        // An ordinal outside the enumeration gives an empty name here, whereas the functions that
        // go through DataOf throw.
        if (ordinal < 0 || ordinal > tlVietnamese)
            return {};
        return QString::fromLatin1(Data[ordinal].Name);
    }
    TTrvlLanguage user = tlEnglish;
    try {
        user = LanguageFromLangID(GetUserDefaultLangID());
    } catch (const std::exception &) {
        return {};
    }
    if (user == tlUser)
        return TranslateString(QStringLiteral("Recursion about to happen in the LangIdToString "
                                              "procedure in the cmp_TTranslator unit"));
    // Recurses one level at most: user is not tlUser at this point, so the call takes the array
    // branch above.
    return LangIdToString(user);
}

int LangIdToCharset(TTrvlLanguage ident)
{
    return DataOf(ident).Charset;
}

QByteArray LangIdToFaceBytes(TTrvlLanguage ident)
{
    return QByteArray(DataOf(ident).FaceBytes);
}

QString LangIdToFace(TTrvlLanguage ident)
{
    return QString::fromUtf8(DataOf(ident).FaceText);
}

int LangIdToMinSize(TTrvlLanguage ident)
{
    return DataOf(ident).MinSize;
}

TTrvlLanguage LanguageFromLangID(std::uint16_t langId)
{
    // For example 0x0814 splits into primary 0x14 and sublanguage 2, which is Nynorsk; 0x0414 has
    // the same primary with sublanguage 1, Bokmål.
    const int primary = langId & 0x3FF;
    const int sub = langId >> 10;
    switch (primary) {
    case 0x04:
        // Only sublanguage 1 counts as traditional. LangIdFromLocaleName gives zh_HK and zh_MO the
        // id 0x0404 as well, so they arrive here with 1; plain zh gives 0x0804, sublanguage 2, and
        // becomes simplified.
        return sub == 1 ? tlChineseTraditional : tlChineseSimplified;
    case 0x05:
        return tlCzech;
    case 0x06:
        return tlDanish;
    case 0x07:
        return tlGerman;
    case 0x08:
        return tlGreek;
    case 0x09:
        return tlEnglish;
    case 0x0A:
        return tlSpanish;
    case 0x0C:
        return tlFrench;
    case 0x0D:
        return tlHebrew;
    case 0x10:
        return tlItalian;
    case 0x11:
        return tlJapanese;
    case 0x12:
        return tlKorean;
    case 0x13:
        return tlDutch;
    case 0x14:
        // A Norwegian sublanguage other than Bokmål (1) and Nynorsk (2) is taken as Bokmål.
        return sub == 2 ? tlNorwegianNynorsk : tlNorwegianBokmal;
    case 0x15:
        return tlPolish;
    case 0x16:
        return tlPortugese;
    case 0x19:
        return tlRussian;
    case 0x2A:
        return tlVietnamese;
    // An unknown primary language is not an error, so callers get a language that has a row in
    // Data.
    default:
        return tlEnglish;
    }
}

std::uint16_t LangIdFromLocaleName(const QString &localeName)
{
    // "ll_TT.codeset@modifier": the language and the territory decide.
    QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0).trimmed();
    // Accepts the hyphen form too: "pt-BR" is read as "pt_BR".
    name.replace(u'-', u'_');
    const QString language = name.section(u'_', 0, 0).toLower();
    // Empty when the name has no territory, as in "de"; such a name can match only rows whose own
    // territory is empty.
    const QString territory = name.section(u'_', 1, 1).toUpper();
    struct Row
    {
        const char *Language, *Territory;
        std::uint16_t Id;
    };
    // Rows with a territory come before the language's general row.
    static const Row rows[] = {
        {"zh", "TW", 0x0404}, {"zh", "HK", 0x0404}, {"zh", "MO", 0x0404}, {"zh", "", 0x0804},
        {"pt", "BR", 0x0416}, {"pt", "", 0x0816},   {"nb", "", 0x0414},   {"nn", "", 0x0814},
        {"no", "", 0x0414},   {"de", "", 0x0407},   {"pl", "", 0x0415},   {"en", "", 0x0409},
        {"cs", "", 0x0405},   {"da", "", 0x0406},   {"nl", "", 0x0413},   {"fr", "", 0x040C},
        {"el", "", 0x0408},   {"he", "", 0x040D},   {"it", "", 0x0410},   {"ja", "", 0x0411},
        {"ko", "", 0x0412},   {"ru", "", 0x0419},   {"es", "", 0x0C0A},   {"vi", "", 0x042A},
    };
    // The first match wins and an empty row territory matches any. "pt_BR" stops at 0x0416, while
    // "pt_PT" passes that row and takes 0x0816.
    for (const Row &row : rows) {
        if (language == QLatin1String(row.Language) &&
            (*row.Territory == 0 || territory == QLatin1String(row.Territory)))
            return row.Id;
    }
    // C, POSIX and every language without a table of the product's kind: US English, as a
    // system without a language of its own answers.
    return 0x0409;
}

std::uint16_t GetUserDefaultLangID()
{
    // An unset and an empty variable are both skipped. The first one with a value decides alone:
    // LC_ALL=C gives English even when LANG is de_DE.
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return LangIdFromLocaleName(QString::fromLocal8Bit(value));
    }
    return LangIdFromLocaleName(QLocale::system().name());
}

// ---- one language's table ----

TLanguage::TLanguage(TTrvlLanguage ident) : FIdent(ident)
{
    // Called only for its check: tlUser or an ordinal out of range throws here, so no object
    // exists whose later lookups by FIdent would fail.
    DataOf(ident);
}

QString TLanguage::BitmapResourceName() const
{
    return QString::fromLatin1(DataOf(FIdent).Bitmap);
}

QString TLanguage::TableFileName() const
{
    return QStringLiteral("trvi%1.txt").arg(QString::fromLatin1(DataOf(FIdent).FileStem));
}

// Pointers handed out earlier by the lookup methods point into the entry vectors and are no longer
// valid after this call.
void TLanguage::SetStrings(const QStringList &lines)
{
    // Stored first because Parse reads from FStrings. If Parse throws, the lines remain, so
    // Strings() can be non-empty while there are no entries.
    FStrings = lines;
    Parse();
}

bool TLanguage::LoadCompiledTable()
{
    QFile file(QStringLiteral(":/setup/translations/") + TableFileName());
    // A language without a resource keeps whatever table it had.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    // A final newline makes split produce one empty element after the last line; "1;A\n" gives two
    // elements, of which one is kept.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    SetStrings(lines);
    return true;
}

void TLanguage::Parse()
{
    // The old entries go first and the new ones are gathered in locals, so an exception half way
    // leaves the table empty instead of partly filled.
    FEntries.clear();
    FMemos.clear();
    std::vector<TLanguageString> entries;
    std::vector<TLanguageMemo> memos;
    bool inBlock = false;
    TLanguageMemo block;
    for (int i = 0; i < FStrings.size(); ++i) {
        const QString line = FStrings.at(i).trimmed();
        // Tested before the block state, so blank lines and lines starting with * are dropped
        // inside a block too. They still advance i, which keeps the reported numbers in step with
        // the source lines.
        if (line.isEmpty() || line.startsWith(u'*'))
            continue;
        if (line == QLatin1String("#")) {
            if (!inBlock)
                throw ETranslator(FormatKitText(
                    QStringLiteral("Found the end of memo marker # at line %d. Was not in a memo "
                                   "however"),
                    {QString::number(i)}));
            // A block becomes an entry only at its end marker; one without any lines is stored as
            // well.
            memos.push_back(block);
            inBlock = false;
            continue;
        }
        // Must precede the header test: inside a block everything but a lone # is content, even a
        // line such as "#12;" or "7;Text".
        if (inBlock) {
            block.Lines.append(line);
            continue;
        }
        if (line.startsWith(u'#')) {
            if (line.size() < 2)
                FormatError(i, line, NeedsHeader);
            // "#120;" gives "120"; anything after the semicolon is ignored.
            const QString number = line.mid(1).section(u';', 0, 0).trimmed();
            if (number.isEmpty())
                FormatError(i, line, NeedsEntry);
            bool ok = false;
            const int glid = number.toInt(&ok);
            if (!ok)
                FormatError(i, line, NeedsEither);
            block = TLanguageMemo{glid, i, {}};
            inBlock = true;
            continue;
        }
        const qsizetype semicolon = line.indexOf(u';');
        // Without a semicolon the whole line is tried as the number, so "Hello" fails the
        // conversion below, while "12" passes it and fails for want of text.
        const QString number = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
        if (number.isEmpty())
            FormatError(i, line, NeedsEntry);
        bool ok = false;
        const int glid = number.toInt(&ok);
        if (!ok)
            FormatError(i, line, NeedsEither);
        // The text ends at the next semicolon: "12;Yes;note" gives "Yes", so an entry cannot
        // contain one. Spaces after the first semicolon are kept and count in StringByText.
        const QString text =
            semicolon < 0 ? QString() : line.mid(semicolon + 1).section(u';', 0, 0);
        if (text.trimmed().isEmpty())
            FormatError(i, line, NeedsEntry);
        // Duplicate numbers are not rejected; the later entry is stored but StringByGLID stops at
        // the earlier one.
        entries.push_back(TLanguageString{glid, i, text});
    }
    // A block still open at the end is dropped.
    FEntries = std::move(entries);
    FMemos = std::move(memos);
}

const TLanguageString *TLanguage::StringByGLID(int glid) const
{
    for (const TLanguageString &entry : FEntries)
        if (entry.GLID == glid)
            return &entry;
    return nullptr;
}

const TLanguageMemo *TLanguage::MemoByGLID(int glid) const
{
    for (const TLanguageMemo &memo : FMemos)
        if (memo.GLID == glid)
            return &memo;
    return nullptr;
}

// Compares the whole text, spaces included. Where two numbers share a wording, the earlier entry
// decides which number is translated.
const TLanguageString *TLanguage::StringByText(const QString &text) const
{
    for (const TLanguageString &entry : FEntries)
        if (entry.Text.compare(text, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

const TLanguageMemo *TLanguage::MemoByText(const QStringList &lines) const
{
    // Unlike StringByText this comparison is case-sensitive. Parse has trimmed the stored lines
    // and dropped blank ones, so the caller's lines match only in that same form.
    const QString joined = JoinLines(lines);
    for (const TLanguageMemo &memo : FMemos)
        if (JoinLines(memo.Lines) == joined)
            return &memo;
    return nullptr;
}

// ---- the translator ----

TTranslator::TTranslator()
{
    // Leaving out tlUser shifts what follows: Vietnamese has ordinal 20 but index 19, so an
    // ordinal must not be used as an index into FLanguages.
    for (int ordinal = 0; ordinal <= tlVietnamese; ++ordinal)
        if (ordinal != tlUser)
            FLanguages.push_back(std::make_unique<TLanguage>(static_cast<TTrvlLanguage>(ordinal)));
    if (!DefaultSlot()) {
        DefaultSlot() = this;
        FIsDefault = true;
        // The translator function in force until now is kept, so that the destructor can put it
        // back.
        FReplacedExceptionTranslator = SetExceptionTranslator(&TranslateString);
    }
}

TTranslator::~TTranslator()
{
    // Only the translator that took the slot gives it up. Another one still alive does not move
    // in; the slot stays empty until a new translator is constructed.
    if (FIsDefault) {
        SetExceptionTranslator(std::move(FReplacedExceptionTranslator));
        DefaultSlot() = nullptr;
    }
}

void TTranslator::LoadCompiledTables()
{
    // A language without a compiled-in table is passed over and stays empty. A parse error leaves
    // the loop, so the languages after it are not loaded.
    for (const auto &language : FLanguages)
        language->LoadCompiledTable();
}

void TTranslator::SetTranslateIntoLanguage(int language)
{
    // tlUser (19) lies within the range and is accepted; it makes the target follow the user's
    // language.
    if (language >= 0 && language <= tlVietnamese)
        FTarget = static_cast<TTrvlLanguage>(language);
}

TLanguage *TTranslator::FindLanguage(TTrvlLanguage ident) const
{
    // Searched by identity because index and ordinal differ after tlUser, for which the result is
    // null.
    for (const auto &language : FLanguages)
        if (language->LanguageIdent() == ident)
            return language.get();
    return nullptr;
}

TLanguage *TTranslator::UserDefaultLanguage() const
{
    try {
        return FindLanguage(LanguageFromLangID(GetUserDefaultLangID()));
    } catch (const std::exception &) {
        return nullptr;
    }
}

TLanguage *TTranslator::TargetLanguage() const
{
    // Resolved anew at each call, so with tlUser the locale is consulted every time and nothing is
    // cached.
    return FTarget == tlUser ? UserDefaultLanguage() : FindLanguage(FTarget);
}

TLanguage *TTranslator::SourceLanguage(TTrvlLanguage source) const
{
    return source == tlUser ? UserDefaultLanguage() : FindLanguage(source);
}

QString TTranslator::TranslateText(TTrvlLanguage source, const QString &text) const
{
    const TLanguage *from = SourceLanguage(source);
    // With "12;Yes" in the source table and "12;Ja" in the target's, "yes" finds 12 here and 12
    // then finds "Ja".
    const TLanguageString *entry = from ? from->StringByText(text) : nullptr;
    if (!entry)
        return text;
    const TLanguage *target = TargetLanguage();
    const TLanguageString *translated = target ? target->StringByGLID(entry->GLID) : nullptr;
    return translated ? translated->Text : text;
}

QString TTranslator::TranslateGLID(int glid, const QString &text) const
{
    // Needs no source table, since the number is already known; text serves only as the fallback.
    const TLanguage *target = TargetLanguage();
    const TLanguageString *translated = target ? target->StringByGLID(glid) : nullptr;
    return translated ? translated->Text : text;
}

QStringList TTranslator::TranslateMemo(TTrvlLanguage source, const QStringList &lines) const
{
    const TLanguage *from = SourceLanguage(source);
    // A block is translated as a whole: if one line differs from the table, all lines come back
    // unchanged.
    const TLanguageMemo *memo = from ? from->MemoByText(lines) : nullptr;
    if (!memo)
        return lines;
    const TLanguage *target = TargetLanguage();
    const TLanguageMemo *translated = target ? target->MemoByGLID(memo->GLID) : nullptr;
    return translated ? translated->Lines : lines;
}

TTrvlLanguage TTranslator::TranslateTreeInto(TTrvlLanguage source, TTrvlLanguage target,
                                             QObject *object)
{
    // The tree walk takes its target from FTarget, not from a parameter, so the member is swapped
    // for the length of the call.
    const TTrvlLanguage saved = FTarget;
    FTarget = target;
    try {
        const TTrvlLanguage result = TranslateTree(source, object);
        FTarget = saved;
        return result;
    } catch (...) {
        // Restored on this path too; otherwise a failed walk would leave the temporary target in
        // force for later translations.
        FTarget = saved;
        throw;
    }
}

void TTranslator::ApplyTargetFontsOf(TTrvlLanguage target, QWidget *control, bool force)
{
    // The same swap as in TranslateTreeInto, because ApplyTargetFonts also resolves its language
    // through FTarget.
    const TTrvlLanguage saved = FTarget;
    FTarget = target;
    try {
        ApplyTargetFonts(control, force);
        FTarget = saved;
    } catch (...) {
        FTarget = saved;
        throw;
    }
}

// ---- convenience ----

TTranslator *DefaultTranslator()
{
    return DefaultSlot();
}

QString TranslateString(const QString &text)
{
    // The texts passed here are looked up as English wordings. The constructor installs this
    // function for exceptions, so it has to work with an empty slot as well.
    const TTranslator *translator = DefaultSlot();
    return translator ? translator->TranslateText(tlEnglish, text) : text;
}

TTrvlLanguage TranslateComponent(TTrvlLanguage from, QObject *component)
{
    TTranslator *translator = DefaultSlot();
    // Answering from without a translator is accurate: the texts were not touched and are still in
    // that language.
    return translator ? translator->TranslateTree(from, component) : from;
}

TTrvlLanguage TranslateComponentInto(TTrvlLanguage from, TTrvlLanguage target, QObject *component)
{
    TTranslator *translator = DefaultSlot();
    return translator ? translator->TranslateTreeInto(from, target, component) : from;
}

void ApplyTranslatorFonts(QWidget *control)
{
    // Without force, a target whose table has no lines gets the English font settings, matching
    // texts that remain untranslated.
    if (TTranslator *translator = DefaultSlot())
        translator->ApplyTargetFonts(control, false);
}

void ApplyTranslatorFontsOf(TTrvlLanguage target, QWidget *control)
{
    if (TTranslator *translator = DefaultSlot())
        translator->ApplyTargetFontsOf(target, control, false);
}

} // namespace setup

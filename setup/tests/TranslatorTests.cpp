// The translator: the table format, look-ups, the language of a locale, the compiled-in tables,
// the translation of a widget tree there and back, fonts, and the messages of the kit.
#include "setup/Translator.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// Puts a bar between the lines, so a failure shows where one line ends and the next begins.
inline void PrintTo(const QStringList &lines, std::ostream *out)
{
    *out << '[' << lines.join(QStringLiteral("|")).toStdString() << ']';
}

namespace setup {
namespace {

// Puts the locale variables back as they were.
class ScopedLocaleEnv
{
public:
    // An unset variable is saved as a null array, which differs from one set to an empty value;
    // Set relies on that to unset it again.
    ScopedLocaleEnv()
    {
        for (const char *name : Names)
            FSaved.push_back(qgetenv(name));
    }
    ~ScopedLocaleEnv()
    {
        // Goes by index: FSaved was filled in the order of Names, so the two must stay in step.
        for (size_t i = 0; i < std::size(Names); ++i)
            Set(Names[i], FSaved[i]);
    }
    // Null removes the variable and an empty value sets it to empty. The locale tests need both,
    // since an unset and an empty variable are different input.
    static void Set(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Passes nullptr on as "unset" and "" as "empty". It saves nothing itself, so a
    // ScopedLocaleEnv must be alive in the test that calls it.
    static void SetAll(const char *all, const char *messages, const char *lang)
    {
        Set("LC_ALL", all ? QByteArray(all) : QByteArray());
        Set("LC_MESSAGES", messages ? QByteArray(messages) : QByteArray());
        Set("LANG", lang ? QByteArray(lang) : QByteArray());
    }

private:
    // Has to name each variable that SetAll changes; one left out would keep its test value for
    // the tests that follow.
    static constexpr const char *Names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<QByteArray> FSaved;
};

TEST(SetupTranslator, ParsesTheTableFormat)
{
    // Holds the lines of a table and what they must parse to. A row with an error expects no
    // strings and no memos, even if good lines come before the bad one.
    struct Case
    {
        const char *name;
        QStringList lines;
        std::vector<std::pair<int, QString>> strings;
        std::vector<std::pair<int, QStringList>> memos;
        QString error; // empty: parses
    };
    // Longer than 255 characters, the most a short string can hold, so cutting the text to that
    // length would be noticed.
    const QString longText(300, u'x');
    // In the first row "#7;" opens a memo and "#" closes it. Between them the starred line and the
    // blanks are passed over and "  first " is trimmed, leaving "first" and "second". Error texts
    // count lines from 0, blank ones included, and quote the line trimmed: " 2;  " is reported as
    // "2;".
    const Case cases[] = {
        {"comments and blanks, also indented and inside a block",
         {"  * comment", "", "4;Previous", "#7;", "  first ", "   * not a line", "", "second", "#",
          "5;Next"},
         {{4, "Previous"}, {5, "Next"}},
         {{7, {"first", "second"}}},
         {}},
        {"text is cut at a second ';' and kept untrimmed",
         {"9; Welcome ;rest"},
         {{9, " Welcome "}},
         {},
         {}},
        {"a long text is kept whole", {"52;" + longText}, {{52, longText}}, {}, {}},
        {"an unterminated block is dropped", {"1;One", "#3", "line"}, {{1, "One"}}, {}, {}},
        {"a '#' line inside a block is a line of it", {"#3", "#4x", "#"}, {}, {{3, {"#4x"}}}, {}},
        {"empty text",
         {"1;One", " 2;  "},
         {},
         {},
         "The 1'th string (2;) does not have the proper format of GLID;Text"},
        {"no text at all",
         {"2"},
         {},
         {},
         "The 0'th string (2) does not have the proper format of GLID;Text"},
        {"empty GLID",
         {"", ";Text"},
         {},
         {},
         "The 1'th string (;Text) does not have the proper format of GLID;Text"},
        {"bad GLID",
         {"x1;Text"},
         {},
         {},
         "The 0'th string (x1;Text) does not have the proper format of GLID;Text or .GLID;"},
        {"end marker outside a block",
         {"1;One", "  #  "},
         {},
         {},
         "Found the end of memo marker # at line 1. Was not in a memo however"},
        {"header without a number",
         {"#;x"},
         {},
         {},
         "The 0'th string (#;x) does not have the proper format of GLID;Text"},
        {"header with a bad number",
         {"#a;x"},
         {},
         {},
         "The 0'th string (#a;x) does not have the proper format of GLID;Text or .GLID;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TLanguage language(tlEnglish);
        // Gives the language something to lose. Entry 99 must be gone after the second call,
        // whether that call succeeds or throws.
        language.SetStrings({"99;Before"});
        try {
            language.SetStrings(c.lines);
            // Reached only if nothing was thrown, so a row that expects an error fails here when
            // the parser accepts its lines.
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const ETranslator &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
        // Copied into plain pairs, which compare with ==; the order of the table is kept and
        // checked too.
        std::vector<std::pair<int, QString>> strings;
        for (const TLanguageString &entry : language.Entries())
            strings.emplace_back(entry.GLID, entry.Text);
        std::vector<std::pair<int, QStringList>> memos;
        for (const TLanguageMemo &memo : language.Memos())
            memos.emplace_back(memo.GLID, memo.Lines);
        EXPECT_EQ(strings, c.strings);
        EXPECT_EQ(memos, c.memos);
        // The raw lines are kept as given even when parsing failed, though the parsed entries are
        // then empty.
        EXPECT_EQ(language.Strings(), c.lines);
    }
}

TEST(SetupTranslator, LooksUpByTextAndByNumber)
{
    TTranslator translator;
    // "Cancel" stands under both 6 and 104, and 30 has no German partner. The look-ups below
    // depend on these two peculiarities.
    translator.FindLanguage(tlEnglish)->SetStrings({"6;Cancel", "25;Destination directory",
                                                    "30;Only English", "104;Cancel", "#7", "a", "b",
                                                    "#"});
    translator.FindLanguage(tlGerman)->SetStrings(
        {"6;Abbrechen", "25;Zielverzeichnis", "104;Abbruch", "#7", "x", "#"});
    translator.SetTranslateInto(tlGerman);
    // Text is compared without regard to case, and the first entry with that text is the one
    // found: 6, not 104.
    EXPECT_EQ(translator.FindLanguage(tlEnglish)->StringByText("CANCEL")->GLID, 6);
    struct Case
    {
        QString english, expected;
    };
    const Case cases[] = {
        {"Destination Directory", "Zielverzeichnis"}, // case ignored
        {"Cancel", "Abbrechen"},                      // the first of two entries wins
        {"Only English", "Only English"},             // no German entry: unchanged
        {"Not in the table", "Not in the table"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(translator.TranslateText(tlEnglish, c.english), c.expected)
            << c.english.toStdString();
    // By number the second "Cancel" can be reached: 104 gives "Abbruch", while the text alone
    // gives "Abbrechen" through 6.
    EXPECT_EQ(translator.TranslateGLID(104, "x"), "Abbruch");
    // The second argument is what comes back when the target language has no entry with that
    // number.
    EXPECT_EQ(translator.TranslateGLID(30, "kept"), "kept");
    // A memo is matched as a whole: "a", "b" finds block 7, but "a" alone finds nothing and comes
    // back unchanged. The translated block may have a different number of lines.
    EXPECT_EQ(translator.TranslateMemo(tlEnglish, {"a", "b"}), QStringList{"x"});
    EXPECT_EQ(translator.TranslateMemo(tlEnglish, {"a"}), QStringList{"a"});
    // A target without a table translates nothing.
    translator.SetTranslateInto(tlFrench);
    EXPECT_EQ(translator.TranslateText(tlEnglish, "Cancel"), "Cancel");
}

TEST(SetupTranslator, MapsLanguageIds)
{
    // The low ten bits of an id are the language and the bits above them the regional variant. For
    // most languages the variant is ignored, so 0x0407 and 0x0807 are both German.
    struct Case
    {
        std::uint16_t id;
        TTrvlLanguage expected;
    };
    // Chinese and Norwegian need the variant: 0x0404 is language 4, variant 1, and Traditional,
    // while 0x0804 and 0x0C04 are variants 2 and 3, and Simplified. Ids without a match of their
    // own, such as 0x0436 and 0x0000, come out as English.
    const Case cases[] = {
        {0x0404, tlChineseTraditional},
        {0x0804, tlChineseSimplified},
        {0x0C04, tlChineseSimplified},
        {0x0414, tlNorwegianBokmal},
        {0x0814, tlNorwegianNynorsk},
        {0x0416, tlPortugese},
        {0x0816, tlPortugese},
        {0x0407, tlGerman},
        {0x0807, tlGerman},
        {0x0415, tlPolish},
        {0x0409, tlEnglish},
        {0x0436, tlEnglish},
        {0x040C, tlFrench},
        {0x0C0A, tlSpanish},
        {0x042A, tlVietnamese},
        {0x0419, tlRussian},
        {0x040D, tlHebrew},
        {0x0000, tlEnglish},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LanguageFromLangID(c.id), c.expected) << std::hex << c.id;
}

TEST(SetupTranslator, MapsLocaleNamesToLanguageIds)
{
    struct Case
    {
        const char *locale;
        std::uint16_t id;
    };
    // The encoding after the dot and the modifier after "@" don't matter, and de_AT gets the same
    // id as de_DE. The country counts for Chinese and Portuguese: zh_HK goes with zh_TW, zh_SG
    // with zh_CN, and pt_BR differs from pt_PT. C, POSIX and unknown names give 0x0409.
    const Case cases[] = {
        {"de_DE.UTF-8", 0x0407}, {"de_AT", 0x0407}, {"pl_PL.UTF-8", 0x0415}, {"en_GB", 0x0409},
        {"zh_TW.Big5", 0x0404},  {"zh_HK", 0x0404}, {"zh_CN.UTF-8", 0x0804}, {"zh_SG", 0x0804},
        {"nb_NO", 0x0414},       {"nn_NO", 0x0814}, {"no_NO", 0x0414},       {"pt_PT", 0x0816},
        {"pt_BR.UTF-8", 0x0416}, {"C", 0x0409},     {"POSIX", 0x0409},       {"C.UTF-8", 0x0409},
        {"fr_FR@euro", 0x040C},  {"xx_YY", 0x0409},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LangIdFromLocaleName(c.locale), c.id) << c.locale;

    // LC_ALL before LC_MESSAGES before LANG; empty values are passed over.
    ScopedLocaleEnv env;
    ScopedLocaleEnv::SetAll("pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0415);
    // LC_ALL is set but empty here, which must count as not given, so LC_MESSAGES decides.
    ScopedLocaleEnv::SetAll("", "de_DE.UTF-8", "fr_FR.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x0407);
    // Now the first two are not set at all, and LANG is the last resort.
    ScopedLocaleEnv::SetAll(nullptr, nullptr, "fr_FR.UTF-8");
    EXPECT_EQ(GetUserDefaultLangID(), 0x040C);
}

TEST(SetupTranslator, CompiledTablesHoldTheSameTexts)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    // The groups of texts the setup's pages and messages use.
    std::set<int> used = {4,  5,  6,  26, 49, 71,  72,  9,   10,  11,  12,  1,   2,  3,  7,
                          8,  58, 59, 40, 41, 42,  43,  37,  38,  39,  60,  61,  56, 57, 75,
                          76, 85, 86, 87, 88, 101, 102, 103, 104, 200, 201, 202, 203};
    // Both ends belong to the range, so {17, 25} adds nine numbers.
    const std::pair<int, int> ranges[] = {{17, 25}, {27, 34}, {13, 16}, {44, 48},
                                          {51, 55}, {62, 70}, {78, 84}, {110, 114}};
    for (const auto &[first, last] : ranges)
        for (int glid = first; glid <= last; ++glid)
            used.insert(glid);
    std::vector<TTrvlLanguage> offered;
    std::set<int> english;
    for (int i = 0; i < translator.LanguageCount(); ++i) {
        const TLanguage *language = translator.Languages(i);
        // A language with at most one line is taken as having no table, and is left out of the
        // comparison.
        if (language->Strings().size() <= 1)
            continue;
        offered.push_back(language->LanguageIdent());
        std::set<int> glids;
        // Inserting into a set reports false for a number already there, which is how a repeated
        // GLID is caught.
        for (const TLanguageString &entry : language->Entries())
            EXPECT_TRUE(glids.insert(entry.GLID).second)
                << language->DisplayName().toStdString() << " repeats " << entry.GLID;
        // Checks the used numbers against each table by itself, so a text missing from all of them
        // is still noticed; comparing the tables with each other would not show that.
        for (int glid : used)
            EXPECT_TRUE(glids.count(glid)) << language->DisplayName().toStdString() << ' ' << glid;
        // The English numbers are the yardstick for the others, so English has to come first in
        // the translator's order. If another table came before it, that one would be compared with
        // an empty set.
        if (language->LanguageIdent() == tlEnglish)
            english = glids;
        else
            EXPECT_EQ(glids, english) << language->DisplayName().toStdString();
    }
    // Pins the languages and their order; adding a compiled table means extending this list.
    EXPECT_EQ(offered, (std::vector<TTrvlLanguage>{tlEnglish, tlGerman, tlPolish}));
    // Texts the product names, and translations longer than a short string.
    translator.SetTranslateInto(tlGerman);
    EXPECT_EQ(translator.TranslateText(tlEnglish, "Destination Directory"), "Zielverzeichnis");
    EXPECT_EQ(translator.TranslateText(tlEnglish, "Please insert disk number %d"),
              "Bitte legen Sie Diskette Nummer %d ein");
    // The fallback is empty, so a missing entry can't pass the checks of length and ending that
    // follow.
    const QString restart = translator.TranslateGLID(52, {});
    EXPECT_GT(restart.size(), 255);
    EXPECT_TRUE(restart.endsWith("funktionieren.")) << restart.toStdString();
    translator.SetTranslateInto(tlPolish);
    EXPECT_EQ(translator.TranslateText(tlEnglish, "Cancel"), QString::fromUtf8("Anuluj"));
    EXPECT_EQ(translator.TranslateGLID(26, {}), QString::fromUtf8("&Przeglądaj"));
}

// A small form: translate-aware labels and a button, a group of radio buttons, a combo box, a
// list, a list view header, a memo, an edit holding a user's value, and a nested panel.
struct Form
{
    // Each widget stands for one rule of the translation. The window is the parent, directly or
    // through the group and panel, and deletes them all.
    Form()
    {
        auto *layout = new QVBoxLayout(&window);
        window.setWindowTitle("Welcome");
        // Carries number 10 and is translated by it; the next label has 0, which leaves its text
        // to be looked up.
        byNumber = new TTranslateLabel("This program will install the software on your computer.",
                                       10, &window);
        byText = new TTranslateLabel("Click Next to continue with the installation.", 0, &window);
        // Number 999 is in no table, though "Cancel" itself is. It shows that a label with a
        // number never falls back on its text.
        missing = new TTranslateLabel("Cancel", 999, &window);
        // The caption and the number disagree on purpose: 104 stands for "Cancel" in English, so
        // the number wins and "Abort" can't come back.
        abort = new TTranslateBitBtn("Abort", 104, &window);
        group = new QGroupBox("Destination Directory", &window);
        // An object name that is also a text of the table, to show that names of objects are left
        // alone.
        group->setObjectName("Cancel");
        auto *groupLayout = new QVBoxLayout(group);
        yes = new QRadioButton("Yes, I would like to reboot windows", group);
        no = new QRadioButton("No, I would not like to reboot windows", group);
        groupLayout->addWidget(yes);
        groupLayout->addWidget(no);
        // A plain widget between the group and the label, so the walk has to go down through
        // containers that have no text of their own.
        auto *panel = new QWidget(group);
        groupLayout->addWidget(panel);
        nested = new QLabel("Path:", panel);
        nested->setToolTip("Proceed");
        combo = new QComboBox(&window);
        combo->addItems({"Typical", "Compact", "Custom"});
        list = new QListWidget(&window);
        list->addItems({"Components", "Unknown"});
        view = new QTreeWidget(&window);
        view->setHeaderLabels({"Description", "Space required on drive:"});
        memo = new QPlainTextEdit("line one\nline two", &window);
        // Holds a text that could be translated, but as a value typed by the user it must stay.
        edit = new QLineEdit("Cancel", &window);
        hidden = new QLabel("Finish", &window);
        // Hidden explicitly, and so expected to be translated all the same and to stay hidden.
        hidden->hide();
        // The radio buttons and the panel are missing from this list because they belong to the
        // group's own layout.
        for (QWidget *w : std::initializer_list<QWidget *>{byNumber, byText, missing, abort, group,
                                                           combo, list, view, memo, edit, hidden})
            layout->addWidget(w);
    }
    // The order is relied on elsewhere: the German list follows it, and the way back changes
    // positions 4 and 5, the button and the group title.
    QStringList Texts() const
    {
        return {window.windowTitle(),
                byNumber->text(),
                byText->text(),
                missing->text(),
                abort->text(),
                group->title(),
                yes->text(),
                no->text(),
                nested->text(),
                nested->toolTip(),
                combo->itemText(0),
                combo->itemText(2),
                list->item(0)->text(),
                list->item(1)->text(),
                view->headerItem()->text(0),
                view->headerItem()->text(1),
                memo->toPlainText(),
                edit->text(),
                hidden->text()};
    }
    QWidget window;
    // These pointers own nothing and stay valid only as long as the window does.
    TTranslateLabel *byNumber, *byText, *missing;
    TTranslateBitBtn *abort;
    QGroupBox *group;
    QRadioButton *yes, *no;
    QLabel *nested, *hidden;
    QComboBox *combo;
    QListWidget *list;
    QTreeWidget *view;
    QPlainTextEdit *memo;
    QLineEdit *edit;
};

TEST(SetupTranslator, TranslatesAFormAndBack)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    // The memo's text as a block of numbered lines.
    translator.FindLanguage(tlEnglish)->SetStrings(
        translator.FindLanguage(tlEnglish)->Strings() +
        QStringList{"#500", "line one", "line two", "#"});
    // SetStrings replaces the whole table, so the compiled lines are passed in again with the new
    // block behind them. The German block has one line against two in English, as blocks are
    // paired by number and not line by line.
    translator.FindLanguage(tlGerman)->SetStrings(translator.FindLanguage(tlGerman)->Strings() +
                                                  QStringList{"#500", "Zeile eins", "#"});
    Form form;
    form.window.show();
    form.window.activateWindow();
    // A widget gets the keyboard focus only in an active window, so the test waits for that before
    // it sets the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form.window));
    form.combo->setFocus();
    ASSERT_TRUE(form.combo->hasFocus());
    // Taken before the first translation; both ways are measured against it.
    const QStringList english = form.Texts();

    // Returns the language the form's texts are in afterwards, which a caller needs as the source
    // of the next translation.
    EXPECT_EQ(translator.TranslateTreeInto(tlEnglish, tlGerman, &form.window), tlGerman);
    EXPECT_EQ(translator.TranslateInto(), tlUser); // restored after the call
    const QStringList german = {
        "Willkommen",
        "Dieses Programm installiert die Software auf Ihrem Computer.",
        "Klicken Sie auf Weiter, um mit der Installation fortzufahren.",
        "Cancel", // GLID without a German entry: kept, not looked up by text
        "Abbrechen",
        "Zielverzeichnis",
        QString::fromUtf8("Ja, ich möchte Windows jetzt neu starten"),
        QString::fromUtf8("Nein, ich möchte Windows nicht neu starten"),
        "Pfad:",
        "Fortfahren",
        "Standard",
        "Benutzerdefiniert",
        "Komponenten",
        "Unknown",
        "Beschreibung",
        "Benötigter Speicherplatz auf dem Laufwerk:",
        "Zeile eins",
        "Cancel", // the user's value in an edit is not a caption
        "Fertig stellen",
    };
    EXPECT_EQ(form.Texts(), german);
    // Next come the things a translation must leave as they were: names, visibility, focus, and
    // painting switched on again, also in nested widgets.
    EXPECT_EQ(form.group->objectName(), "Cancel");
    EXPECT_TRUE(form.hidden->isHidden());
    EXPECT_TRUE(form.yes->isVisible());
    EXPECT_TRUE(form.window.updatesEnabled());
    EXPECT_TRUE(form.nested->updatesEnabled());
    EXPECT_TRUE(form.combo->hasFocus()); // translation takes no one's focus

    // Back from German into English: the German table gives the numbers.
    EXPECT_EQ(translator.TranslateTreeInto(tlGerman, tlEnglish, &form.window), tlEnglish);
    // The rest comes back exactly, the memo too: "Zeile eins" leads to block 500 and so to both
    // English lines.
    QStringList back = english;
    back[4] = "Cancel";                // the Abort button takes the English text of its number
    back[5] = "Destination directory"; // and the group box the table's wording
    EXPECT_EQ(form.Texts(), back);

    // Into a language without a table nothing changes and the texts stay in their language.
    EXPECT_EQ(translator.TranslateTreeInto(tlEnglish, tlFrench, &form.window), tlEnglish);
    EXPECT_EQ(form.Texts(), back);
}

TEST(SetupTranslator, AppliesTheTargetLanguagesFont)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    QWidget parent;
    auto *child = new QLabel("x", &parent);
    // Six-point Courier differs from the faces and sizes a table row can set, so any change shows
    // up, and so does the lack of one.
    QFont small = parent.font();
    small.setPointSize(6);
    small.setFamilies({"Courier"});
    struct Case
    {
        const char *name;
        TTrvlLanguage target;
        bool force;
        QString face;
        int size;
    };
    // Without force, a language lacking a table gets the English font, since its texts will be
    // English. With force Japanese gets its own face and size, while Hebrew leaves the widget's
    // font untouched.
    const Case cases[] = {
        {"German has a table", tlGerman, false, "MS Sans Serif", 8},
        {"Japanese without a table falls back to English", tlJapanese, false, "Arial", 8},
        {"Japanese forced", tlJapanese, true, QString::fromUtf8("ＭＳ Ｐゴシック"), 9},
        {"Hebrew forced keeps the face", tlHebrew, true, "Courier", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each row, or the font of the row before would be taken for this one's
        // result. The child has its own font and so doesn't simply inherit the parent's.
        parent.setFont(small);
        child->setFont(small);
        translator.ApplyTargetFontsOf(c.target, &parent, c.force);
        // The call is given the parent only; the child must be reached by walking the tree.
        for (QWidget *w : {&parent, static_cast<QWidget *>(child)}) {
            EXPECT_EQ(w->font().families().value(0), c.face);
            EXPECT_EQ(w->font().pointSize(), c.size);
        }
    }
    // An override copies the language's font as it is.
    TLanguage *german = translator.FindLanguage(tlGerman);
    // With the override on, the language's own font is used unchanged, even at 5 points, where the
    // rows above end at 8 for German.
    german->FontOverride = true;
    german->Font = QFont("Serif", 5);
    translator.ApplyTargetFontsOf(tlGerman, &parent, false);
    EXPECT_EQ(child->font().pointSize(), 5);
    EXPECT_EQ(child->font().families().value(0), "Serif");
    EXPECT_EQ(LangIdToCharset(tlPolish), 238);
    // The face name comes as raw bytes, not as a decoded text, so the comparison is with bytes
    // too.
    EXPECT_EQ(LangIdToFaceBytes(tlKorean), QByteArray("\xB9\xD9\xC5\xC1"));
    // The user's language is a placeholder for whichever one the locale gives, and has no
    // character set of its own.
    EXPECT_THROW(LangIdToCharset(tlUser), ETranslator);
}

TEST(SetupTranslator, UserLanguageWithoutTableStaysEnglish)
{
    ScopedLocaleEnv env;
    ScopedLocaleEnv::SetAll("fr_FR.UTF-8", nullptr, nullptr);
    TTranslator translator;
    translator.LoadCompiledTables();
    // A new translator aims at the user's language by default; the rest of the test depends on it.
    ASSERT_EQ(translator.TranslateInto(), tlUser);
    // tlUser is resolved through the locale to the French language object, although that has no
    // table.
    EXPECT_EQ(translator.TargetLanguage(), translator.FindLanguage(tlFrench));
    EXPECT_EQ(LangIdToString(tlUser), "French");
    Form form;
    // No French table means no change, and the source language is returned to say so.
    EXPECT_EQ(translator.TranslateTree(tlEnglish, &form.window), tlEnglish);
    EXPECT_EQ(form.window.windowTitle(), "Welcome");
    translator.ApplyTargetFonts(&form.window, false);
    EXPECT_EQ(form.byText->font().families().value(0), "Arial");
    // A lower bound, as the size of the form's default font depends on the system the test runs
    // on.
    EXPECT_GE(form.byText->font().pointSizeF(), 8);

    // The locale is changed after the translator was made and takes effect at the next call, so
    // the user's language is worked out anew and not remembered.
    ScopedLocaleEnv::SetAll("de_DE.UTF-8", nullptr, nullptr);
    // Success is reported as tlUser, the target as it was set, and not as the German it stands
    // for.
    EXPECT_EQ(translator.TranslateTree(tlEnglish, &form.window), tlUser);
    EXPECT_EQ(form.window.windowTitle(), "Willkommen");
}

TEST(SetupTranslator, TranslatesTheKitsMessages)
{
    // No translator exists yet, so the kit's messages must work without one and stay in English.
    const IException before("Unable to create directory");
    EXPECT_EQ(QString::fromUtf8(before.what()), "Unable to create directory");
    {
        // The inner scope matters: the first translator made becomes the default, and leaving the
        // scope must withdraw it.
        TTranslator translator;
        translator.LoadCompiledTables();
        ASSERT_EQ(DefaultTranslator(), &translator);
        TTranslator second; // not the default: it leaves the messages to the first
        EXPECT_EQ(DefaultTranslator(), &translator);
        translator.SetTranslateIntoLanguage(tlPolish);
        // The text is looked up with its "%d" still in place, and the argument is filled into the
        // translation: "3" ends up at the end of the Polish sentence.
        EXPECT_EQ(QString::fromUtf8(IException("Please insert disk #%d", {"3"}).what()),
                  QString::fromUtf8("Włóż dyskietkę nr 3"));
        EXPECT_EQ(TranslateString("Unable to create directory"),
                  QString::fromUtf8("Nie można utworzyć katalogu"));
        translator.SetTranslateIntoLanguage(77); // not a language: kept
        EXPECT_EQ(translator.TranslateIntoLanguage(), tlPolish);
    }
    // The default is cleared when its translator is destroyed, so later messages don't go through
    // a dead object but fall back to their English text.
    EXPECT_EQ(DefaultTranslator(), nullptr);
    EXPECT_EQ(QString::fromUtf8(IException("Unable to create directory").what()),
              "Unable to create directory");
    EXPECT_EQ(TranslateString("Cancel"), "Cancel");
}

} // namespace
} // namespace setup

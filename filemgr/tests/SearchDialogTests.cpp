/*
 * Drives the find dialog and the replace dialog with mouse clicks and key strokes, then checks
 * their results, histories and stored values. Helpers reach the controls by object name, so
 * renaming a control breaks the tests. Both dialogs store under the one section that
 * FindTextSection() names; what one writes as it ends, the next reads when it is constructed, and
 * the tests therefore end one dialog before building the one that checks it. The fixture points
 * the configuration at a temporary folder, and tests that repeat a scenario delete the program's
 * key between rounds where leftovers would matter.
 */
#include "filemgr/uFindTextDlg.h"
#include "filemgr/uTextReplaceDlg.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"
#include "platform/ScopedSet.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

using filemgr::TFindTextDlg;
using filemgr::TTextReplaceDlg;

// Throws instead of returning null, so a wrong name or a control of another type fails the test
// with the name in the message and does not crash on a null pointer.
template <typename T> T *Find(QWidget &dialog, const char *name)
{
    T *control = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

nw::TOrvekComboBox *Box(QWidget &dialog, const char *name)
{
    return Find<nw::TOrvekComboBox>(dialog, name);
}

QStringList Items(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Selects what is there first, so that the typed text replaces a remembered one. The text goes in
// as key strokes, which makes the line edit apply its own length limit.
void Type(QWidget &dialog, const char *box, const QString &text)
{
    QLineEdit *edit = Box(dialog, box)->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// Check boxes and radio buttons answer clicks on their mark and caption only, and the layout
// makes them wider than that: click near the left edge, where the mark is.
void Click(QWidget &dialog, const char *button)
{
    // Looked up as QAbstractButton, so the one helper serves push buttons, check boxes and radio
    // buttons.
    QAbstractButton *b = Find<QAbstractButton>(dialog, button);
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// The dialogs' stored values other than the place on the screen, which any end of a dialog keeps.
QMap<QString, QString> StoredValues()
{
    QMap<QString, QString> values;
    const platform::RegKey key = platform::FormState(filemgr::FindTextSection()).key();
    for (const QString &name : key.valueNames()) {
        // Reads a value as string, integer and binary and joins the three, so that a change shows
        // up whichever type the value was stored with. The five names left out describe the
        // window's place, which changes even on cancel.
        if (!QStringList{"Left", "Top", "Width", "Height", "Maximized"}.contains(name))
            values.insert(name, key.readString(name) + QLatin1Char('|') +
                                    QString::number(key.readInteger(name)) + QLatin1Char('|') +
                                    QString::fromLatin1(key.readBinary(name).toHex()));
    }
    return values;
}

// Each test keeps its registry in a folder of its own.
class SearchDialogs : public ::testing::Test
{
protected:
    SearchDialogs() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
    }
    // The body runs before the members are destroyed, so the variable stops naming the folder
    // before QTemporaryDir removes it.
    ~SearchDialogs() override { qputenv("NODEWARDEN_CONFIG", saved); }

    QTemporaryDir folder;
    QByteArray saved;
};

using Factory = std::function<std::unique_ptr<TFindTextDlg>()>;

// Both are handed out as the base class TFindTextDlg, so one loop can test the two. The order
// counts: HelpOpensTheDialogsTopic takes index 0 as the find dialog and index 1 as the replace
// dialog.
const std::pair<const char *, Factory> BothDialogs[] = {
    {"find", [] { return std::make_unique<TFindTextDlg>(); }},
    {"replace", [] { return std::make_unique<TTextReplaceDlg>(); }},
};

TEST_F(SearchDialogs, FindOkAddsTheTextToTheHistoryAndStoresTheDialog)
{
    {
        // Lives in a block of its own, so that it is gone before the second dialog is built and
        // the values can come back from the store alone.
        TFindTextDlg dialog;
        dialog.show();
        Type(dialog, "EdFindText", QStringLiteral("LOGIN.EXE"));
        Click(dialog, "CB_CaseSensitive");
        Click(dialog, "RB_Backward");
        Click(dialog, "OKBtn");
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(Items(Box(dialog, "EdFindText")), QStringList{QStringLiteral("LOGIN.EXE")});
    }
    TFindTextDlg again;
    EXPECT_EQ(again.FindText(), QStringLiteral("LOGIN.EXE"));
    EXPECT_EQ(Items(Box(again, "EdFindText")), QStringList{QStringLiteral("LOGIN.EXE")});
    EXPECT_TRUE(again.CaseSensitive());
    EXPECT_FALSE(again.GlobalSearch());
    EXPECT_FALSE(again.Forward());
    EXPECT_TRUE(Find<QRadioButton>(again, "RB_Backward")->isChecked());
}

TEST_F(SearchDialogs, ANewDialogSearchesForwardWithEveryOptionOffButPrompting)
{
    TTextReplaceDlg replace;
    EXPECT_TRUE(Find<QRadioButton>(replace, "RB_Forward")->isChecked());
    EXPECT_TRUE(replace.PromptOnReplace());
    EXPECT_FALSE(replace.WholeWords());
    EXPECT_FALSE(replace.CaseSensitive());
    EXPECT_FALSE(replace.GlobalSearch());
    EXPECT_TRUE(replace.FindText().isEmpty());
    EXPECT_EQ(Box(replace, "EdReplaceText")->count(), 0);
    // Cleared and stored, the prompt stays off: the default only stands in for a missing value.
    Click(replace, "CB_PromptOnReplace");
    Click(replace, "OKBtn");
    EXPECT_FALSE(TTextReplaceDlg().PromptOnReplace());
}

TEST_F(SearchDialogs, CancellingLeavesTheStoreUntouched)
{
    const std::pair<const char *, std::function<void(QDialog &)>> cancels[] = {
        {"Cancel", [](QDialog &d) { Click(d, "CancelBtn"); }},
        {"Escape", [](QDialog &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"title bar", [](QDialog &d) { d.close(); }},
    };
    for (const auto &[kind, make] : BothDialogs) {
        for (const auto &[how, cancel] : cancels) {
            SCOPED_TRACE(std::string(kind) + " by " + how);
            // The rounds share one fixture and so one registry; without this a round would start
            // with the values of the one before.
            platform::deleteKey(platform::Hive::CurrentUser, platform::programKeyPath());
            ASSERT_FALSE(platform::FormState(filemgr::FindTextSection()).exists());
            {
                // Something stored, so that a rewrite of the same values would show as well.
                auto first = make();
                first->show();
                Type(*first, "EdFindText", QStringLiteral("kept"));
                Click(*first, "OKBtn");
            }
            const QMap<QString, QString> before = StoredValues();
            ASSERT_FALSE(before.isEmpty());

            // Built after the snapshot was taken. The input below changes the text, two options
            // and the direction, so a store on cancel would show as a difference from "before".
            auto dialog = make();
            dialog->show();
            Type(*dialog, "EdFindText", QStringLiteral("dropped"));
            Click(*dialog, "CB_CaseSensitive");
            Click(*dialog, "CB_GlobalSearch");
            Click(*dialog, "RB_Backward");
            cancel(*dialog);
            EXPECT_EQ(dialog->result(), QDialog::Rejected);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(StoredValues(), before);
            // The cancelled text did not reach the history either.
            EXPECT_EQ(Items(Box(*dialog, "EdFindText")), QStringList{QStringLiteral("kept")});
        }
    }
}

TEST_F(SearchDialogs, ACancelledFirstSearchStoresOnlyItsPlace)
{
    for (const auto &[kind, make] : BothDialogs) {
        SCOPED_TRACE(kind);
        platform::deleteKey(platform::Hive::CurrentUser, platform::programKeyPath());
        auto dialog = make();
        dialog->show();
        Type(*dialog, "EdFindText", QStringLiteral("x"));
        Click(*dialog, "CancelBtn");
        EXPECT_TRUE(platform::FormState(filemgr::FindTextSection()).exists());
        // The message after << is evaluated only when the expectation fails, that is, when the map
        // has an entry. firstKey() must not be called on an empty map, so do not move it out of
        // this statement.
        EXPECT_TRUE(StoredValues().isEmpty()) << StoredValues().firstKey().toStdString();
    }
}

// Cancel keeps the place the user moved the dialog to, and the next dialog opens there.
TEST_F(SearchDialogs, TheDialogComesBackWhereItWasLeftHoweverItEnded)
{
    const std::pair<const char *, std::function<void(QDialog &)>> ends[] = {
        {"Cancel", [](QDialog &d) { Click(d, "CancelBtn"); }},
        {"OK", [](QDialog &d) { Click(d, "OKBtn"); }},
    };
    for (const auto &[kind, make] : BothDialogs) {
        for (const auto &[how, end] : ends) {
            SCOPED_TRACE(std::string(kind) + " by " + how);
            platform::deleteKey(platform::Hive::CurrentUser, platform::programKeyPath());
            // The lengths of the two names give the four rounds different places: Cancel with find
            // is (37 + 6, 41 + 4) = (43, 45), OK with replace is (39, 48). A place left by another
            // round, or a default one, would thus not pass for the right one.
            const QPoint place(37 + int(std::strlen(how)), 41 + int(std::strlen(kind)));
            {
                auto dialog = make();
                dialog->show();
                dialog->move(place);
                Type(*dialog, "EdFindText", QStringLiteral("x"));
                end(*dialog);
            }
            auto again = make();
            again->show();
            EXPECT_EQ(again->pos(), place);
        }
    }
}

TEST_F(SearchDialogs, ReplaceEndsWithItsButtonsResultAndRemembersBothTexts)
{
    struct Case
    {
        const char *button;
        int result;
    };
    // Callers tell the two apart by these numbers.
    const Case cases[] = {{"OKBtn", 1}, {"ReplaceAllBtn", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        platform::deleteKey(platform::Hive::CurrentUser, platform::programKeyPath());
        ASSERT_FALSE(platform::FormState(filemgr::FindTextSection()).exists());
        const QString find = QStringLiteral("SYS:PUBLIC");
        const QString replace = QStringLiteral("DATA:APPS");
        {
            TTextReplaceDlg dialog;
            // open() returns at once, unlike exec(), so the test can go on to type and click while
            // the dialog is up.
            dialog.open();
            Type(dialog, "EdFindText", find);
            Type(dialog, "EdReplaceText", replace);
            Click(dialog, "CB_WholeWords");
            Click(dialog, c.button);
            // 1 is QDialog::Accepted; 8 lies outside QDialog's own two codes, so a caller that
            // tests for Accepted alone misses a replace-all.
            EXPECT_EQ(dialog.result(), c.result);
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(Items(Box(dialog, "EdFindText")), QStringList{find});
            EXPECT_EQ(Items(Box(dialog, "EdReplaceText")), QStringList{replace});
        }
        TTextReplaceDlg again;
        EXPECT_EQ(again.FindText(), find);
        EXPECT_EQ(again.ReplaceText(), replace);
        EXPECT_EQ(Items(Box(again, "EdFindText")), QStringList{find});
        EXPECT_EQ(Items(Box(again, "EdReplaceText")), QStringList{replace});
        EXPECT_TRUE(again.WholeWords());
    }
}

TEST_F(SearchDialogs, FindAndReplaceShareTheSearchButNotTheReplacing)
{
    {
        TTextReplaceDlg replace;
        replace.show();
        Type(replace, "EdFindText", QStringLiteral("old"));
        Type(replace, "EdReplaceText", QStringLiteral("new"));
        Click(replace, "CB_GlobalSearch");
        Click(replace, "RB_Backward");
        Click(replace, "ReplaceAllBtn");
    }
    {
        // Reads what the other dialog stored through ReplaceAllBtn, which shows that this button
        // saves the search just as OK does.
        TFindTextDlg find;
        EXPECT_EQ(find.FindText(), QStringLiteral("old"));
        EXPECT_TRUE(find.GlobalSearch());
        EXPECT_FALSE(find.Forward());
        find.show();
        Type(find, "EdFindText", QStringLiteral("older"));
        Click(find, "RB_Forward");
        Click(find, "OKBtn");
    }
    TTextReplaceDlg replace;
    // The newest text comes first: "older" was entered in the find dialog after "old" in the
    // replace dialog, and both went into one history.
    EXPECT_EQ(Items(Box(replace, "EdFindText")),
              (QStringList{QStringLiteral("older"), QStringLiteral("old")}));
    EXPECT_TRUE(replace.Forward());
    // What the find dialog does not show it leaves as the replace dialog stored it.
    EXPECT_EQ(replace.ReplaceText(), QStringLiteral("new"));
    EXPECT_EQ(Items(Box(replace, "EdReplaceText")), QStringList{QStringLiteral("new")});
}

TEST_F(SearchDialogs, HistoriesKeepTheNewestTenEntries)
{
    // A new dialog in each round, so the history has to grow through the store and not within one
    // combo box.
    for (int i = 1; i <= 12; ++i) {
        TTextReplaceDlg dialog;
        dialog.show();
        Type(dialog, "EdFindText", QStringLiteral("find%1").arg(i));
        Type(dialog, "EdReplaceText", QStringLiteral("put%1").arg(i));
        Click(dialog, "OKBtn");
    }
    TTextReplaceDlg dialog;
    for (const char *prefix : {"find", "put"}) {
        QStringList expected;
        // Twelve texts were entered, so 12 down to 3 are the ten that remain; 1 and 2 have dropped
        // off the end.
        for (int i = 12; i >= 3; --i)
            expected.append(QString::fromLatin1(prefix) + QString::number(i));
        EXPECT_EQ(Items(Box(dialog, prefix[0] == 'f' ? "EdFindText" : "EdReplaceText")), expected);
    }
}

TEST_F(SearchDialogs, TextsStopAt255Characters)
{
    const QString typed(300, QLatin1Char('x'));
    TTextReplaceDlg dialog;
    dialog.show();
    Type(dialog, "EdFindText", typed);
    Type(dialog, "EdReplaceText", typed);
    EXPECT_EQ(dialog.FindText(), typed.left(255));
    EXPECT_EQ(dialog.ReplaceText(), typed.left(255));
    // Setting the text from code does not pass through key strokes, so the limit is checked for
    // this way as well.
    dialog.SetFindText(typed);
    EXPECT_EQ(dialog.FindText().size(), 255);
}

TEST_F(SearchDialogs, AnEditedStoreIsHeldToTheBoxesLimits)
{
    platform::FormState state(filemgr::FindTextSection());
    QStringList items;
    for (int i = 0; i < 15; ++i)
        items.append(QStringLiteral("item%1").arg(i));
    // Written straight to the store, past the boxes' limits. Of the 15 entries the blank one goes
    // and 14 are left; the first ten are the long one and item2 to item10. If the blank were
    // dropped after the cut to ten, item9 would be the last and the list one short.
    items[0] = QString(300, QLatin1Char('L'));
    items[1] = QString();
    ASSERT_TRUE(state.writeList(QStringLiteral("EdFindText.Items"), items));
    ASSERT_TRUE(state.writeList(QStringLiteral("EdReplaceText.Items"), items));
    ASSERT_TRUE(
        state.writeString(QStringLiteral("EdFindText.Text"), QString(400, QLatin1Char('T'))));

    TTextReplaceDlg dialog;
    for (const char *name : {"EdFindText", "EdReplaceText"}) {
        SCOPED_TRACE(name);
        const QStringList shown = Items(Box(dialog, name));
        // Must stop the test on failure, because first() and last() below need a list that is not
        // empty.
        ASSERT_EQ(shown.size(), 10);
        EXPECT_EQ(shown.first(), QString(255, QLatin1Char('L')));
        EXPECT_EQ(shown.at(1), QStringLiteral("item2")); // the blank entry is dropped
        EXPECT_EQ(shown.last(), QStringLiteral("item10"));
    }
    EXPECT_EQ(dialog.FindText(), QString(255, QLatin1Char('T')));
}

TEST_F(SearchDialogs, TheTextToFindHasTheFocusAndIsSelected)
{
    {
        TFindTextDlg first;
        first.show();
        Type(first, "EdFindText", QStringLiteral("AUTOEXEC"));
        Click(first, "OKBtn");
    }
    for (const auto &[kind, make] : BothDialogs) {
        SCOPED_TRACE(kind);
        auto dialog = make();
        dialog->show();
        nw::TOrvekComboBox *box = Box(*dialog, "EdFindText");
        QLineEdit *edit = box->lineEdit();
        // An editable combo box and its line edit share the focus, so either may be reported.
        // Asking the dialog, not the application, gives an answer even when the window is not the
        // active one.
        EXPECT_TRUE(dialog->focusWidget() == box || dialog->focusWidget() == edit);
        // Typing straight away replaces the remembered text.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("AUTOEXEC"));
        EXPECT_TRUE(Find<QPushButton>(*dialog, "OKBtn")->isDefault());
    }
}

TEST_F(SearchDialogs, HelpOpensTheDialogsTopic)
{
    QString file;
    int context = 0;
    // Replaces the help handler until the test ends, so a click on Help records the file and
    // topic. The lambda writes to the two variables above, which must be declared first to outlive
    // it.
    const platform::ScopedSet restoreHelp(platform::setHelpHandler, [&](const QString &f, int c) {
        file = f;
        context = c;
    });
    const std::pair<Factory, int> cases[] = {{BothDialogs[0].second, 62350},
                                             {BothDialogs[1].second, 62351}};
    for (const auto &[make, topic] : cases) {
        SCOPED_TRACE(topic);
        auto dialog = make();
        dialog->show();
        // Cleared in each round, so that a topic recorded earlier cannot count for this click.
        context = 0;
        Click(*dialog, "HelpBtn");
        EXPECT_EQ(context, topic);
        EXPECT_EQ(file, platform::programFile(QStringLiteral("ZP5.HLP")));
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST_F(SearchDialogs, Pictures)
{
    // Fills both histories through the store, so the pictures show the dialogs with remembered
    // texts, LOGIN and LOGOUT being the latest.
    for (int i = 0; i < 3; ++i) {
        TTextReplaceDlg dialog;
        dialog.show();
        Type(dialog, "EdFindText", QStringList{"NetWare", "SYS:PUBLIC", "LOGIN"}.at(i));
        Type(dialog, "EdReplaceText", QStringList{"Kord", "DATA:APPS", "LOGOUT"}.at(i));
        Click(dialog, "OKBtn");
    }
    TFindTextDlg find;
    find.show();
    EXPECT_FALSE(testsupport::saveScreenshot(find, QStringLiteral("FindTextDlg")).isEmpty());
    TTextReplaceDlg replace;
    replace.show();
    EXPECT_FALSE(testsupport::saveScreenshot(replace, QStringLiteral("TextReplaceDlg")).isEmpty());
}

} // namespace

/*
 * Drives the options dialog through its controls, found by object name, and compares them with the
 * options in the current user's store. A dialog loads the store when it is built and again when it
 * is shown, so a test saves what it needs before that point or sets options after it. Options go
 * in through SetOptions or through clicks, come out through Options, and must reach the store on
 * OK but not on Cancel. The table-driven test visits each row of the option table and changes one
 * option at a time. The last test checks the colour button on its own.
 */
#include "console/ColorButton.h"
#include "console/FileNameEdit.h"
#include "console/tests/OptionsWorld.h"
#include "console/uSetings.h"
#include "nw/widgets/NetGradient.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/Registry.h"
#include "platform/ScopedSet.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using console::TOptions;
using console::TSettingsDlg;
using console::testing::EveryOptionChanged;
using console::testing::TIsolatedStore;

// Throws instead of returning null, so a renamed control, or one of another type, fails the test
// with its name rather than crashing at the first use. The framework reports the exception as a
// failure of that test.
template <typename T> T *Find(QWidget &dialog, const char *name)
{
    T *control = dialog.findChild<T *>(QString::fromLatin1(name));
    if (!control)
        throw std::runtime_error(std::string("no control ") + name);
    return control;
}

// Gives the raw bytes of the store, so a test can show that nothing at all was written. A file
// that cannot be opened reads as empty, so callers first check that they got something.
QByteArray StoreFile()
{
    QFile file(platform::hiveFilePath(platform::Hive::CurrentUser));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Edits a user could make on several pages, each away from the stored value.
void EditControls(TSettingsDlg &dialog)
{
    // A click flips a box whatever it held, so these edits differ from the defaults as well as
    // from a store with every option changed. Clicking HighlightReadOnly may also untick
    // HighlightCompressed.
    for (const char *name : {"CanonicBox", "cb_ShowNSS", "CB_HighlighCurrentConn", "RP_DirScan",
                             "HighlightReadOnly", "ShowExeFileIcons"})
        Find<QCheckBox>(dialog, name)->click();
    Find<console::TColorButton>(dialog, "clHigh2")->SetColorValue(0x00AA55);
    Find<console::TColorButton>(dialog, "clrHidden")->SetColorValue(0x333333);
    Find<QSpinBox>(dialog, "UpdateChartTime")->setValue(12);
    Find<QSpinBox>(dialog, "speHigh1")->setValue(21);
    Find<console::TFileNameEdit>(dialog, "ExternalViewer")->SetFileName("/usr/bin/most");
    Find<QRadioButton>(dialog, "rb_RCONSOLE")->click();
    Find<QRadioButton>(dialog, "rb_NDSTree")->click();
}

// The store is a member, so it is in place before a test body builds its first dialog and is still
// there when the last one is destroyed.
class SettingsDlg : public ::testing::Test
{
protected:
    TIsolatedStore store;
};

// One option changed from the value it is compared with, and whether the dialog's control of
// it shows the change.
struct TOneOption
{
    // This is the name of the control as well, for a radio group the name of the button, and it
    // marks the failing case in the test's output.
    std::string name;
    TOptions options;
    std::function<bool(TSettingsDlg &)> shown;
};

// Each row of the option table changed alone: every button of a radio group but the one
// already checked, every other option to a value of its own.
struct TChangeEachOption
{
    // Both are references, so the visitor can be made anew for each row while all rows add to one
    // list. The two objects must outlive it.
    const TOptions &base;
    std::vector<TOneOption> &changes;

    void operator()(const console::TCheckOption &row) const
    {
        TOptions changed = base;
        // The flipped value is stored in the options and kept for the check in one step.
        const bool value = changed.*row.Member = !(base.*row.Member);
        // The row and the value are captured by copy, because the check runs long after the
        // visitor is gone.
        changes.push_back({row.Name, changed, [row, value](TSettingsDlg &d) {
                               return Find<QCheckBox>(d, row.Name)->isChecked() == value;
                           }});
    }
    void operator()(const console::TColorOption &row) const
    {
        TOptions changed = base;
        // One colour serves for all rows. Should an option already have it in the base, the test
        // stops at its check that the options differ.
        changed.*row.Member = 0x5A3C1E;
        changes.push_back({row.Name, changed, [row](TSettingsDlg &d) {
                               return Find<console::TColorButton>(d, row.Name)->ColorValue() ==
                                      0x5A3C1Eu;
                           }});
    }
    void operator()(const console::TProgramOption &row) const
    {
        TOptions changed = base;
        // The path contains the option's own name, so no two program options share a value and a
        // path that lands in the wrong control is noticed.
        const QString program = QStringLiteral("/usr/bin/") + QLatin1String(row.Name);
        changed.*row.Member = program;
        changes.push_back({row.Name, changed, [row, program](TSettingsDlg &d) {
                               return Find<console::TFileNameEdit>(d, row.Name)->FileName() ==
                                      program;
                           }});
    }
    void operator()(const console::TRangeOption &row) const
    {
        TOptions changed = base;
        // Takes the upper end of the range, or the lower end if the base is already at the top.
        // Either value is one the row allows, so the spin box has no reason to adjust it.
        const int value = changed.*row.Member = base.*row.Member == row.Max ? row.Min : row.Max;
        changes.push_back({row.Name, changed, [row, value](TSettingsDlg &d) {
                               return Find<QSpinBox>(d, row.Name)->value() == value;
                           }});
    }
    template <typename E> void operator()(const console::TRadioOption<E> &row) const
    {
        // A group yields one change for each button except the one that the base has checked:
        // three buttons give two changes.
        for (const console::TRadioChoice<E> &button : row.Buttons) {
            if (button.Value == base.*row.Member)
                continue;
            TOptions changed = base;
            changed.*row.Member = button.Value;
            changes.push_back({button.Name, changed, [button](TSettingsDlg &d) {
                                   return Find<QRadioButton>(d, button.Name)->isChecked();
                               }});
        }
    }
};

// Checks OK twice over: the options loaded back equal those that were shown, and single values are
// read from the store by key, so a mistake shared by loading and saving does not go unseen.
TEST_F(SettingsDlg, OkWritesWhatTheControlsShow)
{
    TSettingsDlg dialog;
    dialog.show();
    EditControls(dialog);
    // Read before the click, so what is stored is compared with what the user saw and not with
    // what the dialog holds after closing.
    const TOptions shown = dialog.Options();
    // If the edits had changed nothing, the comparison with the loaded options would pass without
    // proving a write.
    ASSERT_NE(shown, TOptions{});
    QTest::mouseClick(Find<QPushButton>(dialog, "OKBtn"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(TOptions::Load(), shown);

    const platform::FormState section(console::OptionsSection());
    EXPECT_TRUE(section.readBool("cb_ShowNSS"));
    // The fallback is true while false is expected, so a key that was never written fails here.
    // The check of rb_PELTO works the same way.
    EXPECT_FALSE(section.readBool("CB_HighlighCurrentConn", true));
    EXPECT_EQ(section.readInteger("clHigh2"), 0x00AA55);
    EXPECT_EQ(section.readInteger("clrHidden"), 0x333333);
    EXPECT_EQ(section.readInteger("UpdateChartTime"), 12);
    EXPECT_EQ(section.readString("ExternalViewer"), QStringLiteral("/usr/bin/most"));
    EXPECT_TRUE(section.readBool("rb_RCONSOLE"));
    EXPECT_FALSE(section.readBool("rb_PELTO", true));
}

// The option table alone says which control shows an option and how its value goes in and
// out: each option changed alone shows in the control named after it and comes out of the
// dialog with every other option as it was.
TEST_F(SettingsDlg, EveryOptionOfTheTableGoesThroughItsOwnControlAlone)
{
    // Ticking read-only files unticks compressed ones, so these start unticked for the
    // read-only box to change alone.
    TOptions base;
    base.HighlightCompressed = false;
    std::vector<TOneOption> changes;
    // The visitor has an overload for each kind of row, so a new kind in the table does not
    // compile here until it gets one.
    for (const console::TOptionRow &row : console::OptionTable())
        std::visit(TChangeEachOption{base, changes}, row);
    ASSERT_FALSE(changes.empty());

    TSettingsDlg dialog;
    dialog.show();
    for (const TOneOption &change : changes) {
        SCOPED_TRACE(change.name);
        // A change equal to the base would test nothing.
        ASSERT_NE(change.options, base);
        // The same dialog takes all the changes in turn, so setting options must also undo the
        // change before. Anything left over makes the comparison two lines below fail.
        dialog.SetOptions(change.options);
        EXPECT_TRUE(change.shown(dialog));
        EXPECT_EQ(dialog.Options(), change.options);
    }
    dialog.reject();
}

// Cancel, Escape and the title bar must all do the same: close as rejected, leave the store
// untouched, and put the stored options back into the controls.
TEST_F(SettingsDlg, LeavingWithoutOkKeepsTheStoreAndShowsItAgain)
{
    struct Case
    {
        const char *how;
        std::function<void(TSettingsDlg &)> leave;
    };
    const Case cases[] = {
        {"Cancel",
         [](TSettingsDlg &d) {
             QTest::mouseClick(Find<QPushButton>(d, "CancelButton"), Qt::LeftButton);
         }},
        {"Escape", [](TSettingsDlg &d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"title bar", [](TSettingsDlg &d) { d.close(); }},
    };
    // Options that differ from the defaults are stored, so a dialog that falls back to the
    // defaults instead of the store is caught.
    const TOptions stored = EveryOptionChanged();
    ASSERT_TRUE(stored.Save());
    const QByteArray before = StoreFile();
    ASSERT_FALSE(before.isEmpty());
    for (const Case &c : cases) {
        TSettingsDlg dialog;
        dialog.show();
        EditControls(dialog);
        // Makes sure that there is something to discard before the dialog is left.
        ASSERT_NE(dialog.Options(), stored) << c.how;
        c.leave(dialog);
        EXPECT_FALSE(dialog.isVisible()) << c.how;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << c.how;
        // The bytes are compared, not the loaded options, so writing the file again with other
        // content fails even if the options read the same.
        EXPECT_EQ(StoreFile(), before) << c.how;
        EXPECT_EQ(dialog.Options(), stored) << c.how;
    }
}

TEST_F(SettingsDlg, ShowingTakesTheStoredOptionsAfresh)
{
    TSettingsDlg dialog;
    // Nothing has been saved yet, so the dialog starts with the defaults.
    EXPECT_EQ(dialog.Options(), TOptions{});
    // Written behind the dialog's back, as a second program sharing the store would.
    const TOptions stored = EveryOptionChanged();
    ASSERT_TRUE(stored.Save());
    // Puts the defaults into the controls on purpose: the stored options can then appear below
    // just because showing the dialog loads them.
    dialog.SetOptions(TOptions{});
    dialog.show();
    EXPECT_EQ(dialog.Options(), stored);
    auto *tree = Find<QTreeWidget>(dialog, "ParamTree");
    // Showing also goes back to the first category, with the header naming it.
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(Find<nw::TNetGradient>(dialog, "header")->Caption(), QStringLiteral("General"));
    dialog.reject();
}

TEST_F(SettingsDlg, ARestartFindsEveryOptionOkWrote)
{
    const TOptions chosen = EveryOptionChanged();
    {
        // The first dialog is destroyed at the end of this block, so the second can have its
        // options from nowhere but the store.
        TSettingsDlg first;
        first.show();
        first.SetOptions(chosen);
        first.accept();
    }
    TSettingsDlg again;
    // Read without showing the dialog, so this covers the loading done when it is built.
    const TOptions back = again.Options();
    EXPECT_EQ(back, chosen);
    // Those a restart used to lose.
    EXPECT_EQ(Find<console::TColorButton>(again, "clHigh2")->ColorValue(), chosen.clHigh2);
    EXPECT_EQ(Find<console::TColorButton>(again, "clChart")->ColorValue(), chosen.clChart);
    EXPECT_EQ(Find<console::TColorButton>(again, "clrHidden")->ColorValue(), chosen.clrHidden);
    EXPECT_EQ(Find<console::TColorButton>(again, "clrCompressed")->ColorValue(),
              chosen.clrCompressed);
    EXPECT_TRUE(Find<QCheckBox>(again, "cb_ShowNSS")->isChecked());
}

// The two boxes exclude each other but both may be off, so they cannot be a radio group. Each step
// starts from the state left by the one before, which makes their order part of the test.
TEST_F(SettingsDlg, ReadOnlyAndCompressedAreNeverBothHighlighted)
{
    TSettingsDlg dialog;
    auto *readOnly = Find<QCheckBox>(dialog, "HighlightReadOnly");
    auto *compressed = Find<QCheckBox>(dialog, "HighlightCompressed");
    // The steps count on the default state: compressed files highlighted, read-only files not.
    ASSERT_FALSE(readOnly->isChecked());
    ASSERT_TRUE(compressed->isChecked());
    struct Step
    {
        QCheckBox *click;
        bool readOnly;
        bool compressed;
    };
    // Ticking one unticks the other; unticking leaves the other as it is.
    const Step steps[] = {{readOnly, true, false},    {compressed, false, true},
                          {compressed, false, false}, {readOnly, true, false},
                          {readOnly, false, false},   {compressed, false, true}};
    int n = 0;
    for (const Step &s : steps) {
        s.click->click();
        EXPECT_EQ(readOnly->isChecked(), s.readOnly) << "step " << n;
        EXPECT_EQ(compressed->isChecked(), s.compressed) << "step " << n;
        // A colour button must follow its box also when that box was unticked by the other one and
        // not by a click of its own.
        EXPECT_EQ(Find<console::TColorButton>(dialog, "clrReadOnly")->isEnabled(), s.readOnly);
        EXPECT_EQ(Find<console::TColorButton>(dialog, "clrCompressed")->isEnabled(), s.compressed);
        ++n;
    }
}

// The dialog is not shown here, as being enabled does not depend on being visible.
TEST_F(SettingsDlg, ControlsFollowTheBoxesTheyBelongTo)
{
    struct Case
    {
        const char *box;
        std::vector<const char *> dependents;
    };
    const Case cases[] = {
        {"MarkHidden", {"clrHidden"}},
        {"HighlightReadOnly", {"clrReadOnly"}},
        {"HighlightCompressed", {"clrCompressed"}},
        {"HighlightMigrated", {"clrMigrated"}},
        // A program's name that would not be used must not look editable.
        {"CB_UseExternalEditor", {"ExternalEditor"}},
        {"CB_UseExternalViewer", {"ExternalViewer"}},
        {"HighlightUtilization",
         {"clHigh1", "clHigh2", "clOther", "lHigh1", "lHigh2", "lOther", "speHigh1", "speHigh2"}},
    };
    TSettingsDlg dialog;
    for (const Case &c : cases) {
        // Setting a box to the state it already has sends no signal, so the first round may check
        // just the initial state. The other two are real changes, off and on again.
        for (const bool on : {true, false, true}) {
            Find<QCheckBox>(dialog, c.box)->setChecked(on);
            // Looked up as plain widgets, because labels, spin boxes, colour buttons and file name
            // boxes are mixed here.
            for (const char *dependent : c.dependents)
                EXPECT_EQ(Find<QWidget>(dialog, dependent)->isEnabled(), on)
                    << c.box << " " << on << " " << dependent;
        }
    }
    // The default chart colour is used with or without the ranges.
    Find<QCheckBox>(dialog, "HighlightUtilization")->setChecked(false);
    EXPECT_TRUE(Find<QWidget>(dialog, "clChart")->isEnabled());
}

// The handler gets the period in milliseconds while the user is still editing, so cancelling has
// to send the stored period again, or the timer would keep the abandoned one.
TEST_F(SettingsDlg, TheUtilizationTimerFollowsTheChartTimeAtOnceAndBackOnCancel)
{
    TOptions stored;
    stored.UpdateChartTime = 4;
    ASSERT_TRUE(stored.Save());
    TSettingsDlg dialog;
    std::vector<int> periods;
    dialog.SetUtilizationPeriodHandler([&](int ms) { periods.push_back(ms); });
    dialog.show();
    // Loading the stored options into the controls must not count as an edit.
    EXPECT_TRUE(periods.empty());

    struct Step
    {
        const char *spin;
        int value;
        int period;
    };
    // Every edit reports the chart time then in force, whichever spin box was changed: speHigh1
    // set to 60 still gives 7000, from the 7 seconds set one step earlier.
    const Step steps[] = {{"UpdateChartTime", 7, 7000},
                          {"speHigh1", 60, 7000},
                          {"UpdateChartTime", 15, 15000},
                          {"speHigh2", 90, 15000}};
    for (const Step &s : steps) {
        periods.clear();
        Find<QSpinBox>(dialog, s.spin)->setValue(s.value);
        // The whole list is compared, so a second call for the same edit fails too.
        EXPECT_EQ(periods, std::vector<int>{s.period}) << s.spin << " " << s.value;
    }
    periods.clear();
    QTest::mouseClick(Find<QPushButton>(dialog, "CancelButton"), Qt::LeftButton);
    ASSERT_FALSE(periods.empty());
    // Just the last call counts, as restoring several controls may report more than once. The
    // stored 4 seconds give 4000.
    EXPECT_EQ(periods.back(), 4000);
    EXPECT_EQ(TOptions::Load().UpdateChartTime, 4);
}

TEST_F(SettingsDlg, TheCategoryTreeNamesThePagesAndStaysOpen)
{
    struct Node
    {
        const char *text;
        int depth;
        const char *control; // one control of the node's page
    };
    // Listed in the order in which the iterator walks the tree, each parent before its children,
    // so the two can be compared by index.
    const Node expected[] = {
        {"General", 0, "ShowTips"},
        {"Active/Opened", 1, "ShowUnlicConns"},
        {"Utilization Charts", 1, "UpdateChartTime"},
        {"NDS Browser", 1, "rb_NDSExplorer"},
        {"File Manager", 0, "cb_ExplorerMenus"},
        {"Highlighting", 1, "MarkHidden"},
        {"Remote", 0, "RP_LocalDisk"},
        {"Console", 1, "rb_PELTO"},
        {"Scanning", 1, "RP_ScanOpen"},
        {"File Operations", 1, "RP_SetProperties"},
    };
    TSettingsDlg dialog;
    dialog.show();
    auto *tree = Find<QTreeWidget>(dialog, "ParamTree");
    auto *pages = Find<QStackedWidget>(dialog, "SetupPages");
    // The user cannot fold a branch, so no page can become hidden from view in the tree.
    EXPECT_FALSE(tree->itemsExpandable());

    std::vector<QTreeWidgetItem *> nodes;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes.push_back(*it);
    // Stops here on a different number of nodes, since the loop uses the same index for both
    // lists.
    ASSERT_EQ(nodes.size(), std::size(expected));
    // The last node seen at depth 0, which is the parent expected for the nodes after it. This is
    // enough for a tree of two levels.
    QTreeWidgetItem *lastTop = nullptr;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        QTreeWidgetItem *node = nodes[i];
        const Node &want = expected[i];
        EXPECT_EQ(node->text(0), QString::fromLatin1(want.text));
        if (want.depth == 0) {
            EXPECT_EQ(node->parent(), nullptr) << want.text;
            EXPECT_TRUE(node->isExpanded()) << want.text;
            lastTop = node;
        } else {
            EXPECT_EQ(node->parent(), lastTop) << want.text;
        }
        tree->setCurrentItem(node);
        EXPECT_TRUE(pages->isVisible());
        // Proves that the node leads to its own page and not just to some page, by a control that
        // has to lie on it.
        EXPECT_TRUE(pages->currentWidget()->isAncestorOf(Find<QWidget>(dialog, want.control)))
            << want.text;
        EXPECT_EQ(Find<nw::TNetGradient>(dialog, "header")->Caption(),
                  QString::fromLatin1(want.text));
    }
    // With no category selected the page area is hidden, so no page stands there without its node.
    tree->setCurrentItem(nullptr);
    EXPECT_FALSE(pages->isVisible());
    dialog.reject();
}

TEST_F(SettingsDlg, CaptionsReadAsTheUsersKnowThem)
{
    TSettingsDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Options"));
    // The texts are compared exactly, including the two spaces in "multiple  nodes".
    const std::pair<const char *, const char *> captions[] = {
        {"CB_AllowMultipleNodes", "Allow to expand multiple  nodes"},
        {"ShowAddresses", "Show station addresses"},
        {"RP_ScanOpen", "Scanning open files"},
        {"RP_ScanActive", "Scanning connections"},
        {"RP_SetProperties", "Setting file properties"},
        {"ShowNotLogged", "Show NOT-LOGGED-IN"},
        {"rb_RCONJ", "RCONJ.EXE (JAVA)"},
        // The suite's own remote console is a program of this system.
        {"rb_PELTO", "Pelto"},
    };
    for (const auto &[name, caption] : captions)
        EXPECT_EQ(Find<QAbstractButton>(dialog, name)->text(), QString::fromLatin1(caption))
            << name;
    bool categoryLabel = false;
    // The label has to be the buddy of the tree, or its Alt+C shortcut would not move the focus
    // there.
    for (QLabel *label : dialog.findChildren<QLabel *>())
        if (label->text() == QStringLiteral("&Category:"))
            categoryLabel = label->buddy() == Find<QTreeWidget>(dialog, "ParamTree");
    EXPECT_TRUE(categoryLabel);
}

TEST_F(SettingsDlg, HelpOpensTheOptionsTopic)
{
    std::vector<std::pair<QString, int>> asked;
    // The handler is process-wide and refers to the vector above. It is declared after the vector,
    // so the old handler is back before the vector goes away.
    const platform::ScopedSet restoreHelp(
        platform::setHelpHandler,
        [&](const QString &file, int context) { asked.emplace_back(file, context); });
    TSettingsDlg dialog;
    dialog.show();
    QTest::mouseClick(Find<QPushButton>(dialog, "HelpBtn"), Qt::LeftButton);
    // Window shortcuts reach only the active window.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(dialog.isActiveWindow());
    QTest::keyClick(Find<QTreeWidget>(dialog, "ParamTree"), Qt::Key_F1);
    // One request from the Help button and one from F1, and both must name the same topic.
    ASSERT_EQ(asked.size(), 2u);
    for (const auto &[file, context] : asked) {
        // Just the file name is compared, as the folder may differ between installations.
        EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("ZP5.HLP"));
        EXPECT_EQ(context, 1000);
    }
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

TEST_F(SettingsDlg, PicturesOfEveryPage)
{
    TSettingsDlg dialog;
    dialog.show();
    auto *tree = Find<QTreeWidget>(dialog, "ParamTree");
    int pictures = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        tree->setCurrentItem(*it);
        QString name = (*it)->text(0);
        // A slash would be taken for a folder and spaces are awkward in file names:
        // "Active/Opened" becomes "Active-Opened" and "Utilization Charts" becomes
        // "UtilizationCharts".
        name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(' '), QString());
        const QString file = testsupport::saveScreenshot(dialog, "SettingsDlg-" + name);
        EXPECT_FALSE(file.isEmpty()) << name.toStdString();
        EXPECT_GT(QFileInfo(file).size(), 0) << name.toStdString();
        ++pictures;
    }
    // One picture for each node of the category tree, so adding a page changes this number as well
    // as the table in the tree test.
    EXPECT_EQ(pictures, 10);
    dialog.reject();
}

// Walks with real Tab keys from the tree until the focus returns to it, and compares the names of
// the controls passed on the way.
TEST_F(SettingsDlg, TabGoesThroughThePageBeforeTheButtons)
{
    struct Case
    {
        const char *category;
        std::vector<std::string> controls; // in Tab order, between the tree and the buttons
    };
    // Radio buttons take one Tab stop per group; disabled controls take none.
    const Case cases[] = {
        {"General", {"CanonicBox", "ShowTips", "clActiveStatus"}},
        {"Utilization Charts",
         {"UpdateChartTime", "HighlightUtilization", "speHigh1", "clHigh1", "speHigh2", "clHigh2",
          "clOther", "clChart"}},
        {"Highlighting",
         {"MarkHidden", "clrHidden", "HighlightReadOnly", "HighlightCompressed", "clrCompressed",
          "HighlightMigrated", "clrMigrated"}},
        {"File Manager",
         {"cb_ExplorerMenus", "ShowExeFileIcons", "CB_UseExternalEditor", "CB_UseExternalViewer",
          "cb_ShowNSS", "cb_RestoreCreatorOnSalvage", "SaveResultsAsUNCCB"}},
        {"Console", {"rb_PELTO"}},
    };
    TSettingsDlg dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    auto *tree = Find<QTreeWidget>(dialog, "ParamTree");
    for (const Case &c : cases) {
        const QList<QTreeWidgetItem *> nodes =
            tree->findItems(QString::fromLatin1(c.category), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(nodes.size(), 1) << c.category;
        tree->setCurrentItem(nodes.first());
        tree->setFocus();
        std::vector<std::string> visited;
        // The limit ends the walk if the focus gets caught in a circle that never comes back to
        // the tree. The comparison then fails instead of the test hanging.
        for (int step = 0; step < 40; ++step) {
            // The key goes to the widget that has the focus now, not to the dialog, so each step
            // goes on from the last.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            if (!focus || focus == tree)
                break;
            visited.push_back(focus->objectName().toStdString());
        }
        std::vector<std::string> expected = c.controls;
        // All pages share these buttons, so they are added here and not repeated in each row.
        for (const char *button : {"OKBtn", "CancelButton", "HelpBtn"})
            expected.push_back(button);
        EXPECT_EQ(visited, expected) << c.category;
    }
    dialog.reject();
}

TEST(ColorButton, ADisabledBoxShowsGreyInsteadOfItsColour)
{
    // Strong colours and a grey one: disabled, all read as the same grey that says "not in
    // use"; enabled, each shows itself.
    const nw::TColor colours[] = {console::clRed, console::clBlue, console::clLime,
                                  console::clYellow, console::clGray};
    QWidget holder;
    auto *button = new console::TColorButton(&holder);
    holder.show();
    // Zero means that no grey has been taken yet. It cannot be mistaken for a real one, because
    // the value taken from a colour always has its alpha bits set, even for black.
    QRgb disabledGrey = 0;
    for (const nw::TColor colour : colours) {
        // The button was left disabled by the round before, and a disabled one would not show its
        // colour.
        button->setEnabled(true);
        button->SetColorValue(colour);
        QImage shown = button->grab().toImage();
        // The middle of the button is far from its frame, so the pixel is of the colour area.
        QColor middle = shown.pixelColor(shown.rect().center());
        EXPECT_EQ(middle, console::ToQColor(colour)) << std::hex << colour;

        button->setEnabled(false);
        shown = button->grab().toImage();
        middle = shown.pixelColor(shown.rect().center());
        // No saturation means some shade of grey. The comparison below then requires the same
        // shade for all the colours, so the grey cannot be a faded form of the colour itself.
        EXPECT_EQ(middle.hslSaturation(), 0) << std::hex << colour;
        if (disabledGrey == 0)
            disabledGrey = middle.rgb();
        EXPECT_EQ(middle.rgb(), disabledGrey) << std::hex << colour;
    }
}

} // namespace

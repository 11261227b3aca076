// The SET page: its rules as tables, and the page, its list and its editor dialog on a lab
// world: FS1 (5.0) with the one-shot agent, an AUTOEXEC.NCF and a STARTUP.NCF.
#include "ServerWorld.h"
#include "console/FSetPage.h"
#include "console/SetListRules.h"
#include "console/uSetDlg.h"
#include "testsupport/Screenshot.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

using namespace console;
using namespace console::testing;

namespace {

// Type 1 is a list even when only limits are known, and type 2 keeps the ellipsis editor even with
// both choices and limits. For type 0 the description decides, and choices beat limits. Type 5 is
// plain unless its name is exactly "Bindery Context", case included.
TEST(SetListRules, EditorKindByTypeNameAndDescription)
{
    const struct
    {
        std::uint8_t type;
        const char *name;
        bool choices;
        bool limits;
        TSetEditorKind kind;
    } cases[] = {
        {1, "On Off", false, true, TSetEditorKind::List},
        {6, "Trigger", true, false, TSetEditorKind::List},
        {2, "Ticks", true, true, TSetEditorKind::Ellipsis},
        {4, "Time", false, false, TSetEditorKind::Ellipsis},
        {5, "Bindery Context", false, false, TSetEditorKind::Ellipsis},
        {5, "bindery context", false, false, TSetEditorKind::Plain},
        {0, "Choices", true, true, TSetEditorKind::List},
        {0, "Limits", false, true, TSetEditorKind::Spin},
        {3, "Blocks", false, false, TSetEditorKind::Plain},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetEditorKind(c.type, c.name, c.choices, c.limits), c.kind) << c.name;
    // Type 1 drops the description's lines and offers OFF and ON, while type 0 offers the lines as
    // they are.
    EXPECT_EQ(SetEditorChoices(1, {"0 = a", "1 = b"}), (QStringList{"OFF", "ON"}));
    EXPECT_EQ(SetEditorChoices(0, {"0 = a", "1 = b"}), (QStringList{"0 = a", "1 = b"}));
}

// A value is its own choice line: the value 1 never picks (and so never commits) the line of
// 10 that comes before it. Only a value no choice has exactly falls back to a prefix.
TEST(SetListRules, TheChoiceOfAValueIsItsOwnLine)
{
    // The line for 10 stands first on purpose: a plain prefix search for "1" would stop at index 0
    // instead of reaching the exact line at index 1.
    const QStringList tenFirst = {"10 = ten", "1 = one", "0 = none"};
    const struct
    {
        QStringList choices;
        const char *value;
        int index;
    } cases[] = {
        {tenFirst, "1", 1},         {tenFirst, "10", 0},
        {tenFirst, " 0 ", 2},       {{"12 = twelve", "20 = twenty"}, "1", 0},
        {{"12 = twelve"}, "3", -1}, {tenFirst, "", -1},
        {{"OFF", "ON"}, "ON", 1},   {{"OFF", "ON"}, "O", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChoiceIndexOf(c.choices, c.value), c.index) << c.value;

    // With list items the text is cut at its first equals sign and trimmed, so " 10 = ten = x"
    // commits "10". A text with no equals sign is committed whole, and without items the sign is
    // ordinary text.
    const struct
    {
        const char *text;
        bool items;
        const char *committed;
    } commits[] = {
        {"0 = disabled", true, "0"},
        {" 10 = ten = x", true, "10"},
        {"ON", true, "ON"},
        {"a = b", false, "a = b"},
    };
    for (const auto &c : commits)
        EXPECT_EQ(CommittedListValue(c.text, c.items), c.committed) << c.text;
}

// Reading and writing are checked as a pair. Units that are zero are left out of the written text,
// and a time of nothing is written as "0". The space after "Hours " in the "3 Hours" row belongs
// to the expected text, as the comparison is exact.
TEST(SetListRules, TimeTextsReadWriteAndCarry)
{
    const struct
    {
        const char *text;
        TTimeParts parts;
        const char *written;
    } cases[] = {
        {"1 Days 2 Hours 3 Min 4.5 Sec", {1, 2, 3, 4.5}, "1 Days 2 Hours 3 Min 4.5 Sec"},
        {"0 Days 0 Hours 1 Min 15 Sec ", {0, 0, 1, 15}, "1 Min 15 Sec"},
        {"", {0, 0, 0, 0}, "0"},
        {"0", {0, 0, 0, 0}, "0"},
        {"15.5 Sec", {0, 0, 0, 15.5}, "15.5 Sec"},
        {"3 Hours", {0, 3, 0, 0}, "3 Hours "},
        {"2 days", {0, 0, 0, 0}, "0"}, // the unit words are matched exactly
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TTimeParts parts = ParseTimeText(c.text);
        EXPECT_EQ(parts.Days, c.parts.Days);
        EXPECT_EQ(parts.Hours, c.parts.Hours);
        EXPECT_EQ(parts.Mins, c.parts.Mins);
        EXPECT_DOUBLE_EQ(parts.Secs, c.parts.Secs);
        EXPECT_EQ(TimeText(parts), c.written);
    }
    // Each unit carries into the next, and a carry can run all the way up: 23 hours, 59 minutes
    // and 60 seconds give 60 minutes, then 24 hours, then 1 day. Negative parts become zero and
    // borrow nothing from their neighbours.
    const struct
    {
        TTimeParts in;
        TTimeParts out;
    } carries[] = {
        {{0, 0, 0, 75}, {0, 0, 1, 15}},  {{0, 0, 0, 60}, {0, 0, 1, 0}},
        {{0, 0, 60, 0}, {0, 1, 0, 0}},   {{0, 24, 0, 0}, {1, 0, 0, 0}},
        {{0, 23, 59, 60}, {1, 0, 0, 0}}, {{-1, -2, -3, -4}, {0, 0, 0, 0}},
    };
    for (const auto &c : carries)
        EXPECT_EQ(CarryTime(c.in), c.out);
    EXPECT_EQ(TimeText(CarryTime({0, 0, 0, 75})), "1 Min 15 Sec");
}

// Where a changed value is stored: (Autosave) x (the files that set it already).
TEST(SetListRules, ChangesAreStoredWhereTheyLastAcrossARestart)
{
    // The expected pair is AUTOEXEC.NCF first, then STARTUP.NCF. With Autosave on and no file
    // setting the value, it goes to AUTOEXEC.NCF. With Autosave off, just the files that already
    // set it are updated, so no line is added.
    const struct
    {
        bool autosave;
        bool inAutoexec;
        bool inStartup;
        TSaveTargets targets;
    } cases[] = {
        {true, false, false, {true, false}},
        {true, true, false, {true, false}},
        // The STARTUP.NCF line is updated whether or not its help says it may be set there:
        // left alone, it would put the old value back at the next start.
        {true, false, true, {false, true}},
        // AUTOEXEC.NCF runs after STARTUP.NCF: its old line would win over the new one.
        {true, true, true, {true, true}},
        {false, false, false, {false, false}},
        {false, true, false, {true, false}},
        {false, false, true, {false, true}},
        {false, true, true, {true, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChangeSaveTargets(c.autosave, c.inAutoexec, c.inStartup), c.targets)
            << c.autosave << c.inAutoexec << c.inStartup;
    // This rule uses the same pair of targets but picks at most one file, and with true and false
    // it picks neither.
    EXPECT_EQ(CommandSaveTargets(false, false), (TSaveTargets{true, false}));
    EXPECT_EQ(CommandSaveTargets(true, true), (TSaveTargets{false, true}));
    EXPECT_EQ(CommandSaveTargets(true, false), (TSaveTargets{false, false}));
}

// The form is declared last, so it is destroyed before the connection it uses and before the base
// class gives back the message handler and the lab world.
class SetPageTest : public ServerWorldTest
{
protected:
    SetPageTest()
    {
        // The server comes first because the agent and both files are then put on it by name. All
        // of it is in place before the form is built and shown.
        fs1 = Server("FS1", 5, 0);
        RunStdAgent("FS1");
        // AUTOEXEC.NCF starts without a SET line, so a test can tell that nothing was saved by
        // finding it still exactly "MOUNT ALL". The one SET line is in STARTUP.NCF.
        world.file("FS1", "SYS:SYSTEM\\AUTOEXEC.NCF", "MOUNT ALL\r\n")
            .dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF",
                     "LOAD IDEATA\r\nSET Minimum Packet Receive Buffers = 50\r\n");
        // The callback reads fs1 through the fixture when it is called, so it gives the connection
        // held at that moment.
        form = std::make_unique<TSetForm>(TSetPageHost{[this] { return fs1; }, {}, {}});
        form->resize(700, 500);
        form->show();
    }

    // Selects a category, then the row of one parameter. A failed ASSERT here leaves just this
    // helper and the test itself runs on, so a wrong name shows up as this failure first and
    // perhaps more after it.
    void Show(const QString &category, const QString &name)
    {
        TServerSubPageNode node;
        node.Ref = fs1;
        node.Leaf = category;
        form->ShowNode(node, false);
        const int row = form->ParamList->IndexOfName(name);
        ASSERT_GE(row, 0) << name.toStdString();
        form->ParamList->setCurrentRow(row);
    }
    QString ServerValue(const QString &name)
    {
        nw::TCmdList all(true);
        nw::ReadSetCommands(fs1, QString(), all);
        const int at = all.IndexOf(name);
        return at < 0 ? QString("<none>") : all.Object(at)->ValueText;
    }
    QByteArray Autoexec() { return VolumeFile("FS1", "SYS", "SYSTEM/AUTOEXEC.NCF"); }
    // Edits the selected parameter in place: Fill sets the editor, then Enter.
    void EditInPlace(const std::function<void(QWidget &)> &Fill)
    {
        // The editor exists once editing has been switched on, so it is fetched after this call.
        form->ParamList->SetEditing(true);
        QWidget *editor = form->ParamList->Editor();
        ASSERT_NE(editor, nullptr);
        Fill(*editor);
        QTest::keyClick(editor, Qt::Key_Return);
    }

    nwc::ConnRef fs1 = 0;
    std::unique_ptr<TSetForm> form;
};

// Follows one change through every place it must reach: the server, AUTOEXEC.NCF, the list's own
// text and the state of the Remove commands.
TEST_F(SetPageTest, AChangeInPlaceIsWrittenAndAutosavedToAutoexec)
{
    form->cb_SaveChanges->setChecked(true);
    Show("Communications", "Maximum Packet Receive Buffers");
    EXPECT_TRUE(form->SetInfo->isVisible());
    EXPECT_EQ(form->ParamList->EditorKind(form->ParamList->currentRow()), TSetEditorKind::Spin);
    EditInPlace([](QWidget &editor) { qobject_cast<QSpinBox *>(&editor)->setValue(900); });
    EXPECT_EQ(ServerValue("Maximum Packet Receive Buffers"), "900");
    // The new line ends in CR LF like the rest of the file, and its "set" is matched in lower
    // case.
    EXPECT_TRUE(Autoexec().contains("set Maximum Packet Receive Buffers = 900\r\n"));
    EXPECT_EQ(form->ParamList->ValueShown(form->ParamList->currentRow()), "900");
    EXPECT_TRUE(form->pm_RemoveFromAutoexec->isEnabled());
    // A change that succeeds shows no message box.
    EXPECT_TRUE(messages.empty());

    // Remove takes the line out again.
    form->tb_RemoveFrom->click();
    EXPECT_FALSE(Autoexec().contains("Maximum Packet Receive Buffers"));
    EXPECT_FALSE(form->tb_RemoveFrom->isEnabled());
}

// The spin box holds 1234 when Escape is pressed, yet neither the server nor AUTOEXEC.NCF may see
// it, and the list must report that nothing was committed.
TEST_F(SetPageTest, EscapeOrAnotherControlLeavesTheValue)
{
    Show("Communications", "Maximum Packet Receive Buffers");
    const QString before = ServerValue("Maximum Packet Receive Buffers");
    form->ParamList->SetEditing(true);
    auto *spin = qobject_cast<QSpinBox *>(form->ParamList->Editor());
    ASSERT_NE(spin, nullptr);
    spin->setValue(1234);
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_FALSE(form->ParamList->IsEditing());
    EXPECT_FALSE(form->ParamList->Committed());
    EXPECT_EQ(ServerValue("Maximum Packet Receive Buffers"), before);
    EXPECT_EQ(Autoexec(), "MOUNT ALL\r\n");
}

// The lab refuses as a server does; the list shows the server's value again and says why.
TEST_F(SetPageTest, ARefusedChangeShowsTheServersValueAndWhy)
{
    // The two rows take different ways in: the interval is typed into a line edit, the buffers
    // into a spin box. The last column is the part of the message that tells the reason.
    const struct
    {
        const char *category;
        const char *name;
        const char *typed;
        const char *why;
    } cases[] = {
        {"Memory", "Garbage Collection Interval", "2 Hours", "must lie between"},
        {"Communications", "Minimum Packet Receive Buffers", "60", "only from STARTUP.NCF"},
    };
    // Autosave is on so that the unchanged AUTOEXEC.NCF below means something: a refused value
    // must not be stored for the next start either.
    form->cb_SaveChanges->setChecked(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects exactly one message, so those of the case before are dropped.
        messages.clear();
        Show(c.category, c.name);
        const int row = form->ParamList->currentRow();
        const QString before = ServerValue(c.name);
        const QString typed = c.typed;
        if (form->ParamList->EditorKind(row) == TSetEditorKind::Spin)
            EditInPlace([&](QWidget &e) { qobject_cast<QSpinBox *>(&e)->setValue(typed.toInt()); });
        else
            EditInPlace([&](QWidget &e) { e.findChild<QLineEdit *>()->setText(typed); });
        EXPECT_EQ(ServerValue(c.name), before);
        // The list's own copy of the parameter must return to the server's value too, or the row
        // would go on showing what was typed.
        EXPECT_EQ(form->ParamList->Cmd(row)->ValueText, before);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages.back().Text.startsWith("Unable to change this parameter"));
        EXPECT_TRUE(messages.back().Text.contains(c.why)) << messages.back().Text.toStdString();
        EXPECT_EQ(Autoexec(), "MOUNT ALL\r\n");
    }
}

// Takes a time through the whole dialog: prepared from the page's parameter, edited, carried,
// applied to a copy and written to the server.
TEST_F(SetPageTest, TheEditorDialogTakesATimeAndCarries)
{
    Show("Memory", "Garbage Collection Interval");
    TSetDlg dialog;
    const nw::TSetCmd &cmd = *form->ParamList->Cmd(form->ParamList->currentRow());
    ASSERT_TRUE(dialog.Prepare(cmd.Name, cmd));
    EXPECT_EQ(dialog.Pages->currentWidget(), dialog.TimeSheet);
    EXPECT_EQ(dialog.TimeValue(), ParseTimeText(cmd.ValueText));
    // The days are left alone, so the expected result also relies on the interval starting out
    // below one day.
    dialog.EMins->setValue(0);
    dialog.EHours->setValue(0);
    dialog.ESecs->setValue(75);
    EXPECT_EQ(dialog.TimeValue(), (TTimeParts{0, 0, 1, 15}));
    // Applying to a copy leaves the parameter held by the page's list as it was.
    auto copy = nw::TSetCmd::CreateCopy(cmd);
    bool changed = false;
    dialog.Apply(*copy, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(copy->ValueText, "1 Min 15 Sec");
    EXPECT_TRUE(copy->WriteToServer(fs1));
    // The number behind the text is in seconds: 1 minute and 15 seconds make 75.
    EXPECT_EQ(copy->Value, 75);
}

TEST_F(SetPageTest, PicturesOfThePageAndTheEditorDialog)
{
    Show("Memory", "Garbage Collection Interval");
    // The scale is part of the picture's name, so the run at double scale does not overwrite the
    // pictures of the normal one.
    const QString scale =
        testsupport::atDoubleScale() ? QStringLiteral("-200") : QStringLiteral("-100");
    EXPECT_FALSE(testsupport::saveScreenshot(*form, QStringLiteral("set-page") + scale).isEmpty());
    TSetDlg dialog;
    const nw::TSetCmd &cmd = *form->ParamList->Cmd(form->ParamList->currentRow());
    ASSERT_TRUE(dialog.Prepare(cmd.Name, cmd));
    dialog.show();
    EXPECT_FALSE(
        testsupport::saveScreenshot(dialog, QStringLiteral("set-dialog-time") + scale).isEmpty());
    Show("Communications", "Console Display Watchdog Logouts");
    // Another category is shown by now, so the parameter is looked up again. The same open dialog
    // is prepared a second time and must switch from the time page.
    const nw::TSetCmd &onOff = *form->ParamList->Cmd(form->ParamList->currentRow());
    ASSERT_TRUE(dialog.Prepare(onOff.Name, onOff));
    EXPECT_FALSE(
        testsupport::saveScreenshot(dialog, QStringLiteral("set-dialog-onoff") + scale).isEmpty());
    // Runs this same test again at double scale. Without the condition that run would start
    // another in turn, without end. An empty text means that it passed.
    if (!testsupport::atDoubleScale()) {
        EXPECT_EQ(testsupport::runCurrentTestAtDoubleScale(), QString());
    }
}

} // namespace

// The console extender's page on lab worlds: the commands by the agent and the selection, the
// script list and its renames, New and Remove, and the console commands the agent acts on.
#include "nwclient/FeskoScript.h"
#include "plugins/fesko/FeskoPage.h"
#include "plugins/fesko/tests/FeskoWorld.h"

#include <QtGui/QAction>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

namespace {

using namespace fesko;
using fesko::testing::FeskoWorldTest;

// Each test starts with two scripts on the server: A.ZSC is plain and has three items, a screen, a
// text line and a key, while SECRET.ZSC is encoded.
class FeskoPageTest : public FeskoWorldTest
{
protected:
    FeskoPageTest()
    {
        WriteScript(QStringLiteral("A.ZSC"), "\\@System Console\r\nLOAD MONITOR\r\n\\Enter\r\n");
        WriteScript(QStringLiteral("SECRET.ZSC"), nwc::fesko::encodeForAgent("LOAD X\r\n"));
    }

    // The page has to be shown, because the tests read isVisible() of its panels, which is false
    // inside a hidden window, and the grid opens no editor while invisible. The server is set
    // before Refresh, which must succeed for the script rows to be there.
    std::unique_ptr<TFeskoPage> Page()
    {
        auto page = std::make_unique<TFeskoPage>(nullptr);
        page->EncodeWait = page->DecodeWait = 0;
        page->resize(640, 360);
        page->show();
        page->SetCurrRef(ref);
        EXPECT_TRUE(page->Refresh(false).Ok());
        return page;
    }
    static bool Enabled(TFeskoPage &Page, const char *Name)
    {
        return Page.Action(QString::fromLatin1(Name))->isEnabled();
    }
};

// Remove and Play need just a selected script. Encode needs the agent and a plain script, Decode
// the agent and an encoded one. The macro panel follows a plain script with or without the agent,
// and the down panel shows while the agent is not running.
TEST_F(FeskoPageTest, CommandsFollowTheAgentAndTheSelectedScript)
{
    const struct
    {
        bool Agent;
        const char *Select; // nullptr: none
        bool Remove, Play, Encode, Decode, Panel, Down;
    } cases[] = {
        {false, nullptr, false, false, false, false, false, true},
        {false, "A.ZSC", true, true, false, false, true, true},
        {false, "SECRET.ZSC", true, true, false, false, false, true},
        {true, nullptr, false, false, false, false, false, false},
        {true, "A.ZSC", true, true, true, false, true, false},
        {true, "SECRET.ZSC", true, true, false, true, false, false},
    };
    for (const auto &c : cases) {
        if (c.Agent)
            RunAgent();
        // The page is made anew after the agent has started, so its first Refresh already meets
        // the state under test.
        auto page = Page();
        page->SelectRow(c.Select ? page->RowOf(QString::fromLatin1(c.Select)) : -1);
        const std::string what =
            std::string(c.Agent ? "agent, " : "no agent, ") + (c.Select ? c.Select : "none");
        EXPECT_EQ(Enabled(*page, "ARemove"), c.Remove) << what;
        EXPECT_EQ(Enabled(*page, "APlay"), c.Play) << what;
        EXPECT_EQ(Enabled(*page, "tbLock"), c.Encode) << what;
        EXPECT_EQ(Enabled(*page, "tbUnlock"), c.Decode) << what;
        EXPECT_EQ(page->MacroPanel()->isVisible(), c.Panel) << what;
        EXPECT_EQ(page->DownPanel()->isVisible(), c.Down) << what;
        // The encoded script is selected but not loaded into the grid, which stays at 0 items.
        EXPECT_EQ(page->Grid()->Count(), c.Panel ? 3 : 0) << what;
        EXPECT_TRUE(messages.empty()) << what;
        // The world outlives the loop pass, so the agent is unloaded for the next case to start it
        // afresh.
        if (c.Agent)
            world.unloadModule("FS1", "FESKO.NLM");
    }
}

TEST_F(FeskoPageTest, PlaySavesTheScriptAndTheAgentTypesItAtTheConsole)
{
    RunAgent();
    auto page = Page();
    page->SelectRow(page->RowOf(QStringLiteral("A.ZSC")));
    ASSERT_EQ(page->Grid()->Count(), 3);
    // Checked beforehand so that finding the module loaded at the end proves that the script was
    // played.
    EXPECT_FALSE(ModuleLoaded(QStringLiteral("MONITOR.NLM")));
    // SetItemText alone does not mark the script modified. AddItem does, and the delay it puts
    // first is the "\1" line expected in the saved file.
    page->Grid()->SetItemText(1, QStringLiteral("LOAD MONITOR"));
    page->Grid()->AddItem(0, scDelay, false);
    page->APlayExecute();
    EXPECT_FALSE(page->Grid()->Modified());
    EXPECT_EQ(ReadScript(QStringLiteral("A.ZSC")),
              QByteArray("\\1\r\n\\@System Console\r\nLOAD MONITOR\r\n\\Enter\r\n"));
    EXPECT_TRUE(ModuleLoaded(QStringLiteral("MONITOR.NLM")));
    EXPECT_TRUE(messages.empty()) << Texts().join(u'|').toStdString();
}

// Decoding has to give back the exact bytes the fixture wrote. The panel hides while the script is
// encoded and returns afterwards, without the row being selected again.
TEST_F(FeskoPageTest, EncodeAndDecodeAskTheAgentAndFollowTheMark)
{
    RunAgent();
    auto page = Page();
    page->SelectRow(page->RowOf(QStringLiteral("A.ZSC")));
    page->AEncodeExecute();
    EXPECT_TRUE(nwc::fesko::isEncoded(ReadScript(QStringLiteral("A.ZSC"))));
    EXPECT_FALSE(page->MacroPanel()->isVisible());
    EXPECT_TRUE(Enabled(*page, "tbUnlock"));
    page->ADecodeExecute();
    EXPECT_EQ(ReadScript(QStringLiteral("A.ZSC")),
              QByteArray("\\@System Console\r\nLOAD MONITOR\r\n\\Enter\r\n"));
    EXPECT_TRUE(page->MacroPanel()->isVisible());
    EXPECT_TRUE(messages.empty()) << Texts().join(u'|').toStdString();
}

TEST_F(FeskoPageTest, RenamingTheLoadedScriptKeepsItsEditsWithTheNewName)
{
    auto page = Page();
    page->SelectRow(page->RowOf(QStringLiteral("A.ZSC")));
    // This edit is unsaved when the rename comes, so the leading "\Enter" in B.ZSC shows that it
    // was kept.
    page->Grid()->AddItem(0, scKey, false);
    page->RenameScript(page->RowOf(QStringLiteral("A.ZSC")), QStringLiteral("B.ZSC"));
    EXPECT_FALSE(Exists(QStringLiteral("A.ZSC")));
    EXPECT_EQ(ReadScript(QStringLiteral("B.ZSC")),
              QByteArray("\\Enter\r\n\\@System Console\r\nLOAD MONITOR\r\n\\Enter\r\n"));
    page->Grid()->AddItem(0, scDelay, false);
    // Selecting another script makes the page leave the grid's current one, which writes the delay
    // added above. A grid still holding the old name would create A.ZSC again here.
    page->SelectRow(page->RowOf(QStringLiteral("SECRET.ZSC")));
    // The later edit went to the renamed file, and the old name stays gone.
    EXPECT_FALSE(Exists(QStringLiteral("A.ZSC")));
    EXPECT_TRUE(ReadScript(QStringLiteral("B.ZSC")).startsWith("\\1\r\n\\Enter\r\n"));
    EXPECT_TRUE(messages.empty()) << Texts().join(u'|').toStdString();
}

// An empty name changes nothing. "test.zsc" becomes "TEST.ZSC" without long names; with them
// "Daily" keeps its case and gains ".zsc". Rows are looked up by name before each later rename, so
// the test does not depend on where a renamed script is listed.
TEST_F(FeskoPageTest, RenameRules)
{
    auto page = Page();
    const int row = page->RowOf(QStringLiteral("A.ZSC"));
    page->RenameScript(row, QString());
    EXPECT_TRUE(Exists(QStringLiteral("A.ZSC")));
    EXPECT_EQ(page->Scripts()->item(row)->text(), QStringLiteral("A.ZSC"));
    // Without the long name space on SYS: the name goes in capitals.
    world.volume({.server = "FS1", .name = "SYS", .longNameSpace = false});
    page->RenameScript(page->RowOf(QStringLiteral("A.ZSC")), QStringLiteral("test.zsc"));
    EXPECT_EQ(page->Scripts()->item(page->RowOf(QStringLiteral("TEST.ZSC")))->text(),
              QStringLiteral("TEST.ZSC"));
    EXPECT_TRUE(Exists(QStringLiteral("TEST.ZSC")));
    world.volume({.server = "FS1", .name = "SYS", .longNameSpace = true});
    page->RenameScript(page->RowOf(QStringLiteral("TEST.ZSC")), QStringLiteral("Daily"));
    EXPECT_NE(page->RowOf(QStringLiteral("Daily.zsc")), -1);
    EXPECT_TRUE(Exists(QStringLiteral("Daily.zsc")));
}

TEST_F(FeskoPageTest, NewTwiceMakesTwoScriptsEachOpenForItsName)
{
    auto page = Page();
    page->ANewExecute();
    EXPECT_TRUE(Exists(QStringLiteral("NEW.ZSC")));
    EXPECT_EQ(page->Scripts()->currentItem()->text(), QStringLiteral("NEW.ZSC"));
    // The line edit inside the list is the new script's name, open for typing. The second New
    // follows without closing it and must still get a file and a row of its own.
    EXPECT_NE(page->Scripts()->findChild<QLineEdit *>(), nullptr);
    page->ANewExecute();
    EXPECT_TRUE(Exists(QStringLiteral("NEW(1).ZSC")));
    EXPECT_EQ(page->Scripts()->currentItem()->text(), QStringLiteral("NEW(1).ZSC"));
}

TEST_F(FeskoPageTest, RemovingTheLastScriptHidesThePanel)
{
    auto page = Page();
    page->SelectRow(page->RowOf(QStringLiteral("SECRET.ZSC")));
    page->ARemoveExecute();
    EXPECT_EQ(Texts(), QStringList{"Do you want to erase script SECRET.ZSC?"});
    EXPECT_FALSE(Exists(QStringLiteral("SECRET.ZSC")));
    page->SelectRow(page->RowOf(QStringLiteral("A.ZSC")));
    // Leaves an unsaved edit in the grid. If removal saved it on the way out, as switching scripts
    // does, the erased file would reappear.
    page->Grid()->AddItem(0, scKey, false);
    page->ARemoveExecute();
    EXPECT_FALSE(Exists(QStringLiteral("A.ZSC"))); // the edits are not written back
    EXPECT_EQ(page->Scripts()->count(), 0);
    EXPECT_FALSE(page->MacroPanel()->isVisible());
    EXPECT_FALSE(Enabled(*page, "ADel"));
}

// A failed save must both raise and tell the user, and ASave stays enabled because the grid is
// still modified. The failure hits a single call: the second save goes through with nothing reset,
// and the edit kept from before reaches the file.
TEST_F(FeskoPageTest, AScriptThatCannotBeWrittenIsToldAndKept)
{
    auto page = Page();
    page->SelectRow(page->RowOf(QStringLiteral("A.ZSC")));
    page->Grid()->AddItem(0, scKey, false);
    world.calls().failOn("openFile", nwc::cc::NoCreateRights);
    EXPECT_ANY_THROW(page->ASaveExecute());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Cant write script A.ZSC")));
    EXPECT_TRUE(Enabled(*page, "ASave"));
    page->ASaveExecute();
    EXPECT_FALSE(Enabled(*page, "ASave"));
    EXPECT_TRUE(ReadScript(QStringLiteral("A.ZSC")).startsWith("\\Enter\r\n"));
}

} // namespace

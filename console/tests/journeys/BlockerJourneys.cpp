// The antivirus blocker on the tools page, as a new user finds it on FS1: the blocker chosen,
// switched to protecting, a write of the lab's test pattern refused and logged in the page's
// log, and a protected mask added in the parameter dialog that the agent takes up at once.

#include "console/FToolsForm.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "lab/server/Blocker.h"
#include "nwclient/MulaFile.h"
#include "nwclient/WorkstationFiles.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

using namespace console;

// The constructor furnishes FS1 with a loaded agent that has one protected mask, and the test then
// works from both sides: the journey operates the console's page and dialog, while WriteInfected
// writes to the server apart from them. The result of each write shows whether the agent has taken
// up what was set in the console. Widgets are mostly found by object name at the moment a step
// needs them, and a lookup answers null or an empty spot until the page or dialog is ready.
class BlockerJourney : public JourneyTest
{
protected:
    // Runs before the test body and so before Start. The parameter file is put in place before the
    // module is loaded.
    BlockerJourney()
    {
        nwc::mula::Params params;
        // Only *.EXE is protected at first, which is why README.TXT needs the mask added later in
        // the journey.
        params.masks = {"*.EXE"};
        world.moduleFile(QStringLiteral("FS1"), QStringLiteral("MULA.NLM"))
            .file(QStringLiteral("FS1"), QStringLiteral("SYS:SYSTEM\\MULA.DAT"),
                  nwc::mula::writeParams(params))
            .loadModule(QStringLiteral("FS1"), QStringLiteral("MULA.NLM"));
    }
    // A file written as another program on the workstation writes it.
    nwc::Completion WriteInfected(const char *Name)
    {
        // The same content is written under each name, so only the name decides whether a mask
        // applies. GAME.EXE goes to \\FS1\SYS\PUBLIC\GAME.EXE, which the log names
        // SYS:PUBLIC\GAME.EXE.
        return world.client().workstationFiles().writeFile(
            QStringLiteral("\\\\FS1\\SYS\\PUBLIC\\") + QString::fromLatin1(Name),
            QByteArray("MZ ") + lab::server::blocker::TestPattern, false);
    }
    // Null while the form has no such field, so the waiting condition tests it before reading the
    // text.
    QPlainTextEdit *Viewer()
    {
        return Form().findChild<QPlainTextEdit *>(QStringLiteral("Viewer"));
    }
};

TEST_F(BlockerJourney, ProtectingRefusesTheTestPatternAndTakesUpNewMasks)
{
    Start();
    // Shared by two steps: the lookup for the click fills it, and the next step asks it whether
    // its list has dropped down. It is captured by reference and must therefore outlive Run.
    QComboBox *state = nullptr;
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+6"), [this] { return Idle(); })
        .Click(QStringLiteral("the blocker"),
               [this]() -> TSpot {
                   if (!Idle() || !PageShown(pgTools))
                       return {};
                   // The row is found by its text, so the blocker may stand anywhere in the list.
                   // The loop condition covers a missing list as well.
                   auto *tools =
                       Page<TToolsForm>()->findChild<QListWidget *>(QStringLiteral("ToolsView"));
                   for (int row = 0; tools && row < tools->count(); ++row)
                       if (tools->item(row)->text().contains(QStringLiteral("Antivirus"),
                                                             Qt::CaseInsensitive))
                           return {tools->viewport(),
                                   tools->visualItemRect(tools->item(row)).center()};
                   return {};
               })
        .Click(QStringLiteral("the state box"),
               [this, &state]() -> QWidget * {
                   // The box must be enabled and still on its first entry, so the choice that
                   // follows is a real change. End then goes to the last entry and Return takes
                   // it.
                   state = Form().findChild<QComboBox *>(QStringLiteral("StateCombo"));
                   return Idle() && state && state->isVisible() && state->isEnabled() &&
                                  state->currentIndex() == 0
                              ? state
                              : nullptr;
               })
        .Step(
            QStringLiteral("Protecting chosen"), [&state] { return state->view()->isVisible(); },
            [] { PressKeys(QStringLiteral("End,Return")); })
        .Then(QStringLiteral("a write of the test pattern"),
              [this] { EXPECT_EQ(WriteInfected("GAME.EXE"), lab::server::blocker::WriteRefused); })
        .WaitFor(QStringLiteral("the refusal in the page's log"),
                 [this] {
                     // Idle and the viewer are tested first, as the log line may arrive some time
                     // after the refused write.
                     return Idle() && Viewer() &&
                            Viewer()->toPlainText().contains(QStringLiteral(
                                "Blocked write of infected file SYS:PUBLIC\\GAME.EXE"));
                 })
        .Click(QStringLiteral("Options"),
               [this]() -> QWidget * {
                   // An action is no widget and cannot be clicked itself; the tool bar gives the
                   // button it shows for it.
                   auto *bar = Form().findChild<QToolBar *>(QStringLiteral("ToolBar"));
                   QAction *options = Form().findChild<QAction *>(QStringLiteral("tbParams"));
                   return bar && options ? bar->widgetForAction(options) : nullptr;
               })
        .Keys(QStringLiteral("Insert"),
              [] {
                  // Insert must reach the parameter dialog, so the key waits until that dialog is
                  // the active modal one.
                  auto *dlg = QApplication::activeModalWidget();
                  return dlg && dlg->objectName() == QLatin1String("ParamsDlg");
              })
        .Type(QStringLiteral("*.TXT"), [] { return ActiveModal<QInputDialog>() != nullptr; })
        .Keys(QStringLiteral("Return"))
        .Click(QStringLiteral("OK"),
               []() -> QWidget * {
                   auto *dlg = QApplication::activeModalWidget();
                   // While the input dialog for the new mask is still up, it is the active modal
                   // one, and this test holds back the click on OK.
                   if (!dlg || dlg->objectName() != QLatin1String("ParamsDlg"))
                       return nullptr;
                   auto *tree = dlg->findChild<QTreeWidget *>(QStringLiteral("ParamTree"));
                   // Two children are the *.EXE of the constructor and the *.TXT just typed. OK
                   // before that would close the dialog without the new mask.
                   if (!tree || tree->topLevelItem(0)->childCount() != 2)
                       return nullptr;
                   auto *box = dlg->findChild<QDialogButtonBox *>();
                   return box ? box->button(QDialogButtonBox::Ok) : nullptr;
               })
        .WaitFor(QStringLiteral("the page again"),
                 [] { return QApplication::activeModalWidget() == nullptr; })
        .Then(QStringLiteral("the agent protects the new mask"), [this] {
            // The module is not loaded again anywhere in the journey, so a refusal here means the
            // running agent took the new mask from the dialog.
            EXPECT_EQ(WriteInfected("README.TXT"), lab::server::blocker::WriteRefused);
        });
    EXPECT_TRUE(journey.Run());
}

} // namespace
} // namespace journeys

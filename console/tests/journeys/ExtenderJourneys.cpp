// The console extender on the tools page, as a new user meets it: the tool chosen on FS1, a
// new script named, written in the script grid from the keyboard (a key, then a line of text
// that loads a module), played, and the module seen loaded on the server. Pictures of the page
// and of the script grid at 100% and 200%.

#include "console/FToolsForm.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "lab/server/Lab.h"
#include "lab/server/Module.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>

namespace journeys {
namespace {

using namespace console;

// Queues a whole session as steps of one journey, which does nothing until Run; the program itself
// is started before that. Each step looks its widgets up afresh when polled, and the helpers
// answer null or false for what is not there yet, which the journey takes as "wait and look
// again". Pictures are queued as steps too, so they show the window as it stands at that point.
// After the run the test repeats itself at double scale.
class ExtenderJourney : public JourneyTest
{
protected:
    // FESKO.NLM is loaded from the start, while HELLO.NLM is only put on the server: the journey's
    // last step waits for it to load.
    ExtenderJourney()
    {
        lab::server::ModuleHeader hello;
        hello.name = QStringLiteral("HELLO.NLM");
        hello.description = QStringLiteral("Hello from the console");
        world.module("FS1", QStringLiteral("HELLO.NLM"), hello);
        world.moduleFile("FS1", "FESKO.NLM");
        world.loadModule("FS1", "FESKO.NLM");
    }
    bool HelloLoaded()
    {
        for (const auto &m : world.lab().loadedModules(QStringLiteral("FS1")))
            if (m.fileName == QStringLiteral("HELLO.NLM"))
                return true;
        return false;
    }
    // A hidden widget counts as missing, so that a step waits until it shows and not merely until
    // it exists.
    template <typename T> T *Named(const char *Name)
    {
        T *widget = Form().findChild<T *>(QString::fromLatin1(Name));
        return widget && widget->isVisible() ? widget : nullptr;
    }
    // Any other popup, such as a combo box's list, is no QMenu and answers false.
    static bool MenuOpen() { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }
    // Waits twice the keyboard interval, counted from the first look at this step and not from its
    // queueing: with an interval of 400 ms it goes on at the first look after 800 ms. The timer is
    // shared because std::function copies the lambda, and all copies must read the same start.
    static void Pause(TJourney &Journey)
    {
        Journey.WaitFor(QStringLiteral("a pause"), [since = std::make_shared<QElapsedTimer>()] {
            if (!since->isValid())
                since->start();
            return since->elapsed() > 2 * QApplication::keyboardInputInterval();
        });
    }
    // Of is called when the step runs. A null widget fails the test but leaves only this step; the
    // journey goes on.
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget *()> Of)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [Name, Of] {
            // Keeps the two runs' files apart: "fesko-page" and "fesko-page@200".
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            QWidget *widget = Of();
            ASSERT_NE(widget, nullptr);
            EXPECT_FALSE(testsupport::saveScreenshot(*widget, Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    void AtDoubleScaleToo()
    {
        // The repeated run comes here at double scale already and does nothing, which ends the
        // recursion.
        if (!testsupport::atDoubleScale()) {
            Stop();
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
};

TEST_F(ExtenderJourney, ANewUserWritesAScriptThatLoadsAModuleAndPlaysIt)
{
    Start();
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+6"), [this] { return Idle(); })
        .Click(QStringLiteral("the console extender"),
               [this]() -> TSpot {
                   // An empty spot has no widget, so the step looks again.
                   if (!Idle() || !PageShown(pgTools))
                       return {};
                   auto *tools =
                       Page<TToolsForm>()->findChild<QListWidget *>(QStringLiteral("ToolsView"));
                   // The row's rectangle is in viewport coordinates, so the click goes to the
                   // viewport and not to the list.
                   for (int row = 0; tools && row < tools->count(); ++row)
                       if (tools->item(row)->text().contains(QStringLiteral("Console Extender"),
                                                             Qt::CaseInsensitive))
                           return {tools->viewport(),
                                   tools->visualItemRect(tools->item(row)).center()};
                   return {};
               })
        .Click(QStringLiteral("the script list"),
               [this]() -> QWidget * {
                   auto *scripts = Named<QListWidget>("ScrList");
                   return Idle() && scripts ? scripts->viewport() : nullptr;
               })
        .Keys(QStringLiteral("Insert"))
        .WaitFor(QStringLiteral("the new script's name open"),
                 [this] {
                     auto *scripts = Named<QListWidget>("ScrList");
                     // The name's editor is a child of the list. It must have the focus, since the
                     // keys that follow go wherever the focus is.
                     return scripts && scripts->findChild<QLineEdit *>() &&
                            scripts->findChild<QLineEdit *>()->hasFocus();
                 })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(QStringLiteral("HELLO.ZSC"))
        .Keys(QStringLiteral("Return"))
        .Click(QStringLiteral("the script grid"), [this]() -> TSpot {
            auto *grid = Named<QListView>("IList");
            // A new script shows one row, the one the items go in before.
            if (!grid || grid->model()->rowCount() != 1)
                return {};
            return {grid->viewport(), grid->visualRect(grid->model()->index(0, 0)).center()};
        });
    Pause(journey);
    // Items go in before the selected one: the key first, then the text before it.
    journey.Keys(QStringLiteral("Insert"))
        .WaitFor(QStringLiteral("the add menu"), [] { return MenuOpen(); })
        .Keys(QStringLiteral("F"))
        .WaitFor(QStringLiteral("the key list"),
                 [] { return qobject_cast<QComboBox *>(QApplication::focusWidget()); })
        .Keys(QStringLiteral("Return"))
        .Keys(QStringLiteral("Insert"),
              [] { return !qobject_cast<QComboBox *>(QApplication::focusWidget()); })
        .WaitFor(QStringLiteral("the add menu"), [] { return MenuOpen(); })
        .Keys(QStringLiteral("T"))
        .WaitFor(QStringLiteral("the text editor"),
                 [] { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); })
        .Type(QStringLiteral("LOAD HELLO"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("three rows"), [this] {
            auto *grid = Named<QListView>("IList");
            // One row at first, plus the key and the text, makes three. The editor must also have
            // lost the focus before the pictures are taken.
            return grid && grid->model()->rowCount() == 3 &&
                   !qobject_cast<QLineEdit *>(QApplication::focusWidget());
        });
    Picture(journey, QStringLiteral("fesko-page"), [this]() -> QWidget * { return &Form(); });
    Picture(journey, QStringLiteral("fesko-script-grid"),
            [this]() -> QWidget * { return Named<QWidget>("MacroPanel"); });
    journey
        .Click(QStringLiteral("Play"),
               [this]() -> QWidget * {
                   // The button is reached through its action, on a bar that shows; until there is
                   // one, null keeps the step waiting.
                   for (QToolBar *bar : Form().findChildren<QToolBar *>())
                       for (QAction *action : bar->actions())
                           if (action->objectName() == QStringLiteral("APlay") && bar->isVisible())
                               return bar->widgetForAction(action);
                   return nullptr;
               })
        .WaitFor(QStringLiteral("HELLO.NLM loaded on FS1"), [this] { return HelloLoaded(); });
    EXPECT_TRUE(journey.Run());
    // Only after Run, since this stops the program whose widgets the steps use.
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys

#pragma once
// What the journeys through the console share: the console started as the program's main
// starts it (console/KordProgram.h) on a lab world with the program's own login dialog, a
// program folder that holds what travels with kord (its agent module files, its tools folder
// with the plug-ins built beside it), a registry store and a station list of the journey's
// own, the real message boxes, and the library's process-wide state put back afterwards.
// Main thread, like a test body.

#include "console/KordProgram.h"
#include "console/main.h"
#include "console/tests/MainWorld.h"
#include "console/tests/journeys/Journey.h"
#include "lab/widgets/DialogLoginUi.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

namespace journeys {

// kord's own folder in the build, with the files that travel with it.
QString KordFolder();

// A program folder of the journey's own that holds links to what travels with kord, so that
// what the console writes beside itself stays the journey's.
class TKordFolder
{
public:
    TKordFolder();
    ~TKordFolder();
    TKordFolder(const TKordFolder &) = delete;
    TKordFolder &operator=(const TKordFolder &) = delete;

    QString Path() const { return FFolder.path(); }

private:
    QTemporaryDir FFolder;
    bool FHad;
    QByteArray FSaved;
};

class JourneyTest : public ::testing::Test
{
protected:
    JourneyTest();
    ~JourneyTest() override;

    // Starts the console as the program does, with Arguments after the program's name; the
    // splash's time passes at once, and the window gets the focus as a window manager gives
    // it to a new window. Fails the test when the window does not come up.
    console::TMainForm &Start(const QStringList &Arguments = {});
    // Starts the console as Start does, on a store where the option ShowTips is on; the tips of
    // the day come up once the splash has gone (the journey's first step waits for them).
    console::TMainForm &StartGreeted(const QStringList &Arguments = {});
    // Ends the program as its main does when the message loop ends.
    void Stop();

    console::TMainForm &Form() { return program->Form(); }
    const console::TMainFormControls &Controls() { return console::testing::Controls(Form()); }
    int CurrentPage() { return Form().Controller().CurrentPage(); }
    // Whether the page of Index is the current one and on view.
    bool PageShown(int Index);
    // The page object of a type, once made.
    template <typename T> T *Page() { return Form().findChild<T *>(); }
    // The main window is the active one and takes input, nothing open over it. With nothing
    // active, the window gets the focus back as a window manager gives it.
    bool Idle();
    // The text of the active message box, or empty.
    static QString BoxText();
    // Opens a server as the user does: its name typed into the server box and Enter; on a
    // server that offers to install the agents, Continue. Done once the caption names it.
    void OpenServer(TJourney &Journey, const QString &Name);

    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    lab::widgets::DialogLoginUi loginUi{world.lab()};
    TKordFolder kordFolder;
    console::testing::TIsolatedStore store;
    QTemporaryDir stations;
    std::unique_ptr<console::TKordProgram> program;

private:
    // The splash's time is let pass by moving the library's clock on.
    std::shared_ptr<std::atomic<std::int64_t>> FSkipped =
        std::make_shared<std::atomic<std::int64_t>>(0);
    nw::ScopedSet FTicks;
    nw::ScopedSet FStationFolder;
    console::testing::TLibraryOptionsKept FOptions;
    nw::ScopedSet FNameContext{nw::SetNameContext, nw::NameContext()};
    nw::ScopedSet FPreferredTree{nw::SetPreferredTree, nw::PreferredTree()};
    nw::ScopedSet FConsolePrivileges{nw::SetConsolePrivileges, true};
    nw::ScopedSet FTerminating{nw::SetApplicationTerminating, false};
    platform::ScopedSet FBoxes{platform::setMessageHandler, platform::MessageHandler{}};
};

} // namespace journeys

#include "console/tests/journeys/JourneyWorld.h"

#include "console/KordStartUp.h"
#include "console/Options.h"
#include "console/SplashFm.h"
#include "console/uInstallNLMForm.h"
#include "nw/StationList.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/FormViewer.h"
#include "platform/widgets/MessageBoxUi.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <chrono>

namespace journeys {

QString KordFolder()
{
    return QStringLiteral(NW_KORD_FOLDER);
}

TKordFolder::TKordFolder()
    : FHad(qEnvironmentVariableIsSet("NODEWARDEN_PROGRAM_DIR")),
      FSaved(qgetenv("NODEWARDEN_PROGRAM_DIR"))
{
    const QDir kord(KordFolder());
    QDirIterator files(kord.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString relative = kord.relativeFilePath(file);
        // What the build keeps beside kord that is no part of what travels with it.
        if (relative.startsWith(QLatin1String("CMakeFiles")) ||
            relative.startsWith(QLatin1String("tests")) ||
            relative.contains(QLatin1String("_autogen")) ||
            !(relative.endsWith(QLatin1String(".NLM")) || relative.endsWith(QLatin1String(".tpx"))))
            continue;
        const QString link = QDir(FFolder.path()).filePath(relative);
        QDir().mkpath(QFileInfo(link).path());
        EXPECT_TRUE(QFile::link(file, link)) << link.toStdString();
    }
    qputenv("NODEWARDEN_PROGRAM_DIR", FFolder.path().toLocal8Bit());
}

TKordFolder::~TKordFolder()
{
    if (FHad)
        qputenv("NODEWARDEN_PROGRAM_DIR", FSaved);
    else
        qunsetenv("NODEWARDEN_PROGRAM_DIR");
}

JourneyTest::JourneyTest()
    : FTicks(nw::SetTickSource,
             [skipped = FSkipped] {
                 return std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count() +
                        skipped->load();
             }),
      FStationFolder(nw::SetStationListFolder, stations.path())
{
    // What the program's main sets up before the console: its title and style, its boxes.
    console::SetUpKordApplication();
    platform::installMessageBoxUi();
    world.client().setLoginUi(&loginUi);
    nw::ClearNCPExtensionCache();
    nw::ClearNameCache();
    // The program greets a new user with the tips of the day; journeys begin on the bare
    // window, and those of the tips turn them on.
    console::TOptions options = console::TOptions::Load();
    options.ShowTips = false;
    options.Save();
}

JourneyTest::~JourneyTest()
{
    Stop();
    nw::ClearNCPExtensionCache();
    nw::ClearNameCache();
}

console::TMainForm &JourneyTest::Start(const QStringList &Arguments)
{
    const std::int64_t made = nw::TickCount();
    program = std::make_unique<console::TKordProgram>(
        world.client(), QStringList{QStringLiteral("kord")} + Arguments);
    // The splash stays until its time is up; a start slower than that (a loaded machine) ends
    // it before the program is made.
    if (!console::TSplash::Current()) {
        EXPECT_GE(nw::TickCount() - made, console::TSplash::MinimumShowTime)
            << "the splash went before its time";
    }
    FSkipped->fetch_add(console::TSplash::MinimumShowTime);
    EXPECT_TRUE(QTest::qWaitFor([] { return console::TSplash::Current() == nullptr; }, 30'000))
        << "the splash stays";
    console::TMainForm &form = program->Form();
    form.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form, 30'000)) << "the window gets no focus";
    return form;
}

console::TMainForm &JourneyTest::StartGreeted(const QStringList &Arguments)
{
    console::TOptions options = console::TOptions::Load();
    options.ShowTips = true;
    EXPECT_TRUE(options.Save());
    program = std::make_unique<console::TKordProgram>(
        world.client(), QStringList{QStringLiteral("kord")} + Arguments);
    // The splash's time passes at once; its end opens the tips inside the journey's own steps,
    // since a wait here would sit under the tips' modal loop.
    FSkipped->fetch_add(console::TSplash::MinimumShowTime);
    return program->Form();
}

void JourneyTest::Stop()
{
    program.reset();
}

bool JourneyTest::PageShown(int Index)
{
    if (!program || CurrentPage() != Index)
        return false;
    QWidget *page = Controls().PagePanel->Active();
    return page && page->isVisible();
}

bool JourneyTest::Idle()
{
    // There is no window manager to give the focus back when a dialog or menu has gone.
    if (program && !QApplication::activeWindow() && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget() && Form().isVisible())
        Form().activateWindow();
    return program && QApplication::activeWindow() == &Form() && Form().isEnabled() &&
           !QApplication::activePopupWidget() && !QApplication::activeModalWidget();
}

void JourneyTest::OpenServer(TJourney &Journey, const QString &Name)
{
    const QString caption = QStringLiteral("Orvek Nodewarden - ") + Name;
    Journey
        .Click(
            QStringLiteral("the server box"),
            [this]() -> QWidget * { return Idle() ? Controls().ConnectTo->lineEdit() : nullptr; })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(Name)
        .Keys(QStringLiteral("Return"))
        .WaitFor(caption,
                 [this, caption] {
                     return (Idle() || (program && Controls().InstallForm->isVisible())) &&
                            Form().windowTitle() == caption;
                 })
        .Step(
            QStringLiteral("Continue, when the agents are offered"), [this] { return Idle(); },
            [this] {
                if (Controls().InstallForm->isVisible())
                    if (auto *install = Controls().InstallForm->findChild<QPushButton *>(
                            QStringLiteral("BtnInstall")))
                        QTest::mouseClick(install, Qt::LeftButton);
            })
        .WaitFor(Name + QStringLiteral(" open"),
                 [this] { return Idle() && !Controls().InstallForm->isVisible(); });
}

QString JourneyTest::BoxText()
{
    if (auto *box = ActiveModal<QMessageBox>())
        return box->text();
    return {};
}

} // namespace journeys

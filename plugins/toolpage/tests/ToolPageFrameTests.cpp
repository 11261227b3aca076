#include "nw/rpRequester.h"
#include "nw/uNWError.h"
#include "platform/ScopedSet.h"
#include "plugins/toolpage/ToolPageFrame.h"
#include "plugins/toolpage/tests/FrameWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <functional>
#include <stdexcept>

namespace toolpage::testing {
namespace {

// A page that records what the frame asks of it and raises what a case tells it to.
class TTestPage : public TToolPage
{
public:
    explicit TTestPage(TPluginKind Kind) : TToolPage(Kind, nullptr) {}

    using TToolPage::CB_AddToAutoexec;
    using TToolPage::CB_Load;
    using TToolPage::InstallBtn;
    using TToolPage::RefreshUntimed;
    using TToolPage::ShowSheet;

    int Timed = 0;
    int Loaded = 0;
    int Updated = 0;
    std::optional<bool> AgentSeen; // what the last UpdateAgentActions found
    std::function<void()> Raise;   // run by every operation the page answers

protected:
    void TimedRefresh() override
    {
        ++Timed;
        if (Raise)
            Raise();
    }
    void LoadPageData() override
    {
        ++Loaded;
        if (Raise)
            Raise();
    }
    void UpdateAgentActions() override
    {
        ++Updated;
        AgentSeen = IsAgentLoaded();
    }
    std::uint8_t PrintAvailable() override
    {
        if (Raise)
            Raise();
        return 1;
    }
    void PrintPage() override
    {
        if (Raise)
            Raise();
    }
    void DeactivatePage() override
    {
        if (Raise)
            Raise();
    }
};

// The host's side of the events: answers GetCurrRef with the reference it holds now.
class TRecordingSink : public IToolEvents
{
public:
    explicit TRecordingSink(IToolPage &Page) : FPage(Page) {}
    void GetCurrRef() override
    {
        ++Asked;
        FPage.SetCurrRef(Current);
    }
    void ShowHelp(std::int32_t) override {}

    std::uint32_t Current = 0;
    int Asked = 0;

private:
    IToolPage &FPage;
};

constexpr TPluginKind Kinds[] = {TPluginKind::Ribo, TPluginKind::Mula, TPluginKind::Fesko};

TEST(ToolPageGate, PassesByKindAndVersion)
{
    struct Case
    {
        int Major, Minor;
        bool Ribo, Mula, Fesko;
    };
    const Case cases[] = {
        {3, 12, false, false, false}, {4, 0, false, false, false}, {4, 1, false, true, false},
        {4, 2, false, true, false},   {4, 9, false, true, false},  {4, 10, true, true, true},
        {4, 11, true, true, true},    {5, 0, true, true, true},    {6, 0, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Major << "." << c.Minor);
        EXPECT_EQ(PassesVersionGate(TPluginKind::Ribo, c.Major, c.Minor), c.Ribo);
        EXPECT_EQ(PassesVersionGate(TPluginKind::Mula, c.Major, c.Minor), c.Mula);
        EXPECT_EQ(PassesVersionGate(TPluginKind::Fesko, c.Major, c.Minor), c.Fesko);
    }
}

// The too-old text of each tool names the gate it applies.
TEST(ToolPageConstants, TellTheToolsApart)
{
    const TPluginConstants &ribo = PluginConstants(TPluginKind::Ribo);
    EXPECT_EQ(ribo.ClassId, QStringLiteral("{0BB3869A-32A8-11D2-8338-00A024D5AE34}"));
    EXPECT_EQ(ribo.AgentExtension, QByteArray("ORVEK:RIBO"));
    EXPECT_EQ(ribo.InstallFiles, QStringList{QStringLiteral("RIBO.NLM")});
    EXPECT_EQ(PluginConstants(TPluginKind::Mula).InstallFiles,
              (QStringList{QStringLiteral("MULA.NLM"), QStringLiteral("MULA.DAT")}));
    EXPECT_EQ(PluginConstants(TPluginKind::Fesko).InstallFiles,
              (QStringList{QStringLiteral("FESKO.NLM"), QStringLiteral("DOWN.ZSC")}));
    EXPECT_TRUE(PluginConstants(TPluginKind::Fesko).AgentExtension.isEmpty());
    for (TPluginKind kind : Kinds) {
        const TPluginConstants &c = PluginConstants(kind);
        const bool fourX = c.GateMinor < 10;
        EXPECT_EQ(c.TooOldText.contains(QStringLiteral("4.x or later")), fourX)
            << c.Name.toStdString();
        EXPECT_EQ(ToolRegistryKey(kind),
                  QStringLiteral("\\Software\\Orvek\\Nodewarden\\Tools\\") + c.Name);
    }
}

using ToolPageFrame = FrameWorldTest;

TEST_F(ToolPageFrame, GetToolPathReadsTheToolsKey)
{
    const QString key = ToolRegistryKey(TPluginKind::Ribo);
    EXPECT_EQ(GetToolPath(TPluginKind::Ribo), QString()); // no key

    platform::RegKey tool(platform::Hive::LocalMachine, key, platform::RegKey::Create);
    ASSERT_TRUE(tool.exists());
    EXPECT_EQ(GetToolPath(TPluginKind::Ribo), QStringLiteral("\\")); // no "Path"
    ASSERT_TRUE(tool.writeString("Path", "/opt/nodewarden/tools"));
    EXPECT_EQ(GetToolPath(TPluginKind::Ribo), QStringLiteral("/opt/nodewarden/tools\\"));
    ASSERT_TRUE(tool.writeInteger("Path", 7));
    EXPECT_EQ(GetToolPath(TPluginKind::Ribo), QString()); // not text
    EXPECT_EQ(GetToolPath(TPluginKind::Mula), QString()); // another tool's key
}

// The folder the agent files come from: never the root the bare "\" would name.
TEST_F(ToolPageFrame, AgentSourceFolderRefusesAKeyWithoutAFolder)
{
    TTestPage page(TPluginKind::Ribo);
    EXPECT_THROW(page.AgentSourceFolder(), nw::Exception); // no key, no library folder
    page.SetLibraryFolder(QStringLiteral("/opt/lib/tools"));
    EXPECT_EQ(page.AgentSourceFolder(), QStringLiteral("/opt/lib/tools"));

    platform::RegKey tool(platform::Hive::LocalMachine, ToolRegistryKey(TPluginKind::Ribo),
                          platform::RegKey::Create);
    EXPECT_THROW(page.AgentSourceFolder(), nw::Exception);
    ASSERT_TRUE(tool.writeString("Path", ""));
    EXPECT_THROW(page.AgentSourceFolder(), nw::Exception);
    ASSERT_TRUE(tool.writeString("Path", "/srv/ribo"));
    EXPECT_EQ(page.AgentSourceFolder(), QStringLiteral("/srv/ribo"));
    EXPECT_EQ(page.HelpFile(), QStringLiteral("/srv/ribo/ZP5.HLP"));
}

TEST_F(ToolPageFrame, GetConnRefAsksTheHostByKind)
{
    struct Case
    {
        TPluginKind Kind;
        int AskedAfterThree; // three calls, the host's reference changed before the third
        std::uint32_t Third;
    };
    const Case cases[] = {
        {TPluginKind::Ribo, 3, 9},
        {TPluginKind::Mula, 3, 9},
        {TPluginKind::Fesko, 1, 7}, // asks only while it has none, and keeps the first
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(PluginConstants(c.Kind).Name.toStdString());
        TTestPage page(c.Kind);
        TRecordingSink sink(page);
        page.EventSinkChanged(&sink);
        sink.Current = 7;
        EXPECT_EQ(page.GetConnRef(), 7u);
        EXPECT_EQ(page.GetConnRef(), 7u);
        sink.Current = 9;
        EXPECT_EQ(page.GetConnRef(), c.Third);
        EXPECT_EQ(sink.Asked, c.AskedAfterThree);

        // Disconnected, the page answers what SetCurrRef stored last.
        page.EventSinkChanged(nullptr);
        EXPECT_TRUE(page.SetCurrRef(5).Ok());
        EXPECT_EQ(page.GetConnRef(), 5u);
        EXPECT_EQ(sink.Asked, c.AskedAfterThree);
    }
}

// Without a server the untimed refresh changes nothing: no sheet, no data, no agent state.
TEST_F(ToolPageFrame, RefreshWithoutAServerChangesNothing)
{
    for (TPluginKind kind : Kinds) {
        TTestPage page(kind);
        TRecordingSink sink(page); // a host with no server chosen
        page.EventSinkChanged(&sink);
        EXPECT_TRUE(page.Refresh(false).Ok());
        EXPECT_EQ(page.CurrentSheet(), TToolSheet::None);
        EXPECT_EQ(page.Loaded, 0);
        EXPECT_EQ(page.Updated, 0);
        EXPECT_EQ(world.calls().count("getConnInfo"), 0);
    }
}

// The sheet by the gate and by the agent's file; the data loaded and the agent's state shown
// whichever sheet it is.
TEST_F(ToolPageFrame, RefreshChoosesTheSheetByGateAndAgentFile)
{
    const nwc::ConnRef fs1 = Server("FS1", 5, 0);
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    const nwc::ConnRef legacy = Legacy();
    world.file("FS1", "SYS:SYSTEM\\RIBO.NLM", "module").file("FS1", "SYS:SYSTEM\\FESKO.NLM", "x");
    struct Case
    {
        nwc::ConnRef Ref;
        TPluginKind Kind;
        TToolSheet Sheet;
    };
    const Case cases[] = {
        {fs1, TPluginKind::Ribo, TToolSheet::Control},
        {fs1, TPluginKind::Mula, TToolSheet::Install},
        {fs1, TPluginKind::Fesko, TToolSheet::Control},
        {fs2, TPluginKind::Ribo, TToolSheet::Install},
        {legacy, TPluginKind::Ribo, TToolSheet::TooOld},
        {legacy, TPluginKind::Mula, TToolSheet::TooOld},
        {legacy, TPluginKind::Fesko, TToolSheet::TooOld},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << PluginConstants(c.Kind).Name.toStdString() << " on " << c.Ref);
        TTestPage page(c.Kind);
        TRecordingSink sink(page);
        sink.Current = c.Ref;
        page.EventSinkChanged(&sink);
        const TToolResult result = page.Refresh(false);
        EXPECT_TRUE(result.Ok()) << result.Message.toStdString();
        EXPECT_EQ(page.CurrentSheet(), c.Sheet);
        EXPECT_EQ(page.Loaded, 1);
        EXPECT_EQ(page.Updated, 1);
        EXPECT_EQ(page.AgentSeen, false);
        // A timed refresh is the page's own and never changes the sheet.
        sink.Current = fs2;
        EXPECT_TRUE(page.Refresh(true).Ok());
        EXPECT_EQ(page.Timed, 1);
        EXPECT_EQ(page.CurrentSheet(), c.Sheet);
    }
}

// Whatever a page raises comes back as a failed result with its text; the agent's state is
// shown anew after a failed refresh too.
TEST_F(ToolPageFrame, FailuresComeBackAsResults)
{
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    struct Case
    {
        std::function<void()> Raise;
        QString Text;
    };
    const Case raised[] = {
        {[] { nw::CheckNWError(QStringLiteral("Cannot read file X"), nwc::cc::NoOpenRights); },
         QStringLiteral("Cannot read file X\r") + nw::GetNWErrorText(nwc::cc::NoOpenRights)},
        {[] { throw std::runtime_error("broken"); }, QStringLiteral("broken")},
        {[] { throw 42; }, QStringLiteral("Unknown error")},
    };
    for (const Case &c : raised) {
        SCOPED_TRACE(c.Text.toStdString());
        TTestPage page(TPluginKind::Ribo);
        page.SetCurrRef(fs2);
        page.Raise = c.Raise;
        const std::function<TToolResult()> calls[] = {
            [&] { return page.Refresh(false); },
            [&] { return page.Refresh(true); },
            [&] {
                std::uint8_t value = 9;
                const TToolResult r = page.isPrintAvail(value);
                EXPECT_EQ(value, 0);
                return r;
            },
            [&] { return page.PrintClick(); },
            [&] { return page.Deactivate(); },
        };
        for (const auto &call : calls) {
            const TToolResult result = call();
            EXPECT_FALSE(result.Ok());
            EXPECT_EQ(result.Message, c.Text);
        }
        EXPECT_EQ(page.Updated, 1);
        EXPECT_EQ(page.CurrentSheet(), TToolSheet::Install);
        EXPECT_TRUE(page.Activate().Ok());
        EXPECT_TRUE(page.ControlFunc(3).Ok());
    }
    TTestPage page(TPluginKind::Mula);
    std::uint8_t value = 0;
    EXPECT_TRUE(page.isPrintAvail(value).Ok());
    EXPECT_EQ(value, 1);
}

// The host's services reach this copy of the library without the client interface being
// started again.
TEST_F(ToolPageFrame, InstallHostServicesLendsTheHostsClientBoxesAndHelp)
{
    platform::ScopedSet keepClient{nw::SetNWClient, nullptr};
    platform::ScopedSet keepMessages{platform::setMessageHandler, platform::MessageHandler()};
    platform::ScopedSet keepCaption{platform::setMessageCaption, QString()};
    platform::ScopedSet keepHelp{platform::setHelpHandler, platform::HelpHandler()};
    platform::ScopedSet keepCursor{nw::SetWaitCursorHooks, nw::WaitCursorHook(),
                                   nw::WaitCursorHook()};

    std::vector<std::tuple<int, QString, int>> shown;
    int answer = int(platform::MessageAnswer::Yes);
    TToolHostServices host;
    host.Client = &world.client();
    host.MessageCaption = QStringLiteral("Nodewarden Console");
    host.ShowMessage = [&](int kind, const QString &text, int buttons) {
        shown.emplace_back(kind, text, buttons);
        return answer;
    };
    host.ShowHelp = [&](const QString &file, int context) { helps.emplace_back(file, context); };
    const int initialized = world.calls().count("initialize");
    InstallHostServices(host);

    EXPECT_EQ(&nw::NWClient(), &world.client());
    EXPECT_EQ(world.calls().count("initialize"), initialized);
    EXPECT_EQ(platform::messageCaption(), QStringLiteral("Nodewarden Console"));
    EXPECT_EQ(platform::showMessage(platform::MessageKind::Confirmation, "Go?",
                                    platform::MessageButtons::YesNo),
              platform::MessageAnswer::Yes);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0],
              std::make_tuple(int(platform::MessageKind::Confirmation), QStringLiteral("Go?"),
                              int(platform::MessageButtons::YesNo)));
    answer = 99; // an answer the box has no button for changes nothing
    EXPECT_EQ(platform::showMessage(platform::MessageKind::Confirmation, "Go?",
                                    platform::MessageButtons::YesNo),
              platform::MessageAnswer::No);
    platform::showHelp(QStringLiteral("ZP5.HLP"), 102000);
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0].second, 102000);
    // The wait cursor of this copy is the widgets library's.
    {
        nw::THourglass hourglass;
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// F1 within the page shows the page's context, though the host's window has its own F1.
TEST_F(ToolPageFrame, PageHelpIsTheToolsContextInItsHelpFile)
{
    QWidget window;
    int hostHelp = 0;
    auto *hostAction = new QAction(&window);
    hostAction->setShortcut(QKeySequence::HelpContents);
    window.addAction(hostAction);
    QObject::connect(hostAction, &QAction::triggered, [&] { ++hostHelp; });
    auto *outside = new QPushButton(QStringLiteral("Outside"), &window);
    auto *page = new TTestPage(TPluginKind::Ribo);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(outside);
    layout->addWidget(page);
    page->ShowSheet(TToolSheet::Install);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    page->InstallBtn->setFocus();
    QTest::keyClick(page->InstallBtn, Qt::Key_F1);
    ASSERT_EQ(helps.size(), 1u);
    EXPECT_EQ(helps[0], std::make_pair(QStringLiteral("ZP5.HLP"), 102000));
    EXPECT_EQ(hostHelp, 0);

    outside->setFocus();
    QTest::keyClick(outside, Qt::Key_F1);
    EXPECT_EQ(helps.size(), 1u);
    EXPECT_EQ(hostHelp, 1);
}

// The agent line of the about box, and no box without a handle.
TEST_F(ToolPageFrame, AboutTellsTheAgentsVersion)
{
    RiboModuleClass();
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    TTestPage ribo(TPluginKind::Ribo);
    ribo.ShowAbout();
    EXPECT_TRUE(messages.empty());

    ribo.SetCurrRef(fs2);
    EXPECT_EQ(ribo.AgentAboutLine(), QStringLiteral("RIBO.NLM Not loaded"));
    world.moduleFile("FS2", "RIBO.NLM").loadModule("FS2", "RIBO.NLM");
    EXPECT_EQ(ribo.AgentAboutLine(), QStringLiteral("RIBO.NLM ver 1.20A"));
    EXPECT_TRUE(ribo.IsAgentLoaded());
    ribo.ShowAbout();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, platform::MessageKind::Information);
    EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Events Scheduler\n")));
    EXPECT_TRUE(messages[0].Text.endsWith(QStringLiteral("\n\nRIBO.NLM ver 1.20A")));

    TTestPage fesko(TPluginKind::Fesko);
    fesko.SetCurrRef(fs2);
    EXPECT_EQ(fesko.AgentAboutLine(), QString());
}

// Each tool tests its agent its own way: the scheduler asks the server every time, the blocker
// through the library's 15-second cache, the extender in the module list.
TEST_F(ToolPageFrame, AgentPresenceByKind)
{
    RiboModuleClass();
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    world.moduleFile("FS2", "RIBO.NLM");
    lab::server::ModuleClass mula;
    mula.fileName = QStringLiteral("MULA.NLM");
    mula.extensions = {{"ORVEK:MULA", 1, 0, 0}};
    std::optional<lab::server::ScopedModuleClass> mulaClass;
    if (!lab::server::ModuleRegistry::instance().find(mula.fileName))
        mulaClass.emplace(mula);
    world.moduleFile("FS2", "MULA.NLM").moduleFile("FS2", "FESKO.NLM");

    TTestPage ribo(TPluginKind::Ribo), mulaPage(TPluginKind::Mula), fesko(TPluginKind::Fesko);
    for (TTestPage *page : {&ribo, &mulaPage, &fesko}) {
        EXPECT_FALSE(page->IsAgentLoaded()); // no server
        page->SetCurrRef(fs2);
        EXPECT_FALSE(page->IsAgentLoaded());
    }
    world.loadModule("FS2", "RIBO.NLM").loadModule("FS2", "MULA.NLM").loadAtConsole("FS2", "FESKO");
    EXPECT_TRUE(ribo.IsAgentLoaded());
    EXPECT_FALSE(mulaPage.IsAgentLoaded()); // the cached "not registered"
    EXPECT_TRUE(fesko.IsAgentLoaded());
    nw::ClearNCPExtensionCache();
    EXPECT_TRUE(mulaPage.IsAgentLoaded());
}

// The blocker's presence goes through the 15-second cache: Load and Unload empty it, so that the
// page shows the agent's new state at once, not a quarter of a minute later.
TEST_F(ToolPageFrame, LoadAndUnloadForgetTheCachedExtensions)
{
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    lab::server::ModuleClass mula;
    mula.fileName = QStringLiteral("MULA.NLM");
    mula.extensions = {{"ORVEK:MULA", 1, 0, 0}};
    std::optional<lab::server::ScopedModuleClass> mulaClass;
    if (!lab::server::ModuleRegistry::instance().find(mula.fileName))
        mulaClass.emplace(mula);
    world.moduleFile("FS2", "MULA.NLM");
    TTestPage page(TPluginKind::Mula);
    page.SetCurrRef(fs2);
    EXPECT_FALSE(page.IsAgentLoaded()); // "not registered", remembered
    page.LoadAgent();
    EXPECT_TRUE(page.IsAgentLoaded());
    page.UnloadAgent();
    EXPECT_FALSE(page.IsAgentLoaded());
}

class ToolPageInstall : public FrameWorldTest
{
protected:
    ToolPageInstall()
    {
        RiboModuleClass();
        fs2 = Server("FS2", 4, 11);
        world.file("FS2", "SYS:SYSTEM\\AUTOEXEC.NCF", Autoexec);
        page.SetLibraryFolder(source.path());
        page.SetCurrRef(fs2);
    }
    void Source(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(source.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    bool RiboLoaded()
    {
        for (const auto &module : world.lab().loadedModules("FS2"))
            if (module.fileName == QStringLiteral("RIBO.NLM"))
                return true;
        return false;
    }

    static constexpr const char *Autoexec =
        "load monitor\r\n  load   ribo.nlm -x\r\nLOAD RIBO.NLMX\r\nload sys:system\\ribo.nlm\r\n";
    QTemporaryDir source;
    nwc::ConnRef fs2 = 0;
    TTestPage page{TPluginKind::Ribo};
};

// The files copied, the AUTOEXEC.NCF line replaced whatever its case and blanks (its words
// must end where the key's do), the old file kept, then the agent loaded or the page refreshed.
TEST_F(ToolPageInstall, CopiesTheAgentAddsItsLineAndLoadsOrRefreshes)
{
    const QByteArray image = lab::server::moduleImage(QStringLiteral("RIBO.NLM"));
    Source("RIBO.NLM", image);
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "load" : "refresh");
        page.CB_Load->setChecked(load);
        page.Updated = 0;
        page.Loaded = 0;
        page.InstallBtn->click();
        EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].Text.toStdString());
        EXPECT_EQ(VolumeFile("FS2", "SYSTEM/RIBO.NLM"), image);
        // The second install finds the line it wrote and replaces it.
        EXPECT_EQ(VolumeFile("FS2", "SYSTEM/AUTOEXEC.NCF"),
                  QByteArray("load monitor\r\nLoad RIBO.NLM\r\nLOAD RIBO.NLMX\r\n"
                             "load sys:system\\ribo.nlm\r\n"));
        EXPECT_EQ(RiboLoaded(), load);
        EXPECT_EQ(page.CurrentSheet(), TToolSheet::Control);
        EXPECT_EQ(page.Loaded, 1);
        EXPECT_EQ(page.AgentSeen, load);
    }
    EXPECT_EQ(VolumeFile("FS2", "SYSTEM/AUTOEXEC.BAK"),
              QByteArray("load monitor\r\nLoad RIBO.NLM\r\nLOAD RIBO.NLMX\r\n"
                         "load sys:system\\ribo.nlm\r\n"));
}

TEST_F(ToolPageInstall, WithoutTheAutoexecBoxTheFileIsLeftAlone)
{
    Source("RIBO.NLM", "module");
    page.CB_AddToAutoexec->setChecked(false);
    page.CB_Load->setChecked(false);
    page.InstallAgent();
    EXPECT_EQ(VolumeFile("FS2", "SYSTEM/AUTOEXEC.NCF"), QByteArray(Autoexec));
    EXPECT_EQ(VolumeFile("FS2", "SYSTEM/AUTOEXEC.BAK"), QByteArray("<missing>"));
    EXPECT_EQ(page.CurrentSheet(), TToolSheet::Control);
}

// The first copy that fails ends the install: later files are not copied, AUTOEXEC.NCF is not
// touched, nothing is loaded, and the button shows the copy's error.
TEST_F(ToolPageInstall, AFailedCopyStopsTheRest)
{
    TTestPage mula(TPluginKind::Mula);
    mula.SetLibraryFolder(source.path());
    mula.SetCurrRef(fs2);
    struct Case
    {
        std::function<void()> Arrange;
        QString Text;
    };
    const Case cases[] = {
        {[&] { world.calls().failOn("openFile", nwc::cc::NoCreateRights); },
         QStringLiteral("Cannot create file \\\\FS2\\SYS\\SYSTEM\\MULA.NLM\r") +
             nw::GetNWErrorText(nwc::cc::NoCreateRights)},
        {[&] { QFile::remove(QDir(source.path()).filePath("MULA.NLM")); },
         QStringLiteral("Cannot open file ") + QDir(source.path()).filePath("MULA.NLM")},
        // A write that fails once the target is made leaves no module file cut short behind,
        // which would pass for an installed agent.
        {[&] { world.calls().failOn("writeAt", nwc::cc::IoError); },
         QStringLiteral("Cannot write file \\\\FS2\\SYS\\SYSTEM\\MULA.NLM\r") +
             nw::GetNWErrorText(nwc::cc::IoError)},
    };
    for (const Case &c : cases) {
        Source("MULA.NLM", "mula");
        Source("MULA.DAT", "data");
        c.Arrange();
        messages.clear();
        mula.InstallBtn->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
        EXPECT_TRUE(messages[0].Text.startsWith(c.Text)) << messages[0].Text.toStdString();
        EXPECT_EQ(VolumeFile("FS2", "SYSTEM/MULA.NLM"), QByteArray("<missing>"));
        EXPECT_EQ(VolumeFile("FS2", "SYSTEM/MULA.DAT"), QByteArray("<missing>"));
        EXPECT_EQ(VolumeFile("FS2", "SYSTEM/AUTOEXEC.NCF"), QByteArray(Autoexec));
        EXPECT_EQ(mula.Updated, 0);
    }
    // Both in place, they are copied in their order.
    Source("MULA.NLM", "mula");
    mula.CB_Load->setChecked(false);
    mula.InstallAgent();
    EXPECT_EQ(VolumeFile("FS2", "SYSTEM/MULA.NLM"), QByteArray("mula"));
    EXPECT_EQ(VolumeFile("FS2", "SYSTEM/MULA.DAT"), QByteArray("data"));
}

TEST_F(ToolPageInstall, UnloadAndLoadRefreshTheAgentsState)
{
    Source("RIBO.NLM", lab::server::moduleImage(QStringLiteral("RIBO.NLM")));
    page.CB_AddToAutoexec->setChecked(false);
    page.InstallAgent();
    ASSERT_TRUE(RiboLoaded());
    page.UnloadAgent();
    EXPECT_FALSE(RiboLoaded());
    EXPECT_EQ(page.AgentSeen, false);
    page.LoadAgent();
    EXPECT_TRUE(RiboLoaded());
    EXPECT_EQ(page.AgentSeen, true);
}

// Pictures of the install and too-old sheets at 100% and, in a process of its own, at 200%.
TEST_F(ToolPageFrame, SheetPictures)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    const nwc::ConnRef fs2 = Server("FS2", 4, 11);
    const nwc::ConnRef legacy = Legacy();
    TTestPage page(TPluginKind::Ribo);
    page.resize(560, 300);
    page.SetCurrRef(fs2);
    ASSERT_TRUE(page.Refresh(false).Ok());
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.CurrentSheet(), TToolSheet::Install);
    EXPECT_FALSE(
        testsupport::saveScreenshot(page, QStringLiteral("toolpage-install") + scale).isEmpty());
    page.SetCurrRef(legacy);
    ASSERT_TRUE(page.Refresh(false).Ok());
    QApplication::processEvents();
    EXPECT_EQ(page.CurrentSheet(), TToolSheet::TooOld);
    EXPECT_FALSE(
        testsupport::saveScreenshot(page, QStringLiteral("toolpage-too-old") + scale).isEmpty());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace toolpage::testing

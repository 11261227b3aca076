// The tools page with real plug-in libraries: the fake tool opened, fed the current server at
// once when it asks, refreshed, printed, deactivated and placed; each broken library reported
// with its file and reason while the page goes on; descriptors that name no library or could not
// be read; closing that fails; and the page in the main window on the default lab network.
#include "console/FToolsForm.h"
#include "console/ToolPageX.h"
#include "console/tests/MainWorld.h"
#include "console/tests/ToolWorld.h"
#include "nw/widgets/FormViewer.h"
#include "platform/Help.h"
#include "platform/ScopedSet.h"

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace {

using namespace console;
using namespace console::testing;

const nwc::ConnRef Server = 7;

// The calls the fake tool got, as it wrote them down; empty without a fake tool shown.
QStringList Calls(const TToolsForm &Page)
{
    if (!Page.ToolControl() || !Page.ToolControl()->Widget())
        return {};
    return Page.ToolControl()->Widget()->property("Calls").toStringList();
}

class ToolsPage : public ::testing::Test
{
protected:
    ToolsPage() { QIcon::setThemeName(QStringLiteral("breeze")); }
    ~ToolsPage() override { page.reset(); }

    // The page with its list, as the main window shows it.
    TToolsForm &Show()
    {
        TToolsHost host;
        host.CurrentConnRef = [this] { return Server; };
        host.UpdatePrintState = [this] { ++printUpdates; };
        host.ShowHelp = [this](int Context) { help.push_back(Context); };
        host.ShowException = [this](std::exception_ptr Error) {
            try {
                std::rethrow_exception(Error);
            } catch (const nw::Exception &e) {
                errors.append(e.Message());
            }
        };
        page = std::make_unique<TToolsForm>(std::move(host));
        page->resize(640, 420);
        page->show();
        QApplication::processEvents();
        return *page;
    }

    // Selects the tool of Caption as a click on it would.
    void Choose(const QString &Caption)
    {
        const QList<QListWidgetItem *> found =
            page->ToolsView().findItems(Caption, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << Caption.toStdString();
        page->ToolsView().setCurrentItem(found.first());
        Q_EMIT page->ToolsView().itemClicked(found.first());
    }

    void Describe(const char *Name, const char *Caption, const QString &ClassId,
                  const QString &Library)
    {
        program.Write(QLatin1String(Name) + ".tpd",
                      Descriptor(QLatin1String(Caption), ClassId, Library));
    }

    TIsolatedStore store;
    TProgramFolder program;
    std::unique_ptr<TToolsForm> page;
    QStringList boxes;
    QStringList errors;
    std::vector<int> help;
    int printUpdates = 0;
    platform::ScopedSet messages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            boxes.append(Text);
            return platform::MessageAnswer::Ok;
        }};
};

TEST_F(ToolsPage, TheFakeToolIsOpenedFedAndAnsweredAtOnce)
{
    program.Link("faketool", QStringLiteral("tools/fake.tpx"));
    TToolsForm &form = Show();

    ASSERT_EQ(form.ToolsView().count(), 1);
    ASSERT_NE(form.ToolControl(), nullptr) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(form.ToolItem(), form.ToolsView().item(0));
    QWidget *control = form.ToolControl()->Widget();
    EXPECT_EQ(control->property("LibraryPath").toString(),
              program.File(QStringLiteral("tools/fake.tpx")));
    // The control asked for the server inside its Refresh and had it before the event returned.
    EXPECT_EQ(Calls(form), (QStringList{"Sink on", "SetCurrRef 7", "Refresh 0 ref 7"}));
    EXPECT_FALSE(form.EmptyNote().isVisible());

    // Placed two pixels inside the panel, also after the panel's size changes.
    form.resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(control->parentWidget(), &form.ToolPanel());
    EXPECT_EQ(control->geometry(),
              QRect(2, 2, form.ToolPanel().width() - 4, form.ToolPanel().height() - 4));

    control->setProperty("Calls", QStringList());
    form.Activate();
    form.Refresh(true);
    EXPECT_FALSE(form.CanPrint());
    form.ToolControl()->Page()->ControlFunc(2);
    EXPECT_TRUE(form.CanPrint());
    form.Print(nullptr);
    form.ToolControl()->Page()->ControlFunc(3);
    EXPECT_EQ(Calls(form),
              (QStringList{"SetCurrRef 7", "SetCurrRef 7", "Refresh 0 ref 7", "SetCurrRef 7",
                           "Refresh 1 ref 7", "isPrintAvail", "isPrintAvail", "PrintClick"}));
    EXPECT_EQ(help, std::vector<int>{4711});
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ToolsPage, SelectingTheShownToolAgainOpensItOnlyAfterTheApplicationWasDeactivated)
{
    program.Link("faketool", QStringLiteral("tools/fake.tpx"));
    TToolsForm &form = Show();
    const TToolPageX *first = form.ToolControl();
    ASSERT_NE(first, nullptr);

    Choose(QStringLiteral("Fake tool"));
    EXPECT_EQ(form.ToolControl(), first);

    form.DeactivateTool();
    EXPECT_EQ(form.ToolItem(), nullptr);
    EXPECT_EQ(Calls(form).last(), QStringLiteral("Deactivate"));
    Choose(QStringLiteral("Fake tool"));
    ASSERT_NE(form.ToolControl(), nullptr);
    EXPECT_EQ(Calls(form), (QStringList{"Sink on", "SetCurrRef 7", "Refresh 0 ref 7"}));
    EXPECT_EQ(form.ToolItem(), form.ToolsView().item(0));
}

TEST_F(ToolsPage, EachBrokenLibraryIsReportedWithItsFileAndReasonAndThePageGoesOn)
{
    Describe("fake", "Fake tool", FakeClassId, Fixture("faketool"));
    const struct
    {
        const char *Fixture;
        const char *Caption;
        QStringList Said;
    } cases[] = {
        {"missingsymboltool",
         "Missing symbol",
         {"Can't load component " + Fixture("missingsymboltool"),
          "nw_fixture_function_nowhere_defined"}},
        {"otherversiontool",
         "Other version",
         {Fixture("otherversiontool"), "version 2 of the tool-page interface",
          "this console uses version 1"}},
        {"throwingtool", "Throwing tool", {"the throwing tool's refresh"}},
        {"plainlibrary",
         "Plain library",
         {"Can't find proc qt_plugin_instance in component module", Fixture("plainlibrary")}},
    };
    for (const auto &c : cases)
        Describe(c.Fixture, c.Caption, QStringLiteral("{44444444-2222-3333-4444-555555555555}"),
                 Fixture(c.Fixture));
    TToolsForm &form = Show();
    ASSERT_EQ(form.ToolsView().count(), 5);

    for (const auto &c : cases) {
        boxes.clear();
        Choose(QLatin1String(c.Caption));
        ASSERT_EQ(boxes.size(), 1) << c.Fixture;
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error opening tool page\r"))) << c.Fixture;
        for (const QString &part : c.Said)
            EXPECT_TRUE(boxes[0].contains(part))
                << c.Fixture << ": " << boxes[0].toStdString() << " lacks " << part.toStdString();
        EXPECT_EQ(form.ToolControl(), nullptr) << c.Fixture;
        EXPECT_TRUE(form.EmptyNote().isVisible()) << c.Fixture;

        // The page goes on: the good tool opens, and the broken one is told again when chosen.
        boxes.clear();
        Choose(QStringLiteral("Fake tool"));
        EXPECT_NE(form.ToolControl(), nullptr) << c.Fixture;
        EXPECT_TRUE(boxes.isEmpty()) << c.Fixture << ": " << boxes.join('\n').toStdString();
    }
}

TEST_F(ToolsPage, DescriptorsThatNameNoLibraryOrWereNotReadToTheirEnd)
{
    Describe("fake", "Fake tool", FakeClassId, Fixture("faketool"));
    program.Write(QStringLiteral("folder.tpd"), "Folder tool\r\n" + FakeClassId.toLatin1());
    TToolsForm &form = Show();

    // Without its third line the library is the program folder, which cannot be loaded.
    Choose(QStringLiteral("Folder tool"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(
        boxes[0].startsWith("Error opening tool page\rCan't load component " + program.Path()))
        << boxes[0].toStdString();
    EXPECT_EQ(form.ToolControl(), nullptr);

    // A descriptor that failed after its caption gives a tool that closes the shown page and
    // leaves the panel empty; choosing the shown tool again opens it again.
    Choose(QStringLiteral("Fake tool"));
    ASSERT_NE(form.ToolControl(), nullptr);
    TFailingDevice failing("Broken tool\r\n");
    form.ReadToolDescriptor(failing, program.File(QStringLiteral("broken.tpd")));
    boxes.clear();
    Choose(QStringLiteral("Broken tool"));
    EXPECT_EQ(form.ToolControl(), nullptr);
    EXPECT_TRUE(form.EmptyNote().isVisible());
    EXPECT_TRUE(boxes.isEmpty());
    // The control's request for the server finds none and does nothing.
    form.ToolGetCurrRef();
    EXPECT_TRUE(errors.isEmpty());

    Choose(QStringLiteral("Fake tool"));
    ASSERT_NE(form.ToolControl(), nullptr);
    EXPECT_EQ(Calls(form), (QStringList{"Sink on", "SetCurrRef 7", "Refresh 0 ref 7"}));
}

TEST_F(ToolsPage, AFailureWhileClosingIsToldAndThePageClosesAllTheSame)
{
    program.Link("faketool", QStringLiteral("tools/fake.tpx"));
    TToolsForm &form = Show();
    ASSERT_NE(form.ToolControl(), nullptr);
    QPointer<QWidget> control = form.ToolControl()->Widget();
    form.ToolControl()->Page()->ControlFunc(1);

    EXPECT_TRUE(form.CloseQuery());
    EXPECT_EQ(form.ToolControl(), nullptr);
    EXPECT_TRUE(control.isNull());
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("would not let go of its sink")) << errors[0].toStdString();
    EXPECT_FALSE(form.CanPrint());
}

// Whether the navigation bar offers the tools page's button (it may sit in the bar's overflow).
bool ToolsButtonOffered(const TMainForm &Form)
{
    const TMainFormControls &controls = Controls(Form);
    for (QAction *action : controls.NavigationBar->actions())
        if (controls.NavigationBar->widgetForAction(action) == controls.PageButtons[pgTools])
            return action->isVisible();
    return false;
}

// The tools page in the main window on FS1, with the fake tool in the plug-in folder.
class ToolsInMainWindow : public MainWorldTest
{
protected:
    ToolsInMainWindow() { QDir(programDir.path()).mkpath(QStringLiteral("tools")); }

    void AddFakeTool()
    {
        ASSERT_TRUE(
            QFile::link(Fixture("faketool"),
                        QDir(programDir.path()).filePath(QStringLiteral("tools/fake.tpx"))));
    }
};

TEST_F(ToolsInMainWindow, WithoutToolsThePageAndItsCommandsDoNotExist)
{
    TMainForm &form = Show();
    Select("FS1");
    EXPECT_EQ(form.findChild<TToolsForm *>(), nullptr);
    EXPECT_FALSE(Controls(form).PageItems[pgTools]->isVisible());
    EXPECT_FALSE(ToolsButtonOffered(form));
    form.SelectPage(pgTools);
    EXPECT_NE(form.Controller().CurrentPage(), pgTools);
}

TEST_F(ToolsInMainWindow, ThePageFollowsTheWindowsServerTimerPrintFocusAndClose)
{
    AddFakeTool();
    TMainForm &form = Show();
    Select("FS1");
    EXPECT_TRUE(ToolsButtonOffered(form));
    EXPECT_TRUE(Controls(form).PageItems[pgTools]->isVisible());
    Controls(form).PageButtons[pgTools]->click();
    QApplication::processEvents();
    auto *tools = form.findChild<TToolsForm *>();
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(form.Controller().CurrentPage(), pgTools);
    ASSERT_NE(tools->ToolControl(), nullptr) << boxes.size();
    const QString ref = QString::number(form.GetCurrentConnRef());
    ASSERT_NE(form.GetCurrentConnRef(), 0u);
    QWidget *control = tools->ToolControl()->Widget();
    EXPECT_TRUE(Calls(*tools).contains("Refresh 0 ref " + ref))
        << Calls(*tools).join(", ").toStdString();

    // The window's timed refresh reaches the tool as a timed one.
    control->setProperty("Calls", QStringList());
    form.Controller().UtilizationTick();
    EXPECT_EQ(Calls(*tools),
              (QStringList{"SetCurrRef " + ref, "Refresh 1 ref " + ref, "isPrintAvail"}));

    // Print follows the tool, asked at each refresh.
    EXPECT_FALSE(Controls(form).APrint->isEnabled());
    tools->ToolControl()->Page()->ControlFunc(2);
    form.Controller().UtilizationTick();
    EXPECT_TRUE(Controls(form).APrint->isEnabled());
    Controls(form).APrint->trigger();
    EXPECT_EQ(Calls(*tools).last(), QStringLiteral("PrintClick"));

    // Help: the list's and the panel's contexts, and the tool's own request.
    std::vector<int> contexts;
    platform::ScopedSet recordHelp{
        platform::setHelpHandler,
        [&contexts](const QString &, int Context) { contexts.push_back(Context); }};
    form.activateWindow();
    tools->ToolsView().setFocus();
    Controls(form).mm_HelpContents->trigger();
    control->setFocus();
    Controls(form).mm_HelpContents->trigger();
    tools->ToolControl()->Page()->ControlFunc(3);
    EXPECT_EQ(contexts,
              (std::vector<int>{TToolsForm::ListHelpContext, TToolsForm::PanelHelpContext, 4711}));

    // The application going to the background deactivates the tool.
    Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(Calls(*tools).last(), QStringLiteral("Deactivate"));
    EXPECT_EQ(tools->ToolItem(), nullptr);

    // A tool that fails to close does not keep the window from closing.
    tools->ToolControl()->Page()->ControlFunc(1);
    boxes.clear();
    EXPECT_TRUE(form.close());
    EXPECT_EQ(tools->ToolControl(), nullptr);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].Text.contains("would not let go of its sink"));
}

} // namespace

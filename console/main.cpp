/*
 * Builds the console's main window and joins its menus, bars, pages and status bar to the
 * controller that decides on pages, update speed and closing. The constructor builds the menus
 * first, because the bars, panels and pages after them take their actions, and applies the options
 * once everything stands. The stored layout, page and speed come back only at the first show, and
 * the server to start with is opened after the splash has gone. Menu items, navigation buttons and
 * pages share one index, the page number. The destructor saves the state, marks the controller as
 * ending, and then takes the pages down.
 */
#include "console/main.h"

#include "console/BusyAnimator.h"
#include "console/ConsoleImages.h"
#include "console/FConnsPage.h"
#include "console/FInfoPage.h"
#include "console/FNLMPage.h"
#include "console/FOpenFilesPage.h"
#include "console/FServerInfoPage.h"
#include "console/FSetPage.h"
#include "console/FToolsForm.h"
#include "console/MonitorIntf.h"
#include "console/Options.h"
#include "console/ServerSubPageKinds.h"
#include "console/SplashFm.h"
#include "console/uFKnown.h"
#include "console/uInstallNLMForm.h"
#include "console/uMonitor.h"
#include "console/uSendMsgBox.h"
#include "console/uSetings.h"
#include "filemgr/DiskManOpen.h"
#include "filemgr/FFileManPage.h"
#include "filemgr/uAddRight.h"
#include "filemgr/uOwnerDlg.h"
#include "filemgr/uRestrDlgs.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/FBaseForm.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/MenuBar.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/uCustomUpdateDlg.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QFileInfo>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <stdexcept>

namespace console {

namespace {

// Set by the constructor and emptied with the window, so both accessors below answer null when no
// main window exists. Callers have to test for that.
QPointer<TMainForm> gMainForm;

// Values of the section "Main" beside the window's position.
const QString kSpeed = QStringLiteral("mm_UpdateSpeed.Tag");
const QString kInfoVisible = QStringLiteral("ServerInfoPanel.Visible");
// Stored apart from the speed number. On restore the two are handed to the controller together,
// after the page and the server have been chosen.
const QString kCustomChecked = QStringLiteral("mm_UpdateCustom.Checked");
const QString kStatusBar = QStringLiteral("mm_StatusBar.Checked");
// Holds the controller's remembered page, not the page on view; NoPage is the default when nothing
// is stored.
const QString kRememberedPage = QStringLiteral("ClientPanel.Tag");
const QString kConnectToItems = QStringLiteral("ConnectTo.Items");
const QString kMainBar = QStringLiteral("mm_MainBar.Checked");
const QString kNavBar = QStringLiteral("mm_NavBarVisible.Checked");
const QString kConnBar = QStringLiteral("mm_ConnBar.Checked");
const QString kCaptions = QStringLiteral("MainBar.ShowCaptions");
const QString kCoolBarState = QStringLiteral("CoolBar.State");

// One row for each page. The row's place in the table is the page number used for PageItems,
// PageButtons and FPages, so a row moved without its page would open the wrong one. The texts are
// only marked for translation here; tr() turns them into the user's language when the menus and
// bars are built.
struct TPageCommand
{
    const char *Name;
    const char *Item;
    const char *ButtonName;
    const char *Caption;
    const char *Icon;
    // Handed to ThemeIcon together with the icon name above, as the standard picture for that
    // command.
    QStyle::StandardPixmap Fallback;
};

// The pages' commands in page order: the View item, the navigation button, its picture.
const TPageCommand PageCommands[PageCount] = {
    {"mm_ServerInfo", QT_TRANSLATE_NOOP("console::TMainForm", "&Server"), "tb_ServerPage",
     QT_TRANSLATE_NOOP("console::TMainForm", "Server"), "network-server", QStyle::SP_ComputerIcon},
    {"mm_ActiveConns", QT_TRANSLATE_NOOP("console::TMainForm", "&Active connections"),
     "tb_ConnPage", QT_TRANSLATE_NOOP("console::TMainForm", "Active"), "system-users",
     QStyle::SP_DirIcon},
    {"mm_OpenedFiles", QT_TRANSLATE_NOOP("console::TMainForm", "&Opened files"), "tb_OpenFIlesPage",
     QT_TRANSLATE_NOOP("console::TMainForm", "Opened"), "document-open-remote",
     QStyle::SP_FileIcon},
    {"mm_LoadedNLM", QT_TRANSLATE_NOOP("console::TMainForm", "&Loaded NLM's"), "tb_NLMPage",
     QT_TRANSLATE_NOOP("console::TMainForm", "NLM"), "view-process-system",
     QStyle::SP_FileDialogListView},
    {"mm_DiskMan", QT_TRANSLATE_NOOP("console::TMainForm", "&Disk manager"), "tb_DiskManPage",
     QT_TRANSLATE_NOOP("console::TMainForm", "Disk"), "drive-harddisk", QStyle::SP_DriveHDIcon},
    {"mm_Vakstrel", QT_TRANSLATE_NOOP("console::TMainForm", "&Vakstrel"), "tb_ToolsPage",
     QT_TRANSLATE_NOOP("console::TMainForm", "Tools"), "tools", QStyle::SP_DesktopIcon},
};

// The application's error box: a NetWare error or any other, its message with an OK button.
void ShowExceptionBox(std::exception_ptr Error)
{
    QString text;
    try {
        // Rethrowing is the way to get at the type behind an exception_ptr. The pointer must not
        // be null: rethrowing a null one is undefined.
        std::rethrow_exception(Error);
    } catch (const nw::Exception &e) {
        // The NetWare error is caught ahead of std::exception so that its own Message() is shown
        // and not the plain what() text.
        text = e.Message();
    } catch (const std::exception &e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
        text = TMainForm::tr("Unknown error");
    }
    platform::showMessage(platform::MessageKind::Error, text, platform::MessageButtons::Ok);
}

// The server page's sub-pages that other parts of the console make; an empty maker gives a
// page saying the sub-page is not there yet.

QAction *NewAction(QObject *Owner, const char *Name, const QString &Text)
{
    auto *action = new QAction(Text, Owner);
    // The object name is what findChild and style sheets go by; the text may differ with the
    // language, the name does not.
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

} // namespace

TMainForm *MainForm()
{
    return gMainForm;
}

TMainForm *TMainForm::Instance()
{
    return gMainForm;
}

TMainForm::TMainForm(TSettingsDlg *Settings, QWidget *parent)
    : QMainWindow(parent), FSettings(Settings)
{
    // Registered before anything is built, so that MainForm() already answers for code that runs
    // while the bars and pages are being made.
    gMainForm = this;
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(tr("Orvek Nodewarden"));
    setWindowIcon(QIcon(QStringLiteral(":/console/kord-logo.svg")));
    TMainServices services = TMainServices::Library();
    // Of the library's services only the error display is replaced; the rest go to the controller
    // as they came.
    services.ShowException = ShowExceptionBox;
    FController =
        std::make_unique<TMainController>(static_cast<TMainView &>(*this), std::move(services));

    // The order of these four calls matters. The cool bar shows MainMenu1 and the actions made by
    // BuildMenus, and the client area connects to mm_ServerUtilization and measures the cool bar
    // for its minimum width.
    BuildMenus();
    BuildCoolBar();
    BuildClientArea();
    BuildStatusBar();
    // Wide enough for the navigation bar's every page, the tools page's too, beside the main bar.
    resize(1180, 680);

    // The window's pages; the others come with later work.
    // The server page's sub-pages made by other parts of the console.
    TServerSubPages subPages;
    // The pages get functions, not values: each call asks for the server current at that moment,
    // so a page made once keeps up when the user changes servers. The load command counts as
    // available only while its action exists and is enabled.
    AddServerFileSubPages(
        subPages, {[this] { return CurrentConnRef(); },
                   [this] { return mm_LoadNLMorNCF && mm_LoadNLMorNCF->isEnabled(); },
                   [this](const QString &VolumePath) { LoadOrExecute(nullptr, VolumePath); }});
    AddSetSubPage(subPages,
                  {[this] { return CurrentConnRef(); }, [this] { SetBinderyContextClick(); },
                   [this](std::exception_ptr Error) { AppException(Error); }});
    // All sub-page makers have to be in place by here, because the next line moves the whole set
    // into the server page.
    subPages.KnownToServer = MakeKnownToServer;
    SetPage(pgServerInfo, new TServerInfoForm(PageHost(), std::move(subPages), this));
    SetPage(pgActiveConns, new TConnsForm(PageHost(), this));
    SetPage(pgOpenFiles, new TOpenFilesForm(PageHost(), this));
    SetPage(pgLoadedNLM, new TNlmListForm(PageHost(), this));
    auto *diskMan = new filemgr::TDiskManForm(
        [this] { return CurrentConnRef(); },
        [this] { return FileHighlightOf(FSettings ? FSettings->Options() : TOptions::Load()); },
        this);
    // A function and not a copy of the options: each call reads them afresh, from the settings
    // dialog when there is one and from the stored options otherwise.
    diskMan->Opener().SetOptionsSource([this] {
        const TOptions options = FSettings ? FSettings->Options() : TOptions::Load();
        filemgr::TDiskManOpener::TOptions open;
        open.ExplorerMenus = options.cb_ExplorerMenus;
        open.UseExternalViewer = options.CB_UseExternalViewer;
        open.ExternalViewer = options.ExternalViewer;
        open.UseExternalEditor = options.CB_UseExternalEditor;
        open.ExternalEditor = options.ExternalEditor;
        open.SaveResultsAsUnc = options.SaveResultsAsUNCCB;
        return open;
    });
    diskMan->Opener().SetLoadModule(
        [this](const QString &NetWarePath) { LoadOrExecute(nullptr, NetWarePath); });
    SetPage(pgDiskMan, diskMan);
    // The tools page, only when there is a tool to list; without one it has no command.
    if (TToolsForm::ToolPagesAvailable()) {
        TToolsHost tools;
        tools.CurrentConnRef = [this] { return GetCurrentConnRef(); };
        tools.UpdatePrintState = [this] { UpdatePrintState(); };
        tools.ShowHelp = [this](int Context) { platform::showHelp(FHelpFile, Context); };
        tools.ShowException = [this](std::exception_ptr Error) { AppException(Error); };
        SetPage(pgTools, new TToolsForm(std::move(tools), this));
    } else {
        // The page keeps its number and its row in the table even when there is no tool; just the
        // menu item and the button are hidden.
        PageItems[pgTools]->setVisible(false);
        // A widget put in a QToolBar is shown and hidden through the action addWidget made for it.
        // Hiding the button itself would not last, so the action is looked up by its widget.
        for (QAction *action : NavigationBar->actions())
            if (NavigationBar->widgetForAction(action) == PageButtons[pgTools])
                action->setVisible(false);
    }
    // A tool page is told when the console goes to the background while it is shown.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState State) {
                // Only a move away from the active state counts, and only with the tools page
                // current. The cast below gives null when that page was never made.
                if (State == Qt::ApplicationActive || FController->CurrentPage() != pgTools)
                    return;
                if (auto *tools = qobject_cast<TToolsForm *>(FPages[pgTools].data()))
                    tools->DeactivateTool();
            });

    // The rights and the 4.02 gate of the server the workstation starts with; reading the
    // current server asks for a login when none is attached.
    FController->TestServer();

    const QString help = platform::programFile(QStringLiteral("ZP5.HLP"));
    const QFileInfo program(QApplication::applicationFilePath());
    // With no ZP5.HLP in the program folder, the help file is named after the program:
    // /opt/nw/console.bin gives /opt/nw/console.HLP. completeBaseName drops just the last suffix,
    // so console.two.bin gives console.two.HLP. The second name is not tested for existence.
    FHelpFile = QFileInfo::exists(help) ? help
                                        : program.path() + QLatin1Char('/') +
                                              program.completeBaseName() + QStringLiteral(".HLP");

    // The display captures this window, so the destructor has to take it out again before the
    // window is gone.
    nw::SetExceptionDisplay([this](const std::exception &e) {
        // Called from a handler, where the exception itself can be had; else its text.
        std::exception_ptr error = std::current_exception();
        if (!error)
            error = std::make_exception_ptr(std::runtime_error(e.what()));
        AppException(error);
    });
    // Comes last because it reaches the controller's timers, the utilization panel and the disk
    // manager page, which all have to exist by now.
    ApplyOptions(FSettings ? FSettings->Options() : TOptions::Load());
}

TMainForm::~TMainForm()
{
    // A window destroyed while shown is hidden by QWidget's destructor, when this part of it
    // is gone already: its state is kept here.
    if (FState && isVisible())
        FState->save();
    // The keeper goes ahead of the other parts: its save handler reads the actions, the cool bar
    // and the controller, so none of them may be gone before it.
    delete FState;
    // From here on SetStatusValues and OpenStartServer return at once, so a late reading or a
    // waiting start does not touch widgets that are being taken down.
    FController->SetDestroying();
    if (InfoForm) {
        InfoForm->SaveState();
        InfoForm->StopMonitor();
    }
    nw::SetExceptionDisplay({});
    // A second window may have registered itself since; its entry must not be cleared by the first
    // one going.
    if (gMainForm == this)
        gMainForm = nullptr;
    // The install view and the pages belong to their viewers only while docked.
    ClientViewer->SetActive(nullptr);
    PagePanel->SetActive(nullptr);
    // The window's own pages go while the window is whole: a page ending its background work
    // serves the event loop meanwhile, and what that delivers to the window must find it.
    for (int i = 0; i < PageCount; ++i)
        if (FPages[std::size_t(i)] && FPages[std::size_t(i)]->parent() == this) {
            // Reached only for a page whose parent is this window; one with another parent is left
            // to that parent. Stop() must come before the delete, while the page can still end its
            // work.
            FPages[std::size_t(i)]->Stop();
            delete FPages[std::size_t(i)].data();
        }
    delete FSendMsgBox.data();
}

void TMainForm::BuildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    // A native menu bar would move the menus to the desktop's own bar on platforms that have one,
    // while here the cool bar is to show them.
    MainMenu1->setNativeMenuBar(false);
    MainMenu1->hide();

    QMenu *file = MainMenu1->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("mm_File"));
    mm_Authenticate = NewAction(this, "mm_Authenticate", tr("Authenticate to..."));
    mm_Authenticate->setShortcut(QKeySequence(Qt::Key_F11));
    connect(mm_Authenticate, &QAction::triggered, this, &TMainForm::AuthenticateClick);
    file->addAction(mm_Authenticate);
    mm_CTX = NewAction(this, "mm_CTX", tr("Change &NDS Context"));
    mm_CTX->setEnabled(false);
    connect(mm_CTX, &QAction::triggered, this, &TMainForm::ChangeContextClick);
    file->addAction(mm_CTX);
    file->addSeparator();
    // Without a settings dialog there is nothing to open, so the item and its separator are left
    // out altogether.
    if (FSettings) {
        mm_Options = NewAction(this, "mm_Options", tr("&Options..."));
        mm_Options->setIcon(ThemeIcon("configure", QStyle::SP_FileDialogDetailedView));
        connect(mm_Options, &QAction::triggered, this, &TMainForm::ShowOptions);
        file->addAction(mm_Options);
        file->addSeparator();
    }
    mm_Exit = NewAction(this, "mm_Exit", tr("E&xit"));
    mm_Exit->setIcon(ThemeIcon("application-exit", QStyle::SP_DialogCloseButton));
    mm_Exit->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    // Exit goes through close() and so through closeEvent, where the controller can still refuse.
    // Quitting the application directly would pass that question by.
    connect(mm_Exit, &QAction::triggered, this, &QWidget::close);
    file->addAction(mm_Exit);

    QMenu *view = MainMenu1->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("mm_View"));
    for (int i = 0; i < PageCount; ++i) {
        const TPageCommand &command = PageCommands[i];
        QAction *item = NewAction(this, command.Name, tr(command.Item));
        // Page 0 gets Ctrl+1 and page 5 gets Ctrl+6. The sum holds for nine pages at most: a tenth
        // would land on the key code after 9, which is the colon.
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        item->setCheckable(true);
        item->setEnabled(false);
        item->setData(i);
        // The signal is triggered, not toggled: setChecked() from code does not send it, so
        // marking the current page's item does not choose the page a second time.
        connect(item, &QAction::triggered, this, [this, i] {
            // A checkable item unchecks itself when chosen again; the page stays current.
            PageItems[std::size_t(i)]->setChecked(FController->CurrentPage() == i);
            SelectPage(i);
        });
        view->addAction(item);
        PageItems[std::size_t(i)] = item;
    }
    view->addSeparator();

    mm_UpdateSpeed = view->addMenu(tr("&Update speed"));
    mm_UpdateSpeed->setObjectName(QStringLiteral("mm_UpdateSpeed"));
    // The group is exclusive, so choosing an item checks it and unchecks the one before. This
    // happens before any handler runs, which is why a cancelled custom dialog has to set the check
    // back.
    auto *speeds = new QActionGroup(this);
    const struct
    {
        // Points at the window's own field, so that one loop can both make the action and store it
        // where the rest of the class finds it.
        QAction **Item;
        const char *Name;
        QString Text;
        TSpeedItem Speed;
    } speedItems[] = {
        {&mm_UpdateLow, "mm_UpdateLow", tr("&Slow"), TSpeedItem::Slow},
        {&mm_UpdateNormal, "mm_UpdateNormal", tr("&Normal"), TSpeedItem::Normal},
        {&mm_UpdateFast, "mm_UpdateFast", tr("&Fast"), TSpeedItem::Fast},
        {&mm_UpdateCustom, "mm_UpdateCustom", tr("Custom"), TSpeedItem::Custom},
        {&mm_UpdatePaused, "mm_UpdatePaused", tr("&Paused"), TSpeedItem::Paused},
    };
    for (const auto &s : speedItems) {
        QAction *item = NewAction(this, s.Name, s.Text);
        item->setCheckable(true);
        speeds->addAction(item);
        mm_UpdateSpeed->addAction(item);
        *s.Item = item;
        // Custom is connected on its own below the loop, because its speed is not known until the
        // user has given it in a dialog.
        if (s.Speed != TSpeedItem::Custom) {
            // The lambda takes a copy: the table of items is local to this method and is gone long
            // before the action is triggered.
            const TSpeedItem speed = s.Speed;
            connect(item, &QAction::triggered, this, [this, speed] { UpdateSpeedClick(speed); });
        }
    }
    connect(mm_UpdateCustom, &QAction::triggered, this, &TMainForm::UpdateCustomClick);
    // This only sets the mark and sends no triggered signal. The speed itself is set when the
    // stored state is restored.
    mm_UpdateNormal->setChecked(true);
    view->addSeparator();

    mm_ConnBar = NewAction(this, "mm_ConnBar", tr("&Connection bar"));
    mm_MainBar = NewAction(this, "mm_MainBar", tr("&Main bar"));
    mm_NavBarVisible = NewAction(this, "mm_NavBarVisible", tr("&Navigation bar"));
    mm_MainBarCaptions = NewAction(this, "mm_MainBarCaptions", tr("Button ca&ptions"));
    mm_StatusBar = NewAction(this, "mm_StatusBar", tr("Status &bar"));
    for (QAction *toggle :
         {mm_ConnBar, mm_MainBar, mm_NavBarVisible, mm_MainBarCaptions, mm_StatusBar}) {
        toggle->setCheckable(true);
        // Checked before the connection is made on the next line. In the other order the change
        // would call ApplyBars at once, and the bars it works on are not built yet.
        toggle->setChecked(true);
        connect(toggle, &QAction::toggled, this, &TMainForm::ApplyBars);
        view->addAction(toggle);
    }
    // Shows or hides the utilization panel beside the pages.
    mm_ServerUtilization = NewAction(this, "mm_ServerUtilization", tr("Server u&tilization"));
    // Tool buttons show the icon text, so the main bar gets the short caption while the menu keeps
    // the full one.
    mm_ServerUtilization->setIconText(tr("Utilization"));
    mm_ServerUtilization->setIcon(ThemeIcon("office-chart-line", QStyle::SP_FileDialogInfoView));
    mm_ServerUtilization->setCheckable(true);
    view->addAction(mm_ServerUtilization);
    view->addSeparator();

    APrint = NewAction(this, "APrint", tr("&Print..."));
    APrint->setIcon(ThemeIcon("document-print", QStyle::SP_DialogSaveButton));
    APrint->setShortcut(QKeySequence::Print);
    APrint->setEnabled(false);
    connect(APrint, &QAction::triggered, this, [this] {
        const int page = FController->CurrentPage();
        // NoPage is tested first because the page number is used as an index; a page that has not
        // been set is passed over.
        if (page != NoPage && FPages[std::size_t(page)])
            FPages[std::size_t(page)]->Print(APrint);
    });
    ARefresh = NewAction(this, "ARefresh", tr("&Refresh"));
    ARefresh->setIcon(ThemeIcon("view-refresh", QStyle::SP_BrowserReload));
    ARefresh->setShortcut(QKeySequence::Refresh);
    ARefresh->setEnabled(false);
    connect(ARefresh, &QAction::triggered, this, [this] {
        const int page = FController->CurrentPage();
        if (page != NoPage)
            PageRefresh(page, false);
    });
    view->addAction(ARefresh);
    // Print is made after the File menu was filled, so it is inserted ahead of Exit. The separator
    // then goes in before Exit too, which gives Print, separator, Exit.
    file->insertAction(mm_Exit, APrint);
    file->insertSeparator(mm_Exit);

    BuildFileCommands(file);
    QMenu *server = BuildServerMenu();
    MainMenu1->addMenu(server);
    // Its Advanced submenu: the task commands (MainFormTaskCommands.cpp), then stored
    // configurations and their comparison (MainFormCompareCommands.cpp).
    BuildTaskCommands(AdvancedMenu());
    BuildCompareCommands();
    // The pages' own menus go between the server's and the help.
    nw::SetMenuGroupIndex(view, 1);
    nw::SetMenuGroupIndex(server, 2);

    QMenu *help = MainMenu1->addMenu(tr("&Help"));
    // The server menu has 2, so the indexes 3 to 8 stay free between it and the help.
    nw::SetMenuGroupIndex(help, 9);
    help->setObjectName(QStringLiteral("mm_Help"));
    mm_HelpContents = NewAction(this, "mm_HelpContents", tr("&Contents"));
    mm_HelpContents->setIcon(ThemeIcon("help-contents", QStyle::SP_DialogHelpButton));
    mm_HelpContents->setShortcut(QKeySequence::HelpContents);
    connect(mm_HelpContents, &QAction::triggered, this, &TMainForm::FormHelp);
    help->addAction(mm_HelpContents);
    // Context help and the web pages (MainFormServerCommands.cpp), the tips of the day and the
    // about box (MainFormAboutCommands.cpp).
    BuildHelpCommands(help);
    BuildAboutCommands(help);

    // The menu bar itself stays hidden (the cool bar shows its menus), so the window carries
    // the shortcuts.
    for (QMenu *menu : {file, view, server, help})
        addActions(menu->actions());
    // The actions of a menu include a submenu only as a single entry, not the items inside it. The
    // submenus are therefore added on their own, or the shortcuts of their items would not work
    // while the menu bar is hidden.
    addActions(mm_ServerCommands->actions());
    addActions(mm_ServerSupportModules->actions());
    addActions(mm_UpdateSpeed->actions());
}

void TMainForm::BuildCoolBar()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);

    CoolBar = new nw::TExCoolBar(top);
    CoolBar->setObjectName(QStringLiteral("CoolBar"));
    MenuBar1 = new nw::TMenuBar;
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    MenuBar1->SetMenu(MainMenu1);
    FMenuPage = MenuBar1;

    BuildServerPanel();

    MainBar = new QToolBar;
    MainBar->setObjectName(QStringLiteral("MainBar"));
    MainBar->setIconSize({22, 22});
    MainBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    MainBar->addAction(mm_ServerUtilization);
    MainBar->addAction(APrint);
    MainBar->addAction(ARefresh);
    // The toolbar makes these buttons itself, so they can be named only after the action was
    // added. The cast gives null if the widget is of another kind.
    if (auto *print = qobject_cast<QToolButton *>(MainBar->widgetForAction(APrint)))
        print->setObjectName(QStringLiteral("tb_Print"));
    if (auto *refresh = qobject_cast<QToolButton *>(MainBar->widgetForAction(ARefresh)))
        refresh->setObjectName(QStringLiteral("tb_Refresh"));
    if (auto *util = qobject_cast<QToolButton *>(MainBar->widgetForAction(mm_ServerUtilization)))
        util->setObjectName(QStringLiteral("tb_ServerUtilization"));
    BuildConnectionButtons();
    FMainBarPage = MainBar;

    NavigationBar = new QToolBar;
    NavigationBar->setObjectName(QStringLiteral("NavigationBar"));
    NavigationBar->setIconSize({22, 22});
    NavigationBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (int i = 0; i < PageCount; ++i) {
        const TPageCommand &command = PageCommands[i];
        auto *button = new QToolButton(NavigationBar);
        button->setObjectName(QString::fromLatin1(command.ButtonName));
        button->setText(tr(command.Caption));
        button->setIcon(ThemeIcon(command.Icon, command.Fallback));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setEnabled(false);
        // The menu text serves as the tip without its mnemonic sign: "&Active connections" becomes
        // "Active connections".
        button->setToolTip(QString(tr(command.Item)).remove(QLatin1Char('&')));
        connect(button, &QToolButton::clicked, this, [this, i] {
            // A click has already flipped the button. It is set back to what the controller says
            // before the page is asked for, so the mark stays right even if the page does not
            // change.
            PageButtons[std::size_t(i)]->setChecked(FController->CurrentPage() == i);
            SelectPage(i);
        });
        NavigationBar->addWidget(button);
        PageButtons[std::size_t(i)] = button;
    }
    FNavigationPanel = NavigationBar;
    BuildBarMenu();

    CoolBar->AddBand(MenuBar1);
    CoolBar->AddBand(ServerPanel, {}, false, 420);
    CoolBar->AddBand(MainBar, {}, true);
    CoolBar->AddBand(NavigationBar);
    topLayout->addWidget(CoolBar, 1);

    Animator = new TBusyAnimator(top);
    Animator->setObjectName(QStringLiteral("Animator"));
    Animator->setFixedWidth(46);
    topLayout->addWidget(Animator);
    // The panel takes the place QMainWindow keeps for a menu bar. BuildClientArea later asks for
    // it with menuWidget() to learn its least width.
    setMenuWidget(top);
}

void TMainForm::BuildClientArea()
{
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralPanel"));
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The central column holds this panel and ClientViewer, which starts hidden. Inside the panel
    // the utilization view stands on the left, and the page area and the no-page notice share the
    // rest.
    ClientPanel = new QWidget(central);
    ClientPanel->setObjectName(QStringLiteral("ClientPanel"));
    auto *client = new QHBoxLayout(ClientPanel);
    client->setContentsMargins(0, 0, 0, 0);
    client->setSpacing(0);
    ServerInfoPanel = new nw::TFormViewer(ClientPanel);
    ServerInfoPanel->setObjectName(QStringLiteral("ServerInfoPanel"));
    ServerInfoPanel->hide();
    client->addWidget(ServerInfoPanel);
    // The hidden chooser of the attached servers: the server box picks in it.
    Connections = new nw::TNWConnRefBox(ServerInfoPanel);
    Connections->setObjectName(QStringLiteral("Connections"));
    Connections->hide();
    connect(Connections, &nw::TNWConnRefBox::Change, this, &TMainForm::ConnectionsChange);
    connect(Connections, &nw::TNWConnRefBox::ConnectionBroken, this, &TMainForm::ConnectionsBroken);
    // The utilization panel: its charts read the server monitor its factory makes.
    InfoForm = new TInfoForm(ServerInfoPanel);
    // Connections is a number here and hides the member of the same name inside the lambda.
    InfoForm->SetStatusSink([this](int Connections, int Utilization, int UsedMemory) {
        SetStatusValues(Connections, Utilization, UsedMemory);
    });
    // Closing the panel triggers the menu action instead of hiding the panel, so that the menu
    // item, the tool button and the stored state stay in step with what is seen.
    InfoForm->SetCloseHandler([this] { mm_ServerUtilization->trigger(); });
    InfoForm->SetMonitorFactory(MakeServerMonitor);
    ServerInfoPanel->SetActive(InfoForm);
    // Connected to toggled, so a change made with setChecked() counts as well as a click. The
    // panel is given the current server each time it is switched on, since that may have changed
    // while it was hidden.
    connect(mm_ServerUtilization, &QAction::toggled, this, [this](bool On) {
        ServerInfoPanel->setVisible(On);
        if (On)
            InfoForm->SetConnection(GetCurrentConnRef());
    });

    PagePanel = new nw::TFormViewer(ClientPanel);
    PagePanel->setObjectName(QStringLiteral("PagePanel"));
    PagePanel->SetMainMenu(MainMenu1);
    PagePanel->hide();
    // The stretch of 1 gives the page area the width that the utilization panel, which has none,
    // leaves over.
    client->addWidget(PagePanel, 1);

    // What the page area shows while no page is open.
    NoPagePanel = new QWidget(ClientPanel);
    NoPagePanel->setObjectName(QStringLiteral("NoPagePanel"));
    NoPagePanel->setBackgroundRole(QPalette::Base);
    NoPagePanel->setAutoFillBackground(true);
    auto *empty = new QVBoxLayout(NoPagePanel);
    empty->setSpacing(10);
    empty->addStretch(3);
    auto *picture = new QLabel(NoPagePanel);
    picture->setPixmap(QIcon(QStringLiteral(":/console/server.svg")).pixmap(64, 64));
    picture->setAlignment(Qt::AlignCenter);
    empty->addWidget(picture);
    FNoPageTitle = new QLabel(NoPagePanel);
    FNoPageTitle->setObjectName(QStringLiteral("NoPageTitle"));
    FNoPageTitle->setAlignment(Qt::AlignCenter);
    QFont title = FNoPageTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.6);
    title.setBold(true);
    FNoPageTitle->setFont(title);
    empty->addWidget(FNoPageTitle);
    FNoPageText = new QLabel(NoPagePanel);
    FNoPageText->setObjectName(QStringLiteral("NoPageText"));
    FNoPageText->setAlignment(Qt::AlignCenter);
    FNoPageText->setWordWrap(true);
    FNoPageText->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(FNoPageText);
    empty->addStretch(4);
    client->addWidget(NoPagePanel, 1);
    layout->addWidget(ClientPanel, 1);

    ClientViewer = new nw::TFormViewer(central);
    ClientViewer->setObjectName(QStringLiteral("ClientViewer"));
    ClientViewer->hide();
    layout->addWidget(ClientViewer, 1);
    InstallForm = new TInstallNLMForm([this] { return GetCurrentConnRef(); },
                                      [this] { ShowServerPages(); }, this);
    // A child widget outside any layout would appear with the window, over its top left corner,
    // unless it is hidden first.
    InstallForm->hide();

    // The window's layout takes no minimum width from the bars above; the client area holds it
    // wide enough for them (the connection bar's server box whole on its own row).
    central->setMinimumWidth(menuWidget()->minimumSizeHint().width());
    setCentralWidget(central);
}

void TMainForm::BuildStatusBar()
{
    StatusBar1 = new nw::TExStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(true);
    // These three take the connections, utilization and used memory texts in the order
    // SetStatusValues writes them. The fourth panel, number 3, marks the place of the context.
    for (int width : {100, 100, 100})
        StatusBar1->AddPanel(width);
    StatusBar1->AddPanel(151, false);
    StatusBar1->AddPanel(50, false);
    // The button and the label are plain children of the status bar, not panels in its layout.
    // PlaceContext has to move them whenever the bar or its panels change.
    spbContext = new QToolButton(StatusBar1);
    spbContext->setObjectName(QStringLiteral("spbContext"));
    spbContext->setToolTip(tr("Current NDS context"));
    spbContext->setAutoRaise(true);
    spbContext->setIconSize({16, 16});
    spbContext->setFixedSize(22, 20);
    connect(spbContext, &QToolButton::clicked, this, &TMainForm::ChangeContextClick);
    lbContext = new QLabel(StatusBar1);
    lbContext->setObjectName(QStringLiteral("lbContext"));
    // Plain text, so that a context name with characters such as < is shown as it is and not read
    // as markup.
    lbContext->setTextFormat(Qt::PlainText);
    setStatusBar(StatusBar1);
    ClearStatus();
}

void TMainForm::PlaceContext()
{
    // The context sits where the fourth panel starts; the label takes the room up to the bar's
    // size grip.
    const QLabel *panel = StatusBar1->Panel(3);
    // Without a fourth panel the place is reckoned from the three panels of 100 before it.
    const int left = panel ? panel->x() : 300;
    const int top = (StatusBar1->height() - spbContext->height()) / 2;
    spbContext->move(left, top);
    const int labelLeft = left + spbContext->width() + 4;
    // With the panel at 300 and a button 22 wide, the label starts at 326; in a bar 1180 wide it
    // gets 1180 - 326 - 24 = 830. In a very narrow window the sum would go below zero, so it is
    // held at 0.
    lbContext->setGeometry(labelLeft, 0, qMax(0, StatusBar1->width() - labelLeft - 24),
                           StatusBar1->height());
    // The panel lies on the same spot, and raising both keeps them above it.
    spbContext->raise();
    lbContext->raise();
}

void TMainForm::SetMonitorFactory(const std::function<std::unique_ptr<IServerMonitor>()> &Factory)
{
    InfoForm->SetMonitorFactory(Factory);
}

void TMainForm::SetStatusValues(int ConnectionCount, int Utilization, int UsedMemory)
{
    // Readings come through the panel's status sink and may arrive while the window is being
    // destroyed.
    if (FController->Destroying())
        return;
    // A negative value stands for a reading that is not there and leaves its panel empty; zero is
    // a real value and is shown.
    const QString texts[] = {
        ConnectionCount < 0 ? QString() : tr("Connections: %1").arg(ConnectionCount),
        Utilization < 0 ? QString() : tr("Utilization: %1%").arg(Utilization),
        UsedMemory < 0 ? QString() : tr("Used memory: %1%").arg(UsedMemory),
    };
    for (int i = 0; i < 3; ++i) {
        StatusBar1->SetPanelText(i, texts[i]);
        QLabel *panel = StatusBar1->Panel(i);
        const int needed = panel->fontMetrics().horizontalAdvance(texts[i]) + 10 +
                           panel->contentsMargins().left() + panel->contentsMargins().right();
        // Panels only grow. A shorter text leaves the width as it is, so the panels to the right
        // do not jump with each reading.
        if (panel->width() < needed)
            panel->setFixedWidth(needed);
    }
    StatusBar1->updateGeometry();
    // A wider panel moves the fourth one only when the layout has run, so the context is placed
    // again from the event loop; the direct call below covers the time until then. With this as
    // its context object, the waiting call is dropped if the window goes first.
    QMetaObject::invokeMethod(
        this, [this] { PlaceContext(); }, Qt::QueuedConnection);
    PlaceContext();
}

void TMainForm::FormStateRestore(platform::FormState &State)
{
    // Read here but applied at the very end, when the page and the server are settled.
    const int speed = State.readInteger(kSpeed, SpeedNormal);
    const bool custom = State.readBool(kCustomChecked, false);
    mm_StatusBar->setChecked(State.readBool(kStatusBar, true));
    FController->SetRememberedPage(State.readInteger(kRememberedPage, NoPage));
    FHistory.SetEntries(State.readList(kConnectToItems));
    mm_MainBar->setChecked(State.readBool(kMainBar, true));
    mm_NavBarVisible->setChecked(State.readBool(kNavBar, true));
    mm_ConnBar->setChecked(State.readBool(kConnBar, true));
    mm_MainBarCaptions->setChecked(State.readBool(kCaptions, true));
    const QString layout = State.readString(kCoolBarState);
    if (!layout.isEmpty()) {
        CoolBar->SetState(layout);
        // The stored layout was saved without a forced row break, so none is in force now.
        // ApplyBars below decides anew whether this width needs one.
        FConnBarWrapped = false;
    }
    mm_ServerUtilization->setChecked(State.readBool(kInfoVisible, false));
    // Set directly as well, because setChecked() sends no signal when the value does not change.
    ServerInfoPanel->setVisible(mm_ServerUtilization->isChecked());

    // The text in the box is kept over the filling of its list and put back afterwards.
    const QString shown = ConnectTo->currentText();
    SetConnectToItems({});
    ConnectTo->setEditText(shown);
    // The toggles above call this only when their value changed; this call covers a state equal to
    // the defaults.
    ApplyBars();
    // The server box and its button stand equally tall.
    sbt_Servers->setFixedHeight(
        qMax(sbt_Servers->sizeHint().height(), ConnectTo->sizeHint().height()));
    FController->SelectPage(FController->RememberedPage());
    UpdateCommandState();
    ConnectionsChange();
    FController->SetStoredSpeed(speed, custom);
    FController->UpdateSpeed();
}

void TMainForm::FormStateSave(platform::FormState &State)
{
    // The speed is kept in milliseconds, as the controller has it; the custom dialog divides it by
    // 1000 for its seconds.
    State.writeInteger(kSpeed, FController->Speed());
    State.writeBool(kInfoVisible, mm_ServerUtilization->isChecked());
    State.writeBool(kCustomChecked, FController->CustomChecked());
    State.writeBool(kStatusBar, mm_StatusBar->isChecked());
    State.writeInteger(kRememberedPage, FController->RememberedPage());
    State.writeList(kConnectToItems, FHistory.Entries());
    State.writeBool(kMainBar, mm_MainBar->isChecked());
    State.writeBool(kNavBar, mm_NavBarVisible->isChecked());
    State.writeBool(kConnBar, mm_ConnBar->isChecked());
    State.writeBool(kCaptions, mm_MainBarCaptions->isChecked());
    // The layout kept is the user's: a row break the window's width forced is not part of it.
    const int serverBand = CoolBar->IndexOfControl(ServerPanel);
    if (FConnBarWrapped)
        CoolBar->SetBandBreak(serverBand, false);
    // The state has to be read between the two changes. Putting the break back afterwards makes
    // the bar agree with FConnBarWrapped again, since the window may stay open after a save.
    State.writeString(kCoolBarState, CoolBar->State());
    if (FConnBarWrapped)
        CoolBar->SetBandBreak(serverBand, true);
}

// Reads every toggle and sets every bar, whichever one changed, so it can be called at any time
// after the bars are built and gives the same result when repeated.
void TMainForm::ApplyBars()
{
    CoolBar->SetBandVisible(FNavigationPanel, mm_NavBarVisible->isChecked());
    CoolBar->SetBandVisible(FMainBarPage, mm_MainBar->isChecked());
    CoolBar->SetBandVisible(ServerPanel, mm_ConnBar->isChecked());
    MainBar->setToolButtonStyle(mm_MainBarCaptions->isChecked() ? Qt::ToolButtonTextBesideIcon
                                                                : Qt::ToolButtonIconOnly);
    NavigationBar->setToolButtonStyle(mm_MainBarCaptions->isChecked() ? Qt::ToolButtonTextBesideIcon
                                                                      : Qt::ToolButtonIconOnly);
    // The toolbar passes its style on to the buttons it made itself. The page buttons were added
    // as ready widgets and have to be told.
    for (QToolButton *button : PageButtons)
        button->setToolButtonStyle(NavigationBar->toolButtonStyle());
    StatusBar1->setVisible(mm_StatusBar->isChecked());
    WrapConnectionBar();
}

void TMainForm::UpdateSpeedClick(TSpeedItem Item)
{
    FController->UpdateSpeed(Item);
}

void TMainForm::UpdateCustomClick()
{
    // A speed of 2500 milliseconds opens the box at 2, because the division drops the rest.
    nw::TCustomUpdateDlg dialog(this);
    // The speed now, in whole seconds; below one second (or paused) the box shows its least.
    dialog.UpdCustom->setValue(FController->Speed() / 1000);
    if (dialog.exec() == QDialog::Accepted)
        FController->ChooseCustomSpeed(dialog.UpdCustom->value());
    else
        // The group checked the item when it was chosen: the speed in force is checked again.
        SpeedChosen(FController->SpeedItem());
}

void TMainForm::ShowOptions()
{
    if (!FSettings)
        return;
    // The handler lets the dialog set the utilization timer directly, apart from ApplyOptions,
    // which runs only when the dialog is accepted.
    FSettings->SetUtilizationPeriodHandler([this](int Milliseconds) {
        FController->Timers().SetInterval(TTimerList::UpdateUtilization, Milliseconds);
    });
    if (FSettings->exec() == QDialog::Accepted)
        ApplyOptions(FSettings->Options());
}

void TMainForm::ApplyOptions(const TOptions &Options)
{
    // The expand choice is both applied to the page on view and kept in FSingleExpand, as the
    // other pages are not touched here.
    ApplySettings(Options, [this](bool SingleExpand) {
        FSingleExpand = SingleExpand;
        ApplySingleExpand(FController->CurrentPage());
    });
    FController->Timers().SetInterval(TTimerList::UpdateUtilization,
                                      UtilizationPeriod(Options.UpdateChartTime));
    if (InfoForm)
        InfoForm->ApplyOptions(Options);
    // The object pickers of the file dialogs follow the NDS browser options.
    const bool singleTree = Options.NDSPresentation == TNDSPresentation::SingleTree;
    // These setters belong to the dialog classes, not to one dialog, so no dialog needs to be open
    // at this time.
    filemgr::TAddRightDlg::SetSingleTreeChoice(singleTree);
    filemgr::TAddRightDlg::SetMultipleContainers(Options.CB_AllowNDSMultiSelect);
    filemgr::TGetOwnerDlg::SetSingleTreeChoice(singleTree);
    filemgr::TAddRestrDlg::SetSingleTreeChoice(singleTree);
    filemgr::TAddRestrDlg::SetMultipleContainers(Options.CB_AllowNDSMultiSelect);
    if (auto *diskMan = qobject_cast<filemgr::TDiskManForm *>(FPages[pgDiskMan].data()))
        diskMan->ApplyHighlightOptions();
}

void TMainForm::FormHelp()
{
    // Later rules win over earlier ones: the install view or the page first, then the focused part
    // of the tools page, and last the utilization panel. With none of them the context stays 0.
    int context = 0;
    if (ClientViewer->isVisible())
        context = TInstallNLMForm::HelpContext;
    else if (FController->CurrentPage() != NoPage)
        context = PageHelpContexts[FController->CurrentPage()];
    // On the tools page the part that has the focus tells: the list or the tool's panel.
    if (!ClientViewer->isVisible() && FController->CurrentPage() == pgTools)
        for (QWidget *part = QApplication::focusWidget(); part && part != FPages[pgTools];
             part = part->parentWidget())
            if (const QVariant own = part->property("HelpContext"); own.isValid()) {
                // The walk goes from the focused widget up through its parents, and the nearest
                // one with its own HelpContext decides. It ends at the page itself, or at null
                // when the focus is outside the page, and the page's context then stands.
                context = own.toInt();
                break;
            }
    // In the utilization panel, its own page.
    if (QWidget *focus = QApplication::focusWidget(); focus && InfoForm->isAncestorOf(focus))
        context = TInfoForm::HelpContext;
    platform::showHelp(FHelpFile, context);
}

void TMainForm::AppException(std::exception_ptr Error)
{
    // Errors from the pages and from the NetWare display meet here and go on to the controller,
    // which was given ShowExceptionBox when it was made.
    FController->ShowException(Error);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (FShown)
        return;
    // Set before the work below, so that a further show event, even one that comes in the middle
    // of it, does not restore the state again.
    FShown = true;
    ConnectTo->setEditText(Connections->currentText());
    // The stored state comes back only now, over the current server's name, and from now on
    // it is kept whenever the window goes.
    FState = new platform::FormStateKeeper(this, QStringLiteral("Main"));
    // Both handlers have to be in place before restore() is called, as the restoring of the bars,
    // page and speed is done by the first of them.
    FState->onRestore([this](platform::FormState &State) { FormStateRestore(State); });
    FState->onSave([this](platform::FormState &State) { FormStateSave(State); });
    FState->restore();
    ClearStatus();
    // The splash keeps the window disabled for a while, and a disabled window has no current
    // server to attach from: the command-line server waits until it is enabled again.
    TSplash::CloseSplash(this, [this] {
        OpenStartServer();
        // The tips of the day (MainFormAboutCommands.cpp).
        ShowTipsAtStart();
    });
}

void TMainForm::OpenStartServer()
{
    if (FStartServer.isEmpty() || FController->Destroying())
        return;
    const QString start = FStartServer;
    // Cleared before attaching, so that another call, during the attach or after it, finds nothing
    // left to open and the server is tried once.
    FStartServer.clear();
    try {
        QByteArray attached;
        // The name is turned into the OEM character set for the call, and the name that comes back
        // is turned into the ANSI set again for the box.
        nw::AttachServer(GetCurrentConnRef(), nw::AnsiToOemStr(start), false, attached);
        const QString name = nw::OemToAnsiStr(attached);
        ConnectTo->setEditText(name);
        // An empty name means that no server was attached; the box then goes back to the one
        // chosen before.
        if (!name.isEmpty())
            SelectServerByName(this, name);
        else
            ConnectTo->setEditText(Connections->currentText());
    } catch (...) {
        // The box is set back before the error is shown, so it does not name a server that was not
        // reached. The error ends here because this runs from a callback, and Qt does not support
        // exceptions passing through its event loop.
        ConnectTo->setEditText(Connections->currentText());
        AppException(std::current_exception());
    }
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // A refusal keeps the window open, and Closed() is sent only when the window really goes.
    if (!FController->CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    Q_EMIT Closed();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The new width decides whether the connection bar fits beside its neighbours, and the context
    // label ends at the status bar's right edge, so both are worked out again.
    WrapConnectionBar();
    PlaceContext();
}

bool TMainForm::event(QEvent *event)
{
    // The base class handles the event first, so the panels already have their new places when the
    // context is set by them.
    const bool done = QMainWindow::event(event);
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)
        PlaceContext();
    // The window's first activation gives the keyboard to the page on view, not to the first
    // button of the bars: the page was marked before the window could take the focus.
    if (event->type() == QEvent::WindowActivate && !FFocusGiven) {
        FFocusGiven = true;
        // Events can reach the window while its constructor is still running, before the
        // controller is made; NoPage then stands in.
        const int page = FController ? FController->CurrentPage() : NoPage;
        QWidget *focus = QApplication::focusWidget();
        // PageExists is asked before the number is used as an index. Focus that is already
        // somewhere inside the page is left where it is.
        if (PageExists(page) && !(focus && FPages[std::size_t(page)]->isAncestorOf(focus)))
            FPages[std::size_t(page)]->setFocus();
    }
    return done;
}

} // namespace console

// Pictures of the console for a person to look at, taken on a real display (Xvfb) when the
// build has one: the splash, the main window on the 5.x server and at its minimum size, the
// agent-install view on the 4.11 server of the default network, the disk manager on the 5.x
// server and, by the client, on the 4.11 one, the server button's drop-down
// on the bindery server, the help window over the options dialog, and the console started as
// the program starts it with a server named and with one that cannot be attached. Each picture
// is checked for what it must show; on X, the captions too, as the window system has them.

#include "console/FConnsPage.h"
#include "console/FNLMPage.h"
#include "console/FOpenFilesPage.h"
#include "console/KordStartUp.h"
#include "console/SplashFm.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uAttachDlg.h"
#include "console/uDateTimeDlg.h"
#include "console/uFindDlg.h"
#include "console/uInstallNLMForm.h"
#include "console/uNLMLoadDlg.h"
#include "console/uNLMUnloadDlg.h"
#include "console/uPasswdDlg.h"
#include "console/uSendMsgBox.h"
#include "console/uSendMsgDlg.h"
#include "console/uSetBindCtxDlg.h"
#include "console/uSetCx.h"
#include "console/uSetings.h"
#include "filemgr/FFileManPage.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uMultiConnect.h"
#include "platform/widgets/MessageBoxUi.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <xcb/xcb.h>

namespace {

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;

class Screenshots : public MainWorldTest
{
protected:
    ~Screenshots() override
    {
        startUp.reset();
        delete TSplash::Current();
    }

    // The picture written, read back.
    static QImage Take(QWidget &Widget, const QString &Name)
    {
        const QString file = testsupport::saveScreenshot(Widget, Name);
        EXPECT_FALSE(file.isEmpty()) << Name.toStdString();
        return QImage(file);
    }

    // The console started as the program starts it, the splash's time passed.
    TMainForm &Start(const QStringList &Arguments)
    {
        SetUpKordApplication();
        startUp = std::make_unique<TKordStartUp>(QStringList{QStringLiteral("kord")} + Arguments);
        now += TSplash::MinimumShowTime;
        EXPECT_TRUE(QTest::qWaitFor([] { return TSplash::Current() == nullptr; }));
        // The menu bar's buttons follow the menus' states a step later, their layout one more.
        for (int step = 0; step < 3; ++step)
            QApplication::processEvents();
        return startUp->Form();
    }

    // Look runs on the next modal window once it is up; it ends the window itself.
    static void OnNextModal(std::function<void(QWidget &)> Look)
    {
        auto *poll = new QTimer;
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, [poll, Look = std::move(Look)] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            Look(*modal);
        });
        poll->start();
    }

    // What the screen shows where the windows stand, windows over windows as a user sees them.
    static QImage TakeScreen(const QList<QWidget *> &Windows, const QString &Name)
    {
        QRect area;
        for (const QWidget *window : Windows)
            area |= window->frameGeometry();
        QScreen *screen = Windows.first()->screen();
        const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        const QString folder =
            qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                ? qEnvironmentVariable("NW_TEST_OUTPUT")
                : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(Name + QStringLiteral(".png"));
        EXPECT_TRUE(shot.save(file)) << Name.toStdString();
        return shot.toImage();
    }

    // The disk manager page of Form, opened on Path and listed; null when it cannot be.
    filemgr::TDiskManForm *OpenDiskManager(TMainForm &Form, const char *Path)
    {
        Controls(Form).PageButtons[pgDiskMan]->click();
        auto *page = Form.findChild<filemgr::TDiskManForm *>();
        if (!page || !page->isVisible())
            return nullptr;
        page->DiskView().GoToPath(QString::fromLatin1(Path));
        const bool listed = nw::ServeHandOversUntil(
            [&] {
                // The listing's polls go by the library's clock, which this test holds.
                now += 50;
                nw::TNWDisksTree &tree = page->DiskView().Tree();
                const nw::TNWFileListView &list = page->FileView().List();
                return !list.IsScanning() && !list.ChangePending() && !tree.Updating();
            },
            std::chrono::seconds(30));
        QApplication::processEvents();
        EXPECT_TRUE(listed);
        EXPECT_EQ(page->GetCurrentDir(), QByteArray(Path));
        auto *refresh = Form.findChild<QToolButton *>(QStringLiteral("tb_Refresh"));
        EXPECT_TRUE(refresh && refresh->isEnabled());
        return listed ? page : nullptr;
    }

    // Waits until the connection tree has read the server and the window has settled.
    bool TreeRead(nw::TNWConnList &Tree)
    {
        const bool read = nw::ServeHandOversUntil(
            [&] {
                now += 50;
                return !Tree.IsUpdating() && Tree.model()->rowCount() > 0;
            },
            std::chrono::seconds(30));
        for (int step = 0; step < 3; ++step)
            QApplication::processEvents();
        return read;
    }

    // Read by the console's workers too.
    std::atomic<std::int64_t> now{0};
    nw::ScopedSet restoreTicks{nw::SetTickSource, [this] { return now.load(); }};
    // The start names the program's boxes.
    platform::ScopedSet restoreCaption{platform::setMessageCaption, QString()};
    std::unique_ptr<TKordStartUp> startUp;
};

// The caption of Window as the window system shows it; none off X.
std::optional<QString> ShownCaption(QWidget &Window)
{
    auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return std::nullopt;
    xcb_connection_t *connection = x11->connection();
    auto atom = [connection](const char *Name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(Name)), Name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(Window.winId()),
                                                atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024),
                               nullptr);
    if (!reply)
        return QString();
    const QString caption =
        QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    std::free(reply);
    return caption;
}

#define EXPECT_SHOWN_CAPTION(Window, Caption)                                                      \
    do {                                                                                           \
        if (const std::optional<QString> shown = ShownCaption(Window)) {                           \
            EXPECT_EQ(shown->toStdString(), std::string(Caption));                                 \
        }                                                                                          \
    } while (false)

TEST_F(Screenshots, Splash)
{
    auto *splash = new TSplash;
    splash->show();
    QApplication::processEvents();
    const QImage picture = Take(*splash, QStringLiteral("kord-splash"));
    ASSERT_FALSE(picture.isNull());
    // A file keeps no device pixel ratio: the picture has the splash's size in pixels.
    EXPECT_EQ(picture.size(), splash->size() * splash->devicePixelRatio());
    // The silver panel under the dark picture.
    EXPECT_LT(qGray(picture.pixel(picture.width() / 2, picture.height() / 4)), 110);
    EXPECT_GT(qGray(picture.pixel(4, picture.height() - 8)), 180);
}

TEST_F(Screenshots, MainWindowOnTheFiveServer)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).ConnectTo->setEditText(QStringLiteral("FS1"));
    form.ShowContext(QString());
    QApplication::processEvents();
    const QImage picture = Take(form, QStringLiteral("kord-main-fs1"));
    ASSERT_FALSE(picture.isNull());
    // The server opens at its own page.
    EXPECT_FALSE(Controls(form).NoPagePanel->isVisible());
    EXPECT_EQ(form.Controller().CurrentPage(), pgServerInfo);
    EXPECT_FALSE(Controls(form).lbContext->text().isEmpty());
    // Every caption of the bars fits its button.
    for (QToolButton *button : form.findChildren<QToolButton *>()) {
        if (button->isVisible() && !button->text().isEmpty() &&
            button->toolButtonStyle() != Qt::ToolButtonIconOnly) {
            EXPECT_GE(button->width(), button->sizeHint().width())
                << button->objectName().toStdString();
        }
    }
}

TEST_F(Screenshots, TheConnectionsPageOnTheFiveServer)
{
    TMainForm &form = Show();
    Select("FS1");
    form.SelectPage(pgActiveConns);
    auto *page = form.findChild<TConnsForm *>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    ASSERT_TRUE(TreeRead(page->ConnectedTree()));
    // A connection of a logged-in user shows its details and charts below the tree.
    nw::TNWConnList &tree = page->ConnectedTree();
    const QModelIndex second = tree.model()->index(1, 0);
    ASSERT_TRUE(second.isValid());
    tree.setCurrentIndex(second);
    QApplication::processEvents();
    const QImage picture = Take(form, QStringLiteral("kord-connections-fs1"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(Controls(form).BtnClrConn->isEnabled());
    EXPECT_TRUE(Controls(form).BtnSendMsg->isEnabled());

    // By the keyboard: Down moves to the next connection and its details follow.
    auto *number = page->findChild<QLabel *>(QStringLiteral("CnNumber"));
    ASSERT_TRUE(number);
    const QString before = number->text();
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_TRUE(QTest::qWaitFor([&] { return number->text() != before; }, 10000))
        << before.toStdString();
    EXPECT_EQ(
        number->text().toInt(),
        tree.currentIndex().data().toString().section(QLatin1Char(':'), 0, 0).trimmed().toInt());
}

// The NLM page on FS1 with a module's details, and the page on a server before 4.02, at 100%
// and, run again in a process of its own, at 200%; the page walked by the keyboard.
TEST_F(Screenshots, TheNlmPageOnTheFiveServerAndOnLegacy)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    TMainForm &form = Show();
    Select("FS1");
    const QSize room = form.screen()->availableGeometry().size() - QSize(40, 60);
    form.resize(form.size().boundedTo(room));
    form.move(0, 0);
    Controls(form).PageButtons[pgLoadedNLM]->click();
    QApplication::processEvents();
    auto *page = form.findChild<TNlmListForm *>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    ASSERT_GT(page->ModuleCount(), 0);
    if (!page->ShowMemRequirements().isChecked())
        page->ShowMemRequirements().click();
    page->SelectModule(QStringLiteral("MONITOR"));
    QApplication::processEvents();
    EXPECT_EQ(page->SelectedModule(), QStringLiteral("MONITOR.NLM"));
    EXPECT_FALSE(Take(form, QStringLiteral("kord-nlm-fs1") + scale).isNull());
    // The list and the details share the page: neither is squeezed to nothing.
    EXPECT_GT(page->NLMList().height(), 4 * page->NLMList().sizeHintForRow(0));
    EXPECT_GT(page->TagList().height(), 2 * page->NLMList().sizeHintForRow(0));
    EXPECT_TRUE(page->CodeInfoPanel().isVisible() || page->NotAvailable().isVisible());

    // By the keyboard: Down moves to the next module and its details follow; Tab goes on to
    // the resource tags, then to the memory switch.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    page->NLMList().setFocus();
    const QString before = page->NlmName().text();
    QTest::keyClick(&page->NLMList(), Qt::Key_Down);
    EXPECT_NE(page->NlmName().text(), before);
    EXPECT_EQ(page->NlmName().text(), page->SelectedModule());
    QTest::keyClick(&page->NLMList(), Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), &page->TagList());
    QTest::keyClick(&page->TagList(), Qt::Key_Tab);
    EXPECT_EQ(form.focusWidget(), &page->ShowMemRequirements());

    // LEGACY tells nothing of its modules: the page in a window of its own, as the main window
    // would show it there.
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    Select("LEGACY");
    QWidget window;
    window.resize(form.size());
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    TServerPageHost host = form.PageHost();
    host.Version402 = [] { return false; };
    auto *legacy = new TNlmListForm(host, &window);
    layout->addWidget(legacy);
    window.show();
    legacy->Activate();
    QApplication::processEvents();
    EXPECT_EQ(legacy->ModuleCount(), 0);
    EXPECT_EQ(legacy->Header().text(),
              QStringLiteral("         Loaded Modules - Information not available"));
    EXPECT_FALSE(Take(window, QStringLiteral("kord-nlm-legacy") + scale).isNull());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

TEST_F(Screenshots, TheOpenFilesPageOnTheFiveServer)
{
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).PageButtons[pgOpenFiles]->click();
    auto *page = form.findChild<TOpenFilesForm *>();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->isVisible());
    ASSERT_TRUE(TreeRead(page->Tree()));
    nw::TNWConnList &tree = page->Tree();
    tree.setCurrentIndex(tree.model()->index(0, 0));
    tree.expand(tree.model()->index(0, 0));
    TreeRead(tree);
    const QImage picture = Take(form, QStringLiteral("kord-openfiles-fs1"));
    ASSERT_FALSE(picture.isNull());
}

TEST_F(Screenshots, DiskManagerOnTheFiveServer)
{
    TMainForm &form = Show();
    Select("FS1");
    filemgr::TDiskManForm *page = OpenDiskManager(form, "SYS:SYSTEM");
    ASSERT_TRUE(page);
    EXPECT_GT(page->FileView().model()->rowCount(), 0);
    const QImage picture = Take(form, QStringLiteral("kord-diskman-fs1"));
    ASSERT_FALSE(picture.isNull());
}

// On the 4.11 server, once its agents are in, with the agent's listing turned off: every
// directory is read through the client.
TEST_F(Screenshots, DiskManagerOnTheFourElevenServerByTheClient)
{
    TMainForm &form = Show();
    Select("FS2");
    Controls(form).ConnectTo->setEditText(QStringLiteral("FS2"));
    QApplication::processEvents();
    ASSERT_TRUE(Controls(form).InstallForm->isVisible());
    Controls(form).InstallForm->BtnInstall->click();
    ASSERT_FALSE(Controls(form).InstallForm->isVisible());
    nw::SetRP_DirScan(false);
    filemgr::TDiskManForm *page = OpenDiskManager(form, "SYS:PUBLIC");
    ASSERT_TRUE(page);
    EXPECT_GT(page->FileView().model()->rowCount(), 0);
    const QImage picture = Take(form, QStringLiteral("kord-diskman-fs2"));
    ASSERT_FALSE(picture.isNull());
}

TEST_F(Screenshots, InstallViewOnTheFourElevenServer)
{
    TMainForm &form = Show();
    Select("FS2");
    Controls(form).ConnectTo->setEditText(QStringLiteral("FS2"));
    QApplication::processEvents();
    ASSERT_EQ(Controls(form).ClientViewer->Active(), Controls(form).InstallForm);
    ASSERT_TRUE(Controls(form).InstallForm->isVisible());
    const QImage picture = Take(form, QStringLiteral("kord-install-fs2"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(Controls(form).InstallForm->BtnInstall->isVisible());
}

TEST_F(Screenshots, StartedWithAServerNamed)
{
    TMainForm &form = Start({QStringLiteral("FS2")});
    const QImage picture = Take(form, QStringLiteral("kord-start-fs2"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("FS2"));
    EXPECT_SHOWN_CAPTION(form, "Orvek Nodewarden - FS2");

    // A dialog's caption is its own as well.
    bool looked = false;
    OnNextModal([&looked](QWidget &Dialog) {
        looked = true;
        Take(Dialog, QStringLiteral("kord-start-options"));
        EXPECT_SHOWN_CAPTION(Dialog, "Options");
        if (auto *dialog = qobject_cast<QDialog *>(&Dialog))
            dialog->reject();
    });
    Controls(form).mm_Options->trigger();
    EXPECT_TRUE(looked);
}

TEST_F(Screenshots, StartedWithAServerThatCannotBeAttached)
{
    platform::installMessageBoxUi();
    QString text;
    OnNextModal([&text](QWidget &Box) {
        auto *box = qobject_cast<QMessageBox *>(&Box);
        ASSERT_NE(box, nullptr);
        text = box->text();
        Take(*box, QStringLiteral("kord-start-nosuch-error"));
        EXPECT_SHOWN_CAPTION(*box, "Orvek Nodewarden");
        box->button(QMessageBox::Ok)->click();
    });
    TMainForm &form = Start({QStringLiteral("NOSUCH")});
    EXPECT_TRUE(text.startsWith(QStringLiteral("Can't connect to server: NOSUCH\n")))
        << text.toStdString();
    const QImage picture = Take(form, QStringLiteral("kord-start-nosuch"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(Controls(form).ConnectTo->currentText(), QStringLiteral("FS1"));
    EXPECT_SHOWN_CAPTION(form, "Orvek Nodewarden - FS1");
}

TEST_F(Screenshots, MainWindowAtItsMinimumSize)
{
    // With the status bar, which holds the window wider, and without it, at the narrowest.
    const std::pair<bool, const char *> cases[] = {{true, "kord-main-minimum"},
                                                   {false, "kord-main-narrowest"}};
    TMainForm &form = Show();
    Select("FS1");
    Controls(form).ConnectTo->setEditText(QStringLiteral("FS1"));
    for (const auto &[statusBar, name] : cases) {
        Controls(form).mm_StatusBar->setChecked(statusBar);
        QApplication::processEvents();
        form.resize(form.minimumSize());
        // A new row of the bars reaches the window's layout in a few event rounds.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        const QImage picture = Take(form, QString::fromLatin1(name));
        ASSERT_FALSE(picture.isNull());
        // The server box and its button stand whole inside the window.
        for (QWidget *control : {static_cast<QWidget *>(Controls(form).ConnectTo),
                                 static_cast<QWidget *>(Controls(form).sbt_Servers)}) {
            const QRect shown(control->mapTo(&form, QPoint(0, 0)), control->size());
            EXPECT_TRUE(form.rect().contains(shown)) << name;
            EXPECT_GE(control->width(), control->minimumWidth()) << name;
            EXPECT_TRUE(control->isVisible()) << name;
        }
    }
}

TEST_F(Screenshots, TheServerButtonOnTheBinderyServer)
{
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    TMainForm &form = Show();
    Select("LEGACY");
    Controls(form).ConnectTo->setEditText(QStringLiteral("LEGACY"));
    Controls(form).sbt_Servers->click();
    QApplication::processEvents();
    ASSERT_TRUE(Controls(form).NDSDropDown->isVisible());
    EXPECT_FALSE(Controls(form).NDSDropDown->Note().isEmpty());
    const QImage picture =
        TakeScreen({&form, Controls(form).NDSDropDown}, QStringLiteral("kord-tree-legacy"));
    EXPECT_FALSE(picture.isNull());
    Controls(form).NDSDropDown->close();
}

// The tree browser over the main window and the console's small dialogs, at 100% and, run
// again in a process of its own, at 200%.
TEST_F(Screenshots, TheTreeBrowserAndTheSmallDialogs)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    TMainForm &form = Show();
    Select("FS1");
    const nwc::ConnRef ref = form.GetCurrentConnRef();
    // The picture takes the screen where the windows stand: at double scale the window must
    // stay on the screen whole.
    const QSize room = form.screen()->availableGeometry().size() - QSize(40, 60);
    form.resize(form.size().boundedTo(room));
    form.move(0, 0);
    QApplication::processEvents();

    Controls(form).sbt_Servers->click();
    QApplication::processEvents();
    nw::TMultiConnectDlg *dropDown = Controls(form).NDSDropDown;
    ASSERT_TRUE(dropDown->isVisible());
    nw::TNWObjectsTree *tree = dropDown->ServersTree();
    // SALES open as a user would open it, its server selected.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->text(0).compare(QStringLiteral("SALES"), Qt::CaseInsensitive) == 0) {
            tree->ExpandNode(*it);
            if ((*it)->childCount() > 0)
                tree->setCurrentItem((*it)->child(0));
            break;
        }
    QApplication::processEvents();
    EXPECT_FALSE(
        TakeScreen({&form, dropDown}, QStringLiteral("kord-tree-browser") + scale).isNull());
    dropDown->Leave();

    auto shoot = [&](QDialog &Dialog, const QString &Name) {
        Dialog.show();
        QApplication::processEvents();
        Take(Dialog, Name + scale);
        Dialog.close();
    };
    {
        TSetCxDlg dialog(&form);
        dialog.NWObjectsTree1->SetConnRef(ref);
        dialog.ContextCombo->setEditText(QStringLiteral("OU=SALES.O=ORVEK"));
        dialog.SelectContext(QStringLiteral("OU=SALES.O=ORVEK"));
        shoot(dialog, QStringLiteral("kord-change-context"));
    }
    {
        TAttachDlg dialog([&] { return form.GetCurrentConnRef(); }, {}, &form);
        dialog.ShowTree(QStringLiteral("ORVEK"));
        shoot(dialog, QStringLiteral("kord-attach"));
    }
    {
        TSetBindCtxDlg dialog(&form);
        dialog.NWObjects->SetConnRef(ref);
        dialog.NWObjects->expandAll();
        dialog.SetCurrent(QStringLiteral("OU=HQ.O=ORVEK;O=ORVEK;"));
        shoot(dialog, QStringLiteral("kord-bindery-context"));
    }
    {
        TFindDlg dialog(&form);
        dialog.TextToFind->setEditText(QStringLiteral("REPORT"));
        shoot(dialog, QStringLiteral("kord-find"));
    }
    {
        TPasswordDlg dialog(&form);
        shoot(dialog, QStringLiteral("kord-password"));
    }
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// The message and date-time dialogs filled as a user finds them, at 100% and, run again in a
// process of its own, at 200%.
TEST_F(Screenshots, TheMessageAndDateTimeDialogs)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    TMainForm &form = Show();
    Select("FS1");
    const nwc::ConnRef ref = form.GetCurrentConnRef();
    auto shoot = [&](QDialog &Dialog, const QString &Name) {
        Dialog.show();
        QApplication::processEvents();
        Take(Dialog, Name + scale);
        Dialog.close();
    };
    TSendMsgBox box(&form);
    box.SetHistory({QStringLiteral("Please log out, the server goes down at 17:00")});
    {
        // Filled as the Message button fills it for a user: its comment on two lines.
        console::testing::WhenShown<TSendMsgBox>([&](TSendMsgBox &Box) {
            Box.MsgText->setEditText(QStringLiteral("Lunch at noon?"));
            QApplication::processEvents();
            Take(Box, QStringLiteral("kord-send-message-box") + scale);
            Box.CancelBtn->click();
        });
        QString message;
        box.Execute(QStringLiteral("All connections of:\rAHOLM.HQ.ORVEK"), message);
    }
    {
        TSendMsgDlg dialog(box, &form);
        dialog.Fill(ref);
        dialog.MsgText->setEditText(QStringLiteral("Meeting at 3"));
        if (!dialog.Connected->findItems(QStringLiteral("MANAGEMENT"), Qt::MatchStartsWith)
                 .isEmpty())
            dialog.Connected->findItems(QStringLiteral("MANAGEMENT"), Qt::MatchStartsWith)
                .first()
                ->setSelected(true);
        dialog.SearchField->setText(QStringLiteral("MV"));
        shoot(dialog, QStringLiteral("kord-send-message"));
    }
    {
        TDateTimeDlg dialog(&form);
        dialog.EdDate->setDate(QDate(2003, 3, 14));
        dialog.EdTime->setTime(QTime(9, 30, 5));
        shoot(dialog, QStringLiteral("kord-date-time"));
    }
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

// The module dialogs of the Server menu as a user finds them on FS1: Load/Execute on each of
// its sheets and Unload NLM with a module typed, at 100% and, run again, at 200%.
TEST_F(Screenshots, TheModuleDialogs)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    TMainForm &form = Show();
    Select("FS1");
    const nwc::ConnRef ref = form.GetCurrentConnRef();
    auto shoot = [&](QDialog &Dialog, const QString &Name) {
        Dialog.show();
        QApplication::processEvents();
        EXPECT_FALSE(Take(Dialog, Name + scale).isNull()) << Name.toStdString();
        Dialog.close();
    };
    {
        TNLMLoadDlg dialog(ref, QStringLiteral("SYS:SYSTEM"),
                           QStringLiteral("\\\\FS1\\SYS\\SYSTEM"), &form);
        dialog.ShowSheet(TNLMLoadDlg::shCMD);
        dialog.CmdMemo->setPlainText(QStringLiteral("MODULES\nSET Maximum Service Processes"));
        shoot(dialog, QStringLiteral("kord-load-execute-cmd"));
        dialog.ShowSheet(TNLMLoadDlg::shNLM);
        dialog.EdNLMName->setEditText(QStringLiteral("MONITOR.NLM"));
        dialog.EdNLmParams->setText(QStringLiteral("-p"));
        shoot(dialog, QStringLiteral("kord-load-execute-nlm"));
        // The sheet lists the server's NLM files from SYS:SYSTEM.
        EXPECT_GT(dialog.EdNLMName->count(), 0);
        dialog.ShowSheet(TNLMLoadDlg::shNCF);
        shoot(dialog, QStringLiteral("kord-load-execute-ncf"));
    }
    {
        TNLMUnloadDlg dialog(ref, &form);
        dialog.SetModuleName(QStringLiteral("MONITOR.NLM"));
        shoot(dialog, QStringLiteral("kord-unload-nlm"));
        EXPECT_GT(dialog.NLMCombo->count(), 0);
    }
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

TEST_F(Screenshots, HelpOverTheOptionsDialog)
{
    const console::testing::TInstalledHelp installedHelp;
    TSettingsDlg settings;
    form = std::make_unique<TMainForm>(&settings);
    form->show();
    QApplication::processEvents();
    Select("FS1");
    bool taken = false;
    QTimer::singleShot(0, &settings, [&] {
        auto *tree = settings.findChild<QTreeWidget *>(QStringLiteral("ParamTree"));
        tree->setCurrentItem(
            tree->findItems(QStringLiteral("Highlighting"), Qt::MatchExactly | Qt::MatchRecursive)
                .value(0));
        settings.findChild<QPushButton *>(QStringLiteral("HelpBtn"))->click();
        QApplication::processEvents();
        if (platform::HelpWindow *help = platform::helpWindow()) {
            QApplication::processEvents();
            const QImage picture =
                TakeScreen({form.get(), &settings, help}, QStringLiteral("kord-help-over-options"));
            taken = !picture.isNull() && help->isVisible();
            Take(*help, QStringLiteral("kord-help-options"));
            help->showContents();
            QApplication::processEvents();
            Take(*help, QStringLiteral("kord-help-contents"));
        }
        settings.reject();
    });
    Controls(*form).mm_Options->trigger();
    EXPECT_TRUE(taken);
}

} // namespace

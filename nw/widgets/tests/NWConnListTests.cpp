// The connection tree's view: following the server box, opening nodes through the view, the
// nodes SingleExpandOnly closes, RefreshAll only while shown, and its pictures at 100% and 200%.
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/tests/ConnListScript.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// FS1 in the box; connections 1 BOB with two files open, 2 EVE with one, 3 ALICE with none.
class ConnListViewTest : public ::testing::Test
{
protected:
    // The old values are read here, before the body changes them, and the destructor puts them
    // back, since both the environment and the theme are shared by the whole process.
    ConnListViewTest() : savedConfig(qgetenv("NODEWARDEN_CONFIG")), savedTheme(QIcon::themeName())
    {
        // Points the configuration at an empty temporary folder, so the test depends on no
        // settings of the machine.
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        QIcon::setThemeName(QStringLiteral("breeze"));
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // The login has to come before the box is filled, or FS1 would not be among its
        // connections to select.
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        script->Connect(1, "BOB", 0x1001, "10.1.2.3");
        script->Connect(2, "EVE", 0x1002, "10.1.2.4");
        script->Connect(3, "ALICE", 0x1003, "10.1.2.5");
        script->Open(1, "SYS:PUBLIC\\A.EXE");
        script->Open(1, "SYS:ROOT.TXT");
        script->Open(2, "SYS:PUBLIC\\A.EXE");
        box.FillConnections();
        box.SelectIndex(box.findText(QStringLiteral("FS1")));
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        // The scripted source is in place before the box is connected, so an update started by the
        // box reads the script and not the simulated server.
        view->Tree().SetSource(script);
        view->SetConnections(&box);
        window.resize(320, 360);
    }
    // Runs while all the members are still alive. The gate is opened before the update thread is
    // freed, so that a scan is not left held there while the thread is being ended.
    ~ConnListViewTest() override
    {
        script->OpenGate();
        view->FreeUpdateThread();
        QIcon::setThemeName(savedTheme);
        qputenv("NODEWARDEN_CONFIG", savedConfig);
    }

    // Waits until no update is under way and the thread is parked; both are needed, as each can be
    // true for a moment without the other. Events are processed in the loop because results reach
    // the view through them, and once more at the end for what was still queued. The deadline
    // turns a hang into a failure, though that assertion leaves only this helper and not the test.
    void Settle()
    {
        const QDeadlineTimer deadline(testsupport::WaitBound);
        while (view->IsUpdating() || !view->Tree().UpdateThread()->Parked()) {
            ASSERT_FALSE(deadline.hasExpired()) << "the connection list never settled";
            view->WaitForUpdate();
            QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    // Compares the whole text, spaces included, among the direct children of parent. A row not
    // found gives an invalid index, which a model takes for the root: passed on as a parent, it
    // would list the top level.
    QModelIndex Row(const QString &text, const QModelIndex &parent = {})
    {
        for (int row = 0; row < view->model()->rowCount(parent); ++row) {
            const QModelIndex index = view->model()->index(row, 0, parent);
            if (index.data().toString() == text)
                return index;
        }
        return {};
    }
    QStringList Rows(const QModelIndex &parent = {})
    {
        QStringList rows;
        for (int row = 0; row < view->model()->rowCount(parent); ++row)
            rows << view->model()->index(row, 0, parent).data().toString();
        return rows;
    }
    void Expand(const QModelIndex &index)
    {
        // Opening a node only starts the reading of its children; they are there once the tree has
        // settled.
        view->expand(index);
        Settle();
    }

    QTemporaryDir config;
    QByteArray savedConfig;
    QString savedTheme;
    testsupport::LabWorld world;
    ClientInterfaceScope scope{world.client()};
    // Shared, because the tree keeps the script as its source while the tests go on changing it.
    std::shared_ptr<ConnListScript> script = std::make_shared<ConnListScript>();
    TNWConnRefBox box;
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    // The window is the parent and deletes the view.
    TNWConnList *view = new TNWConnList(&window);
};

// The number is padded to three places and a space ends the text; Row() finds nothing if either is
// left out.
const QString Bob = QStringLiteral("  1: BOB - 10.1.2.3 ");
const QString Alice = QStringLiteral("  3: ALICE - 10.1.2.5 ");

TEST_F(ConnListViewTest, TheViewFollowsTheBoxAndOpensOnlyWhatHasChildren)
{
    int ended = 0;
    QObject::connect(view, &TNWConnList::TerminateScanning, [&](TNWConnList *sender) {
        EXPECT_EQ(sender, view);
        ++ended;
    });
    // The window has not been shown yet, so this call must start nothing.
    view->RefreshAll();
    EXPECT_FALSE(view->IsUpdating()) << "a hidden tree is not refreshed";
    window.show();
    view->RefreshAll();
    Settle();
    // One end for two calls: the refresh of the hidden tree reported nothing either.
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(view->Tree().ConnRef(), box.GetConnRef());
    EXPECT_EQ(Rows().size(), 3);
    EXPECT_EQ(Rows(Row(Bob)), QStringList({ConnPlaceholderText}));

    Expand(Row(Bob));
    EXPECT_TRUE(view->isExpanded(Row(Bob)));
    // The placeholder has given way to the two files. Row() is asked again each time, as an index
    // held across an update may no longer be valid.
    EXPECT_EQ(Rows(Row(Bob)).size(), 2);
    Expand(Row(Alice));
    // With nothing to show, the view closes the node again and the placeholder stays for another
    // try.
    EXPECT_FALSE(view->isExpanded(Row(Alice))) << "no open files";
    EXPECT_EQ(Rows(Row(Alice)), QStringList({ConnPlaceholderText}));

    // With one open node per slot, opening another closes the first in the view too.
    view->SetSingleExpandOnly(true);
    // The switch may set off an update of its own, which has to be over before nodes are opened.
    Settle();
    Expand(Row(Bob));
    ASSERT_TRUE(view->isExpanded(Row(Bob)));
    Expand(Row(QStringLiteral("  2: EVE - 10.1.2.4 ")));
    EXPECT_TRUE(view->isExpanded(Row(QStringLiteral("  2: EVE - 10.1.2.4 "))));
    EXPECT_FALSE(view->isExpanded(Row(Bob)));
}

TEST_F(ConnListViewTest, ClearingReportsOneEmptySelection)
{
    window.show();
    view->RefreshAll();
    Settle();
    // Selected before the signal is connected, so the list below records only what clearing
    // reports.
    view->setCurrentIndex(Row(Bob));
    QList<TTreeNodeId> changes;
    QObject::connect(view, &TNWConnList::Change, [&](TTreeNodeId node) { changes << node; });
    view->ClearNodes();
    // A single entry of 0, the id for no node: the selection is not reported row by row as the
    // nodes go.
    EXPECT_EQ(changes, QList<TTreeNodeId>({0}));
}

// The users shape with BOB open down to his files, saved at 100% and 200% for a person to
// look at.
TEST_F(ConnListViewTest, Screenshot)
{
    window.setWindowTitle(QStringLiteral("Connections"));
    // A second connection of BOB's, with the same object id, so that grouping by name has two to
    // put under one node.
    script->Connect(4, "BOB", 0x1001, "10.1.2.6");
    view->SetGroupByName(true);
    window.show();
    view->RefreshAll();
    Settle();
    Expand(Row(QStringLiteral("BOB")));
    // BOB has to be open first, because the inner Row() searches the children he has by then.
    // Under his name the connection rows leave the name out.
    Expand(Row(QStringLiteral("  1: 10.1.2.3 "), Row(QStringLiteral("BOB"))));
    view->setCurrentIndex(Row(QStringLiteral("  1: 10.1.2.3 "), Row(QStringLiteral("BOB"))));
    view->setFocus();
    QApplication::processEvents();

    const QString file = testsupport::saveScreenshot(window, QStringLiteral("NWConnList"));
    ASSERT_FALSE(file.isEmpty());
    // Twice the pixels with a ratio of 2 keep the logical size of the window, so render() draws
    // the same layout in finer detail instead of a larger window.
    QPixmap twice(window.size() * 2);
    twice.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels until it is filled.
    twice.fill(Qt::transparent);
    window.render(&twice);
    EXPECT_TRUE(twice.save(QFileInfo(file).dir().filePath(QStringLiteral("NWConnList-200.png"))));
}

} // namespace

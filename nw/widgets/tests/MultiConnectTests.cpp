// The drop-down browser of a tree's containers and servers on the default lab network: its
// order, a pick that attaches, Enter on a container, and leaving it.

#include "nw/Hook.h"
#include "nw/NdsBrowse.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/uMultiConnect.h"
#include "testsupport/LabWorld.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Opens the drop-down on a simulated network, picks nodes with real key presses and records which
// callback comes back. The fixture sets up the client first, then ties the dialog to a pressed
// button and to a connection on FS1. A pick of a server ends in the connect callback with its
// name, Enter on a container in the other one, and Escape in neither. The tests find their nodes
// by text and check attachment by scanning the client's connections afresh.
class MultiConnect : public ::testing::Test
{
protected:
    MultiConnect()
    {
        anchor.resize(120, 24);
        anchor.show();
        button.setCheckable(true);
        // The button starts pressed, as if it had opened the drop-down, so finding it unchecked
        // later proves that the dialog released it.
        button.setChecked(true);
        dropDown.SetPopUpButton(&button);
        // The lookup already needs the simulated client in place, which the order of the members
        // below ensures.
        dropDown.SetConnRef(ServerRef("FS1"));
        dropDown.SetOnConnect([this](QObject *, const QString &Name) { connected.append(Name); });
        dropDown.SetOnNoConnect([this](QObject *) { ++noConnects; });
    }

    // Scans anew on every call, so a change made by the dialog is seen at once. Names in the
    // records are in the OEM character set and are converted before the comparison, which minds
    // case. The answer is 0 when no connection to the server is found.
    static nwc::ConnRef ServerRef(const char *Server)
    {
        TConnInfoList records;
        ScanConnInfos(records);
        for (const nwc::ClientConnInfo &record : records)
            if (OemToAnsiStr(record.serverName) == QLatin1String(Server))
                return record.connRef;
        return 0;
    }

    bool Attached(const char *Server) const { return ServerRef(Server) != 0; }

    QTreeWidgetItem *Child(QTreeWidgetItem *Parent, const QString &Text)
    {
        // Expanding comes first, because the loop sees only children already in the tree. Parent
        // must not be null; a child that is not found gives null, which the callers assert on.
        dropDown.ServersTree()->ExpandNode(Parent);
        for (int i = 0; i < Parent->childCount(); ++i)
            if (Parent->child(i)->text(0).compare(Text, Qt::CaseInsensitive) == 0)
                return Parent->child(i);
        return nullptr;
    }

    // The tree's node ORVEK under the tree's own node.
    QTreeWidgetItem *Organization()
    {
        TNWObjectsTree *tree = dropDown.ServersTree();
        // The text alone is not enough, since the tree itself is also called ORVEK; the kind
        // stored with the node tells the two apart.
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            if ((*it)->text(0).compare(QStringLiteral("ORVEK"), Qt::CaseInsensitive) == 0 &&
                (*it)->data(0, TNWObjectsTree::KindRole).toInt() == 2)
                return *it;
        return nullptr;
    }

    // The order matters: the client is made and put in place before the dialog, and is taken away
    // only after the dialog has been destroyed.
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    ClientInterfaceScope scope{world.client()};
    QComboBox anchor;
    QToolButton button;
    TMultiConnectDlg dropDown;
    QStringList connected;
    int noConnects = 0;
};

TEST_F(MultiConnect, TheOrganizationsContainersComeBeforeItsServers)
{
    dropDown.DropDown(&anchor, "ORVEK", 10);
    ASSERT_TRUE(dropDown.isVisible());
    // The anchor is just 120 wide, so the drop-down falls back on its minimum width.
    EXPECT_EQ(dropDown.width(), MinDropDownWidth);
    QTreeWidgetItem *orvek = Organization();
    ASSERT_NE(orvek, nullptr);
    dropDown.ServersTree()->ExpandNode(orvek);
    QStringList children;
    for (int i = 0; i < orvek->childCount(); ++i)
        children.append(orvek->child(i)->text(0).toUpper());
    // FS1 would come first if all four were sorted by name; containers go ahead as a group, each
    // in order. Upper case keeps the check independent of how the names are written.
    EXPECT_EQ(children, (QStringList{"HQ", "LAB", "SALES", "FS1"}));
    // The tree's own node stays open.
    QTreeWidgetItem *top = dropDown.ServersTree()->topLevelItem(0);
    ASSERT_NE(top, nullptr);
    // Makes sure that the hook is set before it is called on the next line.
    ASSERT_TRUE(dropDown.ServersTree()->CanCollapse);
    EXPECT_FALSE(dropDown.ServersTree()->CanCollapse(top));
}

TEST_F(MultiConnect, PickingAServerAttachesItAndHandsItsNameOn)
{
    // Removes any attachment to FS2 that the network starts with, so that the one found at the end
    // can only come from the pick.
    for (const lab::server::WsConnection &c : world.lab().connections())
        if (c.server == QStringLiteral("FS2"))
            world.lab().detach(c.ref);
    ASSERT_FALSE(Attached("FS2"));
    dropDown.DropDown(&anchor, "ORVEK", 10);
    QTreeWidgetItem *orvek = Organization();
    ASSERT_NE(orvek, nullptr);
    // FS2 lies below SALES, so its container has to be opened before the server can be found.
    QTreeWidgetItem *sales = Child(orvek, QStringLiteral("SALES"));
    ASSERT_NE(sales, nullptr);
    QTreeWidgetItem *fs2 = Child(sales, QStringLiteral("FS2"));
    ASSERT_NE(fs2, nullptr);
    dropDown.ServersTree()->setCurrentItem(fs2);
    QTest::keyClick(dropDown.ServersTree(), Qt::Key_Return);
    EXPECT_FALSE(dropDown.isVisible());
    EXPECT_FALSE(button.isChecked());
    // The list has exactly one entry: the name was handed on once.
    EXPECT_EQ(connected, QStringList{QStringLiteral("FS2")});
    EXPECT_EQ(noConnects, 0);
    EXPECT_TRUE(Attached("FS2"));
    // Closing empties the tree.
    EXPECT_EQ(dropDown.ServersTree()->topLevelItemCount(), 0);
}

// A container is a pick that leads to no server: the drop-down closes as after a real one, but the
// callback for no connection runs, once.
TEST_F(MultiConnect, EnterOnAContainerAttachesNothing)
{
    dropDown.DropDown(&anchor, "ORVEK", 10);
    QTreeWidgetItem *orvek = Organization();
    ASSERT_NE(orvek, nullptr);
    dropDown.ServersTree()->setCurrentItem(orvek);
    QTest::keyClick(dropDown.ServersTree(), Qt::Key_Return);
    EXPECT_FALSE(dropDown.isVisible());
    EXPECT_TRUE(connected.isEmpty());
    EXPECT_EQ(noConnects, 1);
}

// Leaving differs from picking a container: here noConnects stays at 0 as well, so the owner hears
// nothing and just gets its button back.
TEST_F(MultiConnect, EscapeLeavesWithoutAPickAndReleasesTheButton)
{
    dropDown.DropDown(&anchor, "ORVEK", 10);
    ASSERT_TRUE(dropDown.isVisible());
    QTest::keyClick(dropDown.ServersTree(), Qt::Key_Escape);
    EXPECT_FALSE(dropDown.isVisible());
    EXPECT_FALSE(button.isChecked());
    EXPECT_TRUE(connected.isEmpty());
    EXPECT_EQ(noConnects, 0);
}

// Without a tree to browse, the same drop-down shows a text in place of the tree.
TEST_F(MultiConnect, ForNoTreeANoteStandsInOneLine)
{
    dropDown.DropDownNote(&anchor, QStringLiteral("OLD is a bindery server."));
    EXPECT_TRUE(dropDown.isVisible());
    EXPECT_FALSE(dropDown.ServersTree()->isVisible());
    EXPECT_EQ(dropDown.Note(), QStringLiteral("OLD is a bindery server."));
    // Four line heights is a loose bound that leaves room for margins and still fails if the
    // window kept the height of a tree.
    EXPECT_LT(dropDown.height(), 4 * dropDown.fontMetrics().lineSpacing());
    // Closing from code has to release the button just as Escape does.
    dropDown.Leave();
    EXPECT_FALSE(button.isChecked());
}

} // namespace

// The dialog that picks a file's owner on the embedded network: the id of what is picked, -1 on
// Cancel, the preselection of the current owner, a bindery server, the state it keeps and the
// program's choice of the single tree; and its pictures at 100% and 200%.
#include "filemgr/uOwnerDlg.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWDSView.h"
#include "nw/widgets/NWObjectsTree.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/ScopedSet.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QIcon>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using filemgr::TGetOwnerDlg;
using nw::TDSDisplayMode;

namespace {

// The owner dialog once it is up with its browser's listing done. The browser may pump events
// while the dialog fills it, before the dialog is modal.
TGetOwnerDlg *ListedDialog()
{
    auto *dialog = qobject_cast<TGetOwnerDlg *>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && !dialog->Browser().ObjectsView()->IsScanning()
               ? dialog
               : nullptr;
}

// Runs Step on the owner dialog once it is listed. It is looked for from the dialog's own event
// loop, never waited for inside a queued call: events posted meanwhile, the listing's hand-overs
// among them, would wait for that call to end, and the listing with them.
void WhenShown(std::function<void(TGetOwnerDlg &)> Step)
{
    testsupport::whenReady([] { return ListedDialog() != nullptr; },
                           [Step] {
                               TGetOwnerDlg *dialog = ListedDialog();
                               QApplication::processEvents();
                               Step(*dialog);
                               // A step that failed before it closed the dialog must not leave the
                               // test hanging.
                               if (dialog->isVisible())
                                   dialog->reject();
                           },
                           QStringLiteral("the owner dialog with its listing done"));
}

void Click(QWidget &Dialog, const char *Name)
{
    auto *button = Dialog.findChild<QPushButton *>(QLatin1String(Name));
    ASSERT_NE(button, nullptr) << Name;
    button->click();
}

QStringList SelectedRows(nw::TNWDSView &View)
{
    QStringList rows;
    for (const QModelIndex &index : View.selectionModel()->selectedRows())
        rows << index.data().toString();
    return rows;
}

// Each test keeps its registry in a folder of its own.
class OwnerDlgTest : public ::testing::Test
{
protected:
    OwnerDlgTest() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
        QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
    }
    ~OwnerDlgTest() override
    {
        qputenv("NODEWARDEN_CONFIG", saved);
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    }

    QTemporaryDir folder;
    QByteArray saved;
    QString savedTheme = QIcon::themeName();
    QStringList savedPaths = QIcon::themeSearchPaths();
    testsupport::LabWorld world{testsupport::LabWorld::DefaultNetwork};
    nw::ClientInterfaceScope scope{world.client()};
    nw::ScopedSet restoreNameContext{nw::SetNameContext, QByteArray("OU=SALES.O=ORVEK")};
    nw::ScopedSet restoreChoice{TGetOwnerDlg::SetSingleTreeChoice, std::optional<bool>()};
    QStringList boxes;
    platform::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            boxes << text;
            return platform::MessageAnswer::Ok;
        }};
    nwc::ConnRef fs1 = world.attach("FS1");
};

TEST_F(OwnerDlgTest, OkAnswersThePickedObjectsIdAndCancelMinusOne)
{
    // The current owner is preselected in its container.
    TGetOwnerDlg dialog;
    WhenShown([&](TGetOwnerDlg &shown) {
        EXPECT_EQ(shown.windowTitle(), "Select owner");
        EXPECT_EQ(shown.Browser().DisplayMode(), TDSDisplayMode::dsdmDirectory);
        EXPECT_EQ(SelectedRows(*shown.Browser().ObjectsView()), QStringList({"Aholm"}));
        EXPECT_TRUE(shown.findChild<QCheckBox *>("PerformOnSubdirs")->isVisible());
        EXPECT_EQ(shown.findChild<QLabel *>("FPath")->text(), "FS1/DATA:USERS\\AHOLM");
        shown.Browser().ObjectsView()->clearSelection();
        shown.Browser().ObjectsView()->SelectByName("Mvirta");
        shown.findChild<QCheckBox *>("PerformOnSubdirs")->setChecked(true);
        Click(shown, "OKBtn");
    });
    EXPECT_EQ(dialog.Execute(fs1, "Select owner", false, "CN=AHOLM.OU=HQ.O=ORVEK",
                             "FS1/DATA:USERS\\AHOLM"),
              std::int32_t(world.idOn("FS1", "CN=MVIRTA.OU=HQ.O=ORVEK")));
    EXPECT_EQ(dialog.SelectedName().toUpper(), "MVIRTA.HQ.ORVEK");
    EXPECT_TRUE(dialog.PerformOnSubdirs());

    // Without a current owner the console's name context is shown; Cancel answers -1 and
    // leaves the name as it was.
    QByteArray name = "[Supervisor]";
    std::int32_t id = 0;
    WhenShown([&](TGetOwnerDlg &shown) {
        EXPECT_FALSE(shown.findChild<QCheckBox *>("PerformOnSubdirs")->isVisible());
        EXPECT_FALSE(shown.findChild<QLabel *>("FPath")->isVisible());
        shown.Browser().ObjectsView()->SelectByName("Tsaari");
        Click(shown, "CancelBtn");
    });
    EXPECT_FALSE(TGetOwnerDlg::Select(fs1, "Select identifier", name, id, name));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "[Supervisor]");

    // A double click on an object is the answer; "[Public]" and "[Root]" are never offered.
    WhenShown([&](TGetOwnerDlg &shown) {
        EXPECT_EQ(shown.Browser().ObjectsTree()->DSContext().toUpper(), ".SALES.ORVEK");
        nw::TNWDSView &view = *shown.Browser().ObjectsView();
        view.SelectByName("Tsaari");
        const QModelIndex row = view.selectionModel()->selectedRows().value(0);
        ASSERT_TRUE(row.isValid());
        Q_EMIT view.doubleClicked(row);
    });
    EXPECT_TRUE(TGetOwnerDlg::Select(fs1, "Select identifier", name, id, "[Public]"));
    EXPECT_EQ(id, std::int32_t(world.idOn("FS1", "CN=TSAARI.OU=SALES.O=ORVEK")));
    EXPECT_EQ(name.toUpper(), "TSAARI.SALES.ORVEK");

    // Nothing picked is no answer.
    WhenShown([&](TGetOwnerDlg &shown) {
        shown.Browser().ClearSelection();
        Click(shown, "OKBtn");
    });
    EXPECT_FALSE(TGetOwnerDlg::Select(fs1, "Select identifier", name, id, "[Root]"));
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "[Root]");
}

TEST_F(OwnerDlgTest, ABinderyServersUsersArePickedByName)
{
    const nwc::ConnRef legacy = world.attach("LEGACY");
    QByteArray name;
    std::int32_t id = 0;
    WhenShown([&](TGetOwnerDlg &shown) {
        EXPECT_EQ(shown.Browser().DisplayMode(), TDSDisplayMode::dsdmBindery);
        EXPECT_EQ(SelectedRows(*shown.Browser().ObjectsView()), QStringList({"MATTI"}));
        shown.Browser().ObjectsView()->clearSelection();
        shown.Browser().ObjectsView()->SelectByName("KARI");
        Click(shown, "OKBtn");
    });
    EXPECT_TRUE(TGetOwnerDlg::Select(legacy, "Select identifier", name, id, "MATTI"));
    EXPECT_EQ(name, "KARI");
    EXPECT_EQ(id, std::int32_t(world.idOn("LEGACY", "KARI")));
}

TEST_F(OwnerDlgTest, TheDisplayModeIsKeptUnlessTheProgramChoosesIt)
{
    const auto run = [&](TDSDisplayMode expected, TDSDisplayMode pick, int splitter = 0) {
        TGetOwnerDlg dialog;
        WhenShown([&](TGetOwnerDlg &shown) {
            EXPECT_EQ(shown.Browser().DisplayMode(), expected);
            if (splitter > 0) {
                EXPECT_EQ(shown.Browser().SplitterPos(), splitter);
            }
            shown.Browser().SetPrefDisplayMode(pick);
            Click(shown, "CancelBtn");
        });
        dialog.Execute(fs1, "Select owner", true, {});
    };
    run(TDSDisplayMode::dsdmDirectory, TDSDisplayMode::dsdmTree);
    platform::FormState state(filemgr::OwnerDlgSection());
    EXPECT_EQ(state.readInteger("DisplayMode"), int(TDSDisplayMode::dsdmTree));
    EXPECT_TRUE(state.exists());
    run(TDSDisplayMode::dsdmTree, TDSDisplayMode::dsdmTree);
    {
        nw::ScopedSet choice{TGetOwnerDlg::SetSingleTreeChoice, std::optional<bool>(false)};
        state.writeInteger("SplitterPos", 150);
        run(TDSDisplayMode::dsdmDirectory, TDSDisplayMode::dsdmDirectory, 150);
    }
    // In the single tree the picked object's full name is looked up.
    QByteArray name;
    std::int32_t id = 0;
    nw::ScopedSet choice{TGetOwnerDlg::SetSingleTreeChoice, std::optional<bool>(true)};
    WhenShown([&](TGetOwnerDlg &shown) {
        EXPECT_EQ(shown.Browser().DisplayMode(), TDSDisplayMode::dsdmTree);
        nw::TNWObjectsTree &tree = *shown.Browser().ObjectsTree();
        tree.SelectPath("ELAHTI.SALES.ORVEK");
        ASSERT_NE(tree.currentItem(), nullptr);
        EXPECT_EQ(tree.currentItem()->text(0), "Elahti");
        Click(shown, "OKBtn");
    });
    EXPECT_TRUE(TGetOwnerDlg::Select(fs1, "Select identifier", name, id, {}));
    EXPECT_EQ(id, std::int32_t(world.idOn("FS1", "CN=ELAHTI.OU=SALES.O=ORVEK")));
}

TEST_F(OwnerDlgTest, HelpOpensTheDialogsTopic)
{
    int context = 0;
    const platform::ScopedSet restoreHelp(platform::setHelpHandler,
                                          [&](const QString &, int c) { context = c; });
    WhenShown([&](TGetOwnerDlg &shown) {
        Click(shown, "HelpBtn");
        EXPECT_TRUE(shown.isVisible());
        Click(shown, "CancelBtn");
    });
    TGetOwnerDlg dialog;
    dialog.Execute(fs1, "Select owner", true, {});
    EXPECT_EQ(context, TGetOwnerDlg::HelpContext);
}

TEST_F(OwnerDlgTest, AtHundredAndTwoHundredPercent)
{
    const bool doubled = testsupport::atDoubleScale();
    WhenShown([&](TGetOwnerDlg &shown) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
        const QString shot = testsupport::saveScreenshot(
            shown, QStringLiteral("GetOwnerDlg") + (doubled ? QStringLiteral("@200") : QString()));
        EXPECT_FALSE(shot.isEmpty());
        Click(shown, "CancelBtn");
    });
    TGetOwnerDlg dialog;
    dialog.Execute(fs1, "Select owner", false, "CN=PNIEMI.OU=HQ.O=ORVEK", "FS1/DATA:USERS\\PNIEMI");
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

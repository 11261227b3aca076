// The blocker's parameter dialog on a lab world: a bad State line shown and skipped, the save
// through a temporary file, a failed save reported without a reload, duplicate masks, the
// paths of the current server, and the agent protecting what the dialog added.
#include "MulaWorld.h"
#include "plugins/antivirus/MulaPage.h"
#include "plugins/antivirus/MulaParams.h"

#include <QtWidgets/QTreeWidget>

using namespace mula;
using mula::testing::MulaWorldTest;

namespace {

const QString ParamsUnc = QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\MULA.DAT");

QStringList Children(QTreeWidgetItem *Group)
{
    QStringList texts;
    for (int i = 0; i < Group->childCount(); ++i)
        texts << Group->child(i)->text(0);
    return texts;
}

} // namespace

TEST_F(MulaWorldTest, ABadStateLineIsToldAndTheRestOfTheFileStays)
{
    world.file("FS1", "SYS:SYSTEM\\MULA.DAT",
               "State=abc\r\nExc=SYS:PUBLIC\\OK.EXE\r\nInc=*.EXE\r\nInc=*.COM\r\n");
    TParamsDlg dlg(ref, nullptr);
    dlg.LoadParams(ParamsUnc);
    EXPECT_EQ(Children(dlg.Protected),
              (QStringList{QStringLiteral("*.EXE"), QStringLiteral("*.COM")}));
    EXPECT_EQ(Children(dlg.Exceptions), QStringList{QStringLiteral("SYS:PUBLIC\\OK.EXE")});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Text.startsWith(QStringLiteral("Line 1 of ")))
        << messages[0].Text.toStdString();

    int reloads = 0;
    dlg.RequestReload = [&] { ++reloads; };
    ASSERT_TRUE(dlg.AcceptParams(ParamsUnc));
    EXPECT_EQ(reloads, 1);
    // The file is read from disk and parsed again, so this checks what was really written and that
    // the masks kept their order.
    EXPECT_EQ(nwc::mula::parseParams(OnDisk("SYSTEM/MULA.DAT")).masks,
              (QList<QByteArray>{"*.EXE", "*.COM"}));
    EXPECT_EQ(OnDisk("SYSTEM/MULA.$$$"), QByteArray("<missing>")) << "the temporary file is gone";
}

// The three faults stop SaveServerFile at its three steps: writing the temporary file, renaming
// the old file to the backup, and renaming the temporary file into place. The last one also
// exercises putting the backup back. It needs an existing MULA.DAT, as a first save makes only one
// rename.
TEST_F(MulaWorldTest, AFailedSaveIsToldKeepsTheFileAndAsksNoReload)
{
    const QByteArray before = OnDisk("SYSTEM/MULA.DAT");
    const struct
    {
        const char *call;
        int occurrence;
    } faults[] = {{"writeFile", 1}, {"renameFile", 1}, {"renameFile", 2}};
    for (const auto &f : faults) {
        SCOPED_TRACE(f.call);
        messages.clear();
        TParamsDlg dlg(ref, nullptr);
        dlg.LoadParams(ParamsUnc);
        // Makes the contents to be saved differ from those on disk; otherwise a save that went
        // through by mistake could look like an untouched file.
        dlg.AddMask(QStringLiteral("*.BAT"));
        int reloads = 0;
        dlg.RequestReload = [&] { ++reloads; };
        // Set after LoadParams, so that the dialog opens normally and the fault meets the save.
        world.calls().failOn(f.call, nwc::cc::IoError, f.occurrence);
        EXPECT_FALSE(dlg.AcceptParams(ParamsUnc));
        EXPECT_EQ(reloads, 0);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
        EXPECT_EQ(OnDisk("SYSTEM/MULA.DAT"), before) << "the agent's file is whole";
    }
}

TEST_F(MulaWorldTest, MasksAreUniqueWithoutRegardToCase)
{
    TParamsDlg dlg(ref, nullptr);
    dlg.LoadParams(ParamsUnc);
    ASSERT_EQ(Children(dlg.Protected), QStringList{QStringLiteral("*.EXE")});
    EXPECT_FALSE(dlg.AddMask(QStringLiteral("*.exe")));
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Mask allready exists")});
    EXPECT_EQ(dlg.ParamTree->currentItem(), dlg.Protected->child(0));
    // The blanks around the mask are dropped but its lower case stays, which the second edit below
    // relies on.
    EXPECT_TRUE(dlg.AddMask(QStringLiteral("  *.com ")));
    EXPECT_EQ(Children(dlg.Protected),
              (QStringList{QStringLiteral("*.EXE"), QStringLiteral("*.com")}));

    QTreeWidgetItem *exe = dlg.Protected->child(0);
    // The rows build on each other. The first leaves the entry as *.exe, and the other two must
    // return to that text and not to the original *.EXE; the second collides with the *.com added
    // above.
    const struct
    {
        const char *name;
        QString text;
        bool stands;
        QString after;
    } edits[] = {
        {"a case variant of itself", QStringLiteral("*.exe"), true, QStringLiteral("*.exe")},
        {"another mask's text", QStringLiteral("*.COM"), false, QStringLiteral("*.exe")},
        {"empty", QStringLiteral("  "), false, QStringLiteral("*.exe")},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.name);
        const QString old = exe->text(0);
        // With signals on, setText would run EditEnded through itemChanged before the direct call
        // below, and the call would then judge text that was already settled.
        const QSignalBlocker asTheEditorLeavesIt(dlg.ParamTree);
        exe->setText(0, e.text);
        EXPECT_EQ(dlg.EditEnded(exe, old), e.stands);
        EXPECT_EQ(exe->text(0), e.after);
    }
}

TEST_F(MulaWorldTest, ExceptionsAreFilesOfTheCurrentServer)
{
    world.server("FS2", 5, 0, "ORVEK", "O=ORVEK").dir("FS2", "SYS:PUBLIC");
    const nwc::ConnRef fs2 = world.login("FS2", mula::testing::Admin, "pw");
    {
        // P: leads to SYS:PUBLIC on FS1 and Q: to the same folder on FS2, so the drive cases
        // differ only in their server. The handles are needed just for the mapping.
        const nw::ConnHandleScope onFs1(ref), onFs2(fs2);
        ASSERT_EQ(world.client().workstationFiles().mapDrive(u'P', onFs1.Handle(), "SYS:PUBLIC"),
                  nwc::cc::Success);
        ASSERT_EQ(world.client().workstationFiles().mapDrive(u'Q', onFs2.Handle(), "SYS:PUBLIC"),
                  nwc::cc::Success);
    }
    // P:\X.EXE becomes SYS:PUBLIC\X.EXE because the drive starts in PUBLIC. The row with the null
    // string is stopped by the blank check before any parsing.
    const struct
    {
        QString path;
        bool ok;
        QString converted;
    } cases[] = {
        {QStringLiteral("\\\\FS1\\SYS\\PUBLIC\\X.EXE"), true, QStringLiteral("SYS:PUBLIC\\X.EXE")},
        {QStringLiteral("\\\\fs1\\SYS\\PUBLIC\\X.EXE"), true, QStringLiteral("SYS:PUBLIC\\X.EXE")},
        {QStringLiteral("\\\\FS2\\SYS\\PUBLIC\\X.EXE"), false, {}},
        {QStringLiteral("P:\\X.EXE"), true, QStringLiteral("SYS:PUBLIC\\X.EXE")},
        {QStringLiteral("Q:\\X.EXE"), false, {}},
        {QStringLiteral("C:\\X.EXE"), false, {}},
        {QString(), false, {}},
    };
    for (const auto &c : cases) {
        QString path = c.path;
        EXPECT_EQ(ToServerPath(ref, path), c.ok) << c.path.toStdString();
        // A refused path must come back exactly as it was given, so the original is expected in
        // that case.
        EXPECT_EQ(path, c.ok ? c.converted : c.path) << c.path.toStdString();
    }
    TParamsDlg dlg(ref, nullptr);
    dlg.LoadParams(ParamsUnc);
    EXPECT_FALSE(dlg.AddException(QStringLiteral("\\\\FS2\\SYS\\PUBLIC\\X.EXE")));
    EXPECT_EQ(Texts().value(0),
              QStringLiteral("The path is invalid. File must be placed on server FS1"));
    EXPECT_TRUE(dlg.AddException(QStringLiteral("\\\\FS1\\SYS\\PUBLIC\\X.EXE")));
    EXPECT_EQ(Children(dlg.Exceptions), QStringList{QStringLiteral("SYS:PUBLIC\\X.EXE")});
}

// Edited masks reach the running agent through the page's reload request.
TEST_F(MulaWorldTest, TheAgentProtectsTheMasksTheDialogSaved)
{
    RunAgent();
    TMulaPage page(nullptr);
    page.SetCurrRef(ref);
    ASSERT_TRUE(page.Refresh(false).Ok());
    page.SetProtectionState(nwc::mula::StateProtecting);
    // The agent is already protecting, yet this write succeeds because no mask covers *.TXT so
    // far. It shows that the refusal of B.TXT below comes from the mask the dialog saved.
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\A.TXT"), nwc::cc::Success);

    TParamsDlg dlg(ref, nullptr);
    dlg.RequestReload = [&] { page.RequestParamsReload(); };
    dlg.LoadParams(ParamsUnc);
    ASSERT_TRUE(dlg.AddMask(QStringLiteral("*.TXT")));
    ASSERT_TRUE(dlg.AcceptParams(ParamsUnc));
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\B.TXT"), lab::server::blocker::WriteRefused);
    // The reload must bring in the new masks without losing the state that was set through the
    // page.
    EXPECT_EQ(page.GetProtectionState(), nwc::mula::StateProtecting);
}

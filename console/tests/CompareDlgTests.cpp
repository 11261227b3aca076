// The comparison and stored-configuration dialogs: their decisions as tables (version texts, the
// servers offered for a base, report rows), and the dialogs on the default lab network: FS1
// stored, a module loaded and a value changed on FS1, the comparison showing both; FS1 as base
// offering no server of its version and saying which versions the others run; a server that
// cannot be reached named as such, not reported as lacking every module; stored configurations
// renamed and deleted. Pictures of both dialogs at 100% and 200%.

#include "console/CompareRules.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uCompareDlg.h"
#include "console/uStoredConfigDlg.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/uSetCmd.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>

namespace {

// The module a test loads: version 2.05C of March 4, 2001.
lab::server::ModuleHeader AcmeHeader()
{
    lab::server::ModuleHeader header;
    header.name = QStringLiteral("ACMEBKUP.NLM");
    header.description = QStringLiteral("Acme Backup Agent");
    header.majorVersion = 2;
    header.minorVersion = 5;
    // Revision 3 is the third letter, so 2, 5 and 3 are shown as 2.05C in the comparison below.
    header.revision = 3;
    header.date = QDate(2001, 3, 4);
    return header;
}

using namespace console;

// A fixed locale keeps the rule tests independent of the machine's settings. The dialog tests
// compare with QLocale() instead, since the dialogs format with the default locale.
const QLocale English(QLocale::English, QLocale::UnitedStates);

// Version is the major number times 100 plus the minor, so 411 stands for 4.11, and 0 for a base
// without a version. Ref is given for server bases where the test needs the base told apart from
// the servers offered.
TCompareBase Base(TCompareBase::TKind Kind, const QString &Name, int Version,
                  const QString &Comment = {}, nwc::ConnRef Ref = 0)
{
    TCompareBase base;
    base.Kind = Kind;
    base.Name = Name;
    base.Version = Version;
    base.Comment = Comment;
    base.Ref = Ref;
    return base;
}

TEST(CompareRules, VersionTextsCarryTheRevisionLetterAndTheDate)
{
    // The expected date goes through the same locale and format as the code under test, so the
    // table does not depend on how Qt lays out a short date.
    const QString date = English.toString(QDate(1999, 6, 21), QLocale::ShortFormat);
    // The first two digits after the point are the minor version, the next two the revision:
    // 4.1103 is 4.11 with revision 3, hence C, and 5.0026 ends at Z. A short fraction is filled up
    // on the right, so 4.1 reads as 4.10, not 4.01.
    const struct
    {
        const char *text;
        QString shown;
    } cases[] = {
        {"4.1103,06/21/1999,Monitor", "4.11C " + date}, {"4.10,06/21/1999,x", "4.10 " + date},
        {"4.1,06/21/1999,x", "4.10 " + date},           {"5.0001,06/21/1999,x", "5.00A " + date},
        {"5.0026,06/21/1999,x", "5.00Z " + date},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatVersionDate(QLatin1String(c.text), English), c.shown) << c.text;
    // February 30 does not exist. The text is refused with an exception rather than shown with an
    // empty date, and the test of the damaged stored base depends on that.
    EXPECT_THROW(FormatVersionDate("4.11,02/30/1999,x", English), nw::EConvertError);
}

TEST(CompareRules, ServersOfTheBasesVersionAreOfferedButTheBaseServerItself)
{
    // Each entry is name, version and connection. The results in the table are positions in this
    // list, not connections: {1, 2} means FS2 and FS3.
    const QList<TAttachedServer> servers{
        {"FS1", 500, 1}, {"FS2", 411, 2}, {"FS3", 411, 3}, {"FS4", 456, 4}};
    // Versions must match exactly, and version 0 matches nothing. The server base is spelled "fs2"
    // in lower case and must still be recognised as FS2, leaving only FS3 at position 2. Versions
    // are whole numbers because 4.56 has no exact binary form, and cutting off 4.56 times 100 can
    // give 455.
    const struct
    {
        const char *why;
        TCompareBase base;
        QList<int> offered;
    } cases[] = {
        {"a stored base: its source server too",
         Base(TCompareBase::Stored, "FS2 v4.11", 411),
         {1, 2}},
        {"a server base: not itself", Base(TCompareBase::Server, "fs2", 411, {}, 2), {2}},
        {"a lone server of its version", Base(TCompareBase::Server, "FS1", 500, {}, 1), {}},
        {"a stored file without a version", Base(TCompareBase::Stored, "old", 0), {}},
        {"4.56, a version a float would miss", Base(TCompareBase::Stored, "x", 456), {3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OfferedServers(c.base, servers), c.offered) << c.why;

    // The text lists what the other servers run but leaves out the base itself, which would only
    // repeat the version already named. A base without a version gets a text of its own, as there
    // is nothing to compare the servers with.
    const QString lone = NoServersText(Base(TCompareBase::Server, "FS1", 500, {}, 1), servers);
    EXPECT_TRUE(lone.contains("NetWare 5.00")) << lone.toStdString();
    EXPECT_TRUE(lone.contains("FS2 runs 4.11")) << lone.toStdString();
    EXPECT_FALSE(lone.contains("FS1 runs")) << lone.toStdString();
    EXPECT_TRUE(NoServersText(Base(TCompareBase::Stored, "old", 0), servers)
                    .contains("no NetWare "
                              "version"));
    EXPECT_EQ(BaseDescription(Base(TCompareBase::Server, "FS2", 411)), "NetWare 4.11");
    EXPECT_EQ(BaseDescription(Base(TCompareBase::Stored, "x", 411, "saved by ADMIN")),
              "saved by ADMIN");
}

TEST(CompareRules, RowsShowWhatTheServerHasAgainstWhatTheBaseHas)
{
    // Module entries read name=version,date,description and parameters name=value. The base is
    // needed beside the result because the result holds only the server's side of a changed entry.
    nw::TCompareSet base;
    base.Modules = {"CLIB.NLM=4.1100,06/21/1999,C Library", "GONE.NLM=1.0000,01/01/1998,Gone"};
    base.SetLines = {"A=1", "ONLYBASE=3"};
    nw::TCompareResult result;
    result.ServerName = "FS2";
    // NewerModules mixes two cases that the rows must separate by looking into the base: CLIB.NLM
    // is there with 4.1100 and becomes "Newer", while NEW.NLM is not and becomes "Additional" with
    // an empty base column.
    result.NewerModules = {"CLIB.NLM=4.1103,06/21/1999,C Library",
                           "NEW.NLM=2.0000,01/01/2001,Added one"};
    result.MissingModules = {"GONE.NLM=1.0000,01/01/1998,Gone"};
    // A is 1 in the base and 2 here, so its row shows both values; ONLYSERVER has no base value
    // and leaves that column empty. ONLYBASE gives no row, since rows come from the result's
    // entries and not from the base's.
    result.ChangedSets = {"A=2", "ONLYSERVER=4"};
    const auto d = [](int y, int m, int day) {
        return English.toString(QDate(y, m, day), QLocale::ShortFormat);
    };
    QList<QStringList> rows;
    for (const TModuleRow &row : ModuleRows(result, base, English))
        rows << row.Fields();
    // The last two columns are the server's version and then the base's. A missing module
    // therefore has the first of them empty, an additional one the second.
    EXPECT_EQ(rows, (QList<QStringList>{
                        {"Newer", "FS2", "CLIB.NLM", "C Library", "4.11C " + d(1999, 6, 21),
                         "4.11 " + d(1999, 6, 21)},
                        {"Additional", "FS2", "NEW.NLM", "Added one", "2.00 " + d(2001, 1, 1), ""},
                        {"Missing", "FS2", "GONE.NLM", "Gone", "", "1.00 " + d(1998, 1, 1)}}));
    QList<QStringList> parameters;
    for (const TParameterRow &row : ParameterRows(result, base))
        parameters << row.Fields();
    EXPECT_EQ(parameters,
              (QList<QStringList>{{"FS2", "A", "2", "1"}, {"FS2", "ONLYSERVER", "4", ""}}));
}

// The default network in the main window, the stored configurations in a folder of the test's.
class CompareDialogs : public console::testing::MainWorldTest
{
protected:
    // Members are initialised before this body runs, so the main window comes up with the folder
    // setting already pointing at the test's own folder.
    CompareDialogs() { Show(); }

    void Picture(QWidget &Widget, const QString &Name)
    {
        // The suffix keeps the run at double scale from overwriting the pictures of the normal
        // run.
        const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
        Widget.show();
        // Pending layout and paint events must be handled first, or the picture could show a half
        // laid out window.
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(Widget, Name + scale).isEmpty())
            << Name.toStdString();
    }
    void AtDoubleScaleToo()
    {
        // The repeated run reaches this call as well; without the check it would start itself
        // again without end. An empty text from the run means that it passed.
        if (!testsupport::atDoubleScale()) {
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
    // FS1's configuration stored under Name through the dialog, as the user types it.
    void StoreCurrent(const QString &Name)
    {
        // The dialog asks for the connection through the callback, which returns the main window's
        // current one, so FS1 has to be selected first.
        Select("FS1");
        TStoredConfigDlg dialog([this] { return form->GetCurrentConnRef(); });
        // Stands in for the question to the user: the name goes out through the reference, and
        // true means the prompt was accepted.
        dialog.SetNamePrompt([Name](QString &Typed) {
            Typed = Name;
            return true;
        });
        dialog.AAdd->trigger();
        // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own
        // checks.
        ASSERT_NE(dialog.CfgList->currentItem(), nullptr);
        EXPECT_EQ(dialog.CfgList->currentItem()->text(0), Name);
    }
    // Gives -1 for an unknown name. As a current row that means no selection in a QListWidget, so
    // a test should assert on the row before using it.
    static int BaseRow(TCompareDlg &Dialog, const QString &Name)
    {
        for (int row = 0; row < Dialog.BaseSetsBox->count(); ++row)
            if (Dialog.BaseSetsBox->item(row)->text() == Name)
                return row;
        return -1;
    }
    // A ticked server gets a star after its name, so a comparison with "FS1*" checks in one step
    // that FS1 is offered and that it is ticked.
    static QStringList Offered(TCompareDlg &Dialog)
    {
        QStringList names;
        for (int row = 0; row < Dialog.ServersList->count(); ++row)
            names << Dialog.ServersList->item(row)->text() +
                         (Dialog.ServersList->item(row)->checkState() == Qt::Checked ? "*" : "");
        return names;
    }

    // Must stay declared before compareFolder, which takes its path. Destruction runs the other
    // way round, so the setting's guard is gone before the folder is removed.
    QTemporaryDir folder;
    nw::ScopedSet compareFolder{nw::SetCompareSetsFolder, folder.path()};
};

TEST_F(CompareDialogs, AModuleLoadedOnFS1SinceItWasStoredShowsAsAdded)
{
    // Stored before the module is loaded and the parameter changed; in the other order the base
    // would already hold both and the comparison would find nothing.
    StoreCurrent("FS1 before");
    world.module("FS1", "ACMEBKUP.NLM", AcmeHeader()).loadAtConsole("FS1", "ACMEBKUP");
    world.setParameter("FS1", "Maximum Packet Receive Buffers", "777");

    TCompareDlg dialog(form.get());
    // The stored configuration stands ahead of the servers and is chosen when the dialog opens.
    ASSERT_EQ(dialog.BaseSetsBox->currentRow(), 0);
    EXPECT_EQ(dialog.BaseSetsBox->item(0)->text(), "FS1 before");
    EXPECT_TRUE(dialog.lbComment->text().contains("ADMIN"))
        << dialog.lbComment->text().toStdString();
    // FS1 alone runs 5.00: offered, ticked, and Analyse ready.
    EXPECT_EQ(Offered(dialog), QStringList({"FS1*"}));
    EXPECT_TRUE(dialog.btnAnalyse->isEnabled());
    // The dialog has not been shown yet, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the button would appear once the dialog does.
    EXPECT_FALSE(dialog.btnBack->isVisibleTo(&dialog));
    Picture(dialog, "compare-base");

    dialog.btnAnalyse->click();
    ASSERT_EQ(dialog.Page(), TCompareDlg::ResultsPage);
    EXPECT_TRUE(dialog.btnBack->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.btnAnalyse->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.lbConfigInfo->text().startsWith("FS1 before ("));
    EXPECT_FALSE(dialog.lbUnreachable->isVisibleTo(&dialog));
    const QString added = "Additional | FS1 | ACMEBKUP.NLM | Acme Backup Agent | 2.05C " +
                          QLocale().toString(QDate(2001, 3, 4), QLocale::ShortFormat);
    // RowCount counts modules, not lines: the grouped view shows three lines for this one row, a
    // server heading, a kind heading and the module, each heading with its count.
    EXPECT_EQ(dialog.ModuleReport->RowCount(), 1);
    EXPECT_EQ(dialog.ModuleReport->ShownLines(),
              QStringList({"FS1 (1)", "  Additional (1)", "    " + added}));
    dialog.ModuleReport->ViewBox->setCurrentText("Ungrouped");
    EXPECT_EQ(dialog.ModuleReport->ShownLines(), QStringList({added}));
    dialog.ModuleReport->ViewBox->setCurrentIndex(0);
    // The former value is read back from the stored set instead of being written here, so the test
    // does not depend on the lab server's default. section('=', 1) takes all that follows the
    // first equals sign.
    EXPECT_EQ(dialog.SetReport->ShownLines(),
              QStringList({"FS1 | Maximum Packet Receive Buffers | 777 | " +
                           nw::TCompareSets()
                               .LoadSet("FS1 before")
                               .SetLines.filter("Maximum Packet Receive Buffers=")
                               .value(0)
                               .section('=', 1)}));
    Picture(dialog, "compare-modules");
    dialog.Notebook->setCurrentIndex(1);
    Picture(dialog, "compare-parameters");
    dialog.btnBack->click();
    EXPECT_EQ(dialog.Page(), TCompareDlg::ConfigPage);
    AtDoubleScaleToo();
}

TEST_F(CompareDialogs, FS1AsBaseOffersNoServerAndSaysWhichVersionsTheOthersRun)
{
    TCompareDlg dialog(form.get());
    // Nothing is stored in this test, so the bases to choose from are the servers themselves.
    const int fs1 = BaseRow(dialog, "FS1");
    ASSERT_GE(fs1, 0);
    dialog.BaseSetsBox->setCurrentRow(fs1);
    EXPECT_EQ(dialog.lbComment->text(), "NetWare 5.00");
    EXPECT_TRUE(Offered(dialog).isEmpty());
    EXPECT_FALSE(dialog.btnAnalyse->isEnabled());
    EXPECT_TRUE(dialog.lbNoServers->text().contains("FS2 runs 4.11"))
        << dialog.lbNoServers->text().toStdString();
    Picture(dialog, "compare-different-versions");
    // FS2 as base: FS1 is no server of its version either.
    dialog.BaseSetsBox->setCurrentRow(BaseRow(dialog, "FS2"));
    // Choosing another base must work out the offer and the note anew: now FS1 is the one named,
    // with its 5.00.
    EXPECT_TRUE(Offered(dialog).isEmpty());
    EXPECT_TRUE(dialog.lbNoServers->text().contains("FS1 runs 5.00"));
    AtDoubleScaleToo();
}

TEST_F(CompareDialogs, AServerThatCannotBeReachedIsNamedAndLeftOutOfTheResults)
{
    StoreCurrent("FS1 before");
    TCompareDlg dialog(form.get());
    // Checked before the fault is set, so that FS1 is known to be ticked and its absence from the
    // results can only come from the analysis.
    ASSERT_EQ(Offered(dialog), QStringList({"FS1*"}));
    // FS1 stops answering between the choice and the analysis.
    world.calls().failAlways("openConnByReference", nwc::cc::InvalidConnection);
    dialog.btnAnalyse->click();
    // Lifted straight after the click, so that the checks and the teardown run with a server that
    // answers.
    world.calls().clearFaults();
    ASSERT_EQ(dialog.Page(), TCompareDlg::ResultsPage);
    EXPECT_EQ(dialog.ModuleReport->RowCount(), 0) << "not every module reported missing";
    EXPECT_TRUE(dialog.SetReport->ShownLines().isEmpty());
    EXPECT_TRUE(dialog.lbUnreachable->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.lbUnreachable->text().contains("cannot be reached: FS1"))
        << dialog.lbUnreachable->text().toStdString();
}

TEST_F(CompareDialogs, ADamagedStoredBaseIsToldByNameAndLineAndNothingIsShownAsAResult)
{
    QFile file(QDir(folder.path()).filePath("damaged.cts"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The header is sound and gives version 5.00, so the base is listed and FS1 offered. The
    // impossible date stands in the sixth line, counting the blank one before [NLM], which is the
    // number the message must give.
    file.write("[Header]\r\nVersion=5.00\r\nComment=by hand\r\n\r\n[NLM]\r\n"
               "CLIB.NLM=5.00,02/30/2000,C Library\r\n");
    file.close();
    TCompareDlg dialog(form.get());
    ASSERT_EQ(dialog.BaseSetsBox->item(0)->text(), "damaged");
    ASSERT_EQ(Offered(dialog), QStringList({"FS1*"}));
    dialog.btnAnalyse->click();
    EXPECT_EQ(dialog.Page(), TCompareDlg::ConfigPage);
    // Exactly one message in all, so opening the dialog and listing the damaged file raised none;
    // the module lines are judged when the analysis needs them.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().Kind, platform::MessageKind::Error);
    EXPECT_TRUE(boxes.front().Text.contains("damaged.cts")) << boxes.front().Text.toStdString();
    EXPECT_TRUE(boxes.front().Text.contains("line 6")) << boxes.front().Text.toStdString();
    EXPECT_EQ(dialog.ModuleReport->RowCount(), 0);
}

TEST_F(CompareDialogs, StoredConfigurationsAreRenamedAndDeletedOrTheRefusalTold)
{
    StoreCurrent("FS1 before");
    StoreCurrent("second");
    TStoredConfigDlg dialog([this] { return form->GetCurrentConnRef(); }, form.get());
    ASSERT_EQ(dialog.CfgList->topLevelItemCount(), 2);
    QTreeWidgetItem *first = dialog.CfgList->topLevelItem(0);
    EXPECT_EQ(first->text(0), "FS1 before");
    EXPECT_TRUE(first->text(1).contains("ADMIN"));
    // The version goes through the locale, so the decimal sign may be a comma.
    EXPECT_EQ(first->text(2), QLocale().toString(5.0, 'f', 2));
    EXPECT_FALSE(dialog.EmptyNote->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.FolderNote->text().contains(QDir::toNativeSeparators(folder.path())));
    Picture(dialog, "stored-configurations");

    // A name that would leave the folder, and one taken: told, the old name shown again.
    for (const char *bad : {"../outside", "second"}) {
        boxes.clear();
        // Setting the text raises the tree's itemChanged signal just as an edit by the user does.
        // Putting the old name back changes the item once more, and the single box expected below
        // shows that this is not taken for another rename.
        first->setText(0, QLatin1String(bad));
        EXPECT_EQ(first->text(0), "FS1 before") << bad;
        ASSERT_EQ(boxes.size(), 1u) << bad;
        EXPECT_TRUE(boxes.front().Text.startsWith("Can't rename file")) << bad;
    }
    boxes.clear();
    first->setText(0, "renamed");
    EXPECT_TRUE(boxes.empty());
    // Asks a new TCompareSets rather than the dialog's list, to see that the rename reached the
    // stored files.
    EXPECT_EQ(nw::TCompareSets().ListNames(), QStringList({"renamed", "second"}));

    // Delete asks; No keeps it, Yes removes file and row.
    dialog.CfgList->setCurrentItem(first);
    answers = {platform::MessageAnswer::No};
    dialog.ADel->trigger();
    EXPECT_EQ(dialog.CfgList->topLevelItemCount(), 2);
    answers = {platform::MessageAnswer::Yes};
    // The row goes with the file, so the pointer first must not be used after this; the rest takes
    // the remaining row from the list.
    dialog.ADel->trigger();
    EXPECT_EQ(dialog.CfgList->topLevelItemCount(), 1);
    EXPECT_EQ(nw::TCompareSets().ListNames(), QStringList({"second"}));
    dialog.CfgList->setCurrentItem(dialog.CfgList->topLevelItem(0));
    answers = {platform::MessageAnswer::Yes};
    dialog.ADel->trigger();
    EXPECT_TRUE(dialog.EmptyNote->isVisibleTo(&dialog));
    Picture(dialog, "stored-configurations-empty");
    AtDoubleScaleToo();
}

TEST_F(CompareDialogs, TheAdvancedMenuOpensBothDialogs)
{
    // Found by object name, so renaming either action in the form makes these lookups return null.
    auto *stored = form->findChild<QAction *>("Storedconfigurations1");
    auto *analyse = form->findChild<QAction *>("mm_Analyse");
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(analyse, nullptr);
    bool storedShown = false;
    bool compareShown = false;
    // The callback has to be in place before trigger() brings the dialog up, and reject() closes
    // it again so that the test can go on.
    console::testing::WhenShown<TStoredConfigDlg>([&](TStoredConfigDlg &Dialog) {
        storedShown = true;
        Dialog.reject();
    });
    stored->trigger();
    console::testing::WhenShown<TCompareDlg>([&](TCompareDlg &Dialog) {
        compareShown = true;
        EXPECT_EQ(Dialog.windowTitle(), "Compare Analysis");
        Dialog.reject();
    });
    analyse->trigger();
    // If a dialog never appeared, its callback would not run and nothing in it could fail; the
    // flags catch that.
    EXPECT_TRUE(storedShown);
    EXPECT_TRUE(compareShown);
}

} // namespace

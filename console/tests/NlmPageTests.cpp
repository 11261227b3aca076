// The NLM page in the main window on the default lab network: the module list with and without
// patches, a module's details read once, unloading (also refused), reloading (also when the load
// step fails), the timed refresh, a server before 4.02; and the main window's Load/Execute and
// Unload commands with their dialogs.
#include "console/FNLMPage.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uNLMLoadDlg.h"
#include "console/uNLMUnloadDlg.h"
#include "nw/NwClient.h"
#include "nw/uServ.h"
#include "nw/widgets/ComboBox98.h"

#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QLocale>
#include <QtCore/QSortFilterProxyModel>
#include <QtCore/QTimer>
#include <QtGui/QStandardItemModel>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <functional>

namespace {

using console::testing::WhenShown;

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;
using platform::MessageAnswer;
using platform::MessageKind;

// The image sizes stay at the header type's defaults; a test that needs certain sizes sets them on
// the result before it hands the header to the world.
lab::server::ModuleHeader Header(const char *Description, const char *Copyright, int Major,
                                 int Minor, std::uint32_t Flags = 0)
{
    lab::server::ModuleHeader header;
    header.description = QString::fromLatin1(Description);
    header.copyright = QString::fromLatin1(Copyright);
    header.majorVersion = std::uint32_t(Major);
    header.minorVersion = std::uint32_t(Minor);
    header.flags = Flags;
    return header;
}

// The tests change the scripted server through the world and look at the page through its own
// accessors. A change made in the world does not reach the page until the page reads again. The
// message boxes shown are collected in boxes, and answers holds the replies to give.
class NlmPage : public MainWorldTest
{
protected:
    // This runs before a test opens the window, so the first reading of the list already finds the
    // three modules. Each is first made known as a file and then loaded, and the file stays behind
    // when a test unloads the module, which is what lets it be loaded again.
    NlmPage()
    {
        // A module of another maker, a patch and a module that will not go.
        world
            .module("FS1", "ACMEBKUP.NLM",
                    Header("Acme Backup Agent", "(C) Acme Software 2001", 2, 5))
            .loadAtConsole("FS1", "ACMEBKUP")
            .module("FS1", "SRVFX.NLM",
                    Header("Server Patch Module", "(C) Copyright 2000 Novell, Inc.", 5, 0))
            .loadAtConsole("FS1", "SRVFX")
            .module("FS1", "STUCK.NLM",
                    Header("Stays", "(C) Copyright 2000 Novell, Inc.", 1, 0,
                           lab::server::ModuleRefusesUnload))
            .loadAtConsole("FS1", "STUCK");
    }

    // The window on FS1 at the NLM page.
    TNlmListForm &Open()
    {
        // The server is selected before the page, since the page lists the modules of the current
        // server. The events are then worked off so that callers find the page shown and filled.
        TMainForm &form = Show();
        Select("FS1");
        form.SelectPage(pgLoadedNLM);
        QApplication::processEvents();
        auto *page = form.findChild<TNlmListForm *>();
        EXPECT_TRUE(page && page->isVisible());
        return *page;
    }

    // Read through the sort model, so the names come in the order shown and without the rows the
    // patch switch hides.
    static QStringList Names(TNlmListForm &Page)
    {
        QStringList names;
        for (int row = 0; row < Page.SortModel().rowCount(); ++row)
            names << Page.SortModel().index(row, 0).data().toString();
        return names;
    }
    // Gives the name cell of the row, or an invalid index when the module is not shown, be it gone
    // or filtered out. The index holds just until the list changes, so the tests look it up anew
    // after each command.
    static QModelIndex Row(TNlmListForm &Page, const QString &Name)
    {
        for (int row = 0; row < Page.SortModel().rowCount(); ++row)
            if (Page.SortModel().index(row, 0).data().toString() == Name)
                return Page.SortModel().index(row, 0);
        return {};
    }
    void Choose(TNlmListForm &Page, const QString &Name)
    {
        const QModelIndex index = Row(Page, Name);
        // A failed ASSERT leaves this helper but not the test that called it, so the name is
        // printed to show which choice went wrong.
        ASSERT_TRUE(index.isValid()) << Name.toStdString();
        Page.NLMList().setCurrentIndex(index);
        QApplication::processEvents();
    }
    bool Loaded(const QString &Name)
    {
        // Asks the server's own table and not the page, so a row that was merely removed from the
        // view does not pass for an unloaded module. The name must match whole, capitals and
        // extension included.
        const QList<lab::server::modules::Module> table = world.moduleTable("FS1");
        return std::any_of(table.cbegin(), table.cend(),
                           [&](const auto &module) { return module.fileName == Name; });
    }
};

TEST_F(NlmPage, ListsTheModulesWithAndWithoutPatches)
{
    TNlmListForm &page = Open();
    const QStringList all = Names(page);
    EXPECT_TRUE(all.contains("ACMEBKUP.NLM"));
    EXPECT_TRUE(all.contains("SRVFX.NLM"));
    // The count covers the rows shown, not the modules loaded; it is compared again through the
    // header once the patches are hidden.
    EXPECT_EQ(page.ModuleCount(), all.size());
    EXPECT_EQ(page.Header().text(), NlmCountHeader(int(all.size())));
    EXPECT_TRUE(page.Header().text().startsWith("         "));
    // Sorted by name, the first selected; the details below.
    QStringList sorted = all;
    // The order ignores case, so the expected list is sorted the same way; a plain sort would put
    // all capitals before small letters.
    std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(all, sorted);
    EXPECT_EQ(page.NLMList().currentIndex().row(), 0);
    EXPECT_TRUE(page.NlmInfoPanel().isVisible());
    // The columns as they are offered, the name and the type wider where their texts need it;
    // the other maker's module in blue, the others not.
    const QHeaderView *header = page.NLMList().header();
    const int widths[] = {120, 80, 80, 250, 250, 70};
    for (int i = 0; i < TNlmListForm::colCount; ++i) {
        // These two columns may grow with their texts, so just a lower bound holds for them; the
        // others must keep their exact width.
        if (i == TNlmListForm::colName || i == TNlmListForm::colType)
            EXPECT_GE(header->sectionSize(i), widths[i]) << i;
        else
            EXPECT_EQ(header->sectionSize(i), widths[i]) << i;
    }
    EXPECT_TRUE(header->isSortIndicatorShown());
    const QModelIndex acme = Row(page, "ACMEBKUP.NLM");
    // The minor version is filled up to two digits and a blank follows: major 2 and minor 5 give
    // "2.05 ".
    EXPECT_EQ(acme.siblingAtColumn(1).data().toString(), "2.05 ");
    EXPECT_EQ(acme.siblingAtColumn(3).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(0, 0, 255));
    // No colour at all is given for this row, rather than black, so the view draws it in its usual
    // text colour.
    EXPECT_FALSE(Row(page, "SRVFX.NLM").data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(Row(page, "SRVFX.NLM").siblingAtColumn(TNlmListForm::colType).data().toString(),
              "PATCH");
    // The Modules menu joins the window's while the page is current.
    EXPECT_TRUE(page.mm_ShowPatches->isChecked());

    // Counted while the patches are still shown, since the rows are out of reach of the sort model
    // afterwards.
    int patches = 0;
    for (int row = 0; row < page.SortModel().rowCount(); ++row)
        patches += page.SortModel().index(row, TNlmListForm::colType).data() == "PATCH";
    // Without at least one patch the size check after the switch would prove nothing.
    EXPECT_GE(patches, 1);

    page.mm_ShowPatches->trigger();
    EXPECT_FALSE(page.mm_ShowPatches->isChecked());
    const QStringList without = Names(page);
    EXPECT_FALSE(without.contains("SRVFX.NLM"));
    EXPECT_TRUE(without.contains("ACMEBKUP.NLM"));
    EXPECT_EQ(without.size(), all.size() - patches);
    // The header follows the filter: it states the modules still shown, not those loaded.
    EXPECT_EQ(page.Header().text(), NlmCountHeader(int(without.size())));
    // The main window takes commands again after every reading.
    EXPECT_TRUE(form->isEnabled());
}

// The file names and the types are short and known: none is cut ("CALNLM32.N...",
// "LAN DRI..."), however narrow the columns were kept.
TEST_F(NlmPage, NamesAndTypesAreShownWhole)
{
    {
        TNlmListForm &page = Open();
        // Far too narrow on purpose. The window is then destroyed, so that the next one starts
        // from what was kept of these widths. The inner block ends the reference to the page along
        // with it.
        page.NLMList().setColumnWidth(TNlmListForm::colName, 40);
        page.NLMList().setColumnWidth(TNlmListForm::colType, 30);
        form.reset();
    }
    TNlmListForm &page = Open();
    QTreeView &list = page.NLMList();
    // These two make sure that a long file name and a long type are in the list; without them the
    // width check could pass on short texts alone.
    ASSERT_TRUE(Row(page, "CALNLM32.NLM").isValid());
    ASSERT_FALSE(page.SortModel()
                     .match(page.SortModel().index(0, TNlmListForm::colType), Qt::DisplayRole,
                            "LAN DRIVER", 1, Qt::MatchExactly)
                     .isEmpty());
    for (const int column : {int(TNlmListForm::colName), int(TNlmListForm::colType)}) {
        // The option takes the list's font and icon size, so the delegate's size hint is the width
        // the cell needs when drawn in this very list.
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.decorationSize = list.iconSize();
        for (int row = 0; row < page.SortModel().rowCount(); ++row) {
            const QModelIndex index = page.SortModel().index(row, column);
            EXPECT_GE(list.columnWidth(column),
                      list.itemDelegate()->sizeHint(option, index).width())
                << index.data().toString().toStdString();
        }
    }
}

TEST_F(NlmPage, DetailsAreReadOnceAndAgainWhenMemoryIsAskedFor)
{
    TNlmListForm &page = Open();
    Choose(page, "ACMEBKUP.NLM");
    EXPECT_EQ(page.NlmName().text(), "ACMEBKUP.NLM");
    EXPECT_EQ(page.NlmType().text(), "NLM");
    // Taken after the module was chosen, so its first reading is already in the numbers and any
    // further one shows as a difference.
    const int reads = world.calls().count("getModuleInfo");
    const int tagReads = world.calls().count("getModuleResourceTags");
    // The same module again, through another cell of its row: nothing is read.
    page.NLMList().setCurrentIndex(Row(page, "ACMEBKUP.NLM").siblingAtColumn(3));
    QApplication::processEvents();
    EXPECT_EQ(world.calls().count("getModuleInfo"), reads);
    EXPECT_EQ(world.calls().count("getModuleResourceTags"), tagReads);
    // Ticking "Memory Requirements" reads the module again; clearing it hides the figures.
    const bool ticked = page.ShowMemRequirements().isChecked();
    // The switch may start either way, so it is brought to cleared first. The later check for
    // exactly one more reading then also proves that clearing it read nothing.
    if (ticked)
        page.ShowMemRequirements().click();
    EXPECT_FALSE(page.CodeInfoPanel().isVisible());
    EXPECT_FALSE(page.NotAvailable().isVisible());
    page.ShowMemRequirements().click();
    EXPECT_EQ(world.calls().count("getModuleInfo"), reads + 1);
    // Exactly one of the two is shown: the figures when the module's file was found, the notice
    // when it was not.
    EXPECT_TRUE(page.CodeInfoPanel().isVisible() != page.NotAvailable().isVisible());
}

TEST_F(NlmPage, MemoryFiguresComeFromTheModuleFileAlongTheSearchPaths)
{
    // A data size of 0 is the case in which the pie leaves out the data slice although the file
    // was found.
    lab::server::ModuleHeader noData = Header("Code only", "(C) Acme Software 2001", 1, 0);
    noData.codeImageSize = 8192;
    noData.dataImageSize = 0;
    world.module("FS1", "NODATA.NLM", noData).loadAtConsole("FS1", "NODATA");
    TNlmListForm &page = Open();
    // The figures are shown just while the switch is on, and its first state is not taken for
    // granted.
    if (!page.ShowMemRequirements().isChecked())
        page.ShowMemRequirements().click();
    // The expected texts must be grouped as the page groups them; where the locale has no group
    // separator a comma stands in.
    const QChar separator = QLocale().groupSeparator().isEmpty()
                                ? QLatin1Char(',')
                                : QLocale().groupSeparator().front();
    struct TCase
    {
        const char *Module;
        const char *File; // where the module's file is, empty: nowhere the page looks
        bool DataSlice;
    };
    const TCase cases[] = {
        {"MONITOR.NLM", "\\\\FS1\\SYS\\SYSTEM\\MONITOR.NLM", true},
        // On the server's second search path.
        {"JVM.NLM", "\\\\FS1\\SYS\\JAVA\\BIN\\JVM.NLM", true},
        // Loaded from a folder that is no search path.
        {"PRNAUDIT.NLM", "", false},
        {"NODATA.NLM", "\\\\FS1\\SYS\\SYSTEM\\NODATA.NLM", false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Module);
        Choose(page, QString::fromLatin1(c.Module));
        EXPECT_EQ(page.NlmName().text(), c.Module);
        // No file, no figures: the notice takes their place, and with no header to compare with
        // the rest of the loop is skipped.
        if (QString::fromLatin1(c.File).isEmpty()) {
            EXPECT_TRUE(page.NotAvailable().isVisible());
            EXPECT_EQ(page.NotAvailable().text(), "Information not available");
            EXPECT_FALSE(page.CodeInfoPanel().isVisible());
            continue;
        }
        ASSERT_TRUE(page.CodeInfoPanel().isVisible());
        EXPECT_FALSE(page.NotAvailable().isVisible());
        // The sizes the file's header states.
        QByteArray file;
        ASSERT_EQ(nw::NWClient().workstationFiles().readFile(QString::fromLatin1(c.File), file), 0);
        // The expected sizes come from the lab's own header reader and not from the page's rules,
        // so a wrong offset in those would not go unnoticed.
        const std::optional<lab::server::ModuleHeader> header = lab::server::readModuleHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(page.Figure(TMemorySliceKind::Code).text(),
                  MemoryFigureText(header->codeImageSize, separator));
        EXPECT_EQ(page.Figure(TMemorySliceKind::Data).text(),
                  MemoryFigureText(header->dataImageSize, separator));
        // Dynamic: what the module keeps for its next allocations and its memory tags.
        nwc::ModuleInfo info;
        {
            nw::ConnHandleScope handle(form->GetCurrentConnRef());
            // The module's number is kept in the row under a role of its own, as the server is
            // asked by number and not by name.
            ASSERT_EQ(nw::NWClient().serverManagement().getModuleInfo(
                          handle.Handle(),
                          Row(page, c.Module).data(TNlmListForm::ModuleNumberRole).toUInt(), info),
                      0);
        }
        // The free bytes the server reports are the start; each listed tag whose description holds
        // "Memory" adds its count. With 1000 free bytes and tags of 4096 and 100 it would come to
        // 5196.
        std::uint64_t dynamic = info.allocAvailableBytes;
        for (int i = 0; i < page.TagList().topLevelItemCount(); ++i) {
            const QTreeWidgetItem *row = page.TagList().topLevelItem(i);
            // The counts are read back from the cells, so the separators have to go first: a text
            // such as "4,096" would not convert and would count as 0.
            if (row->text(0).contains("Memory"))
                dynamic += row->text(1).remove(separator).toULongLong();
        }
        EXPECT_EQ(page.Figure(TMemorySliceKind::Dynamic).text(),
                  MemoryFigureText(dynamic, separator));
        EXPECT_EQ(
            page.TotalFigure().text(),
            MemoryFigureText(header->codeImageSize + std::uint64_t(header->dataImageSize) + dynamic,
                             separator));
        bool dataSlice = false;
        // Each slice carries its kind as a property, so the data slice is found whatever its place
        // in the pie.
        for (const QPieSlice *slice : page.MemSeries().slices()) {
            dataSlice |= slice->property("Kind").toInt() == int(TMemorySliceKind::Data);
            EXPECT_TRUE(slice->label().contains(" KB (")) << slice->label().toStdString();
        }
        EXPECT_EQ(dataSlice, c.DataSlice);
        // Where the pie has no data slice the share beside the data figure is empty as well, while
        // the figure itself still reads 0.
        EXPECT_EQ(page.Share(TMemorySliceKind::Data).text().isEmpty(), !c.DataSlice);
        EXPECT_TRUE(page.Share(TMemorySliceKind::Code).text().endsWith(" %)"));
    }
    // A module of the server holds resources: its tags are listed.
    Choose(page, "MONITOR.NLM");
    EXPECT_GT(page.TagList().topLevelItemCount(), 0);
}

TEST_F(NlmPage, UnloadsTheSelectedModuleAfterAsking)
{
    TNlmListForm &page = Open();
    const int count = page.ModuleCount();
    Choose(page, "ACMEBKUP.NLM");
    // The first round declines: the module must stay loaded, and the question must be the one box
    // shown.
    answers = {MessageAnswer::No};
    page.aUnload->trigger();
    EXPECT_TRUE(Loaded("ACMEBKUP.NLM"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, MessageKind::Confirmation);
    EXPECT_EQ(boxes[0].Text, "Do you want to unload module: ACMEBKUP.NLM?");

    answers = {MessageAnswer::Yes};
    page.aUnload->trigger();
    EXPECT_FALSE(Loaded("ACMEBKUP.NLM"));
    EXPECT_FALSE(Row(page, "ACMEBKUP.NLM").isValid());
    EXPECT_EQ(page.ModuleCount(), count - 1);
    EXPECT_EQ(page.Header().text(), NlmCountHeader(count - 1));
    // The boxes were not cleared in between, so two means one question for each round and no error
    // after the second.
    EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(NlmPage, AModuleThatRefusesToGoStaysListed)
{
    TNlmListForm &page = Open();
    const int count = page.ModuleCount();
    // Reloading begins with unloading, so a module that refuses to go ends both commands with the
    // same message.
    for (QAction *command : {page.aUnload, page.aReload}) {
        SCOPED_TRACE(command->objectName().toStdString());
        Choose(page, "STUCK.NLM");
        boxes.clear();
        answers = {MessageAnswer::Yes};
        command->trigger();
        // The question comes first and the error second. A reload that went on to its load step
        // after the refusal could add a third box.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].Kind, MessageKind::Error);
        EXPECT_EQ(boxes[1].Text, "Unable to unload module\rSTUCK.NLM");
        EXPECT_TRUE(Row(page, "STUCK.NLM").isValid());
        EXPECT_EQ(page.ModuleCount(), count);
    }
}

TEST_F(NlmPage, ReloadsAModuleAndRemovesItWhenItDoesNotComeBack)
{
    TNlmListForm &page = Open();
    const int count = page.ModuleCount();
    Choose(page, "ACMEBKUP.NLM");
    // The size of the server's table before the reload; the same size afterwards shows that the
    // module came back once and not twice.
    const std::uint32_t before = world.moduleTable("FS1").size();
    answers = {MessageAnswer::Yes};
    page.aReload->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Text, "Do you want to reload module: ACMEBKUP.NLM?");
    EXPECT_TRUE(Loaded("ACMEBKUP.NLM"));
    EXPECT_EQ(world.moduleTable("FS1").size(), before);
    // The module is a new entry on the server after the reload, yet the selection stays with its
    // name.
    EXPECT_EQ(page.SelectedModule(), "ACMEBKUP.NLM");
    EXPECT_EQ(page.ModuleCount(), count);

    // The UPS monitor's file was damaged after it was loaded: it unloads and cannot load again,
    // and its row goes.
    Choose(page, "UPSMON.NLM");
    boxes.clear();
    answers = {MessageAnswer::Yes};
    page.aReload->trigger();
    // The question, then the error of the load step. The unload step has succeeded by then, which
    // is why the row has to go although the command failed.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].Kind, MessageKind::Error);
    EXPECT_EQ(boxes[1].Text, "Unable to load module\rUPSMON.NLM");
    EXPECT_FALSE(Loaded("UPSMON.NLM"));
    EXPECT_FALSE(Row(page, "UPSMON.NLM").isValid());
    EXPECT_EQ(page.ModuleCount(), count - 1);
    EXPECT_EQ(page.Header().text(), NlmCountHeader(count - 1));
}

TEST_F(NlmPage, OnlyAnAskedForRefreshReadsTheListAgain)
{
    TNlmListForm &page = Open();
    // Unloaded behind the page's back, so the page goes on showing a row that is out of date until
    // it reads the list again.
    world.unloadModule("FS1", "ACMEBKUP.NLM");
    const int lists = world.calls().count("getLoadedModuleList");
    // The argument marks the timed refresh: it sends no list request and leaves the stale row
    // where it is.
    page.Refresh(true);
    EXPECT_EQ(world.calls().count("getLoadedModuleList"), lists);
    EXPECT_TRUE(Row(page, "ACMEBKUP.NLM").isValid());
    page.Refresh(false);
    // Just more requests than before are asked for, as the test does not fix how many one reading
    // of the list takes.
    EXPECT_GT(world.calls().count("getLoadedModuleList"), lists);
    EXPECT_FALSE(Row(page, "ACMEBKUP.NLM").isValid());
}

TEST_F(NlmPage, AServerBefore402TellsNothingOfItsModules)
{
    // Opened on FS1 first, so the page is full and the checks at the end show that it was emptied,
    // not that it never held anything.
    TNlmListForm &page = Open();
    // The window leaves the page for a server that cannot list modules; asked anyway, the page
    // stays empty.
    world.login("LEGACY", "SUPERVISOR", "nodewarden");
    Select("LEGACY");
    ASSERT_EQ(form->GetCurrentServerName(), "LEGACY");
    EXPECT_NE(form->Controller().CurrentPage(), pgLoadedNLM);
    const int lists = world.calls().count("getLoadedModuleList");
    // Called directly, since the window itself has moved to another page and would not activate
    // this one.
    page.Activate();
    // The page must decide this before it asks: not one list request may go out to such a server.
    EXPECT_EQ(world.calls().count("getLoadedModuleList"), lists);
    EXPECT_EQ(page.ModuleCount(), 0);
    EXPECT_EQ(page.Model().rowCount(), 0);
    // The text is the header for a count of 0, so the page needs no message of its own for this
    // case.
    EXPECT_EQ(page.Header().text(), "         Loaded Modules - Information not available");
    EXPECT_TRUE(page.NlmName().text().isEmpty());
    EXPECT_EQ(page.TagList().topLevelItemCount(), 0);
}

// --- The main window's commands ------------------------------------------------------------

TEST_F(NlmPage, LoadExecuteRunsConsoleLinesAndLoadsModulesByName)
{
    TMainForm &form = Show();
    Select("FS1");
    QAction *load = form.findChild<QAction *>("mm_LoadNLMorNCF");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
    EXPECT_TRUE(load->isEnabled());

    // From the menu: the command sheet, its memo focused.
    WhenShown<TNLMLoadDlg>([](TNLMLoadDlg &dialog) {
        EXPECT_EQ(dialog.Sheet(), TNLMLoadDlg::shCMD);
        EXPECT_EQ(dialog.focusWidget(), dialog.CmdMemo);
        dialog.CmdMemo->setPlainText("LOAD ACMEBKUP");
        dialog.OKBtn->click();
    });
    // The module has to be gone first, or finding it loaded afterwards would prove nothing.
    world.unloadModule("FS1", "ACMEBKUP.NLM");
    load->trigger();
    EXPECT_TRUE(Loaded("ACMEBKUP.NLM"));

    // Without a sender: the module sheet; a bare name is loaded with its parameters.
    world.unloadModule("FS1", "ACMEBKUP.NLM");
    WhenShown<TNLMLoadDlg>([](TNLMLoadDlg &dialog) {
        EXPECT_EQ(dialog.Sheet(), TNLMLoadDlg::shNLM);
        // The name was handed over in small letters and appears in capitals. As it is already
        // filled in, the focus goes to the parameters.
        EXPECT_EQ(dialog.ModuleName(), "ACMEBKUP");
        EXPECT_EQ(dialog.focusWidget(), dialog.EdNLmParams);
        // The sheet lists the server's module files.
        EXPECT_GE(dialog.EdNLMName->findText("ACMEBKUP.NLM"), 0);
        EXPECT_FALSE(dialog.BrowseNLMBtn->isEnabled());
        dialog.EdNLmParams->setText("-Q FAST");
        dialog.OKBtn->click();
    });
    form.LoadOrExecute(nullptr, "acmebkup");
    const QList<lab::server::modules::Module> table = world.moduleTable("FS1");
    const auto acme = std::find_if(table.cbegin(), table.cend(),
                                   [](const auto &m) { return m.fileName == "ACMEBKUP.NLM"; });
    // Checked before the entry is used, since the end of the table must not be dereferenced.
    ASSERT_NE(acme, table.cend());
    EXPECT_EQ(acme->arguments, "-Q FAST");
    EXPECT_TRUE(boxes.empty());

    // A module the server cannot find; an NCF file it runs and one it cannot find.
    struct TCase
    {
        TNLMLoadDlg::TSheet Sheet;
        const char *Name;
        const char *Error; // empty: none
    };
    // The order matters: the module loaded above is still there when ACME.NCF runs, and that file
    // unloads it. The check after the loop takes its absence as proof that the file was really
    // run.
    const TCase cases[] = {
        {TNLMLoadDlg::shNLM, "NOSUCH", "FS1: Unable to load module\rNOSUCH"},
        {TNLMLoadDlg::shNCF, "ACME.NCF", ""},
        {TNLMLoadDlg::shNCF, "NOSUCH.NCF", "FS1: Unable to execute file\rNOSUCH.NCF"},
    };
    world.file("FS1", "SYS:SYSTEM\\ACME.NCF", "UNLOAD ACMEBKUP\r\n");
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        boxes.clear();
        // The case is captured by reference, which holds because the dialog opens and closes
        // within the LoadOrExecute call of the same pass.
        WhenShown<TNLMLoadDlg>([&c](TNLMLoadDlg &dialog) {
            dialog.ShowSheet(c.Sheet);
            if (c.Sheet == TNLMLoadDlg::shNCF) {
                // The sheet lists the server's command files.
                EXPECT_GE(dialog.EdNCFName->findText("ACME.NCF"), 0);
                dialog.EdNCFName->setEditText(c.Name);
            } else {
                dialog.EdNLMName->setEditText(c.Name);
            }
            dialog.OKBtn->click();
        });
        form.LoadOrExecute(nullptr);
        // An empty text means that the command succeeds, and then no box of any kind may appear.
        if (QString::fromLatin1(c.Error).isEmpty()) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Kind, MessageKind::Error);
        EXPECT_EQ(boxes[0].Text, c.Error);
    }
    EXPECT_FALSE(Loaded("ACMEBKUP.NLM"));

    // Esc in the command memo cancels: nothing runs.
    const int runs = world.calls().count("runNcfFile");
    WhenShown<TNLMLoadDlg>([](TNLMLoadDlg &dialog) {
        dialog.CmdMemo->setPlainText("LOAD ACMEBKUP");
        // The key goes to the memo and not to the dialog, since the memo has the focus and must
        // let Esc through.
        QTest::keyClick(dialog.CmdMemo, Qt::Key_Escape);
    });
    load->trigger();
    // The line is valid and would load the module, so an unchanged count and a missing module show
    // that it was dropped.
    EXPECT_EQ(world.calls().count("runNcfFile"), runs);
    EXPECT_FALSE(Loaded("ACMEBKUP.NLM"));
}

TEST_F(NlmPage, ThePageKeepsItsSwitchesBetweenRuns)
{
    // Each switch is moved away from its first state or set to a known one, then the window is
    // destroyed and built again; just what was stored outlives it.
    TNlmListForm &page = Open();
    EXPECT_TRUE(page.mm_ShowPatches->isChecked());
    page.mm_ShowPatches->trigger();
    if (page.ShowMemRequirements().isChecked())
        page.ShowMemRequirements().click();
    page.MaximizeButton().click();
    // Maximizing gives the second pane no height or width at all, which leaves the whole splitter
    // to the list.
    EXPECT_EQ(page.Splitter().sizes().value(1), 0);
    // The page goes with the window, so the first reference must not be used from here on.
    form.reset();

    TNlmListForm &again = Open();
    EXPECT_FALSE(again.mm_ShowPatches->isChecked());
    EXPECT_FALSE(again.ShowMemRequirements().isChecked());
    EXPECT_TRUE(again.MaximizeButton().isChecked());
    // The stored switch must act on the list as well and not just on the tick in the menu.
    EXPECT_FALSE(Row(again, "SRVFX.NLM").isValid());
}

TEST_F(NlmPage, LoadingOnThePageSelectsTheNewModule)
{
    TNlmListForm &page = Open();
    world.unloadModule("FS1", "ACMEBKUP.NLM");
    // The page has to read again to lose the row; otherwise the selection at the end could rest on
    // the old one.
    page.Refresh(false);
    EXPECT_FALSE(Row(page, "ACMEBKUP.NLM").isValid());
    WhenShown<TNLMLoadDlg>([](TNLMLoadDlg &dialog) {
        // The page's own command opens the module sheet, while the one in the main window's menu
        // opens the command sheet.
        EXPECT_EQ(dialog.Sheet(), TNLMLoadDlg::shNLM);
        dialog.EdNLMName->setEditText("ACMEBKUP");
        dialog.OKBtn->click();
    });
    page.aLoad->trigger();
    // The name was typed without its extension, so the new row is found by the module's full file
    // name.
    EXPECT_EQ(page.SelectedModule(), "ACMEBKUP.NLM");
}

TEST_F(NlmPage, UnloadCommandAsksForTheModuleOffThePage)
{
    TMainForm &form = Show();
    Select("FS1");
    // The command behaves differently on the NLM page, where it asks about the selected module, so
    // the test makes sure that it starts elsewhere.
    ASSERT_EQ(form.Controller().CurrentPage(), pgServerInfo);
    QAction *unload = form.findChild<QAction *>("mm_UnloadNLM");
    ASSERT_TRUE(unload);
    EXPECT_EQ(unload->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_U));
    WhenShown<TNLMUnloadDlg>([](TNLMUnloadDlg &dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Unload NLM");
        // With no name in the box there is nothing to unload, so OK stays disabled until something
        // is entered.
        EXPECT_FALSE(dialog.OKBtn->isEnabled());
        EXPECT_GE(dialog.NLMCombo->findText("ACMEBKUP.NLM"), 0);
        QStringList items;
        for (int i = 0; i < dialog.NLMCombo->count(); ++i)
            items << dialog.NLMCombo->itemText(i);
        QStringList sorted = items;
        sorted.sort();
        EXPECT_EQ(items, sorted);
        // Typed letters become capitals; the box completes from the list.
        QTest::keyClicks(dialog.NLMCombo->lineEdit(), "acmeb");
        EXPECT_TRUE(dialog.NLMCombo->currentText().startsWith("ACMEB"));
        EXPECT_TRUE(dialog.OKBtn->isEnabled());
        // The full name is set outright, so the unloading does not depend on how far the
        // completion got.
        dialog.NLMCombo->setEditText("ACMEBKUP.NLM");
        dialog.OKBtn->click();
    });
    unload->trigger();
    EXPECT_FALSE(Loaded("ACMEBKUP.NLM"));
    // Picking the module in the dialog counts as consent: no further question follows, unlike on
    // the page.
    EXPECT_TRUE(boxes.empty());

    WhenShown<TNLMUnloadDlg>([](TNLMUnloadDlg &dialog) {
        dialog.NLMCombo->setEditText("STUCK.NLM");
        dialog.OKBtn->click();
    });
    unload->trigger();
    // One box here, where the page shows two: the error alone, as no question came before it.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, MessageKind::Error);
    EXPECT_EQ(boxes[0].Text, "Unable to unload module\rSTUCK.NLM");
}

TEST_F(NlmPage, CtrlUOffersOnlyTheSelectionOfTheNlmPageShown)
{
    // A module chosen on the NLM page, then another page: Ctrl+U there offers no module.
    TNlmListForm &page = Open();
    Choose(page, "ACMEBKUP.NLM");
    form->SelectPage(pgActiveConns);
    QApplication::processEvents();
    ASSERT_EQ(form->Controller().CurrentPage(), pgActiveConns);
    // A window that is not active does not get its shortcuts, so the key stroke would otherwise go
    // nowhere.
    QApplication::setActiveWindow(form.get());
    // The start value tells a dialog that never opened from one that opened without a name; both
    // would read as empty otherwise.
    QString offered = QStringLiteral("<not asked>");
    WhenShown<TNLMUnloadDlg>([&offered](TNLMUnloadDlg &dialog) {
        offered = dialog.ModuleName();
        dialog.CancelBtn->click();
    });
    QTest::keyClick(form.get(), Qt::Key_U, Qt::ControlModifier);
    // The page still holds its selection while it is hidden. Were that offered, the user could
    // unload a module that is not in view.
    EXPECT_EQ(offered, "");
    EXPECT_TRUE(Loaded("ACMEBKUP.NLM"));

    // On the page Ctrl+U asks about its own selection.
    form->SelectPage(pgLoadedNLM);
    QApplication::processEvents();
    Choose(page, "SRVFX.NLM");
    // The answer is No, so the question can be checked while the module stays loaded.
    answers.push_back(MessageAnswer::No);
    // The window is the active one again, as it is for a user back from the dialog.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_U, Qt::ControlModifier);
    // A confirmation and not the dialog: with the page in front the shortcut goes to the page's
    // own unload command.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Kind, MessageKind::Confirmation);
    EXPECT_TRUE(boxes[0].Text.contains("SRVFX.NLM")) << boxes[0].Text.toStdString();
    EXPECT_TRUE(Loaded("SRVFX.NLM"));
}

} // namespace

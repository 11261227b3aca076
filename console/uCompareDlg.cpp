/*
 * Shows a report whose rows can be grouped by chosen columns, and a two-page dialog that fills two
 * such reports with the differences between a base configuration and some servers. Choosing a base
 * decides which servers are offered, a tick enables the analysis, and its results replace the
 * reports' rows and turn the dialog to its second page. Lists are tied to data by position: a row
 * of the base box is an index into FBases, and a row of the servers list goes through FOffered
 * into FServers. The reports store rows first and display them on Rebuild, so added rows must be
 * followed by it.
 */
#include "console/uCompareDlg.h"

#include "console/ConsoleImages.h"
#include "console/DialogButtons.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>
#include <map>

namespace console {

namespace {

constexpr const char *StateSection = "Advanced\\Compare\\CompareDlg";

// An invalid colour stands for no colour of its own: Rebuild tests isValid() and leaves such items
// in the usual text colour. The match is exact, so a text that merely contains a status gets none.
QColor StatusColour(const QString &Status)
{
    if (Status == QLatin1String(StatusNewer))
        return QColor(0, 128, 0);
    if (Status == QLatin1String(StatusOlder))
        return QColor(192, 0, 0);
    if (Status == QLatin1String(StatusAdditional))
        return QColor(0, 0, 192);
    return QColor();
}

// Any other text, the empty status of a parameter row among them, gives a null icon, and the item
// shows no picture.
QIcon StatusIcon(const QString &Status)
{
    if (Status == QLatin1String(StatusNewer))
        return ThemeIcon("go-up", QStyle::SP_ArrowUp);
    if (Status == QLatin1String(StatusOlder))
        return ThemeIcon("go-down", QStyle::SP_ArrowDown);
    if (Status == QLatin1String(StatusAdditional))
        return ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder);
    return QIcon();
}

QIcon StoredIcon()
{
    return ThemeIcon("document-save", QStyle::SP_DialogSaveButton);
}

} // namespace

// --- TGroupedReport ---------------------------------------------------------------------------

TGroupedReport::TGroupedReport(const QStringList &Columns, const QList<int> &Widths,
                               const QList<TView> &Views, const QList<int> &RightAligned,
                               QWidget *Parent)
    : QWidget(Parent), FColumns(Columns), FWidths(Widths), FViews(Views),
      FRightAligned(RightAligned)
{
    ViewBox = new QComboBox(this);
    ViewBox->setObjectName(QStringLiteral("ViewBox"));
    // The entries stand in the order of FViews, because Rebuild looks the view up by the box's
    // index. The first entry added becomes current, so the first view given is the one shown at
    // the start.
    for (const TView &view : FViews)
        ViewBox->addItem(view.Caption);
    auto *label = new QLabel(tr("&View:"), this);
    label->setBuddy(ViewBox);
    View = new QTreeView(this);
    View->setObjectName(QStringLiteral("ReportView"));
    View->setUniformRowHeights(true);
    View->setAllColumnsShowFocus(true);
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Enabling sorting sorts at once by the header's current section. The sortByColumn(-1) below
    // takes that back, so rows stand in the order they were added until a header is clicked.
    View->setSortingEnabled(true);
    FModel = new QStandardItemModel(this);
    FModel->setHorizontalHeaderLabels(FColumns);
    View->setModel(FModel);
    for (int column = 0; column < Widths.size(); ++column)
        View->setColumnWidth(column, Widths.at(column));
    View->sortByColumn(-1, Qt::AscendingOrder);
    // Connected after the box is filled and the model made: filling changes the current index, and
    // Rebuild would then run while FModel is still null.
    connect(ViewBox, &QComboBox::currentIndexChanged, this, [this] { Rebuild(); });

    auto *top = new QHBoxLayout;
    top->addWidget(label);
    top->addWidget(ViewBox);
    top->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addWidget(View, 1);
}

// Rebuilds at once, so the view is already empty on return.
void TGroupedReport::Clear()
{
    FRows.clear();
    Rebuild();
}

// Only stores the row; it shows at the next Rebuild, so many rows cost one rebuild. Fields may be
// shorter than the columns, as Rebuild reads a missing one as an empty text.
void TGroupedReport::AddRow(const QStringList &Fields, const QString &Status)
{
    FRows.push_back({Fields, Status});
}

// Builds the item tree anew from FRows, so a change of view loses no rows. With GroupBy {1, 0} a
// row of server FS1 goes under the group FS1 and, inside it, under the group of its status; with
// an empty GroupBy it hangs straight from the root.
void TGroupedReport::Rebuild()
{
    FModel->removeRows(0, FModel->rowCount());
    // With nothing current the index is -1 and counts as the first view; a report without views is
    // shown ungrouped.
    const int viewIndex = std::max(0, ViewBox->currentIndex());
    const QList<int> groupBy =
        viewIndex < FViews.size() ? FViews.at(viewIndex).GroupBy : QList<int>();
    const auto rowItems = [this](const TRow &Row) {
        QList<QStandardItem *> items;
        for (int column = 0; column < FColumns.size(); ++column) {
            auto *item = new QStandardItem(Row.Fields.value(column));
            const QColor colour = StatusColour(Row.Status);
            if (colour.isValid())
                item->setForeground(colour);
            // The picture goes in the first column only when that column shows the status itself,
            // as in the module report.
            if (column == 0 && !Row.Status.isEmpty() && Row.Fields.value(0) == Row.Status)
                item->setIcon(StatusIcon(Row.Status));
            if (FRightAligned.contains(column))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            items << item;
        }
        return items;
    };
    // Group rows by their path of group texts; each level's groups in the order met.
    std::map<QStringList, QStandardItem *> groups;
    // The key is the whole path and not the last text alone, so the same status under FS1 and
    // under FS2 makes two groups.
    for (const TRow &row : FRows) {
        QStandardItem *parent = FModel->invisibleRootItem();
        QStringList path;
        for (int column : groupBy) {
            path << row.Fields.value(column);
            auto found = groups.find(path);
            if (found == groups.end()) {
                // A group met for the first time is created under the parent reached so far, so an
                // outer group exists before its inner ones.
                auto *group = new QStandardItem(row.Fields.value(column));
                QFont bold = group->font();
                bold.setBold(true);
                group->setFont(bold);
                if (column == 0)
                    group->setIcon(StatusIcon(row.Status));
                const QColor colour = StatusColour(row.Fields.value(column));
                if (colour.isValid())
                    group->setForeground(colour);
                // Empty items fill the other columns, so a group line has a cell in every column
                // as a row does.
                QList<QStandardItem *> line{group};
                for (int other = 1; other < FColumns.size(); ++other)
                    line << new QStandardItem;
                parent->appendRow(line);
                found = groups.emplace(path, group).first;
            }
            parent = found->second;
        }
        parent->appendRow(rowItems(row));
    }
    // Each group's caption counts its rows.
    for (const auto &[path, group] : groups) {
        // Counts the rows at the bottom and not the subgroups: a server group with status groups
        // of 2 and 1 rows reads "FS1 (3)". An item with children is taken for a group, which holds
        // as long as rows are never given children.
        int rows = 0;
        std::function<void(QStandardItem *)> count = [&](QStandardItem *Item) {
            for (int child = 0; child < Item->rowCount(); ++child) {
                if (Item->child(child)->hasChildren())
                    count(Item->child(child));
                else
                    ++rows;
            }
        };
        count(group);
        group->setText(QStringLiteral("%1 (%2)").arg(path.last()).arg(rows));
    }
    View->setRootIsDecorated(!groupBy.isEmpty());
    View->expandAll();
    // Every text whole where the column's width allows: a grouped view's first column holds
    // its groups' captions, indented.
    for (int column = 0; column < FColumns.size(); ++column) {
        // FWidths is a lower limit: with 110 given, contents needing 60 leave the column at 110
        // and contents needing 180 widen it to 180. The tree is expanded first because collapsed
        // rows take no part in the measuring.
        View->resizeColumnToContents(column);
        if (View->columnWidth(column) < FWidths.value(column))
            View->setColumnWidth(column, FWidths.value(column));
    }
}

// Walks the model depth first, so the lines follow the order on screen, a sort by header included.
QStringList TGroupedReport::ShownLines() const
{
    QStringList lines;
    std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &Parent, int Depth) {
        const QAbstractItemModel *model = View->model();
        for (int row = 0; row < model->rowCount(Parent); ++row) {
            QStringList fields;
            for (int column = 0; column < model->columnCount(Parent); ++column)
                fields << model->index(row, column, Parent).data().toString();
            // The empty cells of a group line would leave trailing separators; without them the
            // line is just the caption. Empty texts between filled ones keep their place.
            while (!fields.isEmpty() && fields.last().isEmpty())
                fields.removeLast();
            lines << QString(Depth * 2, QLatin1Char(' ')) + fields.join(QStringLiteral(" | "));
            // Children hang from the item in column 0, so that is the index to descend into.
            walk(model->index(row, 0, Parent), Depth + 1);
        }
    };
    walk(QModelIndex(), 0);
    return lines;
}

// --- TCompareDlg ------------------------------------------------------------------------------

TCompareDlg::TCompareDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("CompareDlg"));
    setWindowTitle(tr("Compare Analysis"));
    setMinimumSize(580, 399);
    resize(760, 480);
    AddHelpKey(this, HelpContext);

    // The configuration page.
    auto *config = new QWidget(this);
    BaseSetsBox = new QListWidget(config);
    BaseSetsBox->setObjectName(QStringLiteral("BaseSetsBox"));
    auto *baseLabel = new QLabel(tr("&Compare to: (base configuration)"), config);
    baseLabel->setBuddy(BaseSetsBox);
    lbComment = new QLabel(config);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    lbComment->setWordWrap(true);
    ServersList = new QListWidget(config);
    ServersList->setObjectName(QStringLiteral("ServersList"));
    auto *serversLabel = new QLabel(tr("&Servers to compare:"), config);
    serversLabel->setBuddy(ServersList);
    lbNoServers = new QLabel(config);
    lbNoServers->setObjectName(QStringLiteral("lbNoServers"));
    lbNoServers->setWordWrap(true);
    auto *note = new QLabel(tr("Note: You can compare configuration of servers with the same "
                               "major and minor versions. You have to be console operator of "
                               "given server."),
                            config);
    note->setWordWrap(true);
    auto *left = new QVBoxLayout;
    left->addWidget(baseLabel);
    left->addWidget(BaseSetsBox, 1);
    left->addWidget(lbComment);
    auto *right = new QVBoxLayout;
    right->addWidget(serversLabel);
    right->addWidget(ServersList, 1);
    right->addWidget(lbNoServers);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *configLayout = new QVBoxLayout(config);
    configLayout->setContentsMargins(0, 0, 0, 0);
    configLayout->addLayout(columns, 1);
    configLayout->addWidget(note);

    // The results page.
    auto *results = new QWidget(this);
    auto *baseCaption = new QLabel(tr("Base configuration:"), results);
    lbConfigInfo = new QLabel(results);
    lbConfigInfo->setObjectName(QStringLiteral("lbConfigInfo"));
    QFont bold = lbConfigInfo->font();
    bold.setBold(true);
    lbConfigInfo->setFont(bold);
    lbUnreachable = new QLabel(results);
    lbUnreachable->setObjectName(QStringLiteral("lbUnreachable"));
    lbUnreachable->setWordWrap(true);
    lbUnreachable->setStyleSheet(QStringLiteral("color: #c00000"));
    lbUnreachable->hide();
    // The numbers in the views and in the last list index the columns: {1, 0} groups by server and
    // then status, {2} by module, and 4 and 5 are the two versions. Moving a column means changing
    // them too.
    ModuleReport = new TGroupedReport(
        {tr("Status"), tr("Server"), tr("Module"), tr("Description"), tr("Version"),
         tr("Base Version")},
        {110, 90, 110, 150, 120, 120},
        {{tr("By Server and Status"), {1, 0}}, {tr("Ungrouped"), {}}, {tr("By Module"), {2}}},
        {4, 5}, results);
    ModuleReport->setObjectName(QStringLiteral("ModuleReport"));
    SetReport = new TGroupedReport(
        {tr("Server"), tr("Parameter"), tr("Value"), tr("Base Value")}, {90, 260, 110, 110},
        {{tr("Ungrouped"), {}}, {tr("By Server"), {0}}}, {2, 3}, results);
    SetReport->setObjectName(QStringLiteral("SetReport"));
    Notebook = new QTabWidget(results);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    Notebook->addTab(ModuleReport, tr("&Modules"));
    Notebook->addTab(SetReport, tr("&Parameters"));
    auto *info = new QHBoxLayout;
    info->addWidget(baseCaption);
    info->addWidget(lbConfigInfo, 1);
    auto *resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    resultsLayout->addLayout(info);
    resultsLayout->addWidget(lbUnreachable);
    resultsLayout->addWidget(Notebook, 1);

    // The order of adding gives the page numbers and must match ConfigPage (0) and ResultsPage
    // (1).
    FPages = new QStackedWidget(this);
    FPages->addWidget(config);
    FPages->addWidget(results);

    auto *buttons = new QDialogButtonBox(this);
    btnBack = buttons->addButton(tr("< &Back"), QDialogButtonBox::ActionRole);
    btnBack->setObjectName(QStringLiteral("btnBack"));
    btnAnalyse = buttons->addButton(tr("&Analyse >"), QDialogButtonBox::ActionRole);
    btnAnalyse->setObjectName(QStringLiteral("btnAnalyse"));
    btnPrint = buttons->addButton(tr("&Print"), QDialogButtonBox::ActionRole);
    btnPrint->setObjectName(QStringLiteral("btnPrint"));
    btnPrint->setEnabled(false);
    btnPrint->setToolTip(tr("The comparison is not printed."));
    CloseBtn = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus;
    // with that off it goes to Analyse.
    for (QPushButton *button : {btnBack, btnAnalyse, btnPrint, CloseBtn})
        button->setAutoDefault(false);
    btnAnalyse->setDefault(true);
    connect(btnAnalyse, &QPushButton::clicked, this, &TCompareDlg::Analyse);
    connect(btnBack, &QPushButton::clicked, this, [this] { ShowPage(ConfigPage); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages, 1);
    layout->addWidget(buttons);

    // Must be connected before Fill, whose setCurrentRow(0) reaches ChooseBase through this
    // signal.
    connect(BaseSetsBox, &QListWidget::currentRowChanged, this, &TCompareDlg::ChooseBase);
    connect(ServersList, &QListWidget::itemChanged, this, &TCompareDlg::UpdateAnalyse);

    new platform::FormStateKeeper(this, QLatin1String(StateSection));
    Fill();
    ShowPage(ConfigPage);
    BaseSetsBox->setFocus();
}

int TCompareDlg::Page() const
{
    return FPages->currentIndex();
}

// Lists the stored configurations first and the attached servers after them. FBases and the box
// gain their entries together, so one row number serves both; sorting the box would break that.
void TCompareDlg::Fill()
{
    FBases.clear();
    BaseSetsBox->clear();
    const nw::TCompareSets sets;
    for (const QString &name : sets.ListNames()) {
        TCompareBase base;
        base.Kind = TCompareBase::Stored;
        base.Name = name;
        sets.ReadHeader(name, base.Version, base.Comment);
        FBases << base;
        BaseSetsBox->addItem(new QListWidgetItem(StoredIcon(), name));
    }
    // If the servers cannot be listed, the message is shown and the dialog goes on with the stored
    // configurations alone.
    try {
        FServers = AttachedServers();
    } catch (const nw::Exception &e) {
        FServers.clear();
        platform::showMessage(platform::MessageKind::Error, e.Message());
    }
    for (const TAttachedServer &server : FServers) {
        TCompareBase base;
        base.Kind = TCompareBase::Server;
        base.Name = server.Name;
        base.Version = server.Version;
        base.Ref = server.Ref;
        FBases << base;
        BaseSetsBox->addItem(new QListWidgetItem(ConnImage(true), server.Name));
    }
    // FServers has to be filled by now, as ChooseBase picks from it. An empty box signals no row,
    // so ChooseBase is called directly to put up its message.
    if (BaseSetsBox->count() > 0)
        BaseSetsBox->setCurrentRow(0);
    else
        ChooseBase(-1);
}

// Keeps the row even when it is out of range, which Analyse checks again. Earlier ticks are lost,
// since the servers offered depend on the base.
void TCompareDlg::ChooseBase(int Row)
{
    FBase = Row;
    ServersList->clear();
    FOffered.clear();
    if (Row < 0 || Row >= FBases.size()) {
        lbComment->clear();
        lbNoServers->setText(tr("No stored configuration and no attached server to compare "
                                "with."));
        UpdateAnalyse();
        return;
    }
    const TCompareBase &base = FBases.at(Row);
    lbComment->setText(BaseDescription(base));
    // The list below is filled in the order of FOffered: with {0, 2}, row 1 of the list is
    // FServers[2]. Analyse translates ticked rows back the same way.
    FOffered = OfferedServers(base, FServers);
    {
        // Setting flags and check states emits itemChanged, which would run UpdateAnalyse over a
        // half-filled list. The blocker holds it back, and the call at the end does it once.
        const QSignalBlocker quiet(ServersList);
        for (int index : FOffered) {
            auto *item = new QListWidgetItem(ConnImage(true), FServers.at(index).Name, ServersList);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(FOffered.size() == 1 ? Qt::Checked : Qt::Unchecked);
        }
    }
    if (ServersList->count() > 0)
        ServersList->setCurrentRow(0);
    lbNoServers->setText(FOffered.isEmpty() ? NoServersText(base, FServers) : QString());
    lbNoServers->setVisible(FOffered.isEmpty());
    UpdateAnalyse();
}

// The enabled state set here is also what Analyse tests to know that at least one server is
// ticked.
void TCompareDlg::UpdateAnalyse()
{
    bool ticked = false;
    for (int row = 0; row < ServersList->count(); ++row)
        ticked = ticked || ServersList->item(row)->checkState() == Qt::Checked;
    btnAnalyse->setEnabled(ticked);
}

void TCompareDlg::ShowPage(int Page)
{
    FPages->setCurrentIndex(Page);
    btnAnalyse->setVisible(Page == ConfigPage);
    btnBack->setVisible(Page != ConfigPage);
    btnPrint->setVisible(Page == ResultsPage);
    if (Page == ResultsPage)
        Notebook->currentWidget()->findChild<QTreeView *>()->setFocus();
    else
        BaseSetsBox->setFocus();
}

// Turns to the results page only if nothing threw; after a failure the dialog stays where it was,
// with the ticks unchanged.
void TCompareDlg::Analyse()
{
    if (FBase < 0 || FBase >= FBases.size() || !btnAnalyse->isEnabled())
        return;
    const TCompareBase &base = FBases.at(FBase);
    QList<TAttachedServer> ticked;
    for (int row = 0; row < ServersList->count(); ++row)
        if (ServersList->item(row)->checkState() == Qt::Checked)
            ticked << FServers.at(FOffered.at(row));
    try {
        nw::BeginWaitCursor();
        // The destructor runs when the try block is left, and on an exception before the handler,
        // so the message box comes up after the hourglass has ended.
        struct TEnd
        {
            ~TEnd() { nw::EndWaitCursor(); }
        } end;
        nw::TCompareSet baseSet;
        if (base.Kind == TCompareBase::Stored) {
            baseSet = nw::TCompareSets().LoadSet(base.Name);
        } else {
            baseSet = nw::TCompareSet::FromServer(base.Ref);
        }
        // The qualification is needed: inside the class the bare name finds the member function,
        // which takes no arguments.
        const TAnalysis analysis = console::Analyse(baseSet, ticked);
        QList<TModuleRow> modules;
        QList<TParameterRow> parameters;
        // The rows of all results are gathered before the reports are cleared, so an exception up
        // to that point leaves the earlier results in place.
        for (const nw::TCompareResult &result : analysis.Results) {
            modules += ModuleRows(result, baseSet);
            parameters += ParameterRows(result, baseSet);
        }
        ModuleReport->Clear();
        SetReport->Clear();
        for (const TModuleRow &row : modules)
            ModuleReport->AddRow(row.Fields(), row.Status);
        for (const TParameterRow &row : parameters)
            SetReport->AddRow(row.Fields());
        ModuleReport->Rebuild();
        SetReport->Rebuild();
        // The two-argument arg() puts both texts in at once, so a "%2" within the base's name is
        // not taken for a placeholder.
        lbConfigInfo->setText(QStringLiteral("%1 (%2)").arg(base.Name, lbComment->text()));
        // Both sentences can appear: of two ticked servers, one unreachable and one equal to the
        // base give two lines, in red. With no result at all the second is left out, as nothing
        // was found to match.
        QStringList said;
        if (!analysis.Unreachable.isEmpty())
            said << tr("Not compared, the server cannot be reached: %1.")
                        .arg(analysis.Unreachable.join(QStringLiteral(", ")));
        if (!analysis.Results.isEmpty() && modules.isEmpty() && parameters.isEmpty())
            said << tr("No differences: the servers compared match the base.");
        lbUnreachable->setText(said.join(QLatin1Char('\n')));
        lbUnreachable->setStyleSheet(
            analysis.Unreachable.isEmpty() ? QString() : QStringLiteral("color: #c00000"));
        lbUnreachable->setVisible(!said.isEmpty());
    } catch (const nw::Exception &e) {
        platform::showMessage(platform::MessageKind::Error, e.Message());
        return;
    }
    ShowPage(ResultsPage);
}

void TCompareDlg::hideEvent(QHideEvent *Event)
{
    ModuleReport->Clear();
    QDialog::hideEvent(Event);
}

} // namespace console

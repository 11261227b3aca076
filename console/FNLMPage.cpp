/*
 * Lists the modules loaded on the current server and shows the details of the selected one.
 * Activate reads the list into FModel, which the view sees through the sorting proxy FSort; making
 * a row current runs ListChange and then ShowDetails, which asks the server for tags and memory
 * and passes the file's code and data sizes to the pie. FShownModule remembers whose details are
 * on screen, so code that wants them read again must first set it to -1. Details are not read
 * before the first showEvent, which also restores the saved choices. Unloading drops a row, while
 * reloading reads the whole list again.
 */
#include "console/FNLMPage.h"

#include "console/ConsoleImages.h"
#include "console/PageHeader.h"
#include "console/uNLMUnloadDlg.h"
#include "console/uPrnNlmDlg.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uServ.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtCore/QSortFilterProxyModel>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QTreeWidget>
#include <algorithm>

namespace console {

namespace {

// The names the choices are saved under. RestoreState and SaveState must use the same ones; a
// renamed value is no longer found and its default applies. The first three belong to Section(),
// the columns to ViewSection().
const QString ShowMemValue = QStringLiteral("CB_ShowMemRequirements.Checked");
const QString ShowPatchesValue = QStringLiteral("mm_ShowPatches.Checked");
const QString MaximizedValue = QStringLiteral("DFSSplitter1.Maximized");
const QString ColumnsValue = QStringLiteral("Columns");

// One entry per list column, in the order of the col constants, since the table is indexed with
// them. Right aligns both the heading and the cells. The captions are plain literals here and go
// through tr() when the headings are built.
struct TColumn
{
    const char *Caption;
    int Width;
    bool Right;
};
constexpr TColumn Columns[TNlmListForm::colCount] = {
    {"Name", 120, false},        {"Version", 80, true},     {"Date", 80, true},
    {"Description", 250, false}, {"Copyright", 250, false}, {"Type", 70, false},
};

// The marks beside the figures and the pie's slices: code, data, dynamic.
const QColor SliceColors[] = {QColor(0, 0, 255), QColor(0, 160, 0), QColor(255, 255, 0)};
// The list's rows of modules from other makers.
const QColor ForeignModuleColor(0, 0, 255);

// Holds the wait cursor for a scope, so that early returns and exceptions end it too. Copies are
// forbidden because each Begin must be matched by exactly one End.
class TWaitCursor
{
public:
    TWaitCursor() { nw::BeginWaitCursor(); }
    ~TWaitCursor() { nw::EndWaitCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

// The locale's digit grouping mark, cut to its first character because the figure texts take a
// single QChar. A locale without one gets a comma.
QChar GroupSeparator()
{
    const QString separator = QLocale().groupSeparator();
    return separator.isEmpty() ? QLatin1Char(',') : separator.front();
}

// Any index outside 1 to 4, 0 included, gets the shared library icon, so an unexpected value from
// the list still yields a picture.
QIcon ModuleImage(int Index)
{
    switch (Index) {
    case 1:
        return ThemeIcon("network-card", QStyle::SP_DriveNetIcon);
    case 2:
        return ThemeIcon("package-upgrade", QStyle::SP_BrowserReload);
    case 3:
        return ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
    case 4:
        return ThemeIcon("folder-documents", QStyle::SP_DirIcon);
    default:
        return ThemeIcon("application-x-sharedlib", QStyle::SP_FileIcon);
    }
}

// A small boxed square of one colour. The colour is set as the Window role, which a label paints
// only with autoFillBackground on; without it the square would stay in the parent's colour.
QLabel *ColorMark(QWidget *Parent, const QColor &Color)
{
    auto *mark = new QLabel(Parent);
    mark->setFixedSize(12, 12);
    mark->setAutoFillBackground(true);
    mark->setFrameShape(QFrame::Box);
    QPalette palette = mark->palette();
    palette.setColor(QPalette::Window, Color);
    mark->setPalette(palette);
    return mark;
}

} // namespace

// The order matters: the menus take the actions made first, while ClearDetails and UpdateCommands
// touch widgets and actions that must exist by then.
TNlmListForm::TNlmListForm(TServerPageHost Host, QWidget *Parent)
    : TServerPage(std::move(Host), Parent)
{
    setObjectName(QStringLiteral("NlmListForm"));
    setProperty("HelpContext", HelpContext);
    BuildActions();
    BuildLayout();
    BuildMenus();
    ClearDetails();
    UpdateCommands();
}

// A page that was never shown has not read its saved choices, so saving it would overwrite them
// with the defaults of the constructor.
TNlmListForm::~TNlmListForm()
{
    if (FStateRestored)
        SaveState();
}

void TNlmListForm::BuildActions()
{
    // Makes an action owned by the page and also adds it to the page's own actions. The object
    // name is the handle by which it can be found from outside.
    const auto command = [this](const QString &Text, const char *Name) {
        auto *action = new QAction(Text, this);
        action->setObjectName(QLatin1String(Name));
        addAction(action);
        return action;
    };
    aLoad = command(tr("Load"), "aLoad");
    aLoad->setIcon(ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder));
    connect(aLoad, &QAction::triggered, this, [this] {
        if (FHost.LoadModule)
            FHost.LoadModule();
    });
    aReload = command(tr("Reload"), "aReload");
    aReload->setIcon(ThemeIcon("view-refresh", QStyle::SP_BrowserReload));
    connect(aReload, &QAction::triggered, this, [this] { ReloadSelected(); });
    aUnload = command(tr("Unload"), "aUnload");
    aUnload->setIcon(ThemeIcon("list-remove", QStyle::SP_TrashIcon));
    connect(aUnload, &QAction::triggered, this, [this] { UnloadSelected(); });
    pm_Refresh = command(tr("Refresh"), "pm_Refresh");
    connect(pm_Refresh, &QAction::triggered, this, [this] { Activate(); });
    // Checked from the start, matching the default RestoreState uses. It is connected to
    // triggered, which setChecked does not emit, so restoring the choice does not read the list
    // from the server; only the user's click does.
    mm_ShowPatches = command(tr("Show patches and fixes"), "mm_ShowPatches");
    mm_ShowPatches->setCheckable(true);
    mm_ShowPatches->setChecked(true);
    connect(mm_ShowPatches, &QAction::triggered, this, [this] { ShowPatchesClick(); });
}

void TNlmListForm::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header: white bold text on the button shadow, the details' toggle at its right.
    const TPageHeader header =
        NewPageHeader(this, QStringLiteral("NLMPageHeader"), NlmCountHeader(0));
    QWidget *strip = header.Strip;
    QHBoxLayout *stripLayout = header.Layout;
    FHeader = header.Text;
    stripLayout->addWidget(FHeader, 1);
    FMaximize = new QToolButton(strip);
    FMaximize->setObjectName(QStringLiteral("MaximizeBtn"));
    FMaximize->setCheckable(true);
    FMaximize->setAutoRaise(true);
    FMaximize->setIcon(ThemeIcon("go-down", QStyle::SP_ArrowDown));
    FMaximize->setToolTip(tr("Hide module details"));
    FMaximize->setFocusPolicy(Qt::NoFocus);
    // Connected to toggled, unlike the other two choices: setChecked in RestoreState has to reach
    // MaximizeClick so that a saved collapsed panel really collapses.
    connect(FMaximize, &QToolButton::toggled, this, [this](bool On) { MaximizeClick(On); });
    stripLayout->addWidget(FMaximize);
    outer->addWidget(strip);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("DFSSplitter1"));
    outer->addWidget(FSplitter, 1);

    FModel = new QStandardItemModel(0, colCount, this);
    QStringList captions;
    for (const TColumn &column : Columns)
        captions << tr(column.Caption);
    FModel->setHorizontalHeaderLabels(captions);
    for (int i = 0; i < colCount; ++i)
        if (Columns[i].Right)
            FModel->horizontalHeaderItem(i)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The view shows this proxy, not FModel. Row numbers of the two differ once sorted, so indexes
    // from the view must pass through SelectedIndex before they are used on FModel.
    FSort = new QSortFilterProxyModel(this);
    FSort->setSourceModel(FModel);
    // Sorting compares SortRole rather than the shown text, so every cell Activate makes has to
    // carry that role; dates are kept there as real dates.
    FSort->setSortRole(SortRole);
    FSort->setSortCaseSensitivity(Qt::CaseInsensitive);

    FList = new QTreeView(FSplitter);
    FList->setObjectName(QStringLiteral("NLMList"));
    FList->setModel(FSort);
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setIconSize(QSize(16, 16));
    FList->setFrameShape(QFrame::NoFrame);
    FList->setSortingEnabled(true);
    FList->sortByColumn(colName, Qt::AscendingOrder);
    FList->header()->setSortIndicatorShown(true);
    FList->header()->setStretchLastSection(false);
    for (int i = 0; i < colCount; ++i)
        FList->setColumnWidth(i, Columns[i].Width);
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The commands are brought up to date just before the menu opens. The position arrives in the
    // viewport's coordinates, as usual for scroll areas, hence the viewport's mapping.
    connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        UpdateCommands();
        FPopup->popup(FList->viewport()->mapToGlobal(Pos));
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would hang on the old one and no selection would reach ListChange.
    connect(FList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ListChange(); });

    FInfoPanel = new QWidget(FSplitter);
    FInfoPanel->setObjectName(QStringLiteral("NlmInfoPanel"));
    auto *info = new QHBoxLayout(FInfoPanel);
    info->setContentsMargins(6, 4, 6, 4);
    info->setSpacing(12);

    auto *left = new QVBoxLayout;
    FNlmName = new QLabel(FInfoPanel);
    FNlmName->setObjectName(QStringLiteral("lblNlmName"));
    FNlmName->setFont(FHeader->font());
    FNlmType = new QLabel(FInfoPanel);
    FNlmType->setObjectName(QStringLiteral("lblNlmType"));
    auto *names = new QHBoxLayout;
    names->addWidget(FNlmName);
    names->addSpacing(12);
    names->addWidget(FNlmType);
    names->addStretch(1);
    left->addLayout(names);
    FTagsCaption = new QLabel(tr("Resource tags"), FInfoPanel);
    FTagsCaption->setObjectName(QStringLiteral("lblTags"));
    left->addWidget(FTagsCaption);
    FTagList = new QTreeWidget(FInfoPanel);
    FTagList->setObjectName(QStringLiteral("TagList"));
    FTagList->setRootIsDecorated(false);
    FTagList->setUniformRowHeights(true);
    FTagList->setColumnCount(2);
    FTagList->setHeaderLabels({tr("Description"), tr("Count")});
    FTagList->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    FTagList->setColumnWidth(0, 220);
    FTagList->setColumnWidth(1, 70);
    FTagList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTagList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FTagList->setMinimumWidth(100);
    FTagsCaption->setBuddy(FTagList);
    left->addWidget(FTagList, 1);
    info->addLayout(left, 2);

    auto *right = new QVBoxLayout;
    FShowMem = new QCheckBox(tr("Memory Requirements"), FInfoPanel);
    FShowMem->setObjectName(QStringLiteral("CB_ShowMemRequirements"));
    FShowMem->setToolTip(tr("Show memory requirements chart"));
    // Uses clicked, which setChecked does not emit, so RestoreState can set the box without
    // starting a read; showEvent shows the details itself afterwards.
    connect(FShowMem, &QCheckBox::clicked, this, [this] { ShowMemRequirementsClick(); });
    right->addWidget(FShowMem);

    FCodeInfo = new QWidget(FInfoPanel);
    FCodeInfo->setObjectName(QStringLiteral("CodeInfoPanel"));
    auto *code = new QHBoxLayout(FCodeInfo);
    code->setContentsMargins(0, 0, 0, 0);
    auto *figures = new QGridLayout;
    figures->setVerticalSpacing(2);
    figures->setHorizontalSpacing(10);
    // Adds one row of the figures: mark, caption, value and, for a coloured row, the share. Row
    // doubles as the index into FShares and SliceColors, so rows 0, 1 and 2 must stay in the order
    // of TMemorySliceKind that ShowMemory uses. The total has no colour and therefore no mark or
    // share.
    const auto figure = [&](int Row, const QString &Caption, const QColor *Color) {
        if (Color)
            figures->addWidget(ColorMark(FCodeInfo, *Color), Row, 0);
        figures->addWidget(new QLabel(Caption, FCodeInfo), Row, 1);
        auto *value = new QLabel(FCodeInfo);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for the largest sum, in the bold face of the total.
        QFont wide = value->font();
        wide.setBold(true);
        value->setMinimumWidth(QFontMetrics(wide).horizontalAdvance(QStringLiteral("999,999,999")));
        figures->addWidget(value, Row, 2);
        if (Color) {
            // The slice's value and share, beside its figure rather than cut short in the pie.
            auto *share = new QLabel(FCodeInfo);
            share->setEnabled(false);
            figures->addWidget(share, Row, 3);
            FShares[std::size_t(Row)] = share;
        }
        return value;
    };
    FCode = figure(0, tr("Code:"), &SliceColors[0]);
    FCode->setObjectName(QStringLiteral("lblCode"));
    FData = figure(1, tr("Data:"), &SliceColors[1]);
    FData->setObjectName(QStringLiteral("lblData"));
    FDynamic = figure(2, tr("Dynamic:"), &SliceColors[2]);
    FDynamic->setObjectName(QStringLiteral("lblDynamic"));
    FTotal = figure(3, tr("Total:"), nullptr);
    FTotal->setObjectName(QStringLiteral("lblTotal"));
    FTotal->setFont(FHeader->font());
    figures->setRowStretch(4, 1);
    code->addLayout(figures);

    // Created without a parent: addSeries hands it to the chart, and the chart goes to the view
    // below. FMemSeries is thus only a borrowed pointer, good as long as the view lives.
    FMemSeries = new QPieSeries;
    FMemSeries->setObjectName(QStringLiteral("MemSeries"));
    FMemSeries->setPieSize(0.62);
    auto *chart = new QChart;
    chart->addSeries(FMemSeries);
    chart->legend()->hide();
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    FChart = new QChartView(chart, FCodeInfo);
    FChart->setObjectName(QStringLiteral("MemChart"));
    FChart->setRenderHint(QPainter::Antialiasing);
    FChart->setMinimumSize(110, 90);
    FChart->setFocusPolicy(Qt::NoFocus);
    code->addWidget(FChart, 1);
    right->addWidget(FCodeInfo, 1);

    FNotAvailable = new QLabel(tr("Information not available"), FInfoPanel);
    FNotAvailable->setObjectName(QStringLiteral("lblNA"));
    FNotAvailable->setAlignment(Qt::AlignCenter);
    FNotAvailable->setEnabled(false);
    right->addWidget(FNotAvailable, 1);
    info->addLayout(right, 3);

    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setCollapsible(0, false);
    FSplitter->setCollapsible(1, true);
    FSplitter->setSizes({300, FPanelHeight});
    // Follows the user's drag of the handle. A height above 0 is remembered for the next restore;
    // dragging down to 0 keeps the last good height and only marks the button as pressed.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        const int bottom = FSplitter->sizes().value(1);
        if (bottom > 0)
            FPanelHeight = bottom;
        // Without the blocker setChecked would run MaximizeClick, which would set the sizes again
        // in the middle of the drag.
        const QSignalBlocker block(FMaximize);
        FMaximize->setChecked(bottom == 0);
    });

    setFocusProxy(FList);
    setTabOrder(FList, FTagList);
    setTabOrder(FTagList, FShowMem);
}

void TNlmListForm::BuildMenus()
{
    // Both menus show the same action objects, so enabling or disabling them once in
    // UpdateCommands covers the popup and the Modules menu alike.
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("NLMMenu"));
    FPopup->addAction(aLoad);
    FPopup->addAction(aReload);
    FPopup->addAction(aUnload);
    FPopup->addSeparator();
    FPopup->addAction(pm_Refresh);

    FModulesMenu = new QMenu(tr("&Modules"), this);
    FModulesMenu->setObjectName(QStringLiteral("mm_Modules"));
    FModulesMenu->addAction(aLoad);
    FModulesMenu->addAction(aUnload);
    FModulesMenu->addAction(aReload);
    FModulesMenu->addSeparator();
    FModulesMenu->addAction(mm_ShowPatches);
    nw::SetMenuGroupIndex(FModulesMenu, 4);
    nw::TFormExtras::Of(this).Menu.append(FModulesMenu);
}

// --- Page operations ------------------------------------------------------------------------

void TNlmListForm::Activate()
{
    // Forgets the shown module first: after the new read the same number may come up again, and
    // ShowDetails would otherwise take its details as already on screen.
    FShownModule = -1;
    TWaitCursor wait;
    FList->setUpdatesEnabled(false);
    // Emptying the model also moves the current row away, which can run ListChange and clear the
    // details while the list is being rebuilt.
    FModel->removeRows(0, FModel->rowCount());
    FCount = 0;
    // With no Version402 callback, or one that answers false, nothing is read: the list stays
    // empty, the header counts 0 and the details are hidden.
    const bool current = FHost.Version402 && FHost.Version402();
    // Taken before the window holds its commands: its server box answers no server meanwhile.
    const nwc::ConnRef ref = CurrentRef();
    if (current) {
        QList<nw::TModuleItem> items;
        {
            // The window takes no command while the list is read, and takes them again however
            // the reading ends.
            if (FHost.SetWindowEnabled)
                FHost.SetWindowEnabled(false);
            // Runs at the end of this block, before the rows are built. That order matters for the
            // focus below, since a widget in a disabled window cannot take it.
            const auto enable = qScopeGuard([this] {
                if (FHost.SetWindowEnabled)
                    FHost.SetWindowEnabled(true);
            });
            FHeader->setText(NlmLoadingHeader());
            try {
                // A failure is passed to the host and does not end the method: whatever items
                // holds by then is still listed, and the header gets its count back at the end.
                nw::GetLoadedModuleItems(ref, items, mm_ShowPatches->isChecked());
            } catch (...) {
                if (FHost.ShowException)
                    FHost.ShowException(std::current_exception());
            }
        }
        for (const nw::TModuleItem &item : std::as_const(items)) {
            QList<QStandardItem *> row;
            // The first cell carries the module's number, which ShowDetails reads back through
            // SelectedIndex. That is why SelectedIndex answers column 0 whichever cell is current.
            auto *name = new QStandardItem(ModuleImage(item.ImageIndex), item.Caption);
            name->setData(item.Number, ModuleNumberRole);
            name->setData(item.StateIndex, StateMarkRole);
            name->setData(item.Caption, SortRole);
            row << name;
            // SubItems does not include the name, so entry i belongs in column i + 1: entry 0 is
            // the version, entry 1 the date. A missing entry gives an empty text through value().
            for (int i = 0; i < colCount - 1; ++i) {
                const QString text = item.SubItems.value(i);
                auto *cell = new QStandardItem(text);
                if (i + 1 == colDate) {
                    // As text, 02.01.2001 would sort before 31.12.1999; as dates they fall in the
                    // right order. Text that is not a date in this form is kept as text for
                    // sorting.
                    const QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
                    cell->setData(date.isValid() ? QVariant(date) : QVariant(text), SortRole);
                } else {
                    cell->setData(text, SortRole);
                }
                if (Columns[i + 1].Right)
                    cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                row << cell;
            }
            // The whole row is coloured, not just the name, when the item's state is -1.
            if (item.StateIndex == -1)
                for (QStandardItem *cell : std::as_const(row))
                    cell->setForeground(ForeignModuleColor);
            FModel->appendRow(row);
        }
        FCount = int(items.size());
        FitKnownColumns();
        if (FCount > 0) {
            // Sorts by the column and direction the header shows, so the user's choice survives a
            // refresh and row 0 of the proxy is really the top row on screen.
            FSort->sort(FList->header()->sortIndicatorSection(),
                        FList->header()->sortIndicatorOrder());
            const QModelIndex first = FSort->index(0, 0);
            // Making the first row current runs ListChange, so its details are read from here once
            // the page has been shown.
            FList->setCurrentIndex(first);
            FList->scrollTo(first);
            if (isVisible())
                FList->setFocus();
        }
    }
    // Without modules there is nothing to show details of.
    FInfoPanel->setVisible(FCount > 0);
    if (FCount == 0)
        ClearDetails();
    FList->setUpdatesEnabled(true);
    UpdateCommands();
    FHeader->setText(NlmCountHeader(FCount));
}

void TNlmListForm::Refresh(bool Timed)
{
    // The modules change by commands, not by the clock: only an asked-for refresh reads them.
    if (!Timed)
        Activate();
}

bool TNlmListForm::CanPrint()
{
    return FCount > 0;
}

void TNlmListForm::Print(QObject *)
{
    if (FCount == 0)
        return;
    // The dialog works on this page while it is open. The server's name arrives in the OEM
    // character set and is converted for display.
    TPrnNlmDlg dialog(*this, nw::OemToAnsiStr(nw::GetServerName(CurrentRef())), this);
    dialog.exec();
}

void TNlmListForm::GetSelectedTarget(QString &Text, int &Kind)
{
    // A module is no target for the caller to act on, so the answer is an empty text and kind 0
    // even with a row selected.
    Text.clear();
    Kind = 0;
}

bool TNlmListForm::CanClearSelection()
{
    return false;
}

void TNlmListForm::ClearSelection() {}

// Lets the page close without a question, after dropping the rows, tags and slices it holds.
bool TNlmListForm::CloseQuery()
{
    FModel->removeRows(0, FModel->rowCount());
    FTagList->clear();
    FMemSeries->clear();
    return true;
}

// Unload and Reload need a selected row, whereas Load stays available without one. The host is
// told last, so that it sees the new state of the actions.
void TNlmListForm::UpdateCommands()
{
    const bool selected = SelectedIndex().isValid();
    aUnload->setEnabled(selected);
    aReload->setEnabled(selected);
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
}

// The current row as an index of FModel, always in column 0, or an invalid index without one. It
// holds only until the rows change: a removal or a new read makes it stale, so callers that
// refresh keep the module's name instead.
QModelIndex TNlmListForm::SelectedIndex() const
{
    const QModelIndex index = FList->currentIndex();
    return index.isValid() ? FSort->mapToSource(index.siblingAtColumn(0)) : QModelIndex();
}

QString TNlmListForm::SelectedModule() const
{
    const QModelIndex index = SelectedIndex();
    return index.isValid() ? FModel->data(index).toString() : QString();
}

// Picks the first row, in the order shown, whose name begins with Name, ignoring case: "abc" finds
// "ABC.NLM". An empty name is refused because every row begins with it. Without a match the
// selection stays as it is.
void TNlmListForm::SelectModule(const QString &Name)
{
    if (Name.isEmpty())
        return;
    for (int row = 0; row < FSort->rowCount(); ++row) {
        const QModelIndex index = FSort->index(row, 0);
        if (index.data().toString().startsWith(Name, Qt::CaseInsensitive)) {
            FList->setCurrentIndex(index);
            FList->scrollTo(index);
            FList->setFocus();
            return;
        }
    }
}

// --- Details --------------------------------------------------------------------------------

QLabel &TNlmListForm::Figure(TMemorySliceKind Kind)
{
    // Kinds other than Data and Dynamic answer the code label, so a reference can be returned in
    // every case.
    switch (Kind) {
    case TMemorySliceKind::Data:
        return *FData;
    case TMemorySliceKind::Dynamic:
        return *FDynamic;
    default:
        return *FCode;
    }
}

void TNlmListForm::ListChange()
{
    UpdateCommands();
    // Before the first show a new selection only updates the commands; showEvent reads the details
    // of whatever is current then.
    if (!FShown)
        return;
    ShowDetails();
}

void TNlmListForm::ClearDetails()
{
    // With no module on screen the remembered number must go too, or selecting the same module
    // next would leave the panel blank.
    FShownModule = -1;
    FCodeInfo->hide();
    FNotAvailable->hide();
    FTagList->clear();
    FTagsCaption->setText(tr("Resource tags"));
    FNlmName->clear();
    FNlmType->clear();
    FMemSeries->clear();
}

void TNlmListForm::ShowDetails()
{
    // Fills the panel in two stages: the names and resource tags, then, if the box is checked, the
    // memory figures. A module the server gives no information on keeps its list caption, and its
    // memory is reported as not available.
    const QModelIndex index = SelectedIndex();
    if (!index.isValid()) {
        ClearDetails();
        return;
    }
    const std::int64_t number = FModel->data(index, ModuleNumberRole).toLongLong();
    // Avoids asking the server again for the module already shown, for example when the current
    // row changes but ends on the same module.
    if (number == FShownModule)
        return;
    FShownModule = number;
    FNlmType->setText(FModel->index(index.row(), colType).data().toString());
    const QString caption = FModel->data(index).toString();

    const nwc::ConnRef ref = CurrentRef();
    TWaitCursor wait;
    nw::ConnHandleScope handle(ref);
    nwc::ModuleInfo info;
    nwc::ServerManagement &server = nw::NWClient().serverManagement();
    // Known needs both an open handle and a result of 0; the handle is tested first, so the
    // request is not sent without one.
    const bool known =
        handle.IsOpen() && server.getModuleInfo(handle.Handle(), std::uint32_t(number), info) == 0;
    FTagList->clear();
    FTagsCaption->setText(tr("Resource tags"));
    std::uint64_t dynamic = 0;
    QString fileName = caption;
    if (known) {
        fileName = nw::OemToAnsiStr(info.fileName);
        FNlmName->setText(fileName);
        // The dynamic part is the sum of two figures: the allocated bytes still available to the
        // module, and below the bytes its resource tags account for. With 1,000 and 5,000 the pie
        // gets 6,000.
        dynamic = info.allocAvailableBytes;
        // Reads the tags page by page through the callback, which gets the start of each page and
        // answers the request's result. The handle is captured by reference and is used only
        // during this call.
        const TModuleTags tags =
            ReadResourceTags([&](std::uint32_t Start, nwc::ResourceTagPage &Page) {
                return server.getModuleResourceTags(handle.Handle(), std::uint32_t(number), Start,
                                                    Page);
            });
        const QChar separator = GroupSeparator();
        QList<QTreeWidgetItem *> rows;
        for (const TResourceTag &tag : tags.Tags) {
            auto *row =
                new QTreeWidgetItem({tag.Description, MemoryFigureText(tag.Count, separator)});
            row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
            rows << row;
        }
        FTagList->addTopLevelItems(rows);
        dynamic += tags.MemoryBytes;
        // The tags that were read stay listed, and the caption says that the list, and with it the
        // dynamic figure, may be short.
        if (!tags.Complete)
            FTagsCaption->setText(tr("Resource tags (not all could be read)"));
    } else {
        FNlmName->setText(caption);
    }
    // Names and tags are shown even without the box; leaving here saves reading the module's file
    // over the network for a chart nobody sees.
    if (!FShowMem->isChecked()) {
        FCodeInfo->hide();
        FNotAvailable->hide();
        return;
    }
    if (known)
        ShowMemory(fileName, dynamic);
    else {
        FCodeInfo->hide();
        FNotAvailable->show();
    }
}

void TNlmListForm::ShowMemory(const QString &FileName, std::uint64_t Dynamic)
{
    // Code and data sizes come from the module's file, so the file has to be found first. With the
    // extension registered the server's own search path gives the folders, otherwise the default
    // folders for its name do. The caller has already checked that the box is on.
    const nwc::ConnRef ref = CurrentRef();
    const QStringList folders =
        nw::IsNCPExtensionRegistered(ref, nw::StdAgentExtension)
            ? ModuleSearchFolders(nw::GetSearchPathString(ref, false))
            : DefaultModuleFolders(QString::fromLatin1(nw::GetServerName(ref)));
    nwc::WorkstationFiles &files = nw::NWClient().workstationFiles();
    const std::optional<TModuleFileSizes> sizes =
        FindModuleFileSizes(folders, FileName, [&](const QString &Path) {
            QByteArray contents;
            // Any result but 0 is turned into nullopt, which tells the search that this path gave
            // no file.
            return files.readFile(Path, contents) == 0 ? std::optional<QByteArray>(contents)
                                                       : std::nullopt;
        });
    // Emptied before the sizes are tested, so that a module without sizes does not leave the
    // previous one's slices in the hidden chart.
    FMemSeries->clear();
    if (!sizes) {
        FCodeInfo->hide();
        FNotAvailable->show();
        return;
    }
    const TModuleMemory memory{sizes->Code, sizes->Data, Dynamic};
    const QChar separator = GroupSeparator();
    FCode->setText(MemoryFigureText(memory.Code, separator));
    FData->setText(MemoryFigureText(memory.Data, separator));
    FDynamic->setText(MemoryFigureText(memory.Dynamic, separator));
    FTotal->setText(MemoryFigureText(memory.Total(), separator));
    // All shares are cleared first: a kind that gets no slice this time would otherwise keep the
    // percentage of the module before.
    for (QLabel *share : FShares)
        share->clear();
    // Each part's kind picks its share label and its colour, so label, mark and slice agree. The
    // slice's own label is off because the same text stands beside the figure.
    for (const TMemorySlice &part : MemorySlices(memory, separator)) {
        const QString text =
            part.ValueText + QStringLiteral(" (") + part.PercentText + QLatin1Char(')');
        FShares[std::size_t(part.Kind)]->setText(text);
        QPieSlice *slice = FMemSeries->append(text, part.KBytes);
        slice->setColor(SliceColors[int(part.Kind)]);
        slice->setLabelVisible(false);
        slice->setProperty("Kind", int(part.Kind));
    }
    FNotAvailable->hide();
    FCodeInfo->show();
}

void TNlmListForm::ShowMemRequirementsClick()
{
    if (FShowMem->isChecked()) {
        // The selected module is usually the one on screen, and ShowDetails would return at once;
        // resetting the number forces a full read, tags included. Unchecking needs no read, it
        // just hides both panels.
        FShownModule = -1;
        ShowDetails();
    } else {
        FCodeInfo->hide();
        FNotAvailable->hide();
    }
}

void TNlmListForm::ShowPatchesClick()
{
    Activate();
}

void TNlmListForm::MaximizeClick(bool Maximized)
{
    const QList<int> sizes = FSplitter->sizes();
    // The height to share out, with a floor for the time before the splitter has real sizes. With
    // sizes 300 and 150 the total is 450: maximizing remembers 150 and sets 450 and 0, restoring
    // sets 300 and 150 again. With sizes 0 and 0 and a remembered 150 the floor gives 250, so 100
    // and 150.
    const int total = std::max(sizes.value(0) + sizes.value(1), FPanelHeight + 100);
    if (Maximized) {
        // A panel already at 0, as after a drag to the edge, must not overwrite the height to come
        // back to.
        if (sizes.value(1) > 0)
            FPanelHeight = sizes.value(1);
        FSplitter->setSizes({total, 0});
    } else {
        FSplitter->setSizes({std::max(0, total - FPanelHeight), FPanelHeight});
    }
}

// --- Unloading and reloading ----------------------------------------------------------------

void TNlmListForm::RemoveModuleRow(const QModelIndex &Index)
{
    // Index must belong to FModel, as SelectedIndex returns it, not to the proxy. Removing the
    // current row moves the selection, so ListChange may already have shown the next module's
    // details before the count is updated.
    FModel->removeRow(Index.row());
    FCount = std::max(0, FCount - 1);
    FHeader->setText(NlmCountHeader(FCount));
    if (FCount == 0) {
        FInfoPanel->hide();
        ClearDetails();
    }
    UpdateCommands();
}

void TNlmListForm::UnloadSelected()
{
    const QModelIndex index = SelectedIndex();
    if (!index.isValid())
        return;
    const QString module = FModel->data(index).toString();
    if (platform::showMessage(platform::MessageKind::Confirmation, UnloadQuestion(module),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    const nwc::ConnRef ref = CurrentRef();
    // Starts as a failure, so only a completed unload can remove the row.
    std::int32_t result = -1;
    bool loaded = true;
    {
        TWaitCursor wait;
        result = nw::UnloadNLM(ref, nw::AnsiToOemStr(module));
        // A result of 0 is not enough: the module may still be listed as loaded. Only when it is
        // really gone does the row go too; otherwise the error is shown and the list left alone.
        loaded = result != 0 || nw::IsNLMLoaded(ref, nw::AnsiToOemStr(module));
    }
    if (loaded) {
        platform::showMessage(platform::MessageKind::Error, UnableToUnloadText(module),
                              platform::MessageButtons::Ok);
        return;
    }
    RemoveModuleRow(index);
}

void TNlmListForm::ReloadSelected()
{
    const QModelIndex index = SelectedIndex();
    if (!index.isValid())
        return;
    const QString module = FModel->data(index).toString();
    if (platform::showMessage(platform::MessageKind::Confirmation, ReloadQuestion(module),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    const nwc::ConnRef ref = CurrentRef();
    const QByteArray name = nw::AnsiToOemStr(module);
    // Two flags because the failures differ: if the unload fails the module is still there and its
    // row stays, if the load fails the module is gone and its row must go.
    bool unloaded = false;
    bool reloaded = false;
    {
        TWaitCursor wait;
        unloaded = nw::UnloadNLM(ref, name) == 0 && !nw::IsNLMLoaded(ref, name);
        // The module comes back by its file name alone: what it was loaded with before is
        // not known here.
        if (unloaded)
            reloaded = nw::LoadNLM(ref, name) == 0 && nw::IsNLMLoaded(ref, name);
    }
    if (!unloaded) {
        platform::showMessage(platform::MessageKind::Error, UnableToUnloadText(module),
                              platform::MessageButtons::Ok);
        return;
    }
    if (!reloaded) {
        platform::showMessage(platform::MessageKind::Error, UnableToLoadText(module),
                              platform::MessageButtons::Ok);
        RemoveModuleRow(index);
        return;
    }
    // The list is read anew, which makes the old index useless; the row is therefore found again
    // by the name kept from before.
    Activate();
    SelectModule(module);
}

void TNlmListForm::UnloadModuleDialog(TNlmListForm *Page, nwc::ConnRef Ref, QWidget *Parent)
{
    // Only a page the user sees offers its selection: one chosen there long ago, on another
    // page or server, is not what the user asks to unload now.
    const std::optional<QString> name = TNLMUnloadDlg::Ask(
        Ref, Page && Page->isVisible() ? Page->SelectedModule() : QString(), Parent);
    if (!name)
        return;
    bool unloaded = false;
    {
        // Works on the Ref handed in, not on the page's own server, so the command also works
        // without a page. If the connection cannot be opened it ends without a message.
        nw::ConnHandleScope handle(Ref);
        if (!handle.IsOpen())
            return;
        TWaitCursor wait;
        const QByteArray module = nw::AnsiToOemStr(*name);
        unloaded = nw::NWClient().serverManagement().unloadModule(handle.Handle(), module) == 0 &&
                   !nw::IsNLMLoaded(Ref, module);
    }
    if (!unloaded) {
        platform::showMessage(platform::MessageKind::Error, UnableToUnloadText(*name),
                              platform::MessageButtons::Ok);
        return;
    }
    // A hidden page is not read again here.
    if (Page && Page->isVisible())
        Page->Activate();
}

// --- Showing and the form state -------------------------------------------------------------

void TNlmListForm::showEvent(QShowEvent *Event)
{
    // The first show does the work the constructor could not: only now does the splitter have a
    // height. Later shows leave sizes and choices as the user set them.
    TServerPage::showEvent(Event);
    if (FShown)
        return;
    FShown = true;
    FStateRestored = true;
    // The details take at most two fifths of the page at first, so that the list shows rows.
    const int height = FSplitter->height();
    if (height > 0) {
        // A splitter 500 high allows 200 for the details: a remembered 260 is cut to 200 and the
        // list gets 300, while a remembered 150 stays. This precedes RestoreState, since setting
        // the sizes afterwards would reopen a panel restored as collapsed.
        FPanelHeight = std::min(FPanelHeight, height * 2 / 5);
        FSplitter->setSizes({height - FPanelHeight, FPanelHeight});
    }
    RestoreState();
    // Forces a read with the restored choices, for the module that was selected while ListChange
    // was still ignoring selections.
    FShownModule = -1;
    ShowDetails();
}

void TNlmListForm::RestoreState()
{
    const platform::FormState state(Section());
    FShowMem->setChecked(state.readBool(ShowMemValue, true));
    mm_ShowPatches->setChecked(state.readBool(ShowPatchesValue, true));
    FMaximize->setChecked(state.readBool(MaximizedValue, false));
    const QByteArray columns = platform::FormState(ViewSection()).key().readBinary(ColumnsValue);
    // Without saved columns the widths from the Columns table stay. Fitting comes after, because
    // restoreState would otherwise bring the narrow widths back.
    if (!columns.isEmpty())
        FList->header()->restoreState(columns);
    FitKnownColumns();
}

void TNlmListForm::FitKnownColumns()
{
    // A module's file name and type are short, and known once listed: their columns show them
    // whole, however narrow they were made or kept.
    const QAbstractItemView &view = *FList; // its content hint is public there
    // Only ever widens: with contents needing 150, a column of 120 becomes 150 and one of 250
    // stays.
    for (const int column : {int(colName), int(colType)})
        FList->setColumnWidth(column,
                              std::max(FList->columnWidth(column), view.sizeHintForColumn(column)));
}

void TNlmListForm::SaveState() const
{
    // Writes what RestoreState reads, under the same names and sections. The header's state holds
    // the sort column and direction as well as the widths.
    platform::FormState state(Section());
    state.writeBool(ShowMemValue, FShowMem->isChecked());
    state.writeBool(ShowPatchesValue, mm_ShowPatches->isChecked());
    state.writeBool(MaximizedValue, FMaximize->isChecked());
    platform::FormState(ViewSection())
        .key(platform::RegKey::Create)
        .writeBinary(ColumnsValue, FList->header()->saveState());
}

} // namespace console

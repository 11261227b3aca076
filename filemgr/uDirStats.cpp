/*
 * Shows how the space below a directory divides among owners or first-level subdirectories, as a
 * sortable table with share bars and four totals. The scan runs in a TFileStatsThread made on
 * first use: StartScan empties the view and starts a pass, OnProgress refreshes the totals, and
 * OnTerminate leads to Finished, which fills the model from the thread's result lists. FListening
 * and FScanAtEnd decide what a callback may do, so they are settled before the thread is stopped
 * or started. The callbacks capture the widget, so the thread has to be gone before the widget is.
 */
#include "filemgr/uDirStats.h"

#include "nw/ExThreads.h"
#include "nw/uSearchResultsFileList.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/FormState.h"

#include <QtCore/QEvent>
#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <algorithm>

namespace filemgr {
namespace {

// RestoreState and SaveState both open this section, so changing the text loses the column widths
// already saved.
const QString Section = QStringLiteral("Disk Manager\\Directory Space Usage");

QIcon ImageOf(int Image)
{
    switch (Image) {
    case DirStatsDirImage:
        return QIcon::fromTheme(QStringLiteral("folder"));
    case DirStatsUnownedImage:
        return QIcon::fromTheme(QStringLiteral("dialog-question"));
    default:
        return QIcon::fromTheme(QStringLiteral("user-identity"));
    }
}

// The "%" cell: a bar in the button-face colour scaled to the largest share, the share's
// text right-aligned over it.
class TPercentDelegate : public QStyledItemDelegate
{
public:
    // Keeps a reference to the model because the bar needs the numeric share and the largest
    // share, not the display text. The view must show this model without a proxy, as paint passes
    // the view's row number straight to Row().
    TPercentDelegate(const TDirStatsModel &Model, QObject *Parent)
        : QStyledItemDelegate(Parent), FModel(Model)
    {
    }

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        QStyleOptionViewItem opt = Option;
        initStyleOption(&opt, Index);
        const QString text = opt.text;
        // With the text emptied, the style draws background, selection and focus but no text; the
        // share is drawn after the bar, so the bar can't cover it.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, widget);
        const QRect cell = Option.rect;
        // The width of "-999" is taken off the cell, so the longest bar ends short of the text.
        // With a cell of 120 pixels and 30 for that text, the bar has 90 to work with.
        const int room =
            cell.width() - Option.fontMetrics.horizontalAdvance(QStringLiteral("-999"));
        const int length =
            DirStatsBarLength(room, FModel.Row(Index.row()).Percent, FModel.LargestPercent());
        Painter->save();
        // The bar in the selection's colour, softened, with a frame: it reads on any palette.
        if (length > 0) {
            // QRect counts both corners as inside, hence the - 1: with the cell at 0, a length of
            // 10 covers pixels 2 to 11.
            const QRect bar(QPoint(cell.left() + 2, cell.top() + 3),
                            QPoint(cell.left() + 2 + length - 1, cell.bottom() - 2));
            QColor fill = Option.palette.color(QPalette::Highlight);
            // The pen takes the colour before its alpha is lowered, so the frame stays opaque
            // while the filling lets the background through.
            Painter->setPen(fill);
            fill.setAlpha(110);
            Painter->setBrush(fill);
            // A one-pixel pen makes drawRect paint one pixel beyond the given width and height, so
            // the rectangle is shrunk to stay within the bar.
            Painter->drawRect(bar.adjusted(0, 0, -1, -1));
        }
        Painter->setPen(Option.palette.color(
            (Option.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        Painter->drawText(cell.adjusted(2, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
        Painter->restore();
    }

private:
    const TDirStatsModel &FModel;
};

} // namespace

// --- TDirStatsModel ------------------------------------------------------------------------------

int TDirStatsModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(FRows.Rows.size());
}

int TDirStatsModel::columnCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : DirStatsColumnCount;
}

QVariant TDirStatsModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= FRows.Rows.size())
        return {};
    const TDirStatsRow &row = FRows.Rows.at(Index.row());
    const int column = Index.column();
    if (Role == Qt::DisplayRole) {
        switch (column) {
        case DirStatsObjectColumn:
            return row.Caption;
        case DirStatsFilesColumn:
            return QString::number(row.Files);
        case DirStatsDataSizeColumn:
            return DirStatsSizeText(row.DataSize);
        case DirStatsSpaceColumn:
            return DirStatsSizeText(row.SpaceUsed);
        case DirStatsPercentColumn:
            return DirStatsPercentText(row.Percent);
        default:
            return {};
        }
    }
    if (Role == Qt::ToolTipRole &&
        (column == DirStatsDataSizeColumn || column == DirStatsSpaceColumn))
        return QString(
            DirStatsPlainSize(column == DirStatsDataSizeColumn ? row.DataSize : row.SpaceUsed) +
            QStringLiteral(" bytes"));
    if (Role == Qt::DecorationRole && column == DirStatsObjectColumn)
        return ImageOf(row.Image);
    if (Role == Qt::TextAlignmentRole && column != DirStatsObjectColumn)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TDirStatsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(Section, Orientation, Role);
    // Section indexes this array directly, so the order must follow the column constants. A column
    // added without a name here gets an empty header.
    static const char *const names[DirStatsColumnCount] = {"Object", "Files", "Data size",
                                                           "Space used", "%"};
    return Section >= 0 && Section < DirStatsColumnCount ? QString::fromLatin1(names[Section])
                                                         : QVariant();
}

void TDirStatsModel::sort(int Column, Qt::SortOrder Order)
{
    // Column -1 comes from a header without a sort indicator; returning then leaves the rows in
    // the order SetRows received them.
    if (Column < 0 || Column >= DirStatsColumnCount)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::stable_sort(FRows.Rows.begin(), FRows.Rows.end(),
                     [&](const TDirStatsRow &A, const TDirStatsRow &B) {
                         // Descending swaps the arguments instead of negating the result: negation
                         // would call equal rows less than each other, which breaks the strict
                         // ordering stable_sort needs. Equal rows keep their previous order either
                         // way.
                         return Order == Qt::AscendingOrder ? DirStatsLess(A, B, Column)
                                                            : DirStatsLess(B, A, Column);
                     });
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TDirStatsModel::SetRows(TDirStatsRows Rows)
{
    beginResetModel();
    FRows = std::move(Rows);
    endResetModel();
}

void TDirStatsModel::Clear()
{
    SetRows({});
}

// --- TDirStats -----------------------------------------------------------------------------------

TDirStats::TDirStats(std::function<nwc::ConnRef()> Connection, QWidget *Parent)
    : QWidget(Parent), FConnection(std::move(Connection))
{
    auto *top = new QHBoxLayout;
    auto *byLabel = new QLabel(QStringLiteral("Space usage &by:"), this);
    FViewByBox = new QComboBox(this);
    FViewByBox->addItems({QStringLiteral("Users"), QStringLiteral("Subdirectories")});
    byLabel->setBuddy(FViewByBox);
    FSublocations = new QToolButton(this);
    FSublocations->setCheckable(true);
    FSublocations->setChecked(true);
    FSublocations->setIcon(QIcon::fromTheme(QStringLiteral("view-list-tree")));
    FSublocations->setText(QStringLiteral("Include subdirectories"));
    FSublocations->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSublocations->setToolTip(QStringLiteral("Include subdirectories"));
    FSublocations->setAccessibleName(QStringLiteral("Include subdirectories"));
    FScanButton = new QPushButton(QStringLiteral("S&can"), this);
    top->addWidget(byLabel);
    top->addWidget(FViewByBox, 1);
    top->addWidget(FSublocations);
    top->addWidget(FScanButton);

    auto *figures = new QGridLayout;
    // The order must match the indexes ShowTotals writes to. Two pairs share a grid row: i = 2
    // goes to row 1, columns 0 and 1, and i = 3 to row 1, columns 2 and 3.
    static const char *const captions[4] = {
        "Total files:", "Files Compressed:", "Data size:", "Space allocated:"};
    for (int i = 0; i < 4; ++i) {
        FTotals[i] = new QLabel(this);
        FTotals[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        FTotals[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto *caption = new QLabel(QString::fromLatin1(captions[i]), this);
        figures->addWidget(caption, i / 2, (i % 2) * 2);
        figures->addWidget(FTotals[i], i / 2, (i % 2) * 2 + 1);
    }
    figures->setColumnStretch(1, 1);
    figures->setColumnStretch(3, 1);
    FEndNote = new QLabel(this);
    FEndNote->setWordWrap(true);
    FEndNote->hide();

    FModel = new TDirStatsModel(this);
    FUsageView = new QTableView(this);
    // Tab goes on to the next control, not from cell to cell.
    FUsageView->setTabKeyNavigation(false);
    FUsageView->setModel(FModel);
    FUsageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FUsageView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FUsageView->setShowGrid(false);
    FUsageView->setWordWrap(false);
    FUsageView->verticalHeader()->hide();
    FUsageView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    FUsageView->setItemDelegateForColumn(DirStatsPercentColumn,
                                         new TPercentDelegate(*FModel, FUsageView));
    // setSortingEnabled sorts at once by the current indicator, so the indicator is first set to
    // no column; rows then keep their incoming order until a header is clicked.
    FUsageView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    FUsageView->horizontalHeader()->setStretchLastSection(true);
    FUsageView->setSortingEnabled(true);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(figures);
    layout->addWidget(FEndNote);
    layout->addWidget(FUsageView, 1);

    // The choice follows FScanning, the flag that also sets the button's text, so a click does
    // what the button says.
    connect(FScanButton, &QPushButton::clicked, this, [this] {
        if (FScanning)
            Stop();
        else
            Scan();
    });
    // activated fires for the user's choices and not for setCurrentIndex, so SetViewBy can set the
    // box without being called again.
    connect(FViewByBox, &QComboBox::activated, this, [this](int Index) {
        SetViewBy(Index == 1 ? TDirStatsViewTypes::dsByDirectories : TDirStatsViewTypes::dsByUsers);
    });
    ShowTotals(true);
    RestoreState();
}

TDirStats::~TDirStats()
{
    // The widths are read while the table still exists. FreeThread then waits for the worker,
    // whose handlers use this widget.
    SaveState();
    FreeThread();
}

void TDirStats::RestoreState()
{
    const platform::FormState state(Section);
    QHeaderView *header = FUsageView->horizontalHeader();
    const int em = fontMetrics().averageCharWidth();
    // The defaults follow the font: at 7 pixels per average character the first column gets 168. A
    // stored width of 0, which is also the answer for a missing entry, selects the default.
    const int defaults[DirStatsColumnCount] = {24 * em, 8 * em, 14 * em, 15 * em, 16 * em};
    for (int column = 0; column < DirStatsColumnCount; ++column) {
        const int width = state.readInteger(QStringLiteral("Column%1.Width").arg(column), 0);
        header->resizeSection(column, width > 0 ? width : defaults[column]);
    }
}

void TDirStats::SaveState() const
{
    platform::FormState state(Section);
    const QHeaderView *header = FUsageView->horizontalHeader();
    for (int column = 0; column < DirStatsColumnCount; ++column)
        state.writeInteger(QStringLiteral("Column%1.Width").arg(column),
                           header->sectionSize(column));
}

nw::TFileStatsThread &TDirStats::EnsureThread()
{
    if (!FThread) {
        FThread = std::make_unique<nw::TFileStatsThread>();
        // The handlers stay for the thread's life (the worker reads them); FListening decides
        // whether a hand-over still concerns this view.
        FThread->OnProgress = [this](nw::TCustomSearchThread &) {
            if (FListening)
                Progress();
        };
        FThread->OnTerminate = [this](nw::TExThread &) {
            // A queued scan takes over here, and the ended pass is not shown. The flag is dropped
            // first, so the end of the new pass isn't taken for another request.
            if (FScanAtEnd) {
                FScanAtEnd = false;
                StartScan();
                return;
            }
            if (FListening)
                Finished();
        };
    }
    return *FThread;
}

void TDirStats::SetConnection(std::function<nwc::ConnRef()> Connection)
{
    FConnection = std::move(Connection);
    // Going through SetDirectory with the stored path stops a scan still running on the old
    // connection.
    SetDirectory(FPath);
}

void TDirStats::SetDirectory(const QByteArray &Path)
{
    FPath = Path;
    if (IsScanning())
        Stop();
}

bool TDirStats::IsScanning() const
{
    return FThread && FThread->Busy();
}

void TDirStats::Scan()
{
    nw::TFileStatsThread &thread = EnsureThread();
    if (thread.Busy()) {
        // A busy thread is not given a second scan: the request is remembered, OnTerminate starts
        // it, and nothing waits here. FListening goes off so the ending pass no longer writes
        // totals. The button already reads Stop, so the user can withdraw the request.
        FScanAtEnd = true;
        FListening = false;
        thread.Stop();
        SetScanningLook(true);
        return;
    }
    StartScan();
}

void TDirStats::StartScan()
{
    nw::TFileStatsThread &thread = EnsureThread();
    FModel->Clear();
    FEndNote->clear();
    FEndNote->hide();
    ShowTotals(true);
    SetScanningLook(true);
    // Set before the thread starts, or its first progress could be ignored. Without a connection
    // function the scan gets reference 0.
    FListening = true;
    thread.StartScan(FConnection ? FConnection() : 0, FPath, FSublocations->isChecked());
}

void TDirStats::Stop()
{
    if (!IsScanning()) {
        // A scan asked for from the end of a pass that has ended already has nothing to stop.
        FScanAtEnd = false;
        return;
    }
    FListening = false;
    // A queued scan is dropped too; with the flag left on, the terminate handler would start it
    // right after this stop.
    FScanAtEnd = false;
    FThread->Stop();
    // The worker fills the result lists until it is idle, so FillRows and ShowEndNote must come
    // after this wait.
    FThread->WaitForIdle();
    FModel->Clear();
    ShowTotals(true);
    SetScanningLook(false);
    FillRows();
    ShowEndNote();
}

void TDirStats::FreeThread()
{
    if (!FThread)
        return;
    FListening = false;
    FScanAtEnd = false;
    if (FThread->Busy()) {
        FThread->Stop();
        FThread->WaitForIdle();
    }
    FThread.reset();
    SetScanningLook(false);
}

void TDirStats::Progress()
{
    ShowTotals(false);
}

void TDirStats::Finished()
{
    FListening = false;
    SetScanningLook(false);
    ShowTotals(false);
    ShowEndNote();
    // With no owners counted there is nothing to list in either view, and the table stays empty.
    if (FThread->OwnerStats().Count() == 0)
        return;
    FillRows();
}

void TDirStats::FillRows()
{
    if (!FThread)
        return;
    const nw::TStatResultList &list = FViewBy == TDirStatsViewTypes::dsByDirectories
                                          ? FThread->SubdirStats()
                                          : FThread->OwnerStats();
    // SetRows brings the rows in the order of DirStatsRows, and the header's indicator is applied
    // afterwards. Painting is held off so the unsorted state doesn't show.
    FUsageView->setUpdatesEnabled(false);
    FModel->SetRows(DirStatsRows(list, FViewBy, FThread->TotalSpace()));
    const QHeaderView *header = FUsageView->horizontalHeader();
    FModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    FUsageView->setUpdatesEnabled(true);
}

void TDirStats::SetViewBy(TDirStatsViewTypes View)
{
    FViewBy = View;
    FViewByBox->setCurrentIndex(View == TDirStatsViewTypes::dsByDirectories ? 1 : 0);
    // The old rows go even when new ones can't be filled in yet, so the table doesn't show users
    // under a box that says subdirectories.
    FModel->Clear();
    // The thread's lists are its own while it scans: they are shown when it ends.
    if (!IsScanning() && FThread && FThread->OwnerStats().Count() > 0)
        FillRows();
}

void TDirStats::SetActiveStatusColor(nw::TColor Color)
{
    FActiveStatusColor = Color;
    SetScanningLook(FScanning);
}

void TDirStats::ShowTotals(bool Clear)
{
    if (Clear || !FThread) {
        for (QLabel *label : FTotals)
            label->clear();
        return;
    }
    FTotals[0]->setText(DirStatsTotalText(FThread->FileCount()));
    FTotals[1]->setText(DirStatsTotalText(FThread->CompressedCount()));
    FTotals[2]->setText(DirStatsTotalText(FThread->TotalDataSize()));
    FTotals[3]->setText(DirStatsTotalText(FThread->TotalSpace()));
}

void TDirStats::SetScanningLook(bool Scanning)
{
    FScanning = Scanning;
    FViewByBox->setEnabled(!Scanning);
    FSublocations->setEnabled(!Scanning);
    FScanButton->setText(Scanning ? QStringLiteral("St&op") : QStringLiteral("S&can"));
    for (QLabel *label : FTotals) {
        QPalette palette = label->palette();
        // Outside a scan the labels get the widget's own text colour. Being set explicitly, it
        // doesn't follow later palette changes, which is why changeEvent runs this again.
        palette.setColor(QPalette::WindowText, Scanning
                                                   ? nw::ToQColor(FActiveStatusColor)
                                                   : this->palette().color(QPalette::WindowText));
        label->setPalette(palette);
    }
}

void TDirStats::ShowEndNote()
{
    const QString note = FThread
                             ? DirStatsEndNote(FThread->LastEnd(), FThread->SkippedDirs().size(),
                                               FThread->LastError())
                             : QString();
    FEndNote->setText(note);
    FEndNote->setVisible(!note.isEmpty());
}

QString TDirStats::EndNote() const
{
    return FEndNote->text();
}

void TDirStats::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (FViewByBox &&
        (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::StyleChange))
        SetScanningLook(FScanning);
}

} // namespace filemgr

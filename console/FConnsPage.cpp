/*
 * Shows a server's connections as a tree, grouped by connection or by user, or as a grid of totals
 * or per-second figures, with a details panel for the chosen connection underneath. SetView picks
 * the list and Activate starts the reading, whose end comes back by signal to TreeScanEnded or
 * StatsScanEnded. Choosing a row or node leads to ShowConnectionDetails, which fills the figures,
 * the charts and the lock sheet in front. FDetailNumber keeps that connection's number, so a timed
 * Refresh or a change of tab can read it again. Saved settings are read at the first show and
 * written on destruction, and the scan threads are stopped before they are freed.
 */
#include "console/FConnsPage.h"

#include "console/ColorButton.h"
#include "console/ConnStatList.h"
#include "console/uClrConnProgressDlg.h"
#include "console/uClrInactiveDlg.h"
#include "console/uFindDlg.h"
#include "nw/ConnList.h"
#include "nw/NwClient.h"
#include "nw/StationList.h"
#include "nw/UConn.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uOpenFiles.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/ListViewUtils.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/NetGradient.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QElapsedTimer>
#include <QtGui/QAction>
#include <QtGui/QActionGroup>
#include <QtGui/QShowEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// Names under which SaveState writes and RestoreState reads the page's settings. Changing one
// makes RestoreState fall back to its default for users who already have the old name stored.
// HeaderValue is the exception in place: it lives in a subsection of its own for each lock view.
const QString ViewValue = QStringLiteral("hdr_ActiveConnections.Tag");
const QString PanelHeightValue = QStringLiteral("ConnectionPanel.Tag");
const QString WidthsValue = QStringLiteral("ConnStats.ColumnWidths");
const QString SortColumnValue = QStringLiteral("ConnStats.SortColumn");
const QString SortAscendingValue = QStringLiteral("ConnStats.SortAscending");
const QString MaximizedValue = QStringLiteral("BottomSplitter.Tag");
const QString RestorePosValue = QStringLiteral("BottomSplitter.RestorePos");
const QString HeaderValue = QStringLiteral("Header");
// Eight widths in pixels, left to right, in the comma-separated form that SetColumnWidths takes.
// They serve both as the start value in BuildLayout and as the fallback in RestoreState.
const QString DefaultWidths = QStringLiteral("40,130,80,100,100,100,100,70");
// The lower bound for the details panel, in pixels. RestoreState ignores a saved height under it,
// which also covers the 0 it reads when nothing was saved.
constexpr int MinimumPanelHeight = 20;

// Pairs the begin and end calls by scope, so the wait cursor is taken back even when the command
// in between throws. Copying is off because a copy would end the wait a second time.
class TBusyCursor
{
public:
    TBusyCursor() { nw::BeginWaitCursor(); }
    ~TBusyCursor() { nw::EndWaitCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// Guards a command against running again from inside itself (a box's event loop).
class TReentryGuard
{
public:
    // FEntered is worked out from the parameter before the body sets the flag. With the flag false
    // the guard enters and sets it; a second guard made meanwhile finds it true and Entered()
    // gives false.
    explicit TReentryGuard(bool &Flag) : FFlag(Flag), FEntered(!Flag) { FFlag = true; }
    ~TReentryGuard()
    {
        // A guard that did not enter must leave the flag alone, or an inner call would open the
        // door while the outer command still runs.
        if (FEntered)
            FFlag = false;
    }
    TReentryGuard(const TReentryGuard &) = delete;
    TReentryGuard &operator=(const TReentryGuard &) = delete;
    bool Entered() const { return FEntered; }

private:
    bool &FFlag;
    bool FEntered;
};

// Asks the icon theme first and the widget style second. The 16 by 16 pixmap is drawn as a test
// because a theme icon can be non-null and still yield no picture at that size.
QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

// Seconds since the first call, from a timer that a change of the system clock doesn't move. Only
// differences between two readings mean something, which is what the charts' rates need.
double MonotonicSeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

// One column of a lock view. A Width of 0 or less leaves the header's own default width, and Right
// marks a column whose heading and cells are aligned to the right.
struct TColumn
{
    const char *Title;
    int Width;
    bool Right;
};

// The connection tree's colours: grey for connections not logged in or unlicensed, the
// option's colour for the console's own connection; a selected row keeps the selection's.
class TConnTreeDelegate : public QStyledItemDelegate
{
public:
    using TColorOf = std::function<std::optional<QColor>(const QModelIndex &)>;
    TConnTreeDelegate(QObject *Parent, TColorOf ColorOf)
        : QStyledItemDelegate(Parent), FColorOf(std::move(ColorOf))
    {
    }

protected:
    // The base class runs first, as it fills the option's palette from the model; a colour set
    // before it could be overwritten. An empty optional from FColorOf leaves the text in its
    // normal colour.
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (Option->state & QStyle::State_Selected)
            return;
        if (const std::optional<QColor> color = FColorOf(Index))
            Option->palette.setColor(QPalette::Text, *color);
    }

private:
    TColorOf FColorOf;
};

// Builds a line chart and hands its series and vertical axis back through the reference
// parameters, so that SetPoints can refill them later. The chart owns the series and the axes, and
// the view owns the chart, so nothing here needs deleting by hand.
QChartView *MakeChart(const QString &Title, const QString &SeriesName, QLineSeries *&Series,
                      QValueAxis *&Axis, QWidget *Parent)
{
    auto *chart = new QChart;
    chart->setTitle(Title);
    QFont font = chart->titleFont();
    font.setPointSizeF(QApplication::font().pointSizeF());
    font.setBold(true);
    chart->setTitleFont(font);
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    chart->setBackgroundRoundness(0);
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(true);
    chart->setPlotAreaBackgroundBrush(Parent->palette().color(QPalette::Base));
    Series = new QLineSeries(chart);
    Series->setName(SeriesName);
    Series->setPen(QPen(Qt::red, 1.5));
    // The series starts as a full row of zeros, which draws a flat line across the chart before
    // there is a reading.
    for (int i = 0; i < TRateChart::Points; ++i)
        Series->append(i, 0);
    chart->addSeries(Series);
    auto *xAxis = new QValueAxis(chart);
    xAxis->setRange(0, TRateChart::Points - 1);
    xAxis->setLabelsVisible(false);
    xAxis->setTickCount(7);
    Axis = new QValueAxis(chart);
    Axis->setRange(0, 2);
    Axis->setLabelFormat(QStringLiteral("%.0f"));
    Axis->setTickCount(3);
    QFont labels = Axis->labelsFont();
    labels.setPointSizeF(QApplication::font().pointSizeF() * 0.85);
    Axis->setLabelsFont(labels);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(Axis, Qt::AlignLeft);
    // A series can be attached to an axis only after both belong to the chart, so addSeries and
    // addAxis have to come before these two calls.
    Series->attachAxis(xAxis);
    Series->attachAxis(Axis);
    auto *view = new QChartView(chart, Parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setStyleSheet(QStringLiteral("background: transparent"));
    view->setMinimumSize(180, 110);
    return view;
}

// Replaces the whole line in one go, with the index of a point as its x value, and picks a new top
// for the axis from the highest value.
void SetPoints(QLineSeries *Series, QValueAxis *Axis, const std::vector<double> &Points)
{
    QList<QPointF> points;
    points.reserve(qsizetype(Points.size()));
    double top = 0;
    for (std::size_t i = 0; i < Points.size(); ++i) {
        points.append(QPointF(double(i), Points[i]));
        top = std::max(top, Points[i]);
    }
    Series->replace(points);
    // A round top the labels can show in whole numbers: 2, 5 or 10 times a power of ten.
    double round = 2;
    // Climbs 2, 5, 10, 20, 50 and so on until the value reaches the highest point. For a top of 37
    // it passes 2, 5, 10 and 20 and stops at 50. With all points at zero the loop doesn't run and
    // the axis keeps 0 to 2.
    for (double scale = 1; round < top; scale *= 10)
        for (const double step : {2.0, 5.0, 10.0})
            if (round < top)
                round = step * scale;
    Axis->setRange(0, round);
}

QString RateText(const std::optional<double> &Rate)
{
    // No rate gives an empty text rather than a zero. A negative rate is raised to 0 before the
    // cast, since as an unsigned number it would turn into a huge one. 12.6 is shown as 13.
    return Rate ? FormatCount(std::uint64_t(std::llround(std::max(0.0, *Rate)))) : QString();
}

} // namespace

// --- Construction ---------------------------------------------------------------------------

TConnsForm::TConnsForm(TServerPageHost Host, QWidget *Parent)
    : TServerPage(std::move(Host), Parent), FClock(MonotonicSeconds)
{
    setObjectName(QStringLiteral("ConnsForm"));
    setFocusPolicy(Qt::StrongFocus);
    // The order counts: BuildMenus hangs an action on FTree and asks both lists for their
    // selection, and ClearDetails and ShowPages work on widgets that BuildLayout makes.
    BuildLayout();
    BuildMenus();
    ClearDetails();
    ShowPages(false);

    connect(FTree, &nw::TNWConnList::TerminateScanning, this, [this] { TreeScanEnded(); });
    connect(FTree, &nw::TNWConnList::Change, this,
            [this](nw::TTreeNodeId Node) { TreeChange(Node); });
    // A node the user chose while an update ran is taken up once the update is over.
    connect(&FTree->Tree().Nodes(), &nw::TTreeNodes::UpdateBracket, this, [this](bool Open) {
        // The flag is read and cleared before the call, so TreeChange can set it again if the
        // nodes still count as updating. The node is asked for afresh, because the one chosen
        // during the update may be gone.
        if (!Open && std::exchange(FChangePending, false))
            TreeChange(SelectedNode());
    });
    connect(FStats, &TConnStatList::ScanCompleted, this, [this] { StatsScanEnded(); });
    connect(FStats, &TConnStatList::Clicked, this, [this] { StatsClick(); });
    // Lock sheets are filled when their tab comes to the front, not all at once. A negative
    // FDetailNumber means there is no connection to read for, and hidden pages are skipped.
    connect(FConnPages, &QTabWidget::currentChanged, this, [this] {
        if (FDetailNumber >= 0 && FConnPages->isVisibleTo(this))
            FillLockSheet(std::uint32_t(FDetailNumber));
    });

    // The connection tree until the saved view is restored.
    FViewActions[cvConnTree]->setChecked(true);
    // FView is set directly because SetView would end in Activate and start reading before the
    // page is shown. setChecked doesn't emit triggered, so the line above doesn't call SetView
    // either.
    FView = cvConnTree;
    FTree->SetGroupByName(false);
    FTopPanel->setCurrentWidget(FTree);
    FHeader->setText(ReadingHeaderText());
}

TConnsForm::~TConnsForm()
{
    // Set first, so that a scan ending during the teardown, or the hide event, returns at once
    // instead of touching widgets that are going away.
    FDestroying = true;
    // A page that was not shown has not read its saved settings, and saving now would overwrite
    // them with the defaults.
    if (FFirstShowDone)
        SaveState();
    // Both lists are told to stop before their threads are freed.
    FTree->StopUpdate();
    FTree->FreeUpdateThread();
    FStats->StopScan();
    FStats->FreeThread();
}

// Stacks the header strip over a vertical splitter, which holds the two lists in one stacked
// widget and the details panel under them. The object names of labels are more than decoration, as
// SetLabel finds its targets by them.
void TConnsForm::BuildLayout()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The header: bold white text on the shadow colour, the busy picture, the views' buttons.
    auto *strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("HeaderStrip"));
    strip->setAutoFillBackground(true);
    QPalette stripPalette = strip->palette();
    stripPalette.setColor(QPalette::Window, stripPalette.color(QPalette::Dark));
    stripPalette.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(stripPalette);
    auto *stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(0, 1, 2, 1);
    stripLayout->setSpacing(4);
    FHeader = new QLabel(strip);
    FHeader->setObjectName(QStringLiteral("hdr_ActiveConnections"));
    QFont bold = FHeader->font();
    bold.setBold(true);
    FHeader->setFont(bold);
    FActiveInd = new QLabel(strip);
    FActiveInd->setObjectName(QStringLiteral("ActiveInd"));
    FActiveInd->setPixmap(ThemeIcon("view-refresh", QStyle::SP_BrowserReload).pixmap(16, 16));
    FActiveInd->setToolTip(tr("Reading the server's connections"));
    FActiveInd->hide();
    FToolBar = new QToolBar(strip);
    FToolBar->setObjectName(QStringLiteral("ToolBar1"));
    FToolBar->setIconSize(QSize(16, 16));
    FToolBar->setStyleSheet(QStringLiteral("QToolBar { border: 0; background: transparent; }"));
    stripLayout->addWidget(FHeader);
    stripLayout->addWidget(FActiveInd);
    stripLayout->addStretch();
    stripLayout->addWidget(FToolBar);
    outer->addWidget(strip);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName(QStringLiteral("BottomSplitter"));
    FSplitter->setChildrenCollapsible(false);
    FTopPanel = new QStackedWidget(FSplitter);
    FTopPanel->setObjectName(QStringLiteral("TopPanel"));
    FTree = new nw::TNWConnList(FTopPanel);
    FTree->setObjectName(QStringLiteral("ConnectedTree"));
    FTree->SetConnections(FHost.Connections);
    FTree->setItemDelegate(new TConnTreeDelegate(FTree, [this](const QModelIndex &Index) {
        // The options are asked for whenever a row is drawn, so a changed colour or switch takes
        // effect with the next repaint and needs no notice to the tree.
        const TOptions options = Options();
        const TConnNodeColor color =
            ConnNodeColor(Index.data().toString(), Index.data(nw::TTreeNodes::ImageRole).toInt(),
                          Index.data(nw::TTreeNodes::DataRole).toInt(), OwnConnNumber(),
                          options.CB_HighlighCurrentConn);
        switch (color) {
        case TConnNodeColor::Grey:
            return std::optional<QColor>(FTree->palette().color(QPalette::Dark));
        case TConnNodeColor::CurrentConn:
            return std::optional<QColor>(ToQColor(options.clCurrConn));
        case TConnNodeColor::Normal:
            break;
        }
        return std::optional<QColor>();
    }));
    FStats = new TConnStatList(FTopPanel);
    FStats->setObjectName(QStringLiteral("ConnStats"));
    FStats->SetSortColumn(0);
    FStats->SetSortAscending(true);
    FStats->SetPerSec(true);
    FStats->SetColumnWidths(DefaultWidths);
    FTopPanel->addWidget(FTree);
    FTopPanel->addWidget(FStats);
    FSplitter->addWidget(FTopPanel);
    FConnectionPanel = BuildDetails();
    FSplitter->addWidget(FConnectionPanel);
    // Extra height goes to the list when the page grows, while the details panel keeps the height
    // the user gave it.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    // The 300 is just a start value: the splitter shares out its real height in the proportion of
    // the two numbers.
    FSplitter->setSizes({300, FPanelHeight});
    outer->addWidget(FSplitter, 1);
    setTabOrder(FTree, FStats);
    setTabOrder(FStats, FConnPages);
}

// The tab widget and the FNoDetails label share the space under the title strip. ShowPages shows
// one and hides the other.
QWidget *TConnsForm::BuildDetails()
{
    auto *panel = new QWidget(FSplitter);
    panel->setObjectName(QStringLiteral("ConnectionPanel"));
    panel->setMinimumHeight(MinimumPanelHeight);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The title strip: number, user, status word, login time.
    FConnPanel = new nw::TNetGradient(panel);
    FConnPanel->setObjectName(QStringLiteral("ConnPanel"));
    FConnPanel->SetCaption(QString());
    FConnPanel->SetBeginColor(palette().color(QPalette::Button));
    FConnPanel->SetEndColor(palette().color(QPalette::Mid));
    auto *title = new QHBoxLayout(FConnPanel);
    title->setContentsMargins(8, 3, 8, 3);
    title->setSpacing(12);
    // Makes a label that is reached later by its name alone. A changed name here needs the same
    // change in the SetLabel calls, which skip a name they can't find without a word.
    const auto titleLabel = [&](const char *Name, bool Bold) {
        auto *label = new QLabel(FConnPanel);
        label->setObjectName(QString::fromLatin1(Name));
        if (Bold) {
            QFont font = label->font();
            font.setBold(true);
            label->setFont(font);
        }
        title->addWidget(label);
        return label;
    };
    titleLabel("CnNumber", true);
    titleLabel("cnUser", true)->setMinimumWidth(120);
    titleLabel("cnStatus", false);
    titleLabel("cnLogged", false);
    title->addStretch();
    FConnPanel->setMinimumHeight(FConnPanel->sizeHint().height());
    FConnPanel->setFixedHeight(qMax(24, title->sizeHint().height()));
    layout->addWidget(FConnPanel);

    FConnPages = new QTabWidget(panel);
    FConnPages->setObjectName(QStringLiteral("ConnPages"));
    // Tabs are told apart by their index, so the order of the addTab calls has to match the
    // constants ConnInfoSheet, PhysicalLocksSheet, LogicalLocksSheet and SemaphoresSheet.
    FConnInfoSheet = BuildConnInfoSheet();
    FConnPages->addTab(FConnInfoSheet, tr("Connection"));

    // Builds one lock list and leaves two notes on it as properties. StateKey names the subsection
    // for its saved header, and RightColumns lists the columns that FillLockSheet aligns to the
    // right, since tree items carry their alignment themselves.
    const auto lockView = [&](const char *Name, const QString &Caption, const char *StateKey,
                              std::initializer_list<TColumn> Columns) {
        auto *view = new QTreeWidget(FConnPages);
        view->setObjectName(QString::fromLatin1(Name));
        view->setProperty("StateKey", QString::fromLatin1(StateKey));
        view->setRootIsDecorated(false);
        view->setUniformRowHeights(true);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSortingEnabled(true);
        view->sortByColumn(0, Qt::AscendingOrder);
        view->setAllColumnsShowFocus(true);
        QStringList titles;
        for (const TColumn &column : Columns)
            titles << tr(column.Title);
        view->setHeaderLabels(titles);
        int index = 0;
        QVariantList right;
        for (const TColumn &column : Columns) {
            if (column.Width > 0)
                view->setColumnWidth(index, column.Width);
            if (column.Right) {
                view->headerItem()->setTextAlignment(index, Qt::AlignRight | Qt::AlignVCenter);
                right << index;
            }
            ++index;
        }
        view->setProperty("RightColumns", right);
        // Without this the last column would take up the leftover width instead of the one given
        // in the table.
        view->header()->setStretchLastSection(false);
        FConnPages->addTab(view, Caption);
        return view;
    };
    FLocksView = lockView("LocksView", tr("Physical file locks"), "Physical Locks",
                          {{"File", 170, false},
                           {"Lock type", 120, true},
                           {"Task", 60, true},
                           {"Record start", 100, true},
                           {"Record end", 100, true}});
    FLogicalLocksView =
        lockView("LogicalLocksView", tr("Logical locks"), "Logical Locks",
                 {{"Logical name", 200, false}, {"Task", 60, true}, {"Status", 150, true}});
    FSemaphoresView = lockView("SemaphoresView", tr("Semaphores"), "Semaphores",
                               {{"Semaphore name", 250, false},
                                {"Task", 60, true},
                                {"Value", 80, true},
                                {"Open count", 80, true}});
    layout->addWidget(FConnPages, 1);
    // What the panel shows while there are no sheets to show.
    FNoDetails = new QLabel(tr("Select a connection to see its details."), panel);
    FNoDetails->setObjectName(QStringLiteral("NoDetails"));
    FNoDetails->setAlignment(Qt::AlignCenter);
    FNoDetails->setEnabled(false);
    layout->addWidget(FNoDetails, 1);
    return panel;
}

QWidget *TConnsForm::BuildConnInfoSheet()
{
    auto *sheet = new QWidget(FConnPages);
    sheet->setObjectName(QStringLiteral("ConnInfoSheet"));
    auto *layout = new QHBoxLayout(sheet);
    layout->setContentsMargins(8, 4, 4, 4);
    auto *figures = new QFormLayout;
    figures->setLabelAlignment(Qt::AlignRight);
    figures->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    figures->setVerticalSpacing(2);
    const auto figure = [&](const char *Name, const QString &Caption) {
        auto *label = new QLabel(sheet);
        label->setObjectName(QString::fromLatin1(Name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setMinimumWidth(110);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        figures->addRow(Caption, label);
    };
    figure("CnFileLockCount", tr("Opened files:"));
    figure("CnRecordLockCount", tr("Locked records:"));
    figure("CnTotalRead", tr("Bytes read:"));
    figure("CnTotalWrite", tr("Bytes written:"));
    figure("CnTotalRequests", tr("Requests sent:"));
    figure("cnType", tr("Connection type:"));
    layout->addLayout(figures);
    layout->addSpacing(12);

    // Puts a chart over a label for its current rate. Both columns get the same stretch, so the
    // two charts share the width the figures leave.
    const auto chartColumn = [&](QChartView *Chart, const char *RateName, const QString &Unit) {
        auto *column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(Chart, 1);
        auto *rate = new QLabel(sheet);
        rate->setObjectName(QString::fromLatin1(RateName));
        rate->setAlignment(Qt::AlignCenter);
        rate->setToolTip(Unit);
        column->addWidget(rate);
        layout->addLayout(column, 1);
    };
    FRequestsChart =
        MakeChart(tr("Requests / s"), tr("Requests"), FRequestsSeries, FRequestsAxis, sheet);
    FRequestsChart->setObjectName(QStringLiteral("RequestsChart"));
    FActivityChart = MakeChart(tr("Bytes / s"), tr("Activity"), FBytesSeries, FBytesAxis, sheet);
    FActivityChart->setObjectName(QStringLiteral("ActivityChart"));
    chartColumn(FRequestsChart, "cnReqPerSec", tr("Requests per second"));
    chartColumn(FActivityChart, "cnRWPerSec", tr("Bytes read and written per second"));
    return sheet;
}

void TConnsForm::BuildMenus()
{
    FMenu = new QMenu(tr("&Connection"), this);
    FMenu->setObjectName(QStringLiteral("mnu_Active"));
    // Makes an action, connects it to a method and adds it both to the menu and to the page. The
    // second is what lets the shortcut work from the page without depending on where the menu is
    // shown.
    const auto item = [&](const char *Name, const QString &Caption, const QKeySequence &Key,
                          void (TConnsForm::*Slot)()) {
        auto *action = new QAction(Caption, this);
        action->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            action->setShortcut(Key);
        connect(action, &QAction::triggered, this, Slot);
        FMenu->addAction(action);
        addAction(action);
        return action;
    };
    mnu_ClrConn = item("mnu_ClrConn", tr("&Clear"), {}, &TConnsForm::ClearSelection);
    mnu_CLRNLI = item("mnu_CLRNLI", tr("Clear NOT-LOGGED-IN"), {}, &TConnsForm::ClearNotLoggedIn);
    mnu_CLRIA = item("mnu_CLRIA", tr("Clear inactive..."), {}, &TConnsForm::ClearInactive);
    mnu_SendMsg = item("mnu_SendMsg", tr("&Send message"), {}, &TConnsForm::SendMessage);
    FMenu->addSeparator();
    mnu_Find = item("mnu_Find", tr("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F), &TConnsForm::Find);
    mnu_Find->setStatusTip(tr("Find specified connection in list"));
    mnu_FindNext =
        item("mnu_FindNext", tr("Find &Next"), QKeySequence(Qt::Key_F3), &TConnsForm::FindNext);
    FMenu->addSeparator();
    mm_ShowDetails = new QAction(tr("Show details"), this);
    mm_ShowDetails->setObjectName(QStringLiteral("mm_ShowDetails"));
    mm_ShowDetails->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F3));
    mm_ShowDetails->setCheckable(true);
    mm_ShowDetails->setChecked(true);
    // triggered comes from the user's choice and not from setChecked, so ShowDetails can set the
    // check mark without calling itself.
    connect(mm_ShowDetails, &QAction::triggered, this, [this](bool On) { ShowDetails(On); });
    FMenu->addAction(mm_ShowDetails);
    addAction(mm_ShowDetails);

    // The four views: tool-bar buttons and radio items of "View as...".
    FViewGroup = new QActionGroup(this);
    FViewGroup->setExclusive(true);
    struct TViewItem
    {
        const char *Name;
        QString Caption;
        QString Hint;
        QIcon Icon;
    };
    // The position in this table is the view's number: the loop below uses it for SetView and as
    // the index into FViewActions. The rows therefore have to stay in the order of the cv
    // constants.
    const TViewItem views[ConnsViewCount] = {
        {"AConnTree", tr("Connection Tree"), tr("Explore connection tree"),
         ThemeIcon("view-list-tree", QStyle::SP_DriveNetIcon)},
        {"AUserTree", tr("Connected Users"), tr("Explore connected users tree"),
         ThemeIcon("system-users", QStyle::SP_DirHomeIcon)},
        {"AConnStats", tr("Usage Statistics"), tr("Connections utilization"),
         ThemeIcon("office-chart-bar", QStyle::SP_FileDialogDetailedView)},
        {"AConnActivity", tr("Connection Activity"), tr("Connection activity"),
         ThemeIcon("office-chart-line", QStyle::SP_FileDialogInfoView)},
    };
    QMenu *viewAs = FMenu->addMenu(tr("View as..."));
    viewAs->setObjectName(QStringLiteral("mnu_ViewAs"));
    for (int view = 0; view < ConnsViewCount; ++view) {
        // An action created with the group as its parent joins that group, which is what makes the
        // four choices exclude one another.
        auto *action = new QAction(views[view].Icon, views[view].Caption, FViewGroup);
        action->setObjectName(QString::fromLatin1(views[view].Name));
        action->setToolTip(views[view].Hint);
        action->setStatusTip(views[view].Hint);
        action->setCheckable(true);
        action->setData(view);
        connect(action, &QAction::triggered, this, [this, view] { SetView(view); });
        FViewActions[view] = action;
        // Sets the two grid views apart from the two trees in the menu.
        if (view == cvUsageStats)
            viewAs->addSeparator();
        viewAs->addAction(action);
        FToolBar->addAction(action);
    }

    nw::TFormExtras &extras = nw::TFormExtras::Of(this);
    extras.Menu.append(FMenu);
    nw::SetMenuGroupIndex(FMenu, 4);

    // The tree's pop-up.
    pm_StationDesc = new QAction(tr("Set Station Description"), FTree);
    pm_StationDesc->setObjectName(QStringLiteral("pm_StationDesc"));
    pm_StationDesc->setShortcut(QKeySequence(Qt::Key_F2));
    // F2 works just while the tree or a child of it has the focus, so it stays free for other
    // widgets in the window.
    pm_StationDesc->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    pm_StationDesc->setEnabled(false);
    connect(pm_StationDesc, &QAction::triggered, this, &TConnsForm::SetStationDescription);
    FTree->addAction(pm_StationDesc);
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu popup(FTree);
        popup.addAction(pm_StationDesc);
        // The position of the request is in the viewport's coordinates, so it is the viewport that
        // maps it to the screen; the tree's own frame and header would shift it.
        popup.exec(FTree->viewport()->mapToGlobal(At));
    });
    UpdatePageCommands();
}

// --- Host and options -----------------------------------------------------------------------

TOptions TConnsForm::Options() const
{
    // A host callback may be left unset, and calling an empty std::function throws. Here that case
    // gives default options; in ConsoleRights it counts as having no rights.
    return FHost.Options ? FHost.Options() : TOptions();
}

bool TConnsForm::ConsoleRights() const
{
    return FHost.HasConsoleRights && FHost.HasConsoleRights();
}

bool TConnsForm::GridAllowed() const
{
    return GridViewsAllowed(FHost.Version402 && FHost.Version402(), ConsoleRights());
}

std::int32_t TConnsForm::OwnConnNumber() const
{
    // Without a connection list the number is -1, which StartStatScan treats, like 0, as no
    // connection to highlight.
    return FHost.Connections ? FHost.Connections->GetConnNumber() : -1;
}

// --- Page operations ------------------------------------------------------------------------

void TConnsForm::UpdateServerCommands()
{
    // The rights are asked for once and used for the grid views and for both clear commands, so
    // that the three agree within one update.
    const bool rights = ConsoleRights();
    const bool grid = GridViewsAllowed(FHost.Version402 && FHost.Version402(), rights);
    FViewActions[cvUsageStats]->setEnabled(grid);
    FViewActions[cvConnActivity]->setEnabled(grid);
    mnu_CLRNLI->setEnabled(rights);
    // Clearing inactive connections asks the one-shot agent, which answers console operators
    // only: both are needed.
    mnu_CLRIA->setEnabled(rights &&
                          nw::IsNCPExtensionRegistered(CurrentRef(), nw::StdAgentExtension));
}

bool TConnsForm::HasSelection()
{
    if (IsGridView(FView))
        return FStats->SelectedConn() != nullptr;
    return SelectedNode() != 0;
}

void TConnsForm::UpdatePageCommands()
{
    // Clear needs a selection and the host's consent, and a host without that callback leaves it
    // disabled. Find Next depends on an earlier search text alone.
    const bool selection = HasSelection();
    mnu_ClrConn->setEnabled(selection && FHost.ClearButtonEnabled && FHost.ClearButtonEnabled());
    mnu_SendMsg->setEnabled(selection);
    mnu_FindNext->setEnabled(!FSearchText.isEmpty());
}

void TConnsForm::Activate()
{
    UpdateServerCommands();
    // The rights can have changed since the grid was chosen. SetView changes FView and calls
    // Activate again, this time with a tree view, so the recursion ends after one step.
    if (IsGridView(FView) && !GridAllowed()) {
        SetView(cvConnTree);
        return;
    }
    if (IsGridView(FView)) {
        StartStatScan();
        return;
    }
    FTree->RefreshAll();
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
    FHeader->setText(ReadingHeaderText());
    // The busy picture follows the real state of the scan. It is taken away in TreeScanEnded when
    // the tree reports its end.
    ShowActive(FTree->IsUpdating());
}

void TConnsForm::Refresh(bool Timed)
{
    // A timed call reads the shown connection again and leaves the lists alone. This is what feeds
    // the charts with regular readings. It comes before the guard, so it also runs while a guarded
    // command is open.
    if (Timed) {
        if (FDetailNumber >= 0)
            ShowConnectionDetails(std::uint32_t(FDetailNumber));
        return;
    }
    // FBusy is shared with SetStationDescription, so a full refresh asked for while its input box
    // is open does nothing.
    const TReentryGuard guard(FBusy);
    if (!guard.Entered())
        return;
    if (IsGridView(FView)) {
        StartStatScan();
        return;
    }
    try {
        if (!FTree->IsUpdating())
            FTree->Reload();
        ShowActive(FTree->IsUpdating());
    } catch (...) {
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
    }
}

void TConnsForm::Stop()
{
    // The tree's update is asked to stop and then waited for before its thread is freed. The
    // statistics scan is likewise stopped before its own thread goes.
    FTree->StopUpdate();
    FTree->WaitForUpdate();
    FStats->StopScan();
    FTree->FreeUpdateThread();
    FStats->FreeThread();
}

void TConnsForm::StartStatScan()
{
    const TOptions options = Options();
    // Zero stands for no highlighted row. It is passed when the option is off and when the own
    // number is unknown, because -1 cast to unsigned would become a very large number.
    FStats->SetHighlightConnNo(
        options.CB_HighlighCurrentConn && OwnConnNumber() > 0 ? std::uint32_t(OwnConnNumber()) : 0);
    FStats->SetHighlightColor(ToQColor(options.clCurrConn));
    FStats->StartScan(CurrentRef());
    ShowActive(FStats->IsScanning());
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
}

void TConnsForm::ShowActive(bool Busy)
{
    FActiveInd->setVisible(Busy);
}

void TConnsForm::TreeScanEnded()
{
    if (FDestroying)
        return;
    FHeader->setText(
        TreeHeaderText(FTree->GroupByName(), Options().ShowUnlicConns, FTree->ScannedCount()));
    const nw::TTreeNodes &nodes = FTree->Tree().Nodes();
    // With nothing selected after the scan, the first top-level node is made current, which gives
    // the commands and the details panel something to work on. An existing selection is left as it
    // is.
    if (SelectedNode() == 0 && !nodes.IsEmpty())
        FTree->setCurrentIndex(FTree->IndexOfNode(nodes.FirstChild(0)));
    ShowActive(false);
}

void TConnsForm::StatsScanEnded()
{
    if (FDestroying)
        return;
    FHeader->setText(GridHeaderText(FStats->PerSec()));
    ShowActive(false);
}

// Numbers out of range and the view already shown are ignored. Otherwise the call changes the
// check marks, the list in front and the running scans, and then starts reading through Activate.
void TConnsForm::SetView(int View)
{
    if (View < 0 || View >= ConnsViewCount || View == FView)
        return;
    // Needed for calls that don't come from a button, such as the fall back to the tree in
    // Activate.
    for (int i = 0; i < ConnsViewCount; ++i)
        FViewActions[i]->setChecked(i == View);
    // Taken before FView changes, to tell a change of list from a change within one. From tree to
    // grid the tree's update stops, and from grid to tree the grid is emptied. Between the two
    // grids the rows stay and just the per-second setting changes.
    const bool wasGrid = IsGridView(FView);
    FView = View;
    if (IsGridView(View)) {
        if (!wasGrid)
            FTree->StopUpdate();
        FStats->SetPerSec(View == cvConnActivity);
        FTopPanel->setCurrentWidget(FStats);
    } else {
        if (wasGrid)
            FStats->ClearList();
        FTree->SetGroupByName(View == cvUserTree);
        FTopPanel->setCurrentWidget(FTree);
    }
    Activate();
}

// --- Selection ------------------------------------------------------------------------------

nw::TTreeNodeId TConnsForm::SelectedNode() const
{
    return FTree->CurrentNode();
}

// Turns the chosen node into a connection number and shows that connection. A connection node uses
// its own text, a file node the text of its parent, and other kinds leave the details as they are.
void TConnsForm::TreeChange(nw::TTreeNodeId Node)
{
    // Nodes may not be read reliably in the middle of an update, so the choice is just noted. The
    // UpdateBracket handler in the constructor takes it up when the update closes.
    if (FTree->Tree().Nodes().Updating()) {
        FChangePending = true;
        return;
    }
    if (FHost.UpdateCommands)
        FHost.UpdateCommands();
    UpdatePageCommands();
    if (Node == 0) {
        pm_StationDesc->setEnabled(false);
        return;
    }
    const nw::TTreeNodes &nodes = FTree->Tree().Nodes();
    const nw::TTreeNodeInfo info = nodes.Info(Node);
    pm_StationDesc->setEnabled(info.Image == nw::tkConnection &&
                               !info.Text.contains(QStringLiteral("No address available")));
    QString line;
    if (info.Image == nw::tkConnection)
        line = info.Text;
    else if (info.Image == nw::tkFile)
        line = nodes.Info(nodes.ParentOf(Node)).Text;
    else
        return;
    // The number is what stands before the first colon: "12: BOB" gives "12" and shows connection
    // 12. Text without a colon is tried as a whole and dropped if it is not a number, while an
    // empty result shows connection 0.
    const QString number = line.section(QLatin1Char(':'), 0, 0).trimmed();
    if (number.isEmpty()) {
        pm_StationDesc->setEnabled(false);
        ShowConnectionDetails(0);
        return;
    }
    bool ok = false;
    const uint value = number.toUInt(&ok);
    if (ok)
        ShowConnectionDetails(value);
}

void TConnsForm::StatsClick()
{
    // ShowConnectionDetails updates the commands itself, so the call is made here just for a click
    // that selects nothing.
    if (const nw::TConnObject *conn = FStats->SelectedConn())
        ShowConnectionDetails(conn->ConnNumber);
    else
        UpdatePageCommands();
}

// --- Details --------------------------------------------------------------------------------

void TConnsForm::SetLabel(const QString &Name, const QString &Text)
{
    // Searches through all levels of child widgets by object name. A name that doesn't exist is
    // passed over.
    if (auto *label = findChild<QLabel *>(Name))
        label->setText(Text);
}

QString TConnsForm::LabelText(const QString &Name) const
{
    const auto *label = findChild<QLabel *>(Name);
    return label ? label->text() : QString();
}

void TConnsForm::ClearDetails()
{
    // Number, user name and login text are not in this list. FillFigures relies on that when a
    // query fails: it writes the user and the reason first and then calls this.
    for (const char *name : {"cnType", "cnStatus", "CnFileLockCount", "CnRecordLockCount",
                             "CnTotalRead", "CnTotalWrite", "CnTotalRequests"})
        SetLabel(QString::fromLatin1(name), QString());
}

void TConnsForm::ShowConnectionDetails(std::uint32_t Number)
{
    UpdatePageCommands();
    ShowActive(IsGridView(FView) ? FStats->IsScanning() : FTree->IsUpdating());
    // Kept before the server is asked, so that a later timed refresh or change of tab tries this
    // connection even if the handle can't be opened now.
    FDetailNumber = std::int32_t(Number);
    const nwc::ConnRef ref = CurrentRef();
    const nw::ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    SetLabel(QStringLiteral("CnNumber"), QString::number(Number));
    // Read once for the figures' count of record locks and for the physical locks' sheet.
    const QStringList physicalLocks = PhysicalLockLines(handle.Handle(), Number);
    FillFigures(handle.Handle(), Number, int(physicalLocks.size()));
    // Comes after FillFigures, because that call decides through ShowPages whether the sheets are
    // visible. When they are hidden the lists are emptied, so no locks of an earlier connection
    // turn up later.
    if (FConnPages->isVisibleTo(this))
        FillLockSheet(Number, &physicalLocks);
    else
        EmptyLockSheets();
}

QStringList TConnsForm::PhysicalLockLines(nwc::ConnHandle Handle, std::uint32_t Number) const
{
    // Locks are asked for file by file, so the open files are listed first. Duplicates go because
    // a file opened twice would be queried twice, and its locks would be listed and counted
    // double.
    const nwc::ConnRef ref = CurrentRef();
    QStringList files;
    nw::GetConnOpenFiles(Handle, files, Number, QStringLiteral("*"));
    files.sort();
    files.removeDuplicates();
    QStringList lines;
    for (const QString &file : std::as_const(files)) {
        QStringList locks;
        nw::GetConnPhysicalLocks(ref, Number, nw::AnsiToOemStr(file), locks);
        lines += locks;
    }
    return lines;
}

// Fills the title strip, the figures and the charts along one of three ways: a server before 4.0,
// a failed usage query, or a full set of figures. Each way ends by telling ShowPages whether there
// is something to show.
void TConnsForm::FillFigures(nwc::ConnHandle handle, std::uint32_t Number, int recordLocks)
{
    const nwc::ConnRef ref = CurrentRef();
    nwc::ServerConnections &server = nw::NWClient().serverConnections();
    nwc::ConnectionInformation info;
    const bool infoOk = server.getConnectionInformation(handle, Number, info) == nwc::cc::Success;

    if (!nw::IsServerVersionAtLeast(ref, 4, 0)) {
        // A 3.x server tells who and since when, nothing of the figures.
        FChart.Reset();
        ShowCharts();
        ClearDetails();
        if (!infoOk) {
            ShowPages(false);
            return;
        }
        SetLabel(QStringLiteral("cnUser"),
                 info.objectId != 0 ? nw::OemToAnsiStr(nw::GetObjectName(handle, info.objectId))
                                    : QString());
        SetLabel(QStringLiteral("cnLogged"),
                 info.loginTime ? LoginTimeText(info.loginTime->toLocalTime()) : QString());
        SetLabel(QStringLiteral("cnType"), ServiceTypeText(2));
        // The tab in front is changed before the Connection tab is hidden, so that the physical
        // locks take its place rather than a tab of Qt's choosing. Hiding a tab doesn't shift the
        // indexes of the others.
        if (FConnPages->currentIndex() == ConnInfoSheet)
            FConnPages->setCurrentIndex(PhysicalLocksSheet);
        FConnPages->setTabVisible(ConnInfoSheet, false);
        ShowPages(true);
        return;
    }

    // Brings the tab back in case the page showed a 3.x server before.
    FConnPages->setTabVisible(ConnInfoSheet, true);
    QString user;
    // The name stays empty when the information query failed or the object id is 0. A directory
    // connection looks the name up by id, while for others it came along with the answer.
    if (infoOk && info.objectId != 0)
        user = nw::OemToAnsiStr(nw::IsNDSConnHandle(handle)
                                    ? nw::GetNDSObjectName(handle, info.objectId)
                                    : info.objectName);
    nwc::ConnectionUsage usage;
    const nwc::Completion result = server.getConnectionUsage(handle, Number, usage);
    if (result != nwc::cc::Success) {
        // Nothing of this query is kept for the charts: a later reading starts them over.
        FChart.Reset();
        ShowCharts();
        // The reason for the failure takes the place of the login time. Outside a directory
        // connection a known login time is worth more and replaces it.
        QString logged = QueryFailureText(result, infoOk);
        if (!nw::IsNDSConnHandle(handle) && infoOk && info.loginTime)
            logged = LoginTimeText(info.loginTime->toLocalTime());
        SetLabel(QStringLiteral("cnUser"), user);
        SetLabel(QStringLiteral("cnLogged"), logged);
        ClearDetails();
        ShowPages(false);
        return;
    }

    nwc::NetAddress address{};
    // An address that can't be read leaves the type at 2, the same value the 3.x branch uses.
    const int serviceType = server.getNetworkAddress(handle, Number, address) == nwc::cc::Success
                                ? ServiceTypeOfAddress(Number, address)
                                : 2;
    const TConnDetailTexts texts = DetailTexts(user, info, usage, serviceType, recordLocks);
    SetLabel(QStringLiteral("cnUser"), texts.User);
    SetLabel(QStringLiteral("cnStatus"), texts.Status);
    SetLabel(QStringLiteral("cnLogged"), texts.Logged);
    SetLabel(QStringLiteral("cnType"), texts.Type);
    SetLabel(QStringLiteral("CnFileLockCount"), texts.OpenFiles);
    SetLabel(QStringLiteral("CnRecordLockCount"), texts.RecordLocks);
    SetLabel(QStringLiteral("CnTotalRead"), texts.BytesRead);
    SetLabel(QStringLiteral("CnTotalWrite"), texts.BytesWritten);
    SetLabel(QStringLiteral("CnTotalRequests"), texts.Requests);
    // The running totals go in, not rates, together with the connection and the time of the
    // reading. ShowCharts then gets the points and the current rates back from FChart.
    FChart.Take(std::int32_t(Number), FClock(),
                {usage.bytesRead, usage.bytesWritten, usage.requests});
    ShowCharts();
    ShowPages(true);
}

void TConnsForm::ShowPages(bool Shown)
{
    FConnPages->setVisible(Shown);
    FNoDetails->setVisible(!Shown);
    // The label starts by asking the user to select a connection. Once one has been chosen that
    // would be wrong, so the text changes to say that there is nothing to show.
    if (FDetailNumber >= 0)
        FNoDetails->setText(tr("No figures or locks to show for this connection."));
}

void TConnsForm::ShowCharts()
{
    SetPoints(FRequestsSeries, FRequestsAxis, FChart.RequestPoints());
    SetPoints(FBytesSeries, FBytesAxis, FChart.BytePoints());
    SetLabel(QStringLiteral("cnReqPerSec"), RateText(FChart.RequestRate()));
    SetLabel(QStringLiteral("cnRWPerSec"), RateText(FChart.ByteRate()));
}

void TConnsForm::EmptyLockSheets()
{
    FLocksView->clear();
    FLogicalLocksView->clear();
    FSemaphoresView->clear();
}

// Fills just the lock sheet in front. The Connection tab has no lock list and returns through the
// default case.
void TConnsForm::FillLockSheet(std::uint32_t Number, const QStringList *PhysicalLocks)
{
    const nwc::ConnRef ref = CurrentRef();
    QStringList lines;
    QTreeWidget *view = nullptr;
    switch (FConnPages->currentIndex()) {
    case PhysicalLocksSheet: {
        view = FLocksView;
        // ShowConnectionDetails has already read these lines for its count and passes them in,
        // which saves a second round of queries. A change of tab passes none, and they are read
        // here.
        if (PhysicalLocks) {
            lines = *PhysicalLocks;
            break;
        }
        const nw::ConnHandleScope handle(ref);
        if (handle.IsOpen())
            lines = PhysicalLockLines(handle.Handle(), Number);
        break;
    }
    case LogicalLocksSheet:
        view = FLogicalLocksView;
        nw::GetConnLogicalLocks(ref, Number, lines);
        break;
    case SemaphoresSheet:
        view = FSemaphoresView;
        nw::GetConnSemaphores(ref, Number, lines);
        break;
    default:
        return;
    }
    if (lines.isEmpty()) {
        view->clear();
        return;
    }
    // With sorting on, the view could move a row while it is still being filled. Turning it on
    // again afterwards sorts by the column the user chose.
    view->setSortingEnabled(false);
    nw::SyncListView(*view, lines);
    // The alignment belongs to the single item, so rows added by the sync don't have it yet. It is
    // set again for the whole list.
    const QVariantList right = view->property("RightColumns").toList();
    for (int row = 0; row < view->topLevelItemCount(); ++row)
        for (const QVariant &column : right)
            view->topLevelItem(row)->setTextAlignment(column.toInt(),
                                                      Qt::AlignRight | Qt::AlignVCenter);
    view->setSortingEnabled(true);
}

// --- Commands -------------------------------------------------------------------------------

void TConnsForm::GetSelectedTarget(QString &Text, int &Kind)
{
    // With nothing selected the caller gets an empty text and kind 0.
    Text.clear();
    Kind = 0;
    if (IsGridView(FView)) {
        const nw::TConnObject *conn = FStats->SelectedConn();
        if (!conn)
            return;
        Kind = nw::tkConnection;
        const nw::ConnHandleScope handle(CurrentRef());
        const QString address =
            handle.IsOpen()
                ? nw::GetConnAddressText(handle.Handle(), conn->ConnNumber, false, false)
                : QString();
        // The name and the address go in with one call. In separate calls, a user name containing
        // "%3" would be taken for the place of the address.
        Text = QStringLiteral("%1: %2 - %3").arg(conn->ConnNumber).arg(conn->UserName, address);
        return;
    }
    const nw::TTreeNodeId node = SelectedNode();
    if (node == 0)
        return;
    const nw::TTreeNodeInfo info = FTree->Tree().Nodes().Info(node);
    Text = info.Text;
    Kind = info.Image;
    if (Kind == nw::tkFile) {
        // Cuts a file node's text at its last dash, so dashes inside the name survive: "A-B.TXT -
        // 5" becomes "A-B.TXT". A text without a dash is just trimmed.
        const qsizetype dash = Text.lastIndexOf(QLatin1Char('-'));
        if (dash >= 0)
            Text.truncate(dash);
        Text = Text.trimmed();
    }
}

bool TConnsForm::CanClearSelection()
{
    if (IsGridView(FView))
        return FStats->SelectedConn() != nullptr;
    const nw::TTreeNodeId node = SelectedNode();
    // File nodes can be selected in the tree but don't count as something to clear.
    return node != 0 && FTree->Tree().Nodes().Info(node).Image != nw::tkFile;
}

// The target is copied into text and kind before the question is asked. The box runs an event loop
// in which a scan may go on, so neither the row's pointer nor the node is used after it.
void TConnsForm::ClearSelection()
{
    QString target;
    int kind = 0;
    if (IsGridView(FView)) {
        const nw::TConnObject *conn = FStats->SelectedConn();
        if (!conn)
            return;
        target = QStringLiteral("%1: %2").arg(conn->ConnNumber).arg(conn->UserName);
        kind = nw::tkConnection;
    } else {
        const nw::TTreeNodeId node = SelectedNode();
        if (node == 0)
            return;
        const nw::TTreeNodeInfo info = FTree->Tree().Nodes().Info(node);
        target = info.Text;
        kind = info.Image;
    }
    if (platform::showMessage(platform::MessageKind::Confirmation, ClearConfirmText(target, kind),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    {
        // The inner block gives the normal cursor back before the list is read again.
        const TBusyCursor busy;
        nw::ClearTargetConnections(CurrentRef(), target, kind);
    }
    Refresh(false);
}

void TConnsForm::ClearNotLoggedIn()
{
    {
        // The dialog lives in a block of its own, so it is gone before Activate reads the list. An
        // error in Run goes to the host, and the list is still read, since some connections may
        // have been cleared by then.
        TClrConnProgressDlg dialog(CurrentRef(), this);
        try {
            dialog.Run();
        } catch (...) {
            if (FHost.ShowException)
                FHost.ShowException(std::current_exception());
        }
    }
    Activate();
}

void TConnsForm::ClearInactive()
{
    TClrInactiveDlg dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::int32_t count = 0;
    {
        const TBusyCursor busy;
        count = nw::ClearInactiveConnections(CurrentRef(), dialog.Minutes(), dialog.ClearOpen());
    }
    // The count also carries failure, and ClearInactiveResult turns it into the text and the kind
    // of box. The list is read again just when at least one connection was cleared.
    const TClearInactiveResult result = ClearInactiveResult(count);
    platform::showMessage(result.Failed ? platform::MessageKind::Error
                                        : platform::MessageKind::Information,
                          result.Text, platform::MessageButtons::Ok);
    if (count > 0)
        Refresh(false);
}

void TConnsForm::SendMessage()
{
    if (FHost.MessageClick)
        FHost.MessageClick();
}

void TConnsForm::Find()
{
    // No value means the dialog was cancelled. In that case, and for an empty text, the earlier
    // search stays in force for Find Next.
    const std::optional<QString> text = TFindDlg::Ask(this, FSearchText);
    if (!text || text->isEmpty())
        return;
    // Kept in upper case because FindInTree compares with node texts in upper case, which makes
    // the search ignore case.
    FSearchText = text->toUpper();
    UpdatePageCommands();
    if (IsGridView(FView))
        FStats->FindUser(FSearchText, false);
    else
        FindInTree(false);
}

void TConnsForm::FindNext()
{
    if (FSearchText.isEmpty())
        return;
    if (IsGridView(FView))
        FStats->FindUser(FSearchText, true);
    else
        FindInTree(true);
}

// Lays the tree out as a flat list in the order it is seen from top to bottom, parents before
// their children, and searches that. Nodes A with child A1, then B, give A, A1, B.
void TConnsForm::FindInTree(bool Next)
{
    const nw::TTreeNodes &nodes = FTree->Tree().Nodes();
    QList<nw::TTreeNodeId> order;
    QStringList texts;
    const std::function<void(nw::TTreeNodeId)> walk = [&](nw::TTreeNodeId Parent) {
        for (const nw::TTreeNodeInfo &child : nodes.Children(Parent)) {
            // A placeholder is not a real entry, so it can't be a match, and nothing under it is
            // visited.
            if (child.Image == nw::PlaceholderImage)
                continue;
            order.append(child.Id);
            texts.append(child.Text.toUpper());
            walk(child.Id);
        }
    };
    walk(0);
    // The two lists run in parallel, so the index found in the texts is also the place of the
    // node. With no node selected the start index is -1.
    const int found = FindInOrder(texts, int(order.indexOf(SelectedNode())), FSearchText, Next);
    if (found < 0)
        return;
    const QModelIndex index = FTree->IndexOfNode(order.at(found));
    FTree->scrollTo(index);
    FTree->setCurrentIndex(index);
}

void TConnsForm::SetStationDescription()
{
    // The input box below runs an event loop, from which this command or a full refresh could be
    // called again. The guard turns both away until the box is closed.
    const TReentryGuard guard(FBusy);
    if (!guard.Entered())
        return;
    const nw::TTreeNodeId node = SelectedNode();
    if (node == 0)
        return;
    const nw::TTreeNodeInfo info = FTree->Tree().Nodes().Info(node);
    if (info.Image != nw::tkConnection)
        return;
    QString text = info.Text;
    // The station key is made from the address. When the tree doesn't show addresses its text
    // lacks that part, so the address is asked from the server by the connection number in the
    // line.
    if (!Options().ShowAddresses) {
        const std::optional<std::uint32_t> number = nw::ConnNumberOfLine(text);
        const nw::ConnHandleScope handle(CurrentRef());
        if (!number || !handle.IsOpen())
            return;
        text = nw::GetConnAddressText(handle.Handle(), *number, true, true);
    }
    const QString key = StationKey(text);
    if (key.isEmpty())
        return;
    bool ok = false;
    const QString current = nw::GetStationDescription(key);
    const QString description =
        QInputDialog::getText(this, tr("Set Station Name"), tr("Enter description for %1").arg(key),
                              QLineEdit::Normal, current, &ok)
            .trimmed();
    // Nothing is written for a cancelled box or an unchanged text. An emptied text does differ
    // from an existing description, so it goes through and is stored as empty.
    if (!ok || description == current)
        return;
    try {
        nw::SetStationDescription(key, description);
    } catch (...) {
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
        return;
    }
    // The tree can have been updated while the box was open, so the node may no longer exist. The
    // new text is built from the copy taken before the box.
    if (FTree->Tree().Nodes().Exists(node))
        FTree->Tree().Nodes().SetText(node, NodeTextWithDescription(info.Text, description));
}

void TConnsForm::ShowDetails(bool Shown)
{
    mm_ShowDetails->setChecked(Shown);
    // isVisibleTo tells whether the panel would show along with the page, so the test also holds
    // while the page itself is hidden.
    if (Shown == FConnectionPanel->isVisibleTo(this))
        return;
    if (!Shown) {
        // The height is noted before hiding, as it is what the panel gets back later. With 180
        // noted and a splitter 500 high, showing it again gives the list 320 and the panel 180.
        FPanelHeight = qMax(MinimumPanelHeight, FConnectionPanel->height());
        FConnectionPanel->hide();
        return;
    }
    FConnectionPanel->show();
    const int total = FSplitter->height();
    FSplitter->setSizes({qMax(0, total - FPanelHeight), FPanelHeight});
}

bool TConnsForm::DetailsShown() const
{
    return FConnectionPanel->isVisibleTo(this);
}

// --- Showing, hiding, state -----------------------------------------------------------------

void TConnsForm::showEvent(QShowEvent *Event)
{
    TServerPage::showEvent(Event);
    // Spontaneous events come from the window system, for example when a minimized window returns.
    // They don't count as opening the page and start no new reading.
    if (Event->spontaneous())
        return;
    // Settings are read once, at the first show. The flag also allows the destructor to save them.
    if (!FFirstShowDone) {
        FFirstShowDone = true;
        RestoreState();
    }
    // A search text doesn't outlive a show. UpdatePageCommands at the end then disables Find Next
    // until the next search.
    FSearchText.clear();
    if (IsGridView(FView)) {
        FStats->ClearList();
        StartStatScan();
    } else {
        Activate();
    }
    UpdatePageCommands();
}

void TConnsForm::hideEvent(QHideEvent *Event)
{
    TServerPage::hideEvent(Event);
    if (FDestroying || Event->spontaneous())
        return;
    // The grid's rows are dropped while the page is hidden, and the next show scans afresh. The
    // test above keeps this from running during destruction.
    FStats->ClearList();
}

void TConnsForm::focusInEvent(QFocusEvent *Event)
{
    TServerPage::focusInEvent(Event);
    // The page takes the focus just to pass it on to the list in front.
    if (IsGridView(FView))
        FStats->FocusGrid();
    else
        FTree->setFocus();
}

void TConnsForm::RestoreState()
{
    const platform::FormState state(StateSection());
    FStats->SetColumnWidths(state.readString(WidthsValue, DefaultWidths));
    FStats->SetSortColumn(state.readInteger(SortColumnValue, 0));
    FStats->SetSortAscending(state.readBool(SortAscendingValue, true));
    const int height = state.readInteger(PanelHeightValue, 0);
    if (height >= MinimumPanelHeight)
        FPanelHeight = height;
    const bool maximized = state.readInteger(MaximizedValue, 0) != 0;
    // A panel saved as hidden comes back hidden, and the height to restore it to takes precedence
    // over the one read above.
    if (maximized) {
        const int restore = state.readInteger(RestorePosValue, 0);
        if (restore >= MinimumPanelHeight)
            FPanelHeight = restore;
    }
    ShowDetails(!maximized);
    // ShowDetails returns early when the panel is already visible, so the restored height has to
    // be given to the splitter here.
    if (!maximized)
        FSplitter->setSizes({qMax(0, FSplitter->height() - FPanelHeight), FPanelHeight});
    for (QTreeWidget *view : {FLocksView, FLogicalLocksView, FSemaphoresView}) {
        // Each lock view has its own subsection, named by the StateKey property from BuildDetails.
        // SaveState has to build the same name.
        const platform::FormState viewState(StateSection() + QLatin1Char('\\') +
                                            view->property("StateKey").toString());
        const QByteArray header =
            QByteArray::fromBase64(viewState.readString(HeaderValue).toLatin1());
        // Nothing saved means the widths set in BuildDetails stay.
        if (!header.isEmpty())
            view->header()->restoreState(header);
    }
    // The saved view, as far as the server allows it; without activating: the show does.
    const int view = ViewToOpen(state.readInteger(ViewValue, cvConnTree), GridAllowed());
    for (int i = 0; i < ConnsViewCount; ++i)
        FViewActions[i]->setChecked(i == view);
    FView = view;
    if (IsGridView(view)) {
        FStats->SetPerSec(view == cvConnActivity);
        FTopPanel->setCurrentWidget(FStats);
    } else {
        FTree->SetGroupByName(view == cvUserTree);
        FTopPanel->setCurrentWidget(FTree);
    }
}

void TConnsForm::SaveState() const
{
    platform::FormState state(StateSection());
    state.writeInteger(ViewValue, FView);
    const bool shown = FConnectionPanel->isVisibleTo(this);
    // A visible panel is measured as it stands. A hidden one has no useful height, so the value
    // noted when it was hidden is saved.
    state.writeInteger(PanelHeightValue, shown ? FConnectionPanel->height() : FPanelHeight);
    state.writeString(WidthsValue, FStats->ColumnWidths());
    state.writeInteger(SortColumnValue, FStats->SortColumn());
    state.writeBool(SortAscendingValue, FStats->SortAscending());
    state.writeInteger(MaximizedValue, shown ? 0 : 1);
    state.writeInteger(RestorePosValue, FPanelHeight);
    for (const QTreeWidget *view : {FLocksView, FLogicalLocksView, FSemaphoresView}) {
        platform::FormState viewState(StateSection() + QLatin1Char('\\') +
                                      view->property("StateKey").toString());
        // The header's state is binary, and base64 turns it into plain text that a string setting
        // can hold. RestoreState decodes it the same way.
        viewState.writeString(HeaderValue,
                              QString::fromLatin1(view->header()->saveState().toBase64()));
    }
}

} // namespace console

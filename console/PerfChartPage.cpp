/*
 * Shows one server counter as a scrolling line chart with its current value, an average mark and a
 * history dialog. The counter comes from the menu, a saved state or a dropped counter, and these
 * routes meet in SetChartType, which sets the model's type and starts the data afresh. From then
 * on each UpdateChart call reads the monitor, passes the figure to the model and shows what the
 * model answers. The plot keeps no data of its own and paints straight from the page's model.
 * Volume counters also need a name, which ResolveVolume looks up whenever it may have become
 * known.
 */
#include "console/PerfChartPage.h"

#include "console/ChartHistDlg.h"
#include "console/MonitorIntf.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtGui/QActionGroup>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>
#include <cmath>

namespace console {

namespace {

// Red sits in the low byte, so 0x00FFFF comes out as red 255, green 255, blue 0, which is yellow.
QColor Colour(nw::TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

std::int64_t SteadyMilliseconds()
{
    // The clock starts at the first call and is shared by the pages, so a reading only means
    // something as a difference from another.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // Never 0: a previous tick of 0 would read as none.
    return clock.elapsed() + 1;
}

int LocalMinuteOfDay()
{
    const QTime now = QTime::currentTime();
    return now.hour() * 60 + now.minute();
}

} // namespace

// The value box over the top line: the value text, bold, right-aligned.
class TValueBox : public QWidget
{
public:
    explicit TValueBox(QWidget *Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("ValBox"));
        QFont bold = font();
        bold.setBold(true);
        setFont(bold);
    }
    void SetText(const QString &Text)
    {
        FText = Text;
        // The minimum width follows the text, so the layout widens the box for a long value
        // instead of cutting it off.
        setMinimumWidth(fontMetrics().horizontalAdvance(FText) + 8);
        update();
    }
    QString Text() const { return FText; }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(QStringLiteral("000,000/s")) + 8,
                fontMetrics().height() + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().button());
        painter.drawText(rect().adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, FText);
    }

private:
    QString FText;
};

// The chart: black, a green grid, the left axis in steps of 5 (or more where the labels need
// room), the line coloured by segment, the average's red mark at the left axis.
class TChartPlot : public QWidget
{
public:
    TChartPlot(TChartPage &Page, QWidget *Parent) : QWidget(Parent), FPage(Page)
    {
        setObjectName(QStringLiteral("Chart"));
        setMinimumHeight(fontMetrics().height() * 5 + 12);
        setMinimumWidth(fontMetrics().averageCharWidth() * 12);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, fontMetrics().height() * 6 + 12}; }
    // Where the plot's axes stand: X the left axis, B the bottom axis.
    // The left axis leaves room for its widest label, the axis maximum's (at least four
    // digits', so that the plot does not jump about while small figures change).
    int AxisLeft() const
    {
        const QString widest = QString::number(FPage.Model().AxisMax(), 'f', 0);
        return std::max(fontMetrics().horizontalAdvance(QStringLiteral("0000")),
                        fontMetrics().horizontalAdvance(widest)) +
               6;
    }
    int AxisBottom() const { return height() - 6; }

protected:
    // The button is found by the object name that TChartPage gives it, so the two names must stay
    // the same.
    void resizeEvent(QResizeEvent *) override
    {
        // The History button stands in the chart's lower right corner.
        if (auto *button = findChild<QToolButton *>(QStringLiteral("HistoryBtn"))) {
            button->adjustSize();
            button->move(width() - button->width() - 2, height() - button->height() - 8);
        }
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const TChartModel &model = FPage.Model();
        painter.fillRect(rect(), Qt::black);
        const int left = AxisLeft();
        const int bottom = AxisBottom();
        const int top = 5;
        const int right = width() - 4;
        const double max = model.AxisMax();
        // Maps a value to a pixel row, larger values higher up. With max 100, bottom 95 and top 5,
        // the value 50 gives 95 - 45 = 50. Values outside 0 to max are drawn on the nearest edge.
        // The division needs an axis maximum above 0.
        const auto yOf = [&](double v) {
            return bottom - int(std::lround(std::clamp(v, 0.0, max) * (bottom - top) / max));
        };
        const QColor green(0, 128, 0);
        // Label steps of 5 that leave room for the labels.
        double step = 5;
        const int room = fontMetrics().height();
        // Takes the first step whose labels fit. With max 100, a plot 60 pixels high and labels of
        // 15, steps 5, 10 and 20 need 300, 150 and 75 pixels, while 25 needs 60 and is chosen.
        // Above 100 the step grows with the maximum, so 200 starts at 10. When nothing fits, the
        // largest step stays.
        for (const double factor : {1.0, 2.0, 4.0, 5.0, 10.0, 20.0}) {
            step = 5 * factor * (max > 100 ? max / 100 : 1);
            if ((max / step) * room <= (bottom - top) + 1)
                break;
        }
        QFont small = font();
        painter.setFont(small);
        // The small allowance keeps the topmost grid line from being lost to rounding in the
        // repeated additions.
        for (double v = 0; v <= max + 0.001; v += step) {
            const int y = yOf(v);
            painter.setPen(QPen(green, 0, Qt::DotLine));
            painter.drawLine(left, y, right, y);
            painter.setPen(green);
            painter.drawLine(left - 3, y, left, y);
            painter.drawText(QRect(0, y - room / 2, left - 4, room),
                             Qt::AlignRight | Qt::AlignVCenter,
                             QString::number(v, 'f', v < 10 && step < 1 ? 1 : 0));
        }
        painter.setPen(green);
        painter.drawLine(left, top, left, bottom);
        painter.drawLine(left, bottom, right, bottom);

        painter.setRenderHint(QPainter::Antialiasing);
        const auto &points = model.Points();
        const auto &colours = model.Colours();
        const double dx = double(right - left) / (ChartPoints - 1);
        // Segment f joins points f - 1 and f and takes the colour of its right-hand end, so the
        // loop starts at 1 and the first colour is not drawn.
        for (int f = 1; f < ChartPoints; ++f) {
            painter.setPen(QPen(Colour(colours[std::size_t(f)]), 1.5));
            painter.drawLine(QPointF(left + dx * (f - 1), yOf(points[std::size_t(f - 1)])),
                             QPointF(left + dx * f, yOf(points[std::size_t(f)])));
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        const std::optional<int> y =
            AverageMarkerY(model.Average(), max, model.Scale().FixedMax, bottom);
        if (y) {
            // Strokes of shrinking length form an arrowhead pointing at the axis at the average's
            // height; the last line runs from there down to the bottom axis.
            const int x = left - 1;
            painter.setPen(Qt::red);
            painter.drawLine(x - 3, *y + 3, x - 3, *y - 3);
            painter.drawLine(x - 2, *y + 2, x - 2, *y - 2);
            painter.drawLine(x - 1, *y + 1, x - 1, *y - 1);
            painter.drawLine(x, *y, x, bottom);
        }
    }

private:
    TChartPage &FPage;
};

TChartPage::TChartPage(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("ChartPage"));
    setAcceptDrops(true);
    FMilliseconds = SteadyMilliseconds;
    FMinuteOfDay = LocalMinuteOfDay;

    FButton = new QToolButton(this);
    FButton->setObjectName(QStringLiteral("sbSetChart"));
    FButton->setAutoRaise(true);
    FButton->setPopupMode(QToolButton::InstantPopup);
    FButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FButton->setToolTip(tr("Select monitored parameter"));
    FButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FValueBox = new TValueBox(this);
    FPlot = new TChartPlot(*this, this);
    // As a child of the plot, the button is hidden along with it when no chart is shown.
    FHistoryBtn = new QToolButton(FPlot);
    FHistoryBtn->setObjectName(QStringLiteral("HistoryBtn"));
    FHistoryBtn->setText(tr("History"));
    FHistoryBtn->setToolTip(tr("Show collected data"));
    FHistoryBtn->setAutoRaise(true);
    FHistoryBtn->setStyleSheet(QStringLiteral(
        "QToolButton { color: #c0c0c0; background: transparent; padding: 0 3px; }"
        "QToolButton:hover { color: white; } QToolButton:disabled { color: #505050; }"));
    FHistoryBtn->setEnabled(false);
    connect(FHistoryBtn, &QToolButton::clicked, this, &TChartPage::ShowHistory);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(2);
    top->addWidget(FButton, 1);
    top->addWidget(FValueBox);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(FPlot);

    BuildMenu();
    FPlot->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPlot, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        PrepareMenu();
        FMenu->popup(FPlot->mapToGlobal(At));
    });
    // This has to come last: it uses the plot, the value box, and the action group and Other item
    // that BuildMenu creates.
    SetChartType(NoCounter);
}

TChartPage::~TChartPage()
{
    // The dialog goes while the page's own members still exist. With no dialog the pointer is
    // null, and deleting null does nothing.
    delete FHistoryDlg.data();
}

QWidget *TChartPage::ChartWidget() const
{
    return FPlot;
}

void TChartPage::BuildMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(QStringLiteral("chartPopUp"));
    FGroup = new QActionGroup(this);
    FGroup->setExclusive(true);
    // The counter id travels in the action's data, where MenuChosen reads it to switch the chart
    // and ShowCaption compares it to set the tick. Nested items join the same exclusive group, so
    // one tick holds across the submenus.
    const auto addItem = [this](QMenu *Menu, const QString &Caption, std::int32_t Id) {
        QAction *action = Menu->addAction(Caption);
        action->setCheckable(true);
        action->setData(Id);
        FGroup->addAction(action);
        return action;
    };
    for (const TChartMenuItem &item : ChartMenu()) {
        if (item.Caption.isEmpty()) {
            FMenu->addSeparator();
            continue;
        }
        // The volume submenu stays empty for now, since its entries depend on the server;
        // FillVolumeMenu adds them when the menu is prepared.
        if (item.Tag == CatVolume) {
            FVolumeMenu = FMenu->addMenu(item.MenuText);
            FVolumeMenu->setObjectName(QStringLiteral("VolumeUsage"));
            continue;
        }
        if (!item.Items.empty()) {
            QMenu *sub = FMenu->addMenu(item.MenuText);
            for (const TChartMenuItem &inner : item.Items)
                addItem(sub, inner.MenuText, CounterId(item.Tag, inner.Tag));
            continue;
        }
        QAction *action = addItem(FMenu, item.MenuText, item.Tag);
        // These two items are remembered because their state changes later: PrepareMenu enables
        // Open Files by the agent's presence, and SetChartType shows Other only while such a
        // counter is charted.
        if (item.Tag == CatOpenFiles)
            FOpenFiles = action;
        if (item.Tag == CatOther)
            FOther = action;
    }
    connect(FGroup, &QActionGroup::triggered, this, &TChartPage::MenuChosen);
    connect(FMenu, &QMenu::aboutToShow, this, &TChartPage::PrepareMenu);
    FButton->setMenu(FMenu);
}

void TChartPage::PrepareMenu()
{
    // The server is asked only while there are no volume items, so a failed or empty answer is
    // tried again the next time, and a good one is kept until ResetChart clears it.
    if (FVolumeItems.isEmpty())
        FillVolumeMenu();
    if (FOpenFiles)
        FOpenFiles->setEnabled(FAgentPresent && FAgentPresent());
}

void TChartPage::FillVolumeMenu()
{
    ClearVolumeMenu();
    const std::optional<QStringList> names = FVolumes ? FVolumes() : std::nullopt;
    // No answer and an empty list both disable the submenu.
    FVolumeMenu->setEnabled(names.has_value() && !names->isEmpty());
    if (!names)
        return;
    for (int i = 0; i < names->size(); ++i) {
        // Qt reads a single & in a menu text as a shortcut mark, so it is doubled here, and
        // ResolveVolume turns it back when it takes a name from the item.
        QAction *action = FVolumeMenu->addAction(
            QString(names->at(i)).replace(QLatin1Char('&'), QStringLiteral("&&")));
        action->setCheckable(true);
        // The place in the list becomes the counter's sub-index, which ResolveVolume also passes
        // to the monitor, so the lister must give the volumes in the monitor's order.
        action->setData(CounterId(CatVolume, i));
        FGroup->addAction(action);
        FVolumeItems.append(action);
    }
    // The charted volume may be among the new items, and this sets its tick.
    ShowCaption();
}

void TChartPage::ClearVolumeMenu()
{
    // An item may be the one whose click is being handled.
    for (QAction *action : std::as_const(FVolumeItems)) {
        FGroup->removeAction(action);
        FVolumeMenu->removeAction(action);
        action->deleteLater();
    }
    FVolumeItems.clear();
}

void TChartPage::MenuChosen(QAction *Action)
{
    const std::int32_t id = Action->data().toInt();
    // NoCounter is not a real counter id, so it stands for itself here instead of being split into
    // category and sub-index.
    const int category = id == NoCounter ? NoCounter : CounterCategory(id);
    // The Other item is visible only while its counter is already charted, so choosing it just
    // restores the caption and tick. Going on to SetChartType would throw away the collected data.
    if (category == CatOther)
        return ShowCaption();
    // For the remaining categories the item's text, without shortcut marks, goes into FOtherPath,
    // which is handed to the caption, the monitor's read and the saved state. It must be set
    // before SetChartType refreshes the caption.
    if (category != CatVolume && category != CatConnections && category != CatDiskCache)
        FOtherPath = Action->text().remove(QLatin1Char('&'));
    SetChartType(id);
}

void TChartPage::SetChartType(std::int32_t Value)
{
    std::int32_t id = Value;
    const int category = id == NoCounter ? NoCounter : CounterCategory(id);
    FVol.clear();
    // A state saved elsewhere may name a volume this server lacks: with three items, sub-index 7
    // falls back to volume 0. While the menu is unfilled there is nothing to check against, and
    // the id is kept.
    if (category == CatVolume && !FVolumeItems.isEmpty() &&
        CounterSubIndex(id) >= FVolumeItems.size())
        id = CounterId(CatVolume, 0);
    // The model gets its type first, because ResolveVolume and StartAfresh both read the type back
    // from it.
    FModel.SetType(id, FOtherIsRate);
    if (category == CatVolume)
        ResolveVolume();
    FOther->setVisible(category == CatOther);
    // A path is shown as it is, its '&' included.
    FOther->setText(QString(FOtherPath).replace(QLatin1Char('&'), QStringLiteral("&&")));
    FPlot->setVisible(id != NoCounter);
    FValueBox->setVisible(id != NoCounter);
    // The volume items stay: they are the same server's.
    StartAfresh();
}

// Looks for the name in three places in turn: the monitor, the menu items and, only while the menu
// is unfilled, the server's volume list. The caption is refreshed only when the name changes, so
// calling this on each update costs little.
void TChartPage::ResolveVolume()
{
    const int sub = CounterSubIndex(FModel.Type());
    QString name = FMonitor ? FMonitor->VolumeName(sub) : QString();
    // The monitor may have no name at the moment; one found earlier is then kept instead of being
    // looked up again.
    if (name.isEmpty() && !FVol.isEmpty())
        return;
    if (name.isEmpty() && sub < FVolumeItems.size())
        name = FVolumeItems[sub]->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    if (name.isEmpty() && FVolumeItems.isEmpty() && FVolumes) {
        const std::optional<QStringList> names = FVolumes();
        if (names && sub < names->size())
            name = names->at(sub);
    }
    if (name != FVol) {
        FVol = name;
        ShowCaption();
    }
}

void TChartPage::ShowCaption()
{
    const std::int32_t id = FModel.Type();
    FButton->setText(ChartCaption(id, FOtherPath, FVol));
    // setChecked does not emit triggered, so setting the ticks here does not lead back into
    // MenuChosen.
    for (QAction *action : FGroup->actions())
        action->setChecked(action->data().toInt() == id);
    // isVisibleTo asks whether the plot would show if the page did, so the caption comes out right
    // even while the page itself is hidden. Bold blue means a chart is on display, and the dimmed
    // colour means none is.
    const bool shown = FPlot->isVisibleTo(this);
    QFont font = FButton->font();
    font.setBold(shown);
    FButton->setFont(font);
    QPalette palette = FButton->palette();
    palette.setColor(QPalette::ButtonText,
                     shown ? QColor(Qt::blue) : palette.color(QPalette::Disabled, QPalette::Text));
    FButton->setPalette(palette);
}

QString TChartPage::ChartState() const
{
    return ChartStateText({FModel.Type(), FOtherIsRate, FOtherPath});
}

void TChartPage::SetChartState(const QString &Text)
{
    const TChartState state = ReadChartState(Text, {FModel.Type(), FOtherIsRate, FOtherPath});
    // Both fields must be in place before SetChartType, which passes the rate flag to the model
    // and the path to the menu item and caption.
    FOtherPath = state.OtherPath;
    FOtherIsRate = state.OtherIsRate;
    SetChartType(state.Type);
}

void TChartPage::SetServerQueries(TVolumeLister Volumes, std::function<bool()> AgentPresent)
{
    // Nothing is asked at this point. The queries run when the menu is prepared or a volume's name
    // is looked up, and either may be empty: without a lister the volume submenu is disabled,
    // without an agent check the Open Files item is.
    FVolumes = std::move(Volumes);
    FAgentPresent = std::move(AgentPresent);
}

void TChartPage::SetColours(nw::TColor HColor1, nw::TColor HColor2, nw::TColor LColor, int HPerc1,
                            int HPerc2, nw::TColor SerieColor, bool ColorEachPoint)
{
    // The settings are kept as fields because ApplyColours runs again after each reset and at the
    // start of each update.
    FHColor1 = HColor1;
    FHColor2 = HColor2;
    FLColor = LColor;
    FHPerc1 = HPerc1;
    FHPerc2 = HPerc2;
    FSerieColor = SerieColor;
    FColorEachPoint = ColorEachPoint;
    ApplyColours();
}

void TChartPage::ApplyColours()
{
    FModel.SetColours(OrderThresholds(FHPerc1, FHColor1, FHPerc2, FHColor2, FLColor),
                      FColorEachPoint, FSerieColor);
    FPlot->update();
}

void TChartPage::SetClock(std::function<std::int64_t()> Milliseconds,
                          std::function<int()> MinuteOfDay)
{
    // UpdateChart calls both functions without testing them, so neither may be empty. The
    // milliseconds must not be 0, which would read as no previous tick.
    FMilliseconds = std::move(Milliseconds);
    FMinuteOfDay = std::move(MinuteOfDay);
}

void TChartPage::SetPrintHandler(std::function<void(TChartHistoryDlg &)> Handler)
{
    FPrintHandler = std::move(Handler);
    // An open dialog gets the new handler at once; one opened later receives it in ShowHistory.
    if (FHistoryDlg)
        FHistoryDlg->SetPrintHandler(FPrintHandler);
}

void TChartPage::ResetChart()
{
    // Unlike SetChartType, this also drops the volume items, so the next menu asks the server for
    // its volumes again. The charted counter stays the same.
    ClearVolumeMenu();
    StartAfresh();
}

void TChartPage::StartAfresh()
{
    // The points and history go, the counter type stays. The History button is disabled below
    // because nothing is left to show until the next accepted reading.
    FModel.Reset();
    ApplyColours();
    FValueText.clear();
    FValueBox->SetText({});
    FHistoryBtn->setEnabled(false);
    if (CounterCategory(FModel.Type()) == CatVolume && FModel.Type() != NoCounter) {
        // Another server may name its volumes otherwise.
        FVol.clear();
        ResolveVolume();
    }
    ShowCaption();
    FPlot->update();
}

void TChartPage::UpdateChart()
{
    ApplyColours();
    const std::int32_t id = FModel.Type();
    // Without a counter or a monitor there is nothing to read, and the display stays as it was.
    if (id == NoCounter || !FMonitor)
        return;
    // The read comes before IsAlive and HasData are asked, so their answers describe the monitor
    // after this read, not before it.
    const double raw = FMonitor->GetCounter(id, FOtherPath);
    // The monitor's pass of this read has the volume's name.
    if (CounterCategory(id) == CatVolume)
        ResolveVolume();
    // Before the monitor's first figures a reading is no figure of the server's: it is shown
    // as no data, and neither charted nor kept, rather than as a drop to 0.
    const bool alive = FMonitor->IsAlive() && FMonitor->HasData();
    const TChartModel::TTick tick = FModel.Tick(raw, alive, FMilliseconds(), FMinuteOfDay());
    // The model took no new point from this reading, so the value, chart and history on screen
    // still hold.
    if (tick == TChartModel::TTick::Nothing)
        return;
    const bool wasShown = FPlot->isVisibleTo(this);
    // A stale reading hides the chart and a charted one brings it back. The caption depends on
    // that visibility, so it is redone only when the visibility has changed, not on each update.
    FPlot->setVisible(tick == TChartModel::TTick::Charted);
    if (wasShown != FPlot->isVisibleTo(this))
        ShowCaption();
    if (tick == TChartModel::TTick::Stale) {
        FValueText = tr("no data");
        FValueBox->SetText(FValueText);
        return;
    }
    FHistoryBtn->setEnabled(true);
    // A negative minute means there is nothing to pass on. Otherwise the open dialog gets just
    // that minute's value and need not be given the whole history again.
    if (FModel.FinishedMinute() >= 0 && FHistoryDlg)
        FHistoryDlg->SetPoint(FModel.FinishedMinute(),
                              FModel.History().Value(FModel.FinishedMinute()));
    FValueText = FModel.ValueText();
    FValueBox->SetText(FValueText);
    FPlot->update();
}

void TChartPage::ShowHistory()
{
    // One dialog at most is open per page; asking again brings it to the front.
    if (FHistoryDlg) {
        FHistoryDlg->raise();
        FHistoryDlg->activateWindow();
        return;
    }
    auto *dialog = new TChartHistoryDlg(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetPrintHandler(FPrintHandler);
    dialog->SetColouring(FModel.Thresholds(), FModel.Scale().FixedMax,
                         FModel.ColouredByThresholds());
    FHistoryDlg = dialog;
    // The dialog is given the values collected so far, and later minutes reach it through
    // UpdateChart. FHistoryDlg is set first so that those updates can find it.
    dialog->ShowHistory(FModel.History().Values(), FButton->text());
}

bool TChartPage::DropCounter(const TDraggedCounter &Counter, bool Ctrl)
{
    // Only counters with value type 0 can be charted; others are refused before anything changes,
    // so the current chart survives a refused drop.
    if (Counter.ValueType != 0)
        return false;
    FOtherPath = DraggedCounterPath(Counter);
    // A counter marked as changing is charted as a rate, and holding Ctrl asks for a rate with the
    // others too. Path and flag are set before SetChartType, which uses both.
    FOtherIsRate = Counter.Changing || Ctrl;
    SetChartType(CatOther);
    return true;
}

void TChartPage::dragEnterEvent(QDragEnterEvent *Event)
{
    // Data that does not decode gives no counter and is refused like a wrong value type, so the
    // cursor already shows during the drag what DropCounter would decide.
    const auto counter = DecodeDraggedCounter(Event->mimeData()->data(CounterMimeType));
    if (counter && counter->ValueType == 0)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TChartPage::dragMoveEvent(QDragMoveEvent *Event)
{
    // Qt asks again as the pointer moves, so the same test is repeated to keep the answer given on
    // entry.
    const auto counter = DecodeDraggedCounter(Event->mimeData()->data(CounterMimeType));
    if (counter && counter->ValueType == 0)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TChartPage::dropEvent(QDropEvent *Event)
{
    const auto counter = DecodeDraggedCounter(Event->mimeData()->data(CounterMimeType));
    // Ctrl counts as it stands at the moment of the drop, so it may be pressed or released during
    // the drag.
    if (counter && DropCounter(*counter, Event->modifiers().testFlag(Qt::ControlModifier)))
        Event->acceptProposedAction();
    else
        Event->ignore();
}

} // namespace console

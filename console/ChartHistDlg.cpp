/*
 * Shows, scrolls and saves one day's per-minute values, where a negative value marks a minute
 * without data. The dialog and its plot each hold a copy of the values: the dialog's goes into the
 * saved file, the plot's is drawn, so new values are passed to both. A change of view by button,
 * scroll bar or new minute ends in the plot's SetWindow, which asks for a repaint. One Paint
 * routine serves the screen and, through its Paper flag, printed output.
 */
#include "console/ChartHistDlg.h"

#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtGui/QActionGroup>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <cmath>

namespace console {

namespace {

const QString kSection = QStringLiteral("Dialogs\\HistoryDlg");
const QString kFolder = QStringLiteral("SaveFolder");
constexpr int AveragePeriod = 15;

// The lowest byte is red, then green, then blue: 0x00FFFF gives red 255, green 255, blue 0, which
// is yellow.
QColor Colour(nw::TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A label step of the bottom axis that leaves room for the labels: minutes.
int LabelStep(int Minutes, int Width, int LabelWidth)
{
    // Each label gets 8 extra dots. For 60 minutes, 300 dots and labels 30 wide, step 5 needs 12 *
    // 38 = 456 and is refused; step 10 needs 6 * 38 = 228 and is taken.
    for (const int step : {5, 10, 15, 30, 60, 120, 180, 240, 360})
        if (Minutes / step * (LabelWidth + 8) <= Width)
            return step;
    return 720;
}

} // namespace

THistoryPlot::THistoryPlot(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("HistoryChart"));
    // Zero counts as a reading, so the empty chart is filled with -1 rather than left at the
    // array's initial zeros.
    FValues.fill(-1);
    setMinimumHeight(120);
}

void THistoryPlot::SetValues(const std::array<float, HistoryMinutes> &Values)
{
    FValues = Values;
    update();
}

void THistoryPlot::SetPoint(int Minute, float Value)
{
    if (Minute < 0 || Minute >= HistoryMinutes)
        return;
    FValues[std::size_t(Minute)] = Value;
    update();
}

void THistoryPlot::SetColouring(const TChartColours &Colours, bool FixedMax, bool ColourPoints)
{
    FColours = Colours;
    FFixedMax = FixedMax;
    FColourPoints = ColourPoints;
    update();
}

void THistoryPlot::SetWindow(int First, int Last)
{
    // First is clamped before Last because it is Last's lower limit; the window then can't run
    // backwards or leave the array that Paint indexes with it.
    FFirst = std::clamp(First, 0, HistoryMinutes - 1);
    FLast = std::clamp(Last, FFirst, HistoryMinutes - 1);
    update();
}

void THistoryPlot::SetAverageShown(bool On)
{
    FAverage = On;
    update();
}

double THistoryPlot::AxisMax() const
{
    if (FFixedMax)
        return 100;
    // The largest value is taken from the whole day, not from the window, so the automatic axis
    // keeps its scale while the hour view is scrolled.
    float largest = 0;
    for (const float v : FValues)
        largest = std::max(largest, v);
    return AutoAxisMax(largest);
}

nw::TColor THistoryPlot::PointColour(int Minute) const
{
    if (!FColourPoints)
        return 0x00FFFF;
    // A gap counts as 0 here, and minute 0, which has no earlier neighbour, is used for both ends
    // of its segment.
    const auto value = [this](int m) { return std::max(0.0f, FValues[std::size_t(m)]); };
    return SegmentColour(FColours, AxisMax(), value(Minute == 0 ? 0 : Minute - 1), value(Minute));
}

double THistoryPlot::MovingAverage(int Minute) const
{
    // The mean of the last 15 points with data, up to and with this one.
    if (FValues[std::size_t(Minute)] < 0)
        return -1;
    double sum = 0;
    int count = 0;
    // Gaps are stepped over without being counted, so the search can reach back further than 15
    // minutes. With no gaps the first average appears at minute 14, from minutes 0 to 14; with one
    // gap before it, at minute 15.
    for (int m = Minute; m >= 0 && count < AveragePeriod; --m)
        if (FValues[std::size_t(m)] >= 0) {
            sum += FValues[std::size_t(m)];
            ++count;
        }
    return count == AveragePeriod ? sum / count : -1;
}

void THistoryPlot::Paint(QPainter &Painter, const QRect &Rect, bool Paper) const
{
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor background = Paper ? Qt::white : Qt::black;
    const QColor grid = Paper ? QColor(Qt::gray) : QColor(0, 128, 0);
    // Pens in the device's own dots: a printer has many more than a screen.
    const double px = std::max(1.0, Painter.device()->logicalDpiY() / 96.0);
    const QColor text = Paper ? Qt::black : QColor(0, 200, 0);
    Painter.fillRect(Rect, background);
    const QFontMetrics metrics(Painter.font());
    const double max = AxisMax();
    const int labelWidth = metrics.horizontalAdvance(QString::number(max, 'f', 0)) + 6;
    const int halfLabel = metrics.horizontalAdvance(QStringLiteral("00:00")) / 2 + 2;
    // Room is kept at the left for the value labels, below for the times, and at the right for
    // half a time label, since those are centred on their minute.
    const QRect plot = Rect.adjusted(labelWidth + 4, metrics.height() / 2 + 4, -halfLabel,
                                     -(metrics.height() + 6));
    if (plot.width() < 10 || plot.height() < 10) {
        Painter.restore();
        return;
    }
    const int span = std::max(1, FLast - FFirst);
    const auto xOf = [&](int Minute) {
        return plot.left() + int(std::lround(double(Minute - FFirst) * plot.width() / span));
    };
    const auto yOf = [&](double Value) {
        // Values above a fixed maximum are drawn on the top edge: with a maximum of 100, a value
        // of 130 lies where 100 does.
        return plot.bottom() - int(std::lround(std::min(Value, max) * plot.height() / max));
    };
    // The left axis in steps that leave room for the labels.
    double step = 5;
    // With a maximum of 100, a line height of 14 and 150 dots of plot, 5 needs 320 dots and 10
    // needs 160, so the step becomes 20, which needs 80.
    while (max / step * (metrics.height() + 2) > plot.height())
        step *= 2;
    Painter.setPen(QPen(grid, Paper ? px * 0.5 : 0, Qt::DotLine));
    for (double v = 0; v <= max + 0.001; v += step) {
        const int y = yOf(v);
        Painter.drawLine(plot.left(), y, plot.right(), y);
        Painter.setPen(text);
        Painter.drawText(QRect(Rect.left(), y - metrics.height() / 2, labelWidth, metrics.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', 0));
        Painter.setPen(QPen(grid, Paper ? px * 0.5 : 0, Qt::DotLine));
    }
    const int labelStep =
        LabelStep(span, plot.width(), metrics.horizontalAdvance(QStringLiteral("00:00")));
    // The first label is FFirst rounded up to a full step: for FFirst 65 and a step of 10, (65 +
    // 9) / 10 * 10 = 70.
    for (int m = (FFirst + labelStep - 1) / labelStep * labelStep; m <= FLast; m += labelStep) {
        const int x = xOf(m);
        Painter.drawLine(x, plot.top(), x, plot.bottom());
        Painter.setPen(text);
        const QString label = MinuteLabel(m).trimmed();
        const int w = metrics.horizontalAdvance(label);
        Painter.drawText(x - w / 2, plot.bottom() + metrics.ascent() + 4, label);
        Painter.setPen(QPen(grid, Paper ? px * 0.5 : 0, Qt::DotLine));
    }
    Painter.setPen(QPen(Paper ? QColor(Qt::black) : grid, Paper ? px : 0));
    Painter.drawRect(plot);

    if (std::none_of(FValues.begin(), FValues.end(), [](float v) { return v >= 0; })) {
        Painter.setPen(text);
        Painter.drawText(plot.adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("No minute has ended yet. A point is added at the end of each "
                            "minute the chart runs."));
    }
    Painter.setRenderHint(QPainter::Antialiasing, !Paper);
    const double width = 2 * px;
    // Each pass draws the segment that ends at m, so the loop starts no earlier than 1, where m -
    // 1 is still a valid index; minute 0 is handled after the loop.
    for (int m = std::max(FFirst, 1); m <= FLast; ++m) {
        const float a = FValues[std::size_t(m - 1)];
        const float b = FValues[std::size_t(m)];
        if (b < 0)
            continue;
        const QColor colour = Paper ? Qt::black : Colour(PointColour(m));
        Painter.setPen(QPen(colour, width));
        // Without a drawable predecessor the minute becomes a single point: either the one before
        // has no data, or it lies left of the window and the line would run over the axis labels.
        if (a < 0 || m - 1 < FFirst)
            Painter.drawPoint(xOf(m), yOf(b));
        else
            Painter.drawLine(xOf(m - 1), yOf(a), xOf(m), yOf(b));
    }
    if (FFirst == 0 && FValues[0] >= 0) {
        Painter.setPen(QPen(Paper ? Qt::black : Colour(PointColour(0)), width));
        Painter.drawPoint(xOf(0), yOf(FValues[0]));
    }
    if (FAverage) {
        Painter.setPen(QPen(Qt::red, px * 1.2));
        double previous = -1;
        for (int m = FFirst; m <= FLast; ++m) {
            const double avg = MovingAverage(m);
            // A stretch is drawn only between two neighbouring minutes that both have an average.
            // A minute without data answers -1 and so breaks the line.
            if (avg >= 0 && previous >= 0)
                Painter.drawLine(xOf(m - 1), yOf(previous), xOf(m), yOf(avg));
            previous = avg;
        }
    }
    Painter.restore();
}

void THistoryPlot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Paint(painter, rect(), false);
}

TChartHistoryDlg::TChartHistoryDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ChartHistoryDlg"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(tr("History"));
    setMinimumSize(400, 250);
    resize(640, 360);
    setSizeGripEnabled(true);
    FValues.fill(-1);

    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("ToolBar"));
    FBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FSave = FBar->addAction(QIcon::fromTheme(QStringLiteral("document-save"),
                                             style()->standardIcon(QStyle::SP_DialogSaveButton)),
                            tr("Save"));
    FSave->setObjectName(QStringLiteral("tbSave"));
    FSave->setToolTip(tr("Save data to disk"));
    FPrint = FBar->addAction(QIcon::fromTheme(QStringLiteral("document-print"),
                                              style()->standardIcon(QStyle::SP_FileIcon)),
                             tr("Print"));
    FPrint->setObjectName(QStringLiteral("tbPrint"));
    FPrint->setToolTip(tr("Print chart"));
    FBar->addSeparator();
    // The group is exclusive by default, so checking one view unchecks the other; ViewClick can
    // therefore ask FDay alone.
    auto *views = new QActionGroup(this);
    FHour = FBar->addAction(tr("Hour"));
    FHour->setObjectName(QStringLiteral("tbHour"));
    FHour->setToolTip(tr("Show by hours"));
    FHour->setData(1);
    FDay = FBar->addAction(tr("Day"));
    FDay->setObjectName(QStringLiteral("tbDay"));
    FDay->setToolTip(tr("Show 24 hours"));
    FDay->setData(24);
    for (QAction *view : {FHour, FDay}) {
        view->setCheckable(true);
        views->addAction(view);
        connect(view, &QAction::triggered, this, &TChartHistoryDlg::ViewClick);
    }
    FHour->setChecked(true);
    connect(FSave, &QAction::triggered, this, &TChartHistoryDlg::SaveClick);
    connect(FPrint, &QAction::triggered, this, [this] {
        if (FPrintHandler)
            FPrintHandler(*this);
    });

    FPlot = new THistoryPlot(this);
    FScroll = new QScrollBar(Qt::Horizontal, this);
    FScroll->setObjectName(QStringLiteral("HScrollBar"));
    // The scroll bar's value is the last minute of the hour shown, not the first; starting at 60
    // keeps the window's start, value - 60, from falling below 0.
    FScroll->setRange(60, HistoryMinutes - 1);
    FScroll->setValue(60);
    FScroll->setSingleStep(5);
    FScroll->setPageStep(30);
    connect(FScroll, &QScrollBar::valueChanged, this, &TChartHistoryDlg::ScrollChange);

    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);
    auto *sample = new QLabel(FStatus);
    sample->setFixedSize(24, 3);
    sample->setStyleSheet(QStringLiteral("background: red"));
    FAverageBox = new QCheckBox(tr("Average"), FStatus);
    FAverageBox->setObjectName(QStringLiteral("cb_Average"));
    // Checked before the signal is connected, so the plot isn't told; its own FAverage starts as
    // true and the two agree.
    FAverageBox->setChecked(true);
    connect(FAverageBox, &QCheckBox::toggled, FPlot, &THistoryPlot::SetAverageShown);
    FStatus->addWidget(sample);
    FStatus->addWidget(FAverageBox);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FBar);
    layout->addWidget(FPlot, 1);
    layout->addWidget(FScroll);
    layout->addWidget(FStatus);

    auto *keeper = new platform::FormStateKeeper(this, kSection);
    keeper->setKeepsGeometry(true);
}

TChartHistoryDlg::~TChartHistoryDlg() = default;

void TChartHistoryDlg::SetColouring(const TChartColours &Colours, bool FixedMax, bool ColourPoints)
{
    FPlot->SetColouring(Colours, FixedMax, ColourPoints);
}

void TChartHistoryDlg::SetPrintHandler(std::function<void(TChartHistoryDlg &)> Handler)
{
    FPrintHandler = std::move(Handler);
}

void TChartHistoryDlg::ShowHistory(const std::array<float, HistoryMinutes> &Values,
                                   const QString &Name)
{
    setWindowTitle(tr("History of %1").arg(Name));
    FValues = Values;
    FLastMinute = 0;
    for (int m = 0; m < HistoryMinutes; ++m)
        if (Values[std::size_t(m)] >= 0)
            FLastMinute = m;
    FPlot->SetValues(Values);
    FHour->setChecked(true);
    // setChecked doesn't emit triggered, the signal ViewClick is connected to, so the view is set
    // by an explicit call.
    ViewClick();
    show();
    raise();
}

void TChartHistoryDlg::SetPoint(int Minute, float Value)
{
    if (Minute < 0 || Minute >= HistoryMinutes)
        return;
    FValues[std::size_t(Minute)] = Value;
    FLastMinute = Minute;
    FPlot->SetPoint(Minute, Value);
    // An hour's view follows the newest minute.
    ViewClick();
}

void TChartHistoryDlg::ViewClick()
{
    const bool day = FDay->isChecked();
    FWindow = day ? HistoryMinutes - 1 : 60;
    FScroll->setVisible(!day);
    if (day) {
        FPlot->SetWindow(0, HistoryMinutes - 1);
        return;
    }
    FScroll->setMinimum(FWindow);
    // The window ends at the full hour after the newest minute: for minute 135, 135 / 60 * 60 + 60
    // = 180, so 120 to 180 is shown. In the day's last hour the end is held at the last index.
    const int end = std::min(FLastMinute / 60 * 60 + 60, HistoryMinutes - 1);
    if (FScroll->value() != end)
        FScroll->setValue(end);
    // An unchanged scroll value sends no signal, as can happen on returning from the day view, so
    // the window is set here in any case.
    ScrollChange();
}

void TChartHistoryDlg::ScrollChange()
{
    if (FDay->isChecked())
        return;
    FPlot->SetWindow(FScroll->value() - FWindow, FScroll->value());
}

void TChartHistoryDlg::SaveClick()
{
    platform::FormState state(kSection);
    const QString folder = state.readString(kFolder, QDir::homePath());
    const QString title = tr("Save %1").arg(windowTitle());
    const QString suggested = QDir(folder).filePath(
        HistorySaveName(windowTitle(), QDate::currentDate()) + QStringLiteral(".txt"));
    QString file;
    if (FSaveChooser)
        file = FSaveChooser(title, suggested);
    else
        file = QFileDialog::getSaveFileName(this, title, suggested, tr("Text file (*.txt)"));
    if (file.isEmpty())
        return;
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    // The folder is remembered before writing, so it is offered next time even when the save
    // fails.
    state.writeString(kFolder, QFileInfo(file).absolutePath());
    SaveTo(file);
}

bool TChartHistoryDlg::SaveTo(const QString &FileName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QSaveFile file(FileName);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an existing file as it was. The chain stops at the first failure, and commit is then
    // not reached.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.write(HistoryFileText(FValues)) >= 0 && file.commit();
    QApplication::restoreOverrideCursor();
    if (!written)
        platform::showMessage(platform::MessageKind::Error,
                              tr("The history could not be saved to %1: %2")
                                  .arg(QDir::toNativeSeparators(FileName), file.errorString()),
                              platform::MessageButtons::Ok);
    return written;
}

} // namespace console

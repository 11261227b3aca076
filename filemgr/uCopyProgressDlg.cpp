/*
 * Shows the progress of a copy job in a dialog with a scan page and a copy page, each with its own
 * animated wheel. The reporting setters store their value under StateLock() and then call
 * StateChanged(); Apply() takes a snapshot under the same lock and writes it into the widgets.
 * Page switches touch widgets directly and so go through RunOnMainThread(). RunWithCopyProgress()
 * ties it together: it installs the callback, runs the dialog modally and passes a failure of the
 * work on to its caller.
 */
#include "filemgr/uCopyProgressDlg.h"

#include "filemgr/DialogSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <cmath>

namespace filemgr {

namespace {

// One step each 80 ms makes a full turn of the wheel in 12 * 80 = 960 ms.
constexpr int WheelSpokes = 12;

// A path label cut in its middle to its width, the whole path in its hint.
void SetElided(QLabel *Label, const QString &Text)
{
    // The cut is made for the width the label has at this call. The floor of 50 pixels keeps part
    // of the path readable while the label is still very narrow.
    Label->setText(
        Label->fontMetrics().elidedText(Text, Qt::ElideMiddle, qMax(Label->width(), 50)));
    Label->setToolTip(Text);
}

} // namespace

// --- The busy wheel ---------------------------------------------------------------------------

TBusyWheel::TBusyWheel(QWidget *Parent) : QWidget(Parent), FTimer(new QTimer(this))
{
    FTimer->setInterval(80);
    connect(FTimer, &QTimer::timeout, this, [this] {
        FStep = (FStep + 1) % WheelSpokes;
        update();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TBusyWheel::Start()
{
    FTimer->start();
}

// FStep is kept, so a later Start() goes on from the spoke where the wheel stood.
void TBusyWheel::Stop()
{
    FTimer->stop();
}

bool TBusyWheel::Running() const
{
    return FTimer->isActive();
}

// A square about two text lines high, to fit beside the two rows it spans on either page: a font
// height of 16 gives 36 pixels.
QSize TBusyWheel::sizeHint() const
{
    const int side = 2 * fontMetrics().height() + 4;
    return {side, side};
}

void TBusyWheel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = qMin(width(), height());
    // With the origin in the middle, the spokes below can be given as plain angles and radii.
    painter.translate(width() / 2.0, height() / 2.0);
    QPen pen(palette().color(QPalette::Highlight));
    pen.setWidthF(qMax(2.0, side / 10));
    pen.setCapStyle(Qt::RoundCap);
    // Adding WheelSpokes keeps the left side of % from going negative: at step 2, spoke 11 gets (2
    // - 11 + 12) % 12 = 3, three steps behind the darkest.
    for (int i = 0; i < WheelSpokes; ++i) {
        // The spoke at the step is the darkest, those behind it fade.
        const int age = (FStep - i + WheelSpokes) % WheelSpokes;
        QColor colour = pen.color();
        // Age 0 is opaque and age 3 gives 0.8; the oldest, 11, still has about 0.27, so no spoke
        // vanishes.
        colour.setAlphaF(1.0 - 0.8 * age / WheelSpokes);
        QPen spoke = pen;
        spoke.setColor(colour);
        painter.setPen(spoke);
        const double angle = 2 * M_PI * i / WheelSpokes;
        const double inner = side * 0.22, outer = side * 0.45;
        // Widget y grows downwards, hence the minus before the cosine: spoke 0 points up, spoke 3
        // to the right, and the wheel turns clockwise.
        painter.drawLine(QPointF(inner * std::sin(angle), -inner * std::cos(angle)),
                         QPointF(outer * std::sin(angle), -outer * std::cos(angle)));
    }
}

// --- The dialog -------------------------------------------------------------------------------

TCopyProgressDlg::TCopyProgressDlg(QWidget *Parent)
    : TJobProgressDlg(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
                      int(TCopyAnswer::Abort)),
      FPages(new QStackedWidget(this)), CopySheet(new QWidget(FPages)),
      ScanSheet(new QWidget(FPages)), CpyFrom(new QLabel(CopySheet)), CpyTo(new QLabel(CopySheet)),
      FScanDirLabel(new QLabel(ScanSheet)), FFileProgress(new QProgressBar(CopySheet)),
      FTotalProgress(new QProgressBar(CopySheet)), FCopyWheel(new TBusyWheel(CopySheet)),
      FScanWheel(new TBusyWheel(ScanSheet)), AbortBtn(new QPushButton(tr("Abort"), this))
{
    setObjectName(QStringLiteral("CopyProgressDlg"));
    setWindowTitle(tr("File copy progress"));
    CopySheet->setObjectName(QStringLiteral("CopySheet"));
    ScanSheet->setObjectName(QStringLiteral("ScanSheet"));
    CpyFrom->setObjectName(QStringLiteral("CpyFrom"));
    CpyTo->setObjectName(QStringLiteral("CpyTo"));
    FScanDirLabel->setObjectName(QStringLiteral("ScanDirLabel"));
    FFileProgress->setObjectName(QStringLiteral("FileProgress"));
    FTotalProgress->setObjectName(QStringLiteral("TotalProgress"));
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    for (QLabel *label : {CpyFrom, CpyTo, FScanDirLabel}) {
        // The path follows the width the dialog has, never widens it.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // Keeps one text line of height while a label is empty, so the rows don't shift when the
        // first path arrives.
        label->setMinimumHeight(label->fontMetrics().height());
    }
    for (QProgressBar *bar : {FFileProgress, FTotalProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    FTotalProgress->setTextVisible(true);
    connect(AbortBtn, &QPushButton::clicked, this, &TCopyProgressDlg::reject);

    auto *copy = new QGridLayout(CopySheet);
    copy->setContentsMargins(0, 0, 0, 0);
    copy->addWidget(FCopyWheel, 0, 0, 2, 1, Qt::AlignTop);
    copy->addWidget(new QLabel(tr("From:"), CopySheet), 0, 1);
    copy->addWidget(CpyFrom, 0, 2);
    copy->addWidget(new QLabel(tr("To:"), CopySheet), 1, 1);
    copy->addWidget(CpyTo, 1, 2);
    copy->setColumnStretch(2, 1);
    copy->setRowMinimumHeight(2, 6);
    copy->addWidget(FFileProgress, 3, 0, 1, 3);
    copy->addWidget(FTotalProgress, 4, 0, 1, 3);
    // The empty last row takes the spare height and keeps the rows above together at the top.
    copy->setRowStretch(5, 1);

    auto *header = new QLabel(tr("Scanning directory tree..."), ScanSheet);
    header->setObjectName(QStringLiteral("ScanHeader"));
    header->setFont(BoldFont(header->font()));
    auto *scan = new QGridLayout(ScanSheet);
    scan->setContentsMargins(0, 0, 0, 0);
    scan->addWidget(FScanWheel, 0, 0, 2, 1, Qt::AlignTop);
    scan->addWidget(header, 0, 1);
    scan->addWidget(FScanDirLabel, 1, 1);
    scan->setColumnStretch(1, 1);
    scan->setRowStretch(2, 1);

    // A stacked widget shows the first page added, so the copy page is current until
    // ShowScanPage() is called.
    FPages->addWidget(CopySheet);
    FPages->addWidget(ScanSheet);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPages);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AbortBtn);
    layout->addLayout(buttons);
    setMinimumWidth(qMax(420, 48 * fontMetrics().averageCharWidth()));
}

// The base destructor would be too late for this, as the members of this class are destroyed
// before it runs.
TCopyProgressDlg::~TCopyProgressDlg()
{
    // The work reports into the members below: it ends before they go.
    EndWork();
}

bool TCopyProgressDlg::ScanPageShown() const
{
    return FPages->currentWidget() == ScanSheet;
}

// Stops both wheels first, so the one on the hidden page doesn't go on ticking. While the dialog
// is hidden none is started; showEvent() calls this again.
void TCopyProgressDlg::StartShownWheel()
{
    FCopyWheel->Stop();
    FScanWheel->Stop();
    if (isVisible())
        (ScanPageShown() ? FScanWheel : FCopyWheel)->Start();
}

// The stored work captures this dialog, so it must not outlive it; the destructor sees to that.
void TCopyProgressDlg::SetCallback(TCallback Callback)
{
    SetWork([this, Callback = std::move(Callback)] { Callback(*this); });
}

// Apply() follows at once, so the page comes up with the latest stored values rather than those of
// the last update.
void TCopyProgressDlg::ShowScanPage()
{
    RunOnMainThread([this] {
        FPages->setCurrentWidget(ScanSheet);
        StartShownWheel();
        Apply();
    });
}

void TCopyProgressDlg::ShowCopyPage()
{
    RunOnMainThread([this] {
        FPages->setCurrentWidget(CopySheet);
        StartShownWheel();
        Apply();
    });
}

// The lock's scope ends before StateChanged(), because Apply() takes the same lock.
void TCopyProgressDlg::SetScanDir(const QString &Dir)
{
    {
        const std::lock_guard lock(StateLock());
        FScanDir = Dir;
    }
    StateChanged();
}

// Both paths change under one lock, so Apply() can't pair the source of one file with the target
// of another.
void TCopyProgressDlg::SetFromTo(const QString &From, const QString &To)
{
    {
        const std::lock_guard lock(StateLock());
        FFrom = From;
        FTo = To;
    }
    StateChanged();
}

void TCopyProgressDlg::SetFileProgress(qint64 Done, qint64 Size)
{
    {
        // In percent of the file, so that files past 2 GB fit the bar.
        const std::lock_guard lock(StateLock());
        // 3 GB done of 4 GB gives 75. An empty file stays at 0, which also avoids dividing by
        // zero, and a file that grew while being read stops at 100.
        FFilePercent = Size <= 0 ? 0 : int(qBound(qint64(0), Done * 100 / Size, qint64(100)));
    }
    StateChanged();
}

void TCopyProgressDlg::SetTotalProgress(int Percent)
{
    {
        const std::lock_guard lock(StateLock());
        FTotalPercent = qBound(0, Percent, 100);
    }
    StateChanged();
}

// Must run on the main thread, since it writes to widgets. The values are copied out first so that
// the reporting thread isn't held up by the label and bar updates.
void TCopyProgressDlg::Apply()
{
    QString from, to, scanDir;
    int filePercent, totalPercent;
    {
        const std::lock_guard lock(StateLock());
        from = FFrom;
        to = FTo;
        scanDir = FScanDir;
        filePercent = FFilePercent;
        totalPercent = FTotalPercent;
    }
    SetElided(CpyFrom, from);
    SetElided(CpyTo, to);
    SetElided(FScanDirLabel, scanDir);
    FFileProgress->setValue(filePercent);
    FTotalProgress->setValue(totalPercent);
}

// Stores nothing; it only signals a change, with the state as it stands.
void TCopyProgressDlg::ProcessMessages()
{
    StateChanged();
}

// Each showing starts both percentages at 0, in the stored state as well as in the bars, or the
// next Apply() would bring old values back. Qt already counts the widget as visible here, so
// StartShownWheel() does start a wheel.
void TCopyProgressDlg::showEvent(QShowEvent *Event)
{
    {
        const std::lock_guard lock(StateLock());
        FFilePercent = FTotalPercent = 0;
    }
    FFileProgress->setValue(0);
    FTotalProgress->setValue(0);
    StartShownWheel();
    TJobProgressDlg::showEvent(Event);
}

void TCopyProgressDlg::hideEvent(QHideEvent *Event)
{
    FCopyWheel->Stop();
    FScanWheel->Stop();
    TJobProgressDlg::hideEvent(Event);
}

// Blocks until the dialog closes. An empty Caption keeps the default title. An exception kept by
// the dialog is rethrown here, in the caller's thread, and the dialog is destroyed as it
// propagates.
void RunWithCopyProgress(const QString &Caption, const TCopyProgressDlg::TCallback &Callback,
                         QWidget *Parent)
{
    TCopyProgressDlg dialog(Parent);
    if (!Caption.isEmpty())
        dialog.setWindowTitle(Caption);
    dialog.SetCallback(Callback);
    dialog.exec();
    if (dialog.Failure())
        std::rethrow_exception(dialog.Failure());
}

} // namespace filemgr

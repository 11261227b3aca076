#include "filemgr/uProgressDlg.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace filemgr {

TProgressDlg::TProgressDlg(QWidget *Parent)
    : QDialog(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      lbl_Progress(new QLabel(this)), lbl_Info(new QLabel(this)),
      ProgressBar(new QProgressBar(this)), AbortBtn(new QPushButton(tr("Abort"), this))
{
    setModal(true);
    QFont bold = lbl_Progress->font();
    bold.setBold(true);
    lbl_Progress->setFont(bold);
    lbl_Progress->setObjectName(QStringLiteral("lbl_Progress"));
    // Two lines, a long path cut in its middle rather than widening the dialog.
    lbl_Progress->setWordWrap(true);
    lbl_Progress->setMinimumHeight(2 * lbl_Progress->fontMetrics().lineSpacing());
    lbl_Progress->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_Info->setObjectName(QStringLiteral("lbl_Info"));
    lbl_Info->setWordWrap(true);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    connect(AbortBtn, &QPushButton::clicked, this, &TProgressDlg::reject);

    // The counters stand where the bar stood.
    auto *place = new QStackedWidget(this);
    place->addWidget(ProgressBar);
    place->addWidget(lbl_Info);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbl_Progress);
    layout->addWidget(place);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(AbortBtn);
    layout->addLayout(buttons);
    // Wide enough for the line of counters in one row.
    TDeleteCtrl widest;
    widest.DeletedFiles = widest.DeletedDirs = widest.SkippedFiles = widest.SkippedDirs = 99999;
    setMinimumWidth(lbl_Info->fontMetrics().horizontalAdvance(DeleteCountersText(widest)) + 40);
}

TProgressDlg::~TProgressDlg() = default;

void TProgressDlg::SetProgressText(const QString &Text)
{
    FProgressText = Text;
}

void TProgressDlg::ShowInfo()
{
    if (auto *place = qobject_cast<QStackedWidget *>(lbl_Info->parentWidget()))
        place->setCurrentWidget(lbl_Info);
}

void TProgressDlg::SetInfoText(const QString &Text)
{
    FInfoText = Text;
}

void TProgressDlg::SetPosition(int Percent)
{
    FPosition = qBound(0, Percent, 100);
}

void TProgressDlg::Apply()
{
    lbl_Progress->setText(lbl_Progress->fontMetrics().elidedText(
        FProgressText, Qt::ElideMiddle, 2 * qMax(lbl_Progress->width(), 300)));
    lbl_Info->setText(FInfoText);
    ProgressBar->setValue(FPosition);
    FLastRepaint.start();
}

void TProgressDlg::ProcessMessages()
{
    if (!FLastRepaint.isValid() || FLastRepaint.elapsed() >= RepaintInterval)
        Apply();
    QCoreApplication::processEvents();
}

void TProgressDlg::Close()
{
    // Within the operation the dialog closes once it returns.
    Apply();
    if (!FRunning && isVisible())
        done(FAborted ? int(TActionAnswer::Abort) : QDialog::Accepted);
}

void TProgressDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    ProgressBar->setValue(0);
    FPosition = 0;
    FAborted = false;
    if (FCallback)
        QMetaObject::invokeMethod(
            this, [this] { RunCallback(); }, Qt::QueuedConnection);
}

void TProgressDlg::RunCallback()
{
    FRunning = true;
    try {
        FCallback(*this);
    } catch (...) {
        // Nothing may leave through the event loop: the caller raises it again.
        FFailure = std::current_exception();
    }
    FRunning = false;
    Apply();
    done(FAborted ? int(TActionAnswer::Abort) : QDialog::Accepted);
}

void TProgressDlg::reject()
{
    // Abort, Escape or the window's close: the operation stops between two items and the
    // dialog closes once it has.
    FAborted = true;
    if (!FRunning)
        QDialog::done(int(TActionAnswer::Abort));
}

void RunWithProgress(const QString &Caption, const TProgressDlg::TCallback &Callback,
                     QWidget *Parent)
{
    TProgressDlg dialog(Parent);
    dialog.setWindowTitle(Caption);
    dialog.SetCallback(Callback);
    dialog.exec();
    if (dialog.Failure())
        std::rethrow_exception(dialog.Failure());
}

} // namespace filemgr

/*
 * Joins a file operation on a worker thread to the widgets of the main thread. The setters write
 * text, position and the choice of bar or counters into fields under the state lock, then announce
 * a change. Apply copies those fields under the same lock and alone carries them into the widgets.
 * RunWithProgress ties it together: it sets the callback, runs the dialog modally and passes on a
 * failure.
 */
#include "filemgr/uProgressDlg.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>

namespace filemgr {

TProgressDlg::TProgressDlg(QWidget *Parent)
    : TJobProgressDlg(Parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
                      int(TActionAnswer::Abort)),
      lbl_Progress(new QLabel(this)), lbl_Info(new QLabel(this)),
      ProgressBar(new QProgressBar(this)), AbortBtn(new QPushButton(tr("Abort"), this))
{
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
    // Escape reaches a QDialog through reject as well, so the key and the button take the same
    // path.
    connect(AbortBtn, &QPushButton::clicked, this, &TProgressDlg::reject);

    // The counters stand where the bar stood.
    auto *place = new QStackedWidget(this);
    // The first widget added becomes the current one, so the bar shows until ShowInfo is called.
    // Adding also makes the stack the parent of both widgets, which Apply relies on.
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

TProgressDlg::~TProgressDlg()
{
    // The work reports into the members below: it ends before they go.
    EndWork();
}

void TProgressDlg::SetCallback(TCallback Callback)
{
    SetWork([this, Callback = std::move(Callback)] { Callback(*this); });
}

void TProgressDlg::SetProgressText(const QString &Text)
{
    {
        const std::lock_guard lock(StateLock());
        FProgressText = Text;
    }
    StateChanged();
}

void TProgressDlg::ShowInfo()
{
    {
        const std::lock_guard lock(StateLock());
        FInfoShown = true;
    }
    StateChanged();
}

void TProgressDlg::SetInfoText(const QString &Text)
{
    {
        const std::lock_guard lock(StateLock());
        FInfoText = Text;
    }
    StateChanged();
}

void TProgressDlg::SetPosition(int Percent)
{
    {
        const std::lock_guard lock(StateLock());
        // Clamped to the bar's range: 130 becomes 100 and -5 becomes 0.
        FPosition = qBound(0, Percent, 100);
    }
    StateChanged();
}

void TProgressDlg::Apply()
{
    QString progress, info;
    int position;
    bool infoShown;
    {
        // The lock covers just the copying, so the worker's setters do not wait for the widgets to
        // be updated.
        const std::lock_guard lock(StateLock());
        progress = FProgressText;
        info = FInfoText;
        position = FPosition;
        infoShown = FInfoShown;
    }
    // The text may fill two lines, hence twice the label's width: 450 pixels allow 900. A label
    // narrower than 300 counts as 300, giving 600.
    lbl_Progress->setText(lbl_Progress->fontMetrics().elidedText(
        progress, Qt::ElideMiddle, 2 * qMax(lbl_Progress->width(), 300)));
    lbl_Info->setText(info);
    ProgressBar->setValue(position);
    if (auto *place = qobject_cast<QStackedWidget *>(lbl_Info->parentWidget()))
        place->setCurrentWidget(infoShown ? static_cast<QWidget *>(lbl_Info) : ProgressBar);
}

void TProgressDlg::ProcessMessages()
{
    StateChanged();
}

void TProgressDlg::Close()
{
    if (!OnMainThread()) {
        StateChanged();
        return;
    }
    Job().ShowNow();
    // A dialog that is already hidden keeps the result it closed with.
    if (!Job().Running() && isVisible())
        done(Aborted() ? int(TActionAnswer::Abort) : QDialog::Accepted);
}

void RunWithProgress(const QString &Caption, const TProgressDlg::TCallback &Callback,
                     QWidget *Parent)
{
    TProgressDlg dialog(Parent);
    dialog.setWindowTitle(Caption);
    dialog.SetCallback(Callback);
    dialog.exec();
    // The exception is read while the dialog still exists; unwinding then destroys it.
    if (dialog.Failure())
        std::rethrow_exception(dialog.Failure());
}

} // namespace filemgr

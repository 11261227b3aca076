/*
 * Shows how far a change of file attributes has come and carries the worker's questions to the
 * user. ShowPath and ShowCounters store values under the state lock and report the change; Apply
 * copies them out under the same lock and writes the labels. RunSetFileAttr joins the dialog and
 * the engine for one run.
 */
#include "filemgr/uFileAttrProgressDlg.h"

#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace filemgr {

// The flags ask for a title bar without a close button, which leaves Cancel as the visible way
// out.
TFileAttrProgressDlg::TFileAttrProgressDlg(QWidget *Parent)
    : TJobProgressDlg(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint,
                      QDialog::Rejected),
      lbPath(new QLabel(this)), lblChanged(new QLabel(QStringLiteral("0"), this)),
      lblErrors(new QLabel(QStringLiteral("0"), this)), FCancel(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(tr("Changing file attributes and properties"));
    setObjectName(QStringLiteral("FileAttrProgressDlg"));
    lbPath->setObjectName(QStringLiteral("lbPath"));
    lbPath->setMinimumWidth(380);
    connect(FCancel, &QPushButton::clicked, this, &TFileAttrProgressDlg::reject);
    auto *form = new QFormLayout;
    form->addRow(tr("Changed:"), lblChanged);
    form->addRow(tr("Errors:"), lblErrors);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(FCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbPath);
    layout->addLayout(form);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The base destructor would be too late, since this class's members are destroyed before it runs.
TFileAttrProgressDlg::~TFileAttrProgressDlg()
{
    // The work reports into the members below: it ends before they go.
    EndWork();
}

int TFileAttrProgressDlg::Execute(const TCallback &Callback)
{
    SetWork([this, Callback] { Callback(*this); });
    const int result = exec();
    // Checked after exec, so the worker's exception is thrown on the caller's thread with the
    // dialog already closed, and no result is returned.
    if (Failure())
        std::rethrow_exception(Failure());
    return result;
}

void TFileAttrProgressDlg::ShowPath(const QString &Path)
{
    {
        const std::lock_guard lock(StateLock());
        FPath = Path;
    }
    // The inner block has released the lock by now, so Apply can take it.
    StateChanged();
}

void TFileAttrProgressDlg::ShowCounters(std::int32_t Changed, std::int32_t Errors)
{
    {
        // One lock covers both counters, so Apply cannot pair numbers from two different calls.
        const std::lock_guard lock(StateLock());
        FChanged = Changed;
        FErrors = Errors;
    }
    StateChanged();
}

// Copies first and touches the labels after the lock is released, so the worker does not wait for
// them.
void TFileAttrProgressDlg::Apply()
{
    QString path;
    std::int32_t changed, errors;
    {
        const std::lock_guard lock(StateLock());
        path = FPath;
        changed = FChanged;
        errors = FErrors;
    }
    lbPath->setText(lbPath->fontMetrics().elidedText(path, Qt::ElideMiddle, lbPath->width()));
    lblChanged->setText(QString::number(changed));
    lblErrors->setText(QString::number(errors));
}

void TFileAttrProgressDlg::ProcessMessages()
{
    StateChanged();
}

IAttrProgress::TAgentAnswer TFileAttrProgressDlg::AskAgentFailure(const QString &Text)
{
    // Abort stands if no answer is ever set.
    platform::MessageAnswer answer = platform::MessageAnswer::Abort;
    RunOnMainThread([&] {
        answer = platform::showMessage(platform::MessageKind::Error, Text,
                                       platform::MessageButtons::YesAbortYesToAll);
    });
    switch (answer) {
    case platform::MessageAnswer::Yes:
        return TAgentAnswer::Yes;
    case platform::MessageAnswer::YesToAll:
        return TAgentAnswer::YesToAll;
    // Whatever is not a clear Yes or YesToAll ends as Abort.
    default:
        return TAgentAnswer::Abort;
    }
}

bool TFileAttrProgressDlg::AskIgnore(const QString &Text)
{
    platform::MessageAnswer answer = platform::MessageAnswer::Abort;
    RunOnMainThread([&] {
        answer = platform::showMessage(platform::MessageKind::Error, Text,
                                       platform::MessageButtons::AbortIgnore);
    });
    return answer == platform::MessageAnswer::Ignore;
}

void RunSetFileAttr(TSetFileAttrCtrl &Ctrl, nwc::ConnRef ConnRef, const QByteArray &Dir,
                    QWidget *Parent)
{
    TFileAttrProgressDlg dialog(Parent);
    // The lambda may hold references, because the dialog's destructor ends the work before this
    // function returns.
    dialog.Execute([&](TFileAttrProgressDlg &Progress) { Ctrl.Run(ConnRef, Dir, Progress); });
}

} // namespace filemgr

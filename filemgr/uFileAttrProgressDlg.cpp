#include "filemgr/uFileAttrProgressDlg.h"

#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace filemgr {

TFileAttrProgressDlg::TFileAttrProgressDlg(QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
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

int TFileAttrProgressDlg::Execute(const TCallback &Callback)
{
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        this,
        [&] {
            FCancelled = false;
            FRunning = true;
            try {
                Callback(*this);
            } catch (...) {
                failure = std::current_exception();
            }
            FRunning = false;
            done(FCancelled ? QDialog::Rejected : QDialog::Accepted);
        },
        Qt::QueuedConnection);
    const int result = exec();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

void TFileAttrProgressDlg::ShowPath(const QString &Path)
{
    FPath = Path;
    lbPath->setText(lbPath->fontMetrics().elidedText(Path, Qt::ElideMiddle, lbPath->width()));
}

void TFileAttrProgressDlg::ShowCounters(std::int32_t Changed, std::int32_t Errors)
{
    lblChanged->setText(QString::number(Changed));
    lblErrors->setText(QString::number(Errors));
}

void TFileAttrProgressDlg::ProcessMessages()
{
    QCoreApplication::processEvents();
}

IAttrProgress::TAgentAnswer TFileAttrProgressDlg::AskAgentFailure(const QString &Text)
{
    switch (platform::showMessage(platform::MessageKind::Error, Text,
                                  platform::MessageButtons::YesAbortYesToAll)) {
    case platform::MessageAnswer::Yes:
        return TAgentAnswer::Yes;
    case platform::MessageAnswer::YesToAll:
        return TAgentAnswer::YesToAll;
    default:
        return TAgentAnswer::Abort;
    }
}

bool TFileAttrProgressDlg::AskIgnore(const QString &Text)
{
    return platform::showMessage(platform::MessageKind::Error, Text,
                                 platform::MessageButtons::AbortIgnore) ==
           platform::MessageAnswer::Ignore;
}

void TFileAttrProgressDlg::reject()
{
    // Cancel only asks the run to stop; the dialog closes when it has.
    FCancelled = true;
    if (!FRunning)
        QDialog::reject();
}

void RunSetFileAttr(TSetFileAttrCtrl &Ctrl, nwc::ConnRef ConnRef, const QByteArray &Dir,
                    QWidget *Parent)
{
    TFileAttrProgressDlg dialog(Parent);
    dialog.Execute([&](TFileAttrProgressDlg &Progress) { Ctrl.Run(ConnRef, Dir, Progress); });
}

} // namespace filemgr

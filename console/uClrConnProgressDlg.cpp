/*
 * Runs the clearing inside the dialog's own modal loop. Run calls exec, the first show event
 * queues Clear, and Clear passes Progress as the callback; Progress shows the text, lets events
 * through and answers whether to go on. Abort and reject merely set FAborted, which Progress
 * reads. Clear closes the dialog, and an exception it caught waits in FError until Run raises it.
 */
#include "console/uClrConnProgressDlg.h"

#include "nw/uConnections.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <utility>

namespace console {

TClrConnProgressDlg::TClrConnProgressDlg(nwc::ConnRef Ref, QWidget *Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FRef(Ref)
{
    setObjectName(QStringLiteral("ClrConnProgressDlg"));
    setWindowTitle(tr("Clearing..."));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFrameShape(QFrame::StyledPanel);
    Label1->setFrameShadow(QFrame::Sunken);
    Label1->setMinimumSize(260, 40);
    AbortBtn = new QPushButton(tr("Abort"), this);
    AbortBtn->setObjectName(QStringLiteral("AbortBtn"));
    connect(AbortBtn, &QPushButton::clicked, this, [this] { FAborted = true; });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(AbortBtn);
    row->addStretch();
    layout->addLayout(row);
}

bool TClrConnProgressDlg::Run()
{
    exec();
    // Empties FError before raising, so the same exception is not raised twice.
    if (FError)
        std::rethrow_exception(std::exchange(FError, nullptr));
    return FStarted && !FAborted;
}

void TClrConnProgressDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // A second show event must not start another clearing.
    if (FStarted)
        return;
    FStarted = true;
    FAborted = false;
    // The zero timer fires once the event loop turns, so done in Clear ends an exec that is
    // already running.
    QTimer::singleShot(0, this, &TClrConnProgressDlg::Clear);
}

void TClrConnProgressDlg::reject()
{
    // Escape or closing the window while the clearing runs asks it to stop; the dialog closes
    // when it has.
    if (FRunning) {
        FAborted = true;
        return;
    }
    QDialog::reject();
}

void TClrConnProgressDlg::Clear()
{
    FRunning = true;
    try {
        nw::ClearNotLoggedInConnections(FRef,
                                        [this](const QString &Text) { return Progress(Text); });
    } catch (...) {
        // Nothing may cross the event loop: Run raises it once the dialog is closed.
        FError = std::current_exception();
    }
    FRunning = false;
    done(FAborted ? QDialog::Rejected : QDialog::Accepted);
}

bool TClrConnProgressDlg::Progress(const QString &Text)
{
    Label1->setText(Text);
    // Delivers a pending Abort click, so the flag has to be read after this call.
    QCoreApplication::processEvents();
    return !FAborted;
}

} // namespace console

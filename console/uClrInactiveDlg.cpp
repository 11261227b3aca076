/*
 * Asks for an idle time in minutes and whether connections with open files are included. The
 * dialog clears nothing itself: it closes as accepted or rejected, and its caller then reads
 * Minutes and ClearOpen. Both read the widgets directly, so they must be called while the dialog
 * object still exists.
 */
#include "console/uClrInactiveDlg.h"

#include "console/DialogButtons.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace console {

TClrInactiveDlg::TClrInactiveDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("ClrInactiveDlg"));
    setWindowTitle(tr("Clear inactive connections"));

    Label1 = new QLabel(
        tr("Program will clear connections that have been inactive for longer than:"), this);
    Label1->setWordWrap(true);
    TimeCnt = new QSpinBox(this);
    TimeCnt->setObjectName(QStringLiteral("TimeCnt"));
    // Zero cannot be entered, so the limit is at least one minute. The spin box clamps values set
    // from code: 70000 would become 65535.
    TimeCnt->setRange(1, 65535);
    TimeCnt->setValue(1);
    TimeCnt->setMinimumWidth(90);
    Label1->setBuddy(TimeCnt);
    Label2 = new QLabel(tr("minutes"), this);
    CB_ClrOpen = new QCheckBox(tr("Clear even station has files open"), this);
    CB_ClrOpen->setObjectName(QStringLiteral("CB_ClrOpen"));

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    AddHelpKey(this, HelpContext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    auto *row = new QHBoxLayout;
    row->addWidget(TimeCnt);
    row->addWidget(Label2);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(CB_ClrOpen);
    layout->addSpacing(8);
    layout->addWidget(buttons.Box);
    setTabOrder(TimeCnt, CB_ClrOpen);
    setTabOrder(CB_ClrOpen, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    TimeCnt->setFocus();
    // At least 380 wide, but wider when longer translated texts need it: a hint of 300 gives 380,
    // one of 420 stays 420.
    resize(qMax(380, sizeHint().width()), sizeHint().height());
}

int TClrInactiveDlg::Minutes() const
{
    return TimeCnt->value();
}

bool TClrInactiveDlg::ClearOpen() const
{
    return CB_ClrOpen->isChecked();
}

} // namespace console

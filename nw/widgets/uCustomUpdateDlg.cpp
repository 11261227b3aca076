/*
 * Builds the small dialog for the update period: one row with the number between its two labels,
 * and the buttons below. Callers read the spin box directly, so its range is the only check on the
 * value.
 */
#include "nw/widgets/uCustomUpdateDlg.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QVBoxLayout>

namespace nw {

TCustomUpdateDlg::TCustomUpdateDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Custom screen update frequency"));
    Label1 = new QLabel(tr("Update information on screen every"), this);
    UpdCustom = new QSpinBox(this);
    // Values outside are clamped, so 0 becomes 1 and 31 becomes 30.
    UpdCustom->setRange(1, 30);
    UpdCustom->setSingleStep(1);
    UpdCustom->setAccelerated(true);
    Label1->setBuddy(UpdCustom);
    Label2 = new QLabel(tr("seconds"), this);

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    // Enter pressed in the number field accepts the dialog.
    OKBtn->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The row has no parent yet; adding it to the outer layout below hands over its ownership.
    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(UpdCustom);
    row->addWidget(Label2);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addStretch();
    layout->addWidget(buttons);
    // Typing replaces the number: the field takes the focus with its text selected.
    UpdCustom->setFocus();
    UpdCustom->selectAll();
    resize(342, 90);
}

} // namespace nw

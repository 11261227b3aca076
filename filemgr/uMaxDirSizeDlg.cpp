/*
 * Edits a directory's space limit in KB with a spinner whose step is the volume's block size.
 * SetStep fixes both the step and the largest value, SetValue fits a limit into that range, and
 * done turns the field into the answer that Value gives. Both OK and the no-limit button end in
 * done.
 */
#include "filemgr/uMaxDirSizeDlg.h"

#include "filemgr/PropertyDialogRules.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <limits>

namespace filemgr {

TMaxDirSizeDlg::TMaxDirSizeDlg(QWidget *Parent)
    : QDialog(Parent), FSize(new QSpinBox(this)), FNoLimit(new QPushButton(tr("&No limit"), this))
{
    setObjectName(QStringLiteral("MaxDirSizeDlg"));
    setWindowTitle(tr("Maximum space for the directory"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    FSize->setObjectName(QStringLiteral("MaxDirSize"));
    // The limit is kept in blocks of 4 KB in 32 bits; the spinner's int is the tighter bound.
    FSize->setRange(0, std::numeric_limits<int>::max());
    FSize->setAlignment(Qt::AlignRight);
    FSize->setMinimumWidth(FSize->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
    auto *label = new QLabel(tr("&Set maximum space for the directory:"), this);
    label->setBuddy(FSize);
    auto *note = new QLabel(tr("The value must be  multiplicity of volume block size"), this);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FNoLimit, &QPushButton::clicked, this, [this] {
        // The zero has to be in the field before accept, because accept runs done, which reads it.
        FSize->setValue(0);
        accept();
    });

    auto *field = new QHBoxLayout;
    field->addWidget(FSize);
    field->addWidget(new QLabel(tr("KB"), this));
    field->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FNoLimit);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(field);
    layout->addWidget(note);
    layout->addSpacing(layout->spacing());
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // FNoLimit was created before OK and would come second by default; this puts it last.
    setTabOrder(FSize, ok);
    setTabOrder(ok, cancel);
    setTabOrder(cancel, FNoLimit);
    FSize->setFocus();
}

void TMaxDirSizeDlg::SetStep(int KB)
{
    // At least 1, since a step of 0 would divide by zero two lines on. With 64 the maximum becomes
    // 2147483584, that is 33554431 steps.
    const int step = std::max(KB, 1);
    FSize->setSingleStep(step);
    // The largest value a step multiple, so that rounding up never leaves the field.
    FSize->setMaximum(std::numeric_limits<int>::max() / step * step);
}

int TMaxDirSizeDlg::Step() const
{
    return FSize->singleStep();
}

void TMaxDirSizeDlg::SetValue(std::int64_t KB)
{
    // Clamped while still 64 bits wide: 5000000000 becomes the maximum, where a bare cast would
    // give 705032704. A negative limit, such as -1 for none, shows as 0.
    FSize->setValue(int(std::clamp<std::int64_t>(KB, 0, FSize->maximum())));
}

void TMaxDirSizeDlg::done(int Result)
{
    // After Cancel FValue keeps what it had, -1 in a new dialog, so only the dialog's result tells
    // cancelling from no limit.
    if (Result == QDialog::Accepted) {
        FValue = RoundedDirSpaceLimit(FSize->value(), Step());
        // The field shows what is taken.
        if (FValue > 0)
            FSize->setValue(int(FValue));
    }
    QDialog::done(Result);
}

} // namespace filemgr

/*
 * Asks for a volume name in an editable combo box that lists the names accepted earlier. The
 * constructor loads that list but leaves the field empty; done adds the accepted name and stores
 * the list again. The caller reads VolumeName once the dialog has closed, so done must leave the
 * accepted name in the field.
 */
#include "filemgr/uMountVolDlg.h"

#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace filemgr {

namespace {

const QString Section = QStringLiteral("Dialogs\\MountVolDlg");
const QString ItemsKey = QStringLiteral("VolCombo.Items");

} // namespace

TMountVolDlg::TMountVolDlg(QWidget *Parent)
    : QDialog(Parent), FVolCombo(new nw::TOrvekComboBox(this))
{
    setObjectName(QStringLiteral("MountVolDlg"));
    setWindowTitle(tr("Mounting volume"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    FVolCombo->setObjectName(QStringLiteral("VolCombo"));
    FVolCombo->setEditable(true);
    FVolCombo->SetHistoryLen(HistoryLen);
    FVolCombo->setMinimumContentsLength(24);
    FVolCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *label = new QLabel(tr("&Volume:"), this);
    label->setBuddy(FVolCombo);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(FVolCombo, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(layout->spacing());
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(FVolCombo, ok);
    setTabOrder(ok, cancel);

    const platform::FormState state(Section);
    // Entries of nothing but spaces are skipped, and loading stops adding at HistoryLen.
    for (const QString &item : state.readList(ItemsKey))
        if (!item.trimmed().isEmpty() && FVolCombo->count() < HistoryLen)
            FVolCombo->addItem(item);
    // Adding the first item to an empty combo box selects it, so the field is cleared after the
    // filling, not before.
    FVolCombo->setEditText(QString());
}

QString TMountVolDlg::VolumeName() const
{
    return FVolCombo->currentText().trimmed();
}

void TMountVolDlg::done(int Result)
{
    // Cancel stores nothing. OK on a blank field also skips the history but still closes as
    // accepted, so the caller has to check VolumeName for an empty result.
    if (Result == QDialog::Accepted && !VolumeName().isEmpty()) {
        const QString typed = VolumeName();
        FVolCombo->AddToHistory(typed);
        // VolumeName reads this field after closing; the name is written back, already trimmed,
        // whatever the history call left there.
        FVolCombo->setEditText(typed);
        platform::FormState state(Section);
        QStringList items;
        for (int i = 0; i < FVolCombo->count(); ++i)
            items.append(FVolCombo->itemText(i));
        state.writeList(ItemsKey, items);
    }
    QDialog::done(Result);
}

void TMountVolDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FVolCombo->setFocus(Qt::OtherFocusReason);
    // A combo box has no line edit when it is not editable, and VolCombo lets callers change that.
    if (FVolCombo->lineEdit())
        FVolCombo->lineEdit()->selectAll();
}

} // namespace filemgr

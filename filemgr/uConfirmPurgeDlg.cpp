/*
 * Asks which files to purge and offers the choices through getters that convert text to the
 * server's character set. The constructor builds the widgets, connects them and then restores the
 * last accepted mask, mask history, subdirectory tick and state of the advanced panel. The panel's
 * button and SetAdvancedShown drive each other, and hiding the panel clears its filters. Both
 * Purge and Cancel end in done(), which writes the state back for Purge alone. The getters read
 * the live widgets, so they are to be called while the dialog object still exists.
 */
#include "filemgr/uConfirmPurgeDlg.h"

#include "nw/uDir.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

// The constructor reads and done() writes under this section with the same key names. A key
// changed in one place only would no longer be restored.
const QString PurgeDlgSection = QStringLiteral("Dialogs\\PurgeDlg");

} // namespace

// FAdvanced is the parent of the age and owner fields, so it must stay declared before them in the
// class: members are initialised in the order of declaration.
TConfirmPurgeDlg::TConfirmPurgeDlg(const QByteArray &Dir, QWidget *Parent)
    : QDialog(Parent), FAdvanced(new QWidget(this)),
      FAdvancedBtn(new QPushButton(tr("&Advanced options"), this)),
      FMask(new nw::TOrvekComboBox(this)),
      FSubdirs(new QCheckBox(tr("Include subdirectories"), this)),
      FOlderThan(new QSpinBox(FAdvanced)), FOwnedBy(new QLineEdit(FAdvanced))
{
    setWindowTitle(tr("Purging directory"));
    setObjectName(QStringLiteral("ConfirmPurgeDlg"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });

    auto *dir = new QLineEdit(nw::OemToAnsiStr(Dir), this);
    dir->setObjectName(QStringLiteral("PurgeDir"));
    dir->setEnabled(false);
    FMask->setObjectName(QStringLiteral("PurgeMask"));
    FMask->setEditable(true);
    FMask->SetHistoryLen(HistoryLen);
    FMask->setEditText(QStringLiteral("*"));
    FSubdirs->setObjectName(QStringLiteral("CB_IncludeSubdirectories"));
    FOlderThan->setObjectName(QStringLiteral("OlderThan"));
    // The lower end, 0, is also the value that means no age limit.
    FOlderThan->setRange(0, 9999);
    FOwnedBy->setObjectName(QStringLiteral("OwnedBy"));
    // The owner is chosen from the directory with the owner dialog; until that dialog is
    // there, the full name is typed.
    auto *browse = new QToolButton(FAdvanced);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(tr("Select identifier"));
    browse->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(tr("Directory:"), dir);
    form->addRow(tr("Files to purge:"), FMask);
    form->addRow(QString(), FSubdirs);
    auto *age = new QHBoxLayout;
    age->addWidget(FOlderThan);
    age->addWidget(new QLabel(tr("days"), FAdvanced));
    age->addStretch();
    auto *owner = new QHBoxLayout;
    owner->addWidget(FOwnedBy, 1);
    owner->addWidget(browse);
    auto *advanced = new QFormLayout(FAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    advanced->addRow(tr("Purge files older than:"), age);
    advanced->addRow(tr("Purge files owned by:"), owner);
    // Hidden explicitly, because restoring an unchecked button below changes nothing and so sends
    // no toggled signal.
    FAdvanced->setVisible(false);
    FAdvancedBtn->setCheckable(true);
    connect(FAdvancedBtn, &QPushButton::toggled, this, [this](bool On) { SetAdvancedShown(On); });

    auto *purge = new QPushButton(tr("Purge"), this);
    purge->setDefault(true);
    FDefault = purge;
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(purge, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(FAdvancedBtn);
    row->addStretch();
    row->addWidget(purge);
    row->addWidget(cancel);
    auto *top = new QHBoxLayout;
    auto *picture = new QLabel(this);
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(size, size));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);
    top->addLayout(form, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FAdvanced);
    layout->addLayout(row);
    // The dialog follows its layout's size, so it grows and shrinks as the advanced panel is shown
    // and hidden.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(460);

    const platform::FormState state(PurgeDlgSection);
    const QStringList history = state.readList(QStringLiteral("PurgeMask.Items"));
    // Stored items are not taken on trust: empty ones are dropped, the list stops at HistoryLen
    // and each mask is cut to 255 characters.
    for (const QString &item : history)
        if (!item.isEmpty() && FMask->count() < HistoryLen)
            FMask->addItem(item.left(255));
    // Comes after the items, since a combo box makes the first item added to an empty list current
    // and would replace the text.
    FMask->setEditText(state.readString(QStringLiteral("PurgeMask.Text"), QStringLiteral("*")));
    FSubdirs->setChecked(state.readBool(QStringLiteral("CB_IncludeSubdirectories.Checked")));
    // Checking the button opens the panel through the toggled connection, which must therefore
    // exist by now. The age and owner are not stored, so a reopened panel starts with 0 and an
    // empty name.
    FAdvancedBtn->setChecked(state.readBool(QStringLiteral("sbt_Advanced.Down")));
}

void TConfirmPurgeDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FDefault->setFocus(Qt::OtherFocusReason);
}

bool TConfirmPurgeDlg::IncludeSubdirectories() const
{
    return FSubdirs->isChecked();
}

// The text goes out as typed, neither trimmed nor replaced by "*" when empty.
QByteArray TConfirmPurgeDlg::Mask() const
{
    return nw::AnsiToOemStr(FMask->currentText());
}

int TConfirmPurgeDlg::OlderThan() const
{
    return FOlderThan->value();
}

QByteArray TConfirmPurgeDlg::Owner() const
{
    // Trimming comes first so that a dot after leading blanks is still found. One dot goes: "
    // .admin.sales" gives "admin.sales".
    QString owner = FOwnedBy->text().trimmed();
    if (owner.startsWith(QLatin1Char('.')))
        owner.remove(0, 1);
    return nw::AnsiToOemStr(owner);
}

bool TConfirmPurgeDlg::AdvancedShown() const
{
    return FAdvancedBtn->isChecked();
}

void TConfirmPurgeDlg::SetAdvancedShown(bool Shown)
{
    // When called from code this emits toggled, which runs this method once more with the same
    // value. The nested call finds the button already set, so it goes no deeper, and repeating the
    // rest does no harm.
    FAdvancedBtn->setChecked(Shown);
    FAdvanced->setVisible(Shown);
    // Filters out of sight never apply.
    if (!Shown) {
        FOlderThan->setValue(0);
        FOwnedBy->clear();
    }
}

// QDialog's accept() and reject() both come through here, so this one override sees every result
// and a cancelled dialog leaves the stored state as it was.
void TConfirmPurgeDlg::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // Must precede the loop below, which stores the list as it stands with the new mask in it.
        FMask->AddToHistory(FMask->currentText());
        platform::FormState state(PurgeDlgSection);
        QStringList items;
        for (int i = 0; i < FMask->count(); ++i)
            items.append(FMask->itemText(i));
        state.writeList(QStringLiteral("PurgeMask.Items"), items);
        state.writeString(QStringLiteral("PurgeMask.Text"), FMask->currentText());
        state.writeBool(QStringLiteral("CB_IncludeSubdirectories.Checked"), FSubdirs->isChecked());
        state.writeBool(QStringLiteral("sbt_Advanced.Down"), AdvancedShown());
    }
    // Last, because the base call hides the dialog and emits finished and accepted: whoever reacts
    // to those finds the state already written.
    QDialog::done(Result);
}

} // namespace filemgr

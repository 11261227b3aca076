/*
 * Lets the user type a file mask or take a ready one, and returns the text as it stands to the
 * caller of Ask. A choice in PredefCombo is copied into MaskBox, and MaskBox alone supplies the
 * answer. The constructor restores the last mask and the history through FState, then Ask replaces
 * that mask with the caller's. OKClick adds the mask to the history before the dialog closes.
 */
#include "console/uOpenFileMaskDlg.h"

#include "console/DialogButtons.h"
#include "console/OpenFilesRules.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

const QString ItemsValue = QStringLiteral("Mask.Items");
const QString TextValue = QStringLiteral("Mask.Text");

} // namespace

TOpenFilesMaskDlg::TOpenFilesMaskDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("OpenFilesMaskDlg"));
    setWindowTitle(tr("Filtering list of opened files"));

    PredefCombo = new QComboBox(this);
    PredefCombo->setObjectName(QStringLiteral("PredefCombo"));
    for (const TPredefinedMask &mask : PredefinedMasks())
        PredefCombo->addItem(mask.Caption, mask.Mask);
    // Adding the first item makes it current; -1 undoes that, so no type shows before one matches
    // or is chosen.
    PredefCombo->setCurrentIndex(-1);
    PredefCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *predefLabel = new QLabel(tr("&Common file types:"), this);
    predefLabel->setBuddy(PredefCombo);

    MaskBox = new nw::TOrvekComboBox(this);
    MaskBox->setObjectName(QStringLiteral("Mask"));
    MaskBox->SetHistoryLen(MaskHistoryLen);
    MaskBox->SetComplete(false);
    MaskBox->setMaxVisibleItems(10);
    MaskBox->lineEdit()->setMaxLength(MaskMaxLength);
    MaskBox->setMinimumWidth(280);
    MaskBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *maskLabel = new QLabel(tr("&Show files of type:"), this);
    maskLabel->setBuddy(MaskBox);

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TOpenFilesMaskDlg::OKClick);
    // The activated signal comes only from the user's choice. Ask can therefore set the index to
    // show a matching type without PredefChosen rewriting the caller's mask.
    connect(PredefCombo, &QComboBox::activated, this, &TOpenFilesMaskDlg::PredefChosen);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        const int context = PredefCombo->hasFocus() ? PredefHelpContext : HelpContext;
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), context);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(predefLabel);
    layout->addWidget(PredefCombo);
    layout->addSpacing(6);
    layout->addWidget(maskLabel);
    layout->addWidget(MaskBox);
    layout->addSpacing(8);
    layout->addWidget(buttons.Box);
    setTabOrder(PredefCombo, MaskBox);
    setTabOrder(MaskBox, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    FState = new platform::FormStateKeeper(this, Section());
    // Both handlers are set before restore() runs, so that it has them to call. The history goes
    // in first because SetHistory empties the edit field; the other order would lose the restored
    // mask. A stored list of 14 is cut to its first 10.
    FState->onRestore([this](platform::FormState &State) {
        SetHistory(State.readList(ItemsValue).mid(0, MaskHistoryLen));
        MaskBox->setEditText(State.readString(TextValue));
    });
    FState->onSave([this](platform::FormState &State) {
        State.writeList(ItemsValue, History());
        State.writeString(TextValue, Mask());
    });
    FState->restore();
    resize(qMax(380, sizeHint().width()), sizeHint().height());
}

TOpenFilesMaskDlg::~TOpenFilesMaskDlg() = default;

std::optional<QString> TOpenFilesMaskDlg::Ask(QWidget *parent, const QString &Current)
{
    TOpenFilesMaskDlg dialog(parent);
    // Comes after the constructor's restore, so Current wins over the stored mask.
    dialog.MaskBox->setEditText(Current);
    // A mask of the common types shows its type.
    for (int i = 0; i < dialog.PredefCombo->count(); ++i)
        if (dialog.PredefCombo->itemData(i).toString().compare(Current, Qt::CaseInsensitive) == 0)
            dialog.PredefCombo->setCurrentIndex(i);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Mask();
}

QString TOpenFilesMaskDlg::Mask() const
{
    return MaskBox->currentText();
}

QStringList TOpenFilesMaskDlg::History() const
{
    QStringList items;
    for (int i = 0; i < MaskBox->count(); ++i)
        items.append(MaskBox->itemText(i));
    return items;
}

// Filling an empty box makes its first item current, which would put an old mask in the field; -1
// leaves it blank. The blocker keeps these steps from sending the box's signals.
void TOpenFilesMaskDlg::SetHistory(const QStringList &Items)
{
    const QSignalBlocker blocker(MaskBox);
    MaskBox->clear();
    MaskBox->addItems(Items);
    MaskBox->setCurrentIndex(-1);
}

void TOpenFilesMaskDlg::PredefChosen(int Index)
{
    const QString mask = PredefCombo->itemData(Index).toString();
    // An entry without a mask leaves the typed text as it is.
    if (!mask.isEmpty())
        MaskBox->setEditText(mask);
}

// The mask is held in a local and put back because AddToHistory may change the field as it reworks
// the list, and Ask reads the field after accept().
void TOpenFilesMaskDlg::OKClick()
{
    const QString mask = Mask();
    MaskBox->AddToHistory(mask);
    MaskBox->setEditText(mask);
    accept();
}

// Only the width stays adjustable. The mask is selected so that typing replaces it.
void TOpenFilesMaskDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    setFixedHeight(sizeHint().height());
    MaskBox->setFocus(Qt::OtherFocusReason);
    MaskBox->lineEdit()->selectAll();
}

} // namespace console

/*
 * Asks for a text to find and keeps a history of earlier ones. Ask builds the dialog, presets the
 * text and runs it; FindClick adds the text to the history and accepts, after which Ask reads the
 * text from the box. The state keeper loads the history in the constructor and takes it from the
 * combo box items when saving, so those items are the one copy of it.
 */
#include "console/uFindDlg.h"

#include "console/DialogButtons.h"
#include "console/FindHistory.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

const QString ItemsValue = QStringLiteral("TextToFind.Items");

} // namespace

TFindDlg::TFindDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindDlg"));
    setWindowTitle(tr("Find"));

    TextToFind = new nw::TOrvekComboBox(this);
    TextToFind->setObjectName(QStringLiteral("TextToFind"));
    TextToFind->SetHistoryLen(FindHistoryLen);
    TextToFind->setMaxVisibleItems(10);
    TextToFind->lineEdit()->setMaxLength(FindTextMaxLength);
    TextToFind->setMinimumWidth(300);
    TextToFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbTextToFind = new QLabel(tr("&Text to find"), this);
    lbTextToFind->setBuddy(TextToFind);

    const TDialogButtons buttons = MakeDialogButtons(this, tr("&Find"));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    OKBtn->setEnabled(false);
    connect(OKBtn, &QPushButton::clicked, this, &TFindDlg::FindClick);
    connect(TextToFind, &QComboBox::editTextChanged, this, &TFindDlg::TextChanged);
    AddHelpKey(this, HelpContext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbTextToFind);
    layout->addWidget(TextToFind);
    layout->addSpacing(8);
    layout->addWidget(buttons.Box);
    setTabOrder(TextToFind, OKBtn);
    setTabOrder(OKBtn, CancelBtn);

    FState = new platform::FormStateKeeper(this, Section());
    FState->onRestore([this](platform::FormState &State) {
        // SetHistory empties the edit field, so a text already there is carried over the restore.
        const QString shown = TextToFind->currentText();
        SetHistory(CleanFindHistory(State.readList(ItemsValue)));
        TextToFind->setEditText(shown);
    });
    FState->onSave([this](platform::FormState &State) { State.writeList(ItemsValue, History()); });
    // The history is there from the start, for a caller that presets the text.
    FState->restore();
    resize(qMax(360, sizeHint().width()), sizeHint().height());
}

TFindDlg::~TFindDlg() = default;

std::optional<QString> TFindDlg::Ask(QWidget *parent, const QString &initial)
{
    // The dialog lives on the stack, so its text has to be copied out before the return destroys
    // it.
    TFindDlg dialog(parent);
    if (!initial.isEmpty())
        dialog.TextToFind->setEditText(initial);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Text();
}

QString TFindDlg::Text() const
{
    return TextToFind->currentText();
}

QStringList TFindDlg::History() const
{
    QStringList items;
    for (int i = 0; i < TextToFind->count(); ++i)
        items.append(TextToFind->itemText(i));
    return items;
}

void TFindDlg::SetHistory(const QStringList &Items)
{
    // Blocked signals keep TextChanged from running on the passing states, so the caller sets the
    // text, and with it the button, afterwards.
    const QSignalBlocker blocker(TextToFind);
    TextToFind->clear();
    TextToFind->addItems(Items);
    // Adding items to an empty combo box selects the first one; -1 takes that back and leaves the
    // field empty.
    TextToFind->setCurrentIndex(-1);
}

void TFindDlg::TextChanged()
{
    OKBtn->setEnabled(!TextToFind->currentText().isEmpty());
}

void TFindDlg::FindClick()
{
    const QString text = Text();
    // An empty text leaves the dialog open and the history untouched.
    if (text.isEmpty())
        return;
    QStringList items = History();
    AddFindHistory(items, text);
    SetHistory(items);
    // Replacing the items has emptied the field, and Ask reads it once the dialog is accepted.
    TextToFind->setEditText(text);
    accept();
}

void TFindDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fixing the height leaves the user just the width to change.
    setFixedHeight(sizeHint().height());
    // The button is brought in line with the text whatever signals were blocked before the dialog
    // came up.
    TextChanged();
    TextToFind->setFocus(Qt::OtherFocusReason);
    TextToFind->lineEdit()->selectAll();
}

} // namespace console

/*
 * Shows the caller's comment, takes a message and returns it; sending is left to the caller.
 * Execute can run repeatedly on one object: it clears the message each time, while the history
 * stays in MsgText and takes in the new text through SendClick. The handlers on FState carry that
 * history, not the message being written, to and from storage. They serve the constructor as well
 * as LoadState and SaveState.
 */
#include "console/uSendMsgBox.h"

#include "console/MessageRules.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

const QString ItemsValue = QStringLiteral("MsgText.Items");

} // namespace

TSendMsgBox::TSendMsgBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SendMsgBox"));
    setWindowTitle(tr("Send message"));

    CommentText = new QLabel(this);
    CommentText->setObjectName(QStringLiteral("CommentText"));
    CommentText->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    CommentText->setMargin(4);
    QFont bold = CommentText->font();
    bold.setBold(true);
    CommentText->setFont(bold);
    // Keeps characters such as < in the comment from being read as markup.
    CommentText->setTextFormat(Qt::PlainText);

    MsgText = new nw::TOrvekComboBox(this);
    MsgText->setObjectName(QStringLiteral("MsgText"));
    MsgText->SetHistoryLen(SendMsgHistoryLen);
    MsgText->setMaxVisibleItems(10);
    MsgText->lineEdit()->setMaxLength(SendMsgMaxLength);
    // An editable combo box completes from its list by default, which would extend a new message
    // with the words of an old one.
    MsgText->setCompleter(nullptr);
    MsgText->setMinimumWidth(360);
    MsgText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *label = new QLabel(tr("&Message:"), this);
    label->setBuddy(MsgText);

    auto *buttons = new QDialogButtonBox(this);
    SendBtn = buttons->addButton(tr("&Send"), QDialogButtonBox::AcceptRole);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SendBtn->setDefault(true);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // The button goes to SendClick, not straight to accept, as the text must join the history
    // before the dialog closes.
    connect(SendBtn, &QPushButton::clicked, this, &TSendMsgBox::SendClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TSendMsgBox::reject);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        const int context = SendBtn->hasFocus() ? SendHelpContext : HelpContext;
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), context);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CommentText);
    layout->addSpacing(6);
    layout->addWidget(label);
    layout->addWidget(MsgText);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setTabOrder(MsgText, SendBtn);
    setTabOrder(SendBtn, CancelBtn);

    FState = new platform::FormStateKeeper(this, Section());
    // Set before restore() below, which needs it to fill the list. A longer stored list is cut to
    // its first SendMsgHistoryLen entries.
    FState->onRestore([this](platform::FormState &State) {
        SetHistory(State.readList(ItemsValue).mid(0, SendMsgHistoryLen));
    });
    FState->onSave([this](platform::FormState &State) { State.writeList(ItemsValue, History()); });
    FState->restore();
    resize(qMax(420, sizeHint().width()), sizeHint().height());
}

TSendMsgBox::~TSendMsgBox() = default;

// True means that Send was chosen; the text is not checked, so Message may be empty. After Cancel
// it is empty too, whatever it held before.
bool TSendMsgBox::Execute(const QString &Comment, QString &Message)
{
    // The callers' texts break their lines with a CR, which a plain-text label does not.
    CommentText->setText(QString(Comment)
                             .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                             .replace(u'\r', u'\n'));
    MsgText->setEditText(QString());
    Message.clear();
    if (exec() != QDialog::Accepted)
        return false;
    Message = MsgText->currentText();
    return true;
}

QStringList TSendMsgBox::History() const
{
    QStringList items;
    for (int i = 0; i < MsgText->count(); ++i)
        items.append(MsgText->itemText(i));
    return items;
}

// Clearing and filling the box alter its edit field, so the text shown is saved and put back.
// LoadState can thus replace the list without losing a message half typed.
void TSendMsgBox::SetHistory(const QStringList &Items)
{
    const QSignalBlocker blocker(MsgText);
    const QString shown = MsgText->currentText();
    MsgText->clear();
    MsgText->addItems(Items);
    MsgText->setCurrentIndex(-1);
    MsgText->setEditText(shown);
}

void TSendMsgBox::LoadState()
{
    FState->restore();
}

void TSendMsgBox::SaveState()
{
    FState->save();
}

// AddToHistory may change the field as it reworks the list, so the text is put back for Execute,
// which reads it after exec() returns.
void TSendMsgBox::SendClick()
{
    const QString text = MsgText->currentText();
    MsgText->AddToHistory(text);
    MsgText->setEditText(text);
    accept();
}

void TSendMsgBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Execute sets the comment before the dialog shows, so the height is measured afresh for that
    // comment's number of lines.
    setFixedHeight(sizeHint().height());
    MsgText->setFocus(Qt::OtherFocusReason);
}

} // namespace console

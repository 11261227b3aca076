/*
 * Lets the user write a message, mark users and groups of one server, and sends the text to them
 * once the dialog is accepted. Execute takes the earlier texts from the shared message box, has
 * Fill read the recipients, and calls Send after the dialog closes. Fill also keeps the
 * connection, which the directory picker needs later. Each row carries a flag that tells a group
 * from a user; SelectedItems and TakePicks turn it round, because a message item holds the
 * opposite flag, true for a user. Changes of text or selection lead to UpdateSendBtn.
 */
#include "console/uSendMsgDlg.h"

#include "console/ConsoleImages.h"
#include "console/MessageRules.h"
#include "console/RecipientPicks.h"
#include "console/uPickRecipientsDlg.h"
#include "console/uSendMsgBox.h"
#include "nw/UConn.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// These numbers only choose a row's icon through ObjectImage; what a row is for the sending comes
// from GroupRole.
constexpr int UserKind = 5;
constexpr int GroupKind = 4;

} // namespace

// Box is kept by reference, so it must outlive the dialog. The widgets belong to the dialog
// through their Qt parents and go with it, so the destructor has nothing to free.
TSendMsgDlg::TSendMsgDlg(TSendMsgBox &Box, QWidget *parent) : QDialog(parent), FBox(Box)
{
    setObjectName(QStringLiteral("SendMsgDlg"));
    setWindowTitle(tr("Send message"));

    MsgText = new QComboBox(this);
    MsgText->setObjectName(QStringLiteral("MsgText"));
    MsgText->setEditable(true);
    MsgText->setInsertPolicy(QComboBox::NoInsert);
    // An editable combo box completes typed text from its items by default; that would slip the
    // end of an old message into a new one.
    MsgText->setCompleter(nullptr);
    // lineEdit() is null until the box is editable, so the limit has to come after setEditable.
    MsgText->lineEdit()->setMaxLength(SendToMaxLength);
    MsgText->setMaxVisibleItems(10);
    MsgText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *lbMessage = new QLabel(tr("&Message:"), this);
    lbMessage->setBuddy(MsgText);

    Connected = new QTreeWidget(this);
    Connected->setObjectName(QStringLiteral("Connected"));
    Connected->setColumnCount(1);
    Connected->setHeaderLabels({tr("Message recipients:")});
    Connected->setRootIsDecorated(false);
    Connected->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Connected->setSelectionBehavior(QAbstractItemView::SelectRows);
    Connected->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Connected->header()->setSectionsClickable(false);
    Connected->setToolTip(tr("Select message recipients"));
    Connected->setMinimumSize(280, 200);

    SearchField = new QLineEdit(this);
    SearchField->setObjectName(QStringLiteral("SearchField"));
    // Names are searched in upper case. textEdited fires for the user's typing but not for
    // setText, so the handler does not call itself. setText moves the cursor to the end, hence the
    // saved position: an "a" typed between "X" and "Y" gives "XAY" with the cursor still at 2,
    // before the "Y".
    connect(SearchField, &QLineEdit::textEdited, this, [this](const QString &Text) {
        const QString upper = Text.toUpper();
        if (upper != Text) {
            const int at = SearchField->cursorPosition();
            SearchField->setText(upper);
            SearchField->setCursorPosition(at);
        }
    });
    auto *lbSearch = new QLabel(tr("Fi&nd recipient:"), this);
    lbSearch->setBuddy(SearchField);
    FindBtn = new QPushButton(tr("&Find"), this);
    FindBtn->setObjectName(QStringLiteral("Button1"));
    // A push button in a dialog is auto-default and would become the default button on getting the
    // focus; switched off here and for Directory, it leaves Enter to Send.
    FindBtn->setAutoDefault(false);
    connect(FindBtn, &QPushButton::clicked, this, &TSendMsgDlg::FindClick);
    DirectoryBtn = new QPushButton(tr("&Directory..."), this);
    DirectoryBtn->setObjectName(QStringLiteral("DirectoryBtn"));
    DirectoryBtn->setAutoDefault(false);
    DirectoryBtn->setToolTip(tr("Pick recipients from the directory tree"));
    connect(DirectoryBtn, &QPushButton::clicked, this, &TSendMsgDlg::DirectoryClick);

    auto *buttons = new QDialogButtonBox(this);
    SendBtn = buttons->addButton(tr("Send"), QDialogButtonBox::AcceptRole);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    SendBtn->setDefault(true);
    SendBtn->setEnabled(false);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(SendBtn, &QPushButton::clicked, this, &TSendMsgDlg::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TSendMsgDlg::reject);
    connect(MsgText, &QComboBox::editTextChanged, this, &TSendMsgDlg::UpdateSendBtn);
    connect(Connected, &QTreeWidget::itemSelectionChanged, this, &TSendMsgDlg::UpdateSendBtn);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });

    auto *search = new QHBoxLayout;
    search->addWidget(SearchField, 1);
    search->addWidget(FindBtn);
    search->addWidget(DirectoryBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbMessage);
    layout->addWidget(MsgText);
    layout->addSpacing(6);
    layout->addWidget(Connected, 1);
    layout->addWidget(lbSearch);
    layout->addLayout(search);
    layout->addSpacing(8);
    layout->addWidget(buttons);
    setTabOrder(MsgText, Connected);
    setTabOrder(Connected, SearchField);
    setTabOrder(SearchField, FindBtn);
    setTabOrder(FindBtn, DirectoryBtn);
    setTabOrder(DirectoryBtn, SendBtn);
    setTabOrder(SendBtn, CancelBtn);
    resize(qMax(340, sizeHint().width()), qMax(400, sizeHint().height()));
}

TSendMsgDlg::~TSendMsgDlg() = default;

// Returns true once the dialog was accepted and Send has run, false after a cancel, when nothing
// is sent and the history is not touched.
bool TSendMsgDlg::Execute(nwc::ConnRef ref)
{
    // A history already in memory is used as it is; the registry is read only while the box has
    // none.
    if (FBox.History().isEmpty())
        FBox.LoadState();
    MsgText->clear();
    MsgText->addItems(FBox.History());
    // Adding items to an empty combo box makes the first one current and shows its text, so the
    // index and the text are both reset to open with an empty message.
    MsgText->setCurrentIndex(-1);
    MsgText->setEditText(QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Fill(ref);
    QApplication::restoreOverrideCursor();
    if (exec() != QDialog::Accepted)
        return false;
    // The dialog is hidden by now, but its widgets still hold the text and the selection that Send
    // reads.
    Send(ref);
    return true;
}

void TSendMsgDlg::Fill(nwc::ConnRef ref)
{
    // DirectoryClick has no connection of its own and opens the picker on this one.
    FRef = ref;
    Connected->clear();
    const TRecipients recipients = ReadRecipients(ref);
    auto add = [this](const QString &Name, bool Group) {
        auto *item = new QTreeWidgetItem(Connected, {Name});
        item->setIcon(0, ObjectImage(Group ? GroupKind : UserKind));
        item->setData(0, GroupRole, Group);
    };
    for (const nw::TNamedObject &user : recipients.Users)
        add(user.Name, false);
    for (const nw::TNamedObject &group : recipients.Groups)
        add(group.Name, true);
    // The rows are sorted once, after users and groups are both in, so the two kinds stand mixed
    // by name. Automatic sorting is not switched on, so TakePicks has to sort again after adding
    // rows.
    Connected->sortItems(0, Qt::AscendingOrder);
    UpdateSendBtn();
    // The recipients offered are those that could be read; the user is told they are not all.
    if (recipients.Listing.End == nw::TWalkEnd::Failed)
        platform::showMessage(
            platform::MessageKind::Error,
            tr("Incomplete list of users\r%1").arg(nw::GetNWErrorText(recipients.Listing.Error)),
            platform::MessageButtons::Ok);
}

// Walks the rows from top to bottom instead of using selectedItems(), so the result is in list
// order whatever order the user clicked in.
QList<nw::TMessageItem> TSendMsgDlg::SelectedItems() const
{
    QList<nw::TMessageItem> items;
    for (int i = 0; i < Connected->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = Connected->topLevelItem(i);
        if (item->isSelected())
            items.append({item->text(0), !item->data(0, GroupRole).toBool()});
    }
    return items;
}

void TSendMsgDlg::Send(nwc::ConnRef ref)
{
    const QString text = MsgText->currentText();
    // The connection's user name comes in the OEM character set and is converted before it is
    // joined with the text from the box.
    const QString message = ComposeMessage(nw::OemToAnsiStr(nw::GetConnUserName(ref)), text);
    nw::SendMessageToItems(ref, message, MessageItems(SelectedItems(), nw::IsNDSConnection(ref)));
    QStringList history;
    for (int i = 0; i < MsgText->count(); ++i)
        history.append(MsgText->itemText(i));
    FBox.SetHistory(history);
    FBox.SaveState();
}

// Must run after whatever changes the text or the selection. The two signals cover the user's own
// changes; Fill, TakePicks and showEvent call it directly as well.
void TSendMsgDlg::UpdateSendBtn()
{
    SendBtn->setEnabled(CanSend(MsgText->currentText(), int(Connected->selectedItems().size())));
}

void TSendMsgDlg::FindClick()
{
    QStringList captions;
    for (int i = 0; i < Connected->topLevelItemCount(); ++i)
        captions.append(Connected->topLevelItem(i)->text(0));
    // The captions were gathered from row 0 upwards, so the index found is also the row number; a
    // negative one means no match. Then the typed text stays for correcting and the selection is
    // unchanged.
    const int found = FindCaption(captions, SearchField->text());
    if (found < 0) {
        QApplication::beep();
        return;
    }
    QTreeWidgetItem *item = Connected->topLevelItem(found);
    // Adds the row to the selection without dropping the others, so several recipients can be
    // found one after another; the field is emptied for the next name.
    item->setSelected(true);
    Connected->scrollToItem(item);
    SearchField->clear();
}

void TSendMsgDlg::DirectoryClick()
{
    // The inner block destroys the picker before the picks are merged. A cancelled picker returns
    // from there and leaves the recipients as they were.
    QList<nw::TSelectedObject> picked;
    {
        TPickRecipientsDlg dialog(this);
        if (!dialog.Execute(FRef, picked))
            return;
    }
    QList<nw::TMessageItem> items;
    for (const nw::TSelectedObject &object : std::as_const(picked))
        items.append(
            {nw::OemToAnsiStr(object.FullName()), object.Kind == TPickRecipientsDlg::UserKind});
    TakePicks(items);
}

void TSendMsgDlg::TakePicks(const QList<nw::TMessageItem> &Picked)
{
    // offered and rows are filled side by side, so an index in picks.Select means the same row in
    // both. The pointers are collected before anything is added or sorted and stay valid
    // afterwards, because sorting moves the items and does not recreate them.
    QList<nw::TMessageItem> offered;
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < Connected->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = Connected->topLevelItem(i);
        rows.append(item);
        offered.append({item->text(0), !item->data(0, GroupRole).toBool()});
    }
    const TRecipientPicks picks = MergeRecipientPicks(offered, Picked);
    QTreeWidgetItem *last = nullptr;
    for (const int row : picks.Select) {
        rows.at(row)->setSelected(true);
        last = rows.at(row);
    }
    // Only groups are added here, so the flag is set to true without a check. New rows are
    // selected at once, as the user has just picked them.
    for (const nw::TMessageItem &group : picks.Add) {
        auto *item = new QTreeWidgetItem(Connected, {group.Caption});
        item->setIcon(0, ObjectImage(GroupKind));
        item->setData(0, GroupRole, true);
        item->setSelected(true);
        last = item;
    }
    Connected->sortItems(0, Qt::AscendingOrder);
    // Scrolling waits for the sort, since the row's place is not final before it. With both loops
    // empty there is no last row and the view stays where it was.
    if (last)
        Connected->scrollToItem(last);
    UpdateSendBtn();
    if (!picks.NotLoggedIn.isEmpty())
        platform::showMessage(platform::MessageKind::Information,
                              tr("Not logged in, so no message can reach them:\r%1")
                                  .arg(picks.NotLoggedIn.join(QStringLiteral(", "))),
                              platform::MessageButtons::Ok);
}

void TSendMsgDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    UpdateSendBtn();
    MsgText->setFocus(Qt::OtherFocusReason);
}

} // namespace console

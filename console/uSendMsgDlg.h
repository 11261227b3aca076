#pragma once
// The "Send message" dialog with recipients: the users logged in to the current server and
// their groups, several chosen at once (a search box selects the first name that starts with
// what was typed), and the message, which goes out with the sender's name before it to each
// user once, a group's members included. The texts offered are the send-message box's history,
// handed back to it after sending. "Directory..." adds recipients picked in the directory
// browser, in any container. Made for one use by its caller. Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace nw {
struct TMessageItem;
}

namespace console {

class TSendMsgBox;

class TSendMsgDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 2200;
    // Item data: whether a recipient is a group.
    static constexpr int GroupRole = Qt::UserRole + 1;

    TSendMsgDlg(TSendMsgBox &Box, QWidget *parent = nullptr);
    ~TSendMsgDlg() override;

    // Fills the recipients of ref's server, shows the dialog and, on "Send", sends; true then.
    bool Execute(nwc::ConnRef ref);

    // The recipients of ref's server, the list emptied first.
    void Fill(nwc::ConnRef ref);
    // The selected recipients as the sending takes them.
    QList<nw::TMessageItem> SelectedItems() const;
    // Sends the typed text to the selected recipients and hands the history back to the box.
    void Send(nwc::ConnRef ref);
    // What "Directory..." does with the picks (full names): selects those the list offers,
    // adds the groups it does not, and names the users picked who are not logged in.
    void TakePicks(const QList<nw::TMessageItem> &Picked);

    QComboBox *MsgText;
    QTreeWidget *Connected;
    QLineEdit *SearchField;
    QPushButton *FindBtn;
    // Picks users and groups from the directory browser into the recipients.
    QPushButton *DirectoryBtn;
    QPushButton *SendBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void UpdateSendBtn();
    void FindClick();
    void DirectoryClick();

    TSendMsgBox &FBox;
    nwc::ConnRef FRef = 0;
};

} // namespace console

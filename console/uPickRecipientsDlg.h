#pragma once
// "Select recipients": the directory browser (split view, one tree or a bindery's list) over the
// current server's users and groups, picks kept across containers. The message dialog opens it
// to take recipients from the whole tree, not only from the users logged in. The browser's view
// and splitter are kept in the registry section "Dialogs\SelectRecipientsDlg". Main thread.

#include "nw/DSSelectionList.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QPushButton;

namespace nw {
class TNDSObjectwin;
}

namespace platform {
class FormStateKeeper;
}

namespace console {

class TPickRecipientsDlg : public QDialog
{
    Q_OBJECT
public:
    static QString Section() { return QStringLiteral("Dialogs\\SelectRecipientsDlg"); }
    // The object kinds the browser gives users and groups.
    static constexpr int UserKind = 5;
    static constexpr int GroupKind = 4;

    explicit TPickRecipientsDlg(QWidget *Parent = nullptr);
    ~TPickRecipientsDlg() override;

    // Shows the users and groups of Ref's tree from the console's name context; true and the
    // picks (full names, without a leading '.') after OK with at least one.
    bool Execute(nwc::ConnRef Ref, QList<nw::TSelectedObject> &Picked);

    nw::TNDSObjectwin *Browser;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    platform::FormStateKeeper *FState;
};

} // namespace console

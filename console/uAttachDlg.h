#pragma once
// The "Attach to..." dialog: a server typed, picked from the history, or chosen in the tree of
// an NDS tree's containers and servers, attached on OK and made the console's current server.
// The trees offered are those the current server's bindery advertises; the dialog keeps its
// server history and its place in the registry section "Dialogs\AttachDlg". Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace nw {
class TNWObjectsTree;
class TOrvekComboBox;
} // namespace nw

namespace platform {
class FormStateKeeper;
}

namespace console {

class TAttachDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HistoryLen = 15;
    static QString Section() { return QStringLiteral("Dialogs\\AttachDlg"); }

    // CurrentRef answers the console's current connection; OnAttached gets the name of a server
    // OK attached.
    TAttachDlg(std::function<nwc::ConnRef()> CurrentRef,
               std::function<void(QObject *Caller, const QString &Name)> OnAttached,
               QWidget *parent = nullptr);
    ~TAttachDlg() override;

    // Fills the dialog for the tree TreeName (upper case, no trailing '_'): the trees box once,
    // the tree at the context a browser of it starts at.
    void ShowTree(const QString &TreeName);
    // Attaches the server of the server box, as OK does; a failure raises TNWException.
    void Attach();

    QLabel *lbTree;
    nw::TOrvekComboBox *TreeBox;
    QLabel *lbServer;
    nw::TOrvekComboBox *ServerBox;
    nw::TNWObjectsTree *ServersTree;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void NodeSelected();
    void OKBtnClick();

    std::function<nwc::ConnRef()> FCurrentRef;
    std::function<void(QObject *, const QString &)> FOnAttached;
    platform::FormStateKeeper *FState;
    bool FFillingTrees = false;
};

} // namespace console

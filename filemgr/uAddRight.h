#pragma once
// The dialog that picks new trustees for the trustee sheet: objects of the trustee classes in
// the object browser, and the rights they get. One dialog serves the whole program, so that
// the rights chosen last are offered again; the program's main makes it and installs it
// (SetAddRightDlg). Its "Show all NDS objects" box and its place are kept in
// "Dialogs\TrusteesDlg". Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;

namespace nw {
class TNDSObjectwin;
class TNWRightsButtons;
} // namespace nw

namespace platform {
class FormStateKeeper;
}

namespace filemgr {

class TAddRightDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 64910;
    // Read and File scan, what a new trustee usually needs.
    static constexpr std::uint16_t DefaultRights = 0x0041;

    // The classes offered while not all objects are shown.
    static QStringList TrusteeClasses();
    // The program's options the browser follows when the dialog is shown: "As single tree"
    // (unset: the browser's own mode) and "Allow selections in multiple containers". Each
    // answers the value it replaces.
    static std::optional<bool> SetSingleTreeChoice(std::optional<bool> SingleTree);
    static bool SetMultipleContainers(bool Allowed);

    explicit TAddRightDlg(QWidget *Parent = nullptr);
    ~TAddRightDlg() override;

    // Shows the dialog for the entry PathText names, the browser on ConnRef with nothing
    // picked. True on OK, with the picked objects' full names and the rights chosen.
    bool Execute(const QString &PathText, nwc::ConnRef ConnRef, QList<QByteArray> &Names,
                 std::uint16_t &Rights);

    std::uint16_t Rights() const;
    void SetRights(std::uint16_t Rights);
    void SetShowAll(bool On);

    nw::TNDSObjectwin &Browser() { return *FBrowser; }
    nw::TNWRightsButtons &RightsButtons() { return *FRights; }
    QCheckBox &ShowAllBox() { return *FShowAll; }
    QLabel &PathLabel() { return *FPath; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    nw::TNDSObjectwin *FBrowser;
    nw::TNWRightsButtons *FRights;
    QCheckBox *FShowAll;
    QLabel *FPath;
    platform::FormStateKeeper *FState;
};

// The program's one dialog: installs Dialog (owned by the caller, nullptr for none) and answers
// the one it replaces.
TAddRightDlg *SetAddRightDlg(TAddRightDlg *Dialog);
TAddRightDlg *AddRightDlg();
// The trustee sheet's picker: the installed dialog, or one made for this time when none is.
bool PickTrustees(const QString &PathText, nwc::ConnRef ConnRef, QList<QByteArray> &Names,
                  std::uint16_t &Rights);

} // namespace filemgr

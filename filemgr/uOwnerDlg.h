#pragma once
// The dialog that picks one bindery or NDS object (a file's owner, modifier or archiver) in
// the object browser, with "Set for all subdirectories and files" when the caller offers it.
// Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QDialog>
#include <cstdint>
#include <optional>

class QCheckBox;
class QLabel;

namespace nw {
class TNDSObjectwin;
}

namespace platform {
class FormStateKeeper;
}

namespace filemgr {

// The dialog's state: the browser's display mode and splitter position, the window's place.
QString OwnerDlgSection();

class TGetOwnerDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62700;

    // The program's choice of how NDS is shown ("As single tree": true), which the dialog
    // follows when it is shown; unset, the mode kept from the last time stays. Answers the
    // choice it replaces. Main thread.
    static std::optional<bool> SetSingleTreeChoice(std::optional<bool> SingleTree);

    explicit TGetOwnerDlg(QWidget *Parent = nullptr);
    ~TGetOwnerDlg() override;

    // The id of the picked object on ConnRef's server, or -1 (cancelled, nothing picked, or a
    // name the server does not know). CurrentName (not starting with "[") preselects its
    // container; Path, when given, is shown above the browser.
    std::int32_t Execute(nwc::ConnRef ConnRef, const QString &Caption, bool HideSubdirBox,
                         const QByteArray &CurrentName, const QString &Path = {});
    // Execute without the subdirectory box; Name is the picked name, or CurrentName when
    // cancelled. Answers whether an object was picked.
    static bool Select(nwc::ConnRef ConnRef, const QString &Caption, QByteArray &Name,
                       std::int32_t &ID, const QByteArray &CurrentName, QWidget *Parent = nullptr);

    bool PerformOnSubdirs() const;
    QByteArray SelectedName() const { return FSelectedName; }
    nw::TNDSObjectwin &Browser() { return *FBrowser; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void ShowHelp();

    nw::TNDSObjectwin *FBrowser = nullptr;
    platform::FormStateKeeper *FState = nullptr;
    QLabel *FPath = nullptr;
    QCheckBox *FSubdirs = nullptr;
    QByteArray FSelectedName;
};

} // namespace filemgr

#pragma once
// The dialog that picks one bindery or NDS object (a file's owner, modifier or archiver) in
// the object browser, with "Set for all subdirectories and files" when the caller offers it.
// Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;

namespace nw {
class TNDSObjectwin;
}

namespace filemgr {

class TGetOwnerDlg : public QDialog
{
    Q_OBJECT
public:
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

private:
    nw::TNDSObjectwin *FBrowser = nullptr;
    QLabel *FPath = nullptr;
    QCheckBox *FSubdirs = nullptr;
    QByteArray FSelectedName;
};

} // namespace filemgr

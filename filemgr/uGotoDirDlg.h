#pragma once
// "Change directory to...": a path typed (completed with the server's directory names) for the
// disk manager to go to. Its history keeps the directories left behind, so that the way back
// is always at hand; it is kept in "Disk Manager\Change Directory". Main thread only.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

namespace nw {
class TNWPathComboBox;
}

namespace filemgr {

class TGotoDirDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62358;
    static constexpr int HistoryLen = 10;

    explicit TGotoDirDlg(nwc::ConnRef ConnRef, QWidget *Parent = nullptr);

    // Current is the directory shown now. True with the typed path in Path; false (Path
    // empty) when cancelled.
    bool Execute(const QString &Current, QString &Path);

    nw::TNWPathComboBox &EdPath() { return *FPath; }

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    nw::TNWPathComboBox *FPath;
    QString FCurrent;
};

} // namespace filemgr

#pragma once
// The disk manager's printing dialog: a directory's information with its trustees, or for the
// volumes their figures, their space restrictions or the space the chosen users take there,
// printed or previewed. The data are gathered on a worker while a progress box shows what is
// read and offers Cancel; a cancelled gather prints nothing and leaves the dialog open. The
// users dialog picks the users of the usage report. Main thread.

#include "filemgr/DiskReports.h"
#include "nw/Report.h"
#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace nw {
class TNDSObjectwin;
}

namespace filemgr {

// The users picker of the usage report.
class TRepUsersDlg : public QDialog
{
    Q_OBJECT
public:
    TRepUsersDlg(nwc::ConnRef Ref, QWidget *Parent = nullptr);
    // Shows the dialog with Users picked; on OK Users receives the picked users.
    bool Execute(QStringList &Users);
    nw::TNDSObjectwin *DSObjects;
};

class TPrnDiskDlg : public QDialog
{
    Q_OBJECT
public:
    // Volumes: the server's volume list; CurrentVolume: the row to start on (-1 none); Dir: the
    // page's current directory (a volume path as shown); Captions: the page's attribute boxes.
    TPrnDiskDlg(nwc::ConnRef Ref, const QStringList &Volumes, int CurrentVolume, const QString &Dir,
                std::vector<TAttributeCaption> Captions, QWidget *Parent = nullptr);
    ~TPrnDiskDlg() override;

    QTabWidget *RPages;
    QWidget *VolSheet;
    QWidget *DirSheet;
    QComboBox *C_VolList;
    QCheckBox *CB_AllVols;
    QRadioButton *rbInfo;
    QRadioButton *rbRestr;
    QRadioButton *rbUsage;
    QLabel *Label2;
    QLineEdit *IncUsers;
    QToolButton *IncUsersBtn;
    QLabel *lbDir;
    QCheckBox *CB_Inherited;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *btnPreview;

    QStringList Users;
    bool AllUsers = true;

    // The chosen report, its data gathered with the progress box; nothing when the gather was
    // cancelled or there is nothing to report (the usage report without users says so).
    std::optional<nw::TReport> BuildReport();
    void PrintClick();
    void PreviewClick();
    void SetUsersText();

    // Every user of the connection's name context (or of its bindery); tests put their own.
    using TUserLister = std::function<QStringList(nwc::ConnRef)>;
    static TUserLister SetUserLister(TUserLister Lister);
    // Whether the last gather was stopped by Cancel.
    bool Cancelled() const { return FCancelled; }

private:
    void ReportChosen();
    std::optional<nw::TReport> Gather(const QString &Caption,
                                      std::function<nw::TReport(const TGatherControl &)> Work);
    nwc::ConnRef FRef;
    QString FServer;
    std::vector<TAttributeCaption> FCaptions;
    bool FCancelled = false;
};

// The users of Ref's name context (an NDS connection) or of its bindery, by the directory
// scanner, in the scanner's order.
QStringList ListContextUsers(nwc::ConnRef Ref);

} // namespace filemgr

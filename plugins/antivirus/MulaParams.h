#pragma once
// The antivirus blocker's parameter dialog TParamsDlg (a tree of the protected masks and the
// excepted files of MULA.DAT) and the small path dialog TPathDlg. The file's format is
// nwclient/MulaFile.h. Main thread only.

#include "nwclient/MulaFile.h"
#include "nwclient/Types.h"

#include <QtCore/QString>
#include <QtWidgets/QDialog>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace mula {

// Turns Path into VOLUME:path when it names a file on the server of Ref (a UNC path or one on a
// drive mapped to that server; the server name compares without regard to case). False, Path
// unchanged, for a local path, another server or a path the client cannot parse.
bool ToServerPath(nwc::ConnRef Ref, QString &Path);

// Writes Contents to the UNC path FileName through a temporary file beside it (".$$$"), which
// then takes the file's place, the old file kept as ".BAK" (an older one deleted first); a
// failed step leaves the old file in place, so that the agent never reads a part of a file.
// Raises TNWException with the failed step's text.
void SaveServerFile(const QString &FileName, const QByteArray &Contents);

class TPathDlg : public QDialog
{
    Q_OBJECT
public:
    TPathDlg(const QString &InitialFolder, QWidget *Parent);
    QString Path() const;
    QLineEdit *EdPath = nullptr;
    QPushButton *OkBtn = nullptr;

private:
    QString FInitialFolder;
};

class TParamsDlg : public QDialog
{
    Q_OBJECT
public:
    TParamsDlg(nwc::ConnRef Ref, QWidget *Parent);

    // Loads, shows modally and on OK saves, then asks the agent to reload. The reload is asked
    // only after a save that succeeded; a failed save is reported and the dialog stays open.
    // Answers whether the file was saved.
    bool ShowParams(const QString &FileName);

    // OK's part: saves, and on success asks the agent to reload; a failure is shown and
    // nothing is asked. Answers whether the file was saved.
    bool AcceptParams(const QString &FileName);

    // What ShowParams does in steps. LoadParams never raises: a missing file gives the empty
    // groups; a State line that is no number is reported once and skipped.
    void LoadParams(const QString &FileName);
    // Raises what failed.
    void SaveParams(const QString &FileName);
    nwc::mula::Params Params() const;

    // The commands. AddMask answers False and selects the mask when one of another case is
    // there already ("Mask allready exists").
    bool AddMask(const QString &Mask);
    bool AddException(const QString &Path);
    void RemoveSelected();
    // An in-place edit's end: answers whether the new text stands.
    bool EditEnded(QTreeWidgetItem *Item, const QString &OldText);

    bool FindMask(QTreeWidgetItem *Group, const QString &Text, QTreeWidgetItem *Except = nullptr);

    QTreeWidget *ParamTree = nullptr;
    QTreeWidgetItem *Protected = nullptr;
    QTreeWidgetItem *Exceptions = nullptr;
    // Asks the agent to reload the file; the page hands it in.
    std::function<void()> RequestReload;

private:
    void AddExecute();
    QString ServerName() const;

    nwc::ConnRef FRef = 0;
    std::int32_t FState = 0;
};

} // namespace mula

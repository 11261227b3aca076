#pragma once
// "Load/Execute": console commands to run on the server, a module to load with its
// parameters, or an NCF file to run. The module and NCF boxes offer the matching files of the
// server's module folder, read when their sheet is shown; typed letters are upper-cased. The
// browse buttons stay off: the workstation's open dialog cannot look into the server's
// folders, so the module folder is the one the boxes list. Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace nw {
class TOrvekComboBox;
}

namespace console {

class TNLMLoadDlg : public QDialog
{
    Q_OBJECT
public:
    enum TSheet { shCMD, shNLM, shNCF };
    static constexpr int CmdHelpContext = 13321;
    static constexpr int NcfHelpContext = 13322;
    static constexpr int NlmHelpContext = 13323;

    // ModuleDir is the module folder on Ref's server ("SYS:SYSTEM"), BrowseDir its UNC form
    // ("\\FS1\SYS\SYSTEM"), the folder a chosen module or NCF file is taken from.
    TNLMLoadDlg(nwc::ConnRef Ref, const QString &ModuleDir, const QString &BrowseDir,
                QWidget *parent = nullptr);

    // Shows a sheet; on CMD the memo, on NLM and NCF the name box takes the focus.
    void ShowSheet(TSheet Sheet);
    TSheet Sheet() const;

    // The folder the module or NCF file is taken from, and the one the dialog started with.
    QString BrowseFolder() const { return FBrowseDir; }
    QString DefaultBrowseFolder() const { return FDefaultBrowseDir; }
    void SetBrowseFolder(const QString &Folder) { FBrowseDir = Folder; }

    QStringList CommandLines() const;
    QString ModuleName() const;
    QString ModuleParameters() const;
    QString NcfName() const;

    QTabWidget *CmdPages;
    QPlainTextEdit *CmdMemo;
    nw::TOrvekComboBox *EdNLMName;
    QToolButton *BrowseNLMBtn;
    QLineEdit *EdNLmParams;
    nw::TOrvekComboBox *EdNCFName;
    QToolButton *BrowseNCFBtn;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void CmdPagesChange(int Index);
    void ShowHelp();

    nwc::ConnRef FRef;
    QString FModuleDir;
    QString FBrowseDir;
    QString FDefaultBrowseDir;
};

} // namespace console

#pragma once
// The server page's configuration-file editor (`TFileEditForm`): one server file in a plain
// text editor with find, replace, undo and redo, saved with a .BAK backup, printed, and an NCF
// file offered to the server to run. A file of the server's DOS partition is edited through the
// one-shot agent's copy on a volume (or the partition's own volume where it is mounted) and
// written back on save, without a backup; the agent's copy goes when another file is opened or
// the editor closes. Without the write right the file is read-only. Opening failures are told,
// never left as a closed editor under the file's path. Main thread.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtGui/QTextDocument>
#include <QtWidgets/QWidget>
#include <functional>

class QAction;
class QLabel;
class QPlainTextEdit;
class QStatusBar;
class QToolButton;

namespace console {

// What the editor asks of the server page.
struct TFileEditHost
{
    // The main window's current server, whose user's rights decide read-only.
    std::function<nwc::ConnRef()> CurrentConnRef;
    // Whether the main window's "Load/Execute..." command is enabled now.
    std::function<bool()> CanLoadExecute;
    // Runs that command for the open file (its volume path, "SYS:SYSTEM\MAINT.NCF").
    std::function<void(const QString &VolumePath)> LoadExecute;
};

class TFileEditForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 20100;

    explicit TFileEditForm(TFileEditHost Host, QWidget *Parent = nullptr);
    ~TFileEditForm() override;

    // Shows a file: FileName is a UNC path, or with IsDosFile the DOS path of a file of the
    // server's partition ("C:\NWSERVER\STARTUP.NCF"). A modified file is offered for saving
    // first. True when the file is open.
    bool OpenServerFile(const QString &FileName, nwc::ConnRef ConnRef, bool IsDosFile);
    // Offers to save a modified file, lets an agent's copy go and closes the editor.
    void CloseFile();
    // Saves the file; false, after telling why, when it could not be.
    bool SaveFile();
    // The print dialog, then the file or the selection in the editor's font.
    void PrintFile();

    void Find();
    void FindNext();
    void Replace();

    bool IsOpen() const { return FOpen; }
    bool IsReadOnly() const;
    QString WorkPath() const { return FWorkPath; }
    QString CopyPath() const { return FCopyPath; }

    QPlainTextEdit *Editor;
    QStatusBar *StatusBar1;
    QLabel *LinePanel;
    QLabel *ColumnPanel;
    QLabel *PathPanel;
    QAction *SaveBatchAct;
    QAction *UndoAct;
    QAction *RedoAct;
    QAction *ExecAct;
    QAction *pm_Find;
    QAction *pm_FindNext;
    QAction *pm_Replace;

    // One search as the find and replace dialogs give it.
    struct TSearch
    {
        QString Text;
        bool Backward = false;
        bool CaseSensitive = false;
        bool WholeWords = false;
        bool Global = false; // from the start of the text (its end, backward)
    };
    // Finds the next occurrence from the caret and selects it; false when there is none.
    bool Search(const TSearch &Search);
    // A replace run: each occurrence found is replaced after Ask answers Yes (always Yes without
    // a prompt); No passes it over, Cancel stops. One run replaces at most one occurrence unless
    // All. Answers the replacements made; NotFound tells whether the run ended for want of a
    // further occurrence.
    int ReplaceRun(const TSearch &Search, const QString &With, bool All, bool Prompt,
                   bool *NotFound = nullptr);

private:
    bool AskSave();
    void DropCopy();
    void UpdateButtons();
    void UpdateCaret();
    void NotFound();
    QTextDocument::FindFlags Flags(const TSearch &Search) const;

    TFileEditHost FHost;
    bool FOpen = false;
    bool FIsDosFile = false;
    nwc::ConnRef FConnRef = 0;
    QString FDosPath;  // the DOS path of a partition file
    QString FCopyPath; // the volume path of the agent's copy, or of the partition's own file
    QString FWorkPath; // the UNC path the editor reads and writes
    QByteArray FLineBreak = "\r\n";
    TSearch FLast;
};

} // namespace console

#pragma once
// The text editor of server files (`TEditFileForm`): one file at a time, reached by its UNC
// path through the client, read and written in the server's OEM code page; find, replace, go to
// line, print; the save keeps the old text as FILE.BAK and never leaves the file's name without a
// whole text (`SaveEditorFile`). A file whose bytes would not come back unchanged opens
// read-only; text with characters the code page lacks is not saved. Floating it is a window of
// its own; the disk manager page docks it by reparenting it and telling it with SetDocked. Main
// thread only.

#include <QtWidgets/QMainWindow>

class QAction;
class QLabel;
class QTextEdit;

namespace filemgr {

class TEditFileForm : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 63700;
    // The name of a file not yet saved.
    static QString Untitled() { return QStringLiteral("UNTITLED"); }

    explicit TEditFileForm(QWidget *parent = nullptr);
    ~TEditFileForm() override;

    // Asks to save a modified text first (false: the user cancelled, nothing changed), then
    // opens Path (UNC, mapped drive or local). False when it could not be opened; the reason is
    // shown (a box while floating, the path line while docked).
    bool OpenFile(const QString &Path);
    // The modified text saved, dropped or kept: false when the user cancelled.
    bool AskSave();
    bool Save();
    bool SaveAs(const QString &Path);
    void NewFile();
    void CloseFile();

    // Docked: the path line shows, the caption stays "Editor". The owner reparents the form.
    void SetDocked(bool Docked);
    bool IsDocked() const { return FDocked; }

    QString FileName() const { return FFileName; }
    bool ReadOnlyText() const;
    // The code page the next open reads in (the server's, platform::oemCodePage(), at start).
    void SetCodePage(int Page) { FCodePage = Page; }
    int CodePage() const { return FCodePage; }
    void SetBackup(bool On);

    QTextEdit &Editor() { return *FEditor; }
    QString Text() const;
    // Where the user last got a message, for the page's status line and tests.
    QString LastMessage() const { return FLastMessage; }

    // Searches with the stored options (Find Next); false when nothing was found.
    bool FindNext();
    // The replace run on the editor with what the dialog gave; Answers stands for the user's
    // "Replace this occurrence?" when prompting (Yes, No, Cancel as QMessageBox buttons).
    struct TReplaceRequest
    {
        QString Find, Replace;
        bool All = false, Backward = false, MatchCase = false, WholeWords = false, Prompt = true;
    };
    // Occurrences replaced; NotFound tells whether "not found" was said.
    int RunReplace(const TReplaceRequest &Request, bool *NotFound = nullptr);
    void GoToLine(int Line);

Q_SIGNALS:
    // The editor closed: the page unticks its quick view.
    void Closed();
    // The user asked to dock the editor into the page.
    void DockRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The user's answers, replaceable by tests: a QMessageBox::StandardButton.
    virtual int Ask(const QString &Text, int Buttons);
    virtual void ShowError(const QString &Text);
    virtual void ShowInfo(const QString &Text);

private:
    void BuildActions();
    void EnableActions(bool On);
    void UpdateActions();
    void UpdateLayout();
    void UpdateStatus();
    void SetCaption(const QString &Name);
    int ReplaceStep(const TReplaceRequest &Request, int &Replaced);
    void Find();
    void Replace();
    void Print();
    void AskGoToLine();
    QString SaveErrorText(const QString &Detail) const;

    QTextEdit *FEditor;
    QLabel *FPathLabel;
    QWidget *FTopPanel;
    QLabel *FStatus[6];
    QAction *ANew, *AFileOpen, *ASave, *ASaveAs, *APrint, *ADock, *AClose, *AUndo, *ARedo, *ACut,
        *ACopy, *APaste, *ADelete, *ASelectAll, *AFind, *AReplace, *AFindNext, *AGoToLine, *ABackup;

    QString FFileName;
    QByteArray FLineBreak = "\r\n";
    int FCodePage;
    bool FDocked = false;
    bool FBackup = true;
    QString FNotFaithfulWhy;
    QString FSearchText;
    bool FSearchBackward = false, FSearchCase = false, FSearchGlobal = false;
    QString FLastMessage;
};

} // namespace filemgr

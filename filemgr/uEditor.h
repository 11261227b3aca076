#pragma once
// The text editor of server files (`TEditFileForm`): one file at a time, reached by its UNC
// path through the client, read and written in the server's OEM code page; find, replace, go to
// line, print; the save keeps the old text as FILE.BAK and never leaves the file's name without a
// whole text (`SaveEditorFile`). A file whose bytes would not come back unchanged opens
// read-only; text with characters the code page lacks is not saved. Floating it is a window of
// its own; the disk manager page docks it by reparenting it and telling it with SetDocked. Main
// thread only.
//
// The options: auto-indentation, the backup, the font, the tabs, the wrap (at a column or at the
// window) and the code page; the font and insert mode are kept in the form-state section "Editor"
// (restored when the form is made, stored when it goes), the others start as the form sets them.

#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QMainWindow>
#include <optional>

class QAction;
class QActionGroup;
class QLabel;
class QTextEdit;

namespace filemgr {

class TEditorView;

// A number typed into one of the editor's input boxes, at least Least; anything else is nothing.
std::optional<int> EditorNumber(const QString &Text, int Least);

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

    QTextEdit &Editor();
    TEditorView &View() { return *FEditor; }
    // The code page chosen in the menu: a file open is read again in it (after AskSave); false
    // when the user cancelled or the page has no table.
    bool ChooseCodePage(int Page);

    enum class TTabType { Fixed, Real, Smart };
    TTabType TabType() const { return FTabType; }
    int TabSize() const { return FTabSize; }
    void SetTabSize(int Size);
    void SetEditorFont(const QFont &Font);
    // The wrap: off, at the window's width, or at WrapColumn.
    bool WordWrap() const;
    bool WrapToWindow() const;
    int WrapColumn() const { return FWrapColumn; }
    // Every line, or the selection, through Printer; with a page range only those pages.
    void PrintTo(QPrinter &Printer, bool Selection);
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
    // The user asked to float the docked editor again.
    void UnDockRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    // The user's answers, replaceable by tests: a QMessageBox::StandardButton.
    virtual int Ask(const QString &Text, int Buttons);
    virtual void ShowError(const QString &Text);
    virtual void ShowInfo(const QString &Text);
    // An input box; false when the user cancelled.
    virtual bool InputText(const QString &Title, const QString &Prompt, QString &Value);

private:
    void BuildActions();
    void BuildOptions(QMenu &Options);
    void ApplyWrap();
    void ApplyTabs();
    void RestoreState();
    void SaveState() const;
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

    TEditorView *FEditor;
    QLabel *FPathLabel;
    QWidget *FTopPanel;
    QLabel *FStatus[6];
    QAction *ANew, *AFileOpen, *ASave, *ASaveAs, *APrint, *ADock, *AUnDock, *AClose, *AUndo, *ARedo,
        *ACut, *ACopy, *APaste, *ADelete, *ASelectAll, *AFind, *AReplace, *AFindNext, *AGoToLine,
        *ABackup;
    QAction *AAutoIndent, *AFont, *AFixedTabs, *ARealTabs, *ASmartTabs, *ATabSize, *AWordWrap,
        *AWrapToWindow, *AWrapColumn, *APrintSetup;
    QActionGroup *FCodePages;
    QPrinter FPrinter;

    QString FFileName;
    QByteArray FLineBreak = "\r\n";
    int FCodePage;
    TTabType FTabType = TTabType::Real;
    int FTabSize = 8;
    int FWrapColumn = 80;
    bool FDocked = false;
    bool FBackup = true;
    QString FNotFaithfulWhy;
    QString FSearchText;
    bool FSearchBackward = false, FSearchCase = false, FSearchGlobal = false;
    QString FLastMessage;
};

} // namespace filemgr

#pragma once
// The log file viewer (`TFileViewForm`): the server page's sub-page for one server log, read
// through the client by its UNC path a screen at a time (`filemgr::TPagedTextView`), never
// whole before the first screen. Its tool bar clears the log (in place, after a question, any
// failure told), prints it or its selection and finds text (the shared find dialog; Find Next
// goes on from the caret). The status bar shows the caret's line and column, the log's size
// and its volume path; the line is counted from the top a slice at a time after the screen is
// shown. The page makes one, calls OpenLog for each log leaf, Print for its print command and
// CloseLog when the form is hidden. Main thread only.

#include <QtWidgets/QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QPrinter;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;

namespace filemgr {
class TPagedFile;
class TPagedTextView;
} // namespace filemgr

namespace console {

class TFileViewForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 20102;
    // The search options as the form keeps them.
    enum TSearchFlag { sfFind = 1, sfBackward = 2, sfMatchCase = 4, sfGlobal = 8 };
    // What the find dialog answered; false for Cancel.
    struct TFindRequest
    {
        QString Text;
        bool Backward = false, CaseSensitive = false, Global = false;
    };
    using TFindAsker = std::function<bool(TFindRequest &Request)>;
    // Shows the printer dialog (Selection offered when CanSelect); false when cancelled.
    using TPrinterAsker = std::function<bool(QPrinter &Printer, bool CanSelect, bool &Selection)>;

    explicit TFileViewForm(QWidget *parent = nullptr);
    ~TFileViewForm() override;

    // Opens the log at Path (UNC) with the caret on its last line.
    void OpenLog(const QString &Path);
    // Closes the log, as hiding the form does.
    void CloseLog();
    bool IsOpen() const;
    QString FileName() const { return FFileName; }

    // Empties the log after the question, tells any failure, and opens it again.
    void ClearLog();
    // Asks for a text and finds it; Find Next looks for the last text from the caret.
    void AskFind();
    void FindNext();
    // Asks for the printer and prints the log or its selection.
    void Print();
    // The lines Print writes: every line, or the selection's.
    QStringList PrintedLines(bool Selection) const;
    bool HasSelection() const;

    QString FindText() const { return FFindText; }
    int SearchFlags() const { return FSearchFlags; }
    // The status bar's texts: line, column, size, path.
    QString LineText() const;
    QString ColumnText() const;
    QString SizeText() const;
    QString PathText() const;
    // Whether the caret's line is still being counted.
    bool CountingLines() const;

    filemgr::TPagedTextView *Viewer() const { return FView; }
    QAction *ClearAction() const { return AClear; }
    QAction *PrintAction() const { return APrint; }
    QAction *FindAction() const { return AFind; }
    QAction *FindNextAction() const { return AFindNext; }

    // Replaces the dialogs (tests); an empty function puts the real one back.
    void SetFindAsker(TFindAsker Asker) { FAskFind = std::move(Asker); }
    void SetPrinterAsker(TPrinterAsker Asker) { FAskPrinter = std::move(Asker); }

Q_SIGNALS:
    // A search ended (found or not).
    void FindDone(bool Found);

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void CloseViewer();
    void StartFind();
    void OnFindFinished(bool Found, bool Stopped, bool Failed);
    void OnCaretMoved(qint64 Offset);
    void CountStep();
    void ShowLine();
    void ShowPopup(const QPoint &At);

    filemgr::TPagedTextView *FView;
    QToolBar *FToolBar;
    QToolButton *FFindButton;
    QMenu *FFindPopup;
    QAction *AClear, *APrint, *AFind, *AFindNext;
    QStatusBar *FStatus;
    QLabel *FLinePanel, *FColPanel, *FSizePanel, *FPathPanel;
    QTimer *FCountTimer;

    QString FFileName;
    QString FFindText;
    int FSearchFlags = 0;
    TFindAsker FAskFind;
    TPrinterAsker FAskPrinter;

    // The caret's line counted from the top through pages of its own, so that the view's pages
    // stay as they are: FCountAt is the start of line FCountLine, FCountTarget the caret's line.
    std::unique_ptr<filemgr::TPagedFile> FCountFile;
    qint64 FCountAt = 0, FCountLine = 1, FCountTarget = 0;
    int FColumn = 1;
};

} // namespace console

#pragma once
// The server file viewer (`TViewFileForm`): one file, reached by its UNC path through the
// client, shown read-only by its extension as a loadable module's header, a picture, a zip's
// directory, or its bytes as text or hex in a paged view that never reads the file whole. Find
// and Find Next run a slice at a time with a Stop button. Floating it is a window of its own
// with a menu; the disk manager page docks it by reparenting it and telling it with SetDocked,
// where it shows its tool bar and path line instead. Main thread only.

#include <QtCore/QLocale>
#include <QtWidgets/QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QTreeWidget;

namespace filemgr {

class TPagedTextView;

class TViewFileForm : public QMainWindow
{
    Q_OBJECT
public:
    enum class Page { Text, Picture, Module, Zip };

    explicit TViewFileForm(QWidget *parent = nullptr);
    // The zip list's columns are kept in ZipSection: read when the form is made, written when
    // it goes.
    ~TViewFileForm() override;
    static QString ZipSection() { return QStringLiteral("Viewer\\Zip"); }

    // Shows Path (UNC or any path the client's files reach) on the page its extension chooses.
    void ViewFile(const QString &Path);
    // The page an upper-cased extension (".NLM") chooses first.
    static Page PageForExtension(const QString &Extension);

    // Docked: tool bar and path line, caption "Viewer"; floating: menu bar, caption
    // "Viewer:" + the file name. The owner reparents the form.
    void SetDocked(bool Docked);
    bool IsDocked() const { return FDocked; }

    Page CurrentPage() const;
    QString FileName() const { return FFileName; }
    TPagedTextView &TextView() { return *FView; }
    QPlainTextEdit &ModuleMemo() { return *FNlmInfo; }
    QTreeWidget &ZipList() { return *FZipList; }
    QLabel &Picture() { return *FPicture; }
    QString PathText() const;
    // The locale of the dates shown (the user's at start).
    void SetLocale(const QLocale &Locale) { FLocale = Locale; }

    // Find with the dialog's values, and Find Next with the stored ones ("global" dropped after
    // the first search). The end comes with FindDone; false when nothing was started.
    bool Find(const QString &Text, bool Backward, bool CaseSensitive, bool Global);
    bool FindNext();
    bool SearchGlobal() const { return FSearchGlobal; }
    // Where the user last got a message, for tests and the page's status line.
    QString LastMessage() const { return FLastMessage; }

    QAction *ActionClose() const { return AClose; }
    QAction *ActionFindNext() const { return AFindNext; }
    QAction *ActionDock() const { return ADock; }
    QAction *ActionUnDock() const { return AUnDock; }
    QToolBar *ToolBar() const { return FToolBar; }

Q_SIGNALS:
    // The viewer closed: the page unticks its quick view.
    void Closed();
    // The user asked to dock the viewer into the page, or to float it.
    void DockRequested();
    void UnDockRequested();
    // A search ended (found or not, stopped, failed).
    void FindDone(bool Found);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    virtual void ShowError(const QString &Text);
    virtual void ShowInfo(const QString &Text);

private:
    void BuildActions();
    void EnableActions(bool On);
    void UpdateLayout();
    void SetPage(Page Which);
    void ShowModuleHeader(const QString &Path);
    bool ShowPicture(const QString &Path);
    void ShowZip(const QString &Path);
    void ShowText(const QString &Path);
    void CloseFile();
    void AskFind();
    void OnFindDone(bool Found, bool Stopped, bool Failed);
    void ChooseFont();
    void Refresh();

    TPagedTextView *FView;
    QStackedWidget *FPages;
    QPlainTextEdit *FNlmInfo;
    QTreeWidget *FZipList;
    QLabel *FPicture;
    QScrollArea *FPictureBox;
    QLabel *FPathLabel;
    QWidget *FTopPanel;
    QToolBar *FToolBar;
    QLabel *FFindStatus;
    QPushButton *FStopFind;
    QMenu *FSearchMenu, *FViewMenu;
    QAction *ViewAsText, *ViewAsHex, *AFind, *AFindNext, *AClose, *AFont, *ARefresh, *ADock,
        *AUnDock, *AShowToolbar;

    QString FFileName;
    bool FDocked = false;
    QString FSearchText;
    bool FSearchBackward = false, FSearchCase = false, FSearchGlobal = false;
    QString FLastMessage;
    QLocale FLocale;
};

} // namespace filemgr

#pragma once
// The search sheet's form: file masks with their history, masks to exclude, subdirectories, the
// advanced panel (contents, dates, size, identifier, attributes), Start and Stop, the found-file
// list with its status line, parameters (*.spa) and results (*.sre) saved and restored, and the
// commands on found files (delete, properties, go to, and hooks the disk manager page fills for
// view, edit, copy and move, and the desktop's open). The masks' history, the last mask and the
// results' sort are kept in "Disk Manager\Search", the results' columns in its key "View":
// restored when the form is made, saved when it goes. Typing a name's beginning in the results
// goes to it. Main thread only.

#include "filemgr/NWFoundFileListView.h"
#include "filemgr/SearchCriteria.h"

#include <QtWidgets/QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TSearchResultsForm : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 66100;
    // Where the form keeps its state, and the results' columns.
    static QString StateSection() { return QStringLiteral("Disk Manager\\Search"); }
    static QString ViewSection() { return QStringLiteral("Disk Manager\\Search\\View"); }

    // CurrentRef: the page's connection; RootPath: the volume path of the directory selected
    // in the page's tree (empty: none).
    TSearchResultsForm(std::function<nwc::ConnRef()> CurrentRef,
                       std::function<QByteArray()> RootPath, QWidget *Parent = nullptr);
    ~TSearchResultsForm() override;

    TNWFoundFileListView &Files() { return *FFiles; }
    QTableView &ResultsView() { return *FResults; }

    // The controls as values, and set from values (the dependent controls follow).
    TSearchFormState State() const;
    void SetState(const TSearchFormState &State);
    bool AdvancedShown() const;
    void ShowAdvanced(bool Show);

    // Start: the record packed from the controls (masks to the history, the advanced panel
    // closed) and the search started below RootPath. False when there is nothing to search or
    // the identifier cannot be named (the user is told).
    bool Start();
    void Stop();
    // Stops, waits for the thread and clears the results (the page calls it when activated).
    void Reset();
    void FreeSearchThread();
    void UpdateStatus();
    QString StatusText() const;

    // The commands on found files.
    void DeleteSelected();
    void SetPropertiesOfSelected();
    void GoToCurrent();
    void ViewCurrent();
    void EditCurrent();
    void CopySelected(bool Move);
    void ExploreSelected();
    void ClearResults();

    bool SaveParams(const QString &Path);
    bool RestoreParams(const QString &Path);
    bool SaveResults(const QString &Path);
    void RestoreResults(const QString &Path);

    // Hooks the page fills. UNC paths for View and Edit; volume paths elsewhere.
    std::function<void(const QString &UncPath)> OnView;
    std::function<void(const QString &UncPath)> OnEdit;
    // Selects Dir in the page's tree and Name (exactly, not as a mask) in its file list.
    std::function<void(const QByteArray &Dir, const QByteArray &Name)> OnGoTo;
    std::function<void(const QByteArrayList &Paths, bool Move)> OnCopyMove;
    std::function<void(const QByteArray &Dir, const QByteArrayList &Names)> OnExplore;
    // After a delete or property change, so that the page shows the result.
    std::function<void()> OnFilesChanged;
    // Whether results are saved as UNC paths, and the drive mapped to the server (null: none).
    std::function<bool()> SaveAsUnc;
    std::function<QChar(nwc::ConnRef)> ServerDrive;
    // The identifier picker: the picked full name and object id, or false when cancelled.
    std::function<bool(QByteArray &Name, nwc::ObjectId &Id)> PickIdentifier;

    // The file dialogs and questions; replaced in tests. Title, filter, default suffix, save.
    using TFileDialog =
        std::function<QString(QWidget *Parent, const QString &Title, const QString &Filter,
                              const QString &Suffix, bool Save)>;
    static TFileDialog SetFileDialog(TFileDialog Dialog);
    using TQuestion = std::function<bool(QWidget *Parent, const QString &Text)>;
    static TQuestion SetQuestion(TQuestion Question);
    using TWarning = std::function<void(QWidget *Parent, const QString &Text)>;
    static TWarning SetWarning(TWarning Warning);

protected:
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void BuildControls();
    void UpdateDependents();
    void SearchEnded();
    void ShowResultsMenu(const QPoint &Pos);
    int CurrentRow() const;
    QByteArrayList SelectedPaths() const;
    void SaveParamsClick();
    void RestoreParamsClick();
    void SaveResultsClick();
    void RestoreResultsClick();
    QString ParamsFolder() const;
    void ResolveRestoredId();
    void RestoreState();
    void SaveState() const;
    void ShowSortIndicator();

    std::function<nwc::ConnRef()> FCurrentRef;
    std::function<QByteArray()> FRootPath;
    TNWFoundFileListView *FFiles = nullptr;
    nwc::ObjectId FPickedId = 0;
    QString FParamsDir;

    nw::TOrvekComboBox *EdMask = nullptr;
    QLineEdit *EdXMask = nullptr;
    QToolButton *spb_Sublocations = nullptr;
    QToolButton *AdvancedBtn = nullptr;
    QPushButton *StartBtn = nullptr;
    QPushButton *StopBtn = nullptr;
    QToolButton *RestoreBtn = nullptr;
    QWidget *FAdvanced = nullptr;
    nw::TOrvekComboBox *EdContents = nullptr;
    QCheckBox *CB_CaseInsensitive = nullptr;
    QComboBox *FileDateTypes = nullptr;
    QComboBox *FileDateRelation = nullptr;
    QStackedWidget *FDatePages = nullptr;
    QDateEdit *DateFrom = nullptr;
    QDateEdit *DateTo = nullptr;
    QLabel *FDateToDots = nullptr;
    QSpinBox *NDays = nullptr;
    QComboBox *PeriodType = nullptr;
    QComboBox *SizeRelation = nullptr;
    QSpinBox *SizeFrom = nullptr;
    QSpinBox *SizeTo = nullptr;
    QLabel *FSizeToDots = nullptr;
    QComboBox *IdKind = nullptr;
    QComboBox *IdRel = nullptr;
    QLineEdit *IdName = nullptr;
    QToolButton *IdNameBtn = nullptr;
    QComboBox *AttrRel = nullptr;
    QWidget *FAttrPanel = nullptr;
    QList<QCheckBox *> FAttrBoxes;
    QTableView *FResults = nullptr;
    QLabel *FPathLabel = nullptr;
    QLabel *FStatus = nullptr;
    QLabel *SearchingFile = nullptr;
    QProgressBar *SearchingProgress = nullptr;
    bool FUpdating = false;
};

} // namespace filemgr

#pragma once
// The console's NLM page: the modules loaded on the current server with their version, date,
// description, copyright and type; below the list the selected module's file name, type,
// resource tags and memory (code, data, dynamic, with a pie); loading, reloading and unloading
// modules. It also holds the unload command the main window runs outside the page. The page
// holds no connection: it asks its host at each use. Main thread only.

#include "console/NlmPageRules.h"
#include "console/ServerPage.h"

#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QSortFilterProxyModel;
class QSplitter;
class QStandardItemModel;
class QToolButton;
class QTreeView;
class QTreeWidget;

QT_BEGIN_NAMESPACE
class QChartView;
class QPieSeries;
QT_END_NAMESPACE

namespace console {

class TNlmListForm : public TServerPage
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 50000;
    static QString Section() { return QStringLiteral("NLM List"); }
    static QString ViewSection() { return QStringLiteral("NLM List\\View"); }
    // The list's columns.
    enum { colName, colVersion, colDate, colDescription, colCopyright, colType, colCount };
    // The roles of the first column's items: the module number and the state mark.
    static constexpr int ModuleNumberRole = Qt::UserRole + 1;
    static constexpr int StateMarkRole = Qt::UserRole + 2;
    static constexpr int SortRole = Qt::UserRole + 3;

    explicit TNlmListForm(TServerPageHost Host, QWidget *Parent = nullptr);
    ~TNlmListForm() override;

    void Activate() override;
    void Refresh(bool Timed) override;
    // Prints the selected module's information or the module list ("Loaded NLM's").
    bool CanPrint() override;
    void Print(QObject *Sender) override;

    // The page offers no connection to clear and names no message target.
    void GetSelectedTarget(QString &Text, int &Kind) override;
    bool CanClearSelection() override;
    void ClearSelection() override;
    bool CloseQuery();

    // Selects and focuses the first module whose name starts with Name (any case).
    void SelectModule(const QString &Name);
    // The selected module's file name; empty for none.
    QString SelectedModule() const;
    // Asks, then unloads or reloads the selected module.
    void UnloadSelected();
    void ReloadSelected();
    // The main window's unload command outside the page: the unload dialog, preset with the
    // page's selected module only while the page is shown; the page is read again when it is
    // visible.
    static void UnloadModuleDialog(TNlmListForm *Page, nwc::ConnRef Ref, QWidget *Parent);

    int ModuleCount() const { return FCount; }
    // The module number whose details are shown; -1 for none.
    std::int64_t ShownModule() const { return FShownModule; }

    QLabel &Header() { return *FHeader; }
    QTreeView &NLMList() { return *FList; }
    QStandardItemModel &Model() { return *FModel; }
    QSortFilterProxyModel &SortModel() { return *FSort; }
    QSplitter &Splitter() { return *FSplitter; }
    QWidget &NlmInfoPanel() { return *FInfoPanel; }
    QLabel &NlmName() { return *FNlmName; }
    QLabel &NlmType() { return *FNlmType; }
    QLabel &TagsCaption() { return *FTagsCaption; }
    QTreeWidget &TagList() { return *FTagList; }
    QCheckBox &ShowMemRequirements() { return *FShowMem; }
    QWidget &CodeInfoPanel() { return *FCodeInfo; }
    QLabel &NotAvailable() { return *FNotAvailable; }
    QLabel &Figure(TMemorySliceKind Kind);
    QLabel &TotalFigure() { return *FTotal; }
    // The pie's value and share of a slice ("318 KB (58 %)"); empty without its slice.
    QLabel &Share(TMemorySliceKind Kind) { return *FShares[std::size_t(Kind)]; }
    QPieSeries &MemSeries() { return *FMemSeries; }
    QMenu &PopupMenu() { return *FPopup; }
    QMenu &ModulesMenu() { return *FModulesMenu; }
    QToolButton &MaximizeButton() { return *FMaximize; }

    QAction *aLoad = nullptr;
    QAction *aReload = nullptr;
    QAction *aUnload = nullptr;
    QAction *pm_Refresh = nullptr;
    QAction *mm_ShowPatches = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void BuildActions();
    void BuildLayout();
    void BuildMenus();
    void UpdateCommands();
    void ListChange();
    void ShowDetails();
    void ClearDetails();
    void ShowMemory(const QString &FileName, std::uint64_t Dynamic);
    void ShowMemRequirementsClick();
    void ShowPatchesClick();
    void MaximizeClick(bool Maximized);
    void RemoveModuleRow(const QModelIndex &Index);
    // Widens the name and type columns to what they hold.
    void FitKnownColumns();
    QModelIndex SelectedIndex() const;
    void RestoreState();
    void SaveState() const;

    QLabel *FHeader = nullptr;
    QToolButton *FMaximize = nullptr;
    QSplitter *FSplitter = nullptr;
    QTreeView *FList = nullptr;
    QStandardItemModel *FModel = nullptr;
    QSortFilterProxyModel *FSort = nullptr;
    QWidget *FInfoPanel = nullptr;
    QLabel *FNlmName = nullptr;
    QLabel *FNlmType = nullptr;
    QLabel *FTagsCaption = nullptr;
    QTreeWidget *FTagList = nullptr;
    QCheckBox *FShowMem = nullptr;
    QWidget *FCodeInfo = nullptr;
    QLabel *FCode = nullptr;
    QLabel *FData = nullptr;
    QLabel *FDynamic = nullptr;
    QLabel *FTotal = nullptr;
    std::array<QLabel *, 3> FShares{}; // the pie's texts: code, data, dynamic
    QChartView *FChart = nullptr;
    QPieSeries *FMemSeries = nullptr;
    QLabel *FNotAvailable = nullptr;
    QMenu *FPopup = nullptr;
    QMenu *FModulesMenu = nullptr;

    int FCount = 0;
    std::int64_t FShownModule = -1;
    bool FShown = false;
    bool FStateRestored = false;
    int FPanelHeight = 220; // the details' height while shown
};

} // namespace console

#pragma once
// The "Deleted files" sheet of the disk manager page: the deleted files of the directory
// selected in the page's tree, their totals, and salvage and purge of the selected ones or of
// all of them.

#include "filemgr/NWErasedListView.h"
#include "nwclient/Types.h"

#include <QtWidgets/QWidget>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolButton;

namespace filemgr {

class TErasedListWidget;

class TErasedFilesForm : public QWidget
{
    Q_OBJECT

public:
    using TConnRefSource = std::function<nwc::ConnRef()>;
    explicit TErasedFilesForm(TConnRefSource CurrentConnRef, QWidget *Parent = nullptr);
    ~TErasedFilesForm() override;

    // Lists Path's deleted files (the page calls it when the sheet is shown for a directory,
    // after deletes while it is shown, and after a tree purge).
    void ShowDirectory(const QByteArray &Path);
    QByteArray Directory() const { return FDirectory; }
    void FreeScanThread();

    // The commands (also the page's menu's "P&urge" and "&Salvage").
    void PurgeClick();
    void SalvageClick();
    void PurgeAllClick();
    void SalvageAllClick();
    bool CanPurgeOrSalvage() const;

    // Asked when the page updates its own menu states after the buttons changed.
    std::function<void()> OnCommandsChanged;

    TNWErasedListView &View() { return *FView; }
    TErasedListWidget &ListWidget() { return *FListWidget; }
    QString InfoText() const;
    int SelectedCount() const;
    // Stops a running scan and waits for it (the sheet closes).
    void CloseQuery();

protected:
    // The numeric keypad's "+", "-" and "*" in the list: select, unselect by mask, invert.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UpdateInfo();
    void UpdateButtons();
    void SelectByMask(bool Select);
    void InvertSelection();
    void RunSelected(bool Purge);
    void RestoreState();
    void SaveState() const;

    TConnRefSource FCurrentConnRef;
    QByteArray FDirectory;
    TNWErasedListView *FView = nullptr;
    TErasedListWidget *FListWidget = nullptr;
    QLabel *FDirLabel = nullptr;
    QLabel *FInfo = nullptr;
    QProgressBar *FProgress = nullptr;
    QToolButton *FPurgeBtn = nullptr;
    QToolButton *FSalvageBtn = nullptr;
    QMenu *FPopup = nullptr;
    QAction *FPurgeItem = nullptr;
    QAction *FSalvageItem = nullptr;
    QAction *FPurgeAllItem = nullptr;
    QAction *FSalvageAllItem = nullptr;
    std::array<QToolButton *, 3> FSelectButtons{};
};

} // namespace filemgr

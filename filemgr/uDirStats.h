#pragma once
// The directory statistics view: the space used below a directory by owner or by first-level
// subdirectory, with totals and a bar per row. The statistics thread does the scan; the view
// only starts, stops and shows it, and never waits for the server itself.
//
// How the page uses it: make one (with the function that answers the current connection),
// SetDirectory when the selected directory changes while it is shown, Stop when the page
// closes, FreeThread (or destroy it) when the page goes. Main thread only.

#include "filemgr/DirStatsRules.h"
#include "nw/LibraryOptions.h"
#include "nwclient/Types.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QByteArray>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

namespace nw {
class TFileStatsThread;
}

namespace filemgr {

// The rows of the view, sortable by each column.
class TDirStatsModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    void sort(int Column, Qt::SortOrder Order) override;

    void SetRows(TDirStatsRows Rows);
    void Clear();
    const TDirStatsRow &Row(int Index) const { return FRows.Rows.at(Index); }
    double LargestPercent() const { return FRows.LargestPercent; }

private:
    TDirStatsRows FRows;
};

class TDirStats : public QWidget
{
public:
    // Connection answers the connection to scan on; without one the reference is 0.
    explicit TDirStats(std::function<nwc::ConnRef()> Connection = {}, QWidget *Parent = nullptr);
    ~TDirStats() override;

    // Stores the path; a running scan is stopped, an idle view keeps its rows until the next
    // scan. Path is a volume path ("SYS:DIR\SUB") in the server's code page.
    void SetDirectory(const QByteArray &Path);
    QByteArray Directory() const { return FPath; }
    // Replaces the connection function and keeps the stored path.
    void SetConnection(std::function<nwc::ConnRef()> Connection);

    // The button: "Scan" starts a scan (or, while the thread still ends a pass, one after it),
    // "Stop" stops it.
    void Scan();
    // Stops a running scan, waiting until the thread is idle, and shows what it collected.
    void Stop();
    // The thread exists and is busy.
    bool IsScanning() const;
    // Stops and frees the thread; a later scan makes a new one.
    void FreeThread();

    TDirStatsViewTypes ViewBy() const { return FViewBy; }
    void SetViewBy(TDirStatsViewTypes View);
    nw::TColor ActiveStatusColor() const { return FActiveStatusColor; }
    void SetActiveStatusColor(nw::TColor Color);

    // For the page and tests.
    QPushButton &ScanButton() const { return *FScanButton; }
    QComboBox &ViewByBox() const { return *FViewByBox; }
    QToolButton &SublocationsButton() const { return *FSublocations; }
    QTableView &UsageView() const { return *FUsageView; }
    TDirStatsModel &Model() const { return *FModel; }
    // The four totals: files, compressed files, data size, space allocated.
    QLabel &TotalLabel(int Index) const { return *FTotals[Index]; }
    // Empty after a whole scan; says so when the figures are partial.
    QString EndNote() const;
    nw::TFileStatsThread *Thread() const { return FThread.get(); }

protected:
    void changeEvent(QEvent *Event) override;

private:
    nw::TFileStatsThread &EnsureThread();
    void StartScan();
    void Progress();
    void Finished();
    void FillRows();
    void ShowTotals(bool Clear);
    void SetScanningLook(bool Scanning);
    void ShowEndNote();
    void RestoreState();
    void SaveState() const;

    std::function<nwc::ConnRef()> FConnection;
    std::unique_ptr<nw::TFileStatsThread> FThread;
    QByteArray FPath;
    TDirStatsViewTypes FViewBy = TDirStatsViewTypes::dsByUsers;
    nw::TColor FActiveStatusColor = 0xFF0000; // blue
    // The thread's handlers act only for the scan this view is waiting for: a stop turns them
    // off before it waits, so nothing of a stopped scan reaches the view afterwards.
    bool FListening = false;
    // A scan was asked for while the thread still ended a pass: it starts from that end.
    bool FScanAtEnd = false;
    bool FScanning = false;

    QComboBox *FViewByBox = nullptr;
    QToolButton *FSublocations = nullptr;
    QPushButton *FScanButton = nullptr;
    QLabel *FTotals[4] = {};
    QLabel *FEndNote = nullptr;
    QTableView *FUsageView = nullptr;
    TDirStatsModel *FModel = nullptr;
};

} // namespace filemgr

#pragma once
// The statistics grid of the connections page: one row per connection of the current server
// with its number, user, open files, received and sent kilobytes, requests, utilization and
// inactive minutes. In "usage statistics" the traffic columns show totals since login, in
// "connection activity" (PerSec) rates per second between the last two scans; each traffic cell
// carries a bar against its column's largest value. The grid scans in the background with a
// TConnListThread and sorts on header clicks. The grid is virtual: it draws each visible cell
// from the object of its row. Main thread only; the thread fills only the scan list.

#include "nw/ConnCache.h"
#include "nwclient/Types.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <memory>

namespace nw {
class TConnListThread;
}

class QTableView;

namespace console {

class TConnStatModel;
class TConnStatHeader;

class TConnStatList : public QWidget
{
    Q_OBJECT
public:
    // The columns, in order.
    enum TColumn {
        colNumber,
        colUser,
        colOpenFiles,
        colReceived,
        colSent,
        colRequests,
        colUtilization,
        colInactive,
        ColumnCount
    };

    explicit TConnStatList(QWidget *Parent = nullptr);
    ~TConnStatList() override;

    bool PerSec() const { return FPerSec; }
    // Sets the texts of the traffic columns' headers ("/Sec" with rates) and redraws.
    void SetPerSec(bool On);
    int SortColumn() const { return FSortColumn; }
    // A column not below ColumnCount is ignored; re-sorts and redraws the header.
    void SetSortColumn(int Column);
    bool SortAscending() const { return FSortAscending; }
    void SetSortAscending(bool On);
    // The section widths joined with ","; writing skips pieces that are not numbers.
    QString ColumnWidths() const;
    void SetColumnWidths(const QString &Widths);

    // Starts a pass for the server unless one runs.
    void StartScan(nwc::ConnRef ConnRef);
    // Asks a running pass to stop and waits for it.
    void StopScan();
    bool IsScanning() const;
    // Waits for a running pass without asking it to stop.
    void WaitScan();
    // Stops a running pass, empties both lists and the grid.
    void ClearList();
    void FreeThread();

    // The object of the current row, null when there is none.
    nw::TConnObject *SelectedConn() const;
    // Selects the first row whose upper-cased user name contains Text; with Next from the row
    // after the current one, going round. No match leaves the current row.
    void FindUser(const QString &Text, bool Next);
    void SelectRow(int Index);
    void FocusGrid();
    // The connection whose row is drawn in the highlight colour; 0 for none.
    void SetHighlightConnNo(std::uint32_t Number);
    void SetHighlightColor(const QColor &Color);

    int RowCount() const;
    const nw::TConnCache &Shown() const { return FShown; }
    QTableView &Grid() const { return *FGrid; }

Q_SIGNALS:
    // A scan was taken over (OnScanCompleted).
    void ScanCompleted();
    // The grid was clicked, or its current row changed by the keyboard.
    void Clicked();

private:
    nw::TConnCache FShown;
    nw::TConnCache FScan;
    std::unique_ptr<nw::TConnListThread> FThread;
    QTableView *FGrid = nullptr;
    TConnStatModel *FModel = nullptr;
    TConnStatHeader *FHeader = nullptr;
    int FSortColumn = 0;
    bool FSortAscending = true;
    bool FPerSec = true;
    bool FDestroying = false;
};

} // namespace console

#pragma once
// The statistics grid of the connections page: one row per connection of the current server
// with its number, user, open files, received and sent kilobytes, requests, utilization and
// inactive minutes. In "usage statistics" the traffic columns show totals since login, in
// "connection activity" (PerSec) rates per second between the last two scans; each traffic cell
// carries a bar against its column's largest value. The grid scans in the background with a
// TConnListThread and sorts on header clicks. The grid is virtual: it draws each visible cell
// from the object of its row. Main thread only; the thread fills only the scan list.

#include "nw/ConnCache.h"
#include "nw/ConnStats.h"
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
    // The section widths joined with ","; writing skips pieces that are not numbers and keeps
    // each section within its limits. Counted in units that grow with the grid's font
    // (ConnStatWidthScale), so that stored widths look alike under any font.
    QString ColumnWidths() const;
    void SetColumnWidths(const QString &Widths);

    // Starts a pass for the server unless one runs. When the pass ends, its list is taken over
    // (TakeOverScan); a pass that was stopped or failed leaves the shown list as it was, and
    // LastScanComplete() says so; ScanCompleted is emitted in either case.
    void StartScan(nwc::ConnRef ConnRef);
    // Asks a running pass to stop and waits for it (the library's wait, asking after 40 s);
    // the pass's end has been taken in when it returns.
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

    std::uint32_t HighlightConnNo() const { return FHighlightConnNo; }
    const QColor &HighlightColor() const { return FHighlightColor; }

    // Takes the objects of a whole scan over (Scan is left empty): their rates against the
    // objects shown before, their utilization, the sort; the current row stays on its
    // connection where that is still listed; then ScanCompleted. The end of every complete
    // pass comes here.
    void TakeOverScan(nw::TConnCache &Scan);
    // The last pass that ended was complete; false while the list shown is an older one because
    // the last pass was stopped or failed.
    bool LastScanComplete() const { return FLastScanComplete; }
    // The sums and maxima the bars are drawn against.
    const nw::TConnStatTotals &Totals() const { return FTotals; }

    int RowCount() const;
    const nw::TConnCache &Shown() const { return FShown; }
    QTableView &Grid() const { return *FGrid; }

Q_SIGNALS:
    // A scan was taken over (OnScanCompleted).
    void ScanCompleted();
    // The grid was clicked, or its current row changed by the keyboard.
    void Clicked();

private:
    void ScanEnded();
    // Waits for a running pass and for its end to be handed over.
    void WaitPassEnd();
    void Sort();
    void HeaderClicked(int Column);
    void SectionResized(int Column, int NewSize);
    QList<int> Widths() const; // in the units of ColumnWidths
    // Runs Change, then puts the current row back on the connection it showed before, and shows
    // it when it was in view.
    template <typename F> void KeepingCurrent(F Change);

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
    bool FLastScanComplete = true;
    nw::TConnStatTotals FTotals;
    std::uint32_t FHighlightConnNo = 0;
    QColor FHighlightColor;
    double FWidthScale = 1; // pixels a unit of the column widths
};

} // namespace console

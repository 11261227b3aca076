// Until the statistics grid is merged: the least of TConnStatList the page's tree tests link.
#include "console/ConnStatList.h"
#include "nw/ConnListThread.h"

#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

namespace console {

// The grid is a child of this widget, so Qt deletes it and the destructor has nothing to do. It
// gets no model and stays empty.
TConnStatList::TConnStatList(QWidget *Parent) : QWidget(Parent)
{
    FGrid = new QTableView(this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FGrid);
}
TConnStatList::~TConnStatList() = default;
void TConnStatList::SetPerSec(bool On)
{
    FPerSec = On;
}
void TConnStatList::SetSortColumn(int Column)
{
    // A column of ColumnCount or more leaves the former sort column in place.
    if (Column < ColumnCount)
        FSortColumn = Column;
}
void TConnStatList::SetSortAscending(bool On)
{
    FSortAscending = On;
}
QString TConnStatList::ColumnWidths() const
{
    // Empty whatever SetColumnWidths was given, so widths do not come back from here.
    return {};
}
void TConnStatList::SetColumnWidths(const QString &) {}
// No pass runs and no signal is raised, which is why IsScanning is false and WaitScan returns at
// once.
void TConnStatList::StartScan(nwc::ConnRef) {}
void TConnStatList::StopScan() {}
bool TConnStatList::IsScanning() const
{
    return false;
}
void TConnStatList::WaitScan() {}
void TConnStatList::ClearList() {}
void TConnStatList::FreeThread() {}
nw::TConnObject *TConnStatList::SelectedConn() const
{
    // Agrees with RowCount being 0: without rows nothing is selected.
    return nullptr;
}
void TConnStatList::FindUser(const QString &, bool) {}
void TConnStatList::SelectRow(int) {}
void TConnStatList::FocusGrid() {}
void TConnStatList::SetHighlightConnNo(std::uint32_t) {}
void TConnStatList::SetHighlightColor(const QColor &) {}
int TConnStatList::RowCount() const
{
    return 0;
}

} // namespace console

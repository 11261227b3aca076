#pragma once
// One counters list of the server shown as a two-column list kept current: each refresh reads
// the list again, repaints only the rows that changed when the row count stayed, draws the
// rows that move in blue, and shows the help text of the selected counter below. The viewer
// owns the list it shows. Main thread only.

#include "nw/uPerfCounters.h"

#include <QtCore/QAbstractTableModel>
#include <QtWidgets/QWidget>
#include <memory>

class QPlainTextEdit;
class QSplitter;
class QTableView;

namespace console {

// The rows of a counters list as the view has them: the count changes only when a read
// changes the list's count.
class TStatModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetList(nw::TCustomCountersList *List);
    // The list's Param (board or stack number), carried by a dragged counter.
    void SetParam(int Param) { FParam = Param; }
    nw::TCustomCountersList *List() const { return FList; }
    // After a read: the changed rows repainted when the count stayed, else the count set.
    // Answers the rows repainted (-1 when the count was set anew).
    int ListRead();

    int rowCount(const QModelIndex &Parent = {}) const override;
    int columnCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    // An integer counter is dragged onto a chart page as its list, Param and name.
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &Indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    nw::TCustomCountersList *FList = nullptr;
    int FParam = 0;
    int FRows = 0;
};

class TStatViewer : public QWidget
{
    Q_OBJECT

public:
    explicit TStatViewer(QWidget *Parent = nullptr);
    ~TStatViewer() override;

    // The counters list of Category (nw::CreateCountersList; empty: none) read with Param (a
    // board or stack number). A change of either empties the view.
    void SetStatType(const QString &Category, int Param = 0);
    QString StatType() const;
    int StatParam() const { return FParam; }
    // Reads the list again on Handle; nothing without a handle or a list.
    void Refresh(nwc::ConnHandle Handle);
    // Name "|" value of every row.
    QStringList GetLines() const;
    // The rows the last refresh repainted (-1 when it set the row count anew).
    int LastRepainted() const { return FLastRepainted; }

    TStatModel &Model() { return *FModel; }
    QTableView &View() { return *FView; }
    QPlainTextEdit &StatInfo() { return *FInfo; }

private:
    void CurrentChanged();

    std::unique_ptr<nw::TCustomCountersList> FList;
    int FParam = 0;
    int FLastRepainted = 0;
    TStatModel *FModel = nullptr;
    QTableView *FView = nullptr;
    QSplitter *FSplitter = nullptr;
    QPlainTextEdit *FInfo = nullptr;
};

// The help text's name of a counter: its name without one trailing ':'.
QString StatHelpName(const QString &CounterName);

} // namespace console

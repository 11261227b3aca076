#pragma once
// The objects list: the objects of one NDS container (or the users and groups of a bindery
// server) as a virtual list, filled by a background scan. Rows are read from the list's
// record store one at a time as they are painted, so that a container of tens of thousands of
// objects never becomes as many items; the row count is the count last posted by the scan.
// Threads: main thread, except OnFilter, which an asynchronous scan asks on its own thread.

#include "nw/NWDSObjList.h"
#include "nwclient/Types.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QTableView>
#include <functional>
#include <memory>

namespace nw {

class TDSScanner;
class TNWObjectsTree;

// The rows of the list over its record store; the row count is the count last posted.
class TDSObjModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit TDSObjModel(const TDSObjList &Objects, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Rows up to Count: new rows are inserted, fewer rows reset the model, the same count
    // repaints (the records were reordered).
    void SetCount(int Count);
    int Count() const { return FCount; }

private:
    const TDSObjList &FObjects;
    int FCount = 0;
};

class TNWDSView : public QTableView
{
    Q_OBJECT
public:
    explicit TNWDSView(QWidget *parent = nullptr);
    ~TNWDSView() override; // stops a running scan before the records go

    // The linked tree gives the NDS tree's name.
    TNWObjectsTree *ObjectsTree() const;
    void SetObjectsTree(TNWObjectsTree *Tree);
    // The container listed; "*" means "[Root]". Setting it clears the rows and lists the
    // container: the root at once, any other container in the background.
    QByteArray DSContext() const;
    void SetDSContext(const QByteArray &Context);
    QList<QByteArray> DSClasses; // the classes listed (OEM names); empty: every object
    // Clears the rows; a bindery connection is listed at once, in the background.
    nwc::ConnRef ConnRef() const;
    void SetConnRef(nwc::ConnRef Ref);
    // Off: containers, container aliases, countries and organizations are left out. Setting it
    // lists the context again.
    bool IncludeContainers() const;
    void SetIncludeContainers(bool Value);

    std::function<void()> OnScanEnd; // after each scan, the rows complete
    std::function<void()> OnUpdate;  // the row count grew during a scan
    // As the tree's: False drops the object. Asked on the scanning thread.
    std::function<bool(const QByteArray &ObjName, const QByteArray &ObjClass, int ObjIdx)> OnFilter;

    void Clear();
    bool IsScanning() const;
    void StopScan(); // and waits until the scan has ended
    void SelectAll();
    void ClearSelection();
    void InvertSelection();
    // Selects (adding to the selection) and shows the first row of that name, in upper case.
    void SelectByName(const QByteArray &Name);
    // Each record takes its row's selection state.
    void SaveSelection();
    // When rows are selected, each row takes its record's mark.
    void RestoreSelection();
    // By name, case-insensitively, whatever column; the selection follows the records.
    void SortByName(bool Ascending);

    const TDSObjList &Objects() const { return FObjects; }
    TDSObjModel &Model() { return *FModel; }

Q_SIGNALS:
    // A scan's error, already shown to the user in an error box; the rows found stay.
    void ScanError(const QString &Text);

private:
    void AddObject(bool FromScanner, std::uint32_t Flags, const QByteArray &Name,
                   const QByteArray &Class);
    void PostCount(unsigned Generation, int Count, bool Final);
    void ScanEnded();
    void ApplyMarks(const QVector<bool> &Marks);
    QVector<bool> RowMarks() const;
    void ListContext();

    TDSObjList FObjects;
    TProgressPacer FPacer;
    TDSObjModel *FModel = nullptr;
    std::unique_ptr<TDSScanner> FScanner;
    QPointer<TNWObjectsTree> FObjectsTree;
    QByteArray FContext;
    QByteArray FTreeName;
    nwc::ConnRef FConnRef = 0;
    bool FIncludeContainers = true;
    bool FSorted = false; // a sort was asked for: each scan's end applies it again
    // Posts of a scan the rows were cleared after are dropped.
    std::atomic<unsigned> FGeneration{0};
};

} // namespace nw

#pragma once
// The records of the objects list: the objects of one container as a scan found them (name,
// kind, selection mark), kept under one lock so that the scanning thread adds while the main
// thread reads rows, sorts and marks; and the pacing of the list's progress reports.
// Threads: Add, Count and the pacer's Due from the scanning thread; everything else from the
// main thread. Every member takes the lock.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QVector>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace nw {

struct TDSObjInfo
{
    QByteArray Name;
    int Kind = 0;
    bool Selected = false;
};

class TDSObjList
{
public:
    void Add(TDSObjInfo Info);
    void Clear();
    int Count() const;
    // A copy of record Index; an empty record past the end (a row asked for while a clear
    // raced the view's count).
    TDSObjInfo At(int Index) const;

    // The records by name, case-insensitively, ascending or descending; the selection marks
    // travel with their records. Records of equal names keep their order.
    void Sort(bool Ascending);
    bool Ascending() const;

    void SelectAll();
    void ClearSelection();
    void InvertSelection();
    // The first record whose name equals Name (in upper case) is marked; answers its index,
    // -1 when there is none.
    int SelectByName(const QByteArray &Name);
    // Every record takes its mark from Selected (rows past its end are ignored; records past
    // the end of Selected are unmarked).
    void SetMarks(const QVector<bool> &Selected);
    QVector<bool> Marks() const;

private:
    mutable std::mutex FLock; // guards FItems and FAscending
    QVector<TDSObjInfo> FItems;
    bool FAscending = true;
};

// At most one progress report per interval by the library's tick count (TickCount), the
// first an interval after Start.
class TProgressPacer
{
public:
    static constexpr std::int64_t DefaultInterval = 250;
    explicit TProgressPacer(std::int64_t IntervalMs = DefaultInterval) : FInterval(IntervalMs) {}
    void Start();
    // Whether a report is due now; when it is, the next one is due an interval later.
    bool Due();

private:
    std::int64_t FInterval;
    std::atomic<std::int64_t> FLast{0};
};

} // namespace nw

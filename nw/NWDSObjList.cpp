/*
 * Stores the records of an objects list under one mutex and paces progress reports with one atomic
 * time stamp. Each call locks for itself, so a sequence such as Count followed by At is not one
 * step and an index may have lost its record in between.
 */
#include "nw/NWDSObjList.h"

#include "nw/NwClient.h"

#include <algorithm>

namespace nw {

void TDSObjList::Add(TDSObjInfo Info)
{
    std::lock_guard lock(FLock);
    FItems.push_back(std::move(Info));
}

void TDSObjList::Clear()
{
    std::lock_guard lock(FLock);
    FItems.clear();
}

int TDSObjList::Count() const
{
    std::lock_guard lock(FLock);
    return int(FItems.size());
}

// Answers a copy, since a reference would outlive the lock and could dangle once Add moves the
// storage.
TDSObjInfo TDSObjList::At(int Index) const
{
    std::lock_guard lock(FLock);
    if (Index < 0 || Index >= FItems.size())
        return {};
    return FItems[Index];
}

void TDSObjList::Sort(bool Ascending)
{
    std::lock_guard lock(FLock);
    FAscending = Ascending;
    // Descending swaps the test instead of reversing the result, so equal names keep their order
    // both ways: b, A, B becomes A, b, B ascending and b, B, A descending.
    std::stable_sort(FItems.begin(), FItems.end(),
                     [Ascending](const TDSObjInfo &a, const TDSObjInfo &b) {
                         const int order = a.Name.compare(b.Name, Qt::CaseInsensitive);
                         return Ascending ? order < 0 : order > 0;
                     });
}

bool TDSObjList::Ascending() const
{
    std::lock_guard lock(FLock);
    return FAscending;
}

void TDSObjList::SelectAll()
{
    std::lock_guard lock(FLock);
    for (TDSObjInfo &item : FItems)
        item.Selected = true;
}

void TDSObjList::ClearSelection()
{
    std::lock_guard lock(FLock);
    for (TDSObjInfo &item : FItems)
        item.Selected = false;
}

void TDSObjList::InvertSelection()
{
    std::lock_guard lock(FLock);
    for (TDSObjInfo &item : FItems)
        item.Selected = !item.Selected;
}

int TDSObjList::SelectByName(const QByteArray &Name)
{
    const QByteArray wanted = Name.toUpper();
    std::lock_guard lock(FLock);
    // Other marks stay as they are; call ClearSelection first to have this record alone marked.
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        if (FItems[i].Name.toUpper() == wanted) {
            FItems[i].Selected = true;
            return int(i);
        }
    }
    return -1;
}

void TDSObjList::SetMarks(const QVector<bool> &Selected)
{
    std::lock_guard lock(FLock);
    // Marks go by position, so what Marks answered fits only until records are sorted, added or
    // cleared.
    for (qsizetype i = 0; i < FItems.size(); ++i)
        FItems[i].Selected = i < Selected.size() && Selected[i];
}

QVector<bool> TDSObjList::Marks() const
{
    std::lock_guard lock(FLock);
    QVector<bool> marks;
    marks.reserve(FItems.size());
    for (const TDSObjInfo &item : FItems)
        marks << item.Selected;
    return marks;
}

void TProgressPacer::Start()
{
    FLast.store(TickCount());
}

bool TProgressPacer::Due()
{
    const std::int64_t now = TickCount();
    std::int64_t last = FLast.load();
    // The interval must be exceeded: after a report at 1000 with 250 ms, 1250 is not yet due and
    // 1251 is.
    if (now - last <= FInterval)
        return false;
    // If another thread moved the stamp since it was loaded, the exchange fails and this caller
    // answers false, so one interval yields one report.
    return FLast.compare_exchange_strong(last, now);
}

} // namespace nw

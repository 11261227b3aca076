#pragma once
// List rows written as one text: the caption and each sub-item, every one followed by "|", and
// the synchronisation of a list with a new set of such texts that keeps the rows still there,
// so that a refreshed list neither flickers nor loses its selection. Main thread only.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace nw {

constexpr QChar ItemTextSeparator = u'|';

// "A", {"1", "2"} gives "A|1|2|".
QString ItemToText(const QString &Caption, const QStringList &SubItems);
// The caption and the fields after it; a text without a closing "|" is read as if it had one.
void SplitItemText(const QString &Text, QString &Caption, QStringList &Fields);
// Sets the caption and appends every field as a new sub-item.
void SetItemFromText(const QString &Text, QString &Caption, QStringList &SubItems);
// Writes the fields after the caption into the sub-items that differ, leaving the caption and
// the sub-items past the last field alone; a row with fewer sub-items than fields gets the
// missing ones appended. Answers the indices of the sub-items written.
QList<int> UpdateItemFromText(const QString &Text, QStringList &SubItems);

// What SyncListView needs of a list.
class TListViewRows
{
public:
    virtual ~TListViewRows() = default;
    virtual int Count() const = 0;
    virtual QString Caption(int Row) const = 0;
    virtual QString Text(int Row) const = 0; // ItemToText of the row
    virtual void Add(const QString &Text) = 0;
    virtual void Update(int Row, const QString &Text) = 0;
    virtual void Delete(int Row) = 0;
    virtual int Selected() const = 0; // -1 for none
    virtual void Select(int Row) = 0; // -1 selects nothing
};

// Brings the rows in line with Lines, which it consumes: a row whose caption begins a line
// (caption and "|") is updated from the first such line, a row without one goes, the lines
// left over are appended. The selection comes back only to a row whose whole text is what the
// selected row's was.
void SyncListView(TListViewRows &View, QStringList &Lines);

} // namespace nw

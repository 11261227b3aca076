#pragma once
// The server box's history: the names the user typed or picked, the newest first, at most a
// fixed count, kept with the main window's state. The servers offered in the box at each
// drop-down (those the current server hears of and those attached) are shown beside it but not
// kept: a history that filled with names nobody typed would push out the ones the user did.
// Main thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace console {

class TServerHistory
{
public:
    static constexpr int DefaultLength = 25;

    explicit TServerHistory(int Length = DefaultLength) : FLength(Length) {}

    const QStringList &Entries() const { return FEntries; }
    // Entries as the store kept them: blanks trimmed, empty ones and repeats (compared
    // without regard to case) dropped, the rest cut to the length.
    void SetEntries(const QStringList &Entries);
    // Name goes to the front; an entry that differs only in case is replaced by it, and the
    // oldest goes when the history is full. An empty name changes nothing.
    void Add(const QString &Name);

    // What the box lists: the history, then the other known names alphabetically, each name
    // once.
    QStringList Items(const QStringList &Known) const;

private:
    int FLength;
    QStringList FEntries;
};

} // namespace console

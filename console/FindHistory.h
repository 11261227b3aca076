#pragma once
// The history of the find dialog's texts: the most recent distinct texts first, held to its
// length whatever the store hands back. Pure functions; any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace console {

inline constexpr int FindHistoryLen = 15;
inline constexpr int FindTextMaxLength = 300;

// Puts Text in front; the same text further down moves up rather than standing twice; the
// oldest beyond Length goes. An empty text changes nothing.
void AddFindHistory(QStringList &Items, const QString &Text, int Length = FindHistoryLen);

// The history as stored items allow it: no empty or repeated texts, none longer than
// FindTextMaxLength, at most Length.
QStringList CleanFindHistory(const QStringList &Stored, int Length = FindHistoryLen);

} // namespace console

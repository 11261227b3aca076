/*
 * Keeps a bounded list of server names, trimmed and unique without regard to case, with the latest
 * added first. SetEntries and Add both hold it to FLength, and Items follows it with the other
 * known names.
 */
#include "console/ServerHistory.h"

namespace console {

void TServerHistory::SetEntries(const QStringList &Entries)
{
    FEntries.clear();
    for (const QString &entry : Entries) {
        const QString name = entry.trimmed();
        if (name.isEmpty() || FEntries.contains(name, Qt::CaseInsensitive))
            continue;
        if (FEntries.size() >= FLength)
            break;
        FEntries.append(name);
    }
}

void TServerHistory::Add(const QString &Name)
{
    const QString name = Name.trimmed();
    if (name.isEmpty() || FLength <= 0)
        return;
    // Removing the old entry first moves a known name to the front in its new spelling: "FS2"
    // added to FS1, fs2 gives FS2, FS1.
    FEntries.removeIf(
        [&](const QString &entry) { return entry.compare(name, Qt::CaseInsensitive) == 0; });
    FEntries.prepend(name);
    while (FEntries.size() > FLength)
        FEntries.removeLast();
}

QStringList TServerHistory::Items(const QStringList &Known) const
{
    QStringList others;
    for (const QString &entry : Known) {
        const QString name = entry.trimmed();
        if (!name.isEmpty() && !FEntries.contains(name, Qt::CaseInsensitive) &&
            !others.contains(name, Qt::CaseInsensitive))
            others.append(name);
    }
    // Only the other names are sorted; the history keeps its own order.
    others.sort(Qt::CaseInsensitive);
    return FEntries + others;
}

} // namespace console

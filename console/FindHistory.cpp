/*
 * Keeps a list of search texts distinct and bounded, both when one is added and when a stored list
 * is read back.
 */
#include "console/FindHistory.h"

namespace console {

void AddFindHistory(QStringList &Items, const QString &Text, int Length)
{
    if (Text.isEmpty())
        return;
    Items.removeAll(Text);
    Items.prepend(Text);
    while (Items.size() > Length)
        Items.removeLast();
}

QStringList CleanFindHistory(const QStringList &Stored, int Length)
{
    QStringList items;
    for (const QString &stored : Stored) {
        // Cut before comparing: two long texts may differ only past the limit.
        const QString text = stored.left(FindTextMaxLength);
        if (text.isEmpty() || items.contains(text))
            continue;
        items.append(text);
        if (items.size() >= Length)
            break;
    }
    return items;
}

} // namespace console

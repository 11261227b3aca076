/*
 * Packs a list row into one text, unpacks it again, and merges a new set of such texts into a list
 * on display. SplitItemText does the parsing for both item routines, while SyncListView reaches
 * the list through TListViewRows alone. The functions keep no state between calls.
 */
#include "nw/uListViewUtils.h"

namespace nw {

QString ItemToText(const QString &Caption, const QStringList &SubItems)
{
    QString text = Caption + ItemTextSeparator;
    for (const QString &sub : SubItems)
        text += sub + ItemTextSeparator;
    return text;
}

void SplitItemText(const QString &Text, QString &Caption, QStringList &Fields)
{
    QStringList parts = Text.split(ItemTextSeparator);
    // The closing separator leaves an empty part after it; a text without one has none.
    if (Text.endsWith(ItemTextSeparator))
        parts.removeLast();
    // split gives at least one part, even for an empty text, so there is a caption to take: "A|1|"
    // leaves "A" and the field "1".
    Caption = parts.takeFirst();
    Fields = parts;
}

void SetItemFromText(const QString &Text, QString &Caption, QStringList &SubItems)
{
    QStringList fields;
    SplitItemText(Text, Caption, fields);
    SubItems += fields;
}

QList<int> UpdateItemFromText(const QString &Text, QStringList &SubItems)
{
    QString caption;
    QStringList fields;
    SplitItemText(Text, caption, fields);
    QList<int> written;
    for (int k = 0; k < fields.size(); ++k) {
        if (k < SubItems.size() && SubItems.at(k) == fields.at(k))
            continue;
        if (k < SubItems.size())
            SubItems[k] = fields.at(k);
        else
            SubItems.append(fields.at(k));
        written.append(k);
    }
    return written;
}

void SyncListView(TListViewRows &View, QStringList &Lines)
{
    if (View.Count() == 0) {
        for (const QString &line : std::as_const(Lines))
            View.Add(line);
        Lines.clear();
        return;
    }
    if (Lines.isEmpty()) {
        while (View.Count() > 0)
            View.Delete(View.Count() - 1);
        return;
    }
    const int selected = View.Selected();
    const QString selectedText = selected >= 0 ? View.Text(selected) : QString();
    for (int row = 0; row < View.Count();) {
        // The separator belongs to the key, or caption "A" would claim the line "AB|1|".
        const QString key = View.Caption(row) + ItemTextSeparator;
        qsizetype line = 0;
        while (line < Lines.size() && !Lines.at(line).startsWith(key))
            ++line;
        if (line < Lines.size()) {
            // Taking the line out pairs rows of equal caption with successive lines. A deleted row
            // needs no step, as the next one moves into its index.
            View.Update(row, Lines.takeAt(line));
            ++row;
        } else {
            View.Delete(row);
        }
    }
    for (const QString &line : std::as_const(Lines))
        View.Add(line);
    Lines.clear();
    if (selectedText.isEmpty())
        return;
    int match = -1;
    for (int row = 0; row < View.Count() && match < 0; ++row)
        if (View.Text(row) == selectedText)
            match = row;
    View.Select(match);
}

} // namespace nw

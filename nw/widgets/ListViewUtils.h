#pragma once
// The list-row text routines on a tree widget used as a list: column 0 is the caption, the
// columns after it the sub-items. Main thread only.

#include "nw/uListViewUtils.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace nw {

QString ItemToText(const QTreeWidgetItem &Item);
// Sets the caption and appends the fields after the item's last sub-item.
void SetItemFromText(const QString &Text, QTreeWidgetItem &Item);
// Writes only the sub-items that differ; the caption stays.
void UpdateItemFromText(const QString &Text, QTreeWidgetItem &Item);
// Brings the view's rows in line with Lines, which it consumes (see nw::SyncListView).
void SyncListView(QTreeWidget &View, QStringList &Lines);

} // namespace nw

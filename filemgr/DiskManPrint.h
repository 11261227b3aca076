#pragma once
// What the disk manager page decides when it opens its printing dialog, apart from any window:
// which volume the dialog starts on. Any thread.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace filemgr {

// The volume of the page's current directory as the dialog lists it: the volume part without
// its colon, shown in Unicode ("SYS" for "SYS:PUBLIC\X"); empty for a path without a volume.
QString PrintVolumeName(const QByteArray &CurrentDir);

// The row of that volume in the dialog's volume list C_VolList, -1 (nothing selected) when the
// list does not hold it. Volume names are matched without regard to case, as servers do.
int PrintVolumeIndex(const QStringList &VolList, const QByteArray &CurrentDir);

} // namespace filemgr

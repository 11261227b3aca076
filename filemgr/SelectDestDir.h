#pragma once
// The browse button of the copy and rename dialogs: the workstation's folder dialog for the
// workstation's own paths, a tree of the current server's volumes and directories for server
// paths. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QString>

class QWidget;

namespace filemgr {

// The directory picked, as a workstation path or a volume path ("SYS:PUBLIC"); empty when
// cancelled. Current (the box's text) says which of the two is asked for and where to start.
QString BrowseDestination(QWidget *Parent, nwc::ConnRef ConnRef, const QString &Current);

} // namespace filemgr

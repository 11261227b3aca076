/*
 * Runs the mask dialog modally and, once it is confirmed, hands its masks to the list view under a
 * wait cursor.
 */
#include "filemgr/SelectByMask.h"

#include "filemgr/uFileMaskDlg.h"
#include "nw/FileListView.h"
#include "nw/widgets/WaitCursor.h"

#include <QtCore/QScopeGuard>
#include <QtWidgets/QApplication>

namespace filemgr {

bool AskSelectByMask(nw::TFileListView &View, bool Select, QWidget *Parent)
{
    if (Parent)
        Parent->setFocus();
    TFileMaskDlg dialog(Parent ? Parent->window() : QApplication::activeWindow());
    dialog.setWindowTitle(Select ? QObject::tr("Select files") : QObject::tr("Unselect files"));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    nw::BeginWaitCursor();
    // Gives the cursor back when the function is left, even if SelectByMask throws.
    const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
    View.SelectByMask(dialog.Mask(), Select);
    return true;
}

} // namespace filemgr

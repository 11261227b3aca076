// Kept apart from the dialog so that what uses the dialog alone does not need the engine.
#include "filemgr/uConfirmCopyDlg.h"

#include <QtWidgets/QApplication>

namespace filemgr {

void InstallCopyDialogs(QWidget *Parent)
{
    SetCopyPromptsFactory([Parent]() -> std::unique_ptr<ICopyPrompts> {
        QWidget *owner = Parent ? Parent->window() : QApplication::activeWindow();
        return std::make_unique<TConfirmCopyActionDlg>(owner);
    });
}

} // namespace filemgr

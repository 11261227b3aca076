/*
 * Builds a process launcher whose callback opens a target through the desktop, resolving relative
 * names against the given folder or else the current directory.
 */
#include "nw/widgets/DesktopLauncher.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace nw {

std::shared_ptr<TExecLauncher> DesktopLauncher()
{
    return std::make_shared<TProcessLauncher>([](const QString &Target, const QString &Folder) {
        const QUrl url = QUrl::fromUserInput(
            Target, Folder.isEmpty() ? QDir::currentPath() : Folder, QUrl::AssumeLocalFile);
        return url.isValid() && QDesktopServices::openUrl(url);
    });
}

} // namespace nw

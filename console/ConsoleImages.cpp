#include "console/ConsoleImages.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace console {

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

QIcon ObjectImage(int Kind)
{
    switch (Kind) {
    case 1: // [Root], [Public]
        return ThemeIcon("applications-internet", QStyle::SP_DriveNetIcon);
    case 2: // organization, a country's or a tree's top container
        return ThemeIcon("folder-network", QStyle::SP_DirIcon);
    case 3: // organizational unit
        return ThemeIcon("folder-blue", QStyle::SP_DirIcon);
    case 4: // groups
        return ThemeIcon("system-users", QStyle::SP_DirIcon);
    case 5: // users
        return ThemeIcon("user-identity", QStyle::SP_FileIcon);
    case BinderyKind:
        return ThemeIcon("network-server-database", QStyle::SP_DriveNetIcon);
    case 8: // NCP servers
        return ThemeIcon("network-server", QStyle::SP_DriveNetIcon);
    case TreeKind:
        return ThemeIcon("network-workgroup", QStyle::SP_DriveNetIcon);
    case 17: // volumes
        return ThemeIcon("drive-harddisk", QStyle::SP_DriveHDIcon);
    default:
        return ThemeIcon("unknown", QStyle::SP_FileIcon);
    }
}

QIcon ConnImage(bool Attached)
{
    return QIcon(Attached ? QStringLiteral(":/console/server-attached.svg")
                          : QStringLiteral(":/console/server-detached.svg"));
}

QPixmap LogoPixmap(int Size)
{
    return QIcon(QStringLiteral(":/console/kord-logo.svg")).pixmap(Size, Size);
}

} // namespace console

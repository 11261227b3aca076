/*
 * Finds a picture for each role the console asks for. MiscImage maps numbers to theme names and
 * leaves the fallback to ThemeIcon, object kinds are passed on to nw::ObjectImage, and the server
 * and logo pictures come from the program's own resources. ThemeIcon asks QApplication for its
 * style, so the application object must exist first.
 */
#include "console/ConsoleImages.h"

#include "nw/widgets/ObjectImages.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace console {

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    // A theme may know a name and still be unable to draw it, so a 16 by 16 pixmap is tried before
    // the icon is accepted.
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

QIcon MiscImage(int Index)
{
    switch (Index) {
    case 7:
    case 10:
        return ThemeIcon("folder", QStyle::SP_DirIcon);
    case 8:
        return ThemeIcon("configure", QStyle::SP_FileDialogDetailedView);
    case 9:
        return ThemeIcon("dialog-information", QStyle::SP_MessageBoxInformation);
    case 11:
    case 12:
        return ThemeIcon("view-statistics", QStyle::SP_FileDialogInfoView);
    case 13:
        return ThemeIcon("text-x-generic", QStyle::SP_FileIcon);
    case 14:
        return ThemeIcon("text-x-generic-template", QStyle::SP_FileIcon);
    case 15:
        return ThemeIcon("text-x-script", QStyle::SP_FileIcon);
    case 35:
        return ThemeIcon("network-wired", QStyle::SP_DriveNetIcon);
    case 36:
        return ThemeIcon("network-card", QStyle::SP_DriveNetIcon);
    default:
        return {};
    }
}

QIcon ObjectImage(int Kind)
{
    return nw::ObjectImage(Kind);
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

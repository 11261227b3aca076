#include "console/ConsoleImages.h"

#include "nw/widgets/ObjectImages.h"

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

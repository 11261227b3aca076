#include "nw/widgets/ObjectImages.h"

#include <QtCore/QHash>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>

namespace nw {

namespace {

// A name starting with ':' is one of our drawings; anything else a theme icon.
const char *ImageName(int Kind)
{
    switch (Kind) {
    case 1:
        return ":/nw/nds-root.svg"; // "[Root]", "[Public]"
    case 2:
        return ":/nw/nds-organization.svg";
    case 3:
        return "folder-blue"; // organizational unit
    case 4:
        return "system-users"; // groups, bindery groups
    case 5:
        return "user-identity"; // users, bindery users
    case 6:
        return "emblem-symbolic-link"; // alias
    case 7:
        return "network-server-database"; // bindery object
    case 8:
        // The theme's server picture becomes a folder at larger sizes, where it would pass for
        // a container.
        return ":/nw/nds-server.svg"; // NCP server
    case 9:
        return "network-wired"; // communication server
    case 10:
        return "view-pim-mail"; // mail server
    case 11:
        return "preferences-devices-printer"; // print server
    case 12:
        return "printer";
    case 13:
        return "computer";
    case 15:
        return "application-certificate"; // licence certificate, file
    case 16:
        return ":/nw/nds-tree.svg";
    case 17:
        return "drive-harddisk"; // volume
    case 18:
        return "mail-queue"; // print queue
    case 19:
        return "application-x-smb-server"; // AFP server
    case 20:
        return "application-x-executable"; // application
    case 21:
        return "folder-bookmark"; // directory map
    case 22:
        return "preferences-desktop-user"; // organizational role
    case 23:
        return "text-x-script"; // profile (a login script)
    case 24:
        return "flag"; // country
    case 25:
        return "map-flat"; // locality
    case 26:
        return "text-x-log"; // audit file
    case 27:
        return "preferences-system-network-ldap";
    case 28:
        return "user-group-properties"; // LDAP group
    case 29:
        return "security-high"; // SAS service
    case 30:
        return "security-medium"; // SAS security container
    case 31:
        return "certificate-server"; // licence server
    case 32:
        return "license"; // product licence container
    case 33:
        return "application-pgp-keys"; // key material
    case 37:
        return "preferences-system-network-sharing"; // DHCP server
    case 38:
        return "map-globe"; // DNS server
    case 39:
        return "folder-print"; // print broker
    case 40:
        return "cupsprinter"; // print manager
    case 41:
        return "printer"; // a printer of the print services, like any other
    case 42:
        return "view-list-tree"; // service location directory agent
    case 43:
        return "folder-green"; // service location scope
    case 44:
        return "mail-message"; // mail system object
    case 45:
        return "mail-receive"; // its agent
    case 46:
        return "folder-library";
    case 47:
        return "view-list-text"; // mailing list
    case 48:
        return "mail-folder-inbox"; // post office
    case 49:
        return "folder-mail"; // mail domain
    default:
        return "unknown";
    }
}

} // namespace

QString ObjectImageName(int Kind)
{
    return QString::fromLatin1(ImageName(Kind));
}

QIcon ObjectImage(int Kind)
{
    // Theme lookups read the icon theme's index; a list of thousands of rows asks per row.
    static QHash<int, QIcon> cache;
    static QString cachedTheme;
    const QString theme =
        QIcon::themeName() + QLatin1Char('|') + QIcon::themeSearchPaths().join(QLatin1Char('|'));
    if (cachedTheme != theme) {
        cache.clear();
        cachedTheme = theme;
    }
    auto found = cache.constFind(Kind);
    if (found != cache.constEnd())
        return *found;
    const char *name = ImageName(Kind);
    QIcon icon;
    if (name[0] == ':')
        icon = QIcon(QString::fromLatin1(name));
    else
        icon = QIcon::fromTheme(QString::fromLatin1(name));
    if (icon.isNull() || icon.pixmap(16, 16).isNull())
        icon = QApplication::style()->standardIcon(Kind == 3 || Kind == 2 ? QStyle::SP_DirIcon
                                                                          : QStyle::SP_FileIcon);
    cache.insert(Kind, icon);
    return icon;
}

} // namespace nw

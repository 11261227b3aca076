#pragma once
// The desktop's programs for a kind of file, as its menus offer them under "Open with": the
// default program and the others associated with the file's media type, read from the
// desktop's association lists (mimeapps.list, the applications' mimeinfo.cache) and entries
// (.desktop files) in the XDG folders. And a program's command line for one file. Main thread.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace filemgr {

struct TDesktopApp
{
    QString Id;   // the entry's file name, "org.kde.kate.desktop"
    QString Name; // as menus show it
    QString Exec; // the entry's command line with its field codes
    QString Icon; // a theme icon's name or a picture's path
    bool Default = false;
};

// The programs for a media type ("text/plain"), the default one first, then the others by
// name; entries hidden, without a command, or removed by the user's lists are left out.
QList<TDesktopApp> DesktopAppsFor(const QString &MimeType);
// The media type of a file by its name and content.
QString MimeTypeOf(const QString &LocalPath);

// A command line for File: the entry's field codes (%f %F %u %U) take the file, the others
// go, "%%" is a "%"; a command without a file field gets the file as its last argument. The
// program first, then its arguments; empty when the command is empty.
QStringList ExpandDesktopExec(const QString &Exec, const QString &File);

} // namespace filemgr

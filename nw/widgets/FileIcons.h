#pragma once
// The workstation's file icons as one image list that the file lists draw from: the library's
// icon table (nw/uFileList.h) holds indexes into it. Icons are chosen by a file's type as the
// shared MIME database names it, folders and unknown files get the icon theme's generic ones,
// and an .ICO file beside the program is its own icon.
// Threads: the lookups may come from any thread (the icon retriever's among them); Icon, which
// makes the pixmaps, is for the main thread.

#include "nw/uFileList.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QIcon>
#include <mutex>
#include <vector>

namespace nw {

class TFileIconStore
{
public:
    static TFileIconStore &Instance();

    // Index 0: a file of unknown type.
    static constexpr int UnknownFileIcon = 0;

    // The icon index of a file by its name and kind; a local .ICO file by its own picture.
    int FileIcon(const QString &Path);
    // The folder's icon; its type name into TypeName.
    int FolderIcon(QString &TypeName);
    // Every suffix the MIME database knows, upper case with its '.'.
    QStringList Extensions();

    int Count();
    // The icon of an index; a null icon outside the list. Main thread.
    QIcon Icon(int Index);

    // The lookup through this store, as the library takes it.
    TShellIcons Lookup();

private:
    TFileIconStore();

    // Where an index's picture comes from: theme names in order of preference, or a file.
    struct TSource
    {
        QStringList ThemeNames;
        QString File;
        bool Folder = false;
    };
    int IndexOf(const QString &Key, const TSource &Source);

    std::mutex FLock; // guards every member below
    std::vector<TSource> FSources;
    std::vector<QIcon> FIcons; // made on the main thread as they are asked for
    QHash<QString, int> FByKey;
};

// Installs the store as the library's icon lookup; answers the lookup it replaces.
TShellIcons InstallFileIcons();

} // namespace nw

#pragma once
// The names a folder of a volume holds, kept between requests, so that a change to one of
// its entries (a new file, a new folder, a rename into it) and a lookup that differs from the
// disk's name in case alone need not read the whole folder again. One listing fills it; after
// that the kernel's notices of every name made, removed or moved in the folder (inotify) keep it
// current. The kernel queues a notice before the call that made the change returns, and every
// question first takes in what is queued: a file a user drops into the folder by hand, or
// removes, is seen by the very next request, as a listing would see it. Where the index cannot
// answer for sure (no notices to be had, a queue that overflowed, a folder replaced by another),
// it says so, and the caller reads the folder as before.
//
// What it holds is what a names-only listing (diskItems(..., true, ...)) shows: no links, no
// files being written beside their targets. A name a notice brings is looked at on the disk
// the first time a question needs it (it may be a link). Any thread may ask; one lock guards it.

#include "lab/server/FileSystem.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <vector>

namespace lab::server::fs::detail {

struct IndexedName
{
    QString name = {}; // as on the disk
    bool directory = false;
};

struct FolderLook
{
    // Every item of the folder has a name in ASCII (so its DOS capitals are its key's).
    bool plain = false;
    // Per key asked, the items whose names have it (case apart, a disk can hold several).
    std::vector<std::vector<IndexedName>> named = {};
};

// What the folder holds of each key; nullopt when the index cannot say (it is off, the folder is
// missing or unreadable, or a test makes its reads fail) and the caller must list it.
std::optional<FolderLook> lookInFolder(const Location &folder, const QStringList &keys);

// Tests: turns the index off (every question answered "cannot say") or on again; answers the
// setting it replaces.
bool SetFolderIndexing(bool on);
// Tests and benchmarks: how many folders are indexed now.
int IndexedFolders();

} // namespace lab::server::fs::detail

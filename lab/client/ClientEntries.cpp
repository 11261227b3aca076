/*
 * Works on the files and directories of a server's volumes: reading and changing their
 * information, names, trustees and space limits, scanning folders, creating, renaming and
 * deleting, and handling deleted files. Most calls go through onEntry, which resolves a directory
 * handle and path inside one transaction and hands the entry to the call's own lambda, where
 * rights and attributes are checked before a change. Folder scans keep an EntryScan in the shared
 * State between calls, taken out for a step and put back under a new sequence. Deleted files are
 * found by their row key, which a scan hands out and purge and recover take back.
 */
#include "lab/client/ClientEntries.h"

#include "lab/server/ConnTable.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "lab/server/Servers.h"
#include "platform/CodePage.h"

#include <QtCore/QtEndian>
#include <algorithm>

namespace lab::client {

using namespace nwc::cc;

namespace {

// Passed in by a caller to begin a scan; both the folder scan and the scan of deleted files test
// for it.
constexpr std::uint32_t StartSequence = 0xFFFFFFFF;
// The deleted-file record holds the name's length in a single byte, so a longer name could not be
// described there.
constexpr qsizetype MaxNameLength = 255;

// Each volume has DOS names, long names depend on the volume, and any other name space is refused.
bool carries(const server::fs::Volume &volume, std::uint8_t nameSpace)
{
    return nameSpace == nwc::NsDos || (nameSpace == nwc::NsLong && volume.longNameSpace);
}

// Anything but the long name space yields the DOS name, so callers check the name space before
// they come here.
QByteArray nameIn(const server::fs::Entry &entry, std::uint8_t nameSpace)
{
    return nameSpace == nwc::NsLong ? entry.longName : entry.dosName;
}

// Hidden and system entries show only to searches that name them.
bool attributesShow(const server::fs::Entry &entry, std::uint16_t searchAttributes)
{
    return ((entry.attributes & nwc::FA_HIDDEN) == 0 || (searchAttributes & nwc::SA_HIDDEN)) &&
           ((entry.attributes & nwc::FA_SYSTEM) == 0 || (searchAttributes & nwc::SA_SYSTEM));
}

// A scan shows one kind: with SA_DIRECTORIES directories and no files, without it files and no
// directories. This differs from lookupFinds, where the same bit adds directories to the files.
bool scanShows(const server::fs::Entry &entry, std::uint16_t searchAttributes)
{
    return entry.directory == ((searchAttributes & nwc::SA_DIRECTORIES) != 0) &&
           attributesShow(entry, searchAttributes);
}

// A lookup finds files, with SA_DIRECTORIES directories as well; the directory a path names
// as a whole (a volume root, a handle's own directory) is always found.
bool lookupFinds(const server::fs::Entry &entry, const server::fs::Location &location,
                 nwc::DirHandle dirHandle, const QByteArray &path, std::uint16_t searchAttributes)
{
    // These directories were not searched for by name, so neither the missing SA_DIRECTORIES bit
    // nor a hidden attribute may hide them.
    if (location.isRoot() || (dirHandle != 0 && path.isEmpty()))
        return true;
    return (!entry.directory || (searchAttributes & nwc::SA_DIRECTORIES)) &&
           attributesShow(entry, searchAttributes);
}

// Caps instead of truncating: a file of 5 GB reports 0xFFFFFFFF, where a plain cast would report 1
// GB.
std::uint32_t clamp32(std::uint64_t value)
{
    return std::uint32_t(std::min<std::uint64_t>(value, 0xFFFFFFFFu));
}

// Fills the groups of fields the mask asks for; the others keep EntryInfo's defaults, so a caller
// can't tell an unrequested field from one that has the default value. The name space affects the
// name alone.
nwc::EntryInfo infoOf(const server::fs::Entry &entry, std::uint32_t volume, std::uint8_t nameSpace,
                      std::uint32_t mask)
{
    nwc::EntryInfo info;
    if (mask & nwc::IM_NAME)
        info.name = nameIn(entry, nameSpace).left(MaxNameLength);
    if (mask & nwc::IM_SPACE_ALLOCATED)
        info.spaceAllocated = clamp32(entry.allocated);
    if (mask & nwc::IM_ATTRIBUTES)
        info.attributes = entry.attributes;
    if (mask & nwc::IM_SIZE)
        info.dataStreamSize = clamp32(entry.size);
    // Rounds up to whole blocks: 0 bytes give 0, 1 and 4096 give 1, and 4097 give 2.
    if (mask & nwc::IM_TOTAL_SIZE) {
        // A server counts every stream of the entry in blocks of 4 KB, whatever the volume's
        // block size; a file's only stream here is its data.
        info.totalStreamSize = clamp32((entry.size + 4095) / 4096);
        info.numberOfStreams = entry.directory ? 0 : 1;
    }
    if (mask & nwc::IM_ARCHIVE) {
        info.archiveDate = entry.archiveDate;
        info.archiveTime = entry.archiveTime;
        info.archiverId = entry.archiver;
    }
    if (mask & nwc::IM_MODIFY) {
        info.modifyDate = entry.modifyDate;
        info.modifyTime = entry.modifyTime;
        info.modifierId = entry.modifier;
        info.lastAccessDate = entry.lastAccessDate;
    }
    if (mask & nwc::IM_CREATION) {
        info.creationDate = entry.creationDate;
        info.creationTime = entry.creationTime;
        info.creatorId = entry.creator;
    }
    // An entry whose long name is a DOS name may as well have been made by a DOS client.
    if (mask & nwc::IM_OWNING_NAMESPACE)
        info.NSCreator = entry.longName == entry.dosName ? nwc::NsDos : nwc::NsLong;
    // Both numbers are the same entry number, whichever name space was asked for.
    if (mask & nwc::IM_DIRECTORY) {
        info.dirEntNum = entry.entryNumber;
        info.DosDirNum = entry.entryNumber;
        info.volNumber = volume;
    }
    if (mask & nwc::IM_RIGHTS)
        info.inheritedRightsMask = entry.inheritedRightsMask;
    return info;
}

// The one name a scan pattern without wildcards matches; none for a pattern with them. A
// pattern ending in '.' asks for a name without an extension.
std::optional<QByteArray> literalName(const QByteArray &pattern)
{
    // No value means the folder must be read through; a value, even an empty one, means a single
    // lookup.
    if (pattern.contains('*') || pattern.contains('?'))
        return std::nullopt;
    if (!pattern.endsWith('.'))
        return pattern;
    // "README." gives "README". "A.TXT." asks for a name without an extension that has one, so it
    // gives an empty name, which literalEntry refuses, and the scan finds nothing.
    const QByteArray name = pattern.chopped(1);
    return name.contains('.') ? QByteArray() : name;
}

// How a call that answers infoMask of an entry in nameSpace looks the entry up: its DOS name
// is read only where the answer names it. Whether the DOS name is the long name is known
// without it: a name made for an item is never the item's long name.
server::fs::DosName namesInDos(std::uint8_t nameSpace, std::uint32_t infoMask)
{
    // Asking for the DOS name when the answer does not carry it would cost work for nothing, so
    // that case settles for WhenCheap.
    return nameSpace == nwc::NsDos && (infoMask & nwc::IM_NAME) ? server::fs::DosName::Named
                                                                : server::fs::DosName::WhenCheap;
}

// Both slashes separate components in a caller's path; the store's own paths are split at the
// backslash.
bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Splits off the last component: "SYS:A\NEW" -> "SYS:A", "NEW"; "SYS:NEW" -> "SYS:", "NEW";
// "NEW" -> "" (the handle's directory), "NEW".
std::pair<QByteArray, QByteArray> splitLast(const QByteArray &path)
{
    // Walks back to just behind the last separator or colon. For "SYS:A\NEW" it stops at 6, for
    // "SYS:NEW" at 4, and for "NEW" at 0.
    qsizetype cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1]) && path[cut - 1] != ':')
        --cut;
    QByteArray parent = path.left(cut);
    // One separator is dropped from the parent, but a colon stays, because "SYS" without it would
    // no longer name a volume. A path that ends in a separator or colon gives an empty last
    // component, which the callers refuse.
    if (!parent.isEmpty() && isSeparator(parent.back()))
        parent.chop(1);
    return {parent, path.mid(cut)};
}

// The full volume path of location with every component in the name space.
QByteArray pathIn(db::Database &db, const server::fs::Location &location, std::uint8_t nameSpace)
{
    QByteArray out = server::toOem(location.volume.name) + ':';
    // Grows by one component per round, since each directory on the way has to be looked up for
    // its name in the other name space: for A\B\C the lookups are A, A\B and A\B\C.
    QString prefix;
    for (const QString &component : location.path.split(u'\\', Qt::SkipEmptyParts)) {
        prefix = prefix.isEmpty() ? component : prefix + u'\\' + component;
        const auto entry = server::fs::entry(db, server::fs::Location{location.volume, prefix});
        // An empty result can't be mistaken for a path, as even a volume root yields its name and
        // a colon.
        if (!entry)
            return {};
        // No backslash goes behind the colon, so the result reads SYS:A\B and not SYS:\A\B.
        if (!out.endsWith(':'))
            out += '\\';
        out += nameIn(*entry, nameSpace);
    }
    return out;
}

} // namespace

// Resolves handle, directory handle and path to an entry and runs f on it, all in one transaction
// of the given kind, so what f checks still holds when it changes something. A failure on the way
// is returned and f does not run; after that f's completion code is the call's. The dosName
// argument says how much trouble to take over the entry's DOS name.
nwc::Completion EntriesFacet::onEntry(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                      nwc::DirHandle dirHandle, const nwc::OemString &path,
                                      server::fs::Match match, const EntryCall &f,
                                      server::fs::DosName dosName)
{
    return state_.withServer(
        handle, kind,
        [&](db::Database &db, const server::conntable::Connection &c,
            const server::servers::Server &server) {
            server::fs::Location location;
            server::fs::Found found;
            // A completion code other than zero is a failure and ends the call. What locate
            // learned about the entry on its way is kept in found and passed to the read below.
            if (const nwc::Completion rc =
                    state_.locate(db, server, c.ref, dirHandle, path, match, location, &found))
                return rc;
            const auto entry = server::fs::entry(db, location, dosName, found);
            // The path can resolve and the entry still be absent, so this is tested apart from
            // locate.
            if (!entry)
                return InvalidPath;
            return f(db, c, server, location, *entry);
        });
}

nwc::Completion EntriesFacet::getNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                             const nwc::OemString &path, std::uint8_t srcNameSpace,
                                             std::uint8_t dstNameSpace,
                                             std::uint16_t searchAttributes, std::uint32_t infoMask,
                                             nwc::EntryInfo &info)
{
    return state_.run("getNSEntryInfo", [&] {
        const auto match = matchOf(srcNameSpace);
        // The destination is tested just for being a known name space; whether this volume has it
        // can't be told until the path is resolved, which the lambda does with carries.
        if (!match || !matchOf(dstNameSpace))
            return NameSpaceNotLoaded;
        return onEntry(
            handle, db::Transaction::Kind::Read, dirHandle, path, *match,
            [&](db::Database &, const server::conntable::Connection &,
                const server::servers::Server &, const server::fs::Location &location,
                const server::fs::Entry &entry) {
                // The search attributes apply after the path has resolved, so a hidden file that
                // the caller did not ask for looks the same as a path that names nothing.
                if (!lookupFinds(entry, location, dirHandle, path, searchAttributes))
                    return InvalidPath;
                if (!carries(location.volume, dstNameSpace))
                    return NameSpaceNotLoaded;
                // The path was matched in the source name space, and the name in the answer is in
                // the destination's.
                info = infoOf(entry, location.volume.number, dstNameSpace, infoMask);
                return Success;
            },
            namesInDos(dstNameSpace, infoMask));
    });
}

nwc::Completion EntriesFacet::getNSPath(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                        const nwc::OemString &path, nwc::PathKind kind,
                                        std::uint8_t srcNameSpace, std::uint8_t dstNameSpace,
                                        std::uint32_t capacity, nwc::OemString &result)
{
    return state_.run("getNSPath", [&] {
        const auto match = matchOf(srcNameSpace);
        // Both name spaces have to be known before the path is looked at; support by the volume
        // itself is tested once the location is there.
        if (!match || !matchOf(dstNameSpace))
            return NameSpaceNotLoaded;
        return onEntry(handle, db::Transaction::Kind::Read, dirHandle, path, *match,
                       [&](db::Database &db, const server::conntable::Connection &,
                           const server::servers::Server &, const server::fs::Location &location,
                           const server::fs::Entry &entry) {
                           if (!carries(location.volume, dstNameSpace))
                               return NameSpaceNotLoaded;
                           // A caller that says the path is a directory is refused when it turns
                           // out to be a file.
                           if (kind == nwc::PathKind::Directory && !entry.directory)
                               return InvalidPath;
                           // With PathKind::File a file yields the path of the directory it is in:
                           // SYS:A\F.TXT gives SYS:A. In the other cases the entry's own path is
                           // given.
                           const server::fs::Location directory =
                               kind == nwc::PathKind::File && !entry.directory ? parentOf(location)
                                                                               : location;
                           const QByteArray full = pathIn(db, directory, dstNameSpace);
                           if (full.isEmpty())
                               return InvalidPath;
                           // The capacity counts the path's bytes alone, so a path exactly that
                           // long still fits. Nothing is written when it does not: the result is
                           // refused, not cut.
                           if (full.size() > qsizetype(capacity))
                               return BufferTooSmall;
                           result = full;
                           return Success;
                       });
    });
}

// Translates the last component alone, where getNSPath translates the whole path. No search
// attributes are taken, so hidden entries and directories are answered too.
nwc::Completion EntriesFacet::getNameInNameSpace(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                 const nwc::OemString &path,
                                                 std::uint8_t srcNameSpace,
                                                 std::uint8_t dstNameSpace, std::uint32_t capacity,
                                                 nwc::OemString &name)
{
    return state_.run("getNameInNameSpace", [&] {
        const auto match = matchOf(srcNameSpace);
        if (!match || !matchOf(dstNameSpace))
            return NameSpaceNotLoaded;
        return onEntry(handle, db::Transaction::Kind::Read, dirHandle, path, *match,
                       [&](db::Database &, const server::conntable::Connection &,
                           const server::servers::Server &, const server::fs::Location &location,
                           const server::fs::Entry &entry) {
                           if (!carries(location.volume, dstNameSpace))
                               return NameSpaceNotLoaded;
                           const QByteArray found = nameIn(entry, dstNameSpace);
                           // As in getNSPath, a name equal to the capacity fits and a longer one
                           // is refused without touching the caller's variable.
                           if (found.size() > qsizetype(capacity))
                               return BufferTooSmall;
                           name = found;
                           return Success;
                       });
    });
}

// Finds the single entry a pattern without wildcards can mean. It answers false both for a name
// that isn't there and for an entry the scan must not show; the scan then ends as an empty one
// does.
bool EntriesFacet::literalEntry(db::Database &db, const server::servers::Server &server,
                                const server::fs::Location &directory, const QByteArray &name,
                                const EntryScan &scan, server::fs::Entry &entry)
{
    // These names would lead out of the folder, to the folder itself or to another volume when
    // resolved as a path, while a scan may show nothing but the folder's own children.
    if (name.isEmpty() || name == "." || name == ".." || name.contains('\\') ||
        name.contains('/') || name.contains(':'))
        return false;
    // The name is looked up in the scan's own name space, so a DOS scan does not find a file by
    // its long name.
    const server::fs::Match match =
        scan.nameSpace == nwc::NsDos ? server::fs::Match::Dos : server::fs::Match::Long;
    server::fs::Location location;
    if (server::fs::resolve(db, server, directory,
                            match == server::fs::Match::Dos ? platform::oemUpper(name) : name,
                            match, location, server::fs::BaseVolume::Current) != Success)
        return false;
    // The names a step answers are the scan's name space's.
    const auto found = server::fs::entry(db, location, namesInDos(scan.nameSpace, nwc::IM_NAME));
    // The same two tests that nextOf applies to a folder's children, so an entry found by its name
    // obeys the search attributes just as one found by reading does.
    if (!found || !scanShows(*found, scan.searchAttributes) ||
        !server::fs::wildcardMatch(scan.pattern, nameIn(*found, scan.nameSpace)))
        return false;
    entry = *found;
    return true;
}

// Hands out the next entry that passes the scan's filters, from the batch read ahead or, when that
// is used up, from the reader. With a null db it can serve the batch alone. False has several
// meanings: the scan may be over, or the reader may want preparing first, which nextRead tells
// apart.
bool EntriesFacet::nextOf(db::Database *db, EntryScan &scan, server::fs::Entry &entry)
{
    // A loop and not a single test, since the filter below can empty a whole batch and the next
    // one must then be read.
    while (scan.next == scan.ahead.size()) {
        // A scan for a literal name has no reader, so it ends here after its one entry. A reader
        // that wants preparing is left alone, because this code may be running inside a
        // transaction.
        if (!scan.reader || scan.reader->atEnd() || scan.reader->wantsPrepare() || !db)
            return false;
        scan.ahead = scan.reader->next(*db);
        scan.next = 0;
        // Filtering the batch on arrival leaves nothing but entries to hand out, so
        // scanNSEntryInfo can trust next < ahead.size() to mean that a step needs no read.
        scan.ahead.removeIf([&](const server::fs::Entry &child) {
            return !scanShows(child, scan.searchAttributes) ||
                   !server::fs::wildcardMatch(scan.pattern, nameIn(child, scan.nameSpace));
        });
    }
    // The entry may be moved out, since next goes past its slot and the batch is replaced before
    // next returns to 0.
    entry = std::move(scan.ahead[scan.next++]);
    return true;
}

// Alternates between preparing the reader outside the store and reading from it inside a
// transaction, until an entry turns up or the folder ends. It must not be called from within a
// transaction, as the waiting would then hold up others after all.
bool EntriesFacet::nextRead(EntryScan &scan, server::fs::Entry &entry)
{
    for (;;) {
        while (scan.reader && scan.reader->wantsPrepare())
            scan.reader->prepare();
        if (state_.lab.store().read([&](db::Database &db) { return nextOf(&db, scan, entry); }))
            return true;
        // nextOf came back empty: if the reader wants preparing again, go round once more,
        // otherwise there is nothing left.
        if (!scan.reader || !scan.reader->wantsPrepare())
            return false;
    }
}

// Opens a scan and finds its first entry. The scan is kept in the State only if there was one, so
// an empty folder leaves nothing behind. On success first holds the entry together with the three
// numbers the caller needs for the next step.
nwc::Completion EntriesFacet::startScan(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                        std::uint8_t nameSpace, std::uint16_t searchAttributes,
                                        const nwc::OemString &pattern, ScanStep &first)
{
    EntryScan scan;
    bool found = false;
    const nwc::Completion rc = state_.withServer(
        handle, db::Transaction::Kind::Read,
        [&](db::Database &db, const server::conntable::Connection &c,
            const server::servers::Server &server) {
            // A scan needs a directory handle of this connection; unlike in the path calls, 0 is
            // refused.
            if (dirHandle == 0 || !state_.dirHandle(c.ref, dirHandle))
                return BadDirectoryHandle;
            server::fs::Location directory;
            // An empty path stands for the handle's own directory.
            if (const nwc::Completion located = state_.locate(
                    db, server, c.ref, dirHandle, QByteArray(), server::fs::Match::Any, directory))
                return located;
            if (!carries(directory.volume, nameSpace))
                return NameSpaceNotLoaded;
            const auto entry = server::fs::entry(db, directory);
            if (!entry)
                return InvalidPath;
            scan.ref = c.ref;
            scan.dirHandle = dirHandle;
            scan.nameSpace = nameSpace;
            scan.volume = directory.volume.number;
            scan.dirBase = entry->entryNumber;
            scan.searchAttributes = searchAttributes;
            // From here on the pattern is never empty, so literalName does not take a missing
            // pattern for a name.
            scan.pattern = pattern.isEmpty() ? QByteArrayLiteral("*") : pattern;
            // Success with found still false: without the File Scan right the folder looks empty,
            // and the caller gets NoMoreOrHardware below and not an error about rights.
            if ((server::fs::effectiveRights(db, server, directory, userOf(c)) &
                 nwc::TR_FILE_SCAN) == 0)
                return Success;
            if (const std::optional<QByteArray> name = literalName(scan.pattern)) {
                // A name without wildcards is one entry at most: looked up as a server finds
                // a name, not by going through the folder.
                found = literalEntry(db, server, directory, *name, scan, first.entry);
                return Success;
            }
            // In the long name space, the pattern is tested on a file's name before the file
            // is looked at: most files of a scan for a mask are never looked at.
            server::fs::FolderReader::NameFilter files;
            // For a DOS scan the filter stays unset, and the pattern is tested in nextOf on the
            // entries read. The lambda takes a copy of the pattern because the reader outlives
            // this call, and the scan it belongs to is moved.
            if (nameSpace == nwc::NsLong)
                files = [pattern = scan.pattern](const QByteArray &name) {
                    return server::fs::wildcardMatch(pattern, name);
                };
            // The reader takes one kind of item, in line with scanShows, which accepts one kind as
            // well.
            scan.reader = std::make_unique<server::fs::FolderReader>(
                directory,
                (searchAttributes & nwc::SA_DIRECTORIES) ? server::fs::ItemKind::Directories
                                                         : server::fs::ItemKind::Files,
                std::move(files));
            // A long folder's reading waits outside the store's turn, for the others' sake.
            scan.reader->waitApart();
            // Tries for the first entry within the transaction already open, which spares a second
            // one when the reader has no need to prepare.
            found = nextOf(&db, scan, first.entry);
            return Success;
        });
    if (rc != Success)
        return rc;
    // Reached after the transaction has ended, which nextRead requires. Without the wantsPrepare
    // test, a folder that was read to its end would cost another transaction.
    if (!found && scan.reader && scan.reader->wantsPrepare())
        found = nextRead(scan, first.entry);
    if (!found)
        return NoMoreOrHardware;
    // These are copied before keepScan, since the scan is moved away there.
    first.nameSpace = scan.nameSpace;
    first.volume = scan.volume;
    first.dirBase = scan.dirBase;
    first.sequence = state_.keepScan(std::move(scan));
    return Success;
}

// One step of a folder scan. The first call, with StartSequence, fixes name space, attributes and
// pattern; later calls find the scan by connection, directory handle and sequence, and what they
// pass for attributes and pattern has no effect. The mask is taken anew on each step.
nwc::Completion EntriesFacet::scanNSEntryInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                              std::uint8_t nameSpace,
                                              std::uint16_t searchAttributes,
                                              nwc::SearchSequence &sequence,
                                              const nwc::OemString &pattern, std::uint32_t infoMask,
                                              nwc::EntryInfo &info)
{
    return state_.run("scanNSEntryInfo", [&] {
        if (!matchOf(nameSpace))
            return NameSpaceNotLoaded;
        ScanStep step;
        if (sequence.sequence == StartSequence) {
            if (const nwc::Completion rc =
                    startScan(handle, dirHandle, nameSpace, searchAttributes, pattern, step))
                return rc;
        } else {
            // A later step checks its handles without a transaction, so that handing out entries
            // already read does not touch the store.
            const auto ref = state_.refOf(handle);
            if (!ref)
                return InvalidConnection;
            if (!state_.hasDirHandle(*ref, dirHandle))
                return BadDirectoryHandle;
            // Taking the scan out of the State gives this thread sole use of its reader and batch;
            // a second call with the same sequence finds nothing to take.
            std::optional<EntryScan> scan = state_.takeScan(*ref, dirHandle, sequence.sequence);
            if (!scan)
                return NoMoreOrHardware;
            // Most steps hand out what the last read of the disk brought; a transaction for each
            // would cost a long listing more than the scan does. A scan that fails on the way is
            // over.
            const bool found = scan->next < scan->ahead.size() ? nextOf(nullptr, *scan, step.entry)
                                                               : nextRead(*scan, step.entry);
            // The scan was taken out and is not put back, so it ends here and its reader goes with
            // it.
            if (!found)
                return NoMoreOrHardware;
            // Read before the move in keepScan, which hands back the sequence for the next step.
            step.nameSpace = scan->nameSpace;
            step.volume = scan->volume;
            step.dirBase = scan->dirBase;
            step.sequence = state_.keepScan(std::move(*scan));
        }
        info = infoOf(step.entry, step.volume, step.nameSpace, infoMask);
        // The sequence is written on success alone. A caller has to pass back what it got here,
        // since the number can change from step to step.
        sequence.volume = step.volume;
        sequence.dirBase = step.dirBase;
        sequence.sequence = step.sequence;
        return Success;
    });
}

// Changes the attributes, dates, owners or other fields the mask selects, after the lookup, the
// rights and the open state have been checked in the same write transaction.
nwc::Completion EntriesFacet::modifyDosInfo(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                            const nwc::OemString &path, std::uint8_t nameSpace,
                                            std::uint16_t searchAttributes,
                                            std::uint32_t modifyMask,
                                            const nwc::ModifyDosInfo &info)
{
    return state_.run("modifyDosInfo", [&] {
        const auto match = matchOf(nameSpace);
        if (!match)
            return NameSpaceNotLoaded;
        return onEntry(
            handle, db::Transaction::Kind::Write, dirHandle, path, *match,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server, const server::fs::Location &location,
                const server::fs::Entry &entry) {
                // Applied before the rights, so an entry the search does not show is reported as
                // absent and not as forbidden.
                if (!lookupFinds(entry, location, dirHandle, path, searchAttributes))
                    return InvalidPath;
                const std::uint16_t rights =
                    server::fs::effectiveRights(db, server, location, userOf(c));
                // Whether the change is allowed depends on more than the rights: the fields
                // selected, their new values and the inherited rights mask in force go into the
                // decision.
                if (!server::fs::mayModify(modifyMask, info, entry.inheritedRightsMask, rights))
                    return NoModifyRights;
                // A file a connection holds open keeps what it has.
                if (!entry.directory && server::fs::isOpen(db, location))
                    return AccessDenied2;
                server::fs::modify(db, location, modifyMask, info);
                return Success;
            });
    });
}

nwc::Completion EntriesFacet::getEffectiveRights(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                 const nwc::OemString &path, std::uint16_t &rights)
{
    return state_.run("getEffectiveRights", [&] {
        return onEntry(
            handle, db::Transaction::Kind::Read, dirHandle, path, server::fs::Match::Any,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server, const server::fs::Location &location,
                const server::fs::Entry &) {
                // The user is needed twice, for the entry and for its parent.
                const nwc::ObjectId user = userOf(c);
                // Zero is not yet a refusal. A root has no parent that could show it, so there
                // zero refuses at once; elsewhere File Scan on the parent lets the call succeed.
                const std::uint16_t found = server::fs::effectiveRights(db, server, location, user);
                // Without a right on it the entry exists for the user only as far
                // as its parent lets the user see it.
                if (found == 0 && (location.isRoot() || (server::fs::effectiveRights(
                                                             db, server, parentOf(location), user) &
                                                         nwc::TR_FILE_SCAN) == 0))
                    return NoSearchRights;
                // Can be 0 with Success: the user sees the entry through its parent but has no
                // right on it.
                rights = found;
                return Success;
            },
            server::fs::DosName::WhenCheap);
    });
}

// Pages through an entry's trustees. iteration is an index into the list, which is read anew on
// each call, so a trustee added or removed between two calls can shift what the next batch holds.
nwc::Completion EntriesFacet::scanTrustees(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                           const nwc::OemString &path, std::uint32_t &iteration,
                                           nwc::TrusteeBatch &batch)
{
    return state_.run("scanTrustees", [&] {
        return onEntry(
            handle, db::Transaction::Kind::Read, dirHandle, path, server::fs::Match::Any,
            [&](db::Database &db, const server::conntable::Connection &,
                const server::servers::Server &, const server::fs::Location &location,
                const server::fs::Entry &entry) {
                const QList<server::fs::Trustee> all = server::fs::trustees(db, location);
                // Ends the paging, and is also the answer for an entry without trustees, since 0
                // >= 0 holds on the first call.
                if (iteration >= std::uint32_t(all.size()))
                    return InvalidPath;
                nwc::TrusteeBatch found;
                found.entryName = entry.longName;
                // The date goes in the upper 16 bits and the time in the lower: date 0x5A21 and
                // time 0x6000 give 0x5A216000.
                found.creationDateTime =
                    std::uint32_t(entry.creationDate) << 16 | entry.creationTime;
                found.ownerId = entry.creator;
                // mid stops at the end of the list, so the last batch may be short.
                for (const server::fs::Trustee &t :
                     all.mid(qsizetype(iteration), nwc::TrusteesPerBatch))
                    found.trustees.append(nwc::TrusteeSlot{t.object, t.rights});
                // Moves on by what was really handed out, not by the batch size, so the next call
                // starts right behind this batch or, after the last one, meets the end test above.
                iteration += std::uint32_t(found.trustees.size());
                found.sequence = iteration;
                batch = found;
                return Success;
            },
            server::fs::DosName::WhenCheap);
    });
}

// The common part of adding and deleting a trustee: it checks the caller's Access Control right on
// the entry and finds the present assignment, then lets f decide and change within the same write
// transaction. call is the name the State's run is given, so each of the two is known by its own.
nwc::Completion EntriesFacet::changeTrustee(const char *call, nwc::ConnHandle handle,
                                            nwc::DirHandle dirHandle, const nwc::OemString &path,
                                            nwc::ObjectId object, const TrusteeChange &f)
{
    return state_.run(call, [&] {
        return onEntry(
            handle, db::Transaction::Kind::Write, dirHandle, path, server::fs::Match::Any,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server, const server::fs::Location &location,
                const server::fs::Entry &) {
                const std::uint16_t held =
                    server::fs::effectiveRights(db, server, location, userOf(c));
                if ((held & nwc::TR_ACCESS_CONTROL) == 0)
                    return NoModifyRights;
                // Empty means no assignment, which is not the same as an assignment of zero
                // rights: deleteTrustee refuses the first and can remove the second.
                std::optional<std::uint16_t> before;
                for (const server::fs::Trustee &t : server::fs::trustees(db, location))
                    if (t.object == object)
                        before = t.rights;
                return f(db, location, before, held);
            },
            server::fs::DosName::WhenCheap);
    });
}

nwc::Completion EntriesFacet::addTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                         const nwc::OemString &path, nwc::ObjectId object,
                                         std::uint16_t rights)
{
    return changeTrustee(
        "addTrustee", handle, dirHandle, path, object,
        [&](db::Database &db, const server::fs::Location &location,
            std::optional<std::uint16_t> before, std::uint16_t held) {
            // Tested inside the change, so a bad path or a missing right is reported before an
            // object id of 0.
            if (object == 0)
                return InvalidParameter;
            // Access control gives every right but Supervisor: only a Supervisor gives it,
            // or takes it from an assignment that has it.
            if (!server::fs::mayAssign(before.value_or(0), rights & nwc::TR_ALL, held))
                return NoModifyRights;
            // The same mask as in the check above, so the rights stored are exactly those that
            // were checked; bits outside TR_ALL are dropped without an error.
            server::fs::setTrustee(db, location, object, rights & nwc::TR_ALL);
            return Success;
        });
}

nwc::Completion EntriesFacet::deleteTrustee(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                            const nwc::OemString &path, nwc::ObjectId object)
{
    return changeTrustee("deleteTrustee", handle, dirHandle, path, object,
                         [&](db::Database &db, const server::fs::Location &location,
                             std::optional<std::uint16_t> before, std::uint16_t held) {
                             // With nothing assigned there is nothing to delete, and the caller is
                             // told so and not given a Success.
                             if (!before)
                                 return RightsNotFound;
                             // Deleting counts as going from the present rights to 0, so the rule
                             // that guards Supervisor in addTrustee holds here too.
                             if (!server::fs::mayAssign(*before, 0, held))
                                 return NoModifyRights;
                             return server::fs::removeTrustee(db, location, object)
                                        ? Success
                                        : RightsNotFound;
                         });
}

nwc::Completion EntriesFacet::createDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                              const nwc::OemString &path, std::uint8_t)
{
    // The request's mask byte is not used: it has no room for Supervisor, so a new directory
    // starts with the full inherited rights mask, and a caller that wants another one sets it
    // with modifyDosInfo.
    return state_.run("createDirectory", [&] {
        // No structured binding: the lambda below captures the name, which clang before 16
        // refuses for a binding (and the fuzz targets are built with clang).
        const std::pair<QByteArray, QByteArray> split = splitLast(path);
        const QByteArray &parentPath = split.first;
        const QByteArray &name = split.second;
        // Refuses an empty path, "SYS:" and a path with a separator at its end, none of which says
        // what to create.
        if (name.isEmpty())
            return InvalidPath;
        // The entry looked up is the parent, since the new directory has none yet. A parent that
        // is missing therefore fails in onEntry with locate's answer.
        return onEntry(handle, db::Transaction::Kind::Write, dirHandle, parentPath,
                       server::fs::Match::Any,
                       [&](db::Database &db, const server::conntable::Connection &c,
                           const server::servers::Server &server,
                           const server::fs::Location &parent, const server::fs::Entry &entry) {
                           if (!entry.directory)
                               return InvalidPath;
                           // The server's own folder is refused by its name as well.
                           server::fs::Location taken;
                           // One answer is picked out, and it comes before the test for the Create
                           // right. Any other outcome, a name that already resolves included, goes
                           // on to the checks below.
                           if (resolvePath(db, server, parent, name, server::fs::Match::Any,
                                           taken) == NoSearchRights)
                               return NoSearchRights;
                           // The right is asked for on the parent, where the new entry goes.
                           if ((server::fs::effectiveRights(db, server, parent, userOf(c)) &
                                nwc::TR_CREATE) == 0)
                               return NoCreateRights;
                           return server::fs::createDirectory(db, parent, name, userOf(c),
                                                              state_.lab.clock().now());
                       });
    });
}

// Lists the limits that bear on a directory, from itself up to the volume root, each with the
// blocks in use below it.
nwc::Completion EntriesFacet::getDirSpaceLimits(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                QList<nwc::SpaceLimit> &limits)
{
    return state_.run("getDirSpaceLimits", [&] {
        if (dirHandle == 0)
            return BadDirectoryHandle;
        return onEntry(
            handle, db::Transaction::Kind::Read, dirHandle, QByteArray(), server::fs::Match::Any,
            [&](db::Database &db, const server::conntable::Connection &,
                const server::servers::Server &, const server::fs::Location &directory,
                const server::fs::Entry &entry) {
                // The directory itself, as level 0, is listed with or without a limit of its own;
                // NoSpaceLimit stands for none, because a stored 0 means unlimited.
                QList<nwc::SpaceLimit> found{
                    nwc::SpaceLimit{0, entry.spaceLimit != 0 ? entry.spaceLimit : nwc::NoSpaceLimit,
                                    server::fs::blocksInUse(db, directory)}};
                server::fs::Location at = directory;
                // Directories without a limit are left out, yet the level still counts them: from
                // A\B\C with a limit on A alone the list holds levels 0 and 2. Stopping at 255
                // keeps the level within its byte.
                for (unsigned level = 1; !at.isRoot() && level <= 255; ++level) {
                    at = parentOf(at);
                    const auto above = server::fs::entry(db, at);
                    if (above && above->spaceLimit != 0)
                        found.append(nwc::SpaceLimit{std::uint8_t(level), above->spaceLimit,
                                                     server::fs::blocksInUse(db, at)});
                }
                limits = found;
                return Success;
            });
    });
}

// Deletes one file, never a directory. It does not use onEntry, because a missing directory and a
// missing file have to give different answers and that takes two lookups.
nwc::Completion EntriesFacet::deleteNSEntry(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                            const nwc::OemString &path, std::uint8_t nameSpace,
                                            std::uint16_t searchAttributes)
{
    return state_.run("deleteNSEntry", [&] {
        const auto match = matchOf(nameSpace);
        if (!match)
            return NameSpaceNotLoaded;
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                // The directory must be there; a file that is not is no file found.
                const std::pair<QByteArray, QByteArray> split = splitLast(path);
                if (split.second.isEmpty())
                    return InvalidPath;
                server::fs::Location directory;
                // Just the outcome counts here: a directory that fails to resolve gives locate's
                // own code, while a failure of the full path below becomes NoMoreOrHardware.
                if (const nwc::Completion rc =
                        state_.locate(db, server, c.ref, dirHandle, split.first, *match, directory))
                    return rc;
                server::fs::Location location;
                server::fs::Found found;
                if (state_.locate(db, server, c.ref, dirHandle, path, *match, location, &found) !=
                    Success)
                    return NoMoreOrHardware;
                // The DOS name is asked for in full here, and the entry read is handed on to
                // deleteFile at the end.
                const auto entry =
                    server::fs::entry(db, location, server::fs::DosName::Named, found);
                // A directory, or a hidden or system file the caller did not ask for, is treated
                // like a file that does not exist.
                if (!entry || entry->directory || !attributesShow(*entry, searchAttributes))
                    return NoMoreOrHardware;
                // The order of the tests decides which answer a caller sees: a read-only file that
                // is open reports missing rights first, then ReadOnly, and FileInUse last.
                if ((server::fs::effectiveRights(db, server, location, userOf(c)) &
                     nwc::TR_ERASE) == 0)
                    return NoDeleteRights;
                // Either attribute is enough to refuse. A caller that wants the file gone has to
                // clear it first, with modifyDosInfo for example.
                if (entry->attributes & (nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT))
                    return ReadOnly;
                if (server::fs::isOpen(db, location))
                    return FileInUse;
                // Passes the user and the lab's own clock, not the system's, so that a test that
                // sets the clock gets the time it expects.
                return server::fs::deleteFile(db, location, userOf(c), state_.lab.clock().now(),
                                              &*entry);
            });
    });
}

nwc::Completion EntriesFacet::removeDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                              const nwc::OemString &path)
{
    return state_.run("removeDirectory", [&] {
        return onEntry(handle, db::Transaction::Kind::Write, dirHandle, path,
                       server::fs::Match::Any,
                       [&](db::Database &db, const server::conntable::Connection &c,
                           const server::servers::Server &server,
                           const server::fs::Location &location, const server::fs::Entry &entry) {
                           // A volume root resolves like a directory but can't be removed, so it
                           // is tested by itself.
                           if (location.isRoot() || !entry.directory)
                               return InvalidPath;
                           // The Erase right is asked for on the directory itself, not on its
                           // parent.
                           if ((server::fs::effectiveRights(db, server, location, userOf(c)) &
                                nwc::TR_ERASE) == 0)
                               return NoDeleteRights;
                           if (entry.attributes & (nwc::FA_READ_ONLY | nwc::FA_DELETE_INHIBIT))
                               return ReadOnly;
                           return server::fs::removeDirectory(db, location, userOf(c),
                                                              state_.lab.clock().now());
                       });
    });
}

// Renames a file, and can move it to another directory of the same volume. The source and the
// target each have their own directory handle, and both are resolved within one write transaction.
nwc::Completion EntriesFacet::renameFile(nwc::ConnHandle handle, nwc::DirHandle fromDir,
                                         const nwc::OemString &from, std::uint8_t searchAttributes,
                                         nwc::DirHandle toDir, const nwc::OemString &to)
{
    return state_.run("renameFile", [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                server::fs::Location location;
                // Whatever goes wrong in finding the source counts as no file found, whereas the
                // target below reports locate's own code.
                if (state_.locate(db, server, c.ref, fromDir, from, server::fs::Match::Any,
                                  location) != Success ||
                    location.isRoot())
                    return NoMoreOrHardware;
                const auto entry = server::fs::entry(db, location);
                if (!entry || entry->directory || !attributesShow(*entry, searchAttributes))
                    return NoMoreOrHardware;
                // The target is split because its last component need not exist yet; its directory
                // must.
                const std::pair<QByteArray, QByteArray> split = splitLast(to);
                if (split.second.isEmpty())
                    return InvalidPath;
                server::fs::Location target;
                if (const nwc::Completion rc = state_.locate(db, server, c.ref, toDir, split.first,
                                                             server::fs::Match::Any, target))
                    return rc;
                // Entries can't be carried from one volume to another by a rename.
                if (target.volume.key != location.volume.key)
                    return InvalidPath;
                // The Modify right is asked for on the source. A missing right and a
                // RENAME_INHIBIT attribute give the same answer, so a caller can't tell them
                // apart.
                if ((server::fs::effectiveRights(db, server, location, userOf(c)) &
                     nwc::TR_MODIFY) == 0 ||
                    (entry->attributes & nwc::FA_RENAME_INHIBIT))
                    return NoRenameRights;
                return server::fs::renameEntry(db, location, target, split.second);
            });
    });
}

// Gives a directory another name in the place where it is; moving it is not possible with this
// call.
nwc::Completion EntriesFacet::renameDirectory(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                              const nwc::OemString &path,
                                              const nwc::OemString &newName)
{
    return state_.run("renameDirectory", [&] {
        return state_.withServer(
            handle, db::Transaction::Kind::Write,
            [&](db::Database &db, const server::conntable::Connection &c,
                const server::servers::Server &server) {
                server::fs::Location location;
                // The root is refused as well: it has no parent in which it could be renamed.
                if (state_.locate(db, server, c.ref, dirHandle, path, server::fs::Match::Any,
                                  location) != Success ||
                    location.isRoot())
                    return NoSuchDirectory;
                const auto entry = server::fs::entry(db, location);
                if (!entry || !entry->directory)
                    return NoSuchDirectory;
                // The new name must be a single component. "B\C" or "SYS:B" would name another
                // place, but the rename below is tied to the present parent.
                if (newName.isEmpty() || newName.contains('\\') || newName.contains('/') ||
                    newName.contains(':'))
                    return InvalidPath;
                if ((server::fs::effectiveRights(db, server, location, userOf(c)) &
                     nwc::TR_MODIFY) == 0 ||
                    (entry->attributes & nwc::FA_RENAME_INHIBIT))
                    return NoRenameRights;
                return server::fs::renameEntry(db, location, parentOf(location), newName);
            });
    });
}

// The common entry of the calls on deleted files: it resolves the handle's directory, checks that
// the user has right on it, answering refusal if not, and runs f in the same transaction. These
// calls take no path, so the handle alone says which directory is meant.
nwc::Completion EntriesFacet::onDeletedFiles(nwc::ConnHandle handle, db::Transaction::Kind kind,
                                             nwc::DirHandle dirHandle, std::uint16_t right,
                                             nwc::Completion refusal, const DeletedCall &f)
{
    // With no handle and no path, nothing would name a directory.
    if (dirHandle == 0)
        return BadDirectoryHandle;
    return onEntry(handle, kind, dirHandle, QByteArray(), server::fs::Match::Any,
                   [&](db::Database &db, const server::conntable::Connection &c,
                       const server::servers::Server &server, const server::fs::Location &folder,
                       const server::fs::Entry &entry) {
                       if (!entry.directory)
                           return InvalidPath;
                       // The right is tested on the folder and not on the deleted file; each
                       // caller brings the right it needs and the answer that goes with it.
                       if ((server::fs::effectiveRights(db, server, folder, userOf(c)) & right) ==
                           0)
                           return refusal;
                       return f(db, c, folder, entry);
                   });
}

nwc::Completion EntriesFacet::scanDeletedFiles(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                               std::uint32_t &iteration, std::uint32_t &volume,
                                               std::uint32_t &dirBase, QByteArray &record)
{
    return state_.run("scanDeletedFiles", [&] {
        return onDeletedFiles(
            handle, db::Transaction::Kind::Read, dirHandle, nwc::TR_FILE_SCAN, NoSearchRights,
            [&](db::Database &db, const server::conntable::Connection &,
                const server::fs::Location &folder, const server::fs::Entry &entry) {
                // The row's key is the file's sequence: keys only grow, so a scan goes on
                // from where it was whatever went meanwhile.
                const std::optional<std::int64_t> after =
                    iteration == StartSequence ? std::nullopt
                                               : std::optional<std::int64_t>(iteration);
                // Asks for the first deleted file behind the given key, or the first of all when
                // the scan starts.
                const auto found = server::fs::nextDeletedFile(db, folder, after);
                if (!found)
                    return NoMoreOrHardware;
                const server::fs::Entry &e = found->entry;
                const QByteArray name =
                    (folder.volume.longNameSpace ? e.longName : e.dosName).left(MaxNameLength);
                // Zero-filled, so the bytes behind a short name and any field not written below
                // are 0.
                QByteArray out(nwc::DeletedRecordSize, '\0');
                // The record's numbers are little-endian at fixed offsets, whatever the host's
                // order is.
                auto put32 = [&out](qsizetype at, std::uint32_t value) {
                    qToLittleEndian(value, out.data() + at);
                };
                // Fits in the byte because the name was cut to 255 above. The record has no other
                // mark for the name's end that could be relied on at full length.
                out[nwc::DR_NameLength] = char(name.size());
                std::copy(name.begin(), name.end(), out.begin() + nwc::DR_Name);
                put32(nwc::DR_CreationDateTime,
                      std::uint32_t(e.creationDate) << 16 | e.creationTime);
                put32(nwc::DR_OwnerId, e.creator);
                // Capped so that the number stays positive when read as a signed 32-bit value: a
                // file of 3 GB reports 2147483647.
                put32(nwc::DR_Size, std::uint32_t(std::min<std::uint64_t>(e.size, 0x7FFFFFFF)));
                put32(nwc::DR_DeletedDateTime,
                      std::uint32_t(found->deletedDate) << 16 | found->deletedTime);
                put32(nwc::DR_DeletorId, found->deletor);
                record = out;
                // The key serves twice: passed back here it continues the scan, and passed as the
                // sequence to purge or recover, with volume and dirBase, it names this file.
                iteration = std::uint32_t(found->key);
                volume = std::uint32_t(folder.volume.number);
                dirBase = entry.entryNumber;
                return Success;
            });
    });
}

namespace {

// The deleted file a purge or a salvage names: its sequence in the directory that volume and
// dirBase name, which must be the handle's.
std::optional<std::int64_t> deletedKey(db::Database &db, const server::fs::Location &folder,
                                       const server::fs::Entry &entry, std::uint32_t sequence,
                                       std::uint32_t volume, std::uint32_t dirBase)
{
    // Volume and directory must agree with the handle's folder, so a sequence from the scan of
    // another folder is refused and does not reach a file elsewhere.
    if (volume != std::uint32_t(folder.volume.number) || dirBase != entry.entryNumber ||
        !server::fs::deletedFile(db, folder, std::int64_t(sequence)))
        return std::nullopt;
    return std::int64_t(sequence);
}

} // namespace

// The name a caller passes along with the sequence is the record's, for the caller's own use:
// the sequence alone names the file, as it does on a server.
nwc::Completion EntriesFacet::purgeDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                               std::uint32_t sequence, std::uint32_t volume,
                                               std::uint32_t dirBase, const nwc::OemString &)
{
    return state_.run("purgeDeletedFile", [&] {
        return onDeletedFiles(
            handle, db::Transaction::Kind::Write, dirHandle, nwc::TR_ERASE, NoDeleteRights,
            [&](db::Database &db, const server::conntable::Connection &,
                const server::fs::Location &folder, const server::fs::Entry &entry) {
                const auto key = deletedKey(db, folder, entry, sequence, volume, dirBase);
                // A sequence that does not fit the folder and a purge that finds nothing to remove
                // give the same answer, so purging a file twice reports NoMoreOrHardware the
                // second time.
                if (!key || !server::fs::purgeDeletedFile(db, folder.volume, *key))
                    return NoMoreOrHardware;
                return Success;
            });
    });
}

nwc::Completion EntriesFacet::recoverDeletedFile(nwc::ConnHandle handle, nwc::DirHandle dirHandle,
                                                 std::uint32_t sequence, std::uint32_t volume,
                                                 std::uint32_t dirBase, const nwc::OemString &,
                                                 const nwc::OemString &newName)
{
    return state_.run("recoverDeletedFile", [&] {
        return onDeletedFiles(
            handle, db::Transaction::Kind::Write, dirHandle, nwc::TR_CREATE, NoCreateRights,
            [&](db::Database &db, const server::conntable::Connection &,
                const server::fs::Location &folder, const server::fs::Entry &entry) {
                // Found in the same write transaction as the recovery, so the file can't be purged
                // in between. The caller needs Create on the folder, since a file comes back into
                // it, where a purge needs Erase.
                const auto key = deletedKey(db, folder, entry, sequence, volume, dirBase);
                if (!key)
                    return NoMoreOrHardware;
                return server::fs::recoverDeletedFile(db, folder, *key, newName);
            });
    });
}

} // namespace lab::client

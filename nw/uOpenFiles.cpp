/*
 * Lists the open files, locks and semaphores of a server as lines of text, and renames files and
 * directories. The scans work alike: a 16-bit iteration handle starts at 0, the server moves it
 * on, and Advanced decides after each reply whether asking again makes sense. Functions that take
 * a connection reference open a handle for the length of the call, while those that take a handle
 * use the caller's. Paths stay in the server's OEM bytes for the calls and are converted only for
 * display.
 */
#include "nw/uOpenFiles.h"

#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <QtCore/QCoreApplication>

namespace nw {

namespace {

// Process-wide and atomic, so that threads can read and switch it without a lock. The scans below
// do not consult it themselves.
std::atomic<bool> GIncludeServerFiles{false};

constexpr std::uint8_t NameSpaceDos = 0;
constexpr std::uint8_t NameSpaceLong = 4;
// Scans of one file's locks stop here, so that the locks window stays usable.
constexpr int MaxFileLockLines = 1000;
// A reply of a file's locks claiming more records than a reply holds is not believed.
constexpr int MaxLocksPerReply = 32;
// Search attributes of a file rename: hidden and system files are found too.
constexpr std::uint8_t RenameSearchAttributes = 6;

nwc::ServerConnections &Server()
{
    return NWClient().serverConnections();
}

// Only the digits are upper-cased, the prefix is not: 5 gives "0x05" and 171 gives "0xAB".
QString Hex2(std::uint8_t value)
{
    return QStringLiteral("0x") + QString::number(value, 16).rightJustified(2, u'0').toUpper();
}

// The path of one open file as the page shows it, or empty when it cannot be named or the
// masks refuse it.
QString OpenFileShownPath(nwc::ConnHandle handle, const nwc::OpenFileEntry &entry,
                          const std::optional<QString> &masks)
{
    QByteArray path = GetOpenFilePath(handle, entry.volumeNumber, entry.dirEntry, entry.name);
    // The long name replaces the path before the masks are applied, so with the option on the
    // masks are matched against the name the user sees.
    if (!path.isEmpty() && CB_ShowLongFileNames())
        path = GetLongFileName(handle, path);
    const QString shown = OemToAnsiStr(path);
    // Absent masks let every path through. The empty test comes first, so a file that could not be
    // named is never matched.
    if (shown.isEmpty() || (masks && !MatchesPathMasks(shown, *masks)))
        return {};
    return shown;
}

// Success when the scan came to its end (or the number holds no connection); else the code
// that cut it short.
template <typename Line>
nwc::Completion ScanConnOpenFiles(nwc::ConnHandle handle, std::uint32_t connNo,
                                  const std::optional<QString> &masks, Line line)
{
    // The scan call updates this by reference; the copy taken before each call is what shows
    // whether the server moved on.
    std::uint16_t iteration = 0;
    for (;;) {
        nwc::OpenFileEntry entry;
        const std::uint16_t asked = iteration;
        const nwc::Completion rc = Server().scanOpenFiles(handle, connNo, iteration, entry);
        if (rc == nwc::cc::NoMoreOrHardware || rc == nwc::cc::BadStationNumber)
            return nwc::cc::Success;
        if (rc != nwc::cc::Success)
            return rc;
        // Reaching the end mark is a normal finish, and that reply gives no line. A handle that
        // did not move is reported as InvalidParameter, so the caller learns that the list is
        // incomplete.
        if (!Advanced(asked, iteration))
            return iteration == nwc::IterationEnd ? nwc::cc::Success : nwc::cc::InvalidParameter;
        // The iteration has already moved on here, so dropping this entry cannot make the loop ask
        // for it again. Exceptions of other types still leave the scan.
        try {
            if (const QString path = OpenFileShownPath(handle, entry, masks); !path.isEmpty())
                line(path, entry);
        } catch (const Exception &) {
            // One file that cannot be named costs its line only.
        }
    }
}

} // namespace

bool Advanced(std::uint16_t asked, std::uint16_t answered)
{
    // A server that hands the same handle back would answer the same entry for ever.
    return answered != nwc::IterationEnd && answered != asked;
}

bool IncludeServerFiles()
{
    return GIncludeServerFiles.load();
}

// Answers the former setting, so a caller can put it back later.
bool SetIncludeServerFiles(bool on)
{
    return GIncludeServerFiles.exchange(on);
}

// The low two bits are the access held, the next two the access denied to others, and bits 0x10 to
// 0x40 the status. For example 0x0B gives "(Read/Write)  Deny:(Write)", and 0 gives "()".
QString AccessText(std::uint8_t access)
{
    auto pair = [](bool read, bool write) {
        QString text;
        if (read)
            text += QStringLiteral("Read");
        if (read && write)
            text += u'/';
        if (write)
            text += QStringLiteral("Write");
        return text;
    };
    QString text = u'(' + pair(access & 0x01, access & 0x02) + u')';
    if (access & 0x0C)
        text += QStringLiteral("  Deny:(") + pair(access & 0x04, access & 0x08) + u')';
    if (access & 0x70) {
        text += QStringLiteral(" Status:");
        if (access & 0x10)
            text += QStringLiteral(" Detached");
        if (access & 0x20)
            text += QStringLiteral(" TTS Hold Det.");
        if (access & 0x40)
            text += QStringLiteral(" TTS Hold Open");
    }
    return text;
}

// The flag chooses the first word and the type adds a part that begins with a comma: 0xFE with
// type 1 gives "Lock, Open Locked". With any other flag the text starts at the comma. The type is
// compared as a whole value, not bit by bit, so 5 is "Open Normal" and not a mix of 4 and 1.
QString LockText(std::uint8_t lockType, std::uint8_t lockFlag)
{
    QString text = lockFlag == 0xFE   ? QStringLiteral("Lock")
                   : lockFlag == 0xFF ? QStringLiteral("Share")
                                      : QString();
    switch (lockType) {
    case 1:
        text += QStringLiteral(", Open Locked");
        break;
    case 2:
        text += QStringLiteral(", Open Shareable");
        break;
    case 4:
        text += QStringLiteral(", Logged");
        break;
    case 5:
        text += QStringLiteral(", Open Normal");
        break;
    case 65:
        text += QStringLiteral(", TTS Holding");
        break;
    case 128:
        text += QStringLiteral(", Transaction Flag Set");
        break;
    default:
        break;
    }
    return text;
}

// Each word brings its own leading space, so the result can follow the hex value directly; 0x05
// gives " Exclusive Logged". No known bit gives an empty text.
QString LogicalLockFlags(std::uint8_t status)
{
    QString text;
    if (status & 0x01)
        text += QStringLiteral(" Exclusive");
    if (status & 0x02)
        text += QStringLiteral(" Shareable");
    if (status & 0x04)
        text += QStringLiteral(" Logged");
    if (status & 0x40)
        text += QStringLiteral(" TTS Holding");
    if (status & 0x20)
        text += QStringLiteral(" TTS Transaction");
    return text;
}

// Reads the byte as bits, unlike LockText: 0x41 gives " Exclusive TTS". A bit without a word here
// still shows in the hex value that the caller prints in front.
QString PhysicalLockFlags(std::uint8_t lockType)
{
    QString text;
    if (lockType & 0x01)
        text += QStringLiteral(" Exclusive");
    if (lockType & 0x02)
        text += QStringLiteral(" Shareable");
    if (lockType & 0x04)
        text += QStringLiteral(" Logged");
    if (lockType & 0x40)
        text += QStringLiteral(" TTS");
    return text;
}

// Joins the volume name and the path components of a directory entry. Volume "SYS" with components
// "PUB" and "A.TXT" becomes "SYS:PUB\A.TXT". Any failed call gives an empty path, which the scan
// above takes as a file to skip.
QByteArray GetOpenFilePath(nwc::ConnHandle handle, std::uint8_t volumeNumber,
                           std::uint32_t dirEntry, const QByteArray &fileName)
{
    QByteArray volume;
    if (NWClient().volumes().getVolumeName(handle, volumeNumber, volume) != nwc::cc::Success)
        return {};
    QByteArray components;
    nwc::Completion code =
        Server().getPathFromDirEntry(handle, volumeNumber, dirEntry, NameSpaceDos, components);
    // An entry without a valid DOS path is asked for again in the long name space. The buffer is
    // emptied first, so nothing from the failed attempt gets into the path.
    if (code == nwc::cc::InvalidPath) {
        components.clear();
        code =
            Server().getPathFromDirEntry(handle, volumeNumber, dirEntry, NameSpaceLong, components);
    }
    if (code != nwc::cc::Success)
        return {};

    QByteArray path = volume;
    bool first = true;
    for (qsizetype at = 0; at < components.size();) {
        // Each component is a length byte followed by that many characters. The cast matters where
        // char is signed: a length above 127 would otherwise turn negative and move the position
        // backwards.
        const int length = std::uint8_t(components.at(at));
        // A zero length, a length byte with nothing behind it, or a component starting with a zero
        // byte ends the path. A length reaching past the reply is harmless, as mid() stops at its
        // end.
        if (length == 0 || at + 1 >= components.size() || components.at(at + 1) == '\0')
            break;
        path += first ? ':' : '\\';
        path += components.mid(at + 1, length);
        first = false;
        at += 1 + length;
    }
    // The reply may carry components behind the file's own name: they go.
    if (!fileName.isEmpty() && path.size() >= fileName.size()) {
        // The last match is taken because a directory may bear the same name as the file. When the
        // name is not found, the path stays whole.
        const qsizetype found = path.lastIndexOf(fileName);
        if (found > 0)
            path.truncate(found + fileName.size());
    }
    return path;
}

// Appends to list without clearing it. If the scan is cut short, the lines found so far remain and
// the answered code tells why.
nwc::Completion GetConnOpenFiles(nwc::ConnHandle handle, QStringList &list, std::uint32_t connNo,
                                 const std::optional<QString> &masks)
{
    return ScanConnOpenFiles(
        handle, connNo, masks,
        [&](const QString &path, const nwc::OpenFileEntry &) { list << path; });
}

// Gives lines such as "SYS:A.TXT - (Read) Lock, Open Locked". The scan's code is not passed on, so
// a scan cut short shows only as fewer lines.
void GetConnOpenFileDetails(nwc::ConnHandle handle, QStringList &list, std::uint32_t connNo,
                            const std::optional<QString> &masks)
{
    ScanConnOpenFiles(handle, connNo, masks,
                      [&](const QString &path, const nwc::OpenFileEntry &entry) {
                          list << path + QStringLiteral(" - ") + AccessText(entry.accessControl) +
                                      u' ' + LockText(entry.lockType, entry.lockFlag);
                      });
}

namespace {

// Runs scan(handle, iteration) while it succeeds and the handle has not come back at the end;
// each entry it answers gives one line.
template <typename Scan> bool ListConnItems(nwc::ConnRef ref, QStringList &list, Scan scan)
{
    // Cleared before the handle is opened, so a failure leaves no lines from an earlier call.
    list.clear();
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    std::uint16_t iteration = 0;
    // All the work happens in the condition. asked holds the handle the last call started from,
    // and it is updated only after Advanced has compared the two.
    for (std::uint16_t asked = 0;
         scan(handle.Handle(), iteration, list) == nwc::cc::Success && Advanced(asked, iteration);
         asked = iteration) {
    }
    // False means no lines, whether the handle did not open, the first scan failed or there was
    // nothing to list.
    return !list.isEmpty();
}

} // namespace

bool GetConnLogicalLocks(nwc::ConnRef ref, std::uint32_t connNo, QStringList &list)
{
    return ListConnItems(
        ref, list, [&](nwc::ConnHandle handle, std::uint16_t &iteration, QStringList &lines) {
            nwc::LogicalLockEntry entry;
            const std::uint16_t asked = iteration;
            const nwc::Completion code =
                Server().scanLogicalLocks(handle, connNo, iteration, entry);
            // ListConnItems tests the handle only after this returns, so the same test is needed
            // here to keep the final reply from adding a line. A line reads like "NAME|3|0x05
            // Exclusive Logged".
            if (code == nwc::cc::Success && Advanced(asked, iteration)) {
                lines << OemToAnsiStr(entry.name) + u'|' + QString::number(entry.taskNumber) +
                             u'|' + Hex2(entry.lockStatus) + LogicalLockFlags(entry.lockStatus);
            }
            return code;
        });
}

bool GetConnSemaphores(nwc::ConnRef ref, std::uint32_t connNo, QStringList &list)
{
    return ListConnItems(
        ref, list, [&](nwc::ConnHandle handle, std::uint16_t &iteration, QStringList &lines) {
            // Lines hold name, task, value and open count, each closed by a bar, as in
            // "SEM|2|1|3|".
            nwc::SemaphoreEntry entry;
            const std::uint16_t asked = iteration;
            const nwc::Completion code = Server().scanSemaphores(handle, connNo, iteration, entry);
            if (code == nwc::cc::Success && Advanced(asked, iteration)) {
                // 16-bit fields print unsigned: a semaphore with tasks waiting shows 65535.
                lines << OemToAnsiStr(entry.name) + u'|' + QString::number(entry.taskNumber) +
                             u'|' + QStringLiteral("%1|%2|").arg(entry.value).arg(entry.openCount);
            }
            return code;
        });
}

bool GetConnPhysicalLocks(nwc::ConnRef ref, std::uint32_t connNo, const QByteArray &filePath,
                          QStringList &list)
{
    list.clear();
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    // With long names on, the caller's path is a long one and is turned into its DOS name for the
    // scan. The lines then show the DOS name too.
    const QByteArray path =
        CB_ShowLongFileNames() ? GetDosFileName(handle.Handle(), filePath) : filePath;
    const QString shown = OemToAnsiStr(path);
    std::uint16_t iteration = 0;
    for (;;) {
        nwc::PhysicalLockEntry entry;
        const std::uint16_t asked = iteration;
        // The call must come first: it updates iteration, which Advanced then compares with asked.
        if (Server().scanConnectionFileLocks(handle.Handle(), connNo, 0, path, 0, iteration,
                                             entry) != nwc::cc::Success ||
            !Advanced(asked, iteration))
            break;
        // The record bounds are printed as signed numbers, so 0xFFFFFFFF appears as -1.
        list << shown + u'|' + Hex2(entry.lockType) + PhysicalLockFlags(entry.lockType) +
                    QStringLiteral("|%1|%2|%3|")
                        .arg(entry.taskNumber)
                        .arg(std::int32_t(entry.recordStart))
                        .arg(std::int32_t(entry.recordEnd));
    }
    return !list.isEmpty();
}

bool GetFilePhysicalLocks(nwc::ConnRef ref, const QByteArray &filePath, QStringList &list)
{
    list.clear();
    // Keeps the directory part with its separator: for "SYS:_NETWARE\X" the cut is 12 and the
    // first 13 characters are compared. Without a separator both searches give -1 and the part is
    // empty. Files directly in that directory are refused before any handle is opened.
    const qsizetype cut = std::max(filePath.lastIndexOf('\\'), filePath.lastIndexOf(':'));
    if (filePath.left(cut + 1) == "SYS:_NETWARE\\")
        return false;
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    const QByteArray path =
        CB_ShowLongFileNames() ? GetDosFileName(handle.Handle(), filePath) : filePath;
    // The conversion to a DOS name can come back empty, and servers before 4.11 are not asked at
    // all.
    if (path.isEmpty() || !IsServerVersionAtLeast(ref, 4, 11))
        return false;
    std::uint16_t iteration = 0;
    for (;;) {
        nwc::FilePhysicalLocks reply;
        const std::uint16_t asked = iteration;
        // A reply with too many records is dropped whole and ends the scan, but lines from earlier
        // replies stay in the list.
        if (Server().scanFileLocks(handle.Handle(), 0, path, 0, iteration, reply) !=
                nwc::cc::Success ||
            reply.records.size() > MaxLocksPerReply)
            break;
        for (const nwc::FilePhysicalLock &lock : std::as_const(reply.records)) {
            const QString kind = lock.lockType == 0xFF   ? QStringLiteral("Share")
                                 : lock.lockType == 0xFE ? QStringLiteral("Lock")
                                                         : Hex2(lock.lockType);
            list << kind + QStringLiteral("|%1|%2|%3|%4|%5|%6|")
                               .arg(lock.connectionNumber)
                               .arg(lock.taskNumber)
                               .arg(lock.shareableLockCount)
                               .arg(std::int32_t(lock.recordStart))
                               .arg(std::int32_t(lock.recordEnd))
                               .arg(lock.loggedCount);
            // Tested after the line is added, so the list ends at 1001 lines at most.
            if (list.size() > MaxFileLockLines)
                return true;
        }
        // Here the records are added before the handle is tested, because the last reply can carry
        // records along with the end mark.
        if (!Advanced(asked, reply.nextRequest))
            break;
        iteration = reply.nextRequest;
    }
    return !list.isEmpty();
}

bool RenameNWFile(nwc::ConnRef ref, const QByteArray &oldPath, const QByteArray &newPath)
{
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    const nwc::Completion code = NWClient().entries().renameFile(
        handle.Handle(), 0, oldPath, RenameSearchAttributes, 0, newPath);
    // A zero code passes through; any other raises TNWException with the old path on its second
    // line and the code's text on the third. So false from this function means only that no handle
    // opened.
    CheckNWError(QCoreApplication::translate("uOpenFiles", "Unable to rename file\r%1")
                     .arg(OemToAnsiStr(oldPath)),
                 code);
    return true;
}

bool RenameNWDirectory(nwc::ConnRef ref, const QByteArray &dirPath, const QByteArray &newName)
{
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    // Unlike the file rename, a refusal raises nothing and leaves LastNWError unchanged; it looks
    // the same to the caller as a handle that did not open.
    return NWClient().entries().renameDirectory(handle.Handle(), 0, dirPath, newName) ==
           nwc::cc::Success;
}

} // namespace nw

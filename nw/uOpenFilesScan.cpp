// The scans of a server's open files that may take the agent's road, and the users of a file.
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/rpMonitor.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"
#include "nw/uVol.h"

namespace nw {

namespace {

// The highest connection number when the server will not say.
constexpr std::uint32_t DefaultMaxConnections = 255;

// The directory part of an open file's path as the filter compares it: up to and including
// the last '\' or ':', upper case, without a trailing '\'.
QString DirPartForFilter(const QString &path)
{
    // A path without either separator gives -1 twice, so the cut takes zero characters and the
    // directory is empty. For "SYS:PUBLIC\NET.EXE" the last '\' is at 10, eleven characters are
    // kept, and the result is "SYS:PUBLIC".
    const qsizetype cut = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u':'));
    QString dir = path.left(cut + 1).toUpper();
    // The colon stays: a file in the volume root, "SYS:A.TXT", compares as "SYS:".
    if (dir.endsWith(u'\\'))
        dir.chop(1);
    return dir;
}

} // namespace

TWalkResult ListServerOpenFiles(nwc::ConnHandle handle, QStringList &list,
                                const std::optional<QString> &dir, const std::atomic<bool> *stop,
                                const std::optional<QString> &masks)
{
    // The agent gets the directory in OEM form and applies directory and masks itself, so its
    // result is not filtered again here. When its scan does not open, control falls through to the
    // walk below.
    if (RP_ScanOpen()) {
        TScanOpenFilesProcess scan(ConnRefOfHandle(handle), dir ? AnsiToOemStr(*dir) : QByteArray(),
                                   masks.value_or(QString()), IncludeServerFiles(),
                                   CB_ShowLongFileNames());
        // Once the agent has the scan, the client's road is not tried after it.
        if (scan.IsOpen())
            return PollAndFetch(scan, stop, [&] { return scan.GetFiles(list); });
    }
    nwc::ServerInformation info;
    std::uint32_t last = DefaultMaxConnections;
    if (NWClient().serverConnections().getServerInformation(handle, info) == nwc::cc::Success)
        last = info.maxConnections;
    // Paths are gathered apart from list, so the directory filter below cannot remove lines the
    // caller already had there.
    QStringList found;
    TWalkResult end;
    // The bound is inclusive: connection maxConnections itself is asked too. The stop flag is
    // looked at once per connection, before the call.
    for (std::uint32_t number = IncludeServerFiles() ? 0 : 1; number <= last; ++number) {
        if (stop && stop->load()) {
            end = TWalkResult::Stopped();
            break;
        }
        // A nonzero code ends the walk, but what was found up to then still goes through the
        // filter and into list.
        if (const nwc::Completion cut = GetConnOpenFiles(handle, found, number, masks)) {
            end = TWalkResult::Failed(cut);
            break;
        }
    }
    // GetConnOpenFiles knows masks but no directory, so that choice is made here. The comparison
    // is exact and one side is upper case, hence the upper case asked of dir.
    if (dir) {
        found.removeIf([&](const QString &path) { return DirPartForFilter(path) != *dir; });
    }
    list.append(found);
    return end;
}

std::optional<TWalkResult> ListOpenFileDirsRemote(nwc::ConnRef ref,
                                                  const std::optional<QString> &masks,
                                                  QStringList &list, const std::atomic<bool> *stop,
                                                  int &fileCount)
{
    if (!RP_ScanOpen())
        return std::nullopt;
    TScanOpenFilesProcess scan(ref, QByteArray(), masks.value_or(QString()), IncludeServerFiles(),
                               CB_ShowLongFileNames());
    if (!scan.IsOpen())
        return std::nullopt;
    const TWalkResult end = PollAndFetch(scan, stop, [&] { return scan.GetDirectories(list); });
    // A stopped or failed walk leaves the caller's fileCount as it was.
    if (end.Whole())
        fileCount = scan.Count();
    return end;
}

void GetFileConnections(nwc::ConnHandle handle, QStringList &list, const QByteArray &filePath)
{
    const QByteArray path = CB_ShowLongFileNames() ? GetDosFileName(handle, filePath) : filePath;
    const bool nds = IsNDSConnHandle(handle);
    nwc::ServerConnections &server = NWClient().serverConnections();
    std::uint16_t iteration = 0;
    for (;;) {
        nwc::FileUserEntry entry;
        // The preset marks an answer that names no connection; such an entry is skipped below, and
        // the loop still ends because the iteration handle must have advanced.
        entry.connectionNumber = 0xFFFF;
        const std::uint16_t asked = iteration;
        if (server.scanConnectionsUsingFile(handle, 0, path, iteration, entry) !=
                nwc::cc::Success ||
            !Advanced(asked, iteration))
            break;
        const std::uint16_t number = entry.connectionNumber;
        if (number == 0xFFFF)
            continue;
        nwc::ConnectionInformation who;
        QByteArray name;
        if (server.getConnectionInformation(handle, number, who) == nwc::cc::Success) {
            name = who.objectName;
            // The directory name replaces the one already taken from the connection only when all
            // three conditions hold; otherwise objectName stays.
            if (nds && who.objectId != 0 &&
                server.getUserInformation(handle, number) == nwc::cc::Success)
                name = GetNDSObjectName(handle, who.objectId);
        } else {
            name = number == 0 ? QByteArray("SERVER") : QByteArray("??????");
        }
        const QString address = GetConnAddressText(handle, number, false, false);
        // The three texts go in by one arg call, so a '%' followed by a digit in a user name is
        // not taken for a placeholder. The address is appended outside the format for the same
        // effect.
        list << QStringLiteral("%1: %2 %3 %4")
                        .arg(number, 3)
                        .arg(OemToAnsiStr(name), AccessText(entry.accessControl),
                             LockText(entry.lockType, entry.lockFlag)) +
                    QStringLiteral(" - ") + address;
    }
}

} // namespace nw

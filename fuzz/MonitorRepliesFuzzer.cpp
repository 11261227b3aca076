// The agent's replies to the remote scans of open files and connections: statuses, pages of
// connection rows, lines and user ids, names by index and open paths. Whatever the agent
// answers, the requesters read no byte past a reply, take no more rows than a page was asked
// for or holds, end every fetch, and hand back only what they promise.
//
// An input is a script: a byte picks a reader (its value modulo the readers), and the readers
// take the agent's answers from the bytes after it (see ScriptedClient.h) until the script is
// used up. One reader decodes a page from the script's bytes directly.
#include "FuzzLab.h"
#include "ScriptedClient.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpMonitor.h"
#include "nw/uNameCache.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

// Polls as the callers do, a few times at most.
template <typename Process> void Poll(Process &process, Script &s)
{
    for (int polls = s.U8() % 4; polls > 0 && !process.Done() && process.LastError() == 0;
         --polls) {
        const std::int32_t count = process.Count();
        if (!process.PollStatus() && process.LastError() != 0)
            Check(process.Count() == count);
        Check(process.Count() >= 0);
    }
}

void Connections(nwc::ConnRef ref, Script &s)
{
    const bool unlicensed = s.U8() & 1;
    nw::TScanActiveConnsProcess process(ref, QString(), unlicensed, &nw::NameCache());
    if (!process.IsOpen())
        return;
    Poll(process, s);
    switch (s.U8() % 4) {
    case 0: {
        QList<nw::TConnInfoRec> rows;
        process.GetConnections(rows);
        for (const nw::TConnInfoRec &row : rows) {
            Check(row.BytesRead < (1ull << 48) && row.BytesWritten < (1ull << 48));
            Check(row.ObjectId != 0 || row.UserName == QStringLiteral("NOT LOGGED IN"));
        }
        break;
    }
    case 1: {
        QStringList lines;
        QList<int> markers;
        process.GetConnLines(lines, markers);
        Check(lines.size() == markers.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Check(markers.at(i) >= 0 && markers.at(i) <= 0x7F);
            Check(lines.at(i).size() >= 5 && lines.at(i).contains(QStringLiteral(": ")));
        }
        break;
    }
    case 2: {
        // Names of ids are the directory's, whatever it holds: only that they pair up.
        QStringList names;
        QList<std::uint32_t> ids;
        process.GetUserNames(names, ids);
        Check(names.size() == ids.size());
        break;
    }
    case 3: {
        QStringList names;
        QList<std::uint32_t> ids;
        process.GetUserNamesText(names, ids);
        Check(names.size() == ids.size() && names.size() <= process.Count());
        for (const QString &name : names)
            Check(!name.contains(QChar(0)) && name.size() < nw::ScanUserNameReplySize);
        break;
    }
    }
}

void OpenFiles(nwc::ConnRef ref, Script &s)
{
    const QByteArray dir = s.Chunk8();
    const bool serverFiles = s.U8() & 1;
    const bool longNames = s.U8() & 1;
    nw::TScanOpenFilesProcess process(ref, dir, QStringLiteral("*.*"), serverFiles, longNames);
    if (!process.IsOpen())
        return;
    Poll(process, s);
    QStringList paths;
    if (s.U8() & 1)
        process.GetFiles(paths);
    else
        process.GetDirectories(paths);
    Check(paths.size() <= std::max(process.Count(), 0));
    for (const QString &path : paths)
        Check(!path.contains(QChar(0)) && path.size() < nw::ScanPathReplySize);
}

void Page(Script &s)
{
    const std::uint32_t start = s.U32();
    const std::uint32_t pageSize = s.U8();
    const std::uint32_t rowSize = 1 + s.U8() % 64;
    const QByteArray reply = s.Chunk16();
    if (const auto page = nw::ReadScanPage(reply, start, pageSize, rowSize)) {
        Check(page->Rows <= pageSize);
        Check(page->Data.size() == qsizetype(page->Rows) * rowSize);
        Check(page->Data.size() + 8 <= reply.size());
        Check(page->Advances == (page->Next > start));
    } else {
        Check(reply.size() < 8);
    }
    if (const auto status = nw::ReadScanStatus(reply))
        Check(reply.size() >= nw::ScanStatusReplySize && status->Count >= 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    InstalledScriptedClient();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script s(data, size);
    InstalledScriptedClient().SetScript(&s);
    nw::ClearNCPExtensionCache();
    nw::ClearNameCache();
    nw::SetConsolePrivileges(true);
    const nwc::ConnRef fs1 = TheLab().Fs1;

    while (!s.Empty()) {
        switch (s.U8() % 3) {
        case 0:
            Connections(fs1, s);
            break;
        case 1:
            OpenFiles(fs1, s);
            break;
        case 2:
            Page(s);
            break;
        }
    }
    InstalledScriptedClient().SetScript(nullptr);
    return 0;
}

// The open parameters and sub-calls of the agent's scans of open files and active connections
// come from any workstation: whatever they hold, the agent reads no byte past them, takes
// exactly the texts they declare, and answers within each sub-call's reply room, with nothing
// beside a code that is not success.
//
// An input: u8 flags (bit 0 the connection scan, else the open files; bit 1 an NDS server), u16
// length and that many bytes of open parameters (cut to what is left), then calls, each: u8
// sub-code, u8 steps to move the walk on first, u16 length and that many bytes of data. The
// scan reads tables of a few connections and files that the input does not change.
#include "lab/agents/ScanProcedures.h"
#include "nwclient/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lab::agents;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

ScanTables tables(bool nds)
{
    ScanTables t;
    t.nds = nds;
    for (std::uint32_t n = 0; n < 30; ++n) {
        ScanConnection c;
        c.number = n;
        c.status = n % 3 == 0 ? 0 : ConnLicensed;
        c.userId = n % 2 ? 0x100 + n % 5 : 0;
        c.bytesRead = ~std::uint64_t(0);
        c.inactiveMinutes = 0xFFFFFFFF;
        t.connections.append(c);
        ScanOpenFile f;
        f.connection = n % 4;
        f.dosPath = "SYS:DIR" + QByteArray::number(n % 6) + "\\F" + QByteArray::number(n) + ".TXT";
        f.longPath = n % 7 ? f.dosPath.toLower() : "SYS:" + QByteArray(600, 'L');
        t.openFiles.append(f);
    }
    for (nwc::ObjectId id = 0x100; id < 0x104; ++id)
        t.userNames.insert(id, "USER" + QByteArray::number(id));
    return t;
}

qsizetype room(bool connections, std::uint32_t subCode)
{
    if (subCode == ScanProcedure::StatusCall)
        return ScanProcedure::StatusSize;
    if (!connections)
        return OpenFilesScan::PathReplySize;
    switch (subCode) {
    case ConnectionsScan::UserNameCall:
        return ConnectionsScan::UserNameReplySize;
    case ConnectionsScan::RowsCall:
        return 8 + 20 * ConnectionsScan::RowSize;
    case ConnectionsScan::LinesCall:
        return 8 + 20 * ConnectionsScan::LineSize;
    default:
        return 8 + 100 * 4;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    nwc::ByteReader script(QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                   static_cast<qsizetype>(size)));
    const std::uint8_t flags = script.u8();
    const bool connections = (flags & 1) != 0;
    const qsizetype length = script.u16();
    // A copy of its own, so that a read past the parameters is a read past an allocation.
    const QByteArray params = script.bytes(std::min(length, script.remaining()));
    if (!script.ok())
        return 0;

    if (const auto p = parseOpenFilesScanParams(params)) {
        check(p->directory.size() + p->masks.size() + 14 == params.size());
        check(p->directory.size() + p->masks.size() < ScanTextLimit);
    }
    if (const auto p = parseConnectionsScanParams(params)) {
        check(p->filter.size() + p->nameContext.size() + 6 == params.size());
        check(p->filter.size() + p->nameContext.size() < ScanTextLimit);
    }

    OpenContext context;
    context.procedureCode = connections ? ConnectionsScanCode : OpenFilesScanCode;
    const ScanTables given = tables((flags & 2) != 0);
    const ScanSource source = [&given](const ScanQuery &, ScanTables &out) {
        out = given;
        return nwc::cc::Success;
    };
    std::unique_ptr<RemoteProcedure> scan = connections
                                                ? ConnectionsScan::make(context, params, source)
                                                : OpenFilesScan::make(context, params, source);
    if (!scan)
        return 0;
    check(scan->refusal() == nwc::cc::Success);

    while (script.remaining() >= 4) {
        const std::uint32_t subCode = script.u8();
        scan->advance(script.u8());
        const qsizetype dataLength = script.u16();
        const QByteArray callData = script.bytes(std::min(dataLength, script.remaining()));
        QByteArray reply("left over");
        const nwc::Completion rc = scan->call(subCode, callData, reply);
        if (rc != nwc::cc::Success) {
            check(reply.isEmpty());
            continue;
        }
        check(reply.size() <= room(connections, subCode));
        if (subCode == ScanProcedure::StatusCall) {
            check(reply.size() == ScanProcedure::StatusSize);
        } else if (!connections || subCode == ConnectionsScan::UserNameCall) {
            // One text and its terminating zero, after the object id of a user name.
            const qsizetype text = connections ? 4 : 0;
            check(reply.size() > text && reply.indexOf('\0', text) == reply.size() - 1);
        } else {
            nwc::ByteReader page(reply);
            page.skip(4);
            const std::uint32_t n = page.u32();
            const qsizetype item = subCode == ConnectionsScan::RowsCall ? ConnectionsScan::RowSize
                                   : subCode == ConnectionsScan::LinesCall
                                       ? ConnectionsScan::LineSize
                                       : 4;
            check(page.ok() && page.remaining() == qsizetype(n) * item);
        }
    }
    return 0;
}

/*
 * Packs known servers, known networks and protocol stacks into the back-to-back entries of a reply
 * and reads them back. Each pack function appends one entry to the caller's bytes, and its read
 * function walks as many entries as the page counts, so both must handle the same fields in the
 * same order. The readers check r.ok() after an entry's last field and before the append, which
 * keeps a broken entry out of the list.
 */
#include "nwclient/KnownLists.h"

#include "nwclient/Bytes.h"

namespace nwc {

namespace {

constexpr qsizetype ShortNameField = 16; // a length byte and 15 bytes
constexpr qsizetype ShortNameMax = ShortNameField - 1;

template <std::size_t N> QByteArray raw(const std::array<std::uint8_t, N> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(N));
}

// A short read leaves the array untouched; the caller learns of it from r.ok().
template <std::size_t N> void take(ByteReader &r, std::array<std::uint8_t, N> &bytes)
{
    const QByteArray read = r.bytes(qsizetype(N));
    if (read.size() == qsizetype(N))
        std::copy(read.cbegin(), read.cend(), bytes.begin());
}

} // namespace

bool packKnownServer(QByteArray &entries, const KnownServer &server)
{
    ByteWriter w;
    w.bytes(raw(server.network))
        .bytes(raw(server.node))
        .bytes(raw(server.socket))
        .u16(server.hops)
        .zeroTerminated(server.name);
    if (!w.ok())
        return false;
    entries += w.data();
    return true;
}

void packKnownNetwork(QByteArray &entries, const KnownNetwork &network)
{
    ByteWriter w;
    w.u32be(network.network).u16(network.hops).u16(network.status).u16(network.ticks).zeros(2);
    entries += w.data();
}

bool packProtocolStack(QByteArray &entries, const ProtocolStackListEntry &stack)
{
    if (stack.shortName.size() > ShortNameMax)
        return false;
    ByteWriter w;
    // The zeros fill up the name's field: a 3-byte name gives the length byte 3, the name and 12
    // zeros. The size test above keeps their count from going negative.
    w.u32(stack.number).text8(stack.shortName).zeros(ShortNameMax - stack.shortName.size());
    if (!w.ok())
        return false;
    entries += w.data();
    return true;
}

bool readKnownServers(const KnownServersPage &page, QList<KnownServer> &servers)
{
    ByteReader r(page.entries);
    for (std::uint32_t i = 0; i < page.count; ++i) {
        KnownServer s;
        take(r, s.network);
        take(r, s.node);
        take(r, s.socket);
        s.hops = r.u16();
        s.name = r.zeroTerminated();
        if (!r.ok())
            return false;
        servers.append(s);
    }
    return true;
}

bool readKnownNetworks(const KnownNetworksPage &page, QList<KnownNetwork> &networks)
{
    ByteReader r(page.entries);
    for (std::uint32_t i = 0; i < page.count; ++i) {
        KnownNetwork n;
        n.network = r.u32be();
        n.hops = r.u16();
        n.status = r.u16();
        n.ticks = r.u16();
        r.skip(2); // reserved
        if (!r.ok())
            return false;
        networks.append(n);
    }
    return true;
}

bool readProtocolStacks(const ProtocolStackListPage &page, QList<ProtocolStackListEntry> &stacks)
{
    ByteReader r(page.entries);
    for (std::uint32_t i = 0; i < page.count; ++i) {
        ProtocolStackListEntry s;
        s.number = r.u32();
        const std::uint8_t length = r.u8();
        // A length of 16 or more cannot fit the field; failing the reader makes the check below
        // end the read before this entry is appended.
        if (length > ShortNameMax)
            r.fail();
        s.shortName = r.bytes(length);
        r.skip(ShortNameMax - length);
        if (!r.ok())
            return false;
        stacks.append(s);
    }
    return true;
}

} // namespace nwc

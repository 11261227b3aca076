/*
 * Reads one of four lists from a server and turns the entries into display rows. ListKnown picks a
 * reader by kind, and each reader asks for page after page, moving a start value forward until its
 * own end condition holds. Rows go straight into the shared listing, so whatever arrived before a
 * failure stays in it. Failures are recorded in that listing rather than thrown, and StatusText
 * later words them according to whether there are rows. The remaining functions only format texts
 * and need no connection.
 */
#include "console/KnownToServerRules.h"

#include "console/ServerPageRules.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>

namespace console {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("console::TKnownToServer", Text);
}

// Marks the listing incomplete but leaves its rows alone. A later call replaces the earlier
// failure text, so a caller that wants the first one kept must test Complete beforehand.
void Fail(TKnownListing &Listing, const char *Call, nwc::Completion Code)
{
    Listing.Complete = false;
    Listing.Failure = QStringLiteral("%1: %2").arg(QLatin1String(Call), nw::GetNWErrorText(Code));
}

// A reply that does not hold what it announces ends the listing like a failed call.
void Garbled(TKnownListing &Listing, const char *Call)
{
    Listing.Complete = false;
    Listing.Failure = Tr("%1: the server's reply was cut short").arg(QLatin1String(Call));
}

template <std::size_t N> QString Hex(const std::array<std::uint8_t, N> &Bytes)
{
    return nw::BytesToHex(Bytes.data(), N);
}

void ListServers(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, TKnownListing &Listing)
{
    std::uint32_t start = 0;
    for (;;) {
        nwc::KnownServersPage page;
        const nwc::Completion code = Stats.getKnownServers(Handle, start, nwc::AnyServerType, page);
        if (code != nwc::cc::Success)
            return Fail(Listing, "getKnownServers", code);
        // An empty page is the regular end of the list; a short one is not taken as the end.
        if (page.count == 0)
            return;
        QList<nwc::KnownServer> servers;
        const bool whole = nwc::readKnownServers(page, servers);
        for (const nwc::KnownServer &s : servers)
            Listing.Items.append(
                {nw::OemToAnsiStr(s.name), KnownServerDescription(s), siKnownServer, -1});
        // Checked after the rows are appended, so the entries that could be decoded from a cut
        // reply are still shown.
        if (!whole)
            return Garbled(Listing, "getKnownServers");
        // Moves on by the count the page announced, which is trustworthy here because a page that
        // held less has already returned.
        start += page.count;
    }
}

void ListNetworks(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, TKnownListing &Listing)
{
    std::uint32_t start = 0;
    for (;;) {
        nwc::KnownNetworksPage page;
        const nwc::Completion code = Stats.getKnownNetworks(Handle, start, page);
        if (code != nwc::cc::Success)
            return Fail(Listing, "getKnownNetworks", code);
        if (page.count == 0)
            return;
        QList<nwc::KnownNetwork> networks;
        const bool whole = nwc::readKnownNetworks(page, networks);
        for (const nwc::KnownNetwork &n : networks)
            Listing.Items.append({KnownNetworkCaption(n.network), QString(), siNetwork, -1});
        if (!whole)
            return Garbled(Listing, "getKnownNetworks");
        start += page.count;
    }
}

void ListStacks(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, TKnownListing &Listing)
{
    std::uint32_t start = 0;
    for (;;) {
        nwc::ProtocolStackListPage page;
        const nwc::Completion code = Stats.getProtocolStackList(Handle, start, page);
        if (code != nwc::cc::Success)
            return Fail(Listing, "getProtocolStackList", code);
        QList<nwc::ProtocolStackListEntry> stacks;
        const bool whole = nwc::readProtocolStacks(page, stacks);
        for (const nwc::ProtocolStackListEntry &s : stacks) {
            nwc::ProtocolStackConfig config;
            // A failed configuration query costs the row only its description; the stack is still
            // listed and the listing stays complete.
            const QString full =
                Stats.getProtocolStackConfig(Handle, s.number, config) == nwc::cc::Success
                    ? nw::OemToAnsiStr(config.fullName)
                    : QString();
            Listing.Items.append({nw::OemToAnsiStr(s.shortName), full, siNetwork, s.number});
        }
        if (!whole)
            return Garbled(Listing, "getProtocolStackList");
        // The server names the next start itself. One that does not advance, such as 0 after a
        // start of 5, ends the list; without this test the loop could repeat forever.
        if (page.nextStartNumber <= start)
            return;
        start = page.nextStartNumber;
    }
}

void ListBoards(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, TKnownListing &Listing)
{
    std::uint32_t start = 0;
    for (;;) {
        nwc::LanBoardListPage page;
        const nwc::Completion code = Stats.getLanBoardList(Handle, start, page);
        if (code != nwc::cc::Success)
            return Fail(Listing, "getLanBoardList", code);
        if (page.boards.isEmpty())
            return;
        for (const std::uint32_t board : page.boards) {
            nwc::LanConfigInfo config;
            // One unreadable board does not stop the loop. Only the first such failure is
            // recorded, and the boards after it are still read.
            const nwc::Completion read = Stats.getLanConfigInfo(Handle, board, config);
            if (read == nwc::cc::Success)
                Listing.Items.append({nw::OemToAnsiStr(config.driverLogicalName),
                                      LanBoardDescription(config), siLanBoard,
                                      qint64(config.driverBoardNum)});
            else if (read != nwc::cc::LanFrameNotLoaded && Listing.Complete)
                // A board whose frame is not loaded has nothing to show; any other failure
                // leaves a board out that is there.
                Fail(Listing, "getLanConfigInfo", read);
        }
        // A page that is not full is the last one, which saves a further request.
        if (page.boards.size() < nwc::LanBoardsPerReply)
            return;
        // On from the board after the last one listed: the numbers need not run without gaps.
        start = page.boards.last() + 1;
        // The unsigned sum wraps to 0 after board number 0xFFFFFFFF, and going on would read the
        // list again from the beginning.
        if (start == 0)
            return;
    }
}

} // namespace

QString TKnownListing::StatusText() const
{
    // Failure goes into one of two sentences: with no rows the list counts as unreadable, with at
    // least one as incomplete.
    if (Complete)
        return {};
    return (Items.isEmpty() ? Tr("The list could not be read (%1)")
                            : Tr("The list is incomplete (%1)"))
        .arg(Failure);
}

TKnownListing ListKnown(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, int Kind)
{
    TKnownListing listing;
    switch (Kind) {
    case kkServers:
        ListServers(Stats, Handle, listing);
        break;
    case kkNetworks:
        ListNetworks(Stats, Handle, listing);
        break;
    case kkStacks:
        ListStacks(Stats, Handle, listing);
        break;
    case kkBoards:
        ListBoards(Stats, Handle, listing);
        break;
    // An unknown kind, kkNone included, yields an empty listing that counts as complete, so no
    // status text appears.
    default:
        break;
    }
    return listing;
}

QString KnownServerDescription(const nwc::KnownServer &Server)
{
    return Hex(Server.network) + u':' + Hex(Server.node) + u':' + Hex(Server.socket);
}

QString KnownNetworkCaption(std::uint32_t Network)
{
    // Pads to eight hexadecimal digits: 0x1A2B becomes "00001A2B".
    return QStringLiteral("%1").arg(Network, 8, 16, QLatin1Char('0')).toUpper();
}

QString LanBoardDescription(const nwc::LanConfigInfo &Config)
{
    const auto hex2 = [](std::uint32_t Value) {
        return QStringLiteral("%1").arg(Value, 2, 16, QLatin1Char('0')).toUpper();
    };
    const std::uint32_t port = Config.driverIoPort0;
    // The range is a length, so the last port is one less than the sum: port 0x300 with range 0x20
    // gives "300-31F". A range of 0 would end below the port, so the port itself is repeated.
    const std::uint32_t last = Config.driverIoRange0 ? port + Config.driverIoRange0 - 1 : port;
    // The minor version is padded to two decimal digits, so 1 and 5 read "v1.05"; the interrupt is
    // in hexadecimal, 10 showing as "A".
    return QStringLiteral("DRIVER v%1.%2 INT=%3 PORT=%4-%5")
        .arg(Config.driverMajorVersion)
        .arg(Config.driverMinorVersion, 2, 10, QLatin1Char('0'))
        .arg(QString::number(Config.driverInterrupt[0], 16).toUpper(), hex2(port), hex2(last));
}

// Servers and networks have no category, matching the -1 their rows carry as number.
QString KnownKindCategory(int Kind)
{
    switch (Kind) {
    case kkStacks:
        return QStringLiteral("Protocol");
    case kkBoards:
        return QStringLiteral("LAN");
    default:
        return {};
    }
}

} // namespace console

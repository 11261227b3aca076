#pragma once
// What the server page's known-to-server sub-page lists, without a display: the known servers,
// known networks, protocol stacks and LAN boards of a server read through the client's list
// queries page by page, each row's texts, and how a listing ended. A listing that stops on a
// failure keeps the rows read and says why it is incomplete; it never passes for whole. Any
// thread (the client facet's calls are).

#include "nwclient/KnownLists.h"
#include "nwclient/ServerStatistics.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace console {

// The kinds the sub-page shows (KnownKindOfLeaf).
enum TKnownKind { kkNone = 0, kkServers = 1, kkNetworks = 2, kkStacks = 3, kkBoards = 4 };

struct TKnownItem
{
    QString Caption;     // "ID"
    QString Description; // "Description"
    int Image = -1;
    // The stack's or board's number, whose statistics the sub-page shows; -1 for the others.
    qint64 Number = -1;
};

struct TKnownListing
{
    QList<TKnownItem> Items;
    // False when a call failed: Items holds what was read before it, Failure says why.
    bool Complete = true;
    QString Failure;
    // The text of the last row of an incomplete listing (empty for a whole one).
    QString StatusText() const;
};

// Reads the whole list of Kind on Handle.
TKnownListing ListKnown(nwc::ServerStatistics &Stats, nwc::ConnHandle Handle, int Kind);

// The rows' texts.
QString KnownServerDescription(const nwc::KnownServer &Server);
QString KnownNetworkCaption(std::uint32_t Network);
QString LanBoardDescription(const nwc::LanConfigInfo &Config);
// The counters list (nw::CreateCountersList) of a kind's selected row; empty for none.
QString KnownKindCategory(int Kind);

} // namespace console

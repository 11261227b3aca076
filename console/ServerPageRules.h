#pragma once
// What the server page decides without a display: the nodes of its navigation tree for what
// the server is and what the user may do, the section and leaf of a node's path, which
// sub-page and which counters list a leaf shows, and the texts of the general information.
// Pure functions; any thread.

#include "nwclient/ServerConnections.h"
#include "nwclient/ServerManagement.h"
#include "nwclient/ServerStatistics.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace console {

// What the tree shows depends on.
struct TServerTreeFacts
{
    bool Version402 = false;   // the server is 4.02 or later
    bool Rights = false;       // the user holds console-operator rights on it
    bool Agent = false;        // the agent's extension is registered on it
    QStringList SetCategories; // the server's SET categories, sorted
};

// The images of the tree and the member list: entries of the console's misc images.
enum TServerImage {
    siNone = -1,
    siGroup = 7,
    siRootConfig = 8,
    siRootInfo = 9,
    siOtherGroup = 10,
    siLeafSelected = 11,
    siLeaf = 12,
    siOtherFile = 13,
    siTableFile = 14,
    siNcfFile = 15,
    siKnownServer = 8,
    siNetwork = 35,
    siLanBoard = 36,
};

struct TServerTreeNode
{
    QString Text;
    int Image = siLeaf;
    bool Bold = false;
    bool Expanded = false;
    // The node is filled the first time it is chosen: it starts with one placeholder child.
    bool FilledOnDemand = false;
    QList<TServerTreeNode> Children;
};

// The root nodes and their children in order.
QList<TServerTreeNode> ServerTreeNodes(const TServerTreeFacts &Facts);

// A node's path: the node texts from the root joined by '\'.
inline constexpr QChar PathSeparator = QLatin1Char('\\');

// The section of a leaf's path: its first name, or the second when the first is "Information"
// or "Configuration"; the groups "Network", "Memory" and "Other..." are the section
// "Statistics". Empty for an empty path.
QString SectionOfPath(const QString &Path);
// The text after the last '\' or ':' of the path.
QString LeafOfPath(const QString &Path);

// The section names.
QString SectionGeneral();
QString SectionStatistics();
QString SectionParameters();
QString SectionFiles();
QString SectionSearchPath();
QString SectionLogs();

// The known-to-server kind of a statistics leaf: 1 known servers, 2 known networks, 3 protocol
// stacks, 4 LAN boards; 0 for the other leaves.
int KnownKindOfLeaf(const QString &Leaf);
// The category of the counters list (nw::CreateCountersList) a statistics leaf shows; empty
// for a leaf that names none.
QString CountersCategoryOfLeaf(const QString &Leaf);
// Whether the page's timed refresh reads the section's sub-page again.
bool SectionRefreshedOnTimer(const QString &Section);
// Whether the page offers printing in the section.
bool SectionPrints(const QString &Section);

// The names of Path, upper-cased and split at '\' (empty names dropped).
QStringList PathNames(const QString &Path);

// Numbers with the locale's thousands separators ("###,###,###,##0").
QString GroupedNumber(qint64 Value);
// The general information's texts; a field is empty when its query failed (its label keeps
// what it showed).
struct TServerInfoTexts
{
    std::optional<QString> Name, Version, TtsLevel, SftLevel;
    std::optional<QString> SerialNumber;
    std::optional<QString> LoginStatus;
    std::optional<QString> Processor, Processors;
    // Without the cache figures "Up Time:" and "Total memory:" are hidden.
    std::optional<QString> UpTime, TotalMemory, CacheBuffers, UsedMemory, DirtyBuffers, CacheHits;
    std::optional<QString> DirCacheBuffers;
    std::optional<QString> ServerTime;
};

// "4.11 rev 2"; "4.11" while the revision cannot be read.
QString VersionText(int Major, int Minor, std::optional<int> Revision);
// The serial number as the server keeps it, byte order swapped, as eight hex digits.
QString SerialNumberText(std::uint32_t Serial);
void FillCacheTexts(const nwc::CacheInfo &Info, TServerInfoTexts &Texts);
// A count of directory cache buffers; "0" for none (a format that drops a lone zero would
// leave the label empty, which reads as a failed query).
QString DirCacheBuffersText(std::uint32_t Buffers);
QString ServerTimeText(const nwc::ServerDateTime &Time);
// "Enabled" or "Disabled": whether the server takes new logins.
QString LoginStatusText(bool Enabled);

} // namespace console

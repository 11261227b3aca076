#pragma once
// What the connections page decides without a display: the texts of a connection's details
// from what the server's connection-information and user-information queries answer, the state
// of the two rate charts, the station key of a tree node and its text with a description, which
// views the server allows, the header's texts, the confirmations and results of clearing, and
// the order in which the tree is searched.

#include "nwclient/ServerConnections.h"
#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace console {

// --- Views ----------------------------------------------------------------------------------

enum TConnsView : int {
    cvConnTree = 0,
    cvUserTree = 1,
    cvUsageStats = 2,
    cvConnActivity = 3,
    ConnsViewCount
};
inline bool IsGridView(int View)
{
    return View == cvUsageStats || View == cvConnActivity;
}
// The grid views need a server of 4.02 or later and console rights.
bool GridViewsAllowed(bool Version402, bool ConsoleRights);
// The view a saved or chosen one opens as: a grid view the server does not allow, or a value
// out of range, opens as the connection tree.
int ViewToOpen(int View, bool GridAllowed);

// --- Header ---------------------------------------------------------------------------------

// "     Active users (%d)" grouped by user, else "     Active connections (%d)" with unlicensed
// connections shown, else "     Licensed connections (%d)".
QString TreeHeaderText(bool GroupByName, bool ShowUnlicConns, int Count);
QString GridHeaderText(bool PerSec);
QString ReadingHeaderText();

// --- Details of a connection ----------------------------------------------------------------

// "###,###,###,##0": thousands separated by ','.
QString FormatCount(std::uint64_t Value);
// "%.2d-%.2d-%d %.2d:%.2d:%.2d": day, month, year, time.
QString LoginTimeText(const QDateTime &Time);
// 0 "INTERNAL", 2 "NCP", 3 "NLM", 4 "AFP", 5 "FTAM", 6 "ANCP", 11 "NCPIP", else four hex digits.
QString ServiceTypeText(int ServiceType);
// The service a connection came by, read from its address record: the server's own connection
// (number 0 or an all-zero address) is internal, an IP address NCP over IP, anything else NCP.
int ServiceTypeOfAddress(std::uint32_t Number, const nwc::NetAddress &Address);
// What stands in place of the login time when the user-information query fails: "Not a
// licensed connection" for an unlicensed connection (0x897D, or a station number the server
// refuses for a connection it lists), nothing without console rights (0x89C6), else
// "Error: XXXX".
QString QueryFailureText(nwc::Completion Code, bool ConnectionExists);

// The labels of the details panel.
struct TConnDetailTexts
{
    QString User;
    QString Status; // "Logged in:", "!"
    QString Logged; // the login time, "Not logged in", or why nothing is known
    QString Type;
    QString OpenFiles, RecordLocks, BytesRead, BytesWritten, Requests;
};
// From a successful user-information query: the figures, the service type, and the login from
// the connection-information query (no object: not logged in).
TConnDetailTexts DetailTexts(const QString &User, const nwc::ConnectionInformation &Info,
                             const nwc::ConnectionUsage &Usage, int ServiceType, int RecordLocks);

// --- Rate charts ----------------------------------------------------------------------------

// The two live charts of the details panel: requests and bytes per second of one connection,
// 61 points each, the newest on the right. The time is a monotonic clock in seconds that the
// caller reads, so rates are per real second and never jump at midnight.
class TRateChart
{
public:
    static constexpr int Points = 61;

    struct TReading
    {
        std::uint64_t BytesRead = 0;
        std::uint64_t BytesWritten = 0;
        std::uint32_t Requests = 0;
    };

    TRateChart();

    // A reading of Number at Now. The same connection as the last reading adds one point to
    // each chart; another connection, or counters that went down (the number was reused),
    // start both charts over with 61 zeros and no rates. A reading at no later time than the
    // last adds nothing. Answers whether a point was added.
    bool Take(std::int32_t Number, double Now, const TReading &Reading);
    // The query failed: nothing is kept, so the next reading starts over whatever its number.
    void Reset();

    std::int32_t Number() const { return FNumber; }
    const std::vector<double> &RequestPoints() const { return FRequests; }
    const std::vector<double> &BytePoints() const { return FBytes; }
    // The rates of the last point; none after a start over.
    std::optional<double> RequestRate() const { return FRequestRate; }
    std::optional<double> ByteRate() const { return FByteRate; }

private:
    void StartOver(std::int32_t Number, double Now, const TReading &Reading);

    std::int32_t FNumber = -1;
    double FTime = 0;
    TReading FLast;
    std::vector<double> FRequests, FBytes;
    std::optional<double> FRequestRate, FByteRate;
};

// --- Station descriptions -------------------------------------------------------------------

// The station key of a connection node's text ("  7: JEAN-PAUL - 10.1.2.3  [Desk]"): after the
// number, before any description, the address after the last " - "; trimmed. Empty when the
// node has no address ("No address available").
QString StationKey(const QString &NodeText);
// The node's text with Description in place of the one it had (none when empty).
QString NodeTextWithDescription(const QString &NodeText, const QString &Description);

// --- Clearing -------------------------------------------------------------------------------

// The question before clearing a target of Kind (a user: all its connections).
QString ClearConfirmText(const QString &Target, int Kind);
// The outcome of the agent's clearing of inactive connections: the text and whether it is a
// failure (the agent could not be asked).
struct TClearInactiveResult
{
    QString Text;
    bool Failed = false;
};
TClearInactiveResult ClearInactiveResult(std::int32_t Count);

// --- Tree painting -------------------------------------------------------------------------

enum class TConnNodeColor { Normal, Grey, CurrentConn };
// The text colour of a tree node: connection nodes (Image 13) that start with a number are grey
// when their marker says not logged in or unlicensed (a marker of NoConsoleRights says only that
// nobody's licence could be read), and the console's own connection is marked when HighlightOwn.
TConnNodeColor ConnNodeColor(const QString &Text, int Image, int Marker, std::int32_t OwnNumber,
                             bool HighlightOwn);

// --- Finding --------------------------------------------------------------------------------

// Where a search of Texts (the nodes in tree order, upper-cased) for Text (upper-cased) lands:
// with Next from the node after Selected, else (or when there is none after it) from the first;
// no wrapping. -1 when no node from there on contains Text.
int FindInOrder(const QStringList &Texts, int Selected, const QString &Text, bool Next);

} // namespace console

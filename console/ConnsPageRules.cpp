/*
 * Supplies the connections page with its texts, colours, view choice and search results, mostly
 * through functions that depend on their arguments alone. The service number from
 * ServiceTypeOfAddress is one that ServiceTypeText can name, and DetailTexts puts that name beside
 * the login and usage figures. TRateChart is the part with state: it remembers the last reading of
 * one connection, and each Take turns the difference to it into a point, so readings must arrive
 * in order of time.
 */
#include "console/ConnsPageRules.h"

#include "nw/ConnList.h"
#include "nw/uConnections.h"
#include "nwclient/CompletionCodes.h"

#include <algorithm>

namespace console {

namespace {

constexpr nwc::Completion NotLicensedConnection = 0x897D;
const QString NoAddress = QStringLiteral("No address available");

} // namespace

bool GridViewsAllowed(bool Version402, bool ConsoleRights)
{
    return Version402 && ConsoleRights;
}

int ViewToOpen(int View, bool GridAllowed)
{
    if (View < 0 || View >= ConnsViewCount)
        return cvConnTree;
    if (IsGridView(View) && !GridAllowed)
        return cvConnTree;
    return View;
}

QString TreeHeaderText(bool GroupByName, bool ShowUnlicConns, int Count)
{
    // Grouping by name is tested first, so ShowUnlicConns has no effect on the header then.
    if (GroupByName)
        return QStringLiteral("     Active users (%1)").arg(Count);
    if (ShowUnlicConns)
        return QStringLiteral("     Active connections (%1)").arg(Count);
    return QStringLiteral("     Licensed connections (%1)").arg(Count);
}

QString GridHeaderText(bool PerSec)
{
    return PerSec ? QStringLiteral("     Connection activity")
                  : QStringLiteral("     Connection utilization");
}

QString ReadingHeaderText()
{
    return QStringLiteral("     Reading...");
}

QString FormatCount(std::uint64_t Value)
{
    QString digits = QString::number(Value);
    // The comma is fixed here, whereas KilobytesText uses the locale's separator. 1234567 becomes
    // 1,234,567.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

QString LoginTimeText(const QDateTime &Time)
{
    const QDate date = Time.date();
    const QTime time = Time.time();
    return QString::asprintf("%.2d-%.2d-%d %.2d:%.2d:%.2d", date.day(), date.month(), date.year(),
                             time.hour(), time.minute(), time.second());
}

QString ServiceTypeText(int ServiceType)
{
    switch (ServiceType) {
    case 0:
        return QStringLiteral("INTERNAL");
    case 2:
        return QStringLiteral("NCP");
    case 3:
        return QStringLiteral("NLM");
    case 4:
        return QStringLiteral("AFP");
    case 5:
        return QStringLiteral("FTAM");
    case 6:
        return QStringLiteral("ANCP");
    case 11:
        return QStringLiteral("NCPIP");
    default:
        // Only the low 16 bits are shown: 17 gives "0011" and -1 gives "FFFF".
        return QString::asprintf("%04X", unsigned(ServiceType) & 0xFFFFu);
    }
}

int ServiceTypeOfAddress(std::uint32_t Number, const nwc::NetAddress &Address)
{
    // Has to come before the type is read, since an all-zero address would otherwise be reported
    // as 11 or 2.
    if (Number == 0 ||
        std::all_of(Address.begin(), Address.end(), [](std::uint8_t b) { return b == 0; }))
        return 0;
    // The type is stored low byte first: bytes 0x34, 0x12 read as 0x1234.
    const std::uint16_t type = std::uint16_t(Address[12] | (Address[13] << 8));
    return type == nwc::AddressTypeIp ? 11 : 2;
}

QString QueryFailureText(nwc::Completion Code, bool ConnectionExists)
{
    // A refused station number counts as unlicensed only for a connection known to exist;
    // otherwise it falls through to the error text.
    if (Code == NotLicensedConnection || (Code == nwc::cc::BadStationNumber && ConnectionExists))
        return QStringLiteral("Not a licensed connection");
    if (Code == nwc::cc::NoConsoleRights)
        return {};
    return QString::asprintf("Error: %04X", unsigned(Code) & 0xFFFFu);
}

TConnDetailTexts DetailTexts(const QString &User, const nwc::ConnectionInformation &Info,
                             const nwc::ConnectionUsage &Usage, int ServiceType, int RecordLocks)
{
    TConnDetailTexts texts;
    texts.User = User;
    texts.Type = ServiceTypeText(ServiceType);
    if (Info.objectId != 0) {
        texts.Status = QStringLiteral("Logged in:");
        // A logged-in connection without a login time leaves Logged empty.
        if (Info.loginTime)
            texts.Logged = LoginTimeText(Info.loginTime->toLocalTime());
    } else {
        texts.Status = QStringLiteral("!");
        texts.Logged = QStringLiteral("Not logged in");
    }
    texts.OpenFiles = QString::number(Usage.openFiles);
    texts.RecordLocks = QString::number(RecordLocks);
    texts.BytesRead = FormatCount(Usage.bytesRead);
    texts.BytesWritten = FormatCount(Usage.bytesWritten);
    texts.Requests = FormatCount(Usage.requests);
    return texts;
}

// --- Rate charts ----------------------------------------------------------------------------

TRateChart::TRateChart() : FRequests(Points, 0.0), FBytes(Points, 0.0) {}

bool TRateChart::Take(std::int32_t Number, double Now, const TReading &Reading)
{
    // The counters are unsigned, so subtracting after a fall would wrap to a huge rate. A counter
    // that overflows back to a low value also counts as a fall.
    const bool fell = Reading.BytesRead < FLast.BytesRead ||
                      Reading.BytesWritten < FLast.BytesWritten ||
                      Reading.Requests < FLast.Requests;
    if (Number != FNumber || FNumber < 0 || fell) {
        StartOver(Number, Now, Reading);
        return false;
    }
    const double interval = Now - FTime;
    // Avoids dividing by zero. FTime and FLast stay as they were, so the next reading still covers
    // the whole span.
    if (interval <= 0)
        return false;
    // With 3000 more bytes read and 1000 more written over 2 seconds, the byte rate is 2000; 10
    // more requests give 5.
    const double bytes = double(Reading.BytesRead - FLast.BytesRead) +
                         double(Reading.BytesWritten - FLast.BytesWritten);
    const double requests = double(Reading.Requests - FLast.Requests);
    FByteRate = bytes / interval;
    FRequestRate = requests / interval;
    // The rotation brings the oldest point to the end, where the new one overwrites it, so the
    // length stays at Points.
    std::rotate(FBytes.begin(), FBytes.begin() + 1, FBytes.end());
    FBytes.back() = *FByteRate;
    std::rotate(FRequests.begin(), FRequests.begin() + 1, FRequests.end());
    FRequests.back() = *FRequestRate;
    FTime = Now;
    FLast = Reading;
    return true;
}

void TRateChart::Reset()
{
    // The negative number trips the FNumber < 0 test in the next Take.
    StartOver(-1, 0, {});
}

void TRateChart::StartOver(std::int32_t Number, double Now, const TReading &Reading)
{
    FNumber = Number;
    FTime = Now;
    FLast = Reading;
    std::fill(FRequests.begin(), FRequests.end(), 0.0);
    std::fill(FBytes.begin(), FBytes.end(), 0.0);
    // A rate needs two readings. An empty optional tells "not known yet" from a measured rate of
    // 0.
    FRequestRate.reset();
    FByteRate.reset();
}

// --- Station descriptions -------------------------------------------------------------------

QString StationKey(const QString &NodeText)
{
    QString text = NodeText;
    // Only the first colon ends the number; later ones may belong to the address and are kept.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        text.remove(0, colon + 1);
    // The description goes before the separator is searched, as it may itself contain " - ".
    const qsizetype bracket = text.indexOf(QLatin1Char('['));
    if (bracket >= 0)
        text.truncate(bracket);
    const QString separator = QStringLiteral(" - ");
    // The blanks keep a hyphen inside a name from matching, and the last match allows for a name
    // that contains " - ". Without a separator, all the remaining text is the key.
    const qsizetype dash = text.lastIndexOf(separator);
    if (dash >= 0)
        text.remove(0, dash + separator.size());
    text = text.trimmed();
    if (text == NoAddress)
        return {};
    return text;
}

QString NodeTextWithDescription(const QString &NodeText, const QString &Description)
{
    QString text = NodeText;
    const qsizetype bracket = text.indexOf(QLatin1Char('['));
    // Also drops the blank that the line below puts before the bracket, so repeated changes do not
    // pile up blanks: "7: ANN [Desk]" with "Lab" becomes "7: ANN [Lab]".
    if (bracket > 0)
        text.truncate(bracket - 1);
    if (!Description.isEmpty())
        text += QStringLiteral(" [") + Description + QLatin1Char(']');
    return text;
}

// --- Clearing -------------------------------------------------------------------------------

QString ClearConfirmText(const QString &Target, int Kind)
{
    const QString question =
        Kind == nw::tkUser
            ? QStringLiteral("Are you sure you want to clear all connections of user:")
            : QStringLiteral("Do you want to clear connection:");
    return question + QLatin1Char('\n') + Target;
}

TClearInactiveResult ClearInactiveResult(std::int32_t Count)
{
    if (Count < 0)
        return {QStringLiteral("The server could not be asked to clear inactive connections."),
                true};
    if (Count == 0)
        return {QStringLiteral("No connection to clear"), false};
    return {QStringLiteral("Server cleared %1 connections").arg(Count), false};
}

// --- Tree painting -------------------------------------------------------------------------

TConnNodeColor ConnNodeColor(const QString &Text, int Image, int Marker, std::int32_t OwnNumber,
                             bool HighlightOwn)
{
    if (Image != nw::tkConnection)
        return TConnNodeColor::Normal;
    const std::optional<std::uint32_t> number = nw::ConnNumberOfLine(Text);
    if (!number)
        return TConnNodeColor::Normal;
    // Tested before the marker, so the own connection is never grey when highlighted. The sign
    // check matters because -1 would convert to 4294967295.
    if (HighlightOwn && OwnNumber >= 0 && *number == std::uint32_t(OwnNumber))
        return TConnNodeColor::CurrentConn;
    if (Marker != 0 && Marker != nwc::cc::NoConsoleRights)
        return TConnNodeColor::Grey;
    return TConnNodeColor::Normal;
}

// --- Finding --------------------------------------------------------------------------------

int FindInOrder(const QStringList &Texts, int Selected, const QString &Text, bool Next)
{
    // Of 5 texts, Selected 1 starts at 2 and ignores a match at 0, while Selected 4 starts again
    // at 0. An empty Text matches whichever node is tried first.
    qsizetype start = 0;
    if (Next && Selected >= 0 && Selected + 1 < Texts.size())
        start = Selected + 1;
    for (qsizetype i = start; i < Texts.size(); ++i)
        if (Texts.at(i).contains(Text))
            return int(i);
    return -1;
}

} // namespace console

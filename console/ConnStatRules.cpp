/*
 * Turns connection objects into what the statistics grid shows, and keeps no state beyond a
 * constant column table. The traffic columns share one path: ConnStatBarValue picks the rate or
 * the total of an object, RecountConnStats adds these up and writes each object's share back into
 * it, and ConnStatBarPercent measures the same value against those totals. All three must be given
 * the same PerSec, else a rate is measured against the maximum of the totals.
 */
#include "console/ConnStatRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace console {

namespace {

constexpr Qt::Alignment Left = Qt::AlignLeft;
constexpr Qt::Alignment Right = Qt::AlignRight;

// The column number is the index, so the rows must stay in grid order. ConnStatDefaultWidths
// repeats the first figures as text and has to change with them.
constexpr std::array<TConnStatColumnInfo, ConnStatColumnCount> Columns{{
    {40, 40, 40, Right},   // number: fixed
    {130, 60, 0, Left},    // user
    {80, 0, 0, Right},     // open files
    {100, 50, 200, Right}, // received
    {100, 50, 200, Right}, // sent
    {100, 50, 200, Right}, // requests
    {100, 0, 0, Right},    // utilization
    {70, 0, 0, Right},     // inactive minutes
}};

QString Tr(const char *Text)
{
    return QCoreApplication::translate("TConnStatList", Text);
}

bool IsTrafficColumn(int Column)
{
    return Column >= ConnStatReceivedColumn && Column <= ConnStatRequestsColumn;
}

} // namespace

double ConnStatWidthScale(int DigitWidth)
{
    // Digits 9 pixels wide give 1.5; 5 pixels give 1.0, not 0.83. The floor also keeps the
    // division in ConnStatUnits away from zero.
    return std::max(1.0, double(DigitWidth) / 6.0);
}

int ConnStatPixels(int Width, double Scale)
{
    return int(std::lround(double(Width) * Scale));
}

int ConnStatUnits(int Pixels, double Scale)
{
    // Undoes ConnStatPixels without drift while Scale is at least 1: at 7 / 6, 50 units become 58
    // pixels, and 58 / 1.167 = 49.7 rounds back to 50.
    return int(std::lround(double(Pixels) / Scale));
}

const TConnStatColumnInfo &ConnStatColumn(int Column)
{
    // A negative column becomes a huge index, so at() throws std::out_of_range for it as for 8 and
    // above.
    return Columns.at(std::size_t(Column));
}

QString ConnStatHeaderText(int Column, bool PerSec)
{
    switch (Column) {
    case 0:
        return Tr("No");
    case 1:
        return Tr("User");
    case 2:
        return Tr("Opened Files");
    case 6:
        return Tr("Utilization %");
    case 7:
        return Tr("Inactive (min)");
    default:
        break;
    }
    // Numbers outside the grid end here, so the index into Traffic below stays 0 to 2.
    if (!IsTrafficColumn(Column))
        return {};
    static const char *const Traffic[] = {QT_TRANSLATE_NOOP("TConnStatList", "Received KB"),
                                          QT_TRANSLATE_NOOP("TConnStatList", "Sent KB"),
                                          QT_TRANSLATE_NOOP("TConnStatList", "Requests")};
    QString text = Tr(Traffic[Column - ConnStatReceivedColumn]);
    if (PerSec)
        text += Tr("/Sec");
    return text;
}

int ClampConnStatWidth(int Column, int Width)
{
    const TConnStatColumnInfo &info = ConnStatColumn(Column);
    if (info.MaxWidth > 0)
        Width = std::min(Width, info.MaxWidth);
    // The minimum comes last and wins, and no width goes below 0. The received column turns 250
    // into 200 and 30 into 50; the number column is 40 whatever is asked.
    return std::max(Width, std::max(info.MinWidth, 0));
}

std::uint8_t ConnStatSortKey(int Column, bool PerSec)
{
    if (Column < 0 || Column >= ConnStatColumnCount)
        return 0;
    // Relies on the keys of the three totals following ckReceived in column order: the sent column
    // gives ckReceived + 1 here, and 4 + 1 = 5 with PerSec.
    if (!PerSec && IsTrafficColumn(Column))
        return std::uint8_t(nw::ckReceived + (Column - ConnStatReceivedColumn));
    return std::uint8_t(Column + 1);
}

TConnStatSort ConnStatHeaderClick(TConnStatSort Current, int Column)
{
    if (Column < 0 || Column >= ConnStatColumnCount)
        return Current;
    if (Column == Current.Column)
        return {Column, !Current.Ascending};
    return {Column, false};
}

int FindUserRow(const nw::TConnCache &List, const QString &Text, int Current, bool Next)
{
    const QString text = Text.toUpper();
    const int count = List.Count();
    if (text.isEmpty() || count == 0)
        return -1;
    const auto matches = [&](int Row) {
        return List.Items(Row)->UserName.toUpper().contains(text);
    };
    // With 5 rows and Current 3, row 4 is tried first, then rows 0 to 2. The clamp covers a
    // Current beyond the list: 10 starts at 5, so the first loop does nothing and the second goes
    // through every row.
    const int first = Next ? std::clamp(Current + 1, 0, count) : 0;
    for (int row = first; row < count; ++row)
        if (matches(row))
            return row;
    if (Next)
        for (int row = 0; row < std::min(Current, count); ++row)
            if (matches(row))
                return row;
    return -1;
}

int RowOfConnection(const nw::TConnCache &List, std::uint32_t Number)
{
    for (int row = 0; row < List.Count(); ++row)
        if (List.Items(row)->ConnNumber == Number)
            return row;
    return -1;
}

QString JoinColumnWidths(const QList<int> &Widths)
{
    QStringList pieces;
    for (const int width : Widths)
        pieces << QString::number(width);
    return pieces.join(QLatin1Char(','));
}

QList<int> ApplyColumnWidths(QList<int> Widths, const QString &Text)
{
    // On the default widths, "90,abc,-5,500" gives 40, the old 130, 0 and 200; the remaining
    // columns keep theirs.
    const QStringList pieces = Text.split(QLatin1Char(','));
    const int count = int(std::min(pieces.size(), Widths.size()));
    for (int column = 0; column < count; ++column) {
        bool number = false;
        const int width = pieces[column].trimmed().toInt(&number);
        if (number)
            Widths[column] =
                column < ConnStatColumnCount ? ClampConnStatWidth(column, width) : width;
    }
    return Widths;
}

double ConnStatBarValue(const nw::TConnObject &Obj, int Column, bool PerSec)
{
    switch (Column) {
    case ConnStatReceivedColumn:
        return PerSec ? double(Obj.ReceivedPerSec) : double(Obj.Received);
    case ConnStatSentColumn:
        return PerSec ? double(Obj.SentPerSec) : double(Obj.Sent);
    case ConnStatRequestsColumn:
        return PerSec ? double(Obj.RequestsPerSec) : double(Obj.Requests);
    default:
        return 0;
    }
}

int ConnStatBarPercent(const nw::TConnObject &Obj, int Column, bool PerSec,
                       const nw::TConnStatTotals &Totals)
{
    double sum = 0, max = 0;
    switch (Column) {
    case ConnStatReceivedColumn:
        sum = Totals.SumReceived;
        max = Totals.MaxReceived;
        break;
    case ConnStatSentColumn:
        sum = Totals.SumSent;
        max = Totals.MaxSent;
        break;
    case ConnStatRequestsColumn:
        sum = Totals.SumRequests;
        max = Totals.MaxRequests;
        break;
    default:
        return 0;
    }
    // Keeps the division below from a zero maximum. A value of 512 against 2048 then gives 25, and
    // one above an outdated maximum is held at 100.
    if (sum == 0 || !(max > 0))
        return 0;
    const double percent = ConnStatBarValue(Obj, Column, PerSec) / max * 100.0;
    return int(std::clamp(std::lround(percent), 0L, 100L));
}

int ConnStatBarWidth(int CellWidth, int TextRoom, int Percent)
{
    // A cell of 100 with a text room of 40 draws 50 percent as 30; a cell narrower than its text
    // gives 0.
    return std::max(0, (CellWidth - TextRoom) * std::clamp(Percent, 0, 100) / 100);
}

QString KilobytesText(double Bytes)
{
    const long long kilobytes = std::llround(Bytes / 1024.0);
    // Grouped without the sign, else -123 would become "-,123". Working from the right keeps the
    // remaining positions valid: 1234567 is split at 4, then at 1.
    QString digits = QString::number(std::llabs(kilobytes));
    const QString separator = QLocale().groupSeparator();
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    if (kilobytes < 0)
        digits.prepend(QLatin1Char('-'));
    return digits;
}

QString ConnStatCellText(const nw::TConnObject &Obj, int Column, bool PerSec)
{
    switch (Column) {
    case 0:
        return QString::number(Obj.ConnNumber);
    case 1:
        return Obj.UserName;
    case 2:
        return QString::number(Obj.OpenFiles);
    case ConnStatReceivedColumn:
        return PerSec ? QString::number(Obj.ReceivedPerSec / 1024)
                      : KilobytesText(double(Obj.Received));
    case ConnStatSentColumn:
        return PerSec ? QString::number(Obj.SentPerSec / 1024) : KilobytesText(double(Obj.Sent));
    case ConnStatRequestsColumn:
        return QString::number(PerSec ? Obj.RequestsPerSec : Obj.Requests);
    case 6:
        return QString::number(Obj.Utilization);
    case 7:
        return Obj.InactiveMinutes == 0 ? QString() : QString::number(Obj.InactiveMinutes);
    default:
        return {};
    }
}

nw::TConnStatTotals RecountConnStats(nw::TConnCache &List, bool PerSec)
{
    nw::TConnStatTotals totals;
    const auto count = [](double Value, double &Sum, double &Max) {
        Sum += Value;
        Max = std::max(Max, Value);
    };
    for (int row = 0; row < List.Count(); ++row) {
        const nw::TConnObject &obj = *List.Items(row);
        count(ConnStatBarValue(obj, ConnStatReceivedColumn, PerSec), totals.SumReceived,
              totals.MaxReceived);
        count(ConnStatBarValue(obj, ConnStatSentColumn, PerSec), totals.SumSent, totals.MaxSent);
        count(ConnStatBarValue(obj, ConnStatRequestsColumn, PerSec), totals.SumRequests,
              totals.MaxRequests);
    }
    // The shares need the finished sums, hence a second pass over the list.
    totals.Traffic = nw::ConnTraffic(totals.SumReceived, totals.SumSent, totals.SumRequests);
    for (int row = 0; row < List.Count(); ++row) {
        nw::TConnObject &obj = *List.Items(row);
        // Without this, the share of an earlier count would stay when there is no traffic.
        obj.Utilization = 0;
        if (totals.Traffic > 0) {
            const double own =
                nw::ConnTraffic(ConnStatBarValue(obj, ConnStatReceivedColumn, PerSec),
                                ConnStatBarValue(obj, ConnStatSentColumn, PerSec),
                                ConnStatBarValue(obj, ConnStatRequestsColumn, PerSec));
            // A share of 0.125 gives 12.5 and rounds to 13. Each object is rounded by itself, so
            // the column need not add up to 100.
            obj.Utilization =
                std::uint32_t(std::clamp(std::lround(own / totals.Traffic * 100.0), 0L, 100L));
        }
    }
    return totals;
}

} // namespace console

/*
 * Turns the figures of a directory scan into table rows and into the texts, bar lengths and sort
 * order that display them. DirStatsRows comes first: besides the rows it finds the largest
 * percentage, which DirStatsBarLength takes as its scale. The formatting functions keep no state,
 * and sorting compares the raw figures, not their rounded texts.
 */
#include "filemgr/DirStatsRules.h"

#include <algorithm>
#include <cmath>

namespace filemgr {

// The leading blank belongs to the name: DirStatsRows matches captions against it exactly, and it
// sorts ahead of names that begin with a letter or digit.
const QString DirStatsUnowned = QStringLiteral(" UNOWNED");

namespace {

// Halves away from zero, as the number formats of the figures round.
qint64 Rounded(double Value)
{
    return qint64(std::round(Value));
}

QString Grouped(qint64 Value)
{
    // The sign is taken off first, or -123 would become "-,123". Working from the right keeps the
    // remaining positions valid: 1234567 becomes 1234,567, then 1,234,567.
    QString digits = QString::number(Value < 0 ? -Value : Value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, u',');
    return Value < 0 ? QStringLiteral("-") + digits : digits;
}

} // namespace

TDirStatsRows DirStatsRows(const nw::TStatResultList &List, TDirStatsViewTypes View,
                           double TotalSpace)
{
    TDirStatsRows result;
    result.Rows.reserve(List.Count());
    for (int i = 0; i < List.Count(); ++i) {
        TDirStatsRow row;
        row.Caption = List.Name(i);
        if (View == TDirStatsViewTypes::dsByDirectories)
            row.Image = DirStatsDirImage;
        else
            row.Image = row.Caption == DirStatsUnowned ? DirStatsUnownedImage : DirStatsOwnerImage;
        row.Files = List.FileCount(i);
        row.DataSize = List.DataSize(i);
        row.SpaceUsed = List.SpaceUsed(i);
        row.Percent = TotalSpace != 0 ? row.SpaceUsed / TotalSpace * 100 : 0;
        result.LargestPercent = std::max(result.LargestPercent, row.Percent);
        result.Rows.append(row);
    }
    return result;
}

QString DirStatsTotalText(double Value)
{
    return Grouped(Rounded(Value));
}

QString DirStatsPlainSize(double Bytes)
{
    return QString::number(Bytes, 'f', 0);
}

QString DirStatsSizeText(double Bytes)
{
    // Exactly 1024 still shows as "1,024 bytes"; 1536 is 1.5 and rounds to "2K".
    if (Bytes > 1024)
        return Grouped(Rounded(Bytes / 1024)) + u'K';
    if (Bytes != 0)
        return Grouped(Rounded(Bytes)) + QStringLiteral(" bytes");
    return QStringLiteral("0");
}

QString DirStatsPercentText(double Percent)
{
    // Rounds to two places, then strips trailing zeros: 12.5 goes from "12.50" to "12.5". For 100
    // the stripping stops at the point, so "100.00" ends as "100".
    const double hundredths = std::round(Percent * 100);
    QString text = QString::number(hundredths / 100, 'f', 2);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative figure can round to minus zero, which is shown as plain 0.
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

int DirStatsBarLength(int Room, double Percent, double LargestPercent)
{
    if (Room <= 0)
        return 0;
    // The largest row fills the room and the others scale to it: with 200 of room, 20 percent
    // against a largest of 40 gives 100.
    const double share = LargestPercent > 0 ? Percent * 100 / LargestPercent : Percent;
    const double length = Room * share / 100;
    // Written as a negation so that a length that is not a number also gives 0.
    if (!(length > 0))
        return 0;
    return int(std::min<double>(Room, std::floor(length)));
}

bool DirStatsLess(const TDirStatsRow &A, const TDirStatsRow &B, int Column)
{
    switch (Column) {
    case DirStatsObjectColumn:
        return A.Caption.compare(B.Caption, Qt::CaseSensitive) < 0;
    case DirStatsFilesColumn:
        return double(A.Files) < double(B.Files);
    case DirStatsDataSizeColumn:
        return A.DataSize < B.DataSize;
    case DirStatsSpaceColumn:
    // Percentages share one total, so the space used gives their order, and still does when a
    // total of zero makes them all 0.
    case DirStatsPercentColumn:
        return A.SpaceUsed < B.SpaceUsed;
    default:
        return false;
    }
}

QString DirStatsEndNote(nw::TSearchEnd End, qsizetype SkippedDirs, std::int32_t Error)
{
    // The unsigned cast prints a negative code as its 32-bit pattern, -1 as FFFFFFFF, instead of
    // with a minus sign.
    const QString code = QStringLiteral("%1").arg(quint32(Error), 0, 16).toUpper();
    switch (End) {
    case nw::TSearchEnd::Complete:
        return {};
    case nw::TSearchEnd::Stopped:
        return QStringLiteral("Scan stopped: the figures are partial.");
    case nw::TSearchEnd::Incomplete:
        return QStringLiteral("Incomplete: %1 %2 could not be read (error 0x%3); the figures "
                              "leave them out.")
            .arg(SkippedDirs)
            .arg(SkippedDirs == 1 ? QStringLiteral("directory") : QStringLiteral("directories"))
            .arg(code);
    case nw::TSearchEnd::Failed:
        return QStringLiteral("Scan failed (error 0x%1): the figures are partial.").arg(code);
    }
    return {};
}

} // namespace filemgr

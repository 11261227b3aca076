#pragma once
// What the small property dialogs of the disk manager decide without a window: the date-time
// the date dialog answers, the space limit the limit dialog answers, and where the date
// dialog stands when it drops from a control. Any thread.

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QRect>
#include <QtCore/QTime>
#include <cstdint>

namespace filemgr {

// The first and the last day the date dialog offers: DOS dates run from 1980, and the
// server's clock never goes past 2100.
inline QDate FirstDosDay()
{
    return QDate(1980, 1, 1);
}
inline QDate LastDosDay()
{
    return QDate(2100, 1, 1);
}

// The DOS date-time of a day and a time of day (seconds in two-second steps); 0 for a day
// outside the DOS years, which no entry can carry.
std::uint32_t DosDateTimeOf(const QDate &Date, const QTime &Time);
// The day and time of a DOS date-time; an invalid day for 0 or an impossible value.
QDate DosDateOf(std::uint32_t DateTime);
QTime DosTimeOf(std::uint32_t DateTime);

// How the date dialog was closed.
enum class TChangeDateButton { Ok, Cancel, Clear };

struct TChangeDateAnswer
{
    bool Changed = false;       // the caller applies DateTime
    std::uint32_t DateTime = 0; // as given when not Changed
};

// Original is what the dialog was opened with (0: none, the pickers then started at Now);
// Date and Time what the pickers hold when it closed. Clear answers 0 and a change; OK with
// nothing changed (and an Original other than 0) answers no change, so that nothing is
// written; without the time picker (TimeShown false) the day alone is taken, at midnight.
TChangeDateAnswer ChangeDateAnswer(TChangeDateButton Button, std::uint32_t Original,
                                   const QDate &Date, const QTime &Time, bool TimeShown,
                                   const QDateTime &Now);

// The space limit in KB that the limit dialog answers for Value typed: rounded up to a
// multiple of Step (the volume's block size in KB), and 0, "no limit", as -1.
std::int64_t RoundedDirSpaceLimit(std::int64_t Value, int Step);

// Where a dialog of Size dropping from a control at Anchor (both in screen coordinates) goes:
// below the control with the right edges aligned; above it when below would leave Screen at
// the bottom; never left of the screen's left edge nor above its top.
QPoint AnchoredPosition(const QRect &Anchor, const QSize &Size, const QRect &Screen);

} // namespace filemgr

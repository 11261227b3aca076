/*
 * Holds the calculations behind date, space limit and position choices as plain functions without
 * state of their own. Dates travel as packed DOS values in which 0 means no date, and
 * ChangeDateAnswer uses the conversions both ways to tell a real change from an untouched one.
 */
#include "filemgr/PropertyDialogRules.h"

#include "nw/uDir.h"

#include <algorithm>

namespace filemgr {

std::uint32_t DosDateTimeOf(const QDate &Date, const QTime &Time)
{
    // The year has seven bits, so 1980 to 2107 fit.
    if (!Date.isValid() || Date.year() < 1980 || Date.year() > 1980 + 127)
        return 0;
    const auto date = std::uint16_t(((Date.year() - 1980) << 9) | (Date.month() << 5) | Date.day());
    std::uint16_t time = 0;
    // Seconds are stored halved: 13:45:31 is kept as 13:45:30.
    if (Time.isValid())
        time = std::uint16_t((Time.hour() << 11) | (Time.minute() << 5) | (Time.second() / 2));
    return nw::PackDosDateTime(date, time);
}

QDate DosDateOf(std::uint32_t DateTime)
{
    if (DateTime == 0)
        return {};
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    nw::UnpackDosDateTime(DateTime, date, time);
    return QDate(int(1980 + (date >> 9)), int((date >> 5) & 0xF), int(date & 0x1F));
}

QTime DosTimeOf(std::uint32_t DateTime)
{
    if (DateTime == 0)
        return {};
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    nw::UnpackDosDateTime(DateTime, date, time);
    return QTime(int(time >> 11), int((time >> 5) & 0x3F), int((time & 0x1F) * 2));
}

TChangeDateAnswer ChangeDateAnswer(TChangeDateButton Button, std::uint32_t Original,
                                   const QDate &Date, const QTime &Time, bool TimeShown,
                                   const QDateTime &Now)
{
    switch (Button) {
    case TChangeDateButton::Clear:
        return {true, 0};
    case TChangeDateButton::Cancel:
        return {false, Original};
    case TChangeDateButton::Ok:
        break;
    }
    // The pickers began at the original value, or at Now without one.
    const QDate startDate = Original != 0 ? DosDateOf(Original) : Now.date();
    const QTime startTime = Original != 0 ? DosTimeOf(Original) : Now.time();
    // The time picker shows seconds the DOS time cannot hold: compare what would be written.
    const bool sameTime = !TimeShown || DosDateTimeOf(Date, Time) == DosDateTimeOf(Date, startTime);
    if (Original != 0 && Date == startDate && sameTime)
        return {false, Original};
    // Without a time shown, a new date is written with midnight, while an unchanged date has kept
    // the original time above.
    return {true, DosDateTimeOf(Date, TimeShown ? Time : QTime(0, 0))};
}

std::int64_t RoundedDirSpaceLimit(std::int64_t Value, int Step)
{
    if (Value <= 0)
        return -1;
    const std::int64_t step = std::max(Step, 1);
    // Rounds up to a whole step: 65 with a step of 64 gives 128.
    return (Value + step - 1) / step * step;
}

QPoint AnchoredPosition(const QRect &Anchor, const QSize &Size, const QRect &Screen)
{
    // QRect::right() is the last column inside, hence the 1; the right edges line up.
    int x = Anchor.right() + 1 - Size.width();
    int y = Anchor.bottom() + 1;
    if (y + Size.height() > Screen.bottom() + 1)
        y = Anchor.top() - Size.height();
    // Clamped last, so the top left corner stays on the screen even when the size does not fit.
    x = std::max(x, Screen.left());
    y = std::max(y, Screen.top());
    return {x, y};
}

} // namespace filemgr

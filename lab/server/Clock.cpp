/*
 * Both clocks give UTC: the manual one converts each time it is given before keeping it.
 */
#include "lab/server/Clock.h"

namespace lab::server {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

ManualClock::ManualClock(const QDateTime &start) : now_(start.toUTC()) {}

QDateTime ManualClock::now() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::set(const QDateTime &time)
{
    std::lock_guard lock(mutex_);
    now_ = time.toUTC();
}

void ManualClock::advance(std::chrono::milliseconds by)
{
    std::lock_guard lock(mutex_);
    // A negative step moves the clock back.
    now_ = now_.addMSecs(by.count());
}

} // namespace lab::server

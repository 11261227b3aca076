#pragma once
// The lab's sense of time. Login times and, later, the simulation read it, so that tests can
// freeze or step time. Any thread may call any member.

#include <QtCore/QDateTime>
#include <chrono>
#include <mutex>

namespace lab::server {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // UTC
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
};

// Stands still until told to move.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(const QDateTime &start);
    QDateTime now() const override;
    void set(const QDateTime &time);
    void advance(std::chrono::milliseconds by);

private:
    mutable std::mutex mutex_; // guards now_
    QDateTime now_;
};

} // namespace lab::server

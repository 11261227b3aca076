#include "plugins/scheduler/RiboSchedule.h"

// Placeholder: the event file's work.

namespace ribo {

QString DescribeSchedule(const nwc::ribo::EventRecord &, const QLocale &, QStringList *)
{
    return {};
}

QString NextRunText(const nwc::ribo::EventRecord &, const QLocale &, QStringList *)
{
    return {};
}

QString LastRunText(const nwc::ribo::EventRecord &, const QLocale &, QStringList *)
{
    return {};
}

QString StatusText(const nwc::ribo::EventRecord &)
{
    return {};
}

int MonthDayOfMask(std::uint32_t)
{
    return 1;
}

} // namespace ribo

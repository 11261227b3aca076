// The scheduler's event file is rewritten by the agent on the server at any time and may be cut
// short or damaged: whatever it holds, the page's list must take it or refuse it whole, its
// texts must describe any record, and a list saved and read again must be the list it was.
#include "nw/uNWError.h"
#include "plugins/scheduler/RiboEvents.h"
#include "plugins/scheduler/RiboSchedule.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const std::optional<nwc::ribo::EventFile> parsed = nwc::ribo::parseEventFile(bytes);

    ribo::TEventsList list;
    list.Append(nwc::ribo::EventRecord());
    const nwc::ribo::FileHeader fresh = list.Header();
    try {
        list.LoadFromBytes(bytes);
    } catch (const nw::Exception &) {
        // Refused: the list is as it was, and the reader agrees that the file is bad.
        if (parsed || list.Count() != 1 || !(list.Header() == fresh))
            std::abort();
        return 0;
    }
    if (!parsed || list.Count() != parsed->records.size())
        std::abort();

    const QLocale locale = QLocale::c();
    for (qsizetype i = 0; i < list.Count(); ++i) {
        QStringList invalid;
        ribo::DescribeSchedule(list[i], locale, &invalid);
        ribo::NextRunText(list[i], locale, &invalid);
        ribo::LastRunText(list[i], locale, &invalid);
        ribo::StatusText(list[i]);
        const int day = ribo::MonthDayOfMask(list[i].monthDayMask());
        if (day < 1 || day > 32)
            std::abort();
    }

    // What was read goes back byte for byte, apart from the stamp and the reserved word.
    const QDateTime when(QDate(2026, 12, 14), QTime(5, 30, 42));
    const QByteArray saved = list.SaveToBytes(when);
    const qsizetype used = nwc::ribo::HeaderSize + list.Count() * nwc::ribo::RecordSize;
    if (saved.size() != used || saved.left(4) != bytes.left(4) ||
        saved.mid(12) != bytes.mid(12, used - 12))
        std::abort();
    ribo::TEventsList reread;
    reread.LoadFromBytes(saved);
    if (!(reread.Header() == list.Header()) || reread.Count() != list.Count())
        std::abort();
    for (qsizetype i = 0; i < list.Count(); ++i)
        if (!(reread[i] == list[i]))
            std::abort();
    return 0;
}

#include "plugins/scheduler/RiboEvents.h"

// Placeholder: the event file's work.

namespace ribo {

void TEventsList::LoadEvents(nwc::ConnRef) {}
void TEventsList::SaveEvents(nwc::ConnRef) {}

void TEventsList::LoadFromBytes(const QByteArray &Bytes)
{
    if (const auto file = nwc::ribo::parseEventFile(Bytes)) {
        FHeader = file->header;
        FRecords = file->records;
    }
}

QByteArray TEventsList::SaveToBytes(const QDateTime &)
{
    return nwc::ribo::encodeEventFile(FHeader, FRecords);
}

QString GetEventFileName(nwc::ConnRef)
{
    return {};
}

} // namespace ribo

#pragma once
// The scheduler's event list: the records of the server's SYS:SYSTEM\RIBO.DAT with a copy of the
// file's header, loaded and saved through the workstation's files (UNC paths). The record
// layout is nwclient/RiboFile.h. Main thread only.

#include "nw/uNWError.h"
#include "nwclient/RiboFile.h"
#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>

namespace ribo {

// The event file is there but is none ("Invalid data file format"): another magic, or fewer
// records than its count. Unlike a file that cannot be reached, it may be replaced.
class EInvalidEventFile : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

class TEventsList
{
public:
    // The header copy: magic "ORVK", stamp 0, count 0, reserved bytes zero.
    TEventsList() = default;

    qsizetype Count() const { return FRecords.size(); }
    nwc::ribo::EventRecord &operator[](qsizetype Index) { return FRecords[Index]; }
    const nwc::ribo::EventRecord &operator[](qsizetype Index) const { return FRecords[Index]; }
    void Append(const nwc::ribo::EventRecord &Record) { FRecords.append(Record); }
    void Delete(qsizetype Index) { FRecords.removeAt(Index); }
    void Clear() { FRecords.clear(); }

    const nwc::ribo::FileHeader &Header() const { return FHeader; }
    std::uint32_t Stamp() const { return FHeader.stamp; }

    // Replaces the list by the file's records. A missing file: an empty list, the header copy
    // as it was. Raises EInvalidEventFile ("Invalid data file format") for another magic or a
    // file shorter than its count of records (the list unchanged), and the file's error when it
    // cannot be read.
    void LoadEvents(nwc::ConnRef ConnRef);
    // Writes the list: stamp now, magic, count, reserved word 0, the 50 reserved bytes as last
    // read. The new file replaces the old in one step, so that the agent never reads half of
    // it. Raises the file's error.
    void SaveEvents(nwc::ConnRef ConnRef);

    // The same on bytes, for tests and the loaders above: loading raises "Invalid data file
    // format" as above, saving sets the header copy as above; Now is the local time of the stamp.
    void LoadFromBytes(const QByteArray &Bytes);
    QByteArray SaveToBytes(const QDateTime &Now);

private:
    nwc::ribo::FileHeader FHeader;
    QList<nwc::ribo::EventRecord> FRecords;
};

// "\\<server>\SYS\SYSTEM\RIBO.DAT" of the reference's server.
QString GetEventFileName(nwc::ConnRef ConnRef);

} // namespace ribo

#include "plugins/scheduler/RiboEvents.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/WsFiles.h"
#include "nw/rpRequester.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>

namespace ribo {

namespace {

QString Text(const char *text)
{
    return QCoreApplication::translate("RiboEvents", text);
}

// What the file promises, read in pieces the client takes in one call.
constexpr qint32 ReadChunk = 0x10000;

[[noreturn]] void RaiseInvalidFormat()
{
    throw EInvalidEventFile(Text("Invalid data file format"));
}

// The header and the records it counts, no more: a file is never read past what its count
// promises, and a count larger than the file is refused before anything is read.
QByteArray ReadEventFile(const QString &FileName)
{
    nw::TWsFile file;
    nw::CheckNWError(Text("Cannot open file %1").arg(FileName),
                     file.Open(FileName, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone));
    QByteArray bytes;
    nw::CheckNWError(Text("Cannot read file %1").arg(FileName),
                     file.ReadAt(0, qint32(nwc::ribo::HeaderSize), bytes));
    const std::optional<nwc::ribo::FileHeader> header = nwc::ribo::parseHeader(bytes);
    if (!header || header->magic != nwc::ribo::FileMagic)
        RaiseInvalidFormat();
    qint64 size = 0;
    nw::CheckNWError(Text("Cannot read file %1").arg(FileName), file.Size(size));
    const qint64 wanted = nwc::ribo::HeaderSize + qint64(header->count) * nwc::ribo::RecordSize;
    if (size < wanted)
        RaiseInvalidFormat();
    while (bytes.size() < wanted) {
        QByteArray chunk;
        const auto count = qint32(std::min<qint64>(ReadChunk, wanted - bytes.size()));
        nw::CheckNWError(Text("Cannot read file %1").arg(FileName),
                         file.ReadAt(bytes.size(), count, chunk));
        // The file shrank while it was read (the agent rewrote it).
        if (chunk.isEmpty())
            RaiseInvalidFormat();
        bytes += chunk;
    }
    file.Close();
    return bytes;
}

} // namespace

QString GetEventFileName(nwc::ConnRef ConnRef)
{
    return QStringLiteral("\\\\%1\\SYS\\SYSTEM\\RIBO.DAT")
        .arg(QString::fromLatin1(nw::GetServerName(ConnRef)));
}

void TEventsList::LoadEvents(nwc::ConnRef ConnRef)
{
    const QString fileName = GetEventFileName(ConnRef);
    nw::THourglass hourglass;
    // Only a file that is not there is an empty list: a server that cannot be asked must not
    // pass for one without events, or the next save would wipe them.
    nwc::WsFileInfo info;
    const nwc::Completion rc = nw::WsGetFileInfo(fileName, info);
    if (rc == nwc::cc::InvalidPath) {
        Clear();
        return;
    }
    nw::CheckNWError(Text("Cannot open file %1").arg(fileName), rc);
    LoadFromBytes(ReadEventFile(fileName));
}

void TEventsList::SaveEvents(nwc::ConnRef ConnRef)
{
    const QString fileName = GetEventFileName(ConnRef);
    nw::THourglass hourglass;
    const nwc::ribo::FileHeader before = FHeader;
    const QByteArray bytes = SaveToBytes(QDateTime::currentDateTime());
    // The client's whole-file write replaces the content in one step, so the agent reads
    // either the old file or the new one, never a part.
    if (const nwc::Completion rc =
            nw::NWClient().workstationFiles().writeFile(fileName, bytes, false);
        rc != 0) {
        // The header copy describes the file on the server, which is still the old one.
        FHeader = before;
        nw::CheckNWError(Text("Cannot create file %1").arg(fileName), rc);
    }
}

void TEventsList::LoadFromBytes(const QByteArray &Bytes)
{
    std::optional<nwc::ribo::EventFile> file = nwc::ribo::parseEventFile(Bytes);
    if (!file)
        RaiseInvalidFormat();
    FHeader = file->header;
    FRecords = std::move(file->records);
}

QByteArray TEventsList::SaveToBytes(const QDateTime &Now)
{
    // The agent tells a file it has not read by its stamp alone, and stamps count in steps of
    // two seconds: a save within the same step as the file it replaces gets the next step.
    const std::uint32_t read = FHeader.stamp;
    FHeader.stamp = nwc::ribo::dosStamp(Now);
    if (FHeader.stamp != 0 && FHeader.stamp == read)
        FHeader.stamp = nwc::ribo::dosStamp(Now.addSecs(2));
    FHeader.magic = nwc::ribo::FileMagic;
    FHeader.count = std::uint32_t(FRecords.size());
    FHeader.reservedWord = 0;
    return nwc::ribo::encodeEventFile(FHeader, FRecords);
}

} // namespace ribo

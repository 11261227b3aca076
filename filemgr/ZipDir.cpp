#include "filemgr/ZipDir.h"

#include <algorithm>

namespace filemgr {

namespace {

const QString ReadError = QStringLiteral("Error reading Zip file");

TZipDirResult Failed(const QString &Text)
{
    return TZipDirResult{{}, Text};
}

// Where the first local header starts, or the failure: more than StubLimit bytes before it,
// or the file ending within the signature search (which of its four bytes was short).
bool FindFirstHeader(TPagedFile &File, qint64 &At, QString &Error)
{
    static const char Signature[] = {'P', 'K', 3, 4};
    QByteArray Head;
    if (!File.Read(0, TZipDir::StubLimit + 4, Head)) {
        Error = QStringLiteral("Error 1a reading Zip File");
        return false;
    }
    const qsizetype Found = Head.indexOf(QByteArray(Signature, 4));
    if (Found >= 0 && Found <= TZipDir::StubLimit) {
        At = Found + 4;
        return true;
    }
    if (Head.size() > TZipDir::StubLimit + 3 || File.Size() > Head.size()) {
        Error = QStringLiteral("Error reading Zip File");
        return false;
    }
    // The file ended: the read that came short was the one after the longest signature prefix
    // the file ends with.
    int Matched = 0;
    for (int N = 3; N > 0 && !Matched; --N)
        if (Head.endsWith(QByteArray(Signature, N)))
            Matched = N;
    Error = QStringLiteral("Error 1%1 reading Zip File").arg(QChar('a' + Matched));
    return false;
}

// The entries of the central directory, found through its end record in the last 64 KB; false
// when there is none or any of it does not hold together. A self-extracting archive's offsets
// count from the archive, not the file: the directory is taken to end where the end record
// starts.
bool ReadCentralDirectory(TPagedFile &File, QList<TZipEntry> &Entries)
{
    constexpr qint64 EndSize = 22;
    const qint64 Size = File.Size();
    if (Size < EndSize)
        return false;
    const qint64 From = std::max<qint64>(0, Size - EndSize - 65535);
    QByteArray Tail;
    if (!File.Read(From, Size - From, Tail))
        return false;
    const char EndSig[] = {'P', 'K', 5, 6};
    const qsizetype Found = Tail.lastIndexOf(QByteArray(EndSig, 4), Tail.size() - EndSize);
    if (Found < 0)
        return false;
    TSourceReader In(File);
    In.Seek(From + Found + 4);
    std::uint16_t Disk = 0, CdDisk = 0, OnDisk = 0, Count = 0;
    std::uint32_t CdSize = 0, CdOffset = 0;
    if (!In.ReadU16(Disk) || !In.ReadU16(CdDisk) || !In.ReadU16(OnDisk) || !In.ReadU16(Count) ||
        !In.ReadU32(CdSize) || !In.ReadU32(CdOffset))
        return false;
    const qint64 EndAt = From + Found;
    if (Disk != 0 || CdDisk != 0 || OnDisk != Count || CdSize > EndAt)
        return false;
    In.Seek(EndAt - CdSize);
    QList<TZipEntry> Read;
    for (int I = 0; I < Count; ++I) {
        std::uint32_t Signature = 0, Skip32 = 0;
        std::uint16_t Made = 0, CommentLength = 0, Skip16 = 0;
        TZipEntry E;
        if (!In.ReadU32(Signature) || Signature != TZipDir::CentralHeader || !In.ReadU16(Made) ||
            !In.ReadU16(E.VersionNeeded) || !In.ReadU16(E.Flags) || !In.ReadU16(E.Method) ||
            !In.ReadU16(E.Time) || !In.ReadU16(E.Date) || !In.ReadU32(E.Crc) ||
            !In.ReadU32(E.CompressedSize) || !In.ReadU32(E.UncompressedSize) ||
            !In.ReadU16(E.NameLength) || !In.ReadU16(E.ExtraLength) || !In.ReadU16(CommentLength) ||
            !In.ReadU16(Skip16) || !In.ReadU16(Skip16) || !In.ReadU32(Skip32) ||
            !In.ReadU32(Skip32) || !In.Read(E.NameLength, E.Name))
            return false;
        const qint64 Next = In.Pos() + E.ExtraLength + CommentLength;
        if (Next > EndAt)
            return false;
        In.Seek(Next);
        Read.append(std::move(E));
    }
    if (In.Pos() != EndAt)
        return false;
    Entries = std::move(Read);
    return true;
}

} // namespace

TZipDirResult TZipDir::ReadDirectory(TViewerSource &Source)
{
    TPagedFile File(Source);
    qint64 Start = 0;
    QString Error;
    if (!FindFirstHeader(File, Start, Error))
        return Failed(Error);

    TSourceReader In(File);
    In.Seek(Start);
    TZipDirResult Result;
    std::uint32_t Signature = LocalHeader;
    for (;;) {
        if (Signature == CentralHeader || Signature == EndOfCentral)
            return Result;
        if (Signature == LocalHeader) {
            TZipEntry E;
            if (!In.ReadU16(E.VersionNeeded) || !In.ReadU16(E.Flags) || !In.ReadU16(E.Method) ||
                !In.ReadU16(E.Time) || !In.ReadU16(E.Date) || !In.ReadU32(E.Crc) ||
                !In.ReadU32(E.CompressedSize) || !In.ReadU32(E.UncompressedSize) ||
                !In.ReadU16(E.NameLength) || !In.ReadU16(E.ExtraLength) ||
                !In.Read(E.NameLength, E.Name))
                return Failed(ReadError);
            // An entry written as a stream keeps its sizes in a descriptor after its data, so the
            // data cannot be stepped over: the central directory lists the archive instead.
            if ((E.Flags & DataDescriptorFlag) && E.CompressedSize == 0) {
                TZipDirResult Central;
                if (!ReadCentralDirectory(File, Central.Entries))
                    return Failed(ReadError);
                return Central;
            }
            const qint64 Next = In.Pos() + qint64(E.ExtraLength) + qint64(E.CompressedSize);
            if (Next > In.Size() - 22)
                return Failed(ReadError);
            Result.Entries.append(std::move(E));
            In.Seek(Next);
        }
        if (!In.ReadU32(Signature))
            return Failed(QStringLiteral("Error 1 reading Zip File"));
    }
}

TZipDirResult TZipDir::ReadDirectory(const QString &ZipFileName)
{
    nwc::Completion Code = nwc::cc::Success;
    auto Source = TWsFileSource::Open(ZipFileName, Code);
    if (!Source)
        return Failed(QStringLiteral("Error opening file: ") + ZipFileName);
    return ReadDirectory(*Source);
}

} // namespace filemgr

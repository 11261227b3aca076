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

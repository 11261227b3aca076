#pragma once
// The bytes a viewer shows, read at offsets without holding the file: a server file through the
// workstation's files (UNC path), or bytes in memory for tests and fuzzing. TPagedFile keeps
// the last pages read so that painting and scrolling a file of any size reads only what is
// shown. One thread uses a source at a time (the viewer's: the main thread).

#include "nw/WsFiles.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <cstdint>
#include <memory>

namespace filemgr {

class TViewerSource
{
public:
    virtual ~TViewerSource() = default;
    virtual qint64 Size() const = 0;
    // Up to Count bytes from Offset into Data (fewer at the end); false when the read failed.
    virtual bool ReadAt(qint64 Offset, qint32 Count, QByteArray &Data) = 0;
};

class TMemorySource : public TViewerSource
{
public:
    explicit TMemorySource(QByteArray Bytes) : FBytes(std::move(Bytes)) {}
    qint64 Size() const override { return FBytes.size(); }
    bool ReadAt(qint64 Offset, qint32 Count, QByteArray &Data) override;

private:
    QByteArray FBytes;
};

// A file opened for reading with other readers and writers allowed; the size is read once at
// the open, as the viewer shows the file as it was then (Refresh reopens it).
class TWsFileSource : public TViewerSource
{
public:
    // Null with Code set when the file cannot be opened.
    static std::unique_ptr<TWsFileSource> Open(const QString &Path, nwc::Completion &Code);
    qint64 Size() const override { return FSize; }
    bool ReadAt(qint64 Offset, qint32 Count, QByteArray &Data) override;
    // How many reads went to the file (a test's measure of paging).
    int Reads() const { return FReads; }

private:
    nw::TWsFile FFile;
    qint64 FSize = 0;
    int FReads = 0;
};

// Reads a source through a cache of the last PageCount pages of PageSize bytes.
class TPagedFile
{
public:
    static constexpr qint32 PageSize = 16384;
    static constexpr int PageCount = 32;

    explicit TPagedFile(TViewerSource &Source) : FSource(Source) {}
    qint64 Size() const { return FSource.Size(); }
    // The bytes in [Offset, Offset + Count) that exist; false when a read failed.
    bool Read(qint64 Offset, qint64 Count, QByteArray &Data);
    // The byte at Offset, -1 past the end or when it cannot be read.
    int Byte(qint64 Offset);
    // Failed reads since the file was opened.
    bool Failed() const { return FFailed; }

private:
    const QByteArray *Page(qint64 Index);

    struct TPage
    {
        qint64 Index = -1;
        QByteArray Bytes;
        std::uint64_t Used = 0;
    };
    TViewerSource &FSource;
    QList<TPage> FPages;
    std::uint64_t FClock = 0;
    bool FFailed = false;
};

// A sequential reader over a source for the header decoders: every read is checked against
// the source's size, and a short read fails without moving.
class TSourceReader
{
public:
    explicit TSourceReader(TPagedFile &File) : FFile(File) {}
    qint64 Pos() const { return FPos; }
    void Seek(qint64 Pos) { FPos = Pos; }
    qint64 Size() const { return FFile.Size(); }
    // Exactly Count bytes, or false.
    bool Read(qint64 Count, QByteArray &Data);
    bool ReadU8(std::uint8_t &Value);
    bool ReadU16(std::uint16_t &Value);
    bool ReadU32(std::uint32_t &Value);

private:
    TPagedFile &FFile;
    qint64 FPos = 0;
};

} // namespace filemgr

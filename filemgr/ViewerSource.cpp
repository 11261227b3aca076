/*
 * Serves bytes at any offset, from memory or from an open server file, through a small cache of
 * pages. TPagedFile splits a request into pages; Page answers from the cache or fetches from the
 * source, replacing the page unused for longest once the cache is full. TSourceReader sits on top
 * and keeps a position that moves only when a read got all its bytes.
 */
#include "filemgr/ViewerSource.h"

#include <algorithm>

namespace filemgr {

bool TMemorySource::ReadAt(qint64 Offset, qint32 Count, QByteArray &Data)
{
    Data.clear();
    if (Offset < 0 || Count < 0)
        return false;
    // An offset at or past the end is no failure: it answers true with Data empty.
    if (Offset < FBytes.size())
        Data = FBytes.mid(Offset, std::min<qint64>(Count, FBytes.size() - Offset));
    return true;
}

std::unique_ptr<TWsFileSource> TWsFileSource::Open(const QString &Path, nwc::Completion &Code)
{
    auto Source = std::unique_ptr<TWsFileSource>(new TWsFileSource);
    Code = Source->FFile.Open(Path, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone);
    // The size is asked for only after a successful open, so Code holds the result of whichever
    // step failed.
    if (Code == nwc::cc::Success)
        Code = Source->FFile.Size(Source->FSize);
    if (Code != nwc::cc::Success)
        return nullptr;
    return Source;
}

bool TWsFileSource::ReadAt(qint64 Offset, qint32 Count, QByteArray &Data)
{
    ++FReads;
    return FFile.ReadAt(Offset, Count, Data) == nwc::cc::Success;
}

// The pointer holds only until the next call, which may move the list or give the slot to another
// page.
const QByteArray *TPagedFile::Page(qint64 Index)
{
    for (TPage &P : FPages)
        if (P.Index == Index) {
            P.Used = ++FClock;
            return &P.Bytes;
        }
    QByteArray Bytes;
    if (!FSource.ReadAt(Index * PageSize, PageSize, Bytes)) {
        // Nothing is cached for a failed read, so a later call asks the source again, but FFailed
        // stays set.
        FFailed = true;
        return nullptr;
    }
    TPage *Slot = nullptr;
    if (FPages.size() < PageCount) {
        FPages.append(TPage{});
        Slot = &FPages.last();
    } else {
        Slot = &*std::min_element(FPages.begin(), FPages.end(),
                                  [](const TPage &A, const TPage &B) { return A.Used < B.Used; });
    }
    Slot->Index = Index;
    Slot->Bytes = std::move(Bytes);
    Slot->Used = ++FClock;
    return &Slot->Bytes;
}

bool TPagedFile::Read(qint64 Offset, qint64 Count, QByteArray &Data)
{
    Data.clear();
    if (Offset < 0 || Count < 0)
        return false;
    const qint64 End = std::min(Size(), Offset + Count);
    for (qint64 At = Offset; At < End;) {
        const QByteArray *P = Page(At / PageSize);
        if (!P)
            return false;
        const qint64 Within = At % PageSize;
        // A page may be shorter than Size() promises; stopping here answers true with fewer bytes,
        // so callers needing an exact count must check Data's size.
        if (Within >= P->size())
            break; // the file is shorter than it was
        const qint64 Take = std::min<qint64>(P->size() - Within, End - At);
        Data.append(P->constData() + Within, Take);
        At += Take;
    }
    return true;
}

int TPagedFile::Byte(qint64 Offset)
{
    if (Offset < 0 || Offset >= Size())
        return -1;
    const QByteArray *P = Page(Offset / PageSize);
    const qint64 Within = Offset % PageSize;
    if (!P || Within >= P->size())
        return -1;
    return static_cast<unsigned char>(P->at(Within));
}

bool TSourceReader::Read(qint64 Count, QByteArray &Data)
{
    // Subtracting keeps a huge Count from overflowing a sum, and a position past the end fails
    // even for zero bytes.
    if (Count < 0 || FPos < 0 || Count > Size() - FPos)
        return false;
    if (!FFile.Read(FPos, Count, Data) || Data.size() != Count)
        return false;
    FPos += Count;
    return true;
}

bool TSourceReader::ReadU8(std::uint8_t &Value)
{
    QByteArray D;
    if (!Read(1, D))
        return false;
    Value = static_cast<std::uint8_t>(D[0]);
    return true;
}

bool TSourceReader::ReadU16(std::uint16_t &Value)
{
    QByteArray D;
    if (!Read(2, D))
        return false;
    // Unsigned bytes keep values from 0x80 up from being sign-extended; the low byte comes first,
    // so 34 12 gives 0x1234.
    const auto *B = reinterpret_cast<const unsigned char *>(D.constData());
    Value = static_cast<std::uint16_t>(B[0] | (B[1] << 8));
    return true;
}

bool TSourceReader::ReadU32(std::uint32_t &Value)
{
    QByteArray D;
    if (!Read(4, D))
        return false;
    const auto *B = reinterpret_cast<const unsigned char *>(D.constData());
    Value = std::uint32_t(B[0]) | (std::uint32_t(B[1]) << 8) | (std::uint32_t(B[2]) << 16) |
            (std::uint32_t(B[3]) << 24);
    return true;
}

} // namespace filemgr

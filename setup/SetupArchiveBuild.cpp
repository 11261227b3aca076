// Building the setup archive: one call adds the files it is given, to a new archive or behind
// those of an existing one; a finished archive is split onto volumes.
#include "setup/SetupArchive.h"
#include "setup/SetupArchiveFormat.h"
#include "setup/SetupArchiveIo.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace setup {

using namespace archive;

// Builds one header per entry of FFilesToProcess, in their order, and leaves the archive and the
// object's headers untouched. CompressFiles calls it first, so a missing, oversized or too long
// named source fails before anything is written.
std::vector<TFileHeader> TTrvlCompress::NewHeaders() const
{
    std::vector<TFileHeader> added;
    int index = 0;
    for (const auto &entry : FFilesToProcess) {
        TFileHeader h;
        // Only the part before the first semicolon is the path: "a/b.dll;x" gives "a/b.dll".
        // Without a semicolon, find returns npos and the whole entry is taken.
        h.SourceName = entry.substr(0, entry.find(';'));
        // The path is the file's name in the archive, by which the install finds it again: cut
        // to what a header keeps, it would name no file.
        if (h.SourceName.size() > std::size_t(MaxSourceName))
            Fail(Format("The path %s is longer than the %d characters an archive keeps of it",
                        h.SourceName, std::to_string(MaxSourceName)));
        struct stat st
        {
        };
        if (::stat(h.SourceName.c_str(), &st) != 0)
            Fail(Format(CannotOpenFile, h.SourceName));
        // Header sizes are signed 32-bit, so 2147483647 bytes still pass and one more is refused
        // before the cast below could wrap.
        if (st.st_size > std::numeric_limits<std::int32_t>::max())
            Fail("The file " + h.SourceName + " is too large for the archive");
        h.FileDate = FileTimeToDateTime(st.st_mtime);
        h.UncompressedSize = static_cast<std::int32_t>(st.st_size);
        // What the version mode of the install compares with the file it would replace.
        TVersionResource &version = SharedVersionResource();
        version.SetFileName(QString::fromStdString(h.SourceName));
        // A long version text is cut to fit, whereas a long path is refused above. The one shared
        // resource object is pointed at each file in turn, so the text is taken out before the
        // next turn.
        h.FileVersion = version.VersionInfo().FileVersion.toStdString().substr(0, MaxFileVersion);
        // Counts from 1 within this call, so files added by a later call start at 1 again.
        h.Index = ++index;
        added.push_back(std::move(h));
    }
    return added;
}

// A new archive is built beside the old one and takes its name when whole; files added to an
// archive go behind its data, and its count names them only once they are all in. Whatever
// fails, the archive is as it was before the call.
void TTrvlCompress::CompressFiles(TlzhCommand command, int uniqueId)
{
    Abort = false;
    FOperation = Operation::Adding;
    // With layout 0, WriteTable writes just the five-byte head, and each file's header stands
    // directly in front of its data. Offset is 0 because the head is written at the very start of
    // the file.
    FLayout = 0;
    Offset = 0;
    std::unique_ptr<Stream> archive;
    std::string building;       // the new archive's temporary name
    std::int64_t keptSize = -1; // an archive added to: its size before
    std::array<std::uint8_t, 5> keptTable{};
    // Takes back a failed call. A new archive is closed and its temporary file deleted; an archive
    // that was added to gets its old head back and is cut to its old length.
    const auto undo = [&] {
        std::error_code ec;
        if (!building.empty()) {
            archive.reset();
            fs::remove(building, ec);
        } else if (archive && archive->f && keptSize >= 0) {
            // The order matters: the head is flushed before the cut, since bytes still in the
            // stdio buffer could otherwise be written afterwards and lengthen the file again. If a
            // step fails, the later ones are skipped and a warning is logged.
            const bool restored =
                archive->Seek(0) &&
                archive->Write(keptTable.data(), keptTable.size()) == keptTable.size() &&
                std::fflush(archive->f) == 0 && ::ftruncate(fileno(archive->f), keptSize) == 0;
            if (!restored)
                qCWarning(lcArchive) << "the archive" << FCompressedFile.c_str()
                                     << "could not be put back as it was";
            archive.reset();
        }
    };
    try {
        // Every source is looked at before the archive is touched.
        std::vector<TFileHeader> added = NewHeaders();
        const fs::path folder = fs::path(FCompressedFile).parent_path();
        std::error_code ec;
        if (!folder.empty())
            fs::create_directories(folder, ec);
        // Adding to an archive that does not exist yet falls through to the branch that creates
        // one.
        if (command == lzcOnlyAdd && fs::exists(FCompressedFile, ec)) {
            ReadTable();
            archive = Stream::Open(FCompressedFile, "r+b");
            if (!archive)
                Fail(Format(CannotCreate, FCompressedFile));
            keptSize = archive->Size();
            if (!archive->Seek(0) ||
                archive->Read(keptTable.data(), keptTable.size()) != keptTable.size())
                Fail(CountUnreadable);
        } else {
            // The entries of FUniqueIds are indexes into FHeaders, so 0 is a real file and -1 has
            // to mean none. With FHeaders empty, the first WriteTable below records a count of 0.
            FHeaders.clear();
            FUniqueIds.fill(-1);
            archive = CreateBeside(FCompressedFile, DefaultFileMode);
            building = archive->name;
            // The place of the table; its count follows when the files are in.
            WriteTable(*archive);
        }
        FLayout = 0;
        // New headers go behind the existing ones, so indexes already held in FUniqueIds stay
        // valid.
        FHeaders.insert(FHeaders.end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        if (!archive->SeekEnd())
            Fail(TableUnwritable);
        ResetTotals();
        for (std::size_t i = 0; i < FHeaders.size(); ++i) {
            TFileHeader &h = FHeaders[i];
            // Headers with Loaded set belong to files already in the archive; their data is not
            // written again.
            if (h.Loaded)
                continue;
            AddOne(*archive, h);
            // All files of one call share the id, and FUniqueIds ends up with the index of the
            // last of them. An id outside the array is still set on the header but gets no entry
            // there.
            h.UniqueID = uniqueId;
            if (uniqueId >= 0 && uniqueId < UniqueIdCount)
                FUniqueIds[static_cast<std::size_t>(uniqueId)] = static_cast<int>(i);
            const std::int64_t end = archive->Pos();
            const auto raw = h.Encode();
            // AddOne wrote the header before the compressed size was known, so the final one now
            // replaces it. In a new archive the first header is at 5; with 100 compressed bytes
            // the end is 105 + FileHeaderSize, and the subtraction leads back to 5. SeekEnd then
            // readies the stream for the next file.
            if (!archive->Seek(end - h.CompressedSize - FileHeaderSize) ||
                archive->Write(raw.data(), raw.size()) != raw.size() || !archive->SeekEnd())
                Fail(TableUnwritable);
            if (OnAfterAdding)
                OnAfterAdding(*this, FStats);
        }
        // The head is rewritten last. Until then the count on disk covers only the files that were
        // there before the call.
        if (!archive->Seek(0))
            Fail(TableUnwritable);
        WriteTable(*archive);
        // A new archive is on disk before it takes the old one's name.
        if ((!building.empty() && !archive->Sync()) || !archive->Close())
            Fail(TableUnwritable);
        if (!building.empty()) {
            fs::rename(building, FCompressedFile, ec);
            if (ec)
                Fail(Format(CannotCreate, FCompressedFile));
            // The temporary name no longer exists after the rename. Clearing it makes undo leave
            // the renamed archive alone if SyncFolders raises.
            building.clear();
            FFoldersToSync.push_back(folder.empty() ? std::string(".") : folder.string());
            SyncFolders(true);
        }
        archive.reset();
    } catch (const EtcAborted &) {
        // An abort is reported through OnAborted and the call returns normally, while other
        // failures set Abort and are raised again. Either way FHeaders may name files that undo
        // has removed, so FLoaded is cleared.
        undo();
        FFilesToProcess.clear();
        FLoaded = false;
        if (OnAborted)
            OnAborted(*this);
        return;
    } catch (...) {
        undo();
        FFilesToProcess.clear();
        FLoaded = false;
        Abort = true;
        throw;
    }
    // The list is emptied on every way out, so each call needs its own SetFilesToProcess.
    FFilesToProcess.clear();
    FLoaded = false;
}

// Appends one file at the archive's current position, which must be its end: a provisional header,
// then the source deflated block by block. It fills in the positions and sizes in h, and
// CompressFiles writes the header again from them.
void TTrvlCompress::AddOne(Stream &archive, TFileHeader &h)
{
    auto source = Stream::Open(h.SourceName, "rb");
    if (!source)
        Fail(Format(CannotOpenFile, h.SourceName));
    const auto raw = h.Encode();
    if (archive.Write(raw.data(), raw.size()) != raw.size())
        Fail(TableUnwritable);
    const std::int64_t dataStart = archive.Pos();
    if (dataStart > std::numeric_limits<std::int32_t>::max())
        Fail("The archive " + FCompressedFile + " is full");
    h.DataStart = static_cast<std::int32_t>(dataStart);
    FillStats(h);
    FStats.CompressedSize = 0;
    if (OnBeforeAdding)
        OnBeforeAdding(*this, FStats);

    // Indexed by TCompressionLevel, so the order must follow that enum: colNone stores without
    // compressing, colDefault leaves the choice to zlib and colMax is 9.
    static constexpr int Levels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    z_stream z{};
    CheckZ(deflateInit(&z, Levels[CompressionLevel]));
    std::vector<unsigned char> in(DeflateOutSize), out(DeflateOutSize);
    std::int64_t written = 0;
    // Writes n bytes of output and advances the progress by the input consumed since the last
    // flush. If total_in is 65536 and 40000 bytes were already counted, the step is 25536.
    auto flush = [&](std::size_t n) {
        if (archive.Write(out.data(), n) != n)
            DiskFull();
        written += static_cast<std::int64_t>(n);
        const std::int64_t step = static_cast<std::int64_t>(z.total_in) - FStats.FileBytesDone;
        FStats.FileBytesDone += step;
        FStats.TotalBytesDone += step;
        FStats.CompressedSize = written;
        Step();
    };
    try {
        z.next_out = out.data();
        z.avail_out = DeflateOutSize;
        int flushMode = Z_NO_FLUSH;
        for (;;) {
            // More input is read only when the last block is used up. A read of 0 bytes switches
            // to Z_FINISH, after which nothing more is read; an empty source therefore still gets
            // a complete zlib stream.
            if (z.avail_in == 0 && flushMode == Z_NO_FLUSH) {
                const std::size_t n = source->Read(in.data(), in.size());
                if (n == 0)
                    flushMode = Z_FINISH;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            const int rc = deflate(&z, flushMode);
            // Z_BUF_ERROR only means that deflate could make no progress with the present buffers.
            // It is not fatal, and the loop goes on.
            if (rc != Z_BUF_ERROR)
                CheckZ(rc);
            if (z.avail_out == 0) {
                flush(DeflateOutSize);
                z.next_out = out.data();
                z.avail_out = DeflateOutSize;
            }
            if (rc == Z_STREAM_END) {
                // Writes the partly filled last block. If the stream ended exactly at the buffer's
                // end, the flush above has already emptied it and nothing is left here.
                if (z.avail_out < DeflateOutSize)
                    flush(DeflateOutSize - z.avail_out);
                break;
            }
        }
        deflateEnd(&z);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    // A file that changed while it was read would get a header that lies about its size.
    if (static_cast<std::int64_t>(z.total_in) != h.UncompressedSize)
        Fail("The file " + h.SourceName + " changed while it was added");
    const std::int64_t end = archive.Pos();
    if (end > std::numeric_limits<std::int32_t>::max())
        Fail("The archive " + FCompressedFile + " is full");
    // LastDataByte is inclusive, while NextHeader is the position just behind it. Data starting at
    // 105 and ending at 145 gives LastDataByte 144, NextHeader 145 and CompressedSize 40.
    h.LastDataByte = static_cast<std::int32_t>(end - 1);
    h.NextHeader = static_cast<std::int32_t>(end);
    h.CompressedSize = static_cast<std::int32_t>(end - dataStart);
    FStats.Ratio = Percent(h.CompressedSize, h.UncompressedSize);
    // FileDone is set for this one Step only, which marks the end of the file for the handlers.
    FStats.FileDone = true;
    Step();
    FStats.FileDone = false;
}

// Writes at the stream's current position: four bytes of count and one of layout, followed in
// layout 1 by all headers. The length depends only on the number of files, so a table can later be
// overwritten in place.
void TTrvlCompress::WriteTable(Stream &out)
{
    std::uint8_t head[5];
    WriteInt32(head, static_cast<std::int32_t>(FHeaders.size()));
    head[4] = static_cast<std::uint8_t>(FLayout);
    if (out.Write(head, 5) != 5)
        Fail(TableUnwritable);
    if (FLayout != 1)
        return;
    for (auto &h : FHeaders) {
        // In layout 1 the headers follow each other without data between them. With the table at
        // 0, the first header is at 5 and its NextHeader is 5 + FileHeaderSize.
        h.NextHeader = static_cast<std::int32_t>(out.Pos() + FileHeaderSize);
        const auto raw = h.Encode();
        if (out.Write(raw.data(), raw.size()) != raw.size())
            Fail(TableUnwritable);
    }
}

// Copies the compressed bytes as they are onto volumes. Volume one starts with a table that only
// reserves the space, because the final positions are known after the last file;
// OpenVolumeForTable then overwrites it. OnNewDisk may change destination, and the caller sees the
// change.
void TTrvlCompress::SplitToDisks(std::string &destination, const std::string &fileName)
{
    Abort = false;
    try {
        EnsureTable();
        // A file whose data cannot be found cannot be put on the disks either.
        for (const TFileHeader &h : FHeaders)
            CheckSound(h);
        FCurrentVolume = 1;
        ResetTotals();
        auto source = Stream::Open(FCompressedFile, "rb");
        if (!source)
            Fail(Format(CannotOpenArchive, FCompressedFile));
        const std::string name = FileNamePart(fileName);
        const std::string first = destination + '/' + name;
        FDest = Stream::Open(first, "w+b");
        if (!FDest)
            Fail(Format(CannotCreate, first));
        FDest->capacity = VolumeCapacity;
        // Keeps the positions in the source archive, since the loop overwrites those in FHeaders
        // with positions on the volumes.
        std::vector<TFileHeader> placeholders = FHeaders;
        const int sourceLayout = FLayout;
        FLayout = 1;
        WriteTable(*FDest);
        for (std::size_t i = 0; i < FHeaders.size(); ++i) {
            TFileHeader &h = FHeaders[i];
            const TFileHeader &from = placeholders[i];
            if (sourceLayout != 0 || from.FirstDisk > 1 || from.LastDisk > 1)
                Fail("The archive " + FCompressedFile + " is split already");
            FillStats(h);
            source->Seek(Offset + from.DataStart);
            h.DataStart = static_cast<std::int32_t>(FDest->Pos());
            h.FirstDisk = static_cast<std::uint8_t>(FCurrentVolume);
            // One past the last byte: with Offset 0, DataStart 100 and LastDataByte 149 this is
            // 150, so 50 bytes are copied. Limiting each read to what is left keeps the following
            // header out of the copy.
            const std::int64_t end = Offset + std::int64_t(from.LastDataByte) + 1;
            std::vector<unsigned char> block(CopyBlockSize);
            for (;;) {
                const std::int64_t left = end - source->Pos();
                if (left <= 0)
                    break;
                if (Abort)
                    throw EtcAborted(QStringLiteral("Operation aborted by user"));
                const std::size_t n = source->Read(
                    block.data(), std::size_t(std::min<std::int64_t>(left, CopyBlockSize)));
                if (n == 0)
                    Fail("The compressed data of " + h.SourceName + " is incomplete");
                if (ProcessMessages)
                    ProcessMessages();
                const std::size_t w = FDest->Write(block.data(), n);
                // A short write means the volume is full. If 600 of 1000 bytes fit, the volume is
                // closed before the next is asked for, and the other 400 go to the new one, which
                // must take them whole.
                if (w < n) {
                    if (!FDest->Close())
                        Fail(Format(CannotCreate, FDest->name));
                    // FirstDisk and LastDisk are single bytes, so volume 255 is the last that can
                    // be recorded.
                    if (FCurrentVolume >= 255)
                        Fail("There is too little space on this disk to operate");
                    ++FCurrentVolume;
                    if (!OnNewDisk)
                        Fail("There was no event handler for the OnNewDisk event, therefore no "
                             "new disk could be inserted");
                    OnNewDisk(*this, FCurrentVolume, destination);
                    // The volume number replaces the extension: for "setup.dat", volume 2 is
                    // "setup.2".
                    const std::string next =
                        (fs::path(destination) /
                         fs::path(name).replace_extension("." + std::to_string(FCurrentVolume)))
                            .string();
                    FDest = Stream::Open(next, "w+b");
                    if (!FDest)
                        Fail(Format(CannotCreate, next));
                    FDest->capacity = VolumeCapacity;
                    if (FDest->Write(block.data() + w, n - w) != n - w)
                        Fail("There is too little space on this disk to operate");
                }
                FStats.FileBytesDone += static_cast<std::int64_t>(n);
                FStats.TotalBytesDone += static_cast<std::int64_t>(n);
                // Progress is measured against compressed sizes here, because compressed bytes are
                // what is copied.
                FStats.FilePercent = Percent(FStats.FileBytesDone, h.CompressedSize);
                FStats.TotalPercent = Percent(FStats.TotalBytesDone, FStats.TotalCompressedSize);
                if (OnStatus)
                    OnStatus(*this, FStats);
            }
            // This position counts within the volume named by LastDisk, not from DataStart. A file
            // whose last 400 bytes open volume 2 gets LastDataByte 399.
            h.LastDataByte = static_cast<std::int32_t>(FDest->Pos() - 1);
            h.LastDisk = static_cast<std::uint8_t>(FCurrentVolume);
        }
        // The last volume may also be the first, so it is closed before OpenVolumeForTable opens
        // volume one again.
        if (!FDest->Close())
            Fail(Format(CannotCreate, FDest->name));
        FDest.reset();
        source.reset();
        // The final table goes into the first volume just written, never into the archive the
        // volumes were made from.
        FCompressedFile = first;
        Offset = 0;
        OpenVolumeForTable(first);
    } catch (const EtcAborted &) {
        FDest.reset();
        FLoaded = false;
        if (OnAborted)
            OnAborted(*this);
    } catch (...) {
        FDest.reset();
        // FHeaders may by now mix source positions with volume positions, so they no longer count
        // as loaded. Volumes already written are left where they are.
        FLoaded = false;
        Abort = true;
        throw;
    }
}

void TTrvlCompress::OpenVolumeForTable(const std::string &volumeOne)
{
    // "r+b" keeps the data behind the table, where "w+b" would empty the volume.
    auto out = Stream::Open(volumeOne, "r+b");
    if (!out)
        Fail(Format(CannotOpenArchive, volumeOne));
    WriteTable(*out);
    if (!out->Close())
        Fail(TableUnwritable);
}

} // namespace setup

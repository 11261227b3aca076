// Reading the setup archive: its table, the files' information, extracting them, and plain
// copies with the same rules. Building and splitting are SetupArchiveBuild.cpp's.
#include "setup/SetupArchive.h"

#include "setup/SetupArchiveFormat.h"
#include "setup/SetupArchiveIo.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <random>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace fs = std::filesystem;

namespace setup {

using namespace archive;

TTrvlCompress::TTrvlCompress()
{
    FUniqueIds.fill(-1);
}

TTrvlCompress::~TTrvlCompress() = default;

void TTrvlCompress::SetCompressedFile(const std::string &name)
{
    if (SameText(name, FCompressedFile))
        return;
    auto volumeOne = [](const std::string &n) { return fs::path(n).replace_extension(".1"); };
    if (FLoaded && !SameText(volumeOne(name).string(), volumeOne(FCompressedFile).string()))
        FLoaded = false;
    FCompressedFile = name;
}

void TTrvlCompress::SetFilesToProcess(std::vector<std::string> files)
{
    std::erase_if(files, [](const std::string &s) { return Trim(s).empty(); });
    FFilesToProcess = std::move(files);
}

void TTrvlCompress::EnsureTable()
{
    if (!FLoaded)
        ReadTable();
}

void TTrvlCompress::ReadTable()
{
    auto in = Stream::Open(FCompressedFile, "rb");
    if (!in)
        Fail(Format(CannotOpenArchive, FCompressedFile));
    FUniqueIds.fill(-1);
    FHeaders.clear();
    const std::int64_t size = in->Size();
    std::uint8_t head[5];
    if (!in->Seek(Offset) || in->Read(head, 5) != 5)
        Fail(CountUnreadable);
    const std::int32_t count = ReadInt32(head);
    // Every header takes its 172 bytes in the first volume, so the count cannot claim more
    // than that volume holds; nothing is reserved from the count before that.
    if (count < 0 || count > (size - Offset - 5) / FileHeaderSize || head[4] > 1)
        Fail(TableCorrupt);
    std::vector<TFileHeader> headers;
    headers.reserve(static_cast<std::size_t>(count));
    std::int64_t p = Offset + 5;
    std::array<std::uint8_t, FileHeaderSize> raw{};
    for (std::int32_t i = 0; i < count; ++i) {
        if (!in->Seek(p) || in->Read(raw.data(), raw.size()) != raw.size())
            Fail(TableCorrupt);
        TFileHeader h = TFileHeader::Decode(raw.data());
        // Each header must lie behind the one before, or a crafted chain would loop; without
        // its name or its chain the rest of the table cannot be found.
        const std::int64_t next = Offset + std::int64_t(h.NextHeader);
        if (Trim(h.SourceName).empty() || next < p + FileHeaderSize)
            Fail(TableCorrupt);
        // What only concerns this file's data spoils this file alone: the others are found by
        // the chain and can still be installed. An archive that was never split has no second
        // volume, and would otherwise be read once per volume it claims.
        h.Damaged = h.UncompressedSize < 0 || h.CompressedSize < 0 || h.DataStart < 0 ||
                    h.LastDataByte < -1 ||
                    std::max<int>(h.FirstDisk, 1) > std::max<int>(h.LastDisk, 1) ||
                    (head[4] == 0 && h.LastDisk > 1);
        p = next;
        headers.push_back(std::move(h));
    }
    FHeaders = std::move(headers);
    FLayout = head[4];
    for (std::size_t i = 0; i < FHeaders.size(); ++i)
        if (FHeaders[i].UniqueID >= 0 && FHeaders[i].UniqueID < UniqueIdCount)
            FUniqueIds[static_cast<std::size_t>(FHeaders[i].UniqueID)] = static_cast<int>(i);
    FLoaded = true;
}

int TTrvlCompress::GetFileCount()
{
    if (FOperation != Operation::Adding)
        EnsureTable();
    return static_cast<int>(FHeaders.size());
}

TlzhFileStats TTrvlCompress::GetFileStats(int index)
{
    if (FOperation != Operation::Adding)
        EnsureTable();
    if (index < 0 || index >= static_cast<int>(FHeaders.size()))
        Fail(Format("Tried to access the %dth file. This file is not defined",
                    std::to_string(index)));
    // Its sizes are not to be planned with.
    CheckSound(FHeaders[static_cast<std::size_t>(index)]);
    ResetTotals();
    FillStats(FHeaders[static_cast<std::size_t>(index)]);
    return FStats;
}

// An id that no header carries answers -1: answering 0 would hand out the first file's size,
// date and version for a file that is not in the archive.
int TTrvlCompress::IndexOfUniqueID(int id)
{
    EnsureTable();
    if (id < 0 || id >= UniqueIdCount)
        return -1;
    return FUniqueIds[static_cast<std::size_t>(id)];
}

void TTrvlCompress::ResetTotals()
{
    FStats = TlzhFileStats{};
    for (const auto &h : FHeaders) {
        if (h.Damaged)
            continue;
        FStats.TotalCompressedSize += h.CompressedSize;
        FStats.TotalUncompressedSize += h.UncompressedSize;
    }
    FStats.TotalRatio = Percent(FStats.TotalCompressedSize, FStats.TotalUncompressedSize);
}

void TTrvlCompress::CheckSound(const TFileHeader &h) const
{
    if (h.Damaged)
        Fail(
            Format("The entry <%s> of the archive <%s> is damaged", h.SourceName, FCompressedFile));
}

void TTrvlCompress::FillStats(const TFileHeader &h)
{
    FStats.FilePercent = 0;
    FStats.FileBytesDone = 0;
    FStats.FileName = h.SourceName;
    FStats.CompressedSize = h.CompressedSize;
    FStats.Ratio = Percent(h.CompressedSize, h.UncompressedSize);
    FStats.UncompressedSize = h.UncompressedSize;
    FStats.Header = h;
    FStats.FileDone = false;
}

// One progress step: where Cancel takes effect.
void TTrvlCompress::Step()
{
    if (Abort)
        throw EtcAborted(QStringLiteral("Operation aborted by user"));
    if (ProcessMessages)
        ProcessMessages();
    FStats.FilePercent = Percent(FStats.FileBytesDone, FStats.UncompressedSize);
    FStats.TotalPercent = Percent(FStats.TotalBytesDone, FStats.TotalUncompressedSize);
    if (OnStatus)
        OnStatus(*this, FStats);
}

void TTrvlCompress::DiskFull()
{
    if (OnFullDisk)
        OnFullDisk(*this);
    else
        throw EtcDiskFull(QStringLiteral("The disk is full"));
}

void TTrvlCompress::ExtractFiles()
{
    Abort = false;
    FOperation = Operation::Extracting;
    try {
        EnsureTable();
        FCurrentVolume = 0;
        ResetTotals();
        for (const auto &entry : FFilesToProcess)
            ExtractOne(entry);
        if (!DeferFolderSync)
            SyncFolders(true);
    } catch (const EtcAborted &) {
        SyncFolders(false);
        FSource.reset();
        FFilesToProcess.clear();
        ExtractName.clear();
        if (OnAborted)
            OnAborted(*this);
        return;
    } catch (...) {
        SyncFolders(false);
        FSource.reset();
        FFilesToProcess.clear();
        ExtractName.clear();
        Abort = true;
        throw;
    }
    FSource.reset();
    FFilesToProcess.clear();
    ExtractName.clear();
}

// An existing target is replaced as the overwrite decision (ask) says, by default the kit's
// for the overwrite mode; OnReplace may then move the target.
bool TTrvlCompress::DecideReplace(std::string &target, const std::function<int()> &ask)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!fs::exists(status))
        return true;
    // Writing through a link would put the file wherever the link points.
    if (fs::is_symlink(status))
        Fail("The file " + target + " is a symbolic link and is not replaced");
    const int answer = ask();
    if (answer == OverwriteCannotTell)
        Fail("Error comparing file versions in TTrvlCompress");
    if (answer == OverwriteEqual || answer == OverwriteKeep)
        return false;
    if (OnReplace) {
        OnReplace(*this, FStats);
        target = TargetName();
    }
    return true;
}

std::string TTrvlCompress::TargetName() const
{
    const std::string name = FileNamePart(ExtractName);
    CheckPlainName(name);
    std::string folder = ExtractDirectory;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + name;
}

void TTrvlCompress::ExtractOne(const std::string &entry)
{
    const std::string wanted = entry.substr(0, entry.find(';'));
    const auto found = std::find_if(FHeaders.begin(), FHeaders.end(), [&](const TFileHeader &h) {
        return SameText(h.SourceName, wanted);
    });
    if (found == FHeaders.end())
        Fail(Format("The file <%s> was not found in the archive <%s>", entry, FCompressedFile));
    TFileHeader &h = *found;
    CheckSound(h);
    FillStats(h);
    if (Trim(ExtractName).empty())
        ExtractName = FileNamePart(h.SourceName);
    if (OnBeforeExtracting)
        OnBeforeExtracting(*this, FStats);
    std::string target = TargetName();

    const bool replace = DecideReplace(target, [&] {
        if (IsFileNewerByInfo)
            return IsFileNewerByInfo(h, target, Overwrite);
        const QDateTime date =
            QDateTime::fromSecsSinceEpoch(DateTimeToFileTime(h.FileDate), Qt::UTC);
        return int(setup::IsFileNewerByInfo(QString::fromStdString(h.FileVersion),
                                            QString::fromStdString(target), Overwrite, date));
    });
    if (!replace) {
        FStats.FileDone = true;
        Step();
        ExtractName.clear();
        return;
    }

    const int first = std::max<int>(h.FirstDisk, 1);
    OpenVolume(first);
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    if (fs::is_symlink(fs::symlink_status(fs::path(target).parent_path(), ec)))
        Fail("The folder " + fs::path(target).parent_path().string() + " is a symbolic link");
    auto out = CreateBeside(target, DefaultFileMode);
    if (!FSource->Seek((first <= 1 ? Offset : 0) + std::int64_t(h.DataStart))) {
        fs::remove(out->name, ec);
        Fail("The compressed data of " + h.SourceName + " is incomplete");
    }
    try {
        Decompress(h, *out);
        FStats.FileDone = true;
        Step();
    } catch (...) {
        fs::remove(out->name, ec);
        throw;
    }
    PutInPlace(std::move(out), target, h.UncompressedSize,
               {static_cast<time_t>(DateTimeToFileTime(h.FileDate)), 0}, true);
    ExtractName.clear();
}

// The file is written whole beside its target and only then takes its place, so that a failure
// never leaves a half-written file under the real name. It is made with the permissions asked
// for as the user's file mode creation mask lets them, as any new file of the user's would be.
std::unique_ptr<TTrvlCompress::Stream> TTrvlCompress::CreateBeside(const std::string &target,
                                                                   mode_t mode)
{
    static constexpr char Letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(Letters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = target + '.';
        for (int i = 0; i < 6; ++i)
            temp += Letters[pick(random)];
        const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        auto out = std::make_unique<Stream>();
        out->f = fdopen(fd, "w+b");
        out->name = temp;
        out->writeBehind = true;
        if (!out->f) {
            ::close(fd);
            std::error_code ec;
            fs::remove(temp, ec);
            break;
        }
        return out;
    }
    Fail(Format(CannotCreate, target));
}

void TTrvlCompress::PutInPlace(std::unique_ptr<Stream> temp, const std::string &target,
                               std::int64_t size, const timespec &stamp, bool programs)
{
    const std::string name = temp->name;
    std::error_code ec;
    try {
        struct stat st
        {
        };
        if (programs && LooksLikeProgram(temp->head, temp->headSize)) {
            // Whoever may read it may run it.
            if (::fstat(fileno(temp->f), &st) != 0 ||
                ::fchmod(fileno(temp->f), (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2)) != 0)
                Fail(Format(CannotCreate, target));
        }
        // On disk before it takes the target's name, so that a crash after the rename cannot
        // leave the name over an empty or partial file.
        if (!temp->Sync() || !temp->Close())
            DiskFull();
        temp.reset();
        if (static_cast<std::int64_t>(fs::file_size(name, ec)) != size || ec)
            Fail(Format("The decompressed file's size does not match with the actual size of "
                        "the file.  The file is %s",
                        FStats.FileName));
        const timespec times[2] = {{0, UTIME_OMIT}, stamp};
        if (::utimensat(AT_FDCWD, name.c_str(), times, 0) != 0)
            Fail("Cannot set the date of the file just extracted.");
        fs::rename(name, target, ec);
        if (ec)
            Fail(Format(CannotCreate, target));
        // And the folder, which holds the new name: once for all the files of the operation.
        std::string folder = fs::path(target).parent_path().string();
        if (folder.empty())
            folder = ".";
        if (std::find(FFoldersToSync.begin(), FFoldersToSync.end(), folder) == FFoldersToSync.end())
            FFoldersToSync.push_back(std::move(folder));
    } catch (...) {
        temp.reset();
        fs::remove(name, ec);
        throw;
    }
}

void TTrvlCompress::SyncFolders(bool raise)
{
    std::vector<std::string> folders;
    folders.swap(FFoldersToSync);
    for (const std::string &folder : folders) {
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const bool synced = dir >= 0 && ::fsync(dir) == 0;
        if (dir >= 0)
            ::close(dir);
        if (!synced && raise)
            Fail("Cannot write the folder " + folder + " to disk");
        if (synced && OnFolderWritten)
            OnFolderWritten(folder);
    }
}

void TTrvlCompress::Decompress(TFileHeader &h, Stream &target)
{
    const int last = std::max<int>(h.LastDisk, 1);
    auto endOfData = [&] { return (last <= 1 ? Offset : 0) + std::int64_t(h.LastDataByte) + 1; };
    z_stream z{};
    CheckZ(inflateInit(&z));
    // Each inflate step fills at most 4 KB, but the steps land one after another in a larger
    // buffer that goes to the file in one write: a write per step cost a system call each.
    // The buffer is sized by the declared size but never beyond its cap, and left uninitialised:
    // an install of thousands of small files would otherwise clear a megabyte for each.
    const std::size_t gather = static_cast<std::size_t>(std::clamp<std::int64_t>(
        h.UncompressedSize, InflateOutSize, static_cast<std::int64_t>(GatherSize)));
    std::vector<unsigned char> in(InflateInSize);
    std::span<unsigned char> out(new unsigned char[gather], gather);
    const std::unique_ptr<unsigned char[]> owner(out.data());
    std::size_t filled = 0;
    auto flush = [&] {
        if (filled > 0 && target.Write(out.data(), filled) != filled)
            DiskFull();
        filled = 0;
    };
    std::int64_t produced = 0;
    bool inputDone = false;
    bool ended = false;
    try {
        for (;;) {
            if (z.avail_in == 0 && !inputDone) {
                std::int64_t want = InflateInSize;
                if (FCurrentVolume >= last)
                    want = std::clamp<std::int64_t>(endOfData() - FSource->Pos(), 0, want);
                const std::size_t n = want > 0 ? FSource->Read(in.data(), std::size_t(want)) : 0;
                if (n == 0) {
                    if (FCurrentVolume < last) {
                        OpenVolume(FCurrentVolume + 1);
                        continue;
                    }
                    inputDone = true;
                }
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            const std::size_t room = std::min<std::size_t>(InflateOutSize, out.size() - filled);
            z.next_out = out.data() + filled;
            z.avail_out = static_cast<uInt>(room);
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc == Z_BUF_ERROR && inputDone)
                break;
            if (rc != Z_BUF_ERROR)
                CheckZ(rc);
            if (rc == Z_NEED_DICT)
                throw ETrvlCompress(ArchiveText("error"));
            if (Abort)
                throw EtcAborted(QStringLiteral("Operation aborted by user"));
            if (ProcessMessages)
                ProcessMessages();
            const std::size_t n = room - z.avail_out;
            if (n > 0) {
                // A stream that yields more than its header declares is refused before the
                // excess reaches the disk.
                produced += static_cast<std::int64_t>(n);
                if (produced > h.UncompressedSize)
                    Fail(Format("The decompressed file's size does not match with the actual "
                                "size of the file.  The file is %s",
                                h.SourceName));
                filled += n;
                if (filled == out.size())
                    flush();
                FStats.FileBytesDone += static_cast<std::int64_t>(n);
                FStats.TotalBytesDone += static_cast<std::int64_t>(n);
                FStats.FilePercent = Percent(FStats.FileBytesDone, h.UncompressedSize);
                FStats.TotalPercent = Percent(FStats.TotalBytesDone, FStats.TotalUncompressedSize);
                if (OnStatus)
                    OnStatus(*this, FStats);
            }
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (inputDone && n == 0)
                break;
        }
        if (ended)
            flush();
        inflateEnd(&z);
    } catch (...) {
        inflateEnd(&z);
        throw;
    }
    if (!ended)
        Fail("The compressed data of " + h.SourceName + " is incomplete");
}

void TTrvlCompress::OpenVolume(int n)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        FSource.reset();
        if (FLayout == 1)
            FCompressedFile =
                fs::path(FCompressedFile).replace_extension("." + std::to_string(n)).string();
        std::error_code ec;
        if (!fs::exists(FCompressedFile, ec)) {
            if (!OnNewDisk)
                Fail(Format("Could not open the correct disk file %d", std::to_string(n)));
            std::string folder = fs::path(FCompressedFile).parent_path().string();
            OnNewDisk(*this, n, folder);
            FCompressedFile = (fs::path(folder) / fs::path(FCompressedFile).filename()).string();
        }
        if (fs::exists(FCompressedFile, ec)) {
            FSource = Stream::Open(FCompressedFile, "rb");
            if (!FSource)
                Fail(Format(CannotOpenArchive, FCompressedFile));
            FCurrentVolume = n;
            return;
        }
    }
    Fail(Format(CannotOpenArchive, FCompressedFile));
}

// A Cancel during a plain copy ends it as it ends an extraction: the caller learns of it
// through OnAborted, and no truncated file takes the target's place.
void TTrvlCompress::CopyPlainFile(const std::string &source, const std::string &target)
{
    Abort = false;
    Offset = 0;
    ExtractDirectory = fs::path(target).parent_path().string();
    ExtractName = FileNamePart(target);
    std::string to = TargetName();
    std::error_code ec;
    const bool replace = DecideReplace(to, [&] {
        return IsFileNewerByName
                   ? IsFileNewerByName(source, to, Overwrite)
                   : int(setup::IsFileNewerByName(QString::fromStdString(source),
                                                  QString::fromStdString(to), Overwrite));
    });
    if (!replace)
        return;
    struct stat st
    {
    };
    auto in = Stream::Open(source, "rb");
    if (!in || ::fstat(fileno(in->f), &st) != 0)
        Fail(Format(CannotOpenFile, source));
    FStats = TlzhFileStats{};
    FStats.FileName = source;
    FStats.UncompressedSize = st.st_size;
    // The copy may be run where the source may, as a copy by the shell would be.
    auto out = CreateBeside(to, st.st_mode & 0777);
    const std::string tempName = out->name;
    std::vector<unsigned char> block(CopyBlockSize);
    try {
        for (;;) {
            if (Abort)
                throw EtcAborted(QStringLiteral("Operation aborted by user"));
            const std::size_t n = in->Read(block.data(), block.size());
            if (out->Write(block.data(), n) != n)
                DiskFull();
            FStats.FileBytesDone += static_cast<std::int64_t>(n);
            FStats.TotalBytesDone += static_cast<std::int64_t>(n);
            FStats.FilePercent = Percent(FStats.FileBytesDone, FStats.UncompressedSize);
            if (OnStatus)
                OnStatus(*this, FStats);
            if (ProcessMessages)
                ProcessMessages();
            if (n < block.size())
                break;
        }
    } catch (const EtcAborted &) {
        out.reset();
        fs::remove(tempName, ec);
        if (OnAborted)
            OnAborted(*this);
        return;
    } catch (...) {
        out.reset();
        fs::remove(tempName, ec);
        throw;
    }
    PutInPlace(std::move(out), to, st.st_size, st.st_mtim, false);
    SyncFolders(true);
    FStats.FileDone = true;
    if (OnStatus)
        OnStatus(*this, FStats);
}

} // namespace setup

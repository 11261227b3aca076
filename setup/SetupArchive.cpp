#include "setup/SetupArchive.h"

#include "setup/SetupArchiveFormat.h"

#include <QtCore/QLoggingCategory>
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

namespace {

Q_LOGGING_CATEGORY(lcArchive, "setup.archive")

constexpr int DeflateOutSize = 65536;
constexpr int InflateInSize = 65536;
constexpr int InflateOutSize = 4096;
constexpr std::size_t GatherSize = 1 << 20;
constexpr int CopyBlockSize = 8192;
// What a new file may be: read and written by all that the user's file mode creation mask lets.
constexpr mode_t DefaultFileMode = 0666;

// A program of this system or a script: what is extracted so is to be run, as the archive
// keeps no permissions of its own.
bool LooksLikeProgram(const std::array<char, 4> &head, std::size_t size)
{
    return (size >= 4 && std::memcmp(head.data(),
                                     "\x7f"
                                     "ELF",
                                     4) == 0) ||
           (size >= 2 && head[0] == '#' && head[1] == '!');
}

std::string Format(const char *pattern, const std::string &a, const std::string &b = {})
{
    std::string out;
    const char *p = pattern;
    int arg = 0;
    for (; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            out += arg++ == 0 ? a : b;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

[[noreturn]] void Fail(const std::string &message)
{
    throw ETrvlCompress(ArchiveText(message));
}

const char *const CannotOpenArchive = "Cannot open the compressed file %s";
const char *const CannotCreate = "Cannot create the file %s";
const char *const CannotOpenFile = "Cannot open the file %s";
const char *const CountUnreadable = "Could not read the file header count for the compressed file";
const char *const TableCorrupt = "Could not read the file headers for the compressed file. The "
                                 "Archive file could possible be corrupt";
const char *const TableUnwritable = "Could not write the file headers for the compressed file";

void CheckZ(int rc)
{
    if (rc < 0)
        throw ETrvlCompress(ArchiveText("error"));
}

std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

bool SameText(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Archives made on the old system carry backslashes; both separators end a folder.
std::string FileNamePart(const std::string &path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A name that comes out of an archive or a script may only name a file inside the target
// folder: no folders, no way up, no drive, nothing the file system reads specially.
void CheckPlainName(const std::string &name)
{
    const bool bad = name.empty() || name == "." || name == ".." ||
                     name.find_first_of("/\\:") != std::string::npos ||
                     std::any_of(name.begin(), name.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (bad)
        Fail("The name <" + name + "> cannot be extracted");
}

std::uint8_t Percent(std::int64_t part, std::int64_t whole)
{
    if (whole <= 0)
        return 0;
    return static_cast<std::uint8_t>(
        std::min<std::int64_t>(255, std::llround(double(part) / double(whole) * 100.0)));
}

} // namespace

// A file of the archive, the source or the target: plain stdio with 64-bit positions and an
// optional capacity that makes writes come back short as on a full disk.
struct TTrvlCompress::Stream
{
    std::FILE *f = nullptr;
    std::string name;
    std::int64_t capacity = 0; // 0: no limit
    std::int64_t written = 0;
    // Extracted files hand what they have written to the disk every block.
    static constexpr std::int64_t WriteBehindBlock = 1 << 20;
    bool writeBehind = false;
    std::int64_t started = 0;
    // The first bytes written, which tell a program from other files.
    std::array<char, 4> head{};
    std::size_t headSize = 0;

    ~Stream()
    {
        if (f)
            std::fclose(f);
    }
    static std::unique_ptr<Stream> Open(const std::string &name, const char *mode)
    {
        std::FILE *f = std::fopen(name.c_str(), mode);
        if (!f)
            return nullptr;
        auto s = std::make_unique<Stream>();
        s->f = f;
        s->name = name;
        return s;
    }
    std::size_t Read(void *buf, std::size_t n) { return std::fread(buf, 1, n, f); }
    std::size_t Write(const void *buf, std::size_t n)
    {
        if (capacity > 0)
            n = static_cast<std::size_t>(std::min<std::int64_t>(n, capacity - written));
        const std::size_t done = n ? std::fwrite(buf, 1, n, f) : 0;
        if (headSize < head.size()) {
            const std::size_t more = std::min(head.size() - headSize, done);
            std::memcpy(head.data() + headSize, buf, more);
            headSize += more;
        }
        written += static_cast<std::int64_t>(done);
        if (writeBehind && written - started >= WriteBehindBlock && std::fflush(f) == 0) {
            // The disk starts on what is written while the rest is inflated, so that the
            // flush at the end finds little left to wait for.
            ::sync_file_range(fileno(f), started, written - started, SYNC_FILE_RANGE_WRITE);
            started = written;
        }
        return done;
    }
    bool Seek(std::int64_t pos) { return pos >= 0 && fseeko(f, pos, SEEK_SET) == 0; }
    bool SeekEnd() { return fseeko(f, 0, SEEK_END) == 0; }
    std::int64_t Pos() { return ftello(f); }
    std::int64_t Size()
    {
        const std::int64_t here = Pos();
        SeekEnd();
        const std::int64_t end = Pos();
        Seek(here);
        return end;
    }
    // What was written reaches the disk, not only the system's cache.
    bool Sync() { return std::fflush(f) == 0 && ::fsync(fileno(f)) == 0; }
    bool Close()
    {
        const bool ok = std::fclose(f) == 0;
        f = nullptr;
        return ok;
    }
};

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
        h.NextHeader = static_cast<std::int32_t>(out.Pos() + FileHeaderSize);
        const auto raw = h.Encode();
        if (out.Write(raw.data(), raw.size()) != raw.size())
            Fail(TableUnwritable);
    }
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

std::vector<TFileHeader> TTrvlCompress::NewHeaders() const
{
    std::vector<TFileHeader> added;
    int index = 0;
    for (const auto &entry : FFilesToProcess) {
        TFileHeader h;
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
        if (st.st_size > std::numeric_limits<std::int32_t>::max())
            Fail("The file " + h.SourceName + " is too large for the archive");
        h.FileDate = FileTimeToDateTime(st.st_mtime);
        h.UncompressedSize = static_cast<std::int32_t>(st.st_size);
        // What the version mode of the install compares with the file it would replace.
        TVersionResource &version = SharedVersionResource();
        version.SetFileName(QString::fromStdString(h.SourceName));
        h.FileVersion = version.VersionInfo().FileVersion.toStdString().substr(0, MaxFileVersion);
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
    FLayout = 0;
    Offset = 0;
    std::unique_ptr<Stream> archive;
    std::string building;       // the new archive's temporary name
    std::int64_t keptSize = -1; // an archive added to: its size before
    std::array<std::uint8_t, 5> keptTable{};
    const auto undo = [&] {
        std::error_code ec;
        if (!building.empty()) {
            archive.reset();
            fs::remove(building, ec);
        } else if (archive && archive->f && keptSize >= 0) {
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
            FHeaders.clear();
            FUniqueIds.fill(-1);
            archive = CreateBeside(FCompressedFile, DefaultFileMode);
            building = archive->name;
            // The place of the table; its count follows when the files are in.
            WriteTable(*archive);
        }
        FLayout = 0;
        FHeaders.insert(FHeaders.end(), std::make_move_iterator(added.begin()),
                        std::make_move_iterator(added.end()));
        if (!archive->SeekEnd())
            Fail(TableUnwritable);
        ResetTotals();
        for (std::size_t i = 0; i < FHeaders.size(); ++i) {
            TFileHeader &h = FHeaders[i];
            if (h.Loaded)
                continue;
            AddOne(*archive, h);
            h.UniqueID = uniqueId;
            if (uniqueId >= 0 && uniqueId < UniqueIdCount)
                FUniqueIds[static_cast<std::size_t>(uniqueId)] = static_cast<int>(i);
            const std::int64_t end = archive->Pos();
            const auto raw = h.Encode();
            if (!archive->Seek(end - h.CompressedSize - FileHeaderSize) ||
                archive->Write(raw.data(), raw.size()) != raw.size() || !archive->SeekEnd())
                Fail(TableUnwritable);
            if (OnAfterAdding)
                OnAfterAdding(*this, FStats);
        }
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
            building.clear();
            FFoldersToSync.push_back(folder.empty() ? std::string(".") : folder.string());
            SyncFolders(true);
        }
        archive.reset();
    } catch (const EtcAborted &) {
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
    FFilesToProcess.clear();
    FLoaded = false;
}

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

    static constexpr int Levels[] = {0, 1, Z_DEFAULT_COMPRESSION, 9};
    z_stream z{};
    CheckZ(deflateInit(&z, Levels[CompressionLevel]));
    std::vector<unsigned char> in(DeflateOutSize), out(DeflateOutSize);
    std::int64_t written = 0;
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
            if (z.avail_in == 0 && flushMode == Z_NO_FLUSH) {
                const std::size_t n = source->Read(in.data(), in.size());
                if (n == 0)
                    flushMode = Z_FINISH;
                z.next_in = in.data();
                z.avail_in = static_cast<uInt>(n);
            }
            const int rc = deflate(&z, flushMode);
            if (rc != Z_BUF_ERROR)
                CheckZ(rc);
            if (z.avail_out == 0) {
                flush(DeflateOutSize);
                z.next_out = out.data();
                z.avail_out = DeflateOutSize;
            }
            if (rc == Z_STREAM_END) {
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
    h.LastDataByte = static_cast<std::int32_t>(end - 1);
    h.NextHeader = static_cast<std::int32_t>(end);
    h.CompressedSize = static_cast<std::int32_t>(end - dataStart);
    FStats.Ratio = Percent(h.CompressedSize, h.UncompressedSize);
    FStats.FileDone = true;
    Step();
    FStats.FileDone = false;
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
                if (w < n) {
                    if (!FDest->Close())
                        Fail(Format(CannotCreate, FDest->name));
                    if (FCurrentVolume >= 255)
                        Fail("There is too little space on this disk to operate");
                    ++FCurrentVolume;
                    if (!OnNewDisk)
                        Fail("There was no event handler for the OnNewDisk event, therefore no "
                             "new disk could be inserted");
                    OnNewDisk(*this, FCurrentVolume, destination);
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
                FStats.FilePercent = Percent(FStats.FileBytesDone, h.CompressedSize);
                FStats.TotalPercent = Percent(FStats.TotalBytesDone, FStats.TotalCompressedSize);
                if (OnStatus)
                    OnStatus(*this, FStats);
            }
            h.LastDataByte = static_cast<std::int32_t>(FDest->Pos() - 1);
            h.LastDisk = static_cast<std::uint8_t>(FCurrentVolume);
        }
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
        FLoaded = false;
        Abort = true;
        throw;
    }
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

void TTrvlCompress::OpenVolumeForTable(const std::string &volumeOne)
{
    auto out = Stream::Open(volumeOne, "r+b");
    if (!out)
        Fail(Format(CannotOpenArchive, volumeOne));
    WriteTable(*out);
    if (!out->Close())
        Fail(TableUnwritable);
}

} // namespace setup

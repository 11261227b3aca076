#pragma once
// The setup archive: a header table followed by one zlib stream per file. TTrvlCompress builds
// archives one file per call, extracts files from them (across volumes and from inside the
// self-extracting program), splits a finished archive onto volumes, and reports per-file
// information. Everything runs on the main thread; the progress callbacks run inside the
// operation, and a handler that sets Abort stops it at its next block.
#include "setup/SetupArchiveFormat.h"
#include "setup/VersionResource.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace setup {

enum TCompressionLevel { colNone, colFastest, colDefault, colMax };
enum TlzhCommand { lzcOverwrite, lzcOnlyAdd };

// The progress record handed to the callbacks.
struct TlzhFileStats
{
    std::uint8_t FilePercent = 0;
    std::int64_t FileBytesDone = 0;
    std::string FileName;
    std::int64_t CompressedSize = 0;
    std::uint8_t Ratio = 0;
    std::int64_t UncompressedSize = 0;
    TFileHeader Header;
    bool FileDone = false;
    std::uint8_t TotalPercent = 0;
    std::int64_t TotalBytesDone = 0;
    std::int64_t TotalCompressedSize = 0;
    std::uint8_t TotalRatio = 0;
    std::int64_t TotalUncompressedSize = 0;
};

class TTrvlCompress
{
public:
    using StatsEvent = std::function<void(TTrvlCompress &, const TlzhFileStats &)>;
    using NewDiskEvent = std::function<void(TTrvlCompress &, int disk, std::string &path)>;
    using NotifyEvent = std::function<void(TTrvlCompress &)>;
    // The overwrite decision over an existing target: 0 cannot tell, 1 equal, 2 replace,
    // 3 target newer or protected.
    using OverwriteDecision =
        std::function<int(const TFileHeader &, const std::string &target, TOverwriteType)>;

    TTrvlCompress();
    ~TTrvlCompress();
    TTrvlCompress(const TTrvlCompress &) = delete;
    TTrvlCompress &operator=(const TTrvlCompress &) = delete;

    bool Abort = false;
    TCompressionLevel CompressionLevel = colMax;
    std::string ExtractDirectory;
    std::int64_t Offset = 0;
    TOverwriteType Overwrite = owAlways;
    // The name under which the next file is extracted; empty: the name inside the archive.
    std::string ExtractName;
    // What one volume holds when splitting (0: no limit); writes beyond it come back short as
    // on a full disk.
    std::int64_t VolumeCapacity = 0;
    // While set, the folders that took new names are left for SyncPendingFolders instead of
    // being written to disk at the end of each extraction: a walk that extracts file by file
    // writes each folder once, when its files are done, not once a file.
    bool DeferFolderSync = false;
    // Told of each folder once it is written to disk.
    std::function<void(const std::string &folder)> OnFolderWritten;

    StatsEvent OnAfterAdding, OnBeforeAdding, OnBeforeExtracting, OnReplace, OnStatus;
    NewDiskEvent OnNewDisk;
    NotifyEvent OnAborted, OnFullDisk;
    // Runs after every block so that the windows stay responsive.
    std::function<void()> ProcessMessages;
    // Replace the kit's overwrite decision when set (tests, callers with their own rule).
    OverwriteDecision IsFileNewerByInfo;
    // The same decision for a plain file, from the source file itself.
    std::function<int(const std::string &source, const std::string &target, TOverwriteType)>
        IsFileNewerByName;

    const std::string &CompressedFile() const { return FCompressedFile; }
    void SetCompressedFile(const std::string &name);
    const std::vector<std::string> &FilesToProcess() const { return FFilesToProcess; }
    void SetFilesToProcess(std::vector<std::string> files);
    int Layout() const { return FLayout; }

    int GetFileCount();
    TlzhFileStats GetFileStats(int index);
    int IndexOfUniqueID(int id);
    void CompressFiles(TlzhCommand command, int uniqueId);
    void ExtractFiles();
    void SplitToDisks(std::string &destination, const std::string &fileName);
    void CopyPlainFile(const std::string &source, const std::string &target);
    // Writes the folders that deferred extractions left to disk; raise: a failure raises.
    void SyncPendingFolders(bool raise) { SyncFolders(raise); }
    virtual void DiskFull();

private:
    struct Stream;
    enum class Operation { None, Adding, Extracting };

    void ReadTable();
    void EnsureTable();
    void WriteTable(Stream &out);
    void ResetTotals();
    // Raises for a header whose data cannot be trusted, naming it.
    void CheckSound(const TFileHeader &h) const;
    void FillStats(const TFileHeader &h);
    void Step();
    void AddOne(Stream &archive, TFileHeader &h);
    void ExtractOne(const std::string &entry);
    void Decompress(TFileHeader &h, Stream &target);
    void OpenVolume(int n);
    void OpenVolumeForTable(const std::string &volumeOne);
    // The headers of the files to add, each source looked at; raises for one that cannot be.
    std::vector<TFileHeader> NewHeaders() const;
    // A new file beside target, made with the permissions mode (less the user's mask).
    std::unique_ptr<Stream> CreateBeside(const std::string &target, mode_t mode);
    // Puts the whole file in target's place with its size checked and its date set; programs:
    // a file that is a program becomes runnable by whoever may read it.
    void PutInPlace(std::unique_ptr<Stream> temp, const std::string &target, std::int64_t size,
                    const timespec &stamp, bool programs);
    // Writes the folders that took new names to disk.
    void SyncFolders(bool raise);
    std::string TargetName() const;
    bool DecideReplace(std::string &target, const std::function<int()> &ask);

    std::string FCompressedFile;
    std::vector<std::string> FFilesToProcess;
    std::vector<TFileHeader> FHeaders;
    int FLayout = 0;
    bool FLoaded = false;
    Operation FOperation = Operation::None;
    int FCurrentVolume = 0;
    std::unique_ptr<Stream> FSource;
    std::unique_ptr<Stream> FDest;
    TlzhFileStats FStats;
    std::array<int, UniqueIdCount> FUniqueIds{};
    std::vector<std::string> FFoldersToSync;
};

} // namespace setup

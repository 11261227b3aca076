#pragma once
// What the units of the setup archive share (SetupArchive.cpp reads and extracts,
// SetupArchiveBuild.cpp builds and splits): the stream over one file, the buffer sizes, the
// archive's messages and the small helpers around them. Main thread only, as the archive.
#include "setup/SetupArchive.h"

#include <QtCore/QLoggingCategory>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>

namespace setup {

namespace archive {

Q_DECLARE_LOGGING_CATEGORY(lcArchive)

inline constexpr int DeflateOutSize = 65536;
inline constexpr int InflateInSize = 65536;
inline constexpr int InflateOutSize = 4096;
inline constexpr std::size_t GatherSize = 1 << 20;
inline constexpr int CopyBlockSize = 8192;
// What a new file may be: read and written by all that the user's file mode creation mask lets.
inline constexpr mode_t DefaultFileMode = 0666;

inline constexpr const char *CannotOpenArchive = "Cannot open the compressed file %s";
inline constexpr const char *CannotCreate = "Cannot create the file %s";
inline constexpr const char *CannotOpenFile = "Cannot open the file %s";
inline constexpr const char *CountUnreadable =
    "Could not read the file header count for the compressed file";
inline constexpr const char *TableCorrupt = "Could not read the file headers for the compressed "
                                            "file. The Archive file could possible be corrupt";
inline constexpr const char *TableUnwritable =
    "Could not write the file headers for the compressed file";

// The pattern with its first %s or %d replaced by a, the second by b.
std::string Format(const char *pattern, const std::string &a, const std::string &b = {});
// Raises ETrvlCompress with the message.
[[noreturn]] void Fail(const std::string &message);
// Raises for a negative zlib result.
void CheckZ(int rc);
std::string Trim(const std::string &s);
// Equal without regard to case.
bool SameText(const std::string &a, const std::string &b);
// Archives made on the old system carry backslashes; both separators end a folder.
std::string FileNamePart(const std::string &path);
// A name that comes out of an archive or a script may only name a file inside the target
// folder: no folders, no way up, no drive, nothing the file system reads specially.
void CheckPlainName(const std::string &name);
// part of whole in percent, rounded; 0 for no whole.
std::uint8_t Percent(std::int64_t part, std::int64_t whole);
// A program of this system or a script, by its first bytes: what is extracted so is to be run,
// as the archive keeps no permissions of its own.
bool LooksLikeProgram(const std::array<char, 4> &head, std::size_t size);

} // namespace archive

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

    Stream() = default;
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;
    ~Stream();
    // The file opened by fopen's mode; nothing when it cannot be.
    static std::unique_ptr<Stream> Open(const std::string &name, const char *mode);
    std::size_t Read(void *buf, std::size_t n);
    std::size_t Write(const void *buf, std::size_t n);
    bool Seek(std::int64_t pos);
    bool SeekEnd();
    std::int64_t Pos();
    std::int64_t Size();
    // What was written reaches the disk, not only the system's cache.
    bool Sync();
    bool Close();
};

} // namespace setup

/*
 * Supplies the archive code with text helpers, error raising and a stream over one stdio file.
 * Helpers that find something wrong raise ETrvlCompress, whereas the stream reports trouble
 * through short counts and false, so its callers have to test each result. Write also keeps the
 * running count on which the capacity limit and the early write-out depend.
 */
#include "setup/SetupArchiveIo.h"

#include "setup/SetupArchiveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace setup {

namespace archive {

Q_LOGGING_CATEGORY(lcArchive, "setup.archive")

std::string Format(const char *pattern, const std::string &a, const std::string &b)
{
    std::string out;
    const char *p = pattern;
    int arg = 0;
    for (; *p; ++p) {
        if (p[0] == '%' && (p[1] == 's' || p[1] == 'd')) {
            // The first placeholder takes a, any later one b. Inserted text is not scanned again,
            // so a file name that contains %s stays as it is.
            out += arg++ == 0 ? a : b;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void Fail(const std::string &message)
{
    throw ETrvlCompress(ArchiveText(message));
}

void CheckZ(int rc)
{
    // Positive zlib results such as Z_STREAM_END are not errors and pass.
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
    // The sizes are compared first because this form of std::equal reads as many characters from b
    // as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string FileNamePart(const std::string &path)
{
    const auto cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

void CheckPlainName(const std::string &name)
{
    // The control character test compares unsigned, so the bytes of UTF-8 letters, 0x80 and above,
    // pass.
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
    // The cap keeps the cast from wrapping: 3 of 1 makes 300 and is answered as 255, while 1 of 3
    // gives 33.
    return static_cast<std::uint8_t>(
        std::min<std::int64_t>(255, std::llround(double(part) / double(whole) * 100.0)));
}

bool LooksLikeProgram(const std::array<char, 4> &head, std::size_t size)
{
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    return (size >= 4 && std::memcmp(head.data(),
                                     "\x7f"
                                     "ELF",
                                     4) == 0) ||
           (size >= 2 && head[0] == '#' && head[1] == '!');
}

} // namespace archive

TTrvlCompress::Stream::~Stream()
{
    if (f)
        std::fclose(f);
}

std::unique_ptr<TTrvlCompress::Stream> TTrvlCompress::Stream::Open(const std::string &name,
                                                                   const char *mode)
{
    std::FILE *file = std::fopen(name.c_str(), mode);
    if (!file)
        return nullptr;
    auto s = std::make_unique<Stream>();
    s->f = file;
    s->name = name;
    return s;
}

std::size_t TTrvlCompress::Stream::Read(void *buf, std::size_t n)
{
    return std::fread(buf, 1, n, f);
}

std::size_t TTrvlCompress::Stream::Write(const void *buf, std::size_t n)
{
    // With a capacity of 100 and 90 bytes written, a request for 20 writes 10 and answers 10,
    // which the caller sees as a full disk.
    if (capacity > 0)
        n = static_cast<std::size_t>(std::min<std::int64_t>(n, capacity - written));
    const std::size_t done = n ? std::fwrite(buf, 1, n, f) : 0;
    // The head may fill over several small writes, and it takes just the bytes that stdio
    // accepted.
    if (headSize < head.size()) {
        const std::size_t more = std::min(head.size() - headSize, done);
        std::memcpy(head.data() + headSize, buf, more);
        headSize += more;
    }
    written += static_cast<std::int64_t>(done);
    // The flush comes first, since sync_file_range sees nothing that still lies in stdio's buffer.
    // Offsets are taken from the byte count, so this suits a file written in one run from its
    // start.
    if (writeBehind && written - started >= WriteBehindBlock && std::fflush(f) == 0) {
        // The disk starts on what is written while the rest is inflated, so that the flush at
        // the end finds little left to wait for.
        ::sync_file_range(fileno(f), started, written - started, SYNC_FILE_RANGE_WRITE);
        started = written;
    }
    return done;
}

bool TTrvlCompress::Stream::Seek(std::int64_t pos)
{
    return pos >= 0 && fseeko(f, pos, SEEK_SET) == 0;
}

bool TTrvlCompress::Stream::SeekEnd()
{
    return fseeko(f, 0, SEEK_END) == 0;
}

std::int64_t TTrvlCompress::Stream::Pos()
{
    return ftello(f);
}

std::int64_t TTrvlCompress::Stream::Size()
{
    // The position is put back afterwards, so a caller can ask for the size between two reads.
    const std::int64_t here = Pos();
    SeekEnd();
    const std::int64_t end = Pos();
    Seek(here);
    return end;
}

bool TTrvlCompress::Stream::Sync()
{
    // fsync covers what the system holds, so stdio's buffer has to be emptied before it.
    return std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
}

bool TTrvlCompress::Stream::Close()
{
    // fclose writes the last buffered bytes, so a full disk may show up just here. The pointer is
    // cleared even on failure, which stops the destructor from closing twice.
    const bool ok = std::fclose(f) == 0;
    f = nullptr;
    return ok;
}

} // namespace setup

// Setup archives come from disks and downloads: whatever an archive holds, reading its table
// and extracting every file it lists either fails with the archive's own exception or gives a
// file of exactly the size its header declares, and never leaves anything else in the target
// folder.
//
// An input: a flags byte (bit 0: a split archive, whose second volume starts where the next
// u16 says), then the archive's bytes.
#include "setup/SetupArchive.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Made once and never destroyed, so that the clean-up at exit still finds it.
const fs::path &Root()
{
    static const fs::path *const root = [] {
        auto *p = new fs::path(fs::temp_directory_path() /
                               ("setup-archive-fuzz-" + std::to_string(getpid())));
        fs::create_directories(*p);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Root(), ec);
        });
        return p;
    }();
    return *root;
}

void Write(const fs::path &p, const std::uint8_t *data, std::size_t size)
{
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const bool split = data[0] & 1;
    std::size_t cut = size - 3;
    if (split)
        cut = std::min<std::size_t>(cut, data[1] | (data[2] << 8));
    const std::uint8_t *archive = data + 3;
    const fs::path root = Root();
    const fs::path out = root / "out";
    fs::remove_all(root);
    fs::create_directories(out);
    Write(root / "files.1", archive, cut);
    if (split)
        Write(root / "files.2", archive + cut, size - 3 - cut);

    setup::TTrvlCompress c;
    c.SetCompressedFile((root / "files.1").string());
    try {
        const int count = std::min(c.GetFileCount(), 8);
        std::vector<std::string> seen;
        for (int i = 0; i < count; ++i) {
            const setup::TlzhFileStats stats = c.GetFileStats(i);
            // A name is found as its first header; a later header of the same name is never
            // extracted.
            std::string folded = stats.FileName;
            for (auto &ch : folded)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (std::find(seen.begin(), seen.end(), folded) != seen.end())
                continue;
            seen.push_back(folded);
            c.SetCompressedFile((root / "files.1").string());
            c.ExtractDirectory = out.string();
            c.ExtractName = "F";
            c.SetFilesToProcess({stats.FileName + ";"});
            try {
                c.ExtractFiles();
            } catch (const setup::ETrvlCompress &) {
                if (!fs::is_empty(out))
                    std::abort();
                continue;
            }
            for (const auto &e : fs::directory_iterator(out))
                if (e.path().filename() != "F")
                    std::abort();
            if (fs::exists(out / "F") &&
                fs::file_size(out / "F") != std::uintmax_t(stats.UncompressedSize))
                std::abort();
            fs::remove(out / "F");
        }
    } catch (const setup::ETrvlCompress &) {
    }
    return 0;
}

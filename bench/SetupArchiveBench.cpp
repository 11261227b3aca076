// Building and extracting a setup archive against zlib alone on the same bytes at the same
// level, in alternating rounds: what the archive adds on top of the compression itself (file
// reading and writing, headers, progress steps, the temporary file and its rename), with zlib
// followed by one plain write per file as the floor under extraction.
//   NW_BENCH_MB       size of the files, in MB (256 unless set)
//   NW_BENCH_ROUNDS   rounds (3 unless set)
//   NW_BENCH_LEVEL    0 none, 1 fastest, 2 default, 3 maximum (3 unless set)
// Every extraction is checked afterwards: each file it wrote holds its source's bytes.
#include "platform/Memory.h"
#include "setup/SetupArchive.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Gives fallback for an unset, unreadable or negative value. atoi answers 0 for unreadable text
// too, so a zero counts only when the text is exactly "0": "0" gives 0, which NW_BENCH_LEVEL needs
// for no compression, while "abc" and "-2" give the fallback.
int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 || (v && std::string(v) == "0") ? n : fallback;
}

// Index i means the same file in files, bytes and packed, so all three must keep one order.
// BM_ZlibDeflate fills packed; the two inflate runs read it.
struct World
{
    fs::path root;
    std::vector<std::string> files;
    std::vector<std::string> bytes; // the same files in memory, for zlib alone
    std::vector<std::string> packed;
    setup::TCompressionLevel level = setup::colMax;
    int zlevel = 9;
    std::int64_t total = 0;
};

// Set by MakeWorld before the benchmarks run; their bodies dereference it without a check.
World *world = nullptr;

// Text that compresses as program files and readmes do, and random bytes that do not.
void MakeWorld()
{
    world = new World;
    World &w = *world;
    // The process id keeps two runs at the same time out of each other's folder.
    w.root = fs::temp_directory_path() / ("setup-archive-bench-" + std::to_string(getpid()));
    fs::create_directories(w.root / "src");
    // Clamped because the number indexes the four-entry table below. It picks both sides' level,
    // so they compress alike: 3 gives zlib's 9, and 2 its default.
    const int level = std::clamp(EnvInt("NW_BENCH_LEVEL", 3), 0, 3);
    w.level = static_cast<setup::TCompressionLevel>(level);
    w.zlevel = (int[]){0, 1, Z_DEFAULT_COMPRESSION, 9}[level];
    // Widened before the shift, since 2048 MB or more would not fit an int.
    const std::int64_t total = std::int64_t(EnvInt("NW_BENCH_MB", 256)) << 20;
    const int count = 48;
    // A fixed seed gives the same bytes in every run of the program, so that runs can be compared.
    std::mt19937_64 gen(19);
    for (int i = 0; i < count; ++i) {
        std::string s;
        // The division drops the remainder: 256 MB over 48 files gives 5,592,405 bytes each, 16
        // short of the full size in all. The rates therefore use w.total, summed from the real
        // sizes.
        const auto size = static_cast<std::size_t>(total / count);
        s.reserve(size);
        if (i % 2 == 0) {
            while (s.size() < size)
                s += "LOAD VOLUME DATA" + std::to_string(gen() % 1000) + " SYS:SYSTEM\\NW" +
                     std::to_string(gen() % 50) + ".NLM\r\n";
            // The last line usually runs past the size and is cut here.
            s.resize(size);
        } else {
            s.resize(size);
            // Whole eight-byte steps only; up to seven bytes at the end keep the zeros from
            // resize, five of them at the default size.
            for (std::size_t k = 0; k + 8 <= size; k += 8) {
                const std::uint64_t r = gen();
                std::memcpy(&s[k], &r, 8);
            }
        }
        const fs::path p = w.root / "src" / ("FILE" + std::to_string(i) + ".DAT");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything reads it.
        std::ofstream(p, std::ios::binary) << s;
        w.files.push_back(p.string());
        w.total += static_cast<std::int64_t>(s.size());
        // Moved last, because the write and the size above still need s.
        w.bytes.push_back(std::move(s));
    }
}

// Marks the run as failed but does not leave the caller, which carries on with its next statement.
void Check(benchmark::State &state, bool ok, const char *what)
{
    if (!ok)
        state.SkipWithError(what);
}

// Has to run before the inflate rounds, which unpack what it leaves in packed.
void BM_ZlibDeflate(benchmark::State &state)
{
    World &w = *world;
    for (auto _ : state) {
        w.packed.clear();
        for (const auto &s : w.bytes) {
            // compressBound is the worst case, so the output always has room. compress2 takes n as
            // the capacity and returns the used length in it, to which out is cut afterwards.
            uLongf n = compressBound(static_cast<uLong>(s.size()));
            std::string out(n, '\0');
            const int rc = compress2(reinterpret_cast<Bytef *>(out.data()), &n,
                                     reinterpret_cast<const Bytef *>(s.data()),
                                     static_cast<uLong>(s.size()), w.zlevel);
            Check(state, rc == Z_OK, "deflate failed");
            out.resize(n);
            w.packed.push_back(std::move(out));
        }
    }
    state.SetBytesProcessed(w.total);
}

void BM_ZlibInflate(benchmark::State &state)
{
    World &w = *world;
    std::string out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < w.packed.size(); ++i) {
            uLongf n = static_cast<uLongf>(w.bytes[i].size());
            // The buffer lives outside the loops, so its memory is reused from file to file.
            out.resize(n);
            const int rc = uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                                      reinterpret_cast<const Bytef *>(w.packed[i].data()),
                                      static_cast<uLong>(w.packed[i].size()));
            Check(state, rc == Z_OK && n == w.bytes[i].size(), "inflate failed");
        }
    }
    state.SetBytesProcessed(w.total);
}

// The floor under any extraction: zlib alone, then each file written whole in one call.
void BM_ZlibInflateWrite(benchmark::State &state)
{
    World &w = *world;
    // Made before timing starts, as a stream does not create folders.
    fs::create_directories(w.root / "raw");
    std::string out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < w.packed.size(); ++i) {
            uLongf n = static_cast<uLongf>(w.bytes[i].size());
            out.resize(n);
            const int rc = uncompress(reinterpret_cast<Bytef *>(out.data()), &n,
                                      reinterpret_cast<const Bytef *>(w.packed[i].data()),
                                      static_cast<uLong>(w.packed[i].size()));
            Check(state, rc == Z_OK && n == w.bytes[i].size(), "inflate failed");
            std::ofstream(w.root / "raw" / ("FILE" + std::to_string(i) + ".DAT"),
                          std::ios::binary | std::ios::trunc)
                .write(out.data(), static_cast<std::streamsize>(n));
        }
    }
    state.SetBytesProcessed(w.total);
}

void BM_ArchiveBuild(benchmark::State &state)
{
    World &w = *world;
    for (auto _ : state) {
        setup::TTrvlCompress c;
        c.SetCompressedFile((w.root / "files.1").string());
        c.CompressionLevel = w.level;
        c.SetFilesToProcess(w.files);
        c.CompressFiles(setup::lzcOverwrite, 0);
    }
    std::error_code error;
    // On failure file_size returns the largest value, which is above zero, so the error must be
    // tested as well, after the call has set it.
    Check(state, fs::file_size(w.root / "files.1", error) > 0 && !error, "no archive was built");
    state.SetBytesProcessed(w.total);
}

void BM_ArchiveExtract(benchmark::State &state)
{
    World &w = *world;
    // Clears the previous round's output, which could otherwise pass the check below for files
    // this round never wrote.
    fs::remove_all(w.root / "out");
    for (auto _ : state) {
        setup::TTrvlCompress c;
        c.SetCompressedFile((w.root / "files.1").string());
        c.ExtractDirectory = (w.root / "out").string();
        c.SetFilesToProcess(w.files);
        c.ExtractFiles();
    }
    // Every file came out whole, with the bytes it went in with.
    for (std::size_t i = 0; i < w.bytes.size(); ++i) {
        const fs::path out = w.root / "out" / ("FILE" + std::to_string(i) + ".DAT");
        std::ifstream in(out, std::ios::binary);
        if (!in.is_open()) {
            state.SkipWithError(("extraction left no " + out.filename().string()).c_str());
            break;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes != w.bytes[i]) {
            const std::string what = "the extracted " + out.filename().string() + " holds " +
                                     std::to_string(bytes.size()) + " bytes, not its source's " +
                                     std::to_string(w.bytes[i].size());
            state.SkipWithError(what.c_str());
            break;
        }
    }
    state.SetBytesProcessed(w.total);
}

benchmark::internal::Benchmark *Register(const std::string &name, void (*fn)(benchmark::State &))
{
    // One iteration per registration: repeats come from the rounds, and w.total is then exactly
    // the bytes of one run. Rates go by wall time, and CPU time covers all the process's threads.
    return benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Iterations(1)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Comes after the argument check, so a mistyped option leaves no files behind.
    MakeWorld();
    const int rounds = EnvInt("NW_BENCH_ROUNDS", 3);
    for (int r = 0; r < rounds; ++r) {
        const std::string round = "/round:" + std::to_string(r);
        // Runs go in the order registered, so deflate comes before both inflates and the build
        // before the extraction. Registering round by round also spreads any drift of the machine
        // over all five.
        Register("BM_ZlibDeflate" + round, &BM_ZlibDeflate);
        Register("BM_ArchiveBuild" + round, &BM_ArchiveBuild);
        Register("BM_ZlibInflate" + round, &BM_ZlibInflate);
        Register("BM_ArchiveExtract" + round, &BM_ArchiveExtract);
        Register("BM_ZlibInflateWrite" + round, &BM_ZlibInflateWrite);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(world->root);
    return 0;
}

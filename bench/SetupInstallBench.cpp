// Installing a product's files from its setup archive against extracting the same archive alone,
// in alternating rounds: what the install adds on top of the extraction (the overwrite rule, the
// uninstall log in the registry store, the install-order trace, progress and file events).
// The product is an engine with one group of program files and ten folders below it, holding
// NW_BENCH_FILES files (2,000, the most one archive names, unless set) of mixed sizes,
// NW_BENCH_MB in all (100 unless set), half text and half random bytes; NW_BENCH_ROUNDS rounds
// (3 unless set). The reference extracts every file into the same ten folders.
// HOME, the XDG folders and NODEWARDEN_CONFIG point into the benchmark's own folder. Every round
// is checked afterwards: each file it wrote holds its source's bytes, and an install's log names
// every file it installed.
#include "platform/Memory.h"
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/Kit.h"
#include "setup/SetupArchive.h"
#include "setup/UninstallLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int Folders = 10;
const QString Product = QStringLiteral("Bench Product");

int EnvInt(const char *name, int fallback)
{
    const char *v = std::getenv(name);
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : fallback;
}

struct World
{
    fs::path root;
    fs::path archive;
    std::vector<std::string> names; // F0000.DAT on, in src
    std::vector<std::string> bytes;
    std::int64_t total = 0;
    int round = 0;
};

World *world = nullptr;

std::string FolderName(std::size_t file)
{
    return "dir" + std::to_string(file % Folders);
}

// The product as its script makes it: the files' archive ids are handed out in this order, the
// same in every round and when the archive is built.
struct TProduct
{
    QObject Form;
    setup::TInstall *Engine = nullptr;
    std::vector<setup::TInstallFile *> Files;
};

std::unique_ptr<TProduct> BuildProduct(const fs::path &dest)
{
    World &w = *world;
    auto p = std::make_unique<TProduct>();
    p->Engine = new setup::TInstall(&p->Form);
    p->Engine->setObjectName(QStringLiteral("Install"));
    p->Engine->Information.CompanyName = QStringLiteral("Bench Company");
    p->Engine->Information.ProductName = Product;
    p->Engine->UseLoadingProgram = false;
    p->Engine->RunAutomatic = false;
    const QString archive = QString::fromStdString(w.archive.string());
    p->Engine->SetArchiveFileType(nullptr);
    p->Engine->SetArchiveFile(archive);
    auto *program = new setup::TInstallGroup(&p->Form);
    program->setObjectName(QStringLiteral("ProgramFiles"));
    program->SetContainer(p->Engine);
    program->SetDestDirType(nullptr);
    program->SetDestDir(QString::fromStdString(dest.string()));
    std::vector<setup::TInstallDirectory *> folders;
    for (int d = 0; d < Folders; ++d) {
        auto *folder = new setup::TInstallDirectory(&p->Form);
        folder->setObjectName(QStringLiteral("Dir%1").arg(d));
        folder->SetContainer(program);
        folder->SetDestDir(QStringLiteral("/dir%1").arg(d));
        folders.push_back(folder);
    }
    const QString sources = QString::fromStdString((w.root / "src").string());
    for (std::size_t i = 0; i < w.names.size(); ++i) {
        auto *file = new setup::TInstallFile(&p->Form);
        const QString name = QString::fromStdString(w.names[i]);
        file->setObjectName(QStringLiteral("File%1").arg(i));
        file->FileName = name;
        file->DestName = name;
        file->IncludeFromDir = sources;
        file->SetContainer(folders[i % Folders]);
        file->SetArchiveFileType(nullptr);
        file->SetArchiveFile(archive);
        p->Files.push_back(file);
    }
    return p;
}

// Sizes spread over three orders of magnitude, as a product's files are, scaled to the total;
// text that compresses as program files and readmes do, and random bytes that do not.
void MakeWorld()
{
    World &w = *world;
    fs::create_directories(w.root / "src");
    const int count = std::min(EnvInt("NW_BENCH_FILES", 2000), setup::UniqueIDCount);
    const std::int64_t total = std::int64_t(EnvInt("NW_BENCH_MB", 100)) << 20;
    std::mt19937_64 gen(52);
    std::vector<double> weights;
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        weights.push_back(std::pow(10.0, double(gen() % 3000) / 1000.0));
        sum += weights.back();
    }
    for (int i = 0; i < count; ++i) {
        const auto size = static_cast<std::size_t>(double(total) * weights[std::size_t(i)] / sum);
        std::string s;
        s.reserve(size);
        if (i % 2 == 0) {
            while (s.size() < size)
                s += "LOAD VOLUME DATA" + std::to_string(gen() % 1000) + " SYS:SYSTEM\\NW" +
                     std::to_string(gen() % 50) + ".NLM\r\n";
            s.resize(size);
        } else {
            s.resize(size);
            for (std::size_t k = 0; k + 8 <= size; k += 8) {
                const std::uint64_t r = gen();
                std::memcpy(&s[k], &r, 8);
            }
        }
        char name[16];
        std::snprintf(name, sizeof name, "F%04d.DAT", i);
        std::ofstream(w.root / "src" / name, std::ios::binary) << s;
        w.names.emplace_back(name);
        w.total += static_cast<std::int64_t>(s.size());
        w.bytes.push_back(std::move(s));
    }
    // One archive entry per file, under the id its install object holds.
    w.archive = w.root / "product.1";
    const auto product = BuildProduct(w.root / "unused");
    for (std::size_t i = 0; i < product->Files.size(); ++i) {
        setup::TTrvlCompress c;
        c.SetCompressedFile(w.archive.string());
        c.CompressionLevel = setup::colDefault;
        c.SetFilesToProcess({product->Files[i]->SourcePath().toStdString()});
        c.CompressFiles(i == 0 ? setup::lzcOverwrite : setup::lzcOnlyAdd,
                        product->Files[i]->UniqueID);
    }
}

// Each file of the tree under dest holds its source's bytes; the tree is removed afterwards.
void CheckTree(benchmark::State &state, const fs::path &dest)
{
    World &w = *world;
    for (std::size_t i = 0; i < w.names.size(); ++i) {
        const fs::path out = dest / FolderName(i) / w.names[i];
        std::ifstream in(out, std::ios::binary);
        if (!in.is_open()) {
            state.SkipWithError(("no " + out.string() + " was written").c_str());
            break;
        }
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        if (bytes != w.bytes[i]) {
            const std::string what = out.string() + " holds " + std::to_string(bytes.size()) +
                                     " bytes, not its source's " +
                                     std::to_string(w.bytes[i].size());
            state.SkipWithError(what.c_str());
            break;
        }
    }
    std::error_code ec;
    fs::remove_all(dest, ec);
}

fs::path FreshFolder(const char *what)
{
    World &w = *world;
    const fs::path dest = w.root / (what + std::to_string(++w.round));
    fs::remove_all(dest);
    return dest;
}

void BM_Extract(benchmark::State &state)
{
    World &w = *world;
    const fs::path dest = FreshFolder("extract");
    for (auto _ : state) {
        setup::TTrvlCompress c;
        c.SetCompressedFile(w.archive.string());
        for (int d = 0; d < Folders; ++d) {
            std::vector<std::string> files;
            for (std::size_t i = std::size_t(d); i < w.names.size(); i += Folders)
                files.push_back((w.root / "src" / w.names[i]).string());
            c.ExtractDirectory = (dest / FolderName(std::size_t(d))).string();
            c.SetFilesToProcess(std::move(files));
            c.ExtractFiles();
        }
    }
    CheckTree(state, dest);
    state.SetBytesProcessed(w.total);
    state.SetItemsProcessed(std::int64_t(w.names.size()));
}

void BM_Install(benchmark::State &state)
{
    World &w = *world;
    const fs::path dest = FreshFolder("install");
    // Each round starts from an empty registry store and sandbox, as on a fresh machine.
    std::error_code ec;
    fs::remove_all(w.root / "config", ec);
    fs::remove_all(w.root / "sandbox", ec);
    fs::create_directories(w.root / "config");
    setup::SetSandboxRoot(QString::fromStdString((w.root / "sandbox").string()));
    auto product = BuildProduct(dest);
    for (auto _ : state) {
        try {
            product->Engine->Process();
        } catch (const std::exception &e) {
            state.SkipWithError((std::string("the install failed: ") + e.what()).c_str());
        }
    }
    product.reset();
    // The log names every file installed, in its first Files key.
    const platform::RegKey files(platform::Hive::LocalMachine,
                                 setup::UninstallKey(Product) + QStringLiteral("\\Files"));
    const int logged = files.readString(QStringLiteral("Entries")).toInt();
    if (logged != int(w.names.size()))
        state.SkipWithError(("the uninstall log names " + std::to_string(logged) + " of " +
                             std::to_string(w.names.size()) + " files")
                                .c_str());
    CheckTree(state, dest);
    state.SetBytesProcessed(w.total);
    state.SetItemsProcessed(std::int64_t(w.names.size()));
}

benchmark::internal::Benchmark *Register(const std::string &name, void (*fn)(benchmark::State &))
{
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
    world = new World;
    world->root = fs::temp_directory_path() / ("setup-install-bench-" + std::to_string(getpid()));
    fs::create_directories(world->root / "config");
    // Nothing of the user's own is read or written.
    const auto redirect = [](const char *name, const fs::path &path) {
        fs::create_directories(path);
        setenv(name, path.c_str(), 1);
    };
    redirect("HOME", world->root / "home");
    redirect("XDG_CONFIG_HOME", world->root / "home/.config");
    redirect("XDG_DATA_HOME", world->root / "home/.local/share");
    redirect("XDG_CACHE_HOME", world->root / "home/.cache");
    redirect("XDG_STATE_HOME", world->root / "home/.local/state");
    setenv("NODEWARDEN_CONFIG", (world->root / "config").c_str(), 1);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    int status = 0;
    try {
        MakeWorld();
        const int rounds = EnvInt("NW_BENCH_ROUNDS", 3);
        for (int r = 0; r < rounds; ++r) {
            const std::string round = "/round:" + std::to_string(r);
            Register("BM_Extract" + round, &BM_Extract);
            Register("BM_Install" + round, &BM_Install);
        }
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
    }
    benchmark::Shutdown();
    fs::remove_all(world->root);
    return status;
}

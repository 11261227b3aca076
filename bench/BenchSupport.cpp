/*
 * Sets up the lab server world that benchmark programs measure against, and gives them a common
 * way to time, check and report their runs. BigFolderWorld builds its server through buildServer,
 * fills one directory and then puts a client over the lab. Measured loops hand their counts to
 * checkCount, directly or through checkListing, so a run that did incomplete work is reported as
 * an error instead of a timing. runBenchmarks fixes the order: arguments first, then preparation
 * and registration, then the runs, then the optional cleanup.
 */
#include "bench/BenchSupport.h"

#include "lab/network/Network.h"
#include "nwclient/CompletionCodes.h"
#include "platform/Memory.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <cstdio>
#include <dirent.h>
#include <stdexcept>
#include <sys/stat.h>

namespace bench {

namespace {
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr const char *Password = "bench";
} // namespace

int envInt(const char *name, int fallback)
{
    bool ok = false;
    // Unset or non-numeric text leaves ok false; "0" and "-5" parse but fail the range test, so
    // they give fallback too.
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

std::vector<int> envSizes(const char *fallback)
{
    const QString list = qEnvironmentVariableIsSet("NW_BENCH_SIZES")
                             ? qEnvironmentVariable("NW_BENCH_SIZES")
                             : QString::fromLatin1(fallback);
    std::vector<int> out;
    // Unusable items are dropped one by one: "100,x,,-5,2000" gives 100 and 2000. The fallback
    // list is read only when the variable is unset, so a set variable without a positive number
    // gives an empty vector.
    for (const QString &size : list.split(u',', Qt::SkipEmptyParts))
        if (const int n = size.toInt(); n > 0)
            out.push_back(n);
    return out;
}

void buildServer(lab::network::Builder &b, nwc::ConnRef *ref)
{
    b.tree(QStringLiteral("ORVEK"));
    b.user(QStringLiteral("ORVEK"), QString::fromLatin1(Admin), QString::fromLatin1(Password));
    lab::server::ServerSettings s;
    s.name = QStringLiteral("FS1");
    s.tree = QStringLiteral("ORVEK");
    b.server(s);
    lab::server::fs::VolumeSettings v;
    v.server = s.name;
    v.name = QStringLiteral("DATA");
    b.volume(v);
    b.directory(s.name, QStringLiteral("DATA:BIG"));
    // The login writes through ref while the network is being built, so its target must outlive
    // that build.
    if (ref) {
        b.moduleFile(s.name, QStringLiteral("ZP5CS.NLM"));
        b.loadModule(s.name, QStringLiteral("ZP5CS.NLM"));
        *ref = b.login({QString::fromLatin1(Admin), QString::fromLatin1(Password), s.name,
                        QStringLiteral("ORVEK")});
    }
}

BigFolderWorld::BigFolderWorld() : BigFolderWorld(envInt("NW_BENCH_ENTRIES", 100000), "x") {}

QByteArray BigFolderWorld::fileName(int i)
{
    // Padding to seven digits makes name order equal index order up to 9,999,999: 42 becomes
    // F0000042.DAT.
    return QStringLiteral("F%1.DAT").arg(i, 7, 10, QLatin1Char('0')).toLatin1();
}

BigFolderWorld::BigFolderWorld(int entries, const QByteArray &contents, bool byHand)
    : entries_(entries), byHand_(byHand)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    lab_ = lab::network::open(dir_.path());
    // Made through the server, as a server's directory holds its entries: each has its row.
    lab::network::build(*lab_, [&](lab::network::Builder &b) {
        buildServer(b, &ref_);
        // Both fill loops test byHand_ in their condition, so just one of them runs.
        for (int i = 0; i < entries_ && !byHand_; ++i)
            b.file(QStringLiteral("FS1"), QStringLiteral("DATA:BIG\\") + QLatin1String(fileName(i)),
                   contents);
    });
    folder_ = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/BIG");
    for (int i = 0; i < entries_ && byHand_; ++i) {
        // NewOnly makes the open fail on an existing name, so no file is overwritten.
        QFile file(folder_ + u'/' + QLatin1String(fileName(i)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
            file.write(contents) != contents.size())
            throw std::runtime_error("a file could not be dropped into the folder");
    }
    client_ = std::make_unique<lab::client::LabClient>(*lab_);
    scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
}

// Members go in reverse order of declaration: the scope before the client it refers to, the client
// before the lab, and the temporary folder last.
BigFolderWorld::~BigFolderWorld() = default;

std::int64_t readdirStat(const QByteArray &folder)
{
    DIR *d = opendir(folder.constData());
    if (!d)
        return -1;
    std::int64_t n = 0;
    while (dirent *e = readdir(d)) {
        // Skips "." and ".." and with them every other name starting with a dot.
        if (e->d_name[0] == '.')
            continue;
        struct stat st;
        // Looks the name up relative to the open directory and follows symbolic links; an entry
        // whose stat fails is left out of the count.
        if (fstatat(dirfd(d), e->d_name, &st, 0) == 0)
            ++n;
    }
    closedir(d);
    return n;
}

void timeReaddirStat(benchmark::State &state, const QString &folder, std::int64_t expected)
{
    const QByteArray path = QFile::encodeName(folder);
    std::int64_t entries = 0;
    for (auto _ : state) {
        const std::int64_t n = readdirStat(path);
        if (n < 0) {
            state.SkipWithError("opendir failed");
            return;
        }
        // A negative expected, the default, turns the count check off.
        if (expected >= 0 && !checkCount(state, "readdir + stat", n, expected))
            return;
        benchmark::DoNotOptimize(n);
        entries += n;
    }
    state.SetItemsProcessed(entries);
}

bool checkCount(benchmark::State &state, const std::string &what, std::int64_t got,
                std::int64_t expected)
{
    if (got == expected)
        return true;
    const std::string message =
        what + ": " + std::to_string(got) + " of " + std::to_string(expected);
    state.SkipWithError(message.c_str());
    return false;
}

bool checkListing(benchmark::State &state, nwc::Completion rc, std::int64_t n,
                  std::int64_t expected)
{
    // Tested before the count, so a scan that broke off reports its code even if the number
    // happens to match.
    if (rc != nwc::cc::NoMoreOrHardware) {
        char code[8];
        std::snprintf(code, sizeof code, "%04X", unsigned(rc));
        const std::string message = "the scan ended with code " + std::string(code) + " after " +
                                    std::to_string(n) + " of " + std::to_string(expected) +
                                    " entries";
        state.SkipWithError(message.c_str());
        return false;
    }
    return checkCount(state, "the scan", n, expected);
}

benchmark::internal::Benchmark *registerRun(const std::string &name, void (*fn)(benchmark::State &))
{
    // One fixed iteration keeps the library from repeating a run to gather time; process CPU time
    // also covers work done on other threads.
    return benchmark::RegisterBenchmark(name.c_str(), fn)
        ->Iterations(1)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
}

int runBenchmarks(int argc, char **argv, const std::function<void()> &prepare,
                  const std::function<void()> &finish)
{
    platform::mergeFreedBlocksAtOnce();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the library's own flags by now, so anything left ends the program
    // before prepare builds a world.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    prepare();
    benchmark::RunSpecifiedBenchmarks();
    // Calling an empty std::function would throw, hence the test.
    if (finish)
        finish();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench

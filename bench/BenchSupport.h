#pragma once
// What the benchmark programs share: the lab world of the listing benchmarks (one server
// carrying the agent, its volume DATA with the directory DATA:BIG filled on disk as a user would
// drop files into a volume, and the library talking to it as the supervisor), the reference every
// listing is measured against, and how a program registers and runs its rounds.
#include "lab/client/Instrumentation.h"
#include "lab/client/LabClient.h"
#include "lab/network/Builder.h"
#include "lab/server/Lab.h"
#include "nw/NwClient.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// A positive number from the environment, else fallback.
int envInt(const char *name, int fallback);
// The tree sizes of NW_BENCH_SIZES (positive numbers, comma-separated), else of fallback.
std::vector<int> envSizes(const char *fallback);

// The tree, the supervisor, FS1 and its volume DATA with DATA:BIG; with ref, the agent loaded
// and the supervisor logged in through *ref.
void buildServer(lab::network::Builder &b, nwc::ConnRef *ref);

// DATA:BIG holds NW_BENCH_ENTRIES files (100,000 unless set), named F0000000.DAT on, made
// through the server as its directory table holds them: each has its row. Made by hand, the
// files are dropped into the volume's folder after the build, as a user copies a tree into it,
// and the server finds them as it finds any such file; a folder of a million fills so in
// seconds.
class BigFolderWorld
{
public:
    BigFolderWorld();
    // DATA:BIG holds entries files of those contents.
    BigFolderWorld(int entries, const QByteArray &contents, bool byHand = false);
    ~BigFolderWorld();

    nwc::ConnRef ref() const { return ref_; }
    QString folder() const { return folder_; } // DATA:BIG on disk
    int entries() const { return entries_; }
    bool byHand() const { return byHand_; }
    // The name of file i of DATA:BIG.
    static QByteArray fileName(int i);
    lab::client::Instrumentation &calls() { return client_->instrumentation(); }

private:
    QTemporaryDir dir_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    QString folder_;
    int entries_ = 0;
    bool byHand_ = false;
};

// readdir and stat of every entry of folder, the reference of every road: the entries seen
// (dot entries left out), or -1 when the folder cannot be opened.
std::int64_t readdirStat(const QByteArray &folder);
// The reference as a benchmark: readdirStat of folder per iteration, entries as items; with
// expected, a listing that saw another number of entries fails the run.
void timeReaddirStat(benchmark::State &state, const QString &folder, std::int64_t expected = -1);

// Whether the work a round timed was done: got is what it made or saw, expected what it should
// have. When they differ the run fails, saying "<what>: <got> of <expected>", and this answers
// false.
bool checkCount(benchmark::State &state, const std::string &what, std::int64_t got,
                std::int64_t expected);
// An entry scan that saw n entries and ended with rc: whole only when it ended at the end of
// the folder (no more entries) and saw expected entries; else the run fails, naming the code.
bool checkListing(benchmark::State &state, nwc::Completion rc, std::int64_t n,
                  std::int64_t expected);

// Registers fn as one run timed by wall clock and process CPU time, in milliseconds.
benchmark::internal::Benchmark *registerRun(const std::string &name,
                                            void (*fn)(benchmark::State &));

// A benchmark program's main: the core application, Google Benchmark's own arguments, then
// prepare (building the world before the first round, registering the rounds) and the runs;
// finish, when given, runs after them while the application still exists (a world with worker
// threads ends there).
int runBenchmarks(int argc, char **argv, const std::function<void()> &prepare,
                  const std::function<void()> &finish = {});

} // namespace bench

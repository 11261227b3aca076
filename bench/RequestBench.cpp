// The round trip of the cheapest request of each facet of the lab's client, in microseconds per
// request, each against the plain system call that does the same to a file of the same kind in
// a plain folder of as many files beside the lab, in the same alternating rounds:
//
//   lookup        the entries facet's information of one file by its volume path   vs stat
//   lookup (lib)  the same through the library's nw::ReadEntryInfo                 vs stat
//   read          4 KB through an open workstation handle                          vs pread
//   write         4 KB through a workstation handle                                vs pwrite
//   create        a workstation open CreateAlways of a new file and its close      vs open + close
//   rename        a workstation rename, back and forth                             vs rename
//   trustees      the entries facet's trustee scan of one file                     vs stat
//   agent poll    the status call of a finished process of the file agent ZP5CS    vs stat
//
// Beside them, the lab's store alone, on a database of its own made as the lab makes its own:
// a write transaction that changes one row and commits, and a read transaction that reads one.
// Every change a request makes commits before the request answers, so a request that commits
// n times costs at least n store writes besides its system call; each round counts the commits
// its requests made (the counter of the store's write-ahead log, which every commit of any
// connection moves).
//
// Each folder holds as many files as asked (1,000 and 10,000 unless set), so that a request's
// growth with its folder shows. Every request checks its answer (the lookup found the file and
// its size, the read brought the file's bytes, the trustee is the one assigned, the poll counts
// every file of the folder) and a round ends with an error otherwise; the write, the create and
// the rename are checked on the disk. A created file is removed after each create, outside the
// clock (by its own clock: the create rounds time each request alone).
//
//   NW_BENCH_SIZES     files per folder, comma-separated (1000,10000 unless set)
//   NW_BENCH_ROUND_MS  milliseconds of requests per round (300 unless set): a request of a
//                      millisecond and one of a microsecond are both timed over many
//   NW_BENCH_REQUESTS  requests per round instead, the same for every request
//   NW_BENCH_ROUNDS    rounds (5 unless set)
//   NW_BENCH_PERF_CTL  the control fifo of a `perf record -D -1 --control fifo:ctl,ack`, and
//   NW_BENCH_PERF_ACK  its acknowledgement fifo: perf records the rounds' requests only, from
//                      the first round on and without the removal of created files

#include "bench/BenchSupport.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/DirStatsProcedure.h"
#include "lab/agents/ProcessEngine.h"
#include "lab/db/Sqlite.h"
#include "lab/db/Store.h"
#include "lab/network/Network.h"
#include "nw/uDir.h"
#include "nwclient/Bytes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using bench::envInt;
using nwc::cc::Success;

constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
constexpr qint64 TargetSize = 8192;
constexpr qint64 Block = 4096;
constexpr std::uint16_t TrusteeRights = nwc::TR_READ | nwc::TR_FILE_SCAN;

QList<int> sizes()
{
    QList<int> out;
    const QByteArray env = qgetenv("NW_BENCH_SIZES");
    for (const QByteArray &part : (env.isEmpty() ? QByteArray("1000,10000") : env).split(',')) {
        bool ok = false;
        const int n = part.trimmed().toInt(&ok);
        if (ok && n > 0)
            out.append(n);
    }
    return out;
}

// Requests per round: as many as fill NW_BENCH_ROUND_MS of the clock (after Google
// Benchmark's trial runs), unless NW_BENCH_REQUESTS fixes them.
int requests()
{
    return envInt("NW_BENCH_REQUESTS", 0);
}

double roundSeconds()
{
    return envInt("NW_BENCH_ROUND_MS", 300) / 1000.0;
}

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed) & 0xFF);
    return bytes;
}

QString fileName(int i)
{
    return QStringLiteral("F%1.DAT").arg(i, 7, 10, QLatin1Char('0'));
}

// One folder of many files on the lab's volume and its plain twin, with what the rounds keep
// open on both sides. The measured file sits in the middle of the folder's names.
struct Folder
{
    int files = 0;
    QString name;  // N1000
    QString lab;   // the folder of the lab's volume on disk
    QString plain; // the plain twin

    QByteArray volumePath(const QString &file) const
    {
        return ("DATA:" + name + u'\\' + file).toLatin1();
    }
    QString unc(const QString &file) const
    {
        return QStringLiteral("\\\\FS1\\DATA\\") + name + u'\\' + file;
    }
    QString target() const { return fileName(files / 2); }
    QByteArray targetName() const { return target().toLatin1(); }

    nwc::WsFileHandle readHandle = 0;
    nwc::WsFileHandle writeHandle = 0;
    int plainRead = -1;
    int plainWrite = -1;
    std::int32_t process = 0;
    std::int32_t expectedByAgent = 0; // files the agent's walk counted
    QByteArray plainTarget;           // encoded paths of the plain side
    QByteArray plainMove, plainMoved, plainNew;
};

// FS1 with the file agent, the administrator logged in and a handle to the connection; the
// folders DATA:N<files> made through the server, so that every file has its row; the twins made
// as plain files.
class RequestWorld
{
public:
    RequestWorld()
    {
        if (!dir_.isValid() || !plain_.isValid())
            throw std::runtime_error("no temporary folder");
        lab_ = lab::network::open(dir_.path());
        const QByteArray filler = pattern(64, 7);
        target_ = pattern(TargetSize, 3);
        for (const int n : sizes()) {
            Folder f;
            f.files = n;
            f.name = QStringLiteral("N%1").arg(n);
            f.lab = lab_->folder() + QStringLiteral("/volumes/FS1/DATA/") + f.name;
            f.plain = plain_.path() + u'/' + f.name;
            folders_.push_back(f);
        }
        lab::network::build(*lab_, [&](lab::network::Builder &b) {
            bench::buildServer(b, &ref_);
            for (const Folder &f : folders_) {
                b.directory(QStringLiteral("FS1"), QStringLiteral("DATA:") + f.name);
                for (int i = 0; i < f.files; ++i)
                    b.file(QStringLiteral("FS1"), QString::fromLatin1(f.volumePath(fileName(i))),
                           i == f.files / 2 ? target_ : filler);
                b.file(QStringLiteral("FS1"), QString::fromLatin1(f.volumePath("MOVE.DAT")),
                       filler);
                b.trustee(QStringLiteral("FS1"), QString::fromLatin1(f.volumePath(f.target())),
                          QString::fromLatin1(Admin), TrusteeRights);
            }
        });
        for (Folder &f : folders_) {
            if (!QDir().mkpath(f.plain))
                throw std::runtime_error("the plain folder could not be made");
            for (int i = 0; i < f.files; ++i)
                writePlain(f.plain + u'/' + fileName(i), i == f.files / 2 ? target_ : filler);
            writePlain(f.plain + QStringLiteral("/MOVE.DAT"), filler);
            f.plainTarget = QFile::encodeName(f.plain + u'/' + f.target());
            f.plainMove = QFile::encodeName(f.plain + QStringLiteral("/MOVE.DAT"));
            f.plainMoved = QFile::encodeName(f.plain + QStringLiteral("/MOVED.DAT"));
            f.plainNew = QFile::encodeName(f.plain + QStringLiteral("/NEW.DAT"));
        }
        client_ = std::make_unique<lab::client::LabClient>(*lab_);
        scope_ = std::make_unique<nw::ClientInterfaceScope>(*client_);
        if (client_->connections().openConnByReference(ref_, nwc::OpenStateOpen, 0, conn_) !=
            Success)
            throw std::runtime_error("no handle to FS1");
        nwc::NcpExtensionInfo info;
        if (client_->ncpExtensions().getExtensionInfoByName(conn_, lab::agents::Cs3Extension,
                                                            info) != Success)
            throw std::runtime_error("the file agent is not registered");
        extension_ = info.id;
        for (Folder &f : folders_)
            openFolder(f);
        // A connection of the bench's own to the lab's store, read only for its commit counter.
        counter_ = std::make_unique<lab::db::Database>(lab_->folder() + u'/' +
                                                       lab::db::Store::databaseFileName());
        if (!counter_->changeMark().known)
            throw std::runtime_error("the lab's store keeps no write-ahead log to count commits");
        floor_ = std::make_unique<lab::db::Database>(dir_.filePath(QStringLiteral("floor.db")));
        floor_->exec("CREATE TABLE floor (id INTEGER PRIMARY KEY, n INTEGER NOT NULL, "
                     "path TEXT NOT NULL)");
        floor_->exec("INSERT INTO floor (id, n, path) VALUES (1, 0, 'DATA:N1000\\F0000500.DAT')");
    }

    ~RequestWorld()
    {
        for (Folder &f : folders_) {
            files().closeFile(f.readHandle);
            files().closeFile(f.writeHandle);
            ::close(f.plainRead);
            ::close(f.plainWrite);
            agentCall(lab::agents::CloseFrame, f.process, {}, 4);
        }
        client_->connections().closeConnHandle(conn_);
    }

    nwc::Client &client() { return *client_; }
    nwc::WorkstationFiles &files() { return client_->workstationFiles(); }
    nwc::ConnHandle conn() const { return conn_; }
    Folder &folder(int i) { return folders_[size_t(i)]; }
    int folderCount() const { return int(folders_.size()); }
    const QByteArray &target() const { return target_; }
    lab::client::Instrumentation &calls() { return client_->instrumentation(); }

    // A status call of the folder's agent process; the reply, empty when the call failed.
    QByteArray poll(const Folder &f)
    {
        QByteArray reply;
        const nwc::Completion rc =
            client_->ncpExtensions().request(conn_, extension_, statusFrame(f.process),
                                             lab::agents::DirStatsProcedure::StatusSize, reply);
        return rc == Success ? reply : QByteArray();
    }
    static QByteArray statusFrame(std::int32_t process)
    {
        return nwc::ByteWriter()
            .u8(lab::agents::CallFrame)
            .i32(process)
            .u32(lab::agents::SteppedProcedure::StatusCall)
            .data();
    }
    QByteArray statusFrameOf(const Folder &f) const { return statusFrame(f.process); }
    std::uint32_t extension() const { return extension_; }
    // The commits to the lab's store so far, of any connection: the change counter in the
    // header of the write-ahead log's index, which SQLite moves by one at each commit (a 32-bit
    // count, little-endian, 8 bytes in).
    std::uint32_t commits() const
    {
        return std::uint32_t(counter_->changeMark().header[1] & 0xffffffffU);
    }
    lab::db::Database &floor() { return *floor_; }

private:
    static void writePlain(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw std::runtime_error("a plain file could not be made");
    }

    QByteArray agentCall(std::uint8_t frame, std::int32_t process, const QByteArray &data,
                         std::uint16_t capacity)
    {
        QByteArray reply;
        const QByteArray request = nwc::ByteWriter().u8(frame).i32(process).bytes(data).data();
        if (client_->ncpExtensions().request(conn_, extension_, request, capacity, reply) !=
            Success)
            return {};
        return reply;
    }

    // The handles the read and write rounds use, on both sides, and the agent's walk of the
    // folder, waited for until it is over.
    void openFolder(Folder &f)
    {
        if (files().openFile(f.unc(f.target()), nwc::WsOpenMode::Read, nwc::WsShare::DenyNone,
                             f.readHandle) != Success ||
            files().openFile(f.unc(QStringLiteral("WRITE.DAT")), nwc::WsOpenMode::CreateAlways,
                             nwc::WsShare::DenyNone, f.writeHandle) != Success)
            throw std::runtime_error("the workstation could not open the folder's files");
        f.plainRead = ::open(f.plainTarget.constData(), O_RDONLY | O_CLOEXEC);
        f.plainWrite = ::open(QFile::encodeName(f.plain + QStringLiteral("/WRITE.DAT")).constData(),
                              O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (f.plainRead < 0 || f.plainWrite < 0)
            throw std::runtime_error("the plain files could not be opened");
        // The F files, MOVE.DAT and WRITE.DAT.
        f.expectedByAgent = f.files + 2;

        nwc::ByteWriter params;
        const QByteArray path = ("DATA:" + f.name).toLatin1();
        params.u8(0).u8(std::uint8_t(path.size())).bytes(path);
        params.zeros(lab::agents::DirStatsProcedure::ParamsSize - params.size());
        QByteArray reply;
        const QByteArray open = nwc::ByteWriter()
                                    .u8(lab::agents::OpenFrame)
                                    .u32(lab::agents::DirStatsCode)
                                    .bytes(params.data())
                                    .data();
        if (client_->ncpExtensions().request(conn_, extension_, open, 4, reply) != Success ||
            reply.size() != 4)
            throw std::runtime_error("the agent refused the folder's statistics");
        f.process = nwc::ByteReader(reply).i32();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            const QByteArray status = poll(f);
            if (status.size() != lab::agents::DirStatsProcedure::StatusSize)
                throw std::runtime_error("the agent's status failed");
            if (status[0] == 1)
                break;
            if (std::chrono::steady_clock::now() > until)
                throw std::runtime_error("the agent's walk did not end");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    QTemporaryDir dir_, plain_;
    std::unique_ptr<lab::server::Lab> lab_;
    std::unique_ptr<lab::client::LabClient> client_;
    std::unique_ptr<nw::ClientInterfaceScope> scope_;
    nwc::ConnRef ref_ = 0;
    nwc::ConnHandle conn_ = 0;
    std::uint32_t extension_ = 0;
    std::vector<Folder> folders_;
    QByteArray target_;
    std::unique_ptr<lab::db::Database> counter_;
    std::unique_ptr<lab::db::Database> floor_;
};

std::unique_ptr<RequestWorld> gWorld;

// perf's control and acknowledgement fifos when the script profiles the rounds: the recording
// is on while a round sends its requests and off for what it does outside its clock, each
// command acknowledged before the round goes on.
class PerfControl
{
public:
    PerfControl()
    {
        const QByteArray ctl = qgetenv("NW_BENCH_PERF_CTL");
        const QByteArray ack = qgetenv("NW_BENCH_PERF_ACK");
        if (ctl.isEmpty())
            return;
        ctl_ = ::open(ctl.constData(), O_WRONLY | O_CLOEXEC);
        // Read and write, so that the open never waits for perf's end of the fifo.
        ack_ = ack.isEmpty() ? -1 : ::open(ack.constData(), O_RDWR | O_CLOEXEC);
        if (ctl_ < 0 || (!ack.isEmpty() && ack_ < 0))
            throw std::runtime_error("perf's control fifos could not be opened");
    }
    ~PerfControl()
    {
        if (ctl_ >= 0)
            ::close(ctl_);
        if (ack_ >= 0)
            ::close(ack_);
    }
    PerfControl(const PerfControl &) = delete;
    PerfControl &operator=(const PerfControl &) = delete;

    void enable() { send("enable\n"); }
    void disable() { send("disable\n"); }

private:
    void send(const char *command)
    {
        if (ctl_ < 0)
            return;
        const auto length = std::strlen(command);
        if (::write(ctl_, command, length) != ssize_t(length))
            throw std::runtime_error("perf's control fifo could not be written");
        char reply[16];
        if (ack_ >= 0 && ::read(ack_, reply, sizeof reply) <= 0)
            throw std::runtime_error("perf did not acknowledge");
    }

    int ctl_ = -1;
    int ack_ = -1;
};

std::unique_ptr<PerfControl> gPerf;
int gWriteRounds = 0; // every write round writes other bytes than the one before

// What a round's requests cost besides their time: the client's calls and the store's commits.
struct Tally
{
    int calls = gWorld->calls().total();
    std::uint32_t commits = gWorld->commits();
};

// The client's calls and the store's commits per request of the round just timed.
void count(benchmark::State &state, const Tally &before)
{
    const double n = double(std::max<int64_t>(1, state.iterations()));
    state.counters["calls"] = double(gWorld->calls().total() - before.calls) / n;
    state.counters["commits"] = double(std::uint32_t(gWorld->commits() - before.commits)) / n;
}

bool fail(benchmark::State &state, const std::string &what)
{
    state.SkipWithError(what.c_str());
    return false;
}

// --- lookups ------------------------------------------------------------------------------

void BM_Lookup(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray path = f.volumePath(f.target());
    nwc::Entries &entries = gWorld->client().entries();
    const Tally before;
    for (auto _ : state) {
        nwc::EntryInfo info;
        const nwc::Completion rc = entries.getNSEntryInfo(
            gWorld->conn(), 0, path, nwc::NsDos, nwc::NsDos, nwc::SA_FILES_ALL, nwc::IM_ALL, info);
        if (rc != Success || info.dataStreamSize != TargetSize || info.name != f.targetName()) {
            fail(state, "the lookup answered " + std::to_string(rc));
            break;
        }
    }
    count(state, before);
}

void BM_LookupLibrary(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray path = f.volumePath(f.target());
    const Tally before;
    for (auto _ : state) {
        nwc::EntryInfo info;
        const std::int32_t rc = nw::ReadEntryInfo(gWorld->conn(), path, info, nwc::SA_FILES_ALL);
        if (rc != 0 || info.dataStreamSize != TargetSize || info.name != f.targetName()) {
            fail(state, "ReadEntryInfo answered " + std::to_string(rc));
            break;
        }
    }
    count(state, before);
}

void BM_Stat(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    for (auto _ : state) {
        struct stat st;
        if (::stat(f.plainTarget.constData(), &st) != 0 || st.st_size != TargetSize) {
            fail(state, "stat failed");
            break;
        }
    }
}

// --- reads and writes ---------------------------------------------------------------------

void BM_Read(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray &expected = gWorld->target();
    const Tally before;
    for (auto _ : state) {
        QByteArray data;
        const nwc::Completion rc = gWorld->files().readAt(f.readHandle, Block, qint32(Block), data);
        if (rc != Success || data.size() != Block ||
            std::memcmp(data.constData(), expected.constData() + Block, size_t(Block)) != 0) {
            fail(state, "the read answered " + std::to_string(rc) + " with " +
                            std::to_string(data.size()) + " bytes");
            break;
        }
    }
    count(state, before);
}

void BM_Pread(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray &expected = gWorld->target();
    QByteArray data(Block, '\0');
    for (auto _ : state) {
        if (::pread(f.plainRead, data.data(), size_t(Block), Block) != Block ||
            std::memcmp(data.constData(), expected.constData() + Block, size_t(Block)) != 0) {
            fail(state, "pread failed");
            break;
        }
    }
}

// Whether the file on disk holds exactly bytes.
bool holds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.readAll() == bytes;
}

void BM_Write(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray data = pattern(Block, ++gWriteRounds);
    const Tally before;
    for (auto _ : state) {
        const nwc::Completion rc = gWorld->files().writeAt(f.writeHandle, 0, data);
        if (rc != Success) {
            fail(state, "the write answered " + std::to_string(rc));
            break;
        }
    }
    count(state, before);
    if (!holds(f.lab + QStringLiteral("/WRITE.DAT"), data))
        fail(state, "the written bytes are not on the disk");
}

void BM_Pwrite(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray data = pattern(Block, ++gWriteRounds);
    for (auto _ : state) {
        if (::pwrite(f.plainWrite, data.constData(), size_t(Block), 0) != Block) {
            fail(state, "pwrite failed");
            break;
        }
    }
    if (!holds(f.plain + QStringLiteral("/WRITE.DAT"), data))
        fail(state, "the written bytes are not on the disk");
}

// --- creates ------------------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// Each create is timed alone; the new file is checked on the disk and removed for good (the
// purge attribute first, so that the server keeps nothing of it for salvage) outside the clock.
void BM_Create(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QString unc = f.unc(QStringLiteral("NEW.DAT"));
    const QByteArray path = f.volumePath(QStringLiteral("NEW.DAT"));
    const QString disk = f.lab + QStringLiteral("/NEW.DAT");
    nwc::ModifyDosInfo purge;
    purge.attributes = nwc::FA_PURGE_IMMEDIATE;
    std::uint32_t commits = 0; // of the creates and closes alone
    for (auto _ : state) {
        nwc::WsFileHandle h = 0;
        const std::uint32_t before = gWorld->commits();
        const Clock::time_point start = Clock::now();
        const nwc::Completion opened =
            gWorld->files().openFile(unc, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyNone, h);
        const nwc::Completion closed = opened == Success ? gWorld->files().closeFile(h) : opened;
        state.SetIterationTime(seconds(start, Clock::now()));
        commits += gWorld->commits() - before;
        if (opened != Success || closed != Success || !QFileInfo::exists(disk)) {
            fail(state, "the create answered " + std::to_string(opened) + ", the close " +
                            std::to_string(closed));
            break;
        }
        gPerf->disable();
        const bool removed = gWorld->client().entries().modifyDosInfo(
                                 gWorld->conn(), 0, path, nwc::NsDos, nwc::SA_FILES_ALL,
                                 nwc::DM_ATTRIBUTES, purge) == Success &&
                             gWorld->files().deleteFile(unc) == Success && !QFileInfo::exists(disk);
        gPerf->enable();
        if (!removed) {
            fail(state, "the new file could not be removed");
            break;
        }
    }
    state.counters["commits"] = double(commits) / double(std::max<int64_t>(1, state.iterations()));
}

void BM_OpenCreate(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int fd =
            ::open(f.plainNew.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int closed = fd >= 0 ? ::close(fd) : -1;
        state.SetIterationTime(seconds(start, Clock::now()));
        struct stat st;
        if (closed != 0 || ::stat(f.plainNew.constData(), &st) != 0) {
            fail(state, "open(O_CREAT) failed");
            break;
        }
        if (::unlink(f.plainNew.constData()) != 0) {
            fail(state, "unlink failed");
            break;
        }
    }
}

// --- renames ------------------------------------------------------------------------------

// One rename per request, MOVE.DAT to MOVED.DAT and back; an odd count is put back after the
// clock. Before the clock, one rename each way is checked on the disk.
void BM_Rename(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QString names[2] = {f.unc(QStringLiteral("MOVE.DAT")),
                              f.unc(QStringLiteral("MOVED.DAT"))};
    const QString disk[2] = {f.lab + QStringLiteral("/MOVE.DAT"),
                             f.lab + QStringLiteral("/MOVED.DAT")};
    nwc::WorkstationFiles &files = gWorld->files();
    for (int i = 0; i < 2; ++i)
        if (files.renameFile(names[i], names[1 - i]) != Success || QFileInfo::exists(disk[i]) ||
            !QFileInfo::exists(disk[1 - i])) {
            fail(state, "the rename did not move the file");
            return;
        }
    const Tally before;
    int at = 0;
    for (auto _ : state) {
        const nwc::Completion rc = files.renameFile(names[at], names[1 - at]);
        if (rc != Success) {
            fail(state, "the rename answered " + std::to_string(rc));
            break;
        }
        at = 1 - at;
    }
    count(state, before);
    if (at == 1 && files.renameFile(names[1], names[0]) != Success)
        fail(state, "the file could not be put back");
    if (!QFileInfo::exists(disk[0]) || QFileInfo::exists(disk[1]))
        fail(state, "the renames did not leave the file where it was");
}

void BM_RenameSys(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const char *names[2] = {f.plainMove.constData(), f.plainMoved.constData()};
    int at = 0;
    for (auto _ : state) {
        if (::rename(names[at], names[1 - at]) != 0) {
            fail(state, "rename failed");
            break;
        }
        at = 1 - at;
    }
    if (at == 1 && ::rename(names[1], names[0]) != 0)
        fail(state, "the file could not be put back");
    if (::access(names[0], F_OK) != 0 || ::access(names[1], F_OK) == 0)
        fail(state, "the renames did not leave the file where it was");
}

// --- the store alone ----------------------------------------------------------------------

// A write transaction that changes one row, committed; the row's count is checked after the
// round.
void BM_StoreWrite(benchmark::State &state, int)
{
    lab::db::Database &db = gWorld->floor();
    const auto read = [&] {
        lab::db::Transaction t(db, lab::db::Transaction::Kind::Read);
        auto s = db.query("SELECT n FROM floor WHERE id = 1");
        return s.step() ? s.int64(0) : -1;
    };
    const std::int64_t before = read();
    for (auto _ : state) {
        lab::db::Transaction t(db, lab::db::Transaction::Kind::Write);
        db.query("UPDATE floor SET n = n + 1 WHERE id = 1").run();
        t.commit();
    }
    if (read() != before + state.iterations())
        fail(state, "the store's row does not count every commit");
}

// A read transaction that reads one row.
void BM_StoreRead(benchmark::State &state, int)
{
    lab::db::Database &db = gWorld->floor();
    for (auto _ : state) {
        lab::db::Transaction t(db, lab::db::Transaction::Kind::Read);
        auto s = db.query("SELECT n, path FROM floor WHERE id = 1");
        if (!s.step() || s.int64(0) < 0 || s.text(1).isEmpty()) {
            fail(state, "the store's row could not be read");
            break;
        }
        t.commit();
    }
}

// --- trustees and the agent ---------------------------------------------------------------

void BM_Trustees(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray path = f.volumePath(f.target());
    nwc::Entries &entries = gWorld->client().entries();
    const Tally before;
    for (auto _ : state) {
        std::uint32_t iteration = 0;
        nwc::TrusteeBatch batch;
        const nwc::Completion rc = entries.scanTrustees(gWorld->conn(), 0, path, iteration, batch);
        if (rc != Success || batch.trustees.size() != 1 ||
            batch.trustees[0].rights != TrusteeRights) {
            fail(state, "the trustee scan answered " + std::to_string(rc));
            break;
        }
    }
    count(state, before);
}

void BM_AgentPoll(benchmark::State &state, int folder)
{
    const Folder &f = gWorld->folder(folder);
    const QByteArray frame = gWorld->statusFrameOf(f);
    nwc::NcpExtensions &ncpx = gWorld->client().ncpExtensions();
    const Tally before;
    for (auto _ : state) {
        QByteArray reply;
        const nwc::Completion rc = ncpx.request(gWorld->conn(), gWorld->extension(), frame,
                                                lab::agents::DirStatsProcedure::StatusSize, reply);
        nwc::ByteReader in(reply);
        const std::uint8_t done = in.u8();
        const std::int32_t counted = in.i32();
        if (rc != Success || reply.size() != lab::agents::DirStatsProcedure::StatusSize ||
            done != 1 || counted != f.expectedByAgent) {
            fail(state, "the agent's status answered " + std::to_string(rc) + ", " +
                            std::to_string(counted) + " files");
            break;
        }
    }
    count(state, before);
}

using Round = void (*)(benchmark::State &, int);

void registerRound(const char *name, Round fn, int folder, int round, bool manualTime = false)
{
    const std::string full = std::string(name) +
                             "/files:" + std::to_string(gWorld->folder(folder).files) +
                             "/round:" + std::to_string(round);
    auto *b = benchmark::RegisterBenchmark(full.c_str(), fn, folder)->Unit(benchmark::kMicrosecond);
    if (requests() > 0)
        b->Iterations(requests());
    else
        b->MinTime(roundSeconds());
    if (manualTime)
        b->UseManualTime();
    else
        b->UseRealTime();
}

} // namespace

int main(int argc, char **argv)
{
    return bench::runBenchmarks(
        argc, argv,
        [] {
            gWorld = std::make_unique<RequestWorld>();
            gPerf = std::make_unique<PerfControl>();
            gPerf->enable();
            const int rounds = envInt("NW_BENCH_ROUNDS", 5);
            for (int r = 0; r < rounds; ++r)
                for (int i = 0; i < gWorld->folderCount(); ++i) {
                    registerRound("BM_Lookup", &BM_Lookup, i, r);
                    registerRound("BM_Stat", &BM_Stat, i, r);
                    registerRound("BM_LookupLibrary", &BM_LookupLibrary, i, r);
                    registerRound("BM_Read", &BM_Read, i, r);
                    registerRound("BM_Pread", &BM_Pread, i, r);
                    registerRound("BM_Write", &BM_Write, i, r);
                    registerRound("BM_Pwrite", &BM_Pwrite, i, r);
                    registerRound("BM_Create", &BM_Create, i, r, true);
                    registerRound("BM_OpenCreate", &BM_OpenCreate, i, r, true);
                    registerRound("BM_Rename", &BM_Rename, i, r);
                    registerRound("BM_RenameSys", &BM_RenameSys, i, r);
                    registerRound("BM_Trustees", &BM_Trustees, i, r);
                    registerRound("BM_AgentPoll", &BM_AgentPoll, i, r);
                    registerRound("BM_StoreWrite", &BM_StoreWrite, i, r);
                    registerRound("BM_StoreRead", &BM_StoreRead, i, r);
                }
        },
        [] {
            gPerf->disable();
            gWorld.reset();
            gPerf.reset();
        });
}

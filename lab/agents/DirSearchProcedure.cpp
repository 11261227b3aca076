#include "lab/agents/DirSearchProcedure.h"

#include "lab/agents/CallerRights.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/DeleteProcedure.h"
#include "lab/server/DiskAccess.h"
#include "lab/server/DiskNames.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QFuture>
#include <QtCore/QtEndian>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::agents {

namespace {

constexpr qsizetype HeaderSize = 48;
constexpr qsizetype PositionSize = 256;
constexpr qsizetype MaxName = 255;
constexpr qsizetype MaxDosName = 12;
// A record's length, directory index, attributes, seven date and time words and size.
constexpr qsizetype RecordFixedSize = 30;
constexpr std::uint8_t NoTest = 255;
constexpr std::uint8_t SubDirsOnly = 2;
// The status replies that show the delete's question before the workstation may read and
// answer it.
constexpr int QuestionReadings = 2;

// Cut to fit size bytes with its terminating zero.
QByteArray zeroTerminated(const QByteArray &text, qsizetype size)
{
    return text.left(size - 1) + '\0';
}

bool namesObject(db::Database &db, const server::servers::Server &server, nwc::ObjectId id)
{
    if (id == 0)
        return false;
    if (id == server::PublicObjectId || id == server::SupervisorObjectId)
        return true;
    if (server.isNds()) {
        const auto key = server::servers::objectKey(server, id);
        const auto e = key ? server::directory::entry(db, *key) : std::nullopt;
        if (e && e->tree == *server.tree)
            return true;
    }
    return server::servers::binderyById(db, server, id).has_value();
}

} // namespace

std::optional<nwc::ObjectId> objectIdOf(db::Database &db, const server::servers::Server &server,
                                        const QByteArray &name)
{
    const QString text = server::fromOem(name);
    if (server.isNds()) {
        if (const auto key = server::directory::resolveFull(db, *server.tree, text))
            return server::servers::objectId(server, *key);
    }
    if (const auto object =
            server::servers::binderyByName(db, server, text, server::servers::AnyType))
        return object->id;
    return std::nullopt;
}

nwc::Completion resolveWalkRoot(const OpenContext &context, const QByteArray &path,
                                server::servers::Server &server, server::fs::Location &root)
{
    server::Lab *lab = context.request.lab;
    if (!lab)
        return nwc::cc::InvalidPath; // no server whose disk could be walked
    try {
        return lab->store().read([&](db::Database &db) {
            const auto found = server::servers::byKey(db, context.request.serverKey);
            if (!found)
                return nwc::cc::InvalidPath;
            server = *found;
            // The DOS name space keeps its names in capitals and finds them in any case.
            const nwc::Completion rc = server::fs::resolve(
                db, server, std::nullopt, platform::oemUpper(path), server::fs::Match::Dos, root);
            if (rc != nwc::cc::Success)
                return rc;
            const auto entry = server::fs::entry(db, root);
            return entry && entry->directory ? nwc::cc::Success : nwc::cc::InvalidPath;
        });
    } catch (const std::exception &) {
        return nwc::cc::IoError;
    }
}

QList<QByteArray> splitMasks(const QByteArray &masks)
{
    QList<QByteArray> list;
    for (const QByteArray &mask : masks.split(',')) {
        const QByteArray trimmed = mask.trimmed();
        if (!trimmed.isEmpty())
            list.append(trimmed);
    }
    return list;
}

bool matchesAnyMask(const QList<QByteArray> &masks, const QByteArray &name)
{
    return std::any_of(masks.begin(), masks.end(), [&](const QByteArray &mask) {
        return server::fs::wildcardMatch(mask, name);
    });
}

NameMasks::NameMasks(const QList<QByteArray> &masks)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    const QByteArray upper = platform::oemUpper(all);
    for (int i = 0; i < 256; ++i)
        capitals_[std::size_t(i)] = static_cast<unsigned char>(upper[i]);
    for (const QByteArray &mask : masks) {
        Mask m;
        m.every = mask == "*" || mask == "*.*";
        m.capitals = platform::oemUpper(mask);
        m.noExtension = m.capitals.endsWith('.');
        if (m.noExtension)
            m.capitals.chop(1);
        masks_.append(std::move(m));
    }
}

bool NameMasks::matchesAny(QByteArrayView name) const
{
    return std::any_of(masks_.begin(), masks_.end(),
                       [&](const Mask &mask) { return matches(mask, name); });
}

bool NameMasks::matches(const Mask &mask, QByteArrayView name) const
{
    // wildcardMatch's rule, each character of the name taken in capitals as it is compared.
    if (mask.every)
        return true;
    const auto n = [&](qsizetype i) {
        return char(capitals_[static_cast<unsigned char>(name[i])]);
    };
    if (mask.noExtension)
        for (qsizetype i = 0; i < name.size(); ++i)
            if (n(i) == '.')
                return false;
    return server::fs::starMatch(mask.capitals, name.size(), n);
}

std::optional<DirSearchParams> parseDirSearchParams(const QByteArray &params)
{
    nwc::ByteReader in(params);
    DirSearchParams p;
    in.skip(4);
    p.companion = in.u32();
    p.subDirs = in.u8() != 0;
    in.skip(2);
    p.entryKind = in.u8();
    in.skip(4);
    p.caseSensitive = in.u8() != 0;
    in.skip(1);
    p.idKind = in.u8();
    p.idRel = in.u8();
    p.dateKind = in.u8();
    p.attrValues = in.u32();
    p.attrMask = in.u32();
    p.attrRel = in.u8();
    p.dateRel = in.u8();
    p.dateFrom = in.u32();
    p.dateTo = in.u32();
    p.sizeRel = in.u8();
    p.sizeFrom = in.u32();
    p.sizeTo = in.u32();
    Q_ASSERT(!in.ok() || in.pos() == HeaderSize);
    for (QByteArray *text : {&p.root, &p.masks, &p.excludeMasks, &p.text, &p.idName})
        *text = in.text16();
    if (!in.atEnd())
        return std::nullopt;
    return p;
}

// The content test, made once for the walk: the text (in capitals unless the test heeds
// case), the capitals of every byte (each byte itself when case counts), the skips of a
// Horspool search over them, and one buffer that every file is read into a block at a time.
// The bytes of a file are compared through the table as they are met, never copied in
// capitals. Several files may be searched at once, each with a buffer of its own.
struct DirSearchProcedure::ContentTest
{
    static constexpr qsizetype BlockSize = 64 * 1024;

    ContentTest(const QByteArray &text, bool caseSensitive)
        : needle(caseSensitive ? text : platform::oemUpper(text))
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int i = 0; i < 256; ++i)
            all[i] = char(i);
        const QByteArray upper = caseSensitive ? all : platform::oemUpper(all);
        for (int i = 0; i < 256; ++i)
            capitals[std::size_t(i)] = static_cast<unsigned char>(upper[i]);
        const qsizetype n = needle.size();
        skips.fill(std::size_t(n));
        for (qsizetype i = 0; i + 1 < n; ++i)
            skips[static_cast<unsigned char>(needle[i])] = std::size_t(n - 1 - i);
    }

    bool foundIn(const unsigned char *at, const unsigned char *end) const
    {
        const std::size_t n = std::size_t(needle.size());
        const auto *text = reinterpret_cast<const unsigned char *>(needle.constData());
        for (; std::size_t(end - at) >= n; at += skips[capitals[at[n - 1]]]) {
            std::size_t j = n;
            while (j > 0 && capitals[at[j - 1]] == text[j - 1])
                --j;
            if (j == 0)
                return true;
        }
        return false;
    }

    // Whether the file name in the open folder holds the text; a file that cannot be read, and
    // an item that is no regular file (a pipe, a device), do not. Each block is searched with
    // the end of the one before, so that a text across two blocks is found, and the reading
    // stops at the first hit. Reading for a search is no use of the file: its last access stays
    // as it was, where the disk lets the lab say so.
    bool foundIn(int folder, const QByteArray &name, std::uint64_t size) const
    {
        if (size < std::uint64_t(needle.size()) || folder < 0 || name.isEmpty())
            return false;
        constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
        int fd = ::openat(folder, name.constData(), flags | O_NOATIME);
        // Only the owner of a file may leave its access time alone.
        if (fd < 0 && errno == EPERM)
            fd = ::openat(folder, name.constData(), flags);
        const server::disk::Fd file(fd);
        struct stat st;
        if (!file || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        thread_local std::vector<unsigned char> buffer;
        buffer.resize(std::size_t(BlockSize + needle.size()));
        unsigned char *const start = buffer.data();
        qsizetype kept = 0;
        for (;;) {
            const ssize_t got = ::read(fd, start + kept, std::size_t(BlockSize));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            const unsigned char *const end = start + kept + got;
            if (foundIn(start, end))
                return true;
            // A short read is the end of a file.
            if (got < BlockSize)
                return false;
            kept = std::min<qsizetype>(needle.size() - 1, end - start);
            std::memmove(start, end - kept, std::size_t(kept));
        }
    }

    const QByteArray needle;
    std::array<unsigned char, 256> capitals{};
    std::array<std::size_t, 256> skips{};
};

struct DirSearchProcedure::Walk
{
    struct Directory
    {
        server::fs::Location location;
        QByteArray path; // volume path, as the directory table shows it
    };
    struct Current
    {
        Directory directory;
        std::uint32_t index = 0;
        // None where the user may not see into the directory: it looks empty, as it does to
        // the user's own scan.
        std::unique_ptr<server::fs::FolderReader> reader;
        QList<server::fs::Entry> entries; // the page read last
        qsizetype next = 0;               // in entries
        QList<Directory> subDirs;
        // For a content test: the folder, open for its files, and what the test found in each
        // entry of the page (-1 where it was not tried).
        server::disk::Fd folder;
        std::vector<std::int8_t> holds;

        bool pageDone() const { return next == entries.size(); }
        bool readerDone() const { return !reader || reader->atEnd(); }
    };

    explicit Walk(const server::RequestContext &context) : rights(context) {}

    CallerRights rights;
    server::servers::Server server;
    std::optional<nwc::ObjectId> wantedId;
    NameMasks includes;
    NameMasks excludes;
    QList<Directory> pending; // the next one at the back, so that the walk goes depth-first
    std::optional<Current> current;
    QList<QByteArray> table;
    std::int32_t dirCounter = 0;
    QByteArray position;
    QList<server::fs::Location> entered; // for a companion, in the order entered
};

DirSearchProcedure::DirSearchProcedure(const OpenContext &context, DirSearchParams params)
    : SteppedProcedure(context), params_(std::move(params)),
      walk_(std::make_unique<Walk>(context.request))
{
    walk_->includes = NameMasks(splitMasks(params_.masks));
    walk_->excludes = NameMasks(splitMasks(params_.excludeMasks));
    if (!params_.text.isEmpty())
        content_ = std::make_unique<ContentTest>(params_.text, params_.caseSensitive);
    refusal_ = openWalk();
    if (refusal_ == nwc::cc::Success && params_.companion != 0) {
        bool deletes = false;
        toCompanion([&deletes](DeleteProcedure &) { deletes = true; });
        if (!deletes)
            refusal_ = NoSuchProcess;
    }
}

bool DirSearchProcedure::toCompanion(const std::function<void(DeleteProcedure &)> &f) const
{
    if (params_.companion == 0 || !context().companion)
        return false;
    bool reached = false;
    context().companion(std::int32_t(params_.companion), [&](RemoteProcedure &procedure) {
        if (auto *remove = dynamic_cast<DeleteProcedure *>(&procedure)) {
            reached = true;
            f(*remove);
        }
    });
    return reached;
}

void DirSearchProcedure::answered(std::uint8_t code, bool)
{
    toCompanion([code](DeleteProcedure &d) { d.answer(code); });
}

SteppedProcedure::Step DirSearchProcedure::finishWalk(db::Database *db)
{
    if (params_.companion != 0 && db) {
        const QDateTime now = context().request.lab->clock().now();
        const QList<server::fs::Location> &entered = walk_->entered;
        for (auto it = entered.rbegin(); it != entered.rend(); ++it)
            toCompanion([&](DeleteProcedure &d) { d.directory(*db, *it, now); });
    }
    return Step::finished();
}

nwc::Completion DirSearchProcedure::openWalk()
{
    Walk &w = *walk_;
    server::fs::Location root;
    const nwc::Completion found = resolveWalkRoot(context(), params_.root, w.server, root);
    if (found != nwc::cc::Success)
        return found;
    if (!params_.idName.isEmpty()) {
        try {
            context().request.lab->store().read(
                [&](db::Database &db) { w.wantedId = objectIdOf(db, w.server, params_.idName); });
        } catch (const std::exception &) {
            return nwc::cc::IoError;
        }
    }
    w.pending.append({root, server::toOem(root.volume.name + u':' + root.path)});
    return nwc::cc::Success;
}

DirSearchProcedure::~DirSearchProcedure() = default;

std::unique_ptr<RemoteProcedure> DirSearchProcedure::make(const OpenContext &context,
                                                          const QByteArray &params)
{
    std::optional<DirSearchParams> p = parseDirSearchParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<DirSearchProcedure>(context, std::move(*p));
}

nwc::Completion DirSearchProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                         QByteArray &reply)
{
    reply.clear();
    switch (subCode) {
    case StatusCall:
        if (data.size() != 4)
            return BadFrame;
        return SteppedProcedure::call(subCode, data, reply);
    case DirNameCall: {
        if (data.size() != 4)
            return BadFrame;
        const std::uint32_t index = nwc::ByteReader(data).u32();
        if (index >= std::uint32_t(walk_->table.size()))
            return NoSuchResult;
        reply = zeroTerminated(walk_->table.at(qsizetype(index)), DirNameSize);
        return nwc::cc::Success;
    }
    case BatchCall:
        return batchReply(data, reply);
    case CurrentDirCall:
        if (!data.isEmpty())
            return BadFrame;
        reply = zeroTerminated(walk_->position, CurrentDirSize);
        return nwc::cc::Success;
    case AnswerCall: {
        // The delete's question is answered only once the workstation has read it twice.
        if (companionAsking_ && state() == State::Asking && questionShown_ < QuestionReadings)
            return BadFrame;
        const nwc::Completion rc = answerCall(data, reply);
        if (rc == nwc::cc::Success && state() != State::Asking) {
            companionAsking_ = false;
            questionShown_ = 0;
        }
        return rc;
    }
    default:
        return BadFrame;
    }
}

nwc::Completion DirSearchProcedure::statusReply(const QByteArray &, QByteArray &reply)
{
    reply.clear();
    // A failed walk is no status the workstation could take for an ended one.
    if (state() == State::Failed)
        return failure();
    if (companionAsking_ && state() == State::Asking && ++questionShown_ == QuestionReadings)
        toCompanion([](DeleteProcedure &d) { d.questionRead(); });
    nwc::ByteWriter status;
    status.i32(std::int32_t(recordEnds_.size()));
    status.i32(0); // counter A
    status.i32(question());
    status.i32(0); // counter B
    status.i32(walk_->dirCounter);
    status.u8(state() == State::Done ? 1 : 0);
    status.fixedText(walk_->position.left(PositionSize - 1), PositionSize);
    reply = status.data();
    return nwc::cc::Success;
}

nwc::Completion DirSearchProcedure::batchReply(const QByteArray &data, QByteArray &reply)
{
    if (data.size() != 4)
        return BadFrame;
    const std::uint32_t room = nwc::ByteReader(data).u32();
    if (room < 4 || room > MaxBatchRoom)
        return BadFrame;
    const qsizetype start = handedOut_ == 0 ? 0 : recordEnds_[std::size_t(handedOut_ - 1)];
    qsizetype end = start;
    std::uint32_t count = 0;
    while (handedOut_ < qsizetype(recordEnds_.size()) &&
           recordEnds_[std::size_t(handedOut_)] - start <= qsizetype(room)) {
        end = recordEnds_[std::size_t(handedOut_)];
        ++count;
        ++handedOut_;
    }
    // Laid out once, straight from the kept records.
    reply.resize(4 + end - start);
    qToLittleEndian(count, reply.data());
    std::copy_n(records_.data().constData() + start, end - start, reply.data() + 4);
    return nwc::cc::Success;
}

SteppedProcedure::Step DirSearchProcedure::step()
{
    server::Lab *lab = context().request.lab;
    if (!lab)
        return Step::finished();
    // The files a step reads lie in one directory, most of the time: the way to it is walked
    // once a step, not once a file. Nothing is kept beyond the step.
    const server::disk::WalkScope walks;
    try {
        // Most steps only look at entries already read; a transaction for each would cost a
        // long listing more than the looking does.
        // What a long folder's reading waits for is waited for outside the store's turn.
        if (walk_->current && walk_->current->reader && walk_->current->reader->wantsPrepare()) {
            walk_->current->reader->prepare();
            return Step::more();
        }
        // A walk that deletes changes the store at every step.
        if (params_.companion != 0)
            return lab->store().write([this](db::Database &db) { return walkStep(&db); });
        if (!needsStore())
            return walkStep(nullptr);
        return lab->store().read([this](db::Database &db) { return walkStep(&db); });
    } catch (const std::exception &) {
        // The server's disk failed under the search; what it found so far stays fetchable.
        return Step::failed(nwc::cc::IoError);
    }
}

bool DirSearchProcedure::needsStore() const
{
    // A content test reads only files the user may read, which the store says.
    return !walk_->current || walk_->current->pageDone() ||
           (!params_.idName.isEmpty() && params_.idRel == 2) ||
           (content_ && !walk_->rights.knownWhole(walk_->current->directory.location));
}

SteppedProcedure::Step DirSearchProcedure::walkStep(db::Database *db)
{
    Walk &w = *walk_;
    if (!w.current) {
        if (w.pending.isEmpty())
            return finishWalk(db);
        Walk::Current entered;
        entered.directory = w.pending.takeLast();
        entered.index = std::uint32_t(w.table.size());
        // A search for directories reads the folder's directories alone: its files, which the
        // folder's own record of each name tells apart, are passed over without a look.
        if (w.rights.has(*db, entered.directory.location, nwc::TR_FILE_SCAN))
            entered.reader = std::make_unique<server::fs::FolderReader>(
                entered.directory.location,
                params_.entryKind == SubDirsOnly ? server::fs::FolderReader::Kind::Directories
                                                 : server::fs::FolderReader::Kind::Any,
                namesWanted());
        if (entered.reader)
            entered.reader->waitApart();
        // The files whose contents are read are opened from their folder, walked to once.
        if (content_ && entered.reader)
            entered.folder = server::disk::Fd(
                server::disk::openFolder(entered.directory.location.volume.labFolder,
                                         entered.directory.location.nativePath())
                    .release());
        w.table.append(entered.directory.path);
        if (params_.companion != 0)
            w.entered.append(entered.directory.location);
        w.position = entered.directory.path;
        ++w.dirCounter;
        w.current = std::move(entered);
        return Step::more();
    }

    Walk::Current &c = *w.current;
    // The directory is read a page at a time, as the walk comes to it: the first entries are
    // found without reading the rest.
    if (c.pageDone() && !c.readerDone()) {
        c.entries = c.reader->next(*db);
        c.next = 0;
        if (content_)
            testContents(db);
    }
    for (int n = 0; n < EntriesPerStep && c.next < c.entries.size(); ++n) {
        const server::fs::Entry &e = c.entries.at(c.next++);
        const QByteArray name = (longNames() ? e.longName : e.dosName).left(MaxName);
        if (e.directory && params_.subDirs) {
            const QByteArray &parent = c.directory.path;
            c.subDirs.append({server::fs::Location{c.directory.location.volume, e.path},
                              parent + (parent.endsWith(':') ? "" : "\\") + name});
        }
        if (!selected(db, e, name, c.next - 1))
            continue;
        if (params_.companion != 0 && !e.directory) {
            std::int32_t question = 0;
            const server::fs::Location at{c.directory.location.volume, e.path};
            const QDateTime now = context().request.lab->clock().now();
            toCompanion([&](DeleteProcedure &d) { question = d.file(*db, at, e, name, now); });
            // The file waits for the answer, and is tried again then.
            if (question != 0) {
                --c.next;
                companionAsking_ = true;
                questionShown_ = 0;
                return Step::asking(question);
            }
        }
        addRecord(e, name, c.index);
    }
    if (!c.pageDone() || !c.readerDone())
        return Step::more();
    for (auto it = c.subDirs.rbegin(); it != c.subDirs.rend(); ++it)
        w.pending.append(*it);
    w.current.reset();
    return w.pending.isEmpty() ? finishWalk(db) : Step::more();
}

server::fs::FolderReader::NameFilter DirSearchProcedure::namesWanted() const
{
    // The masks are tested on the name before anything else of a file: a file whose name they
    // turn down is not looked at.
    if (walk_->includes.isEmpty() && walk_->excludes.isEmpty())
        return {};
    return [includes = walk_->includes, excludes = walk_->excludes](const QByteArray &longName) {
        const QByteArrayView name =
            QByteArrayView(longName).first(std::min(longName.size(), MaxName));
        return (includes.isEmpty() || includes.matchesAny(name)) && !excludes.matchesAny(name);
    };
}

bool DirSearchProcedure::longNames() const
{
    return walk_->current && walk_->current->directory.location.volume.longNameSpace;
}

void DirSearchProcedure::addRecord(const server::fs::Entry &e, const QByteArray &name,
                                   std::uint32_t dirIndex)
{
    // The length counts itself too; known before the fields, it goes first. The record is
    // put together here and added to the others in one go.
    const bool dosName = longNames();
    const QByteArrayView dos =
        dosName ? QByteArrayView(e.dosName).first(std::min(e.dosName.size(), MaxDosName))
                : QByteArrayView();
    const QByteArrayView longName = QByteArrayView(name).first(std::min(name.size(), MaxName));
    const qsizetype length = RecordFixedSize + longName.size() + 1 + (dosName ? dos.size() + 1 : 0);
    char record[RecordFixedSize + MaxName + 1 + MaxDosName + 1];
    char *at = record;
    const auto put32 = [&at](std::uint32_t value) {
        qToLittleEndian(value, at);
        at += 4;
    };
    put32(std::uint32_t(length));
    put32(dirIndex);
    put32(e.attributes);
    for (const std::uint16_t word : {e.modifyTime, e.modifyDate, e.creationTime, e.creationDate,
                                     e.lastAccessDate, e.archiveTime, e.archiveDate}) {
        qToLittleEndian(word, at);
        at += 2;
    }
    put32(std::uint32_t(std::min<std::uint64_t>(e.size, 0xFFFFFFFFu)));
    at = std::copy_n(longName.data(), longName.size(), at);
    *at++ = '\0';
    if (dosName) {
        at = std::copy_n(dos.data(), dos.size(), at);
        *at++ = '\0';
    }
    Q_ASSERT(at - record == length);
    nwc::ByteWriter &r = records_;
    r.bytes(QByteArray::fromRawData(record, length));
    recordEnds_.push_back(r.size());
}

bool DirSearchProcedure::selected(db::Database *db, const server::fs::Entry &e,
                                  const QByteArray &name, qsizetype at) const
{
    return selectedBesidesContent(db, e, name) &&
           (params_.text.isEmpty() || contentMatches(db, e, at));
}

bool DirSearchProcedure::selectedBesidesContent(db::Database *db, const server::fs::Entry &e,
                                                const QByteArray &name) const
{
    const Walk &w = *walk_;
    if (e.directory != (params_.entryKind == SubDirsOnly))
        return false;
    if (!w.includes.isEmpty() && !w.includes.matchesAny(name))
        return false;
    if (w.excludes.matchesAny(name))
        return false;
    return attributesMatch(e.attributes) && sizeMatches(e.size) && dateMatches(e) &&
           identifierMatches(db, e);
}

bool DirSearchProcedure::attributesMatch(std::uint32_t attributes) const
{
    if (params_.attrMask == 0 || params_.attrRel == NoTest)
        return true;
    const std::uint32_t asWanted = ~(attributes ^ params_.attrValues) & params_.attrMask;
    return params_.attrRel == 0 ? asWanted != 0 : asWanted == params_.attrMask;
}

bool DirSearchProcedure::sizeMatches(std::uint64_t size) const
{
    switch (params_.sizeRel) {
    case 0:
        return size == params_.sizeFrom;
    case 1:
        return size < params_.sizeFrom;
    case 2:
        return size > params_.sizeFrom;
    case 3:
        return size > params_.sizeFrom && size < params_.sizeTo;
    default:
        return true;
    }
}

bool DirSearchProcedure::dateMatches(const server::fs::Entry &e) const
{
    std::uint16_t date = 0;
    switch (params_.dateKind) {
    case 0:
        date = e.modifyDate;
        break;
    case 1:
        date = e.creationDate;
        break;
    case 2:
        date = e.archiveDate;
        break;
    case 3:
        date = e.lastAccessDate;
        break;
    default:
        return true;
    }
    const std::uint16_t from = std::uint16_t(params_.dateFrom);
    const std::uint16_t to = std::uint16_t(params_.dateTo);
    switch (params_.dateRel) {
    case 0:
        return date == from;
    case 1:
        return date < from;
    case 2:
        return date > from;
    case 3:
        return date >= from && date <= to;
    default:
        return true;
    }
}

bool DirSearchProcedure::identifierMatches(db::Database *db, const server::fs::Entry &e) const
{
    if (params_.idName.isEmpty())
        return true;
    nwc::ObjectId id = 0;
    switch (params_.idKind) {
    case 0:
        id = e.creator;
        break;
    case 1:
        id = e.modifier;
        break;
    case 2:
        id = e.archiver;
        break;
    default:
        return true;
    }
    const bool same = walk_->wantedId && id == *walk_->wantedId;
    switch (params_.idRel) {
    case 0:
        return same;
    case 1:
        return !same;
    case 2:
        return !namesObject(*db, walk_->server, id);
    default:
        return true;
    }
}

namespace {

// The disk's name of an entry in its folder. A name without a '%' is no made name: its bytes
// are its own.
QByteArray diskLeaf(const server::fs::Entry &e)
{
    const QStringView leaf = QStringView(e.path).mid(e.path.lastIndexOf(u'\\') + 1);
    return leaf.contains(u'%') ? server::fs::detail::diskName(leaf) : leaf.toUtf8();
}

// Runs work(from, to) over [0, count) in a few parts at once, the first of them here; returns
// when every part is done.
template <typename Work> void inParts(std::size_t count, const Work &work)
{
    constexpr std::size_t MaxParts = 8;
    constexpr std::size_t MinPerPart = 16;
    const std::size_t parts = std::clamp<std::size_t>(count / MinPerPart, 1, MaxParts);
    std::vector<QFuture<void>> others;
    for (std::size_t part = 1; part < parts; ++part)
        others.push_back(QtConcurrent::run(work, count * part / parts, count * (part + 1) / parts));
    work(std::size_t(0), count / parts);
    for (QFuture<void> &other : others)
        other.waitForFinished();
}

} // namespace

bool DirSearchProcedure::contentMatches(db::Database *db, const server::fs::Entry &e,
                                        qsizetype at) const
{
    if (e.directory || !walk_->current || !content_)
        return false;
    const Walk::Current &c = *walk_->current;
    if (at >= 0 && std::size_t(at) < c.holds.size() && c.holds[std::size_t(at)] >= 0)
        return c.holds[std::size_t(at)] != 0;
    const server::fs::Location file{c.directory.location.volume, e.path};
    // A file the user may not read holds nothing the user could find, as one that cannot be read.
    if (!walk_->rights.knownWhole(file) && (!db || !walk_->rights.has(*db, file, nwc::TR_READ)))
        return false;
    return content_->foundIn(c.folder.get(), diskLeaf(e), e.size);
}

void DirSearchProcedure::testContents(db::Database *db)
{
    Walk::Current &c = *walk_->current;
    c.holds.assign(std::size_t(c.entries.size()), -1);
    if (!c.folder)
        return;
    // The files the rest of the criteria let through, which the user may read.
    std::vector<std::pair<std::size_t, QByteArray>> toRead;
    for (qsizetype i = 0; i < c.entries.size(); ++i) {
        const server::fs::Entry &e = c.entries.at(i);
        const QByteArray name = (longNames() ? e.longName : e.dosName).left(MaxName);
        if (e.directory || !selectedBesidesContent(db, e, name))
            continue;
        const server::fs::Location file{c.directory.location.volume, e.path};
        if (!walk_->rights.knownWhole(file) && (!db || !walk_->rights.has(*db, file, nwc::TR_READ)))
            c.holds[std::size_t(i)] = 0;
        else
            toRead.emplace_back(std::size_t(i), diskLeaf(e));
    }
    const ContentTest &test = *content_;
    inParts(toRead.size(), [&](std::size_t from, std::size_t to) {
        for (std::size_t n = from; n < to; ++n) {
            const auto &[i, leaf] = toRead[n];
            c.holds[i] =
                test.foundIn(c.folder.get(), leaf, c.entries.at(qsizetype(i)).size) ? 1 : 0;
        }
    });
}

void addDirSearchProcedure(ProcedureRegistry &registry)
{
    registry.add(Cs3Extension, DirSearchCode, &DirSearchProcedure::make);
}

} // namespace lab::agents

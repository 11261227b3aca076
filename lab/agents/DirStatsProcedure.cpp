/*
 * Counts the files of a directory or of its whole tree in small steps and answers questions about
 * the figures while the count still runs. The constructor resolves the starting directory and
 * queues it; step() then takes one directory at a time from the queue, checks the user's rights to
 * it and adds its files, page by page, to the totals and rows of one Walk object. call() only
 * reads that object, so its replies show a part of the result until the status says done. No lock
 * guards the object, so steps and calls must not overlap.
 */
#include "lab/agents/DirStatsProcedure.h"

#include "lab/agents/CallerRights.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

#include <QtCore/QHash>
#include <bit>

namespace lab::agents {

namespace {

// Three 4-byte figures come before the name, which leaves 268 - 12 = 256 bytes for it.
constexpr qsizetype RowNameSize = DirStatsProcedure::SubdirRowSize - 12;

struct Figures
{
    // Summed as doubles and narrowed to 32-bit floats only for a reply, so that rounding does not
    // pile up file by file.
    double dataSize = 0;
    double spaceUsed = 0;
    std::int32_t files = 0;

    void add(const server::fs::Entry &e)
    {
        dataSize += double(e.size);
        spaceUsed += double(e.allocated);
        ++files;
    }
};

// Gives the float's bit pattern, not its rounded value, so that u32() can write it: 1.0 becomes
// 0x3F800000.
std::uint32_t f32(double value)
{
    return std::bit_cast<std::uint32_t>(float(value));
}

// The protocol's totals are 32 bits wide: a larger one keeps its low bits.
std::int32_t low32(std::uint64_t value)
{
    // A total of 4294967301 is sent as 5, and one of 3000000000 as -1294967296, which has the same
    // 32 bits.
    return std::int32_t(std::uint32_t(value & 0xFFFFFFFFu));
}

} // namespace

std::optional<DirStatsParams> parseDirStatsParams(const QByteArray &params)
{
    // One flag byte, one length byte and 255 path bytes make the 257. With the size checked here,
    // even a length of 255 stays inside the parameters.
    if (params.size() != DirStatsProcedure::ParamsSize)
        return std::nullopt;
    nwc::ByteReader in(params);
    DirStatsParams p;
    p.subDirs = in.u8() != 0;
    const std::uint8_t length = in.u8();
    p.directory = params.mid(2, length);
    return p;
}

// What the walk has found and what it has still to visit. Rows are only ever appended, so an index
// once answered keeps naming the same row.
struct DirStatsProcedure::Walk
{
    struct Directory
    {
        server::fs::Location location;
        qsizetype branch = -1; // its subdirectory row; -1: none
    };
    struct Current
    {
        Directory directory;
        // None where the user may not see into the directory: it looks empty, as it does to
        // the user's own scan.
        std::unique_ptr<server::fs::FolderReader> reader;
        // Held back until the directory's last page is read, then moved to pending in one go.
        QList<Directory> subDirs;
    };

    explicit Walk(const server::RequestContext &context) : rights(context) {}

    CallerRights rights;
    QList<Directory> pending; // the next one at the back, so that the walk goes depth-first
    std::optional<Current> current;
    // True until the first directory has been read to its end; while it is, the subdirectories met
    // open new rows.
    bool atRoot = true;

    std::int32_t files = 0, compressed = 0;
    std::uint64_t dataSize = 0, spaceUsed = 0;
    // The list keeps the order in which owners were met, which is the row index the workstation
    // asks by; ownerIndex gives an owner's place in it without a search.
    QList<std::pair<nwc::ObjectId, Figures>> owners;
    QHash<nwc::ObjectId, qsizetype> ownerIndex;
    QList<std::pair<QByteArray, Figures>> branches;
};

DirStatsProcedure::DirStatsProcedure(const OpenContext &context, DirStatsParams params)
    : SteppedProcedure(context), params_(std::move(params)),
      walk_(std::make_unique<Walk>(context.request))
{
    server::servers::Server server;
    server::fs::Location root;
    // A failure is kept for refusal() and leaves pending empty, so there is nothing to walk.
    refusal_ = resolveWalkRoot(context, params_.directory, server, root);
    if (refusal_ != nwc::cc::Success)
        return;
    // Stays -1 when only the directory itself is counted: no subdirectory rows exist then, and
    // SubdirRowCall answers NoSuchResult for every index.
    qsizetype branch = -1;
    if (params_.subDirs) {
        // The root's own files have a row of their own, named as the workstation names it (on
        // a volume without long names the path's names are the DOS names).
        const QString name =
            root.isRoot() ? root.volume.name + u':' : server::fs::detail::leafName(root.path);
        const QByteArray oem = server::toOem(name);
        walk_->branches.append({oem, Figures{}});
        branch = 0;
    }
    walk_->pending.append({root, branch});
}

DirStatsProcedure::~DirStatsProcedure() = default;

std::unique_ptr<RemoteProcedure> DirStatsProcedure::make(const OpenContext &context,
                                                         const QByteArray &params)
{
    std::optional<DirStatsParams> p = parseDirStatsParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<DirStatsProcedure>(context, std::move(*p));
}

nwc::Completion DirStatsProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                        QByteArray &reply)
{
    reply.clear();
    const Walk &w = *walk_;
    switch (subCode) {
    case StatusCall:
        if (!data.isEmpty())
            return BadFrame;
        // A walk that failed has no totals the workstation could take for the whole.
        if (state() == State::Failed)
            return failure();
        // One byte and seven 4-byte numbers make the 29 bytes of StatusSize.
        reply = nwc::ByteWriter()
                    .u8(state() == State::Done ? 1 : 0)
                    .i32(w.files)
                    .i32(w.compressed)
                    .i32(std::int32_t(w.owners.size()))
                    .i32(std::int32_t(w.branches.size()))
                    .i32(0)
                    .i32(low32(w.dataSize))
                    .i32(low32(w.spaceUsed))
                    .data();
        return nwc::cc::Success;
    case OwnerRowCall: {
        if (data.size() != 4)
            return BadFrame;
        // Read as unsigned, so an index of 0xFFFFFFFF is simply too large and needs no check for
        // negative values.
        const std::uint32_t index = nwc::ByteReader(data).u32();
        if (index >= std::uint32_t(w.owners.size()))
            return NoSuchResult;
        const auto &[owner, f] = w.owners.at(qsizetype(index));
        reply = nwc::ByteWriter()
                    .u32(owner)
                    .u32(f32(f.dataSize))
                    .u32(f32(f.spaceUsed))
                    .i32(f.files)
                    .data();
        return nwc::cc::Success;
    }
    case SubdirRowCall: {
        if (data.size() != 4)
            return BadFrame;
        const std::uint32_t index = nwc::ByteReader(data).u32();
        if (index >= std::uint32_t(w.branches.size()))
            return NoSuchResult;
        const auto &[name, f] = w.branches.at(qsizetype(index));
        // The name is cut to 255 bytes so that a terminating zero still fits into its 256.
        reply = nwc::ByteWriter()
                    .u32(f32(f.dataSize))
                    .u32(f32(f.spaceUsed))
                    .i32(f.files)
                    .fixedText(name.left(RowNameSize - 1), RowNameSize)
                    .data();
        return nwc::cc::Success;
    }
    default:
        return BadFrame;
    }
}

SteppedProcedure::Step DirStatsProcedure::step()
{
    // Without a lab there is no store to walk, so the procedure ends at once with its figures at
    // zero.
    server::Lab *lab = context().request.lab;
    if (!lab)
        return Step::finished();
    try {
        // What a long folder's reading waits for is waited for outside the store's turn.
        if (walk_->current && walk_->current->reader && walk_->current->reader->wantsPrepare()) {
            // Only prepares; the page itself is read by a later step, inside the store's turn.
            walk_->current->reader->prepare();
            return Step::more();
        }
        return lab->store().read([this](db::Database &db) { return walkStep(db); });
    } catch (const std::exception &) {
        // The server's disk failed under the walk: what was counted is no whole.
        return Step::failed(nwc::cc::IoError);
    }
}

// Does one of two things: with no current directory it enters the next pending one, otherwise it
// reads one page of the current one. A directory that fits into one page therefore takes two
// steps.
SteppedProcedure::Step DirStatsProcedure::walkStep(db::Database &db)
{
    Walk &w = *walk_;
    if (!w.current) {
        if (w.pending.isEmpty())
            return Step::finished();
        Walk::Current entered;
        entered.directory = w.pending.takeLast();
        if (w.rights.has(db, entered.directory.location, nwc::TR_FILE_SCAN)) {
            entered.reader = std::make_unique<server::fs::FolderReader>(entered.directory.location);
            entered.reader->waitApart();
        }
        w.current = std::move(entered);
        return Step::more();
    }

    Walk::Current &c = *w.current;
    const bool atRoot = w.atRoot;
    // A directory without a reader gives an empty page and falls through to the end below, where
    // it is left like one read to its end.
    const QList<server::fs::Entry> page =
        c.reader ? c.reader->next(db) : QList<server::fs::Entry>();
    for (const server::fs::Entry &e : page) {
        if (e.directory) {
            if (!params_.subDirs)
                continue;
            // Deeper directories inherit the row of their parent, so the files of SYS:A\B count
            // towards the row of SYS:A.
            qsizetype branch = c.directory.branch;
            // Each first-level subdirectory starts a row of its own for its whole tree.
            if (atRoot) {
                // The size before the append is the new row's index. Row 0 is the root's own, so
                // the first subdirectory gets 1. It gets its row even if the user may not see into
                // it, and the figures then stay zero.
                branch = w.branches.size();
                w.branches.append(
                    {c.directory.location.volume.longNameSpace ? e.longName : e.dosName,
                     Figures{}});
            }
            c.subDirs.append({server::fs::Location{c.directory.location.volume, e.path}, branch});
            continue;
        }
        ++w.files;
        if (e.attributes & nwc::FA_COMPRESSED)
            ++w.compressed;
        w.dataSize += e.size;
        w.spaceUsed += e.allocated;
        auto owner = w.ownerIndex.constFind(e.creator);
        if (owner == w.ownerIndex.cend()) {
            // The index must be taken before the append below, while the list's size is still the
            // new row's position.
            owner = w.ownerIndex.insert(e.creator, w.owners.size());
            w.owners.append({e.creator, Figures{}});
        }
        w.owners[*owner].second.add(e);
        if (c.directory.branch >= 0)
            w.branches[c.directory.branch].second.add(e);
    }
    if (c.reader && !c.reader->atEnd())
        return Step::more();
    w.atRoot = false;
    // Pending is taken from the back, so the children go in reversed: A and B are pushed as B, A,
    // and A's whole tree is walked before B.
    for (auto it = c.subDirs.rbegin(); it != c.subDirs.rend(); ++it)
        w.pending.append(*it);
    // This ends the life of what c refers to, so it has to come after the loop over c.subDirs.
    w.current.reset();
    return w.pending.isEmpty() ? Step::finished() : Step::more();
}

void addDirStatsProcedure(ProcedureRegistry &registry)
{
    registry.add(Cs3Extension, DirStatsCode, &DirStatsProcedure::make);
}

} // namespace lab::agents

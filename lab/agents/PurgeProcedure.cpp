/*
 * Frees deleted files for good, one directory per step, and reports progress to status calls. make
 * parses the open parameters and builds the procedure, whose constructor resolves the starting
 * directory and the owner and leaves any error in refusal_. Each step then takes one directory
 * from the walk's pending list, purges what passes the filters and queues its subdirectories.
 * purged_, freedKB_ and text_ are the state that walkStep writes and call reads.
 */
#include "lab/agents/PurgeProcedure.h"

#include "lab/agents/CallerRights.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Lab.h"
#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

namespace lab::agents {

namespace {

constexpr qsizetype TextSize = 501;

} // namespace

std::optional<PurgeParams> parsePurgeParams(const QByteArray &params)
{
    nwc::ByteReader in(params);
    PurgeParams p;
    p.cutOff = in.u32();
    p.subDirs = in.u8() != 0;
    p.directory = in.text16();
    p.masks = in.text16();
    p.owner = in.text16();
    // Bytes left over after the owner make the whole buffer invalid, and make then returns null.
    if (!in.atEnd())
        return std::nullopt;
    return p;
}

struct PurgeProcedure::Walk
{
    explicit Walk(const server::RequestContext &context) : rights(context) {}

    CallerRights rights;
    QList<server::fs::Location> pending; // the next one at the back
    QList<QByteArray> masks;
    std::optional<nwc::ObjectId> owner; // none: any owner; 0: an owner nobody is
};

PurgeProcedure::PurgeProcedure(const OpenContext &context, PurgeParams params)
    : SteppedProcedure(context), params_(std::move(params)),
      walk_(std::make_unique<Walk>(context.request))
{
    walk_->masks = splitMasks(params_.masks);
    server::servers::Server server;
    server::fs::Location root;
    refusal_ = resolveWalkRoot(context, params_.directory, server, root);
    if (refusal_ != nwc::cc::Success)
        return;
    walk_->pending.append(root);
    if (params_.owner.isEmpty())
        return;
    try {
        context.request.lab->store().read([&](db::Database &db) {
            // A name that finds no object becomes 0 rather than none, so the purge matches no file
            // instead of the files of every owner.
            walk_->owner = objectIdOf(db, server, params_.owner).value_or(0);
        });
    } catch (const std::exception &) {
        refusal_ = nwc::cc::IoError;
    }
}

PurgeProcedure::~PurgeProcedure() = default;

std::unique_ptr<RemoteProcedure> PurgeProcedure::make(const OpenContext &context,
                                                      const QByteArray &params)
{
    std::optional<PurgeParams> p = parsePurgeParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<PurgeProcedure>(context, std::move(*p));
}

nwc::Completion PurgeProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                     QByteArray &reply)
{
    reply.clear();
    if (subCode != StatusCall || !data.isEmpty())
        return BadFrame;
    // A purge that failed is no status the workstation could take for an ended one.
    if (state() == State::Failed)
        return failure();
    // TextSize - 1 leaves room for the terminating zero; 1 + 4 + 4 + 501 bytes make the 510 of
    // StatusSize.
    reply = nwc::ByteWriter()
                .u8(state() == State::Done ? 1 : 0)
                .i32(purged_)
                .i32(freedKB_)
                .fixedText(text_.left(TextSize - 1), TextSize)
                .data();
    return nwc::cc::Success;
}

SteppedProcedure::Step PurgeProcedure::step()
{
    return inWriteTransaction([this](db::Database &db) { return walkStep(db); });
}

SteppedProcedure::Step PurgeProcedure::walkStep(db::Database &db)
{
    Walk &w = *walk_;
    // The last directory's step still returns more, so the walk ends one step later, here, where
    // the text gives the total.
    if (w.pending.isEmpty()) {
        text_ = QByteArrayLiteral("Purged files: ") + QByteArray::number(purged_);
        return Step::finished();
    }
    const server::fs::Location folder = w.pending.takeLast();
    text_ = server::toOem(folder.volume.name + u':' + folder.path);
    const std::uint64_t block = std::uint64_t(folder.volume.blockSizeKB) * 1024;
    // As the user's own calls: a folder without File scan shows neither its deleted files nor
    // its subdirectories, and without Erase its deleted files stay.
    const std::uint16_t rights = w.rights.on(db, folder);
    if ((rights & nwc::TR_FILE_SCAN) == 0)
        return Step::more();
    const QList<server::fs::DeletedFile> deleted = (rights & nwc::TR_ERASE)
                                                       ? server::fs::deletedFiles(db, folder)
                                                       : QList<server::fs::DeletedFile>();
    for (const server::fs::DeletedFile &f : deleted) {
        // With the date above the time, moments compare as plain numbers: 5 March 2001 at noon is
        // 0x2A65 and 0x6000, so 0x2A656000. A file deleted exactly at the cut-off is purged.
        const std::uint32_t deleted = (std::uint32_t(f.deletedDate) << 16) | f.deletedTime;
        if (deleted > params_.cutOff)
            continue;
        if (!w.masks.isEmpty() && !matchesAnyMask(w.masks, f.entry.longName))
            continue;
        if (w.owner && f.entry.creator != *w.owner)
            continue;
        // Only a purge that reports success is counted.
        if (server::fs::purgeDeletedFile(db, folder.volume, f.key)) {
            ++purged_;
            // Sizes count in whole blocks, rounded up: with 4 KB blocks a file of 5000 bytes gives
            // (5000 + 4095) / 4096 = 2 blocks, so 8 KB, and an empty file adds 0.
            freedKB_ +=
                std::int32_t((f.entry.size + block - 1) / block * folder.volume.blockSizeKB);
        }
    }
    if (params_.subDirs) {
        QList<server::fs::Location> subDirs;
        for (const server::fs::Entry &e : server::fs::children(db, folder))
            if (e.directory)
                subDirs.append(server::fs::Location{folder.volume, e.path});
        // Pushed in reverse because pending is taken from the back: for children A and B, B goes
        // in first, so A and the tree below it come before B.
        for (auto it = subDirs.rbegin(); it != subDirs.rend(); ++it)
            w.pending.append(*it);
    }
    return Step::more();
}

void addPurgeProcedure(ProcedureRegistry &registry)
{
    registry.add(Cs3Extension, PurgeCode, &PurgeProcedure::make);
}

} // namespace lab::agents

/*
 * Sets attributes, dates and ids on the files of one directory or of the tree below it, a little
 * at a time. The parameters are parsed and the root is resolved before the first step; after that
 * each step either lists one directory or works through a batch of its files, with the position
 * kept in Walk in between. A refused file can halt the walk with a question, and the answer
 * sub-call sets it going again through the base class. The status sub-call only reports the
 * counters and text that the steps leave behind.
 */
#include "lab/agents/SetPropertiesProcedure.h"

#include "lab/agents/CallerRights.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/DirSearchProcedure.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "nwclient/Bytes.h"

namespace lab::agents {

namespace {

constexpr qsizetype RecordSize = 42;
// Room for 500 bytes of path and a terminator. With the done byte and three u32 before it, the
// status reply comes to 1 + 12 + 501 = 514 bytes.
constexpr qsizetype TextSize = 501;

// The change bits and the entry fields they stand for, in the record's order of the words.
constexpr std::uint32_t DateBits[7] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40};
// Index i means the same field here, in DateBits, in the request's dates and in the pointers
// walkStep sets up, so the order can only change in all of them together.
constexpr std::uint32_t DateModifyBits[7] = {
    nwc::DM_CREATE_DATE,  nwc::DM_CREATE_TIME,  nwc::DM_MODIFY_DATE,     nwc::DM_MODIFY_TIME,
    nwc::DM_ARCHIVE_DATE, nwc::DM_ARCHIVE_TIME, nwc::DM_LAST_ACCESS_DATE};
constexpr std::uint32_t IdBits[3] = {0x100, 0x200, 0x400};
constexpr std::uint32_t IdModifyBits[3] = {nwc::DM_CREATOR_ID, nwc::DM_MODIFIER_ID,
                                           nwc::DM_ARCHIVER_ID};

} // namespace

std::optional<SetPropertiesParams> parseSetPropertiesParams(const QByteArray &params)
{
    nwc::ByteReader in(params);
    SetPropertiesParams p;
    p.attributes = in.u32();
    p.keepMask = in.u32();
    p.changeBits = in.u32();
    for (std::uint16_t &word : p.dates)
        word = in.u16();
    for (std::uint32_t &id : p.ids)
        id = in.u32();
    p.subDirs = in.u8() != 0;
    // The byte at offset 38 has just been read; this passes 39 to 41 and leaves the reader at 42,
    // where the two strings start.
    in.skip(3);
    p.directory = in.text16();
    p.masks = in.text16();
    // Bytes left over after the mask string make the whole request invalid, and make then returns
    // a null pointer.
    if (!in.atEnd())
        return std::nullopt;
    return p;
}

// The walk's place between steps. pending is a stack of directories still to list; files and next
// describe current and count only while inDirectory is set.
struct SetPropertiesProcedure::Walk
{
    explicit Walk(const server::RequestContext &context) : rights(context) {}

    CallerRights rights;
    server::servers::Server server;
    QList<QByteArray> masks;
    QList<server::fs::Location> pending; // the next one at the back
    QList<server::fs::Entry> files;      // of the directory worked on
    qsizetype next = 0;
    server::fs::Location current;
    bool inDirectory = false;
};

SetPropertiesProcedure::SetPropertiesProcedure(const OpenContext &context,
                                               SetPropertiesParams params)
    : SteppedProcedure(context), params_(std::move(params)),
      walk_(std::make_unique<Walk>(context.request))
{
    walk_->masks = splitMasks(params_.masks);
    server::fs::Location root;
    // A refused root never reaches pending, so there is nothing to walk; the code stays available
    // through refusal().
    refusal_ = resolveWalkRoot(context, params_.directory, walk_->server, root);
    if (refusal_ == nwc::cc::Success)
        walk_->pending.append(root);
}

// Defined here because unique_ptr needs the complete Walk to delete it, and the header only
// declares that type.
SetPropertiesProcedure::~SetPropertiesProcedure() = default;

std::unique_ptr<RemoteProcedure> SetPropertiesProcedure::make(const OpenContext &context,
                                                              const QByteArray &params)
{
    std::optional<SetPropertiesParams> p = parseSetPropertiesParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<SetPropertiesProcedure>(context, std::move(*p));
}

nwc::Completion SetPropertiesProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                             QByteArray &reply)
{
    reply.clear();
    if (subCode == StatusCall) {
        if (!data.isEmpty())
            return BadFrame;
        // A walk that failed is no status the workstation could take for an ended one.
        if (state() == State::Failed)
            return failure();
        reply = nwc::ByteWriter()
                    .u8(state() == State::Done ? 1 : 0)
                    .u32(changed_)
                    .u32(failed_)
                    .u32(pendingError_)
                    .fixedText(text_.left(TextSize - 1), TextSize)
                    .data();
        return nwc::cc::Success;
    }
    if (subCode == AnswerSubCall) {
        if (data.size() != 1)
            return BadFrame;
        // An answer while no question is open changes nothing but still gets the zero byte. With
        // one open, answerCall puts the state back to Running.
        if (state() == State::Asking) {
            asks_ = data.at(0) == 1;
            pendingError_ = 0;
            QByteArray ignored;
            // The answer's byte goes on record as the code of an answer with the flag set.
            answerCall(QByteArray(1, '\0') + data, ignored);
        }
        reply = QByteArray(1, '\0');
        return nwc::cc::Success;
    }
    return BadFrame;
}

SteppedProcedure::Step SetPropertiesProcedure::step()
{
    return inWriteTransaction([this](db::Database &db) { return walkStep(db); });
}

// A directory of 40 files takes four steps: one to list it, then batches of 16, 16 and 8. Files
// the mask passes over count towards a batch too.
SteppedProcedure::Step SetPropertiesProcedure::walkStep(db::Database &db)
{
    Walk &w = *walk_;
    if (!w.inDirectory) {
        if (w.pending.isEmpty())
            return Step::finished();
        w.current = w.pending.takeLast();
        w.files.clear();
        w.next = 0;
        QList<server::fs::Location> subDirs;
        // A directory the user may not scan looks empty, as it does to the user's own scan.
        const QList<server::fs::Entry> entries = w.rights.has(db, w.current, nwc::TR_FILE_SCAN)
                                                     ? server::fs::children(db, w.current)
                                                     : QList<server::fs::Entry>();
        for (const server::fs::Entry &e : entries) {
            if (!e.directory)
                w.files.append(e);
            else if (params_.subDirs)
                subDirs.append(server::fs::Location{w.current.volume, e.path});
        }
        // Pushed in reverse because takeLast serves the back first: children A, B go on as B, A,
        // so A and everything below it is walked before B.
        for (auto it = subDirs.rbegin(); it != subDirs.rend(); ++it)
            w.pending.append(*it);
        w.inDirectory = true;
        text_ = server::toOem(w.current.volume.name + u':' + w.current.path);
        return Step::more();
    }
    for (int n = 0; n < FilesPerStep && w.next < w.files.size(); ++n) {
        // next moves on before the file is tried, so after a question the walk resumes with the
        // following file and does not try the refused one again.
        const server::fs::Entry &e = w.files.at(w.next++);
        const QByteArray name = w.current.volume.longNameSpace ? e.longName : e.dosName;
        if (!w.masks.isEmpty() && !matchesAnyMask(w.masks, name))
            continue;
        const server::fs::Location file{w.current.volume, e.path};
        nwc::ModifyDosInfo info;
        std::uint32_t mask = nwc::DM_ATTRIBUTES;
        // A set bit in keepMask takes the file's own value, a clear one the request's. File 0x21,
        // keep mask 0x01 and request 0x02 give 0x01 | 0x02 = 0x03, so the file's 0x20 is dropped.
        // Attributes are in the mask even when changeBits is 0.
        info.attributes =
            (e.attributes & params_.keepMask) | (params_.attributes & ~params_.keepMask);
        std::uint16_t *words[7] = {&info.creationDate,  &info.creationTime, &info.modifyDate,
                                   &info.modifyTime,    &info.archiveDate,  &info.archiveTime,
                                   &info.lastAccessDate};
        // Fields whose bit is clear stay out of mask. Change bits 0x4 match only i = 2, which
        // fills modifyDate and adds DM_MODIFY_DATE.
        for (int i = 0; i < 7; ++i)
            if (params_.changeBits & DateBits[i]) {
                *words[i] = params_.dates[i];
                mask |= DateModifyBits[i];
            }
        nwc::ObjectId *ids[3] = {&info.creatorId, &info.modifierId, &info.archiverId};
        for (int i = 0; i < 3; ++i)
            if (params_.changeBits & IdBits[i]) {
                *ids[i] = params_.ids[i];
                mask |= IdModifyBits[i];
            }
        // Refused as the client refuses the change: without the rights it needs, or for a file
        // a connection holds open.
        nwc::Completion refused = nwc::cc::Success;
        // Rights are checked first, so a file that is both open and beyond the user's rights
        // reports NoModifyRights.
        if (!server::fs::mayModify(mask, info, e.inheritedRightsMask, w.rights.on(db, file)))
            refused = nwc::cc::NoModifyRights;
        else if (server::fs::isOpen(db, file))
            refused = nwc::cc::AccessDenied2;
        if (refused != nwc::cc::Success) {
            ++failed_;
            // Asking ends the step in mid-batch, with inDirectory still set so that the next step
            // carries on in the same listing. Once an answer has cleared asks_, refusals are only
            // counted.
            if (asks_) {
                pendingError_ = std::uint32_t(refused);
                text_ = server::toOem(file.volume.name + u':' + file.path);
                return Step::asking(refused);
            }
            continue;
        }
        server::fs::modify(db, file, mask, info);
        ++changed_;
    }
    if (w.next < w.files.size())
        return Step::more();
    w.inDirectory = false;
    return w.pending.isEmpty() ? Step::finished() : Step::more();
}

void addSetPropertiesProcedure(ProcedureRegistry &registry)
{
    registry.add(Cs3Extension, SetPropertiesCode, &SetPropertiesProcedure::make);
}

} // namespace lab::agents

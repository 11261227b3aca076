/*
 * Decides what happens to each file and directory the search hands over, and counts the outcome.
 * file either settles a file and returns 0, or returns a question; the search then holds the file,
 * passes the reply to answer and calls file again, which uses it up. pending_, asked_ and
 * nameGiven_ carry that exchange between calls, while options_ starts from the open parameters and
 * is changed by the answers meant for all.
 */
#include "lab/agents/DeleteProcedure.h"

#include "lab/agents/Cs3Agent.h"
#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "nwclient/Bytes.h"

namespace lab::agents {

namespace {

constexpr std::uint32_t ReadOnlyBits =
    nwc::FA_READ_ONLY | nwc::FA_TRANSACTIONAL | nwc::FA_DELETE_INHIBIT;

void setAttributes(db::Database &db, const server::fs::Location &location, std::uint32_t attributes)
{
    nwc::ModifyDosInfo info;
    info.attributes = attributes;
    server::fs::modify(db, location, nwc::DM_ATTRIBUTES, info);
}

} // namespace

DeleteProcedure::DeleteProcedure(const OpenContext &context, DeleteOptions options)
    : context_(context), rights_(context.request), options_(options)
{
}

std::unique_ptr<RemoteProcedure> DeleteProcedure::make(const OpenContext &context,
                                                       const QByteArray &params)
{
    // Each byte must be exactly 0 or 1: 01 00 00 00 01 deletes read-only files and keeps
    // directories, while a 2 anywhere or a sixth byte gives no procedure.
    if (params.size() != 5)
        return nullptr;
    for (const char byte : params)
        if (byte != 0 && byte != 1)
            return nullptr;
    return std::make_unique<DeleteProcedure>(context, DeleteOptions{params[0] == 1, params[1] == 1,
                                                                    params[2] == 1, params[3] == 1,
                                                                    params[4] == 1});
}

nwc::Completion DeleteProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                      QByteArray &reply)
{
    reply.clear();
    if (!data.isEmpty())
        return BadFrame;
    switch (subCode) {
    case CountersCall:
        reply = nwc::ByteWriter()
                    .u32(deletedFiles_)
                    .u32(skippedFiles_)
                    .u32(skippedDirs_)
                    .u32(deletedDirs_)
                    .u32(0)
                    .data();
        return nwc::cc::Success;
    case NameCall:
        // With no question pending the name may be asked and comes back as zeros; with one pending
        // it waits for questionRead.
        if (!asked_.isEmpty() && !nameGiven_)
            return BadFrame;
        // Cut to 256 bytes, which leaves room for the terminating zero.
        reply = nwc::ByteWriter().fixedText(asked_.left(NameSize - 1), NameSize).data();
        return nwc::cc::Success;
    default:
        return BadFrame;
    }
}

void DeleteProcedure::answer(std::uint8_t code)
{
    pending_ = code;
}

void DeleteProcedure::questionRead()
{
    nameGiven_ = true;
}

std::int32_t DeleteProcedure::file(db::Database &db, const server::fs::Location &location,
                                   const server::fs::Entry &entry, const QByteArray &shownName,
                                   const QDateTime &now)
{
    // Taken and cleared at once, so that an answer serves one try only and cannot leak to the next
    // file. After 18 for a read-only file, the next one is skipped through options_.skipReadOnly,
    // not through decision.
    const std::uint8_t decision = pending_;
    pending_ = 0;
    // Clearing asked_ ends the question, so NameCall no longer gives this file's name.
    const auto skip = [this] {
        ++skippedFiles_;
        asked_.clear();
        return 0;
    };
    // Refused as the user's own delete is (NoDeleteRights): skipped, and asked about never.
    const std::uint16_t rights = rights_.on(db, location);
    if ((rights & nwc::TR_ERASE) == 0)
        return skip();
    if (server::fs::isOpen(db, location)) {
        if (decision == SkipAll)
            options_.skipInUse = true;
        if (decision == SkipOne || decision == SkipAll || options_.skipInUse)
            return skip();
        // Told to go on, it is tried again: still open, it is asked about again.
        asked_ = shownName;
        // Each new question locks the name again until the search reports it read.
        nameGiven_ = false;
        return QuestionInUse;
    }
    std::uint32_t attributes = entry.attributes;
    if (attributes & ReadOnlyBits) {
        if (decision == SkipAll)
            options_.skipReadOnly = true;
        if (decision == DeleteAll)
            options_.deleteReadOnly = true;
        if (decision == SkipOne || decision == SkipAll)
            return skip();
        // Tested before skipReadOnly, so deleting wins when the delete was opened with both
        // options set.
        const bool clear = options_.deleteReadOnly || decision == DeleteOne;
        if (!clear) {
            if (options_.skipReadOnly)
                return skip();
            asked_ = shownName;
            nameGiven_ = false;
            return QuestionReadOnly;
        }
        // Changed in the local copy only; the store is written once, below, together with the
        // purge bit.
        attributes &= ~ReadOnlyBits;
    }
    if (options_.purgeImmediately)
        attributes |= nwc::FA_PURGE_IMMEDIATE;
    // A file that needs no change is deleted with Erase alone. One with purging asked for and the
    // bit not yet set needs Modify too.
    if (attributes != entry.attributes) {
        // The attributes change as the user's own call changes them: with Modify only.
        if ((rights & nwc::TR_MODIFY) == 0)
            return skip();
        setAttributes(db, location, attributes);
    }
    asked_.clear();
    if (server::fs::deleteFile(db, location, context_.request.userId, now) == nwc::cc::Success)
        ++deletedFiles_;
    else
        ++skippedFiles_;
    return 0;
}

void DeleteProcedure::directory(db::Database &db, const server::fs::Location &location,
                                const QDateTime &now)
{
    // A volume's root is no directory to remove.
    if (options_.filesOnly || location.isRoot())
        return;
    // A directory already gone is neither deleted nor skipped, so no counter moves.
    const auto entry = server::fs::entry(db, location);
    if (!entry)
        return;
    const std::uint16_t rights = rights_.on(db, location);
    // Erase is needed in any case, Modify only when read-only bits must be cleared first.
    if ((rights & nwc::TR_ERASE) == 0 ||
        ((entry->attributes & ReadOnlyBits) && (rights & nwc::TR_MODIFY) == 0)) {
        ++skippedDirs_;
        return;
    }
    // The agent clears what would refuse the removal, as the workstation does.
    if (entry->attributes & ReadOnlyBits)
        setAttributes(db, location, nwc::FA_DIRECTORY);
    // Whatever the reason for a refusal, the directory counts as skipped and the walk goes on;
    // directories raise no question.
    if (server::fs::removeDirectory(db, location, context_.request.userId, now) == nwc::cc::Success)
        ++deletedDirs_;
    else
        ++skippedDirs_;
}

void addDeleteProcedure(ProcedureRegistry &registry)
{
    registry.add(Cs3Extension, DeleteCode, &DeleteProcedure::make);
}

} // namespace lab::agents

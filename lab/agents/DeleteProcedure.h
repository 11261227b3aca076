#pragma once
// The agent's remote delete (procedure 0x00010006 of ORVEK:CS3). It deletes nothing by itself:
// a directory search opened with it as its companion walks the tree and hands it each file it
// selects, then, when the walk is over, each directory it entered, deepest first. It deletes
// only what the user who opened it may: a file or directory without Erase is skipped and
// counted so, as is one whose attributes would have to change (read-only bits cleared, the
// Purge bit set) without Modify. Read-only (or delete-inhibited) files and files a connection
// holds open stop it too, by the options the delete was opened with or by the answer to a
// question the search puts to the workstation.
//
// Open parameters, five bytes, each 0 or 1: delete read-only files (their read-only,
// transactional and delete-inhibit bits cleared first), skip read-only files, skip open files,
// purge at once (the Purge bit set first, so nothing waits for salvage), files only (no
// directory removed). Anything else is refused with BadFrame.
//
// Sub-calls, no data; other sub-codes and data answer BadFrame:
//    0  counters, 20 bytes: u32 deleted files, skipped files, skipped directories, deleted
//       directories, and a fifth, always 0.
//    1  the name of the file the pending question is about, zero-terminated in 257 bytes
//       (empty while there is none). The search tells when the workstation has read the
//       question from two of its status replies; asked before that, the name answers BadFrame.
//
// The search asks QuestionReadOnly for a read-only file, QuestionInUse for an open one. The
// answer codes: 17 skip it, 18 skip it and every other of its kind, 19 delete it (an open file:
// try again), 20 delete it and every other read-only one.
//
// Called by the engine, or by the search under this process's lock, one at a time.

#include "lab/agents/CallerRights.h"
#include "lab/agents/ProcessEngine.h"

#include <QtCore/QDateTime>

namespace lab::db {
class Database;
}
namespace lab::server::fs {
struct Entry;
struct Location;
} // namespace lab::server::fs

namespace lab::agents {

constexpr std::uint32_t DeleteCode = 0x00010006;

struct DeleteOptions
{
    bool deleteReadOnly = false;
    bool skipReadOnly = false;
    bool skipInUse = false;
    bool purgeImmediately = false;
    bool filesOnly = false;
};

class DeleteProcedure final : public RemoteProcedure
{
public:
    static constexpr std::uint32_t CountersCall = 0;
    static constexpr std::uint32_t NameCall = 1;
    static constexpr qsizetype CountersSize = 20;
    static constexpr qsizetype NameSize = 257;
    static constexpr std::int32_t QuestionReadOnly = 6;
    static constexpr std::int32_t QuestionInUse = 0x8E;
    static constexpr std::uint8_t SkipOne = 17, SkipAll = 18, DeleteOne = 19, DeleteAll = 20;

    DeleteProcedure(const OpenContext &context, DeleteOptions options);
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;

    // A file the search selected, with the name it shows: deleted or skipped (0), or the
    // question to ask before it is tried again. Needs a write transaction.
    std::int32_t file(db::Database &db, const server::fs::Location &location,
                      const server::fs::Entry &entry, const QByteArray &shownName,
                      const QDateTime &now);
    // The answer to the question asked last.
    void answer(std::uint8_t code);
    // The workstation has read the question from the search's status as often as it must
    // before it asks for the file's name.
    void questionRead();
    // A directory the walk entered, once everything below it had its turn: removed when empty,
    // unless files only. Needs a write transaction.
    void directory(db::Database &db, const server::fs::Location &location, const QDateTime &now);

private:
    OpenContext context_;
    CallerRights rights_;
    DeleteOptions options_;
    std::uint8_t pending_ = 0; // the answer for the file asked about
    QByteArray asked_;         // its name
    bool nameGiven_ = false;   // the question was read: its name may be asked
    std::uint32_t deletedFiles_ = 0, skippedFiles_ = 0, skippedDirs_ = 0, deletedDirs_ = 0;
};

// Adds the procedure to registry under ORVEK:CS3.
void addDeleteProcedure(ProcedureRegistry &registry);

} // namespace lab::agents

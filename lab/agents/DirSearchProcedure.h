#pragma once
// The agent's directory search and listing (procedure 0x00010021 of ORVEK:CS3): it walks a
// directory tree of the server depth-first, selects entries by the criteria it was opened
// with and hands the selected ones out in batches. Open parameters (little-endian):
//
//    0  u32  0
//    4  u32  companion process, 0: none
//    8  u8   include subdirectories
//    9  u8   companion given
//   10  u8   listing flag (0 when set)
//   11  u8   2: subdirectories only, else files only
//   12  u8   listing flag
//   16  u8   case-sensitive content test
//   17  u8   spare
//   18  u8   identifier of: 0 creator, 1 modifier, 2 archiver; 255 no test
//   19  u8   identifier: 0 equal, 1 not equal, 2 the entry's id names no object
//   20  u8   date of: 0 modification, 1 creation, 2 archive, 3 last access; 255 no test
//   21  u32  attribute values wanted
//   25  u32  attribute bits examined, 0: no test
//   29  u8   attributes: 0 some examined bit as wanted, else all of them; 255 no test
//   30  u8   date: 0 equal, 1 before, 2 after, 3 between (ends included)
//   31  u32  date from (DOS date word)
//   35  u32  date to
//   39  u8   size: 0 equal, 1 less, 2 greater, 3 between (ends excluded); 255 no test
//   40  u32  size from
//   44  u32  size to
//   48  five strings, each a u16 length and its bytes: root (a volume path in DOS names, as
//       the server's DOS name space knows it, in any case), include masks (comma list, empty:
//       every name), exclude masks, content text (empty: no test), identifier object name (NDS
//       full name or bindery name; empty: no identifier test).
// A kind or relation of a value not listed switches its test off, as 255 does.
// Parameters that do not add up to exactly that are refused with BadFrame; a root that names no
// directory in DOS names (a long name, a file, nothing) is refused at the open with the code
// the server's path lookup gives (InvalidPath 0x899C, NoSuchVolume 0x8998), so that the
// workstation searches without the agent at once.
//
// Sub-calls; data of another length, and other sub-codes, answer BadFrame:
//    0  status, data 4 bytes (ignored). Reply 277 bytes: i32 entries found, i32 counter A (0),
//       i32 question (not 0 while the walk waits for an answer), i32 counter B (0), i32
//       directory counter (moves on whenever another directory is entered), u8 done (0 while
//       the walk runs or waits, 1 once it is over), 256 bytes position text (the directory
//       being searched, zero-terminated). Once the walk has failed at a step, the status is
//       answered with the failure's completion code instead; what was found before stays
//       fetchable by the sub-calls below.
//    1  directory name, data u32 index: the volume path of that directory, zero-terminated
//       (at most 356 bytes); 0 is the root, each directory entered is added. NoSuchResult for
//       an index not in the table yet.
//    4  batch, data u32 room (4 to 4097): u32 count, then the next records not handed out
//       yet, as many whole ones as fit into room bytes. A record: u32 length (the next record
//       starts that many bytes further), u32 index of its directory, u32 attributes, u16
//       modify time, modify date, creation time, creation date, last access date, archive
//       time, archive date, u32 size, the name zero-terminated, and on a volume with long names
//       the entry's DOS name zero-terminated after it, within the record's length. The name is
//       the long name there, the DOS name on a volume without long names.
//   10  current directory, no data: the directory being searched, zero-terminated (at most
//       1026 bytes).
//   16  answer to a question, data 2 bytes (the flag inverted, the answer's code); reply 1
//       byte. A walk that waits on a question goes on.
//
// With a companion (a remote delete, 0x00010006, open on the same connection) the walk hands it
// every file it selects, and, once the walk is over, every directory it entered, deepest first.
// When the delete has a question about a file, the walk stops there with that question in its
// status until the workstation answers through sub-call 16; the answer goes to the delete, and
// the file is tried again. Such a question is read from two polls: the delete names the file
// (its sub-call 1), and the walk takes the answer, only once two status replies have shown the
// question; asked before that, both answer BadFrame and the question stays. The open is refused
// with NoSuchProcess when the companion names no remote delete of the connection.
//
// The walk takes a directory's entries as the server's directory table holds them (a page at a
// time, each page by name), then each of its subdirectories in turn; a step enters one
// directory or looks at up to EntriesPerStep entries, reading the next page where the last one
// is used up, so that polls show it move and the first entries are found at once. The directory
// table and the position text show long names. The walk sees what the user who opened it may
// see (CallerRights): a directory without File scan looks empty, a file without Read holds no
// content to find, and the companion deletes only what the user may erase. Called by the engine,
// one call or step of a process at a time.

#include "lab/agents/SteppedProcedure.h"
#include "lab/server/FileSystem.h"
#include "nwclient/Bytes.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace lab::db {
class Database;
}
namespace lab::server::fs {
struct Entry;
}
namespace lab::server::servers {
struct Server;
}
namespace lab::server::fs {
struct Location;
}

namespace lab::agents {

constexpr std::uint32_t DirSearchCode = 0x00010021;

struct DirSearchParams
{
    std::uint32_t companion = 0;
    bool subDirs = false;
    std::uint8_t entryKind = 0;
    bool caseSensitive = false;
    std::uint8_t idKind = 0;
    std::uint8_t idRel = 0;
    std::uint8_t dateKind = 0;
    std::uint32_t attrValues = 0;
    std::uint32_t attrMask = 0;
    std::uint8_t attrRel = 0;
    std::uint8_t dateRel = 0;
    std::uint32_t dateFrom = 0;
    std::uint32_t dateTo = 0;
    std::uint8_t sizeRel = 0;
    std::uint32_t sizeFrom = 0;
    std::uint32_t sizeTo = 0;
    QByteArray root;
    QByteArray masks;
    QByteArray excludeMasks;
    QByteArray text;
    QByteArray idName;
};

// The object a name stands for on the server: an NDS full name, or a bindery name (which an
// NDS server knows in its bindery context).
std::optional<nwc::ObjectId> objectIdOf(db::Database &db, const server::servers::Server &server,
                                        const QByteArray &name);
// The directory a procedure of ORVEK:CS3 walks from: a volume path in DOS names, in any case,
// on the server the process was opened on. The code of the server's path lookup, or InvalidPath
// for a file or no server; server and root filled on success. Opens its own read transaction.
nwc::Completion resolveWalkRoot(const OpenContext &context, const QByteArray &path,
                                server::servers::Server &server, server::fs::Location &root);
// A comma list of masks, each trimmed, empty ones left out.
QList<QByteArray> splitMasks(const QByteArray &masks);
// Whether one of the masks matches the name, by the server's wildcards.
bool matchesAnyMask(const QList<QByteArray> &masks, const QByteArray &name);
// Masks made ready once for the names of a whole walk: the same match as matchesAnyMask, with
// neither a mask nor a name copied in capitals for each test. Any thread.
class NameMasks
{
public:
    NameMasks() = default;
    explicit NameMasks(const QList<QByteArray> &masks);
    bool isEmpty() const { return masks_.isEmpty(); }
    bool matchesAny(QByteArrayView name) const;

private:
    struct Mask
    {
        QByteArray capitals; // the mask in capitals, without the dot that ends a noExtension one
        bool every = false;  // "*" or "*.*"
        bool noExtension = false; // the mask ended in '.'
    };
    bool matches(const Mask &mask, QByteArrayView name) const;

    QList<Mask> masks_;
    std::array<unsigned char, 256> capitals_{};
};

// nullopt for parameters that do not add up to the layout above.
std::optional<DirSearchParams> parseDirSearchParams(const QByteArray &params);

class DirSearchProcedure final : public SteppedProcedure
{
public:
    static constexpr std::uint32_t DirNameCall = 1;
    static constexpr std::uint32_t BatchCall = 4;
    static constexpr std::uint32_t CurrentDirCall = 10;
    static constexpr std::uint32_t AnswerCall = 16;
    static constexpr qsizetype StatusSize = 277;
    static constexpr qsizetype DirNameSize = 356;
    static constexpr std::uint32_t MaxBatchRoom = 4097;
    static constexpr qsizetype CurrentDirSize = 1026;
    // Entries looked at in one step, besides the step that enters a directory.
    static constexpr int EntriesPerStep = 16;

    DirSearchProcedure(const OpenContext &context, DirSearchParams params);
    ~DirSearchProcedure() override;

    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;
    nwc::Completion refusal() const override { return refusal_; }

protected:
    Step step() override;
    nwc::Completion statusReply(const QByteArray &data, QByteArray &reply) override;
    void answered(std::uint8_t code, bool flag) override;

private:
    struct Walk;
    struct ContentTest;

    // Finds the server and the root; the code the open is refused with, or Success.
    nwc::Completion openWalk();
    nwc::Completion batchReply(const QByteArray &data, QByteArray &reply);
    // db is null where the step needs no row: only entering a directory and asking who an
    // owner is read the store.
    Step walkStep(db::Database *db);
    bool needsStore() const;
    bool longNames() const;
    // What the reader of a directory hands out of its files: those the masks let through.
    server::fs::FolderReader::NameFilter namesWanted() const;
    void addRecord(const server::fs::Entry &e, const QByteArray &name, std::uint32_t dirIndex);
    // at: the entry's place in the page being looked at.
    bool selected(db::Database *db, const server::fs::Entry &e, const QByteArray &name,
                  qsizetype at) const;
    // Everything but the content test.
    bool selectedBesidesContent(db::Database *db, const server::fs::Entry &e,
                                const QByteArray &name) const;
    bool attributesMatch(std::uint32_t attributes) const;
    bool sizeMatches(std::uint64_t size) const;
    bool dateMatches(const server::fs::Entry &e) const;
    bool identifierMatches(db::Database *db, const server::fs::Entry &e) const;
    bool contentMatches(db::Database *db, const server::fs::Entry &e, qsizetype at) const;
    // Reads the files of the page just read that the content test decides, several at once:
    // the reading of each file is most of a search by content.
    void testContents(db::Database *db);
    // Runs f on the companion delete; false when there is none, or it is gone.
    bool toCompanion(const std::function<void(class DeleteProcedure &)> &f) const;
    // The walk is over: the companion removes the directories it entered, deepest first.
    Step finishWalk(db::Database *db);

    DirSearchParams params_;
    std::unique_ptr<Walk> walk_;
    std::unique_ptr<ContentTest> content_; // none without a content test
    nwc::Completion refusal_ = nwc::cc::Success;
    // The records found, one after the other, and where each ends: a long listing keeps one
    // buffer in place of a result each, and a batch is a slice of it.
    nwc::ByteWriter records_;
    std::vector<qsizetype> recordEnds_;
    qsizetype handedOut_ = 0; // records
    // The companion's question the walk waits on, and the status replies that have shown it.
    bool companionAsking_ = false;
    int questionShown_ = 0;
};

// Adds the procedure to registry under ORVEK:CS3.
void addDirSearchProcedure(ProcedureRegistry &registry);

} // namespace lab::agents

#pragma once
// The agent's scans of a server (ORVEK:CS3): its open files (procedure 0x00010003) and its
// active connections (0x00010004). Each walks one snapshot of the server's tables (see
// ScanSource.h) in steps of its own, keeps what it selected and hands it out by index or in
// pages. Little-endian throughout; every length is checked.
//
// Open files, parameters exactly 14 bytes besides the two texts:
//    0  u8   include the files the server itself holds open (connection 0)
//    1  u8   paths in long names (else DOS names)
//    2  u16  a, then a bytes: the directory, OEM, in any case ("SYS:PUBLIC"); empty: the whole
//            server. Only the files directly in it are taken, matched by its DOS or its long
//            path without regard to case.
//  4+a  u16  b, then b bytes: the masks, a ',' or ';' list of DOS wildcard masks on the file's
//            name (in the names the paths are given in); blank: every file
//  6+a+b     8 bytes that carry nothing
//   Sub-calls: 1 file, 2 directory; data a u32 index from 0, reply the zero-terminated path
//   (at most 501 bytes): "VOL:DIR\FILE", and for 2 the distinct directories of the files found
//   in the order first met, "VOL:DIR" without a trailing '\' ("VOL:" at a root). A long path
//   that no reply could carry is given in DOS names. The status counts the files, its second
//   count the directories.
//
// Active connections, parameters exactly 6 bytes besides the two texts:
//    0  u8   include the connections that hold no license
//    1  u16  a, then a bytes: a filter (no use is known; read and passed over)
//  3+a  u16  b, then b bytes: the workstation's name context, OEM
//  5+a+b     1 byte that carries nothing
//   Sub-calls:
//    2  user name: data u32 index from 0; reply u32 object id, the name zero-terminated (at
//       most 508 bytes in all). The users logged in on the connections found, each once, in the
//       order of their first connection; names relative to the name context on an NDS server
//       (typeless, as the workstation's own naming shortens them), bindery names otherwise. A
//       user the server cannot name is left out.
//    5  connection rows: data u32 start index, u32 rows wanted (1 to 20); reply u32 next start
//       index, u32 n, n rows of 53 bytes: u32 number, u8 status, 14 bytes address, u32 user id
//       (0: nobody logged in), u16 object type, 48-bit bytes read, 48-bit bytes written, u32
//       requests, u16 minutes inactive, u16 0, u16 open files, u16 0, u32 0.
//    6  connection lines: as 5, rows of 23 bytes: u32 number, u8 status, 14 bytes address, u32
//       user id.
//    7  user ids: data u32 start index, u32 ids wanted (1 to 100); reply u32 next start index,
//       u32 n, n u32 ids of the users of sub-call 2 (those the server cannot name too). On a
//       bindery server the answer is always next start index 0 and no ids: the workstation
//       asks sub-call 2 then, whose bindery names are the server's own, rather than naming the
//       ids through NDS.
//   A page of rows or ids is the start's and those after it, up to the number wanted; the next
//   start index follows the page, and the last page of ids answers the status count instead,
//   since a workstation pages ids up to the connections it polled. The status counts the
//   connections found, its second count the users.
//
// Both, status: sub-code 0, no data; reply 9 bytes: u8 done (1 once the walk is over), i32
// count, i32 second count. A poll right after the open may see a walk that has not started.
//
// Answers: BadFrame for parameters that do not add up to the layout, a directory and masks (a
// filter and a name context) of ScanTextLimit bytes or more together, data of another length,
// a page of 0 or more than its maximum, and other sub-codes; NoSuchResult (0x89FF) for an
// index, or a page's start, at or past the last one found (a page at 0 of nothing found is
// empty); NoConsoleRights for an open by a user who is not a console operator of the server.
// A scan whose source fails, or whose tables hold a path or name no reply could carry, fails:
// every call after that answers the failure's code, so that no part of it passes for the whole.
// Results found so far are answered while the walk runs.
//
// Called by the engine, one call or step of a process at a time.

#include "lab/agents/ScanSource.h"
#include "lab/agents/SteppedProcedure.h"

#include <QtCore/QSet>
#include <optional>

namespace lab::agents {

constexpr std::uint32_t OpenFilesScanCode = 0x00010003;
constexpr std::uint32_t ConnectionsScanCode = 0x00010004;
// The two texts of either scan together must be shorter than this.
constexpr qsizetype ScanTextLimit = 500;

struct OpenFilesScanParams
{
    bool includeServerFiles = false;
    bool longNames = false;
    QByteArray directory;
    QByteArray masks;
};
// nullopt for parameters that do not add up to the layout or whose texts are too long.
std::optional<OpenFilesScanParams> parseOpenFilesScanParams(const QByteArray &params);

struct ConnectionsScanParams
{
    bool includeUnlicensed = false;
    QByteArray filter;
    QByteArray nameContext;
};
std::optional<ConnectionsScanParams> parseConnectionsScanParams(const QByteArray &params);

// The masks of a text as the workstation reads them: pieces between ',' and ';', each without
// the blanks and control characters around it, empty ones left out.
QList<QByteArray> scanMasks(const QByteArray &masks);
// DOS wildcards as the workstation matches them: '*' any run, '?' any one character, a name
// that runs out where the mask stands at a wildcard matches (REPORT for REPORT?); the letters
// a to z in either case, other bytes only themselves. An empty mask, "*" and "*.*" match every
// name; otherwise an empty name matches nothing.
bool scanMaskMatch(const QByteArray &name, const QByteArray &mask);
// Whether the name part of path (after its last '\' or ':') matches the name part of one of the
// masks; an empty list matches every path.
bool matchesScanMasks(const QList<QByteArray> &masks, const QByteArray &path);

// What both scans share: the snapshot, the walk in steps, the status and failures.
class ScanProcedure : public SteppedProcedure
{
public:
    static constexpr std::uint32_t StatusCall = 0;
    static constexpr qsizetype StatusSize = 9;
    // Records of the snapshot looked at in one step, besides the step that takes it.
    static constexpr int RecordsPerStep = 64;

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) final;
    nwc::Completion refusal() const override { return refusal_; }

protected:
    ScanProcedure(const OpenContext &context, ScanSource source, ScanQuery query);

    Step step() final;
    // Looks at the snapshot's next records, up to count; finished() once all are seen.
    virtual Step walk(const ScanTables &tables, int count) = 0;
    virtual std::int32_t count() const = 0;
    virtual std::int32_t secondCount() const = 0;
    // The sub-calls besides the status; BadFrame for data they refuse, before ready().
    virtual nwc::Completion resultCall(std::uint32_t subCode, const QByteArray &data,
                                       QByteArray &reply) = 0;
    // Success, or the code the scan failed with.
    nwc::Completion ready() const;

private:
    ScanSource source_;
    ScanQuery query_;
    std::optional<ScanTables> tables_; // once the walk has started
    nwc::Completion refusal_ = nwc::cc::Success;
};

class OpenFilesScan final : public ScanProcedure
{
public:
    static constexpr std::uint32_t FileCall = 1;
    static constexpr std::uint32_t DirectoryCall = 2;
    static constexpr qsizetype PathReplySize = 501;

    OpenFilesScan(const OpenContext &context, ScanSource source, OpenFilesScanParams params);
    // nullptr for parameters parseOpenFilesScanParams refuses.
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params, ScanSource source);

protected:
    Step walk(const ScanTables &tables, int count) override;
    std::int32_t count() const override { return std::int32_t(files_.size()); }
    std::int32_t secondCount() const override { return std::int32_t(directories_.size()); }
    nwc::Completion resultCall(std::uint32_t subCode, const QByteArray &data,
                               QByteArray &reply) override;

private:
    OpenFilesScanParams params_;
    QList<QByteArray> masks_;
    QByteArray directory_; // in capitals, without a trailing '\'
    qsizetype next_ = 0;   // in the snapshot's files
    QList<QByteArray> files_;
    QList<QByteArray> directories_;
    QSet<QByteArray> seen_; // directories_
};

class ConnectionsScan final : public ScanProcedure
{
public:
    static constexpr std::uint32_t UserNameCall = 2;
    static constexpr std::uint32_t RowsCall = 5;
    static constexpr std::uint32_t LinesCall = 6;
    static constexpr std::uint32_t UserIdsCall = 7;
    static constexpr qsizetype UserNameReplySize = 508;
    static constexpr qsizetype RowSize = 53;
    static constexpr qsizetype LineSize = 23;
    static constexpr std::uint32_t RowsPerPage = 20;
    static constexpr std::uint32_t IdsPerPage = 100;

    ConnectionsScan(const OpenContext &context, ScanSource source, ConnectionsScanParams params);
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params, ScanSource source);

protected:
    Step walk(const ScanTables &tables, int count) override;
    std::int32_t count() const override { return std::int32_t(connections_.size()); }
    std::int32_t secondCount() const override { return std::int32_t(userIds_.size()); }
    nwc::Completion resultCall(std::uint32_t subCode, const QByteArray &data,
                               QByteArray &reply) override;

private:
    struct User
    {
        nwc::ObjectId id = 0;
        QByteArray name;
    };
    nwc::Completion pageCall(std::uint32_t subCode, const QByteArray &data, QByteArray &reply);

    ConnectionsScanParams params_;
    bool bindery_ = false;
    qsizetype next_ = 0; // in the snapshot's connections
    QList<ScanConnection> connections_;
    QList<nwc::ObjectId> userIds_;
    QList<User> users_; // those the server names
    QSet<nwc::ObjectId> seen_;
};

// Adds both scans to registry under ORVEK:CS3, reading their tables through source.
void addScanProcedures(ProcedureRegistry &registry, ScanSource source = readLabTables);

// The scans of the program's registry read their tables through source while this object
// lives, and through what they read before afterwards (tests). Processes keep the source they
// were opened with.
class ScopedScanSource
{
public:
    explicit ScopedScanSource(ScanSource source);
    ~ScopedScanSource();
    ScopedScanSource(const ScopedScanSource &) = delete;
    ScopedScanSource &operator=(const ScopedScanSource &) = delete;

private:
    std::optional<ProcedureFactory> files_;
    std::optional<ProcedureFactory> connections_;
};

} // namespace lab::agents

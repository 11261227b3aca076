/*
 * Parses the parameters of the two scans, runs each over a snapshot in steps and answers its
 * sub-calls. The shared base settles at open whether the user may ask, takes and sorts the
 * snapshot in the first step that succeeds, and passes it to the derived walk() in the steps after
 * that. walk() appends what it selects to lists, and the sub-calls read those lists by index. The
 * lists only grow at the end, so an index that was answered once keeps its meaning while the walk
 * goes on. A call is refused for its frame first, then for a failed scan, then for its range.
 */
#include "lab/agents/ScanProcedures.h"

#include "lab/agents/Cs3Agent.h"
#include "lab/server/Lab.h"
#include "lab/server/ServerConsole.h"
#include "nwclient/Bytes.h"

#include <algorithm>

namespace lab::agents {

namespace {

// With two flag bytes and two 16-bit text lengths, these make the 14 bytes that surround the
// texts.
constexpr qsizetype OpenFilesSpare = 8;
constexpr qsizetype ConnectionsSpare = 1;
// The two 32-bit numbers before the items of a page: the next start index and the number of items.
constexpr qsizetype PageHeaderSize = 8;
constexpr std::uint64_t Counter48 = (std::uint64_t(1) << 48) - 1;

bool isBlank(char c)
{
    // The cast matters where char is signed: an OEM letter of 0x80 or above would otherwise be
    // negative and be trimmed as a blank.
    return std::uint8_t(c) <= ' ';
}

bool isPathSeparator(char c)
{
    return c == '\\' || c == ':';
}

// Only a to z fold: which bytes above them pair as cases depends on the code page.
char foldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
}

QByteArray foldedCase(QByteArray text)
{
    for (char &c : text)
        c = foldCase(c);
    return text;
}

bool matchesEverything(const QByteArray &mask)
{
    // These are settled before any matching, because "*.*" taken literally would refuse a name
    // without a dot, such as README.
    return mask.isEmpty() || mask == "*" || mask == "*.*";
}

// Gives "FILE" for "VOL:DIR\FILE", the whole text when there is no separator, and an empty name
// when the text ends in one.
QByteArray namePart(const QByteArray &path)
{
    qsizetype i = path.size();
    while (i > 0 && !isPathSeparator(path[i - 1]))
        --i;
    return path.mid(i);
}

// "VOL:DIR" of "VOL:DIR\FILE", "VOL:" of "VOL:FILE".
QByteArray directoryPart(const QByteArray &path)
{
    qsizetype i = path.size();
    while (i > 0 && !isPathSeparator(path[i - 1]))
        --i;
    // Only the '\' goes. The ':' stays, so that a file at a root gives "SYS:", the same form
    // normalDirectory makes of "SYS:\".
    if (i > 0 && path[i - 1] == '\\')
        --i;
    return path.left(i);
}

// A directory as the workstation may write it ("sys:\public\"), as directoryPart gives it.
QByteArray normalDirectory(QByteArray dir)
{
    const qsizetype colon = dir.indexOf(':');
    // Turns "sys:\public" into "sys:public", since directoryPart leaves no '\' between a volume
    // and its first directory when the path has none there.
    if (colon >= 0 && colon + 1 < dir.size() && dir[colon + 1] == '\\')
        dir.remove(colon + 1, 1);
    while (dir.endsWith('\\'))
        dir.chop(1);
    return foldedCase(dir);
}

// A text a reply of size bytes carries with its terminating zero.
bool fitsZeroTerminated(const QByteArray &text, qsizetype size)
{
    // Strictly less leaves room for the terminating zero: with a size of 501 the longest text is
    // 500 bytes. A zero inside the text would end it early for the reader.
    return text.size() < size && !text.contains('\0');
}

void put48(nwc::ByteWriter &out, std::uint64_t value)
{
    value &= Counter48;
    // The low 32 bits go first and the high 16 after them, which together are the six bytes of a
    // little-endian 48-bit number.
    out.u32(std::uint32_t(value)).u16(std::uint16_t(value >> 32));
}

std::uint16_t clamp16(std::uint32_t value)
{
    // Stops at the largest value instead of wrapping: 70000 is sent as 65535, where a plain cast
    // would send 4464.
    return std::uint16_t(std::min<std::uint32_t>(value, 0xFFFF));
}

// Writes the 23 bytes that lines and rows have in common; a line is nothing more than this, and a
// row goes on after it.
void putConnectionHead(nwc::ByteWriter &out, const ScanConnection &c)
{
    out.u32(c.number).u8(c.status);
    for (const std::uint8_t b : c.address)
        out.u8(b);
    out.u32(c.userId);
}

// The start and the size of a page of total items, or the code that refuses it.
nwc::Completion pageOf(const QByteArray &data, std::uint32_t perPage, qsizetype total,
                       std::uint32_t &start, std::uint32_t &size)
{
    if (data.size() != 8)
        return BadFrame;
    nwc::ByteReader in(data);
    start = in.u32();
    const std::uint32_t wanted = in.u32();
    if (wanted == 0 || wanted > perPage)
        return BadFrame;
    // A start equal to the total is already past the end. The one exception is start 0 of an empty
    // list, which succeeds with a size of 0.
    if (start >= std::uint64_t(total) && !(start == 0 && total == 0))
        return NoSuchResult;
    // The subtraction cannot go below zero after the check above. With 45 items, a start of 40 and
    // 20 wanted, the size is 5.
    size = std::uint32_t(std::min<std::uint64_t>(wanted, std::uint64_t(total) - start));
    return nwc::cc::Success;
}

std::optional<std::uint32_t> indexOf(const QByteArray &data)
{
    if (data.size() != 4)
        return std::nullopt;
    return nwc::ByteReader(data).u32();
}

} // namespace

std::optional<OpenFilesScanParams> parseOpenFilesScanParams(const QByteArray &params)
{
    nwc::ByteReader in(params);
    OpenFilesScanParams p;
    p.includeServerFiles = in.u8() != 0;
    p.longNames = in.u8() != 0;
    p.directory = in.text16();
    p.masks = in.text16();
    in.skip(OpenFilesSpare);
    // The limit is on the sum of both texts: 250 and 249 bytes pass, 250 and 250 are refused.
    // Bytes left over after the spare ones are refused too.
    if (!in.atEnd() || p.directory.size() + p.masks.size() >= ScanTextLimit)
        return std::nullopt;
    return p;
}

std::optional<ConnectionsScanParams> parseConnectionsScanParams(const QByteArray &params)
{
    nwc::ByteReader in(params);
    ConnectionsScanParams p;
    p.includeUnlicensed = in.u8() != 0;
    p.filter = in.text16();
    p.nameContext = in.text16();
    in.skip(ConnectionsSpare);
    if (!in.atEnd() || p.filter.size() + p.nameContext.size() >= ScanTextLimit)
        return std::nullopt;
    return p;
}

QList<QByteArray> scanMasks(const QByteArray &masks)
{
    QList<QByteArray> list;
    qsizetype start = 0;
    // Runs one position past the text so that its end closes the last piece as a separator would.
    // "*.EXE, ;*.DLL" gives "*.EXE" and "*.DLL"; the piece between the separators trims to nothing
    // and is left out.
    for (qsizetype i = 0; i <= masks.size(); ++i) {
        if (i < masks.size() && masks[i] != ',' && masks[i] != ';')
            continue;
        qsizetype begin = start;
        qsizetype end = i;
        while (begin < end && isBlank(masks[begin]))
            ++begin;
        while (end > begin && isBlank(masks[end - 1]))
            --end;
        if (end > begin)
            list.append(masks.mid(begin, end - begin));
        start = i + 1;
    }
    return list;
}

bool scanMaskMatch(const QByteArray &name, const QByteArray &mask)
{
    if (matchesEverything(mask))
        return true;
    if (name.isEmpty())
        return false;
    // On a mismatch only the last '*' takes one more character of the name: a later '*' can
    // absorb whatever an earlier one would, so the work stays bounded without recursion.
    qsizetype n = 0;
    qsizetype m = 0;
    // The position of the last '*' met, or -1 before the first; starName is where the part of the
    // name after its run is tried. For "ABAC" and "*AC", the try at 0 fails at 'B' against 'C',
    // the one at 1 fails at once, and the one at 2 matches to the end.
    qsizetype starMask = -1;
    qsizetype starName = 0;
    for (;;) {
        if (n == name.size()) {
            // What follows the wildcard is not looked at, so "AB" matches "AB*C" as well as "AB?".
            if (m == mask.size() || mask[m] == '*' || mask[m] == '?')
                return true;
            // The name ran out before a literal of the mask. Without a '*', or once its run has
            // reached the end of the name, there is nothing left to try.
            if (starMask < 0 || starName >= name.size())
                return false;
            m = starMask + 1;
            n = ++starName;
        } else if (m < mask.size() && mask[m] == '*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == '?' || foldCase(mask[m]) == foldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            // Also reached when the mask is used up but the name is not: "*A" on "ABA" first stops
            // after the first 'A' and has to go on to the last one. Each retry moves starName
            // forward, which ends the loop.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
}

bool matchesScanMasks(const QList<QByteArray> &masks, const QByteArray &path)
{
    // Needed because any_of over an empty list is false, while no masks means every file.
    if (masks.isEmpty())
        return true;
    // Masks are cut to their name part as well, so "SYS:PUBLIC\*.EXE" tests only "*.EXE", and a
    // mask that ends in '\' matches every name.
    const QByteArray name = namePart(path);
    return std::any_of(masks.begin(), masks.end(),
                       [&](const QByteArray &mask) { return scanMaskMatch(name, namePart(mask)); });
}

// ScanProcedure

ScanProcedure::ScanProcedure(const OpenContext &context, ScanSource source, ScanQuery query)
    : SteppedProcedure(context), source_(std::move(source)), query_(std::move(query))
{
    // The derived classes leave the request blank in the query they pass; it is filled in here,
    // before any step hands the query to the source.
    query_.request = context.request;
    server::Lab *lab = context.request.lab;
    if (!lab)
        return; // a source of a test's, with no server to ask about rights
    try {
        // The outcome is only stored here, and refusal() gives it out. The server is looked up in
        // the same read as the rights, so both come from one state of the store.
        refusal_ = lab->store().read([&](db::Database &db) {
            const auto server = server::servers::byKey(db, context.request.serverKey);
            if (!server)
                return nwc::cc::InvalidConnection;
            // Who uses what on the server is the console operator's to see.
            return server::console::isConsoleOperator(db, *server, context.request.userId)
                       ? nwc::cc::Success
                       : nwc::cc::NoConsoleRights;
        });
    } catch (const std::exception &) {
        // A store that cannot be read refuses the open; the exception does not leave the
        // constructor.
        refusal_ = nwc::cc::IoError;
    }
}

// Success here does not mean the walk is over: a scan that is still running passes, so that calls
// can answer what it has found so far.
nwc::Completion ScanProcedure::ready() const
{
    return state() == State::Failed ? failure() : nwc::cc::Success;
}

nwc::Completion ScanProcedure::call(std::uint32_t subCode, const QByteArray &data,
                                    QByteArray &reply)
{
    // Cleared before anything can fail, so a refused call leaves no bytes of an earlier reply
    // behind.
    reply.clear();
    if (subCode != StatusCall)
        return resultCall(subCode, data, reply);
    if (!data.isEmpty())
        return BadFrame;
    if (const nwc::Completion rc = ready(); rc != nwc::cc::Success)
        return rc;
    reply =
        nwc::ByteWriter().u8(state() == State::Done ? 1 : 0).i32(count()).i32(secondCount()).data();
    return nwc::cc::Success;
}

SteppedProcedure::Step ScanProcedure::step()
{
    // The snapshot has a step to itself, and the walks come after it. 130 records take four steps:
    // one for the snapshot, then 64, 64 and 2 records. An empty table takes two.
    if (tables_)
        return walk(*tables_, RecordsPerStep);
    ScanTables tables;
    // Stays the answer when there is no source to call.
    nwc::Completion rc = nwc::cc::NoMoreOrHardware;
    try {
        if (source_)
            rc = source_(query_, tables);
    } catch (const std::exception &) {
        rc = nwc::cc::IoError;
    }
    if (rc != nwc::cc::Success)
        return Step::failed(rc);
    // Rows are handed out in the order of this list, and users in the order of their first
    // connection in it, so sorting by number fixes both. Equal numbers keep the source's order.
    std::stable_sort(
        tables.connections.begin(), tables.connections.end(),
        [](const ScanConnection &a, const ScanConnection &b) { return a.number < b.number; });
    // Kept only after the source succeeded, as a filled tables_ is what sends the next steps to
    // walk().
    tables_ = std::move(tables);
    return Step::more();
}

// OpenFilesScan

OpenFilesScan::OpenFilesScan(const OpenContext &context, ScanSource source,
                             OpenFilesScanParams params)
    : ScanProcedure(context, std::move(source), ScanQuery{{}, true, false, {}}),
      params_(std::move(params)), masks_(scanMasks(params_.masks)),
      directory_(normalDirectory(params_.directory))
{
}

std::unique_ptr<RemoteProcedure> OpenFilesScan::make(const OpenContext &context,
                                                     const QByteArray &params, ScanSource source)
{
    std::optional<OpenFilesScanParams> p = parseOpenFilesScanParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<OpenFilesScan>(context, std::move(source), std::move(*p));
}

SteppedProcedure::Step OpenFilesScan::walk(const ScanTables &tables, int count)
{
    for (int n = 0; n < count && next_ < tables.openFiles.size(); ++n) {
        // next_ moves on before the filters, so records passed over count towards the step too,
        // and a step's work stays bounded even when nothing is selected.
        const ScanOpenFile &f = tables.openFiles.at(next_++);
        if (f.connection == 0 && !params_.includeServerFiles)
            continue;
        // Falls back to the DOS path when the long one is missing or too long for a reply. The
        // scan fails only if the path chosen here cannot be sent.
        const bool longPath = params_.longNames && !f.longPath.isEmpty() &&
                              fitsZeroTerminated(f.longPath, PathReplySize);
        const QByteArray &path = longPath ? f.longPath : f.dosPath;
        // A path no reply can carry would be handed out cut, as another file's.
        if (!fitsZeroTerminated(path, PathReplySize) || path.isEmpty())
            return Step::failed(nwc::cc::IoError);
        const QByteArray directory = directoryPart(path);
        // Compares whole directories, not prefixes: "SYS:PUBLIC" takes SYS:PUBLIC\A.TXT but not
        // SYS:PUBLIC\WIN\B.TXT. Both spellings are tried, so a directory given in DOS names also
        // works when the replies use long ones.
        if (!directory_.isEmpty() && foldedCase(directory) != directory_ &&
            foldedCase(directoryPart(f.dosPath)) != directory_ &&
            foldedCase(directoryPart(f.longPath)) != directory_)
            continue;
        if (!matchesScanMasks(masks_, path))
            continue;
        files_.append(path);
        // The set answers whether a directory was met before; the list keeps the order that the
        // indexes of sub-call 2 rely on.
        if (!seen_.contains(directory)) {
            seen_.insert(directory);
            directories_.append(directory);
        }
    }
    return next_ < tables.openFiles.size() ? Step::more() : Step::finished();
}

nwc::Completion OpenFilesScan::resultCall(std::uint32_t subCode, const QByteArray &data,
                                          QByteArray &reply)
{
    if (subCode != FileCall && subCode != DirectoryCall)
        return BadFrame;
    const std::optional<std::uint32_t> index = indexOf(data);
    if (!index)
        return BadFrame;
    if (const nwc::Completion rc = ready(); rc != nwc::cc::Success)
        return rc;
    const QList<QByteArray> &list = subCode == FileCall ? files_ : directories_;
    // While the walk runs this covers only what was found so far, so an index refused now may be
    // answered later.
    if (*index >= std::uint64_t(list.size()))
        return NoSuchResult;
    reply = list.at(qsizetype(*index)) + '\0';
    return nwc::cc::Success;
}

// ConnectionsScan

ConnectionsScan::ConnectionsScan(const OpenContext &context, ScanSource source,
                                 ConnectionsScanParams params)
    : ScanProcedure(context, std::move(source), ScanQuery{{}, false, true, params.nameContext}),
      params_(std::move(params))
{
}

std::unique_ptr<RemoteProcedure> ConnectionsScan::make(const OpenContext &context,
                                                       const QByteArray &params, ScanSource source)
{
    std::optional<ConnectionsScanParams> p = parseConnectionsScanParams(params);
    if (!p)
        return nullptr;
    return std::make_unique<ConnectionsScan>(context, std::move(source), std::move(*p));
}

SteppedProcedure::Step ConnectionsScan::walk(const ScanTables &tables, int count)
{
    bindery_ = !tables.nds;
    for (int n = 0; n < count && next_ < tables.connections.size(); ++n) {
        const ScanConnection &c = tables.connections.at(next_++);
        if (!c.licensed() && !params_.includeUnlicensed)
            continue;
        connections_.append(c);
        // The connection itself is already in the list above; only its user is passed over, when
        // nobody is logged in or the user was met before.
        if (c.userId == 0 || seen_.contains(c.userId))
            continue;
        seen_.insert(c.userId);
        // Added before the name is looked up, so the second count includes users without a name.
        // With users 7, 9 and 12, of whom 9 has no name, the count is 3, but sub-call 2 gives 12
        // at index 1 and NoSuchResult at index 2.
        userIds_.append(c.userId);
        const QByteArray name = tables.userNames.value(c.userId);
        if (name.isEmpty())
            continue;
        // The reply starts with the 4-byte id, which leaves 504 bytes for the name and its zero:
        // 503 for the name itself.
        if (!fitsZeroTerminated(name, UserNameReplySize - 4))
            return Step::failed(nwc::cc::IoError);
        users_.append({c.userId, name});
    }
    return next_ < tables.connections.size() ? Step::more() : Step::finished();
}

nwc::Completion ConnectionsScan::resultCall(std::uint32_t subCode, const QByteArray &data,
                                            QByteArray &reply)
{
    switch (subCode) {
    case UserNameCall: {
        const std::optional<std::uint32_t> index = indexOf(data);
        if (!index)
            return BadFrame;
        if (const nwc::Completion rc = ready(); rc != nwc::cc::Success)
            return rc;
        if (*index >= std::uint64_t(users_.size()))
            return NoSuchResult;
        const User &user = users_.at(qsizetype(*index));
        reply = nwc::ByteWriter().u32(user.id).zeroTerminated(user.name).data();
        return nwc::cc::Success;
    }
    case RowsCall:
    case LinesCall:
    case UserIdsCall:
        return pageCall(subCode, data, reply);
    default:
        return BadFrame;
    }
}

nwc::Completion ConnectionsScan::pageCall(std::uint32_t subCode, const QByteArray &data,
                                          QByteArray &reply)
{
    const bool ids = subCode == UserIdsCall;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    // The frame is checked before the table, so that a bad one is refused the same either way.
    const qsizetype total = ids ? userIds_.size() : connections_.size();
    // Of the codes that pageOf can give, only BadFrame is answered at once. NoSuchResult waits
    // until a failed scan and the bindery answer have had their turn.
    nwc::Completion rc = pageOf(data, ids ? IdsPerPage : RowsPerPage, total, start, size);
    if (rc == BadFrame)
        return rc;
    if (const nwc::Completion failed = ready(); failed != nwc::cc::Success)
        return failed;
    // Comes before the range check, so on a bindery server even a start past the last user gets
    // the empty answer and not NoSuchResult.
    if (ids && bindery_) {
        reply = nwc::ByteWriter().u32(0).u32(0).data();
        return nwc::cc::Success;
    }
    if (rc != nwc::cc::Success)
        return rc;
    std::uint32_t next = start + size;
    // With 250 connections and 120 users, the page at 0 answers 100 as the next start; the page at
    // 100 holds 20 ids and would answer 120, but answers 250 instead.
    if (ids && next == std::uint64_t(total))
        next = std::uint32_t(count());
    nwc::ByteWriter out;
    out.u32(next).u32(size);
    for (std::uint32_t i = start; i < start + size; ++i) {
        if (ids) {
            out.u32(userIds_.at(i));
            continue;
        }
        const ScanConnection &c = connections_.at(i);
        putConnectionHead(out, c);
        // A line ends after the common 23 bytes; the fields below add the 30 that make a row of
        // 53.
        if (subCode == LinesCall)
            continue;
        out.u16(c.objectType);
        put48(out, c.bytesRead);
        put48(out, c.bytesWritten);
        out.u32(c.requests).u16(clamp16(c.inactiveMinutes)).u16(0);
        out.u16(clamp16(c.openFiles)).u16(0).u32(0);
    }
    const qsizetype itemSize = ids ? 4 : subCode == LinesCall ? LineSize : RowSize;
    // Ties the fields written above to the declared sizes: a full page of rows is 8 + 20 * 53 =
    // 1068 bytes. A field added to a row needs RowSize changed with it.
    Q_ASSERT(out.size() == PageHeaderSize + qsizetype(size) * itemSize);
    // Q_ASSERT drops its expression in release builds, which would leave itemSize unused.
    Q_UNUSED(itemSize);
    reply = out.data();
    return nwc::cc::Success;
}

// Registration

void addScanProcedures(ProcedureRegistry &registry, ScanSource source)
{
    // Each factory holds its own copy of the source and passes a copy to every process it makes,
    // so replacing the factory later does not reach processes already open.
    registry.add(Cs3Extension, OpenFilesScanCode,
                 [source](const OpenContext &context, const QByteArray &params) {
                     return OpenFilesScan::make(context, params, source);
                 });
    registry.add(Cs3Extension, ConnectionsScanCode,
                 [source](const OpenContext &context, const QByteArray &params) {
                     return ConnectionsScan::make(context, params, source);
                 });
}

ScopedScanSource::ScopedScanSource(ScanSource source)
{
    ProcedureRegistry &registry = ProcedureRegistry::instance();
    // Looked up before the removal below, after which there would be nothing left to keep for the
    // destructor.
    files_ = registry.find(Cs3Extension, OpenFilesScanCode);
    connections_ = registry.find(Cs3Extension, ConnectionsScanCode);
    registry.remove(Cs3Extension, OpenFilesScanCode);
    registry.remove(Cs3Extension, ConnectionsScanCode);
    addScanProcedures(registry, std::move(source));
}

// Puts back what the constructor found, so nested objects have to end in the reverse order of
// their making; otherwise an earlier source would come back too soon.
ScopedScanSource::~ScopedScanSource()
{
    ProcedureRegistry &registry = ProcedureRegistry::instance();
    registry.remove(Cs3Extension, OpenFilesScanCode);
    registry.remove(Cs3Extension, ConnectionsScanCode);
    // Empty when no such procedure was registered before; then it stays unregistered.
    if (files_)
        registry.add(Cs3Extension, OpenFilesScanCode, *files_);
    if (connections_)
        registry.add(Cs3Extension, ConnectionsScanCode, *connections_);
}

} // namespace lab::agents

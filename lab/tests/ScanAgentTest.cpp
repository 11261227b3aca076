// The scans of ORVEK:CS3 for a server's open files and active connections, driven with raw
// frames over tables a test hands them: their parameters and sub-calls checked against what
// arrived, the walk held and moved on by hand, the filters, the pages of rows and ids, and scans
// that fail.
#include "AgentTestUtil.h"
#include "lab/agents/ScanProcedures.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::agents::BadFrame;
using lab::agents::ConnectionsScan;
using lab::agents::ConnectionsScanCode;
using lab::agents::ConnLicensed;
using lab::agents::NoSuchResult;
using lab::agents::OpenFilesScan;
using lab::agents::OpenFilesScanCode;
using lab::agents::ScanConnection;
using lab::agents::ScanOpenFile;
using lab::agents::ScanQuery;
using lab::agents::ScanTables;
using labtest::callFrame;
using labtest::openFrame;
using labtest::u32;

namespace {

// Lays out the open parameters of an open files scan: two flag bytes, the directory and the masks
// as texts with a 16-bit length in front, then eight spare bytes. The refusal tests take a good
// block from here and spoil it, so a change of layout moves the offsets they patch.
QByteArray filesParams(bool serverFiles, bool longNames, const QByteArray &dir = {},
                       const QByteArray &masks = {})
{
    return nwc::ByteWriter()
        .u8(serverFiles)
        .u8(longNames)
        .text16(dir)
        .text16(masks)
        .zeros(8)
        .data();
}

// The arguments stand context first because most callers give no filter, but the frame carries the
// filter before the context. Swapping the two writes would send a context as the filter, which the
// scan reads and passes over.
QByteArray connectionsParams(bool unlicensed, const QByteArray &context = {},
                             const QByteArray &filter = {})
{
    return nwc::ByteWriter().u8(unlicensed).text16(filter).text16(context).u8(0).data();
}

// Data of the paging sub-calls: the index of the first item wanted and the largest number of items
// to return, four bytes each.
QByteArray page(std::uint32_t start, std::uint32_t wanted)
{
    return nwc::ByteWriter().u32(start).u32(wanted).data();
}

// The answer to sub-call 0. The fields start at -1 so that one left unread cannot pass for a real
// zero.
struct ScanStatus
{
    int done = -1;
    std::int32_t count = -1;
    // For open files this counts the distinct directories, for connections the distinct users,
    // including users the server cannot name.
    std::int32_t second = -1;
};

// A page of sub-call 5, 6 or 7 as the workstation reads it.
struct Page
{
    // The start to ask for next. On the last page it equals the connection count, also for ids,
    // where that can lie beyond the number of ids handed out.
    std::uint32_t next = 0;
    QList<QByteArray> items; // rows of the page's size, or 4-byte ids
};

// A user of 0 stands for a connection with nobody logged in, and its object type is then 0 as
// well. The figures not set here keep the defaults of ScanConnection.
ScanConnection connection(std::uint32_t number, nwc::ObjectId user, bool licensed = true)
{
    ScanConnection c;
    c.number = number;
    c.status = licensed ? ConnLicensed : 0;
    c.userId = user;
    c.objectType = user != 0 ? 1 : 0;
    return c;
}

// Connection 0 stands for the server itself; such files appear in a scan when its server files
// flag is set.
ScanOpenFile openedFile(std::uint32_t connection, const QByteArray &dosPath,
                        const QByteArray &longPath)
{
    return ScanOpenFile{connection, dosPath, longPath};
}

// ZP5CS on FS1 with its walks held, the scans reading the tables the test puts in tables.
class ScanWorld : public labtest::Cs3World
{
public:
    ScanWorld() { hold(); }

    // Read when a scan takes its first step, not at the open, so a test may fill or change it up
    // to that step. Later changes reach the next scan but not the running one.
    ScanTables tables;
    // Any value but Success makes the source refuse and leave the scan's tables unfilled.
    nwc::Completion sourceAnswer = Success;
    int sourceCalls = 0;
    ScanQuery lastQuery;
    // Declared after the members its lambda uses, so it is built after them and destroyed before
    // them; the lambda then has no chance to touch a member that is already gone. The call is
    // counted and the query kept even when the answer is a refusal.
    lab::agents::ScopedScanSource source{[this](const ScanQuery &query, ScanTables &out) {
        ++sourceCalls;
        lastQuery = query;
        if (sourceAnswer == Success)
            out = tables;
        return sourceAnswer;
    }};

    // The process handle, or the completion code of a refused open (as a negative number).
    std::int32_t open(std::uint32_t code, const QByteArray &params)
    {
        QByteArray reply;
        const nwc::Completion rc = send(openFrame(code, params), reply, 4);
        // Both outcomes share one number: a handle is expected above 0, and a refusal such as
        // BadFrame comes back as -BadFrame. Tests therefore compare with the negated code.
        if (rc != Success)
            return -rc;
        return nwc::ByteReader(reply).i32();
    }

    nwc::Completion call(std::int32_t process, std::uint32_t subCode, const QByteArray &data,
                         QByteArray &reply)
    {
        // The last argument fits the largest page the tests ask for: 8 bytes of page head and 20
        // rows of 53 bytes make 1068. A larger row or page needs a larger value here.
        return send(callFrame(process, subCode, data), reply, 1068);
    }

    // Expects the scan to be healthy. Tests of failed scans send sub-call 0 through call instead,
    // as they need the completion code and there is no status to read.
    ScanStatus poll(std::int32_t process)
    {
        QByteArray reply;
        ScanStatus s;
        EXPECT_EQ(call(process, 0, {}, reply), Success);
        // One byte and two 32-bit numbers, nine bytes in all; the atEnd check catches a status
        // that has grown.
        nwc::ByteReader in(reply);
        s.done = in.u8();
        s.count = in.i32();
        s.second = in.i32();
        EXPECT_TRUE(in.atEnd()) << "a status of " << reply.size() << " bytes";
        return s;
    }

    // Opens a scan and moves it on until its walk is over.
    std::int32_t scan(std::uint32_t code, const QByteArray &params)
    {
        const std::int32_t process = open(code, params);
        // An EXPECT and not an ASSERT, since the fatal assertions of GoogleTest return without a
        // value and so work only in void functions.
        EXPECT_GT(process, 0);
        // The number of steps is a generous ceiling, far beyond what the small tables here need;
        // the poll that follows proves that the walk did end.
        agents().advance(process, 10000);
        EXPECT_EQ(poll(process).done, 1);
        return process;
    }

    // Sub-call 1 or 2 from index 0 until the agent refuses the next index.
    QByteArrayList texts(std::int32_t process, std::uint32_t subCode)
    {
        QByteArrayList list;
        for (std::uint32_t i = 0;; ++i) {
            QByteArray reply;
            const nwc::Completion rc = call(process, subCode, u32(i), reply);
            if (rc != Success) {
                // NoSuchResult is the regular end of the list. Any other code fails the test but
                // still ends the loop, so a failed scan cannot keep it running.
                EXPECT_EQ(rc, NoSuchResult);
                break;
            }
            EXPECT_LE(reply.size(), OpenFilesScan::PathReplySize);
            EXPECT_TRUE(reply.endsWith('\0'));
            // Drops the closing zero checked just above, so that the tests can compare plain
            // paths.
            list.append(reply.chopped(1));
        }
        return list;
    }

    Page pageOf(std::int32_t process, std::uint32_t subCode, std::uint32_t start,
                std::uint32_t wanted)
    {
        // Size of one item: 53 bytes for a full row, 23 for a line, 4 for an object id. The first
        // two match RowSize and LineSize, which the test of the row layout compares with its own
        // expected bytes.
        const qsizetype size = subCode == 5 ? 53 : subCode == 6 ? 23 : 4;
        QByteArray reply;
        Page p;
        EXPECT_EQ(call(process, subCode, page(start, wanted), reply), Success);
        nwc::ByteReader in(reply);
        p.next = in.u32();
        const std::uint32_t n = in.u32();
        EXPECT_LE(n, wanted);
        for (std::uint32_t i = 0; i < n; ++i)
            p.items.append(in.bytes(size));
        // The announced number of items has to use up the reply exactly. A wrong item size or
        // number shows here, even where the items themselves are not compared.
        EXPECT_TRUE(in.atEnd()) << "a page of " << reply.size() << " bytes for " << n;
        return p;
    }

    // The connection numbers of the rows or lines of sub-call 5 or 6, paged as the workstation
    // pages them: 20 at a time from 0 until the next start reaches the count.
    QList<std::uint32_t> pagedNumbers(std::int32_t process, std::uint32_t subCode,
                                      QList<int> *pageSizes = nullptr)
    {
        QList<std::uint32_t> numbers;
        // The first number of the status is the number of rows, which is where the paging stops.
        const std::uint32_t count = std::uint32_t(poll(process).count);
        std::uint32_t start = 0;
        do {
            const Page p = pageOf(process, subCode, start, 20);
            if (pageSizes)
                pageSizes->append(int(p.items.size()));
            for (const QByteArray &row : p.items)
                numbers.append(nwc::ByteReader(row).u32());
            // A next start that does not move forward would repeat the same page without end, so
            // the loop gives up and the caller's comparison reports the missing numbers.
            if (p.next <= start)
                break;
            start = p.next;
        } while (start < count);
        return numbers;
    }
};

TEST(LabScanMasks, MasksSplitAndMatchAsTheWorkstationMatchesThem)
{
    // Masks are split at semicolons and commas and trimmed, and an empty list matches everything.
    // Just the last part of the path counts: "  *.DOC  ,  A.*  " becomes *.DOC and A.*, and the
    // second matches A.TXT in DATA:X\A.TXT. A question mark at the end of a mask may match
    // nothing, so REPORT? takes REPORT, whereas REPORT?.TXT does not take REPORT.TXT.
    const struct
    {
        const char *masks;
        const char *path;
        bool matches;
    } cases[] = {
        {"", "SYS:A\\ANY.THING", true},
        {" ;, ;", "SYS:A\\ANY.THING", true},
        {"*.TXT", "SYS:DOCS\\readme.txt", true},
        {"*.txt", "SYS:DOCS\\README.TXT", true},
        {"*.TXT", "SYS:DOCS.TXT\\README.DOC", false},
        {"*.DOC; *.TXT", "DATA:A.TXT", true},
        {"*.DOC,*.XLS", "DATA:A.TXT", false},
        {"  *.DOC  ,  A.*  ", "DATA:X\\A.TXT", true},
        {"REPORT?.TXT", "SYS:REPORT1.TXT", true},
        {"REPORT?.TXT", "SYS:REPORT.TXT", false},
        {"REPORT?", "SYS:REPORT", true},
        {"R*T", "SYS:RAPPORT", true},
        {"R*T", "SYS:RAPPORTS", false},
        {"*.*", "SYS:NOEXT", true},
        {"*", "SYS:X\\", true},
        {"A?C", "SYS:X\\", false},
        {"SYS:OTHER\\*.DOC", "DATA:NOTES.DOC", true},
        {"\x84*", "SYS:\x84RGER", true}, // OEM a-umlaut, itself
        {"\x84*",
         "SYS:\x8E"
         "RGER",
         false}, // only a to z fold
    };
    for (const auto &c : cases)
        EXPECT_EQ(lab::agents::matchesScanMasks(lab::agents::scanMasks(c.masks), c.path), c.matches)
            << '"' << c.masks << "\" on " << c.path;
    // Checks the split by itself: the blanks go, and the empty piece between the two commas yields
    // no mask. Were it kept, the list would have four entries.
    EXPECT_EQ(lab::agents::scanMasks(" *.A ;*.B,, C "), (QList<QByteArray>{"*.A", "*.B", "C"}));
}

TEST(LabOpenFilesScan, RefusesParametersThatDoNotAddUp)
{
    ScanWorld w;
    // The block that several bad cases are cut from. It is opened itself after the loop, which
    // shows that the damage and not the block causes their refusals.
    const QByteArray good = filesParams(false, true, "SYS:PUBLIC", "*.EXE");
    const struct
    {
        const char *what;
        QByteArray params;
    } bad[] = {
        {"nothing", {}},
        {"a spare byte short", good.chopped(1)},
        {"a byte too many", good + '\0'},
        {"masks longer than said",
         filesParams(false, true, "SYS:", "*.EXE").replace(6, 2, "\x09\x00")},
        {"a directory past the end", QByteArray("\x01\x01\xFF\x00", 4)},
    };
    for (const auto &b : bad)
        EXPECT_EQ(w.open(OpenFilesScanCode, b.params), -BadFrame) << b.what;
    EXPECT_GT(w.open(OpenFilesScanCode, good), 0);

    // The directory and the masks together stay below 500 bytes; the frame's room ends the
    // parameters a byte later, so the limit is held by the procedure itself too.
    EXPECT_FALSE(lab::agents::parseOpenFilesScanParams(
        filesParams(false, false, QByteArray(300, 'D'), QByteArray(200, '*'))));
    // The limit applies to the sum of both texts: 300 and 200 make 500 and are refused, 300 and
    // 199 make 499 and pass. The same 499 bytes are then sent through a real open, to show that
    // the frame has room for them.
    EXPECT_TRUE(lab::agents::parseOpenFilesScanParams(
        filesParams(false, false, QByteArray(300, 'D'), QByteArray(199, '*'))));
    EXPECT_GT(w.open(OpenFilesScanCode,
                     filesParams(false, false, QByteArray(300, 'D'), QByteArray(199, '*'))),
              0);
    EXPECT_EQ(w.sourceCalls, 0) << "the opens alone read nothing";
}

TEST(LabConnectionsScan, RefusesParametersThatDoNotAddUp)
{
    ScanWorld w;
    const QByteArray good = connectionsParams(true, "O=ORVEK");
    // Context and filter share one limit below 500 bytes, although the filter has no effect on the
    // scan: 250 and 250 are refused, 250 and 249 accepted.
    const struct
    {
        const char *what;
        QByteArray params;
        nwc::Completion answer;
    } cases[] = {
        {"as laid out", good, Success},
        {"a filter, read and passed over", connectionsParams(true, "O=ORVEK", "FILTER"), Success},
        {"nothing", {}, BadFrame},
        {"without the spare byte", good.chopped(1), BadFrame},
        {"a byte too many", good + '\0', BadFrame},
        {"a context longer than said",
         connectionsParams(false, "O=ORVEK").replace(3, 2, "\x20\x00"), BadFrame},
        {"499 bytes of context", connectionsParams(false, QByteArray(499, 'C')), Success},
        {"500 bytes of context", connectionsParams(false, QByteArray(500, 'C')), BadFrame},
        {"250 and 250", connectionsParams(false, QByteArray(250, 'C'), QByteArray(250, 'F')),
         BadFrame},
        {"250 and 249", connectionsParams(false, QByteArray(250, 'C'), QByteArray(249, 'F')),
         Success},
    };
    for (const auto &c : cases) {
        const std::int32_t process = w.open(ConnectionsScanCode, c.params);
        if (c.answer == Success) {
            EXPECT_GT(process, 0) << c.what;
        } else {
            EXPECT_EQ(process, -c.answer) << c.what;
        }
    }
}

TEST(LabScans, CheckTheDataOfEverySubCall)
{
    ScanWorld w;
    // One file, one connection and one user, so index 0 is valid and index 1 is the first past the
    // end for every list.
    w.tables.openFiles = {openedFile(1, "SYS:A.TXT", "SYS:a.txt")};
    w.tables.connections = {connection(1, 0x100)};
    w.tables.userNames = {{0x100, "ADMIN"}};
    w.tables.nds = true;
    const std::int32_t files = w.scan(OpenFilesScanCode, filesParams(false, false));
    const std::int32_t conns = w.scan(ConnectionsScanCode, connectionsParams(false));
    // Two kinds of refusal are kept apart. Data of the wrong length, a page size out of range or a
    // sub-call the scan does not have gives BadFrame; well-formed data with an index past the end
    // gives NoSuchResult. Page sizes run from 1 to 20 for rows and lines and from 1 to 100 for
    // ids, and 21 is refused even though there is just one row to return.
    const struct
    {
        std::int32_t process;
        std::uint32_t subCode;
        QByteArray data;
        nwc::Completion answer;
    } cases[] = {
        {files, 0, {}, Success},
        {files, 0, u32(0), BadFrame},
        {files, 1, u32(0), Success},
        {files, 1, u32(1), NoSuchResult},
        {files, 1, u32(0xFFFFFFFF), NoSuchResult},
        {files, 1, QByteArray(3, '\0'), BadFrame},
        {files, 1, QByteArray(5, '\0'), BadFrame},
        {files, 2, u32(0), Success},
        {files, 2, u32(1), NoSuchResult},
        {files, 2, {}, BadFrame},
        {files, 3, u32(0), BadFrame},
        {files, 5, page(0, 20), BadFrame},
        {files, 16, QByteArray(2, '\0'), BadFrame},
        {conns, 0, {}, Success},
        {conns, 0, u32(0), BadFrame},
        {conns, 1, u32(0), BadFrame},
        {conns, 2, u32(0), Success},
        {conns, 2, u32(1), NoSuchResult},
        {conns, 2, page(0, 1), BadFrame},
        {conns, 5, page(0, 20), Success},
        {conns, 5, page(0, 1), Success},
        {conns, 5, page(0, 0), BadFrame},
        {conns, 5, page(0, 21), BadFrame},
        {conns, 5, page(1, 20), NoSuchResult},
        {conns, 5, u32(0), BadFrame},
        {conns, 5, page(0, 20) + '\0', BadFrame},
        {conns, 6, page(0, 20), Success},
        {conns, 6, page(0, 21), BadFrame},
        {conns, 6, page(1, 20), NoSuchResult},
        {conns, 7, page(0, 100), Success},
        {conns, 7, page(0, 101), BadFrame},
        {conns, 7, page(1, 100), NoSuchResult},
        {conns, 7, page(0, 0), BadFrame},
        {conns, 8, page(0, 20), BadFrame},
        {conns, 16, QByteArray(2, '\0'), BadFrame},
    };
    for (const auto &c : cases) {
        QByteArray reply;
        EXPECT_EQ(w.call(c.process, c.subCode, c.data, reply), c.answer)
            << (c.process == files ? "files" : "connections") << " sub-call " << c.subCode
            << " with " << c.data.size() << " bytes";
        // A refusal carries its code alone; bytes left in the reply could be taken for a result.
        if (c.answer != Success) {
            EXPECT_TRUE(reply.isEmpty());
        }
    }
}

TEST(LabOpenFilesScan, WalksInStepsOfItsOwnAndKeepsWhatItFound)
{
    ScanWorld w;
    // The 150 files are spread over three directories and over connections 1 to 5. None belongs to
    // connection 0, so the scan keeps them all although it does not ask for the server's files.
    for (int i = 0; i < 150; ++i) {
        const QByteArray dir = "DATA:D" + QByteArray::number(i % 3);
        const QByteArray name = "\\F" + QByteArray::number(i) + ".TXT";
        w.tables.openFiles.append(openedFile(1 + i % 5, dir + name, dir + name));
    }
    const std::int32_t process = w.open(OpenFilesScanCode, filesParams(false, false));
    ASSERT_GT(process, 0);
    ScanStatus s = w.poll(process);
    EXPECT_EQ(s.done, 0) << "a poll right after the open finds the walk not begun";
    EXPECT_EQ(s.count, 0);
    EXPECT_EQ(w.sourceCalls, 0);

    // The first step reads the tables and examines no record yet; the records follow from the
    // second step on.
    w.agents().advance(process, 1); // the snapshot
    EXPECT_EQ(w.sourceCalls, 1);
    EXPECT_TRUE(w.lastQuery.openFiles);
    EXPECT_FALSE(w.lastQuery.connections);
    EXPECT_EQ(w.lastQuery.request.server, "FS1");
    w.tables.openFiles.clear(); // what the server does meanwhile is no part of this scan
    w.agents().advance(process, 1);
    s = w.poll(process);
    EXPECT_EQ(s.done, 0);
    EXPECT_EQ(s.count, lab::agents::ScanProcedure::RecordsPerStep);
    // More steps than the remaining records need. Those left over after the end must change
    // neither the result nor the number of source calls.
    w.agents().advance(process, 10);
    s = w.poll(process);
    EXPECT_EQ(s.done, 1);
    EXPECT_EQ(s.count, 150);
    EXPECT_EQ(s.second, 3);
    EXPECT_EQ(w.sourceCalls, 1);

    const QByteArrayList files = w.texts(process, 1);
    // Fatal, because first() and last() below may not be called on an empty list.
    ASSERT_EQ(files.size(), 150);
    EXPECT_EQ(files.first(), "DATA:D0\\F0.TXT");
    // File 149 lies in D2 since 149 % 3 is 2, and its place at the end shows that the order of the
    // table is kept across the steps.
    EXPECT_EQ(files.last(), "DATA:D2\\F149.TXT");
    EXPECT_EQ(w.texts(process, 2), (QByteArrayList{"DATA:D0", "DATA:D1", "DATA:D2"}));
}

// Files of four connections and of the server itself, DOS and long paths apart.
class FilesWorld : public ScanWorld
{
public:
    FilesWorld()
    {
        // REPORT~1.TXT is open on connections 1 and 2, so it has to appear twice among the files
        // while its directory appears once.
        tables.openFiles = {
            openedFile(0, "SYS:SYSTEM\\SERVER.LOG", "SYS:SYSTEM\\Server.log"),
            openedFile(1, "DATA:DOCS\\REPORT~1.TXT", "DATA:DOCS\\Report 2026.txt"),
            openedFile(1, "DATA:DOCS\\NOTES.DOC", "DATA:DOCS\\Notes.doc"),
            openedFile(2, "DATA:DOCS\\LONGDI~1\\A.TXT", "DATA:DOCS\\Long dir\\a.txt"),
            openedFile(2, "DATA:DOCS\\REPORT~1.TXT", "DATA:DOCS\\Report 2026.txt"),
            openedFile(3, "DATA:ROOT.TXT", "DATA:root.txt"),
        };
    }

    QByteArrayList files(const QByteArray &params, QByteArrayList *dirs = nullptr)
    {
        const std::int32_t process = scan(OpenFilesScanCode, params);
        const QByteArrayList list = texts(process, 1);
        // The status and the list fetched item by item must agree, since the count is what a
        // workstation goes by.
        EXPECT_EQ(poll(process).count, list.size());
        if (dirs) {
            *dirs = texts(process, 2);
            EXPECT_EQ(poll(process).second, dirs->size());
        }
        return list;
    }
};

TEST(LabOpenFilesScan, SelectsByTheServerFilesTheDirectoryAndTheMasks)
{
    FilesWorld w;
    // Files keep the order of the table, and directories come in the order of their first kept
    // file. A directory may be given in DOS or long names whichever form is shown, but masks are
    // matched against the shown form: "report *" finds "Report 2026.txt" by its blank, which
    // REPORT~1.TXT does not have.
    const struct
    {
        const char *what;
        QByteArray params;
        QByteArrayList files;
        QByteArrayList dirs;
    } cases[] = {
        {"every file of the connections in DOS names",
         filesParams(false, false),
         {"DATA:DOCS\\REPORT~1.TXT", "DATA:DOCS\\NOTES.DOC", "DATA:DOCS\\LONGDI~1\\A.TXT",
          "DATA:DOCS\\REPORT~1.TXT", "DATA:ROOT.TXT"},
         {"DATA:DOCS", "DATA:DOCS\\LONGDI~1", "DATA:"}},
        {"the server's own too, in long names",
         filesParams(true, true),
         {"SYS:SYSTEM\\Server.log", "DATA:DOCS\\Report 2026.txt", "DATA:DOCS\\Notes.doc",
          "DATA:DOCS\\Long dir\\a.txt", "DATA:DOCS\\Report 2026.txt", "DATA:root.txt"},
         {"SYS:SYSTEM", "DATA:DOCS", "DATA:DOCS\\Long dir", "DATA:"}},
        {"one directory, in any case, without its subdirectories",
         filesParams(true, false, "data:docs"),
         {"DATA:DOCS\\REPORT~1.TXT", "DATA:DOCS\\NOTES.DOC", "DATA:DOCS\\REPORT~1.TXT"},
         {"DATA:DOCS"}},
        {"a directory written with backslashes",
         filesParams(false, true, "DATA:\\DOCS\\"),
         {"DATA:DOCS\\Report 2026.txt", "DATA:DOCS\\Notes.doc", "DATA:DOCS\\Report 2026.txt"},
         {"DATA:DOCS"}},
        {"a directory in long names, the paths in DOS names",
         filesParams(false, false, "DATA:DOCS\\LONG DIR"),
         {"DATA:DOCS\\LONGDI~1\\A.TXT"},
         {"DATA:DOCS\\LONGDI~1"}},
        {"a directory in DOS names, the paths in long names",
         filesParams(false, true, "DATA:DOCS\\LONGDI~1"),
         {"DATA:DOCS\\Long dir\\a.txt"},
         {"DATA:DOCS\\Long dir"}},
        {"the root of a volume", filesParams(false, false, "DATA:"), {"DATA:ROOT.TXT"}, {"DATA:"}},
        {"a directory nobody uses", filesParams(true, false, "SYS:PUBLIC"), {}, {}},
        {"masks on the names, in any case",
         filesParams(true, false, {}, "*.txt"),
         {"DATA:DOCS\\REPORT~1.TXT", "DATA:DOCS\\LONGDI~1\\A.TXT", "DATA:DOCS\\REPORT~1.TXT",
          "DATA:ROOT.TXT"},
         {"DATA:DOCS", "DATA:DOCS\\LONGDI~1", "DATA:"}},
        {"masks on the long names when those are shown",
         filesParams(false, true, {}, "report *"),
         {"DATA:DOCS\\Report 2026.txt", "DATA:DOCS\\Report 2026.txt"},
         {"DATA:DOCS"}},
        {"a list of masks and a directory",
         filesParams(true, false, "SYS:SYSTEM", "*.DOC; *.LOG"),
         {"SYS:SYSTEM\\SERVER.LOG"},
         {"SYS:SYSTEM"}},
        {"a mask with a directory part, which plays no part",
         filesParams(false, false, {}, "SYS:ELSE\\*.DOC"),
         {"DATA:DOCS\\NOTES.DOC"},
         {"DATA:DOCS"}},
    };
    for (const auto &c : cases) {
        QByteArrayList dirs;
        // The call fills dirs as well, so it has to come before the comparison of the directories.
        EXPECT_EQ(w.files(c.params, &dirs), c.files) << c.what;
        EXPECT_EQ(dirs, c.dirs) << c.what;
    }
}

TEST(LabOpenFilesScan, PathsNoReplyCanCarry)
{
    ScanWorld w;
    // The directory alone has 495 bytes; with the backslash and the 13 bytes of the file name the
    // long path reaches 509, more than the 500 that fit.
    const QByteArray longDir = "DATA:" + QByteArray(490, 'L');
    w.tables.openFiles = {
        openedFile(1, "DATA:LONGLO~1\\FILE.TXT", longDir + "\\File name.txt"),
        openedFile(1, "DATA:EXACT.TXT", "DATA:" + QByteArray(495, 'E')), // 500 bytes, fits
    };
    // A long path that does not fit is given in DOS names rather than cut.
    std::int32_t process = w.scan(OpenFilesScanCode, filesParams(false, true));
    // The fallback is decided file by file: the second path has exactly 500 bytes and stays long
    // in the same list.
    EXPECT_EQ(w.texts(process, 1),
              (QByteArrayList{"DATA:LONGLO~1\\FILE.TXT", "DATA:" + QByteArray(495, 'E')}));
    // The directory is taken from the path as it was handed out, so the first file contributes its
    // DOS directory and not the long one.
    EXPECT_EQ(w.texts(process, 2), (QByteArrayList{"DATA:LONGLO~1", "DATA:"}));

    // A path with a zero inside, or none at all, is a damaged table: the scan fails rather than
    // hand out another file's name or leave the file out.
    for (const QByteArray &dos : {QByteArray("DATA:A\0B.TXT", 12), QByteArray()}) {
        // The sound file stands before the damaged one, so its path was there to be found first;
        // index 0 must still be refused below. The loop gives the broken path its length of 12
        // explicitly, because a plain literal would end at the zero.
        w.tables.openFiles = {openedFile(1, "DATA:GOOD.TXT", {}), openedFile(1, dos, {})};
        // Opened and moved on by hand, since scan() would expect a walk that ends well.
        process = w.open(OpenFilesScanCode, filesParams(false, false));
        w.agents().advance(process, 100);
        QByteArray reply;
        EXPECT_EQ(w.call(process, 0, {}, reply), IoError);
        EXPECT_EQ(w.call(process, 1, u32(0), reply), IoError);
        EXPECT_TRUE(reply.isEmpty());
    }
}

TEST(LabScans, AScanThatFailsHandsOutNothing)
{
    ScanWorld w;
    // More files than one step examines, so that the second walk below can break in the middle of
    // its records.
    for (int i = 1; i <= 100; ++i)
        w.tables.openFiles.append(openedFile(1, "SYS:F" + QByteArray::number(i), {}));
    w.tables.connections = {connection(1, 0x100)};

    // The source cannot read the server: the scan fails at its first step.
    w.sourceAnswer = InvalidConnection;
    // The open succeeds although the source will refuse, because the source is not asked until the
    // first step.
    std::int32_t process = w.open(ConnectionsScanCode, connectionsParams(false));
    w.agents().advance(process, 5);
    QByteArray reply;
    EXPECT_EQ(w.call(process, 0, {}, reply), InvalidConnection);
    EXPECT_EQ(w.call(process, 5, page(0, 20), reply), InvalidConnection);
    EXPECT_EQ(w.call(process, 7, page(0, 100), reply), InvalidConnection);
    // The frame is checked before the state of the scan, so a page size of 21 gives BadFrame and
    // not the code the scan failed with.
    EXPECT_EQ(w.call(process, 5, page(0, 21), reply), BadFrame) << "a bad frame stays one";
    // Five steps were allowed and one call was made: a failed scan does not ask the source again.
    EXPECT_EQ(w.sourceCalls, 1);

    // A walk that breaks half-way: what it found before stays with it, unanswered.
    w.sourceAnswer = Success;
    // Has to be set before the steps it concerns. Step 1 takes the snapshot, step 2 examines 64 of
    // the 100 files, and step 3 fails.
    w.agents().processes().failAtStep(OpenFilesScanCode, 3, NoMoreOrHardware);
    process = w.open(OpenFilesScanCode, filesParams(false, false));
    w.agents().advance(process, 2);
    // Until the failing step the scan answers normally, so the 64 files are visible here and
    // withheld a few lines later.
    EXPECT_EQ(w.poll(process).count, 64);
    w.agents().advance(process, 5);
    EXPECT_EQ(w.call(process, 0, {}, reply), NoMoreOrHardware);
    EXPECT_EQ(w.call(process, 1, u32(0), reply), NoMoreOrHardware);
    EXPECT_EQ(w.call(process, 2, u32(0), reply), NoMoreOrHardware);
}

TEST(LabScans, OnlyAConsoleOperatorMayScan)
{
    ScanWorld w;
    w.user("ORVEK", "CN=BOB.O=ORVEK", "pw");
    const nwc::ConnHandle bob = w.handle(w.login("FS1", "CN=BOB.O=ORVEK", "pw"));
    for (const auto &[code, params] : {std::pair{OpenFilesScanCode, filesParams(false, false)},
                                       std::pair{ConnectionsScanCode, connectionsParams(false)}}) {
        QByteArray reply;
        // Sent on Bob's own connection, because the helpers of ScanWorld would use the connection
        // of the world itself. The refusal comes at the open, so no process exists and the source
        // stays unread.
        EXPECT_EQ(
            w.client().ncpExtensions().request(bob, w.extension, openFrame(code, params), 4, reply),
            NoConsoleRights);
    }
    EXPECT_EQ(w.sourceCalls, 0);
}

// 45 licensed connections; the even ones have nobody logged in, the odd ones one of seven users.
class ConnectionsWorld : public ScanWorld
{
public:
    ConnectionsWorld()
    {
        tables.nds = true;
        // The odd numbers up to 45 give every remainder of 7, so all seven users from 0x2000 to
        // 0x2006 occur; the 22 even connections carry user 0.
        for (std::uint32_t n = 1; n <= 45; ++n)
            tables.connections.append(connection(n, n % 2 ? 0x2000 + n % 7 : 0));
        for (std::uint32_t u = 0; u < 7; ++u)
            tables.userNames.insert(0x2000 + u, "USER" + QByteArray::number(u) + ".SALES");
    }
};

TEST(LabConnectionsScan, PagesFortyFiveConnectionsInTwentiesAndTheRest)
{
    ConnectionsWorld w;
    const std::int32_t process = w.scan(ConnectionsScanCode, connectionsParams(false));
    const ScanStatus s = w.poll(process);
    EXPECT_EQ(s.count, 45);
    EXPECT_EQ(s.second, 7);
    QList<std::uint32_t> all;
    for (std::uint32_t n = 1; n <= 45; ++n)
        all.append(n);
    for (const std::uint32_t subCode : {5u, 6u}) {
        QList<int> sizes;
        EXPECT_EQ(w.pagedNumbers(process, subCode, &sizes), all) << "sub-call " << subCode;
        // Starts 0, 20 and 40 give 20, 20 and 5 rows. The last next start is 45, equal to the
        // count, which ends the paging.
        EXPECT_EQ(sizes, (QList<int>{20, 20, 5})) << "sub-call " << subCode;
        EXPECT_EQ(w.pageOf(process, subCode, 20, 20).next, 40u);
        EXPECT_EQ(w.pageOf(process, subCode, 40, 20).next, 45u);
        // Asking for more than is left is no error: from index 44 there is one row, whatever the
        // request. A start of 45, the count itself, is refused.
        EXPECT_EQ(w.pageOf(process, subCode, 44, 3).items.size(), 1);
        QByteArray reply;
        EXPECT_EQ(w.call(process, subCode, page(45, 20), reply), NoSuchResult);
    }
    // A row with nobody logged in carries object id 0.
    const Page first = w.pageOf(process, 6, 0, 2);
    // Fatal, because at(1) below needs a second line.
    ASSERT_EQ(first.items.size(), 2);
    nwc::ByteReader second(first.items.at(1));
    EXPECT_EQ(second.u32(), 2u);
    // Passes over the status byte and the 14 address bytes between the connection number and the
    // object id.
    second.skip(15);
    EXPECT_EQ(second.u32(), 0u);
}

TEST(LabConnectionsScan, RowsCarryEveryFigureOfTheConnection)
{
    ScanWorld w;
    ScanConnection c = connection(7, 0x01020304);
    c.status = 0x81;
    c.address = {0x0A, 0x00, 0x00, 0x05, 1, 2, 3, 4, 5, 6, 0x02, 0x0C, 11, 0};
    c.objectType = 0x0001;
    // A row carries the low 48 bits, the lower 32 first and the upper 16 after them: 0x56789ABC,
    // then 0x1234. The 0x5A above them is dropped.
    c.bytesRead = (std::uint64_t(0x5A) << 48) | 0x0000123456789ABCull; // past 48 bits: wraps
    // The largest value 48 bits can hold, which must come through unchanged.
    c.bytesWritten = 0xFFFFFFFFFFFFull;
    c.requests = 0xCAFEF00D;
    // Unlike the byte counts this figure does not wrap: 70000 exceeds 65535 and is sent as 0xFFFF.
    c.inactiveMinutes = 70000; // past what a row carries
    c.openFiles = 12;
    w.tables.connections = {c};
    const std::int32_t process = w.scan(ConnectionsScanCode, connectionsParams(false));

    // These 23 bytes are the whole line of sub-call 6 and also the beginning of the row of
    // sub-call 5, so both expectations are built from them.
    nwc::ByteWriter head;
    head.u32(7).u8(0x81);
    for (const std::uint8_t b : c.address)
        head.u8(b);
    head.u32(0x01020304);
    nwc::ByteWriter row;
    row.bytes(head.data()).u16(1);
    row.u32(0x56789ABC).u16(0x1234);
    row.u32(0xFFFFFFFF).u16(0xFFFF);
    row.u32(0xCAFEF00D).u16(0xFFFF).u16(0).u16(12).u16(0).u32(0);
    // Checks the hand-built bytes first, so that a slip in this test is not mistaken for a wrong
    // reply.
    ASSERT_EQ(row.size(), ConnectionsScan::RowSize);
    ASSERT_EQ(head.size(), ConnectionsScan::LineSize);
    EXPECT_EQ(w.pageOf(process, 5, 0, 20).items, QList<QByteArray>{row.data()});
    EXPECT_EQ(w.pageOf(process, 6, 0, 20).items, QList<QByteArray>{head.data()});
}

TEST(LabConnectionsScan, LeavesOutUnlicensedConnectionsUnlessAsked)
{
    ScanWorld w;
    // Two unlicensed connections, one with a user and one without, so that the filter shows in the
    // rows and in the number of users.
    w.tables.connections = {connection(1, 0x100), connection(2, 0, false),
                            connection(3, 0x300, false), connection(4, 0x400)};
    w.tables.userNames = {{0x100, "A"}, {0x300, "C"}, {0x400, "D"}};
    w.tables.nds = true;
    std::int32_t process = w.scan(ConnectionsScanCode, connectionsParams(false));
    EXPECT_EQ(w.pagedNumbers(process, 5), (QList<std::uint32_t>{1, 4}));
    // User 0x300 is seen on an unlicensed connection alone, so leaving out that row leaves out the
    // user too.
    EXPECT_EQ(w.poll(process).second, 2);
    process = w.scan(ConnectionsScanCode, connectionsParams(true));
    EXPECT_EQ(w.pagedNumbers(process, 6), (QList<std::uint32_t>{1, 2, 3, 4}));
    // Four rows but three users, since connection 2 has nobody logged in.
    EXPECT_EQ(w.poll(process).second, 3);
}

TEST(LabConnectionsScan, NamesEachUserOnceAndPagesTheirIds)
{
    ScanWorld w;
    w.tables.nds = true;
    // Users 0xA and 0xB come twice and connection 4 has none, so six rows yield the three ids 0xA,
    // 0xB and 0xC in that order.
    w.tables.connections = {connection(1, 0xA), connection(2, 0xB), connection(3, 0xA),
                            connection(4, 0),   connection(5, 0xC), connection(6, 0xB)};
    w.tables.userNames = {{0xA, "ADMIN"}, {0xB, "BOB.SALES"}, {0xC, ""}};
    const std::int32_t process =
        w.scan(ConnectionsScanCode, connectionsParams(false, "OU=SALES.O=ORVEK"));
    EXPECT_TRUE(w.lastQuery.connections);
    EXPECT_FALSE(w.lastQuery.openFiles);
    EXPECT_EQ(w.lastQuery.nameContext, "OU=SALES.O=ORVEK");

    // Named users in the order of their first connection; one the server cannot name is left
    // out of the names, not out of the ids.
    QList<std::pair<nwc::ObjectId, QByteArray>> names;
    for (std::uint32_t i = 0;; ++i) {
        QByteArray reply;
        // Any refusal ends this loop, even an early one; the comparison of the names below then
        // shows what is missing.
        if (w.call(process, 2, u32(i), reply) != Success)
            break;
        EXPECT_LE(reply.size(), ConnectionsScan::UserNameReplySize);
        nwc::ByteReader in(reply);
        // An entry is the object id followed by the name and its closing zero.
        const nwc::ObjectId id = in.u32();
        names.append({id, in.zeroTerminated()});
        EXPECT_TRUE(in.atEnd());
    }
    EXPECT_EQ(names,
              (QList<std::pair<nwc::ObjectId, QByteArray>>{{0xA, "ADMIN"}, {0xB, "BOB.SALES"}}));
    const Page ids = w.pageOf(process, 7, 0, 100);
    EXPECT_EQ(ids.items, (QList<QByteArray>{u32(0xA), u32(0xB), u32(0xC)}));
    // Three ids were delivered, yet the next start is 6, the number of connections. A reader that
    // pages until it reaches the count would otherwise go on to ask for a start of 3, which lies
    // past the ids.
    EXPECT_EQ(ids.next, 6u) << "the last page of ids ends where the workstation stops: the count";
    EXPECT_EQ(w.poll(process).second, 3);

    // On a bindery server the workstation is sent to the names instead.
    w.tables.nds = false;
    // A new scan is needed, as the finished one keeps the tables it read while nds was still true.
    const std::int32_t bindery = w.scan(ConnectionsScanCode, connectionsParams(false));
    const Page none = w.pageOf(bindery, 7, 0, 100);
    // No ids and a next start of 0, given as a success and not as a refusal. The names remain
    // available through sub-call 2, as the last check shows.
    EXPECT_EQ(none.next, 0u);
    EXPECT_TRUE(none.items.isEmpty());
    QByteArray reply;
    EXPECT_EQ(w.call(bindery, 2, u32(1), reply), Success);
    EXPECT_EQ(reply, u32(0xB) + "BOB.SALES" + '\0');
}

TEST(LabConnectionsScan, PagesIdsAHundredAtATime)
{
    ScanWorld w;
    w.tables.nds = true;
    for (std::uint32_t n = 1; n <= 160; ++n) {
        // The first 150 connections have a user each and the last ten have none, so the number of
        // ids differs from the number of connections.
        w.tables.connections.append(connection(n, n <= 150 ? 0x5000 + n : 0));
        w.tables.userNames.insert(0x5000 + n, "U" + QByteArray::number(n));
    }
    const std::int32_t process = w.scan(ConnectionsScanCode, connectionsParams(false));
    const Page first = w.pageOf(process, 7, 0, 100);
    EXPECT_EQ(first.items.size(), 100);
    EXPECT_EQ(first.next, 100u);
    const Page last = w.pageOf(process, 7, 100, 100);
    EXPECT_EQ(last.items.size(), 50);
    EXPECT_EQ(last.items.last(), u32(0x5000 + 150));
    // The second page holds ids 101 to 150, but its next start jumps to the 160 connections. A
    // start of 150 is refused although it is below that count, because the ids end there.
    EXPECT_EQ(last.next, 160u);
    QByteArray reply;
    EXPECT_EQ(w.call(process, 7, page(150, 100), reply), NoSuchResult);
}

TEST(LabConnectionsScan, ANameNoReplyCanCarryFailsTheScan)
{
    ScanWorld w;
    w.tables.nds = true;
    w.tables.connections = {connection(1, 0xA), connection(2, 0xB)};
    // With four bytes of id and the closing zero, 503 bytes of name make a reply of 508, the
    // largest allowed; 504 would make 509.
    w.tables.userNames = {{0xA, QByteArray(503, 'N')}, {0xB, QByteArray(504, 'N')}};
    const std::int32_t process = w.open(ConnectionsScanCode, connectionsParams(false));
    w.agents().advance(process, 10);
    QByteArray reply;
    EXPECT_EQ(w.call(process, 0, {}, reply), IoError);
    // The name at index 0 would fit by itself, but a single name that does not fit fails the whole
    // scan.
    EXPECT_EQ(w.call(process, 2, u32(0), reply), IoError);

    w.tables.userNames[0xB] = "B";
    const std::int32_t fits = w.scan(ConnectionsScanCode, connectionsParams(false));
    EXPECT_EQ(w.call(fits, 2, u32(0), reply), Success);
    // The longest accepted name fills the reply to its limit, which fixes the boundary from the
    // other side.
    EXPECT_EQ(reply.size(), ConnectionsScan::UserNameReplySize);
}

} // namespace

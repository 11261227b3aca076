// Symbolic links dropped into a lab folder: nothing outside the lab is read, written, created,
// renamed over or removed through one, on a volume (the workstation's file calls, the copy and
// the server copy), in SYS:SYSTEM (module files) or on a DOS partition (the agent's copies,
// search paths, NCF files). A link is no entry: a call that names it, or a folder through it,
// finds nothing (InvalidPath, as for a name nothing has); a call that would write at a name a
// link holds is refused by the disk (IoError) and the link stays as it was.
#include "AgentTestUtil.h"
#include "lab/agents/Std3Agent.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <nwclient/WorkstationFiles.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

// The same name creates the user and logs in, so the two must agree.
constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

// What lies outside the lab: a file, a folder with a file and a folder, and the name of a file
// that is not there.
struct Outside
{
    Outside()
    {
        // The checks run left to right and stop at the first failure: the temporary folder must
        // exist before mkpath, and mkpath must have made "elsewhere" before inside.txt can be
        // written there.
        if (!dir.isValid() || !QDir().mkpath(folder() + QStringLiteral("/sub")) ||
            !write(file(), "outside") || !write(folder() + QStringLiteral("/inside.txt"), "in"))
            throw std::runtime_error("cannot make the outside folder");
    }
    static bool write(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        // A partial write counts as failure, so no test starts from contents other than those it
        // expects.
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    QString file() const { return dir.path() + QStringLiteral("/victim.txt"); }
    QString folder() const { return dir.path() + QStringLiteral("/elsewhere"); }
    // Only the path is given and nothing creates it. A write that followed a link to it would
    // bring the file into being, which state() then shows.
    QString absent() const { return dir.path() + QStringLiteral("/absent.txt"); }
    // Everything outside, as it is now: names and contents.
    QStringList state() const
    {
        // A fresh folder gives "victim.txt=outside", "elsewhere/inside.txt=in", "absent.txt=-" and
        // the entries "inside.txt" and "sub". Contents reveal a write, and a created victim turns
        // the dash into text.
        QStringList all;
        QDir root(dir.path());
        for (const QString &name :
             {u"victim.txt"_qs, u"elsewhere/inside.txt"_qs, u"absent.txt"_qs}) {
            QFile f(root.filePath(name));
            all.append(name + u'=' +
                       (f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : u"-"_qs));
        }
        // Names are needed besides contents: a file created in the folder through a link, such as
        // new.txt or copy.txt, or a new subfolder, appears only here. Hidden entries are included
        // so that a temporary file with a leading dot is seen too.
        all.append(
            QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        return all;
    }

    // Removes the folder with everything in it when the test ends.
    QTemporaryDir dir;
};

// FS1 with the agent ZP5LIB, ADMIN logged in; SYS:PUBLIC\real.txt; a DOS partition with
// C:\NWSERVER\STARTUP.NCF. Links in SYS:PUBLIC and on C: lead to the outside file, the outside
// folder, and a file outside that is not there.
struct LinkWorld : LabWorld
{
    LinkWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin, "pw");
        server("FS1", 5, 0, "ORVEK");
        lab::server::ModuleHeader library;
        library.description = QStringLiteral("NetWare NWCalls Runtime Library");
        module("FS1", lab::agents::CalNlm32FileName, library);
        moduleFile("FS1", lab::agents::Std3FileName);
        // CALNLM32 goes first, since the agent needs it to load.
        loadAtConsole("FS1", "CALNLM32").loadAtConsole("FS1", "ZP5LIB");
        // Four bytes long, which is the length serverCopy asks for.
        file("FS1", "SYS:PUBLIC\\real.txt", "real");
        dosFile("FS1", "C:\\NWSERVER\\STARTUP.NCF", "LOAD IDEATA.HAM\r\n");
        conn = handle(login("FS1", Admin, "pw"));
        nwc::NcpExtensionInfo info;
        if (client().ncpExtensions().getExtensionInfoByName(conn, "ORVEK:STD3", info) != Success)
            throw std::runtime_error("ORVEK:STD3 is not registered");
        extension = info.id;
        for (const QString &place :
             {QString(volumeFolder("FS1", "SYS") + QStringLiteral("/PUBLIC")), dosFolder("FS1")}) {
            // QFile::link takes the target first and the link's name second. The third link is
            // made although its target does not exist: a dangling link is the case where a
            // careless "create" would make a file outside.
            if (!QFile::link(outside.file(), place + QStringLiteral("/LINK.TXT")) ||
                !QFile::link(outside.folder(), place + QStringLiteral("/LINKDIR")) ||
                !QFile::link(outside.absent(), place + QStringLiteral("/DANGLING.TXT")))
                throw std::runtime_error("cannot make the links");
        }
    }

    nwc::WorkstationFiles &files() { return client().workstationFiles(); }
    // Serves opcodes 2, 3 and 102 alone. The texts follow the opcode, each with its NUL, and a
    // search path request is then filled up to its fixed 82 bytes: "C:\LINKDIR" takes 12 with
    // opcode and NUL and gets 70 more. Without the padding the agent would refuse the length and
    // the link would never be looked at.
    nwc::Completion agent(std::uint8_t opcode, std::initializer_list<QByteArray> texts)
    {
        QByteArray request(1, char(opcode));
        for (const QByteArray &text : texts)
            request += text + '\0';
        if (opcode == 102)
            request += QByteArray(82 - request.size(), '\0');
        QByteArray reply;
        const std::uint16_t capacity = opcode == 2 ? 201 : opcode == 3 ? 1 : 4;
        return client().ncpExtensions().request(conn, extension, request, capacity, reply);
    }
    // The links as they were made: each still a link, to where it led.
    bool linksKept()
    {
        // A rename or a replacing write can swap the link for an ordinary file and leave
        // everything outside untouched, which state() cannot see. symLinkTarget() is empty for
        // anything that is not a link, so such a swap fails the comparison here.
        for (const QString &place :
             {QString(volumeFolder("FS1", "SYS") + QStringLiteral("/PUBLIC")), dosFolder("FS1")})
            if (QFileInfo(place + QStringLiteral("/LINK.TXT")).symLinkTarget() != outside.file() ||
                QFileInfo(place + QStringLiteral("/LINKDIR")).symLinkTarget() != outside.folder() ||
                QFileInfo(place + QStringLiteral("/DANGLING.TXT")).symLinkTarget() !=
                    outside.absent())
                return false;
        return true;
    }

    // Members are constructed before the constructor's body runs, so the outside folder exists by
    // the time the links are aimed at it.
    Outside outside;
    nwc::ConnHandle conn = 0;
    std::uint32_t extension = 0;
};

enum class Place { Volume, DosPartition };
enum class Where { Last, Middle }; // the link is the component named, or a folder on the way

struct LinkCase
{
    const char *op;
    Place place;
    Where where;
    nwc::Completion rc;
    // Gets the world as an argument because the table is built before any world is; each test
    // makes its own and passes it in.
    std::function<nwc::Completion(LinkWorld &)> call;
};

void PrintTo(const LinkCase &c, std::ostream *os)
{
    // Spells out the three parts that identify a case; the function itself could not be printed
    // usefully.
    labtest::printPlain(os, {c.op, c.place == Place::Volume ? "volume" : "dos",
                             c.where == Where::Last ? "last" : "middle"});
}

class LabSymbolicLinks : public testing::TestWithParam<LinkCase>
{
};

TEST_P(LabSymbolicLinks, AreRefusedAndWhatTheyLeadToIsUntouched)
{
    // A new world for each case, so what one call changes, such as a moved real.txt, cannot affect
    // the next.
    LinkWorld w;
    // Taken after the links are made and before the call, so any difference later is the call's
    // doing.
    const QStringList before = w.outside.state();
    EXPECT_EQ(GetParam().call(w), GetParam().rc);
    EXPECT_EQ(w.outside.state(), before);
    EXPECT_TRUE(w.linksKept());
}

// Ends in a backslash, so a name can be appended directly.
const QString Public = u"\\\\FS1\\SYS\\PUBLIC\\"_qs;

nwc::Completion openForWriting(LinkWorld &w, const QString &path)
{
    nwc::WsFileHandle h = 0;
    const nwc::Completion rc =
        w.files().openFile(path, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyNone, h);
    if (rc == Success) {
        // Runs only if the open was wrongly allowed; the text then turns up in state() as well,
        // and the failure shows which file was reached.
        w.files().writeAt(h, 0, "pwned");
        w.files().closeFile(h);
    }
    return rc;
}

nwc::Completion openForReading(LinkWorld &w, const QString &path)
{
    nwc::WsFileHandle h = 0;
    const nwc::Completion rc =
        w.files().openFile(path, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone, h);
    if (rc == Success)
        w.files().closeFile(h);
    return rc;
}

nwc::Completion serverCopy(LinkWorld &w, const QString &to)
{
    nwc::WsFileHandle from = 0, target = 0;
    // RequesterFailure is expected by no case in the table, so trouble with the ordinary source
    // file cannot be mistaken for a refusal of the link.
    if (w.files().openFile(Public + u"real.txt"_qs, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone,
                           from) != Success)
        return RequesterFailure;
    const nwc::Completion rc =
        w.files().openFile(to, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyNone, target);
    if (rc == Success) {
        std::uint32_t copied = 0;
        // Copies the four bytes of real.txt if the target did open. The function still returns the
        // code of that open, because a link has to be refused there, before any copying.
        w.files().serverFileCopy(from, target, 0, 0, 4, copied);
        w.files().closeFile(target);
    }
    w.files().closeFile(from);
    return rc;
}

nwc::Completion listing(LinkWorld &w, const QString &path)
{
    // The entries are dropped: the cases ask only whether the folder can be listed.
    QList<nwc::WsFileInfo> entries;
    return w.files().listDirectory(path, entries);
}

// One pattern runs through the volume rows. A link that is to be read, listed, deleted or moved
// away gives InvalidPath; a link standing where something is to be written or made gives IoError;
// a link on the way gives InvalidPath for both. The lambdas capture nothing, so they can outlive
// this function and run later.
std::vector<LinkCase> cases()
{
    using W = LinkWorld;
    const auto V = Place::Volume;
    const auto D = Place::DosPartition;
    const auto L = Where::Last;
    const auto M = Where::Middle;
    return {
        // Reads: the link names nothing.
        {"read", V, L, InvalidPath,
         [](W &w) {
             QByteArray b;
             return w.files().readFile(Public + u"LINK.TXT"_qs, b);
         }},
        {"read", V, M, InvalidPath,
         [](W &w) {
             QByteArray b;
             // inside.txt does exist behind the link with the text "in", so InvalidPath comes from
             // the link and not from a missing file.
             return w.files().readFile(Public + u"LINKDIR\\inside.txt"_qs, b);
         }},
        {"open", V, L, InvalidPath,
         [](W &w) { return openForReading(w, Public + u"LINK.TXT"_qs); }},
        {"open", V, M, InvalidPath,
         [](W &w) { return openForReading(w, Public + u"LINKDIR\\inside.txt"_qs); }},
        // Writes over a name a link holds, and into a folder through one.
        {"write", V, L, IoError,
         [](W &w) { return w.files().writeFile(Public + u"LINK.TXT"_qs, "pwned", false); }},
        {"write", V, M, InvalidPath,
         [](W &w) {
             return w.files().writeFile(Public + u"LINKDIR\\inside.txt"_qs, "pwned", false);
         }},
        {"create", V, L, IoError,
         [](W &w) { return openForWriting(w, Public + u"DANGLING.TXT"_qs); }},
        {"create", V, M, InvalidPath,
         [](W &w) { return openForWriting(w, Public + u"LINKDIR\\new.txt"_qs); }},
        {"rename", V, L, IoError,
         [](W &w) {
             // On many systems a rename onto a link replaces the link itself and never touches its
             // target, so linksKept() is the check that matters here.
             return w.files().renameFile(Public + u"real.txt"_qs, Public + u"LINK.TXT"_qs);
         }},
        {"rename", V, M, InvalidPath,
         [](W &w) {
             // If the link were followed, real.txt would leave the volume and appear in the
             // outside folder's listing.
             return w.files().renameFile(Public + u"real.txt"_qs, Public + u"LINKDIR\\real.txt"_qs);
         }},
        {"rename away", V, L, InvalidPath,
         [](W &w) {
             // The link is the source here, so it counts as a name nothing has. Moving the link
             // itself would also be wrong, and linksKept() would find it gone.
             return w.files().renameFile(Public + u"LINK.TXT"_qs, Public + u"moved.txt"_qs);
         }},
        {"delete", V, L, InvalidPath,
         [](W &w) { return w.files().deleteFile(Public + u"LINK.TXT"_qs); }},
        {"delete", V, M, InvalidPath,
         [](W &w) { return w.files().deleteFile(Public + u"LINKDIR\\inside.txt"_qs); }},
        {"copy", V, L, IoError,
         [](W &w) {
             return w.files().copyFile(Public + u"real.txt"_qs, Public + u"LINK.TXT"_qs, false);
         }},
        {"copy", V, M, InvalidPath,
         [](W &w) {
             // The target is a new name, so a copy that went through would show up as an extra
             // entry outside and not as changed contents.
             return w.files().copyFile(Public + u"real.txt"_qs, Public + u"LINKDIR\\copy.txt"_qs,
                                       false);
         }},
        {"copy from", V, L, InvalidPath,
         [](W &w) {
             // The target is free and ordinary, so only the source can cause the refusal. Here
             // copying would leave the outside file as it was but bring its contents into the lab.
             return w.files().copyFile(Public + u"LINK.TXT"_qs, Public + u"copy.txt"_qs, false);
         }},
        {"server copy", V, L, IoError, [](W &w) { return serverCopy(w, Public + u"LINK.TXT"_qs); }},
        {"server copy", V, M, InvalidPath,
         [](W &w) { return serverCopy(w, Public + u"LINKDIR\\copy.txt"_qs); }},
        {"list", V, L, InvalidPath, [](W &w) { return listing(w, Public + u"LINKDIR"_qs); }},
        {"list", V, M, InvalidPath, [](W &w) { return listing(w, Public + u"LINKDIR\\sub"_qs); }},
        {"mkdir", V, L, IoError,
         [](W &w) { return w.files().createDirectory(Public + u"LINKDIR"_qs); }},
        {"mkdir", V, M, InvalidPath,
         [](W &w) { return w.files().createDirectory(Public + u"LINKDIR\\new"_qs); }},
        // The DOS partition, through the agent: its copies both ways, its search paths, and
        // the console's NCF files. Nothing renames, deletes or makes folders there.
        {"read", D, L, InvalidPath, [](W &w) { return w.agent(2, {"C:\\LINK.TXT"}); }},
        {"read", D, M, InvalidPath, [](W &w) { return w.agent(2, {"C:\\LINKDIR\\INSIDE.TXT"}); }},
        {"write", D, L, IoError,
         [](W &w) {
             // The volume file is named in capitals though it was created as real.txt. The source
             // is an ordinary file, so IoError belongs to the DOS name held by the link.
             return w.agent(3, {"C:\\LINK.TXT", "SYS:PUBLIC\\REAL.TXT"});
         }},
        {"write", D, M, InvalidPath,
         [](W &w) {
             // INSIDE.TXT differs from the outside name in case only, and the partition is
             // searched without regard to case, so following the link would find and overwrite
             // inside.txt.
             return w.agent(3, {"C:\\LINKDIR\\INSIDE.TXT", "SYS:PUBLIC\\REAL.TXT"});
         }},
        {"create", D, L, IoError,
         [](W &w) {
             // The dangling link is treated like the one with a target: the name is taken even
             // though nothing can be read through it.
             return w.agent(3, {"C:\\DANGLING.TXT", "SYS:PUBLIC\\REAL.TXT"});
         }},
        {"create", D, M, InvalidPath,
         [](W &w) {
             return w.agent(3, {"C:\\LINKDIR\\NEW.TXT", "SYS:PUBLIC\\REAL.TXT"});
         }},
        {"list", D, L, InvalidPath, [](W &w) { return w.agent(102, {"C:\\LINKDIR"}); }},
        {"list", D, M, InvalidPath, [](W &w) { return w.agent(102, {"C:\\LINKDIR\\SUB"}); }},
        {"run", D, L, ModuleNotFound,
         [](W &w) { return w.lab().runNcf(u"FS1"_qs, u"C:\\LINK.TXT"_qs); }},
        {"run", D, M, ModuleNotFound,
         [](W &w) { return w.lab().runNcf(u"FS1"_qs, u"C:\\LINKDIR\\INSIDE.TXT"_qs); }},
    };
}

INSTANTIATE_TEST_SUITE_P(Operations, LabSymbolicLinks, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<LinkCase> &info) {
                             // gtest accepts only letters, digits and underscores in a test's name
                             // and wants each name once. Operation, place and position together
                             // are unique in the table, and blanks are replaced: "server copy" on
                             // a volume with the link last becomes server_copy_Volume_Last.
                             std::string name =
                                 std::string(info.param.op) +
                                 (info.param.place == Place::Volume ? "_Volume" : "_Dos") +
                                 (info.param.where == Where::Last ? "_Last" : "_Middle");
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(LabSymbolicLinksListed, AreNoEntriesOfTheirFolderOnAnyRoad)
{
    LinkWorld w;
    QList<nwc::WsFileInfo> entries;
    ASSERT_EQ(w.files().listDirectory(Public, entries), Success);
    QStringList names;
    for (const nwc::WsFileInfo &e : entries)
        names.append(e.name);
    // On disk the folder holds four entries, real.txt and three links, and the client may see just
    // the one.
    EXPECT_EQ(names, QStringList{u"real.txt"_qs});
    // The partition's folders are found in any case, links never.
    EXPECT_FALSE(w.dosFileContents("FS1", "C:\\LINK.TXT"));
    // The other case of the letters shows that the search works, so the refusal of LINK.TXT,
    // written exactly as on disk, is due to its being a link.
    EXPECT_TRUE(w.dosFileContents("FS1", "C:\\nwserver\\startup.ncf"));
}

TEST(LabSymbolicLinksListed, AModuleFileThatIsALinkIsNeitherLoadedNorWrittenThrough)
{
    LinkWorld w;
    const QString system = w.volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM");
    ASSERT_TRUE(QFile::link(w.outside.file(), system + QStringLiteral("/EVIL.NLM")));
    const QStringList before = w.outside.state();
    // Setting up a module file writes to that name, so it has to fail loudly; otherwise the lab's
    // own helper would overwrite the file outside.
    EXPECT_THROW(w.moduleFile("FS1", QStringLiteral("EVIL.NLM")), lab::server::LabError);
    EXPECT_EQ(w.lab().loadModule(u"FS1"_qs, u"EVIL.NLM"_qs),
              lab::server::modules::ModuleError::FileMissing);
    EXPECT_EQ(w.outside.state(), before);
    // linksKept() looks only in SYS:PUBLIC and on C:, so this link is checked on its own.
    EXPECT_EQ(QFileInfo(system + QStringLiteral("/EVIL.NLM")).symLinkTarget(), w.outside.file());
}

TEST(LabSymbolicLinksListed, AVolumeWhoseFolderIsALinkHoldsNothing)
{
    LinkWorld w;
    w.volume({.server = "FS1", .name = "DATA"});
    // Gives the volume a real folder with a file in it, which is then removed to free the name for
    // the link.
    w.file("FS1", "DATA:kept.txt", "k");
    const QString data = w.volumeFolder("FS1", "DATA");
    ASSERT_TRUE(QDir(data).removeRecursively());
    ASSERT_TRUE(QFile::link(w.outside.folder(), data));
    const QStringList before = w.outside.state();
    QList<nwc::WsFileInfo> entries;
    // The root of a volume differs from a folder in it: the volume still exists, so listing it
    // succeeds with no entries, where a linked folder gives InvalidPath.
    EXPECT_EQ(w.files().listDirectory(u"\\\\FS1\\DATA\\"_qs, entries), Success);
    EXPECT_TRUE(entries.isEmpty());
    QByteArray contents;
    // The file is present in the folder the link leads to, so a root that was followed would
    // return "in".
    EXPECT_EQ(w.files().readFile(u"\\\\FS1\\DATA\\inside.txt"_qs, contents), InvalidPath);
    EXPECT_EQ(w.files().writeFile(u"\\\\FS1\\DATA\\new.txt"_qs, "pwned", false), InvalidPath);
    // Nor through a folder the link's target holds.
    EXPECT_EQ(w.files().listDirectory(u"\\\\FS1\\DATA\\sub\\"_qs, entries), InvalidPath);
    EXPECT_EQ(w.files().writeFile(u"\\\\FS1\\DATA\\sub\\new.txt"_qs, "pwned", false), InvalidPath);
    EXPECT_EQ(w.outside.state(), before);
}

// Qt's message handler is a plain function that cannot capture anything, so the notes have to be
// kept in a variable outside the test.
QStringList linkNotes;
void keepLinkNote(QtMsgType, const QMessageLogContext &, const QString &message)
{
    // Other messages are dropped while this handler is installed; only those about refused links
    // are counted.
    if (message.contains(QStringLiteral("refusing the symbolic link")))
        linkNotes.append(message);
}

// A link right below a volume's root, on the way to what a call names: nothing beyond it is
// reached, a real folder beside it is, and each call names the link in the log once.
TEST(LabSymbolicLinksListed, AFolderBelowAVolumesRootThatIsALinkLeadsNowhere)
{
    LinkWorld w;
    w.volume({.server = "FS1", .name = "DATA"});
    w.file("FS1", "DATA:REAL\\kept.txt", "k");
    ASSERT_TRUE(QFile::link(w.outside.folder(),
                            w.volumeFolder("FS1", "DATA") + QStringLiteral("/LINKDIR")));
    const QStringList before = w.outside.state();
    // The list outlives a single run, so notes left by an earlier one must go before counting.
    linkNotes.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLinkNote);
    QByteArray contents;
    const nwc::Completion read =
        w.files().readFile(u"\\\\FS1\\DATA\\LINKDIR\\sub\\inside.txt"_qs, contents);
    // Read at once, because the two calls that follow add notes of their own.
    const qsizetype notesOfOneCall = linkNotes.size();
    QList<nwc::WsFileInfo> entries;
    const nwc::Completion listed =
        w.files().listDirectory(u"\\\\FS1\\DATA\\LINKDIR\\sub\\"_qs, entries);
    const nwc::Completion written =
        w.files().writeFile(u"\\\\FS1\\DATA\\LINKDIR\\new.txt"_qs, "pwned", false);
    // The results were stored and are checked only now, so no failing check can leave the test's
    // handler installed for the tests that follow.
    qInstallMessageHandler(previous);
    EXPECT_EQ(read, InvalidPath);
    // A path is walked one folder at a time, and LINKDIR stands two levels above the name asked
    // for. Reporting it again at each level would give more than one note.
    EXPECT_EQ(notesOfOneCall, 1) << linkNotes.join(u'\n').toStdString();
    EXPECT_EQ(listed, InvalidPath);
    EXPECT_EQ(written, InvalidPath);
    EXPECT_EQ(w.outside.state(), before);
    EXPECT_TRUE(w.linksKept());
    // The control case: the same volume, one level down as well, is readable when the folder is
    // real.
    ASSERT_EQ(w.files().readFile(u"\\\\FS1\\DATA\\REAL\\kept.txt"_qs, contents), Success);
    EXPECT_EQ(contents, QByteArray("k"));
}

} // namespace

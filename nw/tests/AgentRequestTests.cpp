/*
 * Runs the agent request routines against a lab world in which FS1 carries a recording handler for
 * the agent extension and FS2 carries none. A test fills `answer` and `failWith`, calls a routine,
 * then checks both its result and the bytes left in `requests`. The handler reads these two
 * members at the time of the call, so a test can change the server's behaviour between two calls
 * or even from inside `answer`. Boxes raised on the way land in `messages`, and the options a test
 * switches are put back when their scope ends.
 */
#include "LibraryWorld.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uKORD_NLM.h"
#include "nwclient/Bytes.h"
#include "platform/MessageBox.h"

#include <functional>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Builds the four-byte number that counts, statuses and search path kinds are read from in the
// replies below.
QByteArray Le32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// Takes ints because request codes such as 200 lie above the range of a signed char and could not
// stand in a braced list of char. Values from 0 to 255 are expected; the cast keeps one byte of
// each.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes.append(char(v));
    return bytes;
}

// FS1 has a stand-in for the one-shot agent that records each request and answers what the
// test says; messages boxes are recorded instead of shown.
class AgentRequestTest : public LibraryTest
{
protected:
    // FS2 gets no extension, so the same call made there shows what a routine does without an
    // agent. The extension cache is emptied here and again in the destructor, so that a lookup
    // made in one test's world is not used in the next.
    AgentRequestTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 4, 11, "ORVEK");
        world.extension("FS1", StdAgentExtension, 3, 0, 0,
                        [this](const lab::server::RequestContext &, const QByteArray &request,
                               QByteArray &reply) {
                            // Recorded before the answer is worked out, so a request that ends in
                            // a refusal is counted too.
                            requests.append(request);
                            // `answer` runs before `failWith` is returned, which lets a test
                            // choose the completion code from inside `answer`. With no `answer`
                            // set the reply is empty.
                            reply = answer ? answer(request) : QByteArray();
                            return failWith;
                        });
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
        ClearNCPExtensionCache();
    }
    ~AgentRequestTest() override { ClearNCPExtensionCache(); }

    nwc::ConnRef fs1 = 0;
    nwc::ConnRef fs2 = 0;
    QList<QByteArray> requests;
    std::function<QByteArray(const QByteArray &)> answer;
    // Completion code the handler returns; 0 lets the reply through. It keeps its value until a
    // test changes it.
    nwc::Completion failWith = 0;
    QStringList messages;

private:
    // The local disk option is on for the whole test, since without it the local access question
    // is not sent at all.
    ScopedSet restoreLocalDisk{SetRP_LocalDisk, true};
    // Declared after `messages`, because the handler writes to that list: members go in reverse
    // order, so the handler is taken out before the list is destroyed.
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            messages.append(text);
            return platform::MessageAnswer::Ok;
        }};
};

} // namespace

// Each routine's request, byte for byte, and what it makes of the answer.
TEST_F(AgentRequestTest, RequestsAndAnswers)
{
    // The result is widened to 64 bits so that booleans, signed counts and a status such as 0x89FD
    // fit one table without changing sign.
    struct Case
    {
        const char *name;
        std::function<std::int64_t(nwc::ConnRef)> call;
        QByteArray request;
        QByteArray reply;
        std::int64_t expected;
    };
    // A request is one code byte followed by its arguments, numbers as four bytes with the lowest
    // first: connection 0x1234 goes out as 34 12 00 00, a flag as a single byte. The meaning of
    // the reply differs by routine: a zero status makes DeleteSearchPath return true, while the
    // minutes keep the low 16 bits, so 0x00050021 gives 0x21, or 33.
    const Case cases[] = {
        {"local access", [](nwc::ConnRef r) { return IsServerLocalAccessAllowed(r); }, Bytes({1}),
         Bytes({1}), 1},
        {"local access refused by the agent",
         [](nwc::ConnRef r) { return IsServerLocalAccessAllowed(r); }, Bytes({1}), Bytes({0}), 0},
        {"open files", [](nwc::ConnRef r) { return GetOpenFileCount(r); }, Bytes({200}), Le32(42),
         42},
        {"licensed", [](nwc::ConnRef r) { return GetLicensedConnCount(r); }, Bytes({210}),
         Le32(250), 250},
        {"inactive", [](nwc::ConnRef r) { return GetInactiveConnCount(r, 15); },
         Bytes({211, 15, 0, 0, 0}), Le32(3), 3},
        {"clear one", [](nwc::ConnRef r) { return ClearOneConnection(r, 0x1234); },
         Bytes({201, 0x34, 0x12, 0, 0}), Le32(0x89FD), 0x89FD},
        {"clear inactive with open files",
         [](nwc::ConnRef r) { return ClearInactiveConnections(r, 60, true); },
         Bytes({203, 60, 0, 0, 0, 1}), Le32(4), 4},
        {"clear inactive without open files",
         [](nwc::ConnRef r) { return ClearInactiveConnections(r, 5, false); },
         Bytes({203, 5, 0, 0, 0, 0}), Le32(0), 0},
        {"delete search path", [](nwc::ConnRef r) { return DeleteSearchPath(r, 3); },
         Bytes({101, 3, 0, 0, 0}), Le32(0), 1},
        {"inactive minutes, low word only",
         [this](nwc::ConnRef r) { return GetConnInactiveMinutesH(world.handle(r), 7); },
         Bytes({202, 7, 0, 0, 0}), Le32(0x00050021), 0x21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        answer = [&](const QByteArray &) { return c.reply; };
        EXPECT_EQ(c.call(fs1), c.expected);
        // An assertion that ends the test, because first() below needs an element. It also proves
        // that no routine asks twice.
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests.first(), c.request);
    }
}

// Zero is a valid count, as "nothing cleared" shows in the table above, so a failure needs a value
// of its own.
TEST_F(AgentRequestTest, CountsAreMinusOneOnEveryFailure)
{
    const std::function<std::int32_t(nwc::ConnRef)> counts[] = {
        [](nwc::ConnRef r) { return GetOpenFileCount(r); },
        [](nwc::ConnRef r) { return GetLicensedConnCount(r); },
        [](nwc::ConnRef r) { return GetInactiveConnCount(r, 15); },
        [](nwc::ConnRef r) { return ClearOneConnection(r, 3); },
        [](nwc::ConnRef r) { return ClearInactiveConnections(r, 15, false); },
    };
    // The reply stays readable throughout, so a routine that ignored the completion code would
    // return 9 instead of -1.
    answer = [](const QByteArray &) { return Le32(9); };
    for (const auto &count : counts) {
        failWith = nwc::cc::NoConsoleRights;
        EXPECT_EQ(count(fs1), -1); // the agent refuses
        failWith = 0;
        EXPECT_EQ(count(fs2), -1); // no agent
        EXPECT_EQ(count(0), -1);   // no connection
    }
    // Five bytes, 9 0 0 0 1: the first four are read and the fifth is dropped. The loop's last
    // pass left `failWith` at 0, so this reply gets through.
    answer = [](const QByteArray &) -> QByteArray { return Le32(9) + '\1'; };
    EXPECT_EQ(GetOpenFileCount(fs1), 9) << "a reply longer than asked for is cut to its room";
}

TEST_F(AgentRequestTest, LocalAccessIsNotAskedWithoutTheOptionOrConsoleRights)
{
    // The agent would agree, so a False below comes from the caller's own checks.
    answer = [](const QByteArray &) { return Bytes({1}); };
    {
        const ScopedSet noLocalDisk(SetRP_LocalDisk, false);
        EXPECT_FALSE(IsServerLocalAccessAllowed(fs1));
    }
    {
        const ScopedSet noRights(SetConsolePrivileges, false);
        EXPECT_FALSE(IsServerLocalAccessAllowed(fs1));
        // An absent list, not an empty one: the caller can tell "could not ask" from "no paths
        // set".
        EXPECT_FALSE(GetServerSearchPaths(fs1).has_value());
    }
    // Checked before the next call, which does send a request. It covers both blocks above.
    EXPECT_TRUE(requests.isEmpty());
    EXPECT_TRUE(IsServerLocalAccessAllowed(fs1));
    EXPECT_FALSE(IsServerLocalAccessAllowed(fs2));
}

// A request opens one handle and looks the extension up on it; no second handle to learn
// first whether the agent is there.
TEST_F(AgentRequestTest, ARequestTakesOneHandle)
{
    const struct
    {
        const char *name;
        std::function<bool(nwc::ConnRef)> call;
    } cases[] = {
        {"local access", [](nwc::ConnRef r) { return IsServerLocalAccessAllowed(r); }},
        {"copy back",
         [](nwc::ConnRef r) {
             return CopyVolumeFileToDos(r, "C:\\NWSERVER\\STARTUP.NCF",
                                        "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF");
         }},
        {"open files", [](nwc::ConnRef r) { return GetOpenFileCount(r) >= 0; }},
    };
    // The open file count needs four bytes to be readable, while a single 1 is enough for the
    // other two routines.
    answer = [](const QByteArray &request) {
        return request.startsWith(char(nwc::Std3OpenFileCount)) ? Le32(1) : Bytes({1});
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        // Logging in may have opened handles, so counting starts right before the call under test.
        world.calls().resetCounts();
        EXPECT_TRUE(c.call(fs1));
        EXPECT_EQ(requests.size(), 1);
        EXPECT_EQ(world.calls().count("openConnByReference"), 1);
    }
}

TEST_F(AgentRequestTest, SearchPathsAreAskedUntilTheFirstRefusal)
{
    const QList<QPair<int, QByteArray>> server{
        {0, "SYS:SYSTEM"}, {0, "SYS:PUBLIC\\UTIL"}, {1, "C:\\NWSERVER"}, {2, ""}};
    // Plays a server with four paths. Indexes start at 1, so index 3 picks server[2], and index 5
    // is refused. `failWith` is set anew on each request, which lets a second listing start over
    // after the refusal that ended the first.
    answer = [&](const QByteArray &request) -> QByteArray {
        // Skips the code byte; the index follows it.
        nwc::ByteReader fields(request.mid(1));
        const std::uint32_t index = fields.u32();
        // Past the last path the agent refuses.
        failWith = index > std::uint32_t(server.size()) ? nwc::cc::NoMoreOrHardware : 0;
        if (failWith != 0)
            return {};
        // Reply layout: the kind as four bytes, then the path, then its terminator.
        return Le32(std::uint32_t(server[index - 1].first)) + server[index - 1].second + '\0';
    };

    const std::optional<QList<TSearchPath>> paths = GetServerSearchPaths(fs1);
    ASSERT_TRUE(paths.has_value());
    ASSERT_EQ(paths->size(), 4);
    EXPECT_EQ(paths->at(1).Path, "SYS:PUBLIC\\UTIL");
    EXPECT_EQ(paths->at(2).Kind, 1);
    // Four paths and the refusal that ends the list.
    EXPECT_EQ(requests.size(), 5);
    EXPECT_EQ(requests.first(), Bytes({100, 1, 0, 0, 0}));

    // With False the paths of kinds 1 and 2 are left out. Kind 0 is rewritten from volume form to
    // a network path, so SYS:PUBLIC\UTIL becomes \\FS1\SYS\PUBLIC\UTIL. With True kind 1 is taken
    // as it stands and kind 2, whose path is empty here, appears as C:. A semicolon follows each
    // entry.
    EXPECT_EQ(GetSearchPathString(fs1, false), "\\\\FS1\\SYS\\SYSTEM;\\\\FS1\\SYS\\PUBLIC\\UTIL;");
    EXPECT_EQ(GetSearchPathString(fs1, true),
              "\\\\FS1\\SYS\\SYSTEM;\\\\FS1\\SYS\\PUBLIC\\UTIL;C:\\NWSERVER;C:;");
    // Without the agent: where modules are kept, with no separator.
    EXPECT_EQ(GetSearchPathString(fs2, true), "\\\\FS2\\SYS\\SYSTEM");
}

TEST_F(AgentRequestTest, AddSearchPathSendsEightyCharactersAtMost)
{
    answer = [](const QByteArray &) { return Le32(0); };
    // 4 + 76 = 80 characters, the longest path that still fits.
    const QByteArray longest = "SYS:" + QByteArray(76, 'A');
    EXPECT_TRUE(AddSearchPath(fs1, longest));
    ASSERT_EQ(requests.size(), 1);
    // One code byte, 80 characters and a terminator. The field has a fixed width of 81 bytes, so a
    // short path is padded: SYS:APPS takes 8 bytes and 73 zeros follow.
    EXPECT_EQ(requests.first().size(), 82);
    EXPECT_EQ(requests.first().mid(1, 80), longest);
    EXPECT_EQ(requests.first().at(81), '\0');

    EXPECT_TRUE(AddSearchPath(fs1, "SYS:APPS"));
    EXPECT_EQ(requests.last(), Bytes({102}) + "SYS:APPS" + QByteArray(73, '\0'));

    // A path cut short would add some other folder and report success.
    EXPECT_FALSE(AddSearchPath(fs1, "SYS:" + QByteArray(96, 'B')));
    // Still two: the path of 100 characters was turned away before a request was made.
    EXPECT_EQ(requests.size(), 2);
    failWith = nwc::cc::NoConsoleRights;
    EXPECT_FALSE(AddSearchPath(fs1, "SYS:APPS"));
}

TEST_F(AgentRequestTest, DosFilesAreCopiedUnlessThePartitionIsMounted)
{
    // The agent replies with the name of the copy it made on the volume, closed by a terminator.
    answer = [](const QByteArray &) -> QByteArray {
        return QByteArray("SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF") + '\0';
    };
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"),
              "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF");
    EXPECT_EQ(requests.value(0), Bytes({2}) + "C:\\NWSERVER\\STARTUP.NCF" + '\0');

    // On a refusal the caller still gets a path, built from the drive letter: C:\X turns into
    // DOSFAT_C:\X. That path need not exist, so DosFileOnVolume is the one to ask whether a file
    // is there; it answers with no value.
    failWith = nwc::cc::NoConsoleRights;
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"),
              "DOSFAT_C:\\NWSERVER\\STARTUP.NCF");
    EXPECT_EQ(DosFileOnVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"), std::nullopt)
        << "no file stands behind that path";
    failWith = 0;
    requests.clear();
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\" + QByteArray(200, 'X')),
              "DOSFAT_C:\\" + QByteArray(200, 'X'));
    EXPECT_TRUE(requests.isEmpty()) << "a path longer than the agent takes is not sent";

    // The partition mounted as a volume is edited in place.
    world.volume({.server = "FS1", .name = "DOSFAT_C", .longNameSpace = false})
        .file("FS1", "DOSFAT_C:NWSERVER\\STARTUP.NCF", "SET A = 1\r\n");
    // The agent would now answer with the SYS: copy again. Getting the DOSFAT_C path and no
    // request shows that the mounted volume is looked for first.
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"),
              "DOSFAT_C:\\NWSERVER\\STARTUP.NCF");
    EXPECT_EQ(DosFileOnVolume(fs1, "C:\\NWSERVER\\STARTUP.NCF"),
              QByteArray("DOSFAT_C:\\NWSERVER\\STARTUP.NCF"));
    EXPECT_TRUE(requests.isEmpty());
}

TEST_F(AgentRequestTest, AFailedCopyBackIsReported)
{
    // The reply byte is 0 here and 1 in the one-handle test, and both count as success: the
    // completion code decides.
    answer = [](const QByteArray &) { return Bytes({0}); };
    EXPECT_TRUE(
        CopyVolumeFileToDos(fs1, "C:\\NWSERVER\\STARTUP.NCF", "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF"));
    // Both paths go in one request, the DOS target first, each closed by its own terminator.
    EXPECT_EQ(requests.value(0), Bytes({3}) + "C:\\NWSERVER\\STARTUP.NCF" + '\0' +
                                     "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF" + '\0');
    EXPECT_TRUE(messages.isEmpty());

    EXPECT_TRUE(
        CopyVolumeFileToDos(fs1, "C:\\NWSERVER\\STARTUP.NCF", "DOSFAT_C:\\NWSERVER\\STARTUP.NCF"));
    EXPECT_EQ(requests.size(), 1) << "a file edited in place needs no copy";

    failWith = nwc::cc::IoError;
    EXPECT_FALSE(
        CopyVolumeFileToDos(fs1, "C:\\NWSERVER\\STARTUP.NCF", "SYS:SYSTEM\\ZP5DOS\\STARTUP.NCF"));
    EXPECT_FALSE(CopyVolumeFileToDos(fs2, "C:\\AUTOEXEC.BAT", "SYS:SYSTEM\\ZP5DOS\\AUTOEXEC.BAT"));
    EXPECT_FALSE(
        CopyVolumeFileToDos(fs1, "C:\\" + QByteArray(120, 'L'), "SYS:" + QByteArray(80, 'V')));
    // The first copy and the one that ended in IoError. Neither the call to FS2 nor the paths that
    // are too long reached this handler.
    EXPECT_EQ(requests.size(), 2);
    // One box for each of the three failures, in order, naming the last part of the DOS path
    // without its folder.
    EXPECT_EQ(messages,
              (QStringList{"Can not save file: STARTUP.NCF", "Can not save file: AUTOEXEC.BAT",
                           "Can not save file: " + QString(120, 'L')}));
}

// Whatever the agent answers, a reader answers as readers do: -1, False, no list, never a
// value made up from bytes that are not there.
TEST_F(AgentRequestTest, RepliesThatCannotBeReadGiveTheReadersAnswer)
{
    // Two bytes where four are needed, with a completion code of success. The 7 must not come
    // through as a count.
    answer = [](const QByteArray &) { return QByteArray("\x07\x00", 2); };
    EXPECT_EQ(GetOpenFileCount(fs1), -1);
    EXPECT_EQ(GetInactiveConnCount(fs1, 5), -1);
    EXPECT_EQ(ClearOneConnection(fs1, 4), -1);
    EXPECT_EQ(GetConnInactiveMinutesH(world.handle(fs1), 4), -1);

    answer = [](const QByteArray &) { return QByteArray(); };
    EXPECT_FALSE(IsServerLocalAccessAllowed(fs1));
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\CONFIG.SYS"), "DOSFAT_C:\\CONFIG.SYS");

    // A path without its terminator, or a search path cut inside its kind, ends the list.
    answer = [](const QByteArray &request) -> QByteArray {
        if (request.startsWith(char(nwc::Std3CopyDosToVolume)))
            return "SYS:SYSTEM\\ZP5DOS\\CONFIG.SYS";
        // Byte 1 is the low byte of the index. The first path is whole; the second lacks its
        // terminator, so reading stops there.
        if (request.at(1) == 1)
            return Le32(0) + "SYS:SYSTEM" + '\0';
        return Le32(0) + "SYS:PUB";
    };
    EXPECT_EQ(CopyDosFileToVolume(fs1, "C:\\CONFIG.SYS"), "DOSFAT_C:\\CONFIG.SYS");
    const auto paths = GetServerSearchPaths(fs1);
    ASSERT_TRUE(paths.has_value());
    // The path read before the broken reply is kept; the broken one is neither added nor turned
    // into a failure of the whole list.
    ASSERT_EQ(paths->size(), 1);
    EXPECT_EQ(paths->first().Path, "SYS:SYSTEM");
}

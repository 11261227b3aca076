// The loaded-module table of the lab's servers: module headers, loading and unloading as a
// console does (through the server-management facet), module numbers, pages of the list and
// the rights all of it needs; the default network's tables.
#include "lab/server/ServerModules.h"

#include "AgentTestUtil.h"
#include "lab/agents/Std3Agent.h"
#include "lab/db/Schema.h"
#include "lab/network/Network.h"
#include "lab/server/Module.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace nwc::cc;
using lab::server::ModuleHeader;
using testsupport::LabWorld;

namespace {

// Builds a header with fixed version 4.11 revision 2 and date 30 July 1999, figures the tests
// below expect back. The three image sizes stay unset, which leaves it to moduleImage to choose
// them from the name.
ModuleHeader header(const char *name, const char *description, std::uint32_t flags = 0,
                    std::uint32_t type = lab::server::ModuleTypeNlm)
{
    ModuleHeader h;
    h.name = QString::fromLatin1(name);
    h.description = QString::fromLatin1(description);
    h.copyright = QStringLiteral("(C) Copyright 1999 Test Makers");
    h.type = type;
    h.majorVersion = 4;
    h.minorVersion = 11;
    h.revision = 2;
    h.date = QDate(1999, 7, 30);
    h.flags = flags;
    return h;
}

// FS1 (5.0) with a few module files and nothing loaded yet, a search path of each kind, and
// ADMIN (a console operator, as the tree's administrator) logged in with a handle.
struct ModuleWorld : LabWorld
{
    ModuleWorld()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        user("ORVEK", "CN=BOB.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        // The flag makes the server refuse to unload this module. It is set here so that tests can
        // meet a refusal without a dependency between modules.
        module("FS1", "SERVER.NLM",
               header("SERVER.NLM", "NetWare Server Operating System",
                      lab::server::ModuleRefusesUnload, lab::server::ModuleTypeOs));
        module("FS1", "MONITOR.NLM", header("MONITOR.NLM", "NetWare Console Monitor"));
        module("FS1", "NE2000.LAN",
               header("NE2000.LAN", "NE2000 Driver", 0, lab::server::ModuleTypeLanDriver));
        // Its header is sound and the flag alone makes the start fail. JUNK.NLM below fails
        // earlier, as its bytes hold no header; both end in ModuleLoadFailed.
        module("FS1", "BROKEN.NLM",
               header("BROKEN.NLM", "Gives up", lab::server::ModuleFailsToStart));
        module("FS1", "CALNLM32.NLM", header("CALNLM32.NLM", "NWCalls Runtime Library"));
        moduleFile("FS1", "JUNK.NLM", "MZ this is no module at all");
        moduleFile("FS1", lab::agents::Std3FileName);
        moduleFile("FS1", lab::agents::Std3OldFileName);
        dir("FS1", "SYS:PUBLIC");
        file("FS1", "SYS:PUBLIC\\TOOL.NLM",
             lab::server::moduleImage(header("TOOL.NLM", "A tool on a search path")));
        // This folder is put on no search path below, so its module loads by its full path but is
        // not found by its bare name.
        dir("FS1", "SYS:HIDDEN");
        file("FS1", "SYS:HIDDEN\\HIDDEN.NLM",
             lab::server::moduleImage(header("HIDDEN.NLM", "Where nobody looks")));
        dosFile("FS1", "C:\\NWSERVER\\DOSMOD.NLM",
                lab::server::moduleImage(header("DOSMOD.NLM", "From the DOS partition")));
        searchPath("FS1", lab::server::console::VolumePathKind, "SYS:PUBLIC");
        searchPath("FS1", lab::server::console::DosPathKind, "C:\\NWSERVER");
        // The reference is kept beside the handle because logging out goes by the reference, while
        // the client's calls take the handle.
        adminRef = login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        admin = handle(adminRef);
    }

    nwc::ServerManagement &sm() { return client().serverManagement(); }

    // The file names in the table's order, which is the order of loading. Tests compare the whole
    // list, so a module too many, one missing or a changed order fails alike.
    QStringList loaded()
    {
        QStringList names;
        for (const lab::server::modules::Module &m : moduleTable("FS1"))
            names.append(m.fileName);
        return names;
    }

    nwc::ConnRef adminRef = 0;
    nwc::ConnHandle admin = 0;
};

// Reads straight from the image's bytes instead of through readModuleHeader, so an error shared by
// the lab's writer and reader would still show in the offsets.
std::uint32_t u32At(const QByteArray &bytes, qsizetype offset)
{
    nwc::ByteReader in(bytes.mid(offset, 4));
    return in.u32();
}

TEST(LabModuleHeaders, ReadWhatTheyWereWrittenWith)
{
    ModuleHeader h = header("LONG.NAM", "Long Name Space", lab::server::ModuleRefusesUnload,
                            lab::server::ModuleTypeNameSpace);
    h.codeImageSize = 91200;
    h.dataImageSize = 6020;
    h.uninitializedDataSize = 1500;
    const QByteArray image = lab::server::moduleImage(h);
    const std::optional<ModuleHeader> read = lab::server::readModuleHeader(image);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, h.name);
    EXPECT_EQ(read->description, h.description);
    EXPECT_EQ(read->copyright, h.copyright);
    EXPECT_EQ(read->type, h.type);
    EXPECT_EQ((std::array{read->majorVersion, read->minorVersion, read->revision}),
              (std::array<std::uint32_t, 3>{4, 11, 2}));
    EXPECT_EQ(read->date, h.date);
    EXPECT_EQ(read->flags, h.flags);
    EXPECT_EQ((std::array{read->codeImageSize, read->dataImageSize, read->uninitializedDataSize}),
              (std::array<std::uint32_t, 3>{91200, 6020, 1500}));

    // Where any tool looks for them, whatever the lab's block says: the code image's offset
    // and size at 42 and 46, the data image's at 50 and 54; the images follow the header.
    EXPECT_EQ(u32At(image, 46), 91200u);
    EXPECT_EQ(u32At(image, 54), 6020u);
    // The data image starts at the next multiple of 16 after the code. The outer remainder turns a
    // padding of 16 into 0: 91200 divides evenly, so nothing is added here, while a size of 91201
    // would get 15 bytes.
    EXPECT_EQ(u32At(image, 50), u32At(image, 42) + 91200u + (16 - 91200u % 16) % 16);
    EXPECT_GE(image.size(), qsizetype(u32At(image, 50)) + 6020);
    // The name is stored with its length in front: the 8 at offset 28 counts the characters of
    // LONG.NAM, which begin at 29.
    EXPECT_EQ(image.at(28), char(8));
    EXPECT_EQ(image.mid(29, 8), QByteArray("LONG.NAM"));
}

TEST(LabModuleHeaders, WithoutSizesTakeBelievableOnesFromTheName)
{
    const struct
    {
        const char *name;
        std::uint32_t type;
        // Whether the type gets a data image at all. Host adapter and custom device modules are
        // expected with a data size of exactly 0, the other two with something above it.
        bool data;
    } cases[] = {{"MONITOR.NLM", lab::server::ModuleTypeNlm, true},
                 {"CE100B.LAN", lab::server::ModuleTypeLanDriver, true},
                 {"IDEATA.HAM", lab::server::ModuleTypeHostAdapter, false},
                 {"IDEHD.CDM", lab::server::ModuleTypeCustomDevice, false}};
    for (const auto &c : cases) {
        const QByteArray image =
            lab::server::moduleImage(header(c.name, "Sized by its name", 0, c.type));
        const std::uint32_t code = u32At(image, lab::server::ModuleCodeSizeOffset);
        const std::uint32_t data = u32At(image, lab::server::ModuleDataSizeOffset);
        EXPECT_GE(code, 16u * 1024) << c.name;
        EXPECT_LE(code, 512u * 1024) << c.name;
        EXPECT_EQ(data > 0, c.data) << c.name;
        EXPECT_LE(data, 160u * 1024) << c.name;
        EXPECT_GE(image.size(), qsizetype(code + data)) << c.name;
        // The same name with another description has to give the same sizes, so they depend on the
        // name and not on the rest of the header. A module file written again keeps its figures.
        const QByteArray again =
            lab::server::moduleImage(header(c.name, "Again, with another description", 0, c.type));
        EXPECT_EQ(u32At(again, 46), code) << c.name;
        EXPECT_EQ(u32At(again, 54), data) << c.name;
    }
    // One different letter is enough to change the code size, so a list of modules does not show
    // the same figure throughout.
    EXPECT_NE(u32At(lab::server::moduleImage(header("A.NLM", "")), 46),
              u32At(lab::server::moduleImage(header("B.NLM", "")), 46));
}

// Headers as labs wrote them before module files had their fixed header: signature, name,
// description, version, then filler, or the lab's block (copyright, type, date, flags).
QByteArray olderImage(const QByteArray &name, const QByteArray &description,
                      const QByteArray &copyright = {}, std::uint32_t flags = 0)
{
    // The signature is 24 bytes long, 23 characters and the closing 0x1A. The cuts in the test of
    // shortened headers count from there.
    QByteArray image("NetWare Loadable Module\x1A");
    // One byte holds the length, so a name or description passed in must stay below 256
    // characters.
    image.append(char(name.size())).append(name);
    image.append(char(description.size())).append(description);
    for (std::uint32_t v : {3u, 0u, 1u})
        image.append(nwc::ByteWriter().u32(v).data());
    if (!copyright.isEmpty()) {
        nwc::ByteWriter block;
        block.text8(copyright)
            .u32(lab::server::ModuleTypeLanDriver)
            .u16(1998)
            .u8(6)
            .u8(2)
            .u32(flags);
        // Eight bytes of mark, then the block behind a 16-bit length, so a reader can tell where
        // the block ends before it looks inside.
        image.append(nwc::ByteWriter().bytes("NWLXINFO").text16(block.data()).data());
    }
    // Filler that is the same on each run: the first bytes are 7, 138 and 13. It follows the
    // version directly when there is no block, so a reader must not mistake it for one.
    for (int i = 0; i < 4000; ++i)
        image.append(char((i * 131 + 7) & 0xFF));
    return image;
}

TEST(LabModuleHeaders, OfOlderLabsStillReadWithTheirTypeFromTheExtension)
{
    const auto read = lab::server::readModuleHeader(olderImage("E100.LAN", "Ethernet"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->description, QStringLiteral("Ethernet"));
    EXPECT_EQ(read->majorVersion, 3u);
    EXPECT_EQ(read->revision, 1u);
    EXPECT_EQ(read->type, std::uint32_t(lab::server::ModuleTypeLanDriver));
    EXPECT_TRUE(read->copyright.isEmpty());
    EXPECT_FALSE(read->date.isValid());
    EXPECT_EQ(read->codeImageSize, 0u);

    const auto withBlock = lab::server::readModuleHeader(
        olderImage("E100.LAN", "Ethernet", "(C) 1998 Kestrel", lab::server::ModuleRefusesUnload));
    ASSERT_TRUE(withBlock);
    EXPECT_EQ(withBlock->copyright, QStringLiteral("(C) 1998 Kestrel"));
    EXPECT_EQ(withBlock->date, QDate(1998, 6, 2));
    EXPECT_EQ(withBlock->flags, lab::server::ModuleRefusesUnload);
}

TEST(LabModuleHeaders, CutShortOrForeignAreNoHeaders)
{
    const QByteArray good = lab::server::moduleImage(header("X.NLM", "Something"));
    // Where each part of the header ends: the fixed part, the description, the lab's block.
    const qsizetype fixedEnd = 130;
    // One length byte, the 9 characters of "Something" and 1 byte after them: 130 + 11 = 141. The
    // block's mark and length take 10 more, so its contents start at 151. Changing the description
    // above means changing the 9.
    const qsizetype descriptionEnd = fixedEnd + 1 + 9 + 1;
    const qsizetype blockStart = descriptionEnd + 8 + 2;
    // The cuts fall at the ends and in the middle of the parts. For example 129 lacks one byte of
    // the fixed part, 140 one byte of the description, 150 half of the block's length, and 156
    // stops five bytes into the block.
    for (const qsizetype cut :
         {qsizetype(0), qsizetype(10), qsizetype(24), qsizetype(40), qsizetype(50), fixedEnd - 1,
          descriptionEnd - 1, blockStart - 1, blockStart + 5})
        EXPECT_FALSE(lab::server::readModuleHeader(good.left(cut))) << cut;
    QByteArray foreign = good;
    foreign[0] = 'M';
    EXPECT_FALSE(lab::server::readModuleHeader(foreign));
    // A block that claims more than the file holds.
    QByteArray claims = good.left(blockStart + 3);
    // The byte at 149 is the first of the block's 16-bit length. Set to 0xFF it makes the length
    // at least 255 in either byte order, while the file has just 3 bytes left.
    claims[blockStart - 2] = char(0xFF);
    EXPECT_FALSE(lab::server::readModuleHeader(claims));

    // An older lab's file, cut short in its name, its version or its block.
    const QByteArray older = olderImage("E100.LAN", "Ethernet", "(C) 1998 Kestrel");
    // 28 ends after three letters of the name. The second sum is 53, one byte short of the 12-byte
    // version that ends at 54; the third is 68, four bytes into the block.
    for (const qsizetype cut : {qsizetype(28), qsizetype(24 + 1 + 8 + 1 + 8 + 11),
                                qsizetype(24 + 1 + 8 + 1 + 8 + 12 + 8 + 2 + 4)})
        EXPECT_FALSE(lab::server::readModuleHeader(older.left(cut))) << cut;
}

TEST(LabModuleHeaders, OfOlderLabsStillLoad)
{
    ModuleWorld w;
    w.moduleFile("FS1", "OLDNIC.LAN", olderImage("OLDNIC.LAN", "Older NIC"));
    w.moduleFile("FS1", "OLDNIC2.LAN",
                 olderImage("OLDNIC2.LAN", "Older NIC", "(C) 1998 Kestrel",
                            lab::server::ModuleRefusesUnload));
    // The bare name has to find a file that ends in LAN, and the header of the older form has to
    // be accepted by the load itself, not just by the reader.
    ASSERT_EQ(w.sm().loadModule(w.admin, "OLDNIC"), Success);
    ASSERT_EQ(w.sm().loadModule(w.admin, "OLDNIC2"), Success);
    const QList<lab::server::modules::Module> table = w.moduleTable("FS1");
    ASSERT_EQ(table.size(), 2);
    EXPECT_EQ(table[0].description, QStringLiteral("Older NIC"));
    EXPECT_EQ(table[0].type, std::uint32_t(lab::server::ModuleTypeLanDriver));
    EXPECT_EQ(table[1].copyright, QStringLiteral("(C) 1998 Kestrel"));
    // The flag from the older file's block reached the table, as it still stops the unload.
    EXPECT_EQ(w.sm().unloadModule(w.admin, "OLDNIC2"), ModuleUnloadRefused);
}

// One command line and what it must lead to. A null loadedAs means the load must fail and leave
// the table empty; otherwise the table must hold exactly that module with those arguments.
struct Load
{
    const char *commandLine;
    nwc::Completion expected;
    const char *loadedAs = nullptr; // the file name the table shows
    const char *arguments = "";
};

// GoogleTest finds this overload by the argument's type and uses it to show a parameter. Without
// it the struct would be printed as raw bytes, pointers included.
void PrintTo(const Load &l, std::ostream *os)
{
    labtest::printPlain(os, {l.commandLine});
}

class LabConsoleLoad : public testing::TestWithParam<Load>
{
};

TEST_P(LabConsoleLoad, FindsTheFileAsTheServerDoesOrChangesNothing)
{
    ModuleWorld w;
    const Load &l = GetParam();
    EXPECT_EQ(w.sm().loadModule(w.admin, labtest::oem(l.commandLine)), l.expected);
    const QList<lab::server::modules::Module> table = w.moduleTable("FS1");
    // A failed load must leave no half-made row behind, so the table is checked here too and not
    // only the code.
    if (!l.loadedAs) {
        EXPECT_TRUE(table.isEmpty());
        return;
    }
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].fileName, QString::fromLatin1(l.loadedAs));
    EXPECT_EQ(table[0].arguments, QString::fromLatin1(l.arguments));
}

// Bare names are tried with an extension and along the search paths: TOOL comes from SYS:PUBLIC,
// DOSMOD from the DOS folder, NE2000 as a LAN file. Blanks around the arguments go, so "  -p  " is
// kept as "-p". SYS:SYSTEM names a folder and counts as not found. ZP5LIB fails because its
// library is not loaded, which ZP5LIB0 does without.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, LabConsoleLoad,
    testing::Values(Load{"MONITOR", Success, "MONITOR.NLM"},
                    Load{"monitor.nlm  -p  ", Success, "MONITOR.NLM", "-p"},
                    Load{"sys:system\\Monitor", Success, "MONITOR.NLM"},
                    Load{"NE2000 PORT=300 INT=5", Success, "NE2000.LAN", "PORT=300 INT=5"},
                    Load{"TOOL", Success, "TOOL.NLM"}, Load{"DOSMOD", Success, "DOSMOD.NLM"},
                    Load{"C:\\NWSERVER\\DOSMOD.NLM", Success, "DOSMOD.NLM"},
                    Load{"SYS:HIDDEN\\HIDDEN.NLM", Success, "HIDDEN.NLM"},
                    Load{"HIDDEN", ModuleNotFound}, Load{"NOSUCH", ModuleNotFound},
                    Load{"SYS:SYSTEM", ModuleNotFound}, Load{"", ModuleNotFound},
                    Load{"JUNK", ModuleLoadFailed}, Load{"BROKEN", ModuleLoadFailed},
                    Load{"ZP5LIB", ModuleLoadFailed}, Load{"ZP5LIB0", Success, "ZP5LIB0.NLM"}));

TEST(LabConsoleModules, LoadAgainIsRefusedAndTheLibraryAgentNeedsItsLibrary)
{
    ModuleWorld w;
    EXPECT_EQ(w.sm().loadModule(w.admin, "MONITOR"), Success);
    // The full path names the module that the bare name loaded, so a different spelling does not
    // get a second copy into the table.
    EXPECT_EQ(w.sm().loadModule(w.admin, "SYS:SYSTEM\\MONITOR.NLM"), ModuleAlreadyLoaded);
    EXPECT_EQ(w.sm().loadModule(w.admin, "ZP5LIB"), ModuleLoadFailed);
    EXPECT_EQ(w.sm().loadModule(w.admin, "CALNLM32"), Success);
    EXPECT_EQ(w.sm().loadModule(w.admin, "ZP5LIB"), Success);
    // The library stays while the agent runs on it.
    EXPECT_EQ(w.sm().unloadModule(w.admin, "CALNLM32"), ModuleUnloadRefused);
    // The order matters: the agent has to go first, and the same unload of the library that was
    // refused a moment ago then succeeds.
    EXPECT_EQ(w.sm().unloadModule(w.admin, "ZP5LIB.NLM"), Success);
    EXPECT_EQ(w.sm().unloadModule(w.admin, "CALNLM32"), Success);
    EXPECT_EQ(w.loaded(), QStringList{QStringLiteral("MONITOR.NLM")});
}

struct Unload
{
    const char *name;
    nwc::Completion expected;
    // The complete table after the call, in load order, so a refused or failed unload is also
    // checked for having removed nothing.
    QStringList after;
};

void PrintTo(const Unload &u, std::ostream *os)
{
    labtest::printPlain(os, {u.name});
}

class LabConsoleUnload : public testing::TestWithParam<Unload>
{
};

TEST_P(LabConsoleUnload, TakesTheModuleByNameUnlessItRefuses)
{
    ModuleWorld w;
    // The order of these loads fixes the order of the expected lists, AllThree among them.
    for (const char *line : {"SERVER", "NE2000", "MONITOR"})
        w.loadAtConsole("FS1", QString::fromLatin1(line));
    const Unload &u = GetParam();
    EXPECT_EQ(w.sm().unloadModule(w.admin, labtest::oem(u.name)), u.expected);
    EXPECT_EQ(w.loaded(), u.after);
}

const QStringList AllThree{QStringLiteral("SERVER.NLM"), QStringLiteral("NE2000.LAN"),
                           QStringLiteral("MONITOR.NLM")};

// An extension in the name has to match: NE2000 unloads the LAN driver, but NE2000.NLM names a
// module that is not there. TOOL has a file on a search path and is still not loaded, so the
// unload goes by the table and not by the disk.
INSTANTIATE_TEST_SUITE_P(
    Names, LabConsoleUnload,
    testing::Values(
        Unload{"MONITOR", Success, {QStringLiteral("SERVER.NLM"), QStringLiteral("NE2000.LAN")}},
        Unload{"sys:system\\monitor.nlm",
               Success,
               {QStringLiteral("SERVER.NLM"), QStringLiteral("NE2000.LAN")}},
        Unload{"NE2000", Success, {QStringLiteral("SERVER.NLM"), QStringLiteral("MONITOR.NLM")}},
        Unload{"SERVER.NLM", ModuleUnloadRefused, AllThree},
        Unload{"NE2000.NLM", ModuleNotLoaded, AllThree}, Unload{"TOOL", ModuleNotLoaded, AllThree},
        Unload{"", ModuleNotLoaded, AllThree}));

TEST(LabConsoleModules, NumbersCountUpAndAreNeverGivenTwice)
{
    ModuleWorld w;
    for (const char *line : {"SERVER", "MONITOR", "NE2000"})
        ASSERT_EQ(w.sm().loadModule(w.admin, line), Success);
    ASSERT_EQ(w.sm().unloadModule(w.admin, "NE2000"), Success);
    ASSERT_EQ(w.sm().unloadModule(w.admin, "MONITOR"), Success);
    // Another program loads the next one: the numbers live with the server, not the program.
    auto other = lab::network::open(w.folder());
    ASSERT_EQ(other->loadAtConsole(QStringLiteral("FS1"), QStringLiteral("MONITOR")), Success);
    ASSERT_EQ(w.sm().loadModule(w.admin, "TOOL"), Success);
    QList<std::uint32_t> numbers;
    for (const lab::server::modules::Module &m : w.moduleTable("FS1"))
        numbers.append(m.number);
    // The first three loads took 1, 2 and 3, and the unloads freed 2 and 3. MONITOR, loaded
    // through the other lab, gets 4 and TOOL gets 5, so a number kept by a client cannot come to
    // mean another module.
    EXPECT_EQ(numbers, (QList<std::uint32_t>{1, 4, 5}));
}

TEST(LabConsoleModules, InformationIsWhatTheHeaderSaid)
{
    ModuleWorld w;
    // Moves the clock away from the world's start, so that a load time taken from the start
    // instead of the moment of loading would differ by 7200 seconds.
    w.clock().advance(std::chrono::hours(2));
    ASSERT_EQ(w.sm().loadModule(w.admin, "NE2000 PORT=300"), Success);
    const lab::server::modules::Module m = w.moduleTable("FS1").value(0);
    EXPECT_EQ(m.loadTime, LabWorld::startTime().addSecs(7200));

    nwc::ModuleInfo info;
    ASSERT_EQ(w.sm().getModuleInfo(w.admin, m.number, info), Success);
    EXPECT_EQ(info.fileName, QByteArray("NE2000.LAN"));
    EXPECT_EQ(info.name, QByteArray("NE2000 Driver"));
    EXPECT_EQ(info.copyright, QByteArray("(C) Copyright 1999 Test Makers"));
    EXPECT_EQ(info.number, m.number);
    EXPECT_EQ(info.type, std::uint32_t(lab::server::ModuleTypeLanDriver));
    EXPECT_EQ((std::array{info.majorVersion, info.minorVersion, info.revision}),
              (std::array<std::uint32_t, 3>{4, 11, 2}));
    EXPECT_EQ((std::array{info.year, info.month, info.day}),
              (std::array<std::uint32_t, 3>{1999, 7, 30}));
    EXPECT_EQ(w.sm().getModuleInfo(w.admin, m.number + 1, info), NoSuchObject);
}

TEST(LabConsoleModules, AnAgentsCopyWithoutAHeaderRunsAsItsClassSaysAndRegistersItsExtension)
{
    ModuleWorld w;
    // What the setup program ships: bytes the lab does not look into.
    w.moduleFile("FS1", lab::agents::Std3OldFileName, "opaque agent bytes");
    ASSERT_EQ(w.sm().loadModule(w.admin, "ZP5LIB0"), Success);
    const lab::server::modules::Module m = w.moduleTable("FS1").value(0);
    EXPECT_EQ(m.description, lab::agents::std3OldModuleClass().description);
    // The extension is looked up while the module runs and again after the unload: loading
    // registers it, and unloading must take it away.
    nwc::NcpExtensionInfo info;
    EXPECT_EQ(w.client().ncpExtensions().getExtensionInfoByName(w.admin, "ORVEK:STD3", info),
              Success);
    ASSERT_EQ(w.sm().unloadModule(w.admin, "ZP5LIB0"), Success);
    EXPECT_EQ(w.client().ncpExtensions().getExtensionInfoByName(w.admin, "ORVEK:STD3", info),
              NoSuchExtension);
}

// A lab whose agents were loaded before the module table knew more than their names: its
// modules keep running, numbered, with what their class says of them, and the next load takes
// the next number.
TEST(LabConsoleModules, AnOlderLabsLoadedAgentsJoinTheTable)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The schema stops at step 4, and the row for the module gives just an id, its server, a
        // file name and a time. Opening the lab has to fill in the rest: the old id 7 becomes the
        // module's number, and description and version come from the agent's class.
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 4);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'FS1', ?, 5, 0, 1, 100, 285212672)",
                 lab::db::nameKey(QStringLiteral("FS1")))
            .run();
        db.exec("INSERT INTO loaded_modules (id, server_id, file_name, load_time) "
                "VALUES (7, 1, 'ZP5CS.NLM', 0)");
    }
    auto older = lab::network::open(dir.path());
    const QList<lab::server::modules::Module> table = older->moduleTable(QStringLiteral("FS1"));
    ASSERT_EQ(table.size(), 1);
    EXPECT_EQ(table[0].number, 7u);
    EXPECT_EQ(table[0].description, lab::agents::cs3ModuleClass().description);
    EXPECT_EQ(table[0].majorVersion, 3u);
    // The older lab stored no search path, yet it must come up with SYS:SYSTEM. The load of
    // MONITOR by its file name below relies on that.
    ASSERT_EQ(older->searchPaths(QStringLiteral("FS1")).size(), 1);
    EXPECT_EQ(older->searchPaths(QStringLiteral("FS1"))[0].path, QStringLiteral("SYS:SYSTEM"));

    older->placeModuleFile(QStringLiteral("FS1"), QStringLiteral("MONITOR.NLM"),
                           lab::server::moduleImage(header("MONITOR.NLM", "Monitor")),
                           LabWorld::startTime());
    ASSERT_EQ(older->loadAtConsole(QStringLiteral("FS1"), QStringLiteral("MONITOR")), Success);
    // One more than the 7 carried over, so the numbering goes on from the older row instead of
    // starting at 1.
    EXPECT_EQ(older->moduleTable(QStringLiteral("FS1")).value(1).number, 8u);
}

// As the workstation walks the list: pages from 0 on, at most 128 taken from each, the next
// page 128 further on while a page holds that many.
QList<std::uint32_t> walkPages(ModuleWorld &w, QList<std::uint32_t> *starts)
{
    QList<std::uint32_t> numbers;
    // With 300 modules the starts are 0, 128 and 256, and the 44 numbers of the last page end the
    // walk. Were the total a multiple of 128, the last full page would lead to one more call,
    // whose refusal ends the loop instead.
    for (std::uint32_t start = 0;; start += 128) {
        nwc::LoadedModulePage page;
        if (w.sm().getLoadedModuleList(w.admin, start, page) != Success)
            break;
        // Noted after the call has succeeded, so the list holds the starts that were answered and
        // not a last refused one.
        starts->append(start);
        EXPECT_EQ(page.totalModules, 300u);
        EXPECT_LE(page.moduleNumbers.size(), nwc::MaxModulesPerPage);
        // A page may hold more than 128 numbers. Taking them whole while stepping by 128 would
        // bring the rest in again with the next page.
        numbers += page.moduleNumbers.mid(0, 128);
        if (page.moduleNumbers.size() < 128)
            break;
    }
    return numbers;
}

TEST(LabConsoleModules, ThreeHundredModulesComeInPagesThatMeetWithoutGapOrOverlap)
{
    ModuleWorld w;
    // The file names run from M000.NLM to M299.NLM, while the headers all say M.NLM. The 300 loads
    // succeed because a module is told apart by its file name, not by the name in its header.
    w.build([&](lab::network::Builder &b) {
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("M%1.NLM").arg(i, 3, 10, QLatin1Char('0'));
            b.module("FS1", name, header("M.NLM", "Many"));
            b.loadAtConsole("FS1", name);
        }
    });
    QList<std::uint32_t> starts;
    const QList<std::uint32_t> numbers = walkPages(w, &starts);
    EXPECT_EQ(starts, (QList<std::uint32_t>{0, 128, 256}));
    QList<std::uint32_t> expected;
    for (const lab::server::modules::Module &m : w.moduleTable("FS1"))
        expected.append(m.number);
    EXPECT_EQ(numbers, expected);

    // A page holds what fits from its start on; the workstation takes only the front of it.
    nwc::LoadedModulePage page;
    ASSERT_EQ(w.sm().getLoadedModuleList(w.admin, 0, page), Success);
    // The page from 0 already holds the 300 numbers, which is why the walk has to cut it at 128
    // for its pages to meet.
    EXPECT_EQ(page.moduleNumbers, expected);
    ASSERT_EQ(w.sm().getLoadedModuleList(w.admin, 256, page), Success);
    EXPECT_EQ(page.moduleNumbers, expected.mid(256));
    // A start equal to the count is refused here, though an empty table answers a start of 0 with
    // Success.
    EXPECT_EQ(w.sm().getLoadedModuleList(w.admin, 300, page), InvalidParameter);
}

TEST(LabConsoleModules, AnEmptyTableIsOneEmptyPage)
{
    ModuleWorld w;
    nwc::LoadedModulePage page;
    // A leftover from an earlier call: the answer has to clear the list and not merely leave it
    // untouched.
    page.moduleNumbers = {7};
    ASSERT_EQ(w.sm().getLoadedModuleList(w.admin, 0, page), Success);
    EXPECT_EQ(page.totalModules, 0u);
    EXPECT_TRUE(page.moduleNumbers.isEmpty());
}

struct Refused
{
    const char *call;
    // The call under test, with its arguments fixed, so one test body can run calls of different
    // shapes against the same connection.
    std::function<nwc::Completion(nwc::ServerManagement &, nwc::ConnHandle)> act;
};

void PrintTo(const Refused &r, std::ostream *os)
{
    *os << r.call;
}

class LabConsoleRights : public testing::TestWithParam<Refused>
{
};

TEST_P(LabConsoleRights, AreTheConsoleOperatorsAlone)
{
    ModuleWorld w;
    w.loadAtConsole("FS1", "MONITOR");
    const Refused &r = GetParam();
    // The connection logged in again as BOB, then logged out.
    w.login("FS1", "CN=BOB.O=ORVEK", "pw");
    // The handle is the one made for ADMIN, but the rights are those of whoever is logged in on
    // the connection at the moment of the call.
    EXPECT_EQ(r.act(w.sm(), w.admin), NoConsoleRights);
    w.lab().logout(w.adminRef);
    EXPECT_EQ(r.act(w.sm(), w.admin), NoConsoleRights);
    // MONITOR still being alone in the table covers both directions: NE2000 was not loaded and
    // MONITOR was not unloaded. The empty console shows that a refused call does not leave a line
    // there either.
    EXPECT_EQ(w.loaded(), QStringList{QStringLiteral("MONITOR.NLM")});
    EXPECT_TRUE(w.consoleLines("FS1").isEmpty());
}

// The calls name things that would work for an operator: MONITOR is loaded and, as the first
// module, has number 1. The refusal therefore comes from the rights and not from a module that is
// missing.
INSTANTIATE_TEST_SUITE_P(
    Calls, LabConsoleRights,
    testing::Values(
        Refused{"getLoadedModuleList",
                [](nwc::ServerManagement &sm, nwc::ConnHandle h) {
                    nwc::LoadedModulePage page;
                    return sm.getLoadedModuleList(h, 0, page);
                }},
        Refused{"getModuleInfo",
                [](nwc::ServerManagement &sm, nwc::ConnHandle h) {
                    nwc::ModuleInfo info;
                    return sm.getModuleInfo(h, 1, info);
                }},
        Refused{"loadModule", [](nwc::ServerManagement &sm,
                                 nwc::ConnHandle h) { return sm.loadModule(h, "NE2000"); }},
        Refused{"unloadModule", [](nwc::ServerManagement &sm,
                                   nwc::ConnHandle h) { return sm.unloadModule(h, "MONITOR"); }},
        Refused{"runNcfFile", [](nwc::ServerManagement &sm,
                                 nwc::ConnHandle h) { return sm.runNcfFile(h, "AUTOEXEC.NCF"); }},
        Refused{"getModuleResourceTags", [](nwc::ServerManagement &sm, nwc::ConnHandle h) {
                    nwc::ResourceTagPage page;
                    return sm.getModuleResourceTags(h, 1, 0, page);
                }}));

TEST(LabConsoleModules, CallsGoThroughTheInstrumentation)
{
    ModuleWorld w;
    // The set failure is used up by one call: the first load returns it without touching the
    // table, the second goes through. Both are counted, which makes the 2 below.
    w.calls().failOn("loadModule", ServerBusy);
    EXPECT_EQ(w.sm().loadModule(w.admin, "MONITOR"), ServerBusy);
    EXPECT_TRUE(w.loaded().isEmpty());
    EXPECT_EQ(w.sm().loadModule(w.admin, "MONITOR"), Success);
    EXPECT_EQ(w.calls().count("loadModule"), 2);
    EXPECT_EQ(w.sm().unloadModule(0x7777, "MONITOR"), InvalidConnection);
    w.calls().failOn("getModuleResourceTags", ServerBusy);
    nwc::ResourceTagPage page;
    EXPECT_EQ(w.sm().getModuleResourceTags(w.admin, 1, 0, page), ServerBusy);
    EXPECT_EQ(w.sm().getModuleResourceTags(w.admin, 1, 0, page), Success);
}

struct TagEntry
{
    std::uint32_t number = 0;
    std::uint32_t count = 0;
    QByteArray description;
};

// The entries of a page as a reader walks them, none beyond the page's bytes.
QList<TagEntry> entriesOf(const nwc::ResourceTagPage &page)
{
    QList<TagEntry> list;
    nwc::ByteReader in(page.entries);
    while (in.ok() && !in.atEnd()) {
        // An entry is three 32-bit numbers and a text closed by a zero byte, so it takes 13 bytes
        // plus the text. The second number is read past, as no check here uses it.
        TagEntry e;
        e.number = in.u32();
        in.u32();
        e.count = in.u32();
        e.description = in.zeroTerminated();
        // A read past the end turns the reader bad, so an entry that was cut off is not added to
        // the list.
        if (in.ok())
            list.append(e);
    }
    EXPECT_TRUE(in.atEnd()) << "an entry cut by the page's end";
    return list;
}

TEST(LabModuleResources, ComeInPagesOfWholeEntriesThatMeetWithoutGap)
{
    ModuleWorld w;
    w.loadAtConsole("FS1", "SERVER");
    const std::uint32_t server = w.moduleTable("FS1").value(0).number;
    QList<TagEntry> all;
    int pages = 0;
    std::uint32_t total = 0;
    // The limit of ten pages keeps a server that never reaches its total from holding the test in
    // an endless loop. The start moves on by the number of tags received, which is why a page
    // without tags stops the test below.
    for (std::uint32_t start = 0; pages < 10; ++pages) {
        nwc::ResourceTagPage page;
        ASSERT_EQ(w.sm().getModuleResourceTags(w.admin, server, start, page), Success);
        const QList<TagEntry> entries = entriesOf(page);
        EXPECT_EQ(entries.size(), qsizetype(page.tagsInPage));
        EXPECT_LE(page.entries.size(), nwc::ResourceTagPageBytes);
        if (start > 0) {
            EXPECT_EQ(page.totalTags, total);
        }
        total = page.totalTags;
        ASSERT_GT(page.tagsInPage, 0u);
        all += entries;
        start += page.tagsInPage;
        if (start >= total) {
            // Leaving by break skips the loop's own increment, so the last page is counted here.
            ++pages;
            break;
        }
        // The page took as many as it could: the next entry would not have fitted.
        nwc::ResourceTagPage next;
        ASSERT_EQ(w.sm().getModuleResourceTags(w.admin, server, start, next), Success);
        // 13 bytes are what an entry takes besides its text, so a description of 20 characters
        // needs 33. The first entry of the next page, added to this one, must exceed the limit;
        // otherwise the page was closed too early.
        EXPECT_GT(page.entries.size() + 13 + entriesOf(next).value(0).description.size(),
                  nwc::ResourceTagPageBytes);
    }
    EXPECT_GE(pages, 2);
    ASSERT_EQ(all.size(), qsizetype(total));
    QSet<std::uint32_t> numbers;
    QSet<qsizetype> lengths;
    int memory = 0;
    for (const TagEntry &e : all) {
        numbers.insert(e.number);
        lengths.insert(e.description.size());
        memory += e.description.contains("Memory") ? 1 : 0;
    }
    // Different numbers throughout mean that no tag came twice across the pages. The lengths and
    // the memory tags below make sure the list is varied enough to test the paging with uneven
    // entries.
    EXPECT_EQ(numbers.size(), all.size());
    EXPECT_GE(lengths.size(), 5);
    EXPECT_GE(memory, 3);

    // At or past the end: a page without entries, still saying how many there are.
    for (const std::uint32_t start : {total, total + 5}) {
        nwc::ResourceTagPage page;
        // Set to a wrong value first, so the 0 below must have been written by the call. Unlike
        // the module list, a start past the end is no error here.
        page.tagsInPage = 9;
        ASSERT_EQ(w.sm().getModuleResourceTags(w.admin, server, start, page), Success);
        EXPECT_EQ(page.tagsInPage, 0u);
        EXPECT_TRUE(page.entries.isEmpty());
        EXPECT_EQ(page.totalTags, total);
    }
    nwc::ResourceTagPage page;
    EXPECT_EQ(w.sm().getModuleResourceTags(w.admin, server + 1, 0, page), NoSuchObject);
}

// The count of the first entry whose description is the text.
std::optional<std::uint32_t> tagCount(ModuleWorld &w, std::uint32_t module, const char *text)
{
    nwc::ResourceTagPage page;
    // Steps by the size of the page just read. The walk ends with no value when a call fails or
    // when a page without tags marks the end of the list.
    for (std::uint32_t start = 0;; start += page.tagsInPage) {
        if (w.sm().getModuleResourceTags(w.admin, module, start, page) != Success ||
            page.tagsInPage == 0)
            return std::nullopt;
        for (const TagEntry &e : entriesOf(page))
            if (e.description == text)
                return e.count;
    }
}

TEST(LabModuleResources, MemoryMovesWithTheClockAndWithTheServersConnections)
{
    ModuleWorld w;
    w.loadAtConsole("FS1", "SERVER");
    const std::uint32_t server = w.moduleTable("FS1").value(0).number;
    // Takes the two memory figures together, one from the resource tags and one from the module's
    // information, so both can be compared at the same clock time.
    const auto figures = [&] {
        nwc::ModuleInfo info;
        EXPECT_EQ(w.sm().getModuleInfo(w.admin, server, info), Success);
        return std::pair{tagCount(w, server, "Alloc Memory (Bytes)").value_or(0),
                         info.allocAvailableBytes};
    };
    const auto first = figures();
    EXPECT_GT(first.first, 0u);
    EXPECT_GT(first.second, 0u);
    EXPECT_EQ(figures(), first) << "read twice at one moment";

    w.clock().advance(std::chrono::seconds(30));
    const auto later = figures();
    EXPECT_NE(later.first, first.first);
    EXPECT_NE(later.second, first.second);

    // Taken after the clock has moved and just before the stations are added, so the growth by 8
    // is one watchdog for each new connection.
    const std::optional<std::uint32_t> watchdogs = tagCount(w, server, "Connection Watchdogs");
    w.build([](lab::network::Builder &b) {
        for (int i = 0; i < 8; ++i)
            b.station("FS1");
    });
    // The clock stands where it stood for the later figures, so the added memory is due to the
    // eight connections and not to time.
    EXPECT_GT(figures().first, later.first);
    EXPECT_EQ(tagCount(w, server, "Connection Watchdogs"), watchdogs.value_or(0) + 8);
}

// The default network's servers, as their module tables show them.
class LabDefaultModules : public testing::Test
{
protected:
    // The default network is built once and shared by the tests of this class, which therefore
    // must only read it. The test that loads and unloads modules makes a world of its own.
    static void SetUpTestSuite() { world = new LabWorld(LabWorld::DefaultNetwork); }
    static void TearDownTestSuite()
    {
        delete world;
        world = nullptr;
    }

    // Keyed by file name for quick lookups, which sorts the modules and loses their load order.
    // Use moduleTable directly where the order counts.
    static QMap<QString, lab::server::modules::Module> table(const char *server)
    {
        QMap<QString, lab::server::modules::Module> byName;
        for (const lab::server::modules::Module &m : world->moduleTable(server))
            byName.insert(m.fileName, m);
        return byName;
    }

    static LabWorld *world;
};

LabWorld *LabDefaultModules::world = nullptr;

TEST_F(LabDefaultModules, EveryModuleHasItsFileInSysSystemWithTheHeaderItShows)
{
    // Found elsewhere, or not at all, or damaged: see below.
    const QStringList elsewhere{QStringLiteral("JVM.NLM"), QStringLiteral("PRNAUDIT.NLM"),
                                QStringLiteral("UPSMON.NLM")};
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        const QList<lab::server::modules::Module> modules = world->moduleTable(server);
        EXPECT_GE(modules.size(), 7) << server;
        for (const lab::server::modules::Module &m : modules) {
            if (elsewhere.contains(m.fileName))
                continue;
            QFile file(world->volumeFolder(server, "SYS") + QStringLiteral("/SYSTEM/") +
                       m.fileName);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly))
                << server << ' ' << m.fileName.toStdString();
            // The first 1024 bytes are enough for the header, so the images behind it need not be
            // read.
            const auto h = lab::server::readModuleHeader(file.read(1024));
            ASSERT_TRUE(h) << m.fileName.toStdString();
            EXPECT_EQ(h->description, m.description) << m.fileName.toStdString();
            EXPECT_EQ(h->majorVersion, m.majorVersion) << m.fileName.toStdString();
            EXPECT_EQ(h->type, m.type) << m.fileName.toStdString();
            EXPECT_GT(h->codeImageSize, 16u * 1024) << m.fileName.toStdString();
        }
    }
}

TEST_F(LabDefaultModules, Fs1RunsModulesFromASecondSearchPathFromNoneAndOneWhoseFileWasDamaged)
{
    const auto fs1 = table("FS1");
    for (const char *file : {"JVM.NLM", "PRNAUDIT.NLM", "UPSMON.NLM", "OSPATCH.NLM"})
        EXPECT_TRUE(fs1.contains(QLatin1String(file))) << file;
    QStringList folders;
    for (const lab::server::console::SearchPath &p : world->searchPaths(QStringLiteral("FS1")))
        if (p.kind == lab::server::console::VolumePathKind)
            folders.append(p.path.toUpper());
    // At least 1 means the folder is on the list and not first. A missing folder gives -1 and
    // fails the same check.
    EXPECT_GE(folders.indexOf(QStringLiteral("SYS:JAVA\\BIN")), 1);
    const auto inFolder = [](const QString &folder, const char *file) {
        // Drops the four characters of "SYS:" and turns the separators, so SYS:JAVA\BIN becomes
        // JAVA/BIN below the volume's folder. A folder on another volume would not fit this.
        QString path = folder.mid(4);
        path.replace(u'\\', u'/');
        return QFile::exists(world->volumeFolder("FS1", "SYS") + u'/' + path + u'/' +
                             QLatin1String(file));
    };
    for (const QString &folder : folders) {
        EXPECT_EQ(inFolder(folder, "JVM.NLM"), folder == u"SYS:JAVA\\BIN") << folder.toStdString();
        EXPECT_FALSE(inFolder(folder, "PRNAUDIT.NLM")) << folder.toStdString();
    }
    // The file does exist, but the loop above has shown that it lies in none of the search
    // folders, so a load by its bare name cannot find it.
    EXPECT_TRUE(inFolder(QStringLiteral("SYS:ETC\\MODS"), "PRNAUDIT.NLM"));
    QFile upsmon(world->volumeFolder("FS1", "SYS") + QStringLiteral("/SYSTEM/UPSMON.NLM"));
    ASSERT_TRUE(upsmon.open(QIODevice::ReadOnly));
    // The damaged file ends before its data size field is complete, so the reader must reject it.
    // The table still shows the module, as it was loaded from the file when that was whole.
    EXPECT_LT(upsmon.size(), lab::server::ModuleDataSizeOffset + 4);
    EXPECT_FALSE(lab::server::readModuleHeader(upsmon.readAll()));
}

TEST_F(LabDefaultModules, HoldTheOperatingSystemDriversLibrariesAndOnFs1TheAgentsAndAPatch)
{
    const auto fs1 = table("FS1");
    const struct
    {
        const char *file;
        std::uint32_t type;
    } expected[] = {{"SERVER.NLM", lab::server::ModuleTypeOs},
                    {"LONG.NAM", lab::server::ModuleTypeNameSpace},
                    {"CE100B.LAN", lab::server::ModuleTypeLanDriver},
                    {"IDEATA.HAM", lab::server::ModuleTypeHostAdapter},
                    {"IDEHD.CDM", lab::server::ModuleTypeCustomDevice}};
    for (const auto &e : expected) {
        ASSERT_TRUE(fs1.contains(QLatin1String(e.file))) << e.file;
        EXPECT_EQ(fs1.value(QLatin1String(e.file)).type, e.type) << e.file;
    }
    for (const char *file : {"CLIB.NLM", "DS.NLM", "CALNLM32.NLM", "MONITOR.NLM", "TCPIP.NLM",
                             "CONLOG.NLM", "REMOTE.NLM", "RSPX.NLM", "TIMESYNC.NLM", "ZP5LIB.NLM",
                             "ZP5CS.NLM", "ZP5RC.NLM", "LOADFX.NLM"})
        EXPECT_TRUE(fs1.contains(QLatin1String(file))) << file;

    const auto fs2 = table("FS2");
    EXPECT_TRUE(fs2.contains(QStringLiteral("CALNLM32.NLM")));
    EXPECT_FALSE(fs2.contains(QStringLiteral("ZP5LIB.NLM")));
    EXPECT_FALSE(table("LEGACY").contains(QStringLiteral("CALNLM32.NLM")));
}

TEST_F(LabDefaultModules, AgreeWithTheLoadLinesOfTheirNcfFiles)
{
    // Takes the first word after LOAD at the start of a line, in either case. Arguments are left
    // out, and a line that begins with anything else is passed over.
    static const QRegularExpression load(QStringLiteral("^LOAD\\s+(\\S+)"),
                                         QRegularExpression::MultilineOption |
                                             QRegularExpression::CaseInsensitiveOption);
    for (const char *server : {"FS1", "FS2", "LEGACY"}) {
        QFile autoexec(world->volumeFolder(server, "SYS") + QStringLiteral("/SYSTEM/AUTOEXEC.NCF"));
        ASSERT_TRUE(autoexec.open(QIODevice::ReadOnly));
        const QString text =
            QString::fromLatin1(autoexec.readAll()) +
            QString::fromLatin1(
                world->dosFileContents(server, QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"))
                    .value_or(QByteArray()));
        QStringList named;
        // Keeps what follows the last backslash or colon, so a line with SYS:JAVA\BIN\JVM gives
        // JVM. The extension is removed in the comparison below, as a load line may leave it out.
        for (auto it = load.globalMatch(text); it.hasNext();)
            named.append(it.next().captured(1).toUpper().section(
                QRegularExpression(QStringLiteral("[\\\\:]")), -1));
        ASSERT_FALSE(named.isEmpty()) << server;
        QStringList loaded;
        for (const lab::server::modules::Module &m : world->moduleTable(server))
            loaded.append(m.fileName.section(u'.', 0, 0));
        // Checked in one direction: what the files load must be in the table, while the table may
        // hold modules that no load line names.
        for (const QString &module : named)
            EXPECT_TRUE(loaded.contains(module.section(u'.', 0, 0)))
                << server << ' ' << module.toStdString();
    }
}

TEST_F(LabDefaultModules, KeepTheOperatingSystemAndStartTheDosPartitionsModule)
{
    // A separate world, as this test changes the module table and the shared one must stay as
    // built.
    LabWorld w(LabWorld::DefaultNetwork);
    const lab::server::WsConnection fs1 = w.lab().connections().first();
    ASSERT_EQ(fs1.server, QStringLiteral("FS1"));
    const nwc::ConnHandle h = w.handle(fs1.ref);
    nwc::ServerManagement &sm = w.client().serverManagement();
    const struct
    {
        const char *module;
        const char *why;
    } refusals[] = {
        {"SERVER.NLM", "Module SERVER.NLM cannot be unloaded: it is part of the operating system"},
        {"LONG.NAM", "Module LONG.NAM cannot be unloaded: mounted volumes use its name space"},
        {"CALNLM32", "Module CALNLM32.NLM cannot be unloaded: it is in use by ZP5LIB.NLM"}};
    for (const auto &r : refusals) {
        EXPECT_EQ(sm.unloadModule(h, r.module), ModuleUnloadRefused) << r.module;
        // The reason is the last line on the console, so it belongs to the unload just refused.
        // For CALNLM32 it gives the full file name, though the call used the bare one.
        EXPECT_EQ(w.consoleLines("FS1").value(w.consoleLines("FS1").size() - 1),
                  QLatin1String(r.why));
    }
    // The DOS partition's module starts, and goes again (its volume: DosPartitionVolumeTest).
    EXPECT_EQ(sm.loadModule(h, "DOSFAT.NSS"), Success);
    EXPECT_EQ(sm.unloadModule(h, "DOSFAT.NSS"), Success);
    EXPECT_EQ(sm.loadModule(h, "DSREPAIR"), Success);
    EXPECT_EQ(sm.unloadModule(h, "DSREPAIR"), Success);

    // Reloads by the bare name: the logger's file is on no search path, the UPS monitor's
    // file was damaged after it loaded.
    EXPECT_EQ(sm.unloadModule(h, "PRNAUDIT.NLM"), Success);
    EXPECT_EQ(sm.loadModule(h, "PRNAUDIT.NLM"), ModuleNotFound);
    EXPECT_EQ(sm.unloadModule(h, "UPSMON.NLM"), Success);
    EXPECT_EQ(sm.loadModule(h, "UPSMON.NLM"), ModuleLoadFailed);
    EXPECT_EQ(sm.loadModule(h, "JVM.NLM"), ModuleAlreadyLoaded);
}

} // namespace

/*
 * Gives module files the headers they carry on a server of a given major version, and brings three
 * servers up from their DOS partitions. Two kinds of table hold the content: module rows for each
 * server generation, and one partition row per server. defaultModuleImage picks a table by major
 * version, finds the row and turns it into a header for server::moduleImage. startDefaultServers
 * walks the partition rows, writes the files on C: and then loads in a fixed order: the operating
 * system, STARTUP.NCF, the system's own list, AUTOEXEC.NCF. The module files must be in place
 * before that start.
 */
#include "lab/network/DefaultConsoles.h"

#include "lab/network/Builder.h"
#include "lab/server/Module.h"
#include "lab/server/Servers.h"

namespace lab::network {

namespace {

using server::ModuleFailsToStart;
using server::ModuleRefusesUnload;

struct KnownModule
{
    const char *file;
    const char *description;
    std::uint32_t major, minor, revision;
    int year, month, day;
    std::uint32_t type = server::ModuleTypeNlm;
    std::uint32_t flags = 0;
    const char *copyright = nullptr; // the operating system's maker's when none
    // The images' sizes in KB where the file states them; 0: they follow from the name.
    std::uint32_t codeKB = 0;
    // Read only when codeKB is above 0, so a row that states one size has to state both.
    std::uint32_t dataKB = 0;
};

constexpr const char *Halla = "(C) Copyright 1999-2000 Halla Software Oy";

// What the modules of each generation of servers say of themselves. The operating system, its
// name space and the drivers of the disks that hold mounted volumes never unload; the volume
// repair utility gives up while its volumes are mounted, and the DOS partition's file system
// module of FS1, not loaded at start (so the console reaches C: through the agent), serves the
// partition as the volume DOSFAT_C once it is.
constexpr KnownModule NetWare5[] = {
    {"SERVER.NLM", "NetWare Server Operating System", 5, 0, 0, 1999, 8, 20, server::ModuleTypeOs,
     server::ModuleRefusesUnload, nullptr, 1884, 356},
    {"LOADFX.NLM", "NetWare 5 Loader Fixes (Support Pack 3)", 5, 0, 3, 1999, 11, 2},
    {"OSPATCH.NLM", "NetWare 5 Operating System Patch (Support Pack 3)", 5, 0, 3, 1999, 11, 2},
    {"IDEATA.HAM", "Novell IDE/ATA/ATAPI Host Adapter Module", 2, 10, 0, 1999, 6, 17,
     server::ModuleTypeHostAdapter, server::ModuleRefusesUnload},
    {"IDEHD.CDM", "Novell IDE Hard Drive Custom Device Module", 2, 1, 0, 1999, 6, 17,
     server::ModuleTypeCustomDevice, server::ModuleRefusesUnload},
    {"LONG.NAM", "NetWare OS/2 and Long Name Space Module", 5, 0, 0, 1999, 8, 20,
     server::ModuleTypeNameSpace, server::ModuleRefusesUnload},
    {"DS.NLM", "NetWare 5.00 Directory Services", 7, 47, 0, 1999, 10, 14, server::ModuleTypeNlm, 0,
     nullptr, 1290, 148},
    {"TIMESYNC.NLM", "NetWare Time Synchronization Services", 5, 9, 0, 1999, 8, 20},
    {"CLIB.NLM", "(Legacy) NetWare C Runtime Library", 5, 0, 7, 1999, 8, 20},
    {"CALNLM32.NLM", "NetWare NWCalls Runtime Library", 5, 3, 0, 1999, 8, 20},
    {"CE100B.LAN", "CE100B 10/100 TX PCI UTP Ethernet Driver", 4, 24, 0, 1998, 12, 3,
     server::ModuleTypeLanDriver, 0, "(C) Copyright 1998 Kestrel Network Devices"},
    {"TCPIP.NLM", "TCP/IP Protocol Stack", 5, 27, 0, 1999, 9, 3},
    {"CONLOG.NLM", "System Console Logger", 3, 0, 0, 1999, 8, 20},
    {"MONITOR.NLM", "NetWare Console Monitor", 5, 23, 0, 1999, 9, 3},
    {"REMOTE.NLM", "NetWare Remote Console", 4, 14, 0, 1999, 8, 20},
    {"RSPX.NLM", "NetWare Remote Console SPX Driver", 4, 12, 0, 1999, 8, 20},
    {"DSREPAIR.NLM", "NetWare 5.0 DS Repair", 5, 20, 0, 1999, 10, 14},
    {"NWCONFIG.NLM", "NetWare Configuration Utility", 5, 0, 0, 1999, 8, 20},
    {"SMDR.NLM", "SMS - Storage Data Requestor", 5, 0, 0, 1999, 8, 20},
    {"TSA500.NLM", "NetWare 5 Target Service Agent", 5, 0, 0, 1999, 8, 20},
    {"DOSFAT.NSS", "NSS DOS FAT Partition Semantic Module", 3, 0, 0, 1999, 8, 20,
     server::ModuleTypeNlm, server::ModuleMountsDosPartition},
    {"JVM.NLM", "Java Virtual Machine for NetWare", 1, 17, 0, 1999, 9, 30},
    {"PRNAUDIT.NLM", "Halla Print Audit Logger", 2, 4, 0, 2000, 3, 14, server::ModuleTypeNlm, 0,
     Halla},
    {"UPSMON.NLM", "Halla UPS Monitor and Shutdown Service", 3, 1, 2, 2000, 5, 8,
     server::ModuleTypeNlm, 0, Halla},
};

constexpr KnownModule NetWare4[] = {
    {"SERVER.NLM", "NetWare Server Operating System", 4, 11, 0, 1996, 8, 22, server::ModuleTypeOs,
     server::ModuleRefusesUnload, nullptr, 1432, 284},
    {"IDEATA.HAM", "Novell IDE/ATA Host Adapter Module", 1, 2, 0, 1996, 8, 1,
     server::ModuleTypeHostAdapter, server::ModuleRefusesUnload},
    {"IDEHD.CDM", "Novell IDE Hard Drive Custom Device Module", 1, 1, 0, 1996, 8, 1,
     server::ModuleTypeCustomDevice, server::ModuleRefusesUnload},
    {"LONG.NAM", "NetWare OS/2 and Long Name Space Module", 4, 11, 0, 1996, 8, 22,
     server::ModuleTypeNameSpace, server::ModuleRefusesUnload},
    {"DS.NLM", "NetWare 4.11 Directory Services", 5, 99, 1, 1997, 3, 10, server::ModuleTypeNlm, 0,
     nullptr, 846, 92},
    {"TIMESYNC.NLM", "NetWare Time Synchronization Services", 4, 15, 0, 1996, 8, 22},
    {"CLIB.NLM", "NetWare C Runtime Library", 4, 11, 0, 1996, 8, 22},
    {"CALNLM32.NLM", "NetWare NWCalls Runtime Library", 4, 11, 0, 1996, 8, 22},
    {"NE2000.LAN", "Novell NE2000 Ethernet Driver", 3, 31, 0, 1996, 6, 11,
     server::ModuleTypeLanDriver},
    {"TCPIP.NLM", "TCP/IP Protocol Stack", 3, 0, 0, 1996, 8, 22},
    {"CONLOG.NLM", "System Console Logger", 1, 3, 0, 1996, 8, 22},
    {"MONITOR.NLM", "NetWare Console Monitor", 4, 13, 0, 1996, 8, 22},
    {"REMOTE.NLM", "NetWare Remote Console", 4, 11, 0, 1996, 8, 22},
    {"RSPX.NLM", "NetWare Remote Console SPX Driver", 4, 11, 0, 1996, 8, 22},
    {"DSREPAIR.NLM", "NetWare 4.11 DS Repair", 4, 58, 0, 1997, 3, 10},
    {"INSTALL.NLM", "NetWare Server Installation", 4, 11, 0, 1996, 8, 22},
    {"SERVMAN.NLM", "NetWare Server Manager", 4, 11, 0, 1996, 8, 22},
    {"SMDR.NLM", "SMS - Storage Data Requestor", 4, 11, 0, 1996, 8, 22},
    {"TSA410.NLM", "NetWare 4.1 Target Service Agent", 4, 14, 0, 1996, 8, 22},
    {"VREPAIR.NLM", "NetWare Volume Repair Utility", 4, 11, 0, 1996, 8, 22, server::ModuleTypeNlm,
     server::ModuleFailsToStart},
};

// Serves any major version below 4, since defaultModuleImage falls through to it. It has no
// directory, time or name space modules, and accordingly the LEGACY partition below loads none.
constexpr KnownModule NetWare3[] = {
    {"SERVER.NLM", "NetWare Server Operating System", 3, 12, 0, 1993, 9, 1, server::ModuleTypeOs,
     server::ModuleRefusesUnload, nullptr, 712, 168},
    {"ISADISK.DSK", "NetWare 386 ISA Device Driver", 3, 12, 0, 1993, 9, 1,
     server::ModuleTypeDiskDriver, server::ModuleRefusesUnload},
    {"CLIB.NLM", "NetWare C Library", 3, 12, 7, 1993, 9, 1},
    {"NE2000.LAN", "Novell NE2000 Ethernet Driver", 3, 31, 0, 1993, 9, 1,
     server::ModuleTypeLanDriver},
    {"MONITOR.NLM", "NetWare 386 Monitor", 1, 75, 0, 1993, 9, 1},
    {"REMOTE.NLM", "NetWare 386 Remote Console", 3, 12, 0, 1993, 9, 1},
    {"RSPX.NLM", "NetWare 386 Remote Console SPX Driver", 3, 12, 0, 1993, 9, 1},
    {"INSTALL.NLM", "NetWare 386 Installation", 3, 12, 0, 1993, 9, 1},
    {"TSA312.NLM", "NetWare 3.12 Target Service Agent", 4, 14, 0, 1995, 2, 7},
    {"VREPAIR.NLM", "NetWare 386 Volume Repair Utility", 3, 12, 0, 1993, 9, 1,
     server::ModuleTypeNlm, server::ModuleFailsToStart},
};

// Takes the table by reference so that the compiler deduces its length. The whole file name has to
// match, extension included and case ignored: "isadisk.dsk" finds its row, "ISADISK" does not. The
// answer points into the static table, so nobody frees it, and is null for an unknown name.
template <std::size_t N>
const KnownModule *findIn(const KnownModule (&table)[N], const QString &fileName)
{
    for (const KnownModule &m : table)
        if (fileName.compare(QLatin1String(m.file), Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

// The closing year follows the generation: 5 and up give 1999, 4 gives 1996 and anything lower
// 1993, the years in the tables' SERVER.NLM rows.
QString osCopyright(int serverMajor)
{
    const int year = serverMajor >= 5 ? 1999 : serverMajor == 4 ? 1996 : 1993;
    return QStringLiteral("(C) Copyright 1983-%1 Novell, Inc. All Rights Reserved.").arg(year);
}

struct DosPartition
{
    const char *server;
    const char *startup; // C:\NWSERVER\STARTUP.NCF
    // Loaded by the system itself once SYS is mounted, before AUTOEXEC.NCF runs.
    QStringList system;
};

// The servers start in the order of these rows. Each name has to be one that addServers has set
// up, and what the texts and lists load needs its file in the server's SYS:SYSTEM, which
// ServerFacts::modules in DefaultNetwork.cpp decides.
const DosPartition Partitions[] = {
    {"FS1",
     "# FS1 - loaded from the DOS partition before the volumes mount\n"
     "LOAD LOADFX\n"
     "LOAD OSPATCH\n"
     "LOAD IDEATA.HAM PORT=1F0 INT=E\n"
     "LOAD IDEHD.CDM\n"
     "LOAD LONG.NAM\n"
     "SET RESERVED BUFFERS BELOW 16 MEG = 300\n"
     "SET MINIMUM PACKET RECEIVE BUFFERS = 100\n"
     "SET MAXIMUM PHYSICAL RECEIVE PACKET SIZE = 4224\n",
     {QStringLiteral("DS.NLM"), QStringLiteral("TIMESYNC.NLM"), QStringLiteral("CLIB.NLM"),
      QStringLiteral("CALNLM32.NLM")}},
    {"FS2",
     "# FS2 - loaded from the DOS partition before the volumes mount\n"
     "LOAD IDEATA.HAM PORT=1F0 INT=E\n"
     "LOAD IDEHD.CDM\n"
     "LOAD LONG.NAM\n"
     "SET AUTO REGISTER MEMORY ABOVE 16 MEGABYTES = ON\n"
     "SET RESERVED BUFFERS BELOW 16 MEG = 200\n"
     "SET MINIMUM PACKET RECEIVE BUFFERS = 100\n",
     {QStringLiteral("DS.NLM"), QStringLiteral("TIMESYNC.NLM"), QStringLiteral("CLIB.NLM"),
      QStringLiteral("CALNLM32.NLM")}},
    {"LEGACY",
     "LOAD ISADISK PORT=1F0 INT=E\n"
     "SET AUTO REGISTER MEMORY ABOVE 16 MEGABYTES = ON\n"
     "SET MINIMUM PACKET RECEIVE BUFFERS = 50\n",
     {QStringLiteral("CLIB.NLM")}},
};

// Expects bare line feeds: a text that already had carriage returns would get them doubled.
// Characters outside Latin-1 do not survive the conversion to bytes.
QByteArray crlf(const QString &text)
{
    // QString::replace changes the string it is called on, hence the copy of the const argument.
    return QString(text).replace(u'\n', QStringLiteral("\r\n")).toLatin1();
}

} // namespace

QByteArray defaultModuleImage(const QString &fileName, int serverMajor)
{
    // The same file name can stand in more than one table with different figures: CLIB.NLM is 5.0
    // revision 7 for major 5, 4.11 for major 4 and 3.12 revision 7 for major 3.
    const KnownModule *m = serverMajor >= 5   ? findIn(NetWare5, fileName)
                           : serverMajor == 4 ? findIn(NetWare4, fileName)
                                              : findIn(NetWare3, fileName);
    server::ModuleHeader h;
    h.name = fileName.toUpper();
    h.copyright = osCopyright(serverMajor);
    if (!m) {
        // Takes the part before the first dot: "foo.nlm" is described as "FOO Module". The version
        // is then just the server's major number, and the date and sizes stay as ModuleHeader sets
        // them.
        h.description = fileName.section(u'.', 0, 0).toUpper() + QStringLiteral(" Module");
        h.type = server::moduleTypeOfFile(fileName);
        h.majorVersion = std::uint32_t(serverMajor);
        return server::moduleImage(h);
    }
    h.description = QLatin1String(m->description);
    if (m->copyright)
        h.copyright = QLatin1String(m->copyright);
    h.type = m->type;
    h.majorVersion = m->major;
    h.minorVersion = m->minor;
    h.revision = m->revision;
    h.date = QDate(m->year, m->month, m->day);
    h.flags = m->flags;
    if (m->codeKB > 0) {
        // A linker's sizes are seldom whole KB.
        h.codeImageSize = m->codeKB * 1024 + 592;
        // For the 5.x SERVER.NLM, 1884 KB of code become 1884 * 1024 + 592 = 1929808 bytes and 356
        // KB of data become 356 * 1024 + 208 = 364752 bytes.
        h.dataImageSize = m->dataKB * 1024 + 208;
        // A quarter of the stated data size: 356 KB give 91136 bytes.
        h.uninitializedDataSize = m->dataKB * 256;
    }
    return server::moduleImage(h);
}

void startDefaultServers(Builder &b)
{
    // The partitions were set up when each server was installed; STARTUP.NCF was last edited
    // a few weeks ago.
    const QDateTime installed = b.now().addDays(-900);
    // Each server is finished, from its DOS files to AUTOEXEC.NCF, before the next one begins.
    for (const DosPartition &p : Partitions) {
        const QString server = QLatin1String(p.server);
        const server::servers::Server s = server::servers::require(b.db(), server);
        // The minor version is padded to two digits, so FS1 with 5 and 0 reads 5.00 while FS2
        // reads 4.11.
        b.dosFile(server, QStringLiteral("C:\\AUTOEXEC.BAT"),
                  crlf(QStringLiteral("@ECHO OFF\nREM %1 starts NetWare %2.%3\nPROMPT $P$G\n"
                                      "PATH C:\\DOS;C:\\NWSERVER\nC:\nCD \\NWSERVER\nSERVER\n")
                           .arg(server)
                           .arg(s.major)
                           .arg(s.minor, 2, 10, QLatin1Char('0'))),
                  installed);
        b.dosFile(server, QStringLiteral("C:\\CONFIG.SYS"),
                  crlf(QStringLiteral("FILES=50\nBUFFERS=30\nSHELL=C:\\COMMAND.COM /P /E:512\n")),
                  installed);
        // Has to be written before runStartupNcf below, which runs this text.
        b.dosFile(server, QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"),
                  crlf(QLatin1String(p.startup)), b.now().addDays(-40));
        b.dosFile(server, QStringLiteral("C:\\NWSERVER\\SERVER.EXE"),
                  "MZ" + QByteArray("NetWare server loader - Orvek lab stand-in\r\n").repeated(200),
                  installed);

        // The operating system comes first, because the rest is loaded by it. STARTUP.NCF then
        // brings in the disk drivers, and only after them come the modules that the system loads
        // once SYS is mounted.
        b.loadAtConsole(server, QStringLiteral("SERVER.NLM"));
        b.runStartupNcf(server);
        for (const QString &module : p.system)
            b.loadAtConsole(server, module);
        // Comes last, since its text, built by autoexec() in DefaultNetwork.cpp, counts on SYS
        // being mounted and on the modules loaded above.
        b.runNcf(server, QStringLiteral("AUTOEXEC.NCF"));
    }
}

} // namespace lab::network

/*
 * Drives a server through the client's management calls: its loaded modules, NCF files, clock,
 * logins, transaction tracking and shutdown, plus the server and tree names found in its bindery.
 * The module lists share one paged walk, ForEachLoadedModule, which passes module information to a
 * visitor that filters and formats it; IsNLMLoaded then searches the name list built that way.
 * GetServerList and GetTreeList rest in the same manner on ScanBinderyNames. Both walks stop by
 * themselves when the server repeats itself or exceeds a maximum. Nothing is remembered between
 * calls, so every answer comes from asking the server again.
 */
#include "nw/uServ.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nwclient/Bindery.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <algorithm>
#include <functional>

namespace nw {

// Indexed directly by the module's type number, so the order is fixed: type 1 must stay "LAN
// DRIVER", type 2 "DISK DRIVER". ModuleImageIndex switches on the same numbers.
const char *const ModuleTypeNames[12] = {"NLM",
                                         "LAN DRIVER",
                                         "DISK DRIVER",
                                         "NAME SPACE",
                                         "NLM UTILITY",
                                         "MIRRORED SERVER LINK",
                                         "NLM OS",
                                         "NLM PAGED HIGH OS",
                                         "HOST ADAPTER MODULE",
                                         "CUSTOM DEVICE MODULE",
                                         "NLM FILE SYSTEM",
                                         "NLM REAL MODE"};

namespace {

Q_LOGGING_CATEGORY(lcServ, "nw.serv")

using TModuleVisitor = std::function<void(const nwc::ModuleInfo &)>;

// Every loaded module in the server's order, page by page; a failing page ends the walk with
// what was seen, a module whose information cannot be read is left out.
void ForEachLoadedModule(nwc::ConnRef ConnRef, const TModuleVisitor &Visit)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    nwc::ServerManagement &server = NWClient().serverManagement();
    // Module numbers name one module each: a page that lists none not listed before is the
    // server handing out the same pages again.
    QSet<std::uint32_t> listed;
    // Start numbers run 0, 128, 256 and so on. With a maximum of 16384 that allows 128 full pages
    // before the check below ends the walk.
    for (std::uint32_t start = 0;; start += ModulePageSize) {
        if (start >= MaxLoadedModules) {
            qCWarning(lcServ) << "module list still full at" << start << "modules: ended there";
            return;
        }
        nwc::LoadedModulePage page;
        if (server.getLoadedModuleList(handle.Handle(), start, page) != 0)
            return;
        // A page longer than ModulePageSize is cut to that size, because the next request starts
        // exactly ModulePageSize further on.
        const QList<std::uint32_t> taken = page.moduleNumbers.first(
            std::min<qsizetype>(page.moduleNumbers.size(), ModulePageSize));
        const qsizetype known = listed.size();
        for (const std::uint32_t number : taken)
            listed.insert(number);
        // An unchanged set size means that all numbers of this page were known already. An empty
        // page is let through here and ends the walk without a warning at the size test below.
        if (!taken.isEmpty() && listed.size() == known) {
            qCWarning(lcServ) << "module list page at" << start
                              << "lists no new module: ended there";
            return;
        }
        // A page that mixes known and new numbers is visited whole, so a visitor may see a module
        // twice; those that need unique names compare them themselves.
        for (const std::uint32_t number : taken) {
            nwc::ModuleInfo info;
            if (server.getModuleInfo(handle.Handle(), number, info) == 0)
                Visit(info);
        }
        // A page that is not full is the last one. With exactly 128 modules a second page is
        // requested, and its being empty or failing ends the walk.
        if (page.moduleNumbers.size() < qsizetype(ModulePageSize))
            return;
    }
}

QString ModuleDateText(const nwc::ModuleInfo &Info)
{
    // Day first, with two digits for day and month: day 5, month 3, year 1999 gives "05.03.1999".
    // GetModuleVersionList writes the month first instead.
    return QString::asprintf("%.2u.%.2u.%u", Info.day, Info.month, Info.year);
}

// Types 0 to 11 take their name from the table. From 12 on the text after the file name's last dot
// stands in, so "ABC.XYZ" gives "XYZ" and a name without a dot gives an empty text.
QString ModuleTypeText(const nwc::ModuleInfo &Info)
{
    if (Info.type < std::size(ModuleTypeNames))
        return QLatin1String(ModuleTypeNames[Info.type]);
    const QByteArray name = Info.fileName;
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : OemToAnsiStr(name.mid(dot + 1)).toUpper();
}

int ModuleImageIndex(const nwc::ModuleInfo &Info, bool Patch)
{
    // Being a patch outranks the type: a patch of type 1 gets image 2, not the LAN driver's 1.
    if (Patch)
        return 2;
    // Host adapter modules (8) and custom device modules (9) share the disk driver's image; types
    // without a case of their own get the plain module image.
    switch (Info.type) {
    case 1:
        return 1;
    case 2:
    case 8:
    case 9:
        return 3;
    case 3:
        return 4;
    default:
        return 0;
    }
}

// Server FS1 and file A.NCF give \\FS1\SYS\SYSTEM\A.NCF. An unknown server name gives an empty
// path, which the caller has to test for, since a path without a server would point elsewhere.
QByteArray ServerSystemUNCFile(nwc::ConnRef ConnRef, const char *FileName)
{
    const QByteArray server = GetServerName(ConnRef);
    if (server.isEmpty())
        return {};
    return "\\\\" + server + "\\SYS\\SYSTEM\\" + FileName;
}

// Names of objects of one type in the server's bindery, in the server's order.
QByteArrayList ScanBinderyNames(nwc::ConnRef ConnRef, std::uint16_t Type)
{
    QByteArrayList names;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return names;
    // All bits set asks the bindery for its first object. Each successful call then replaces the
    // value with the ID of the object found, which is where the next call continues.
    nwc::ObjectId last = 0xFFFFFFFF;
    // The scan goes on after the object it handed out last: handing out one again would walk
    // the same ground for ever.
    QSet<nwc::ObjectId> found;
    for (;;) {
        nwc::OemString name;
        std::uint16_t foundType = 0;
        // Running out of objects and a real failure both arrive here as a nonzero code, so the
        // caller gets the names read so far in either case.
        if (NWClient().bindery().scanObject(handle.Handle(), "*", Type, last, name, foundType) != 0)
            break;
        // Tested before the object is stored, so a repeated object adds no second name and the
        // list holds at most MaxBinderyObjects names.
        if (found.contains(last) || found.size() >= MaxBinderyObjects) {
            qCWarning(lcServ) << "bindery scan of type" << Qt::hex << Type << "goes round after"
                              << Qt::dec << found.size() << "objects: ended there";
            break;
        }
        found.insert(last);
        names.append(name);
    }
    return names;
}

bool ContainsText(const QStringList &List, const QString &Text)
{
    return List.contains(Text, Qt::CaseInsensitive);
}

} // namespace

// The suffixes are looked for anywhere in the upper-cased file name. "FIX.NLM" does not contain
// "FX.NLM", which is why both spellings are listed, each with and without the 2. Failing that, the
// word PATCH in the descriptive name decides.
bool IsPatchModule(const QByteArray &FileName, const QByteArray &Name)
{
    const QByteArray file = FileName.toUpper();
    for (const char *suffix : {"FX.NLM", "FIX.NLM", "FX2.NLM", "FIX2.NLM"})
        if (file.contains(suffix))
            return true;
    return Name.toUpper().contains("PATCH");
}

QString ModuleVersionText(std::uint32_t Major, std::uint32_t Minor, std::uint32_t Revision)
{
    // Revision 1 becomes A and 26 becomes Z; from 27 on the number itself is appended. So 4, 11, 1
    // gives "4.11A", and 5, 0, 0 gives "5.00" followed by a blank.
    QString revision = QStringLiteral(" ");
    if (Revision >= 1 && Revision <= 26)
        revision = QChar(u'A' + (Revision - 1));
    else if (Revision > 26)
        revision = QString::number(Revision);
    return QString::asprintf("%u.%.2u", Major, Minor) + revision;
}

// Refills Items from scratch. Of modules with the same upper-case file name the first one visited
// is kept, and patches are left out unless ShowPatches is set.
void GetLoadedModuleItems(nwc::ConnRef ConnRef, QList<TModuleItem> &Items, bool ShowPatches)
{
    Items.clear();
    ForEachLoadedModule(ConnRef, [&](const nwc::ModuleInfo &info) {
        const QString caption = OemToAnsiStr(info.fileName).toUpper();
        if (std::any_of(Items.cbegin(), Items.cend(),
                        [&](const TModuleItem &item) { return item.Caption == caption; }))
            return;
        const bool patch = IsPatchModule(info.fileName, info.name);
        if (patch && !ShowPatches)
            return;
        TModuleItem item;
        item.Caption = caption;
        item.Number = info.number;
        item.SubItems = {ModuleVersionText(info.majorVersion, info.minorVersion, info.revision),
                         ModuleDateText(info), OemToAnsiStr(info.name),
                         OemToAnsiStr(info.copyright),
                         patch ? QStringLiteral("PATCH") : ModuleTypeText(info)};
        item.ImageIndex = ModuleImageIndex(info, patch);
        // The operating system's own modules carry its maker's copyright or none.
        const QByteArray copyright = info.copyright.toUpper();
        item.StateIndex = copyright.isEmpty() || copyright.contains("NOVELL") ? 1 : -1;
        Items.append(item);
    });
}

void GetLoadedModuleNames(nwc::ConnRef ConnRef, QList<QPair<QByteArray, std::uint32_t>> &List)
{
    List.clear();
    ForEachLoadedModule(ConnRef, [&](const nwc::ModuleInfo &info) {
        // Kept as upper-case OEM bytes, the form IsNLMLoaded brings its own name into before
        // comparing.
        const QByteArray name = info.fileName.toUpper();
        if (std::none_of(List.cbegin(), List.cend(),
                         [&](const auto &entry) { return entry.first == name; }))
            List.append({name, info.number});
    });
}

void GetModuleVersionList(nwc::ConnRef ConnRef, QStringList &List)
{
    List.clear();
    ForEachLoadedModule(ConnRef, [&](const nwc::ModuleInfo &info) {
        // Minor takes the first two decimals and revision the next two: 4, 11, 2 gives 4 + 0.11 +
        // 0.0002, written as "4.1102".
        const double version =
            info.majorVersion + info.minorVersion / 100.0 + info.revision / 10000.0;
        // QString::number is the C locale's: a point whatever the user's locale says.
        const QString line = OemToAnsiStr(info.fileName).toUpper() + QLatin1Char('=') +
                             QString::number(version, 'f', 4) +
                             QString::asprintf(",%.2u/%.2u/%u,", info.month, info.day, info.year) +
                             OemToAnsiStr(info.name);
        // Trimming removes padding blanks after the module's name. Unlike the other two lists,
        // this one does not drop repeated file names.
        List.append(line.trimmed());
    });
}

// Also false when the module list could not be read, so false alone does not prove that the module
// is absent.
bool IsNLMLoaded(nwc::ConnRef ConnRef, const QByteArray &Name)
{
    QByteArray file = Name.toUpper();
    // Cuts after the last backslash, slash or colon. Where none occurs all three searches give -1,
    // and adding 1 keeps the whole name. "SYS:SYSTEM\ZP5LIB" becomes "ZP5LIB", then "ZP5LIB.NLM"
    // below.
    file = file.mid(
        std::max(file.lastIndexOf('\\'), std::max(file.lastIndexOf('/'), file.lastIndexOf(':'))) +
        1);
    if (!file.contains('.'))
        file += ".NLM";
    QList<QPair<QByteArray, std::uint32_t>> loaded;
    GetLoadedModuleNames(ConnRef, loaded);
    return std::any_of(loaded.cbegin(), loaded.cend(),
                       [&](const auto &entry) { return entry.first == file; });
}

std::int32_t LoadNLM(nwc::ConnRef ConnRef, const QByteArray &CommandLine)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return -1;
    return NWClient().serverManagement().loadModule(handle.Handle(), CommandLine);
}

std::int32_t UnloadNLM(nwc::ConnRef ConnRef, const QByteArray &Name)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return -1;
    return NWClient().serverManagement().unloadModule(handle.Handle(), Name);
}

std::int32_t ExecuteNCF(nwc::ConnRef ConnRef, const QByteArray &FileName)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return -1;
    return NWClient().serverManagement().runNcfFile(handle.Handle(), FileName);
}

std::uint32_t GetServerDateTime(nwc::ConnHandle Handle, nwc::ServerDateTime &Value)
{
    return std::uint32_t(NWClient().serverManagement().getServerDateTime(Handle, Value));
}

std::uint32_t SetServerDateTime(nwc::ConnHandle Handle, const nwc::ServerDateTime &Value)
{
    return std::uint32_t(NWClient().serverManagement().setServerDateTime(Handle, Value));
}

std::uint32_t GetServerLoginStatus(nwc::ConnHandle Handle, bool &Enabled)
{
    // The client fills a local variable, and the caller's Enabled is assigned on success only;
    // this keeps it unchanged on failure whatever the call did to its argument.
    bool enabled = false;
    const nwc::Completion rc = NWClient().serverManagement().getLoginStatus(Handle, enabled);
    if (rc == 0)
        Enabled = enabled;
    return std::uint32_t(rc);
}

std::uint32_t SetServerLogin(nwc::ConnHandle Handle, bool Enable)
{
    nwc::ServerManagement &management = NWClient().serverManagement();
    return std::uint32_t(Enable ? management.enableLogin(Handle) : management.disableLogin(Handle));
}

std::uint32_t GetServerTtsStatus(nwc::ConnHandle Handle, bool &Enabled)
{
    bool enabled = false;
    const nwc::Completion rc = NWClient().serverManagement().getTtsStatus(Handle, enabled);
    if (rc == 0)
        Enabled = enabled;
    return std::uint32_t(rc);
}

std::uint32_t SetServerTts(nwc::ConnHandle Handle, bool Enable)
{
    nwc::ServerManagement &management = NWClient().serverManagement();
    return std::uint32_t(Enable ? management.enableTts(Handle) : management.disableTts(Handle));
}

std::uint32_t DownServer(nwc::ConnHandle Handle, bool Force)
{
    return std::uint32_t(NWClient().serverManagement().downServer(Handle, Force));
}

// The handle is opened before anything is written, so a server that cannot be reached leaves no
// file behind.
std::int32_t ExecuteConsoleCommands(nwc::ConnRef ConnRef, const QStringList &Lines)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return handle.OpenResult();
    THourglass hourglass;
    const QByteArray uncName = ServerSystemUNCFile(ConnRef, TempNcfFileName);
    if (uncName.isEmpty())
        return -1;
    const QString unc = OemToAnsiStr(uncName);
    QByteArray text;
    // One console command per line, in the server's OEM character set and ended with CR LF.
    for (const QString &line : Lines)
        text += AnsiToOemStr(line) + "\r\n";
    nwc::WorkstationFiles &files = NWClient().workstationFiles();
    if (files.writeFile(unc, text, false) != 0)
        return -1;
    // The file must go whatever happens from here on: commands left lying in SYS:SYSTEM
    // would run again with the next list, or be read by anyone.
    try {
        // The same file under its NetWare name. Purging at once keeps the deleted commands from
        // staying salvageable on the volume. A failure here is logged and the commands still run.
        SetNWFileAttributesOf(ConnRef, QByteArray("SYS:SYSTEM\\") + TempNcfFileName,
                              nwc::FA_PURGE_IMMEDIATE);
    } catch (const Exception &error) {
        qCWarning(lcServ) << "cannot mark" << unc << "for purging:" << error.what();
    }
    // The server finds the file by name, so it must still exist at this point. The code is held in
    // a variable while the file is deleted, and the caller gets the outcome of the run.
    const std::int32_t result =
        NWClient().serverManagement().runNcfFile(handle.Handle(), TempNcfFileName);
    files.deleteFile(unc);
    return result;
}

double GetServerVersion(nwc::ConnRef ConnRef)
{
    nwc::ClientConnInfo info;
    if (NWClient().connections().getConnInfo(ConnRef, nwc::InfoLevel2, info) != 0)
        return 0;
    // Version 4, 11 gives 4.11. A true version has a major number above 0, which leaves 0 free to
    // mean failure.
    return info.majorVersion + info.minorVersion / 100.0;
}

void GetServerList(nwc::ConnRef ConnRef, QStringList &List)
{
    // List is added to, not cleared, so results from several servers can be gathered in one list;
    // a failed scan leaves it as it was.
    for (const QByteArray &name : ScanBinderyNames(ConnRef, nwc::ObjectTypeFileServer)) {
        const QString server = OemToAnsiStr(name);
        if (!ContainsText(List, server))
            List.append(server);
    }
}

void GetTreeList(nwc::ConnRef ConnRef, QStringList &List)
{
    // Taken by value because the loop body shortens the name.
    for (QByteArray name : ScanBinderyNames(ConnRef, nwc::ObjectTypeTreeName)) {
        // Trees are advertised as the name padded with '_' and a suffix after the last one.
        const qsizetype cut = name.lastIndexOf('_');
        if (cut >= 0)
            name.truncate(cut);
        // "MY_TREE____X" is first cut at its last underscore to "MY_TREE___", then stripped to
        // "MY_TREE"; underscores inside the name survive. A name without any underscore is taken
        // whole.
        const QString tree = OemToAnsiStr(TrimTrailingChar(name, '_'));
        // A tree that several servers advertise is one tree.
        if (!tree.isEmpty() && !ContainsText(List, tree))
            List.append(tree);
    }
}

void AddNewStrings(QStringList &Dest, const QStringList &Source)
{
    // Dest grows while it is being compared, so strings repeated within Source are added once too.
    for (const QString &text : Source)
        if (!ContainsText(Dest, text))
            Dest.append(text);
}

} // namespace nw

/*
 * Builds the lists of a server's configuration and log files. Both public functions hand their
 * tables to ListFiles, which adds the well-known files first, then the matches in fixed
 * directories, then those in the server's search paths. Listed drops a path that is already there,
 * so this order decides which entry a file keeps. Paths are compared in upper case throughout.
 */
#include "nw/ServerFileLists.h"

#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <optional>

namespace nw {

namespace {

struct TMask
{
    const char *Dir;
    const char *Mask;
};

// The directories every server has and what is looked for in them, in the order listed.
constexpr TMask ConfigMasks[] = {{"SYS:SYSTEM", "*.NCF"},
                                 {"SYS:ETC", "*.NCF"},
                                 {"SYS:SYSTEM", "*.CFG"},
                                 {"SYS:ETC", "*.CFG"},
                                 {"SYS:ETC", "*."}};
constexpr const char *ConfigSearchMasks[] = {"*.NCF", "*.CFG"};
constexpr TMask LogMasks[] = {
    {"SYS:SYSTEM", "*.LOG"}, {"SYS:ETC", "*.LOG"}, {"SYS:", "*.LOG"}, {"SYS:", "*.ERR"}};
constexpr const char *LogSearchMasks[] = {"*.LOG", "*.ERR"};

bool Listed(const QList<TServerFile> &List, const QByteArray &Path)
{
    // Compares exactly, so callers pass upper-case paths; otherwise one file could be listed twice
    // in different spellings.
    for (const TServerFile &file : List)
        if (file.Path == Path)
            return true;
    return false;
}

QByteArray FileNameOf(const QByteArray &Path)
{
    // The later of the two separators wins, so "SYS:TTS$LOG.ERR" gives "TTS$LOG.ERR". With
    // neither, cut is -1 and the whole path is the name.
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    return Path.mid(cut + 1);
}

QByteArray DirOf(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('\\');
    if (slash >= 0)
        return Path.left(slash);
    // A file in a volume's root keeps the colon: "SYS:TTS$LOG.ERR" gives "SYS:", whereas
    // "SYS:ETC\CONSOLE.LOG" gives "SYS:ETC" above.
    return Path.left(Path.indexOf(':') + 1);
}

void AddMatches(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Mask,
                QList<TServerFile> &List)
{
    QByteArrayList names;
    try {
        GetDirFileNamesOf(ConnRef, Mask, Dir, names);
    } catch (const TNWException &) {
        return; // a directory that cannot be read lists nothing
    }
    for (const QByteArray &name : names) {
        const QByteArray path = JoinPath(Dir, name).toUpper();
        // Masks and directories can overlap, with the table as well as with each other.
        if (!Listed(List, path))
            List.append({name.toUpper(), path, false});
    }
}

void ListFiles(nwc::ConnRef ConnRef, const QStringList &Table, const TMask *Masks,
               qsizetype MaskCount, const char *const *SearchMasks, qsizetype SearchMaskCount,
               QList<TServerFile> &List)
{
    for (const QString &entry : Table) {
        // Takes the part after the equals sign; an entry without one is used whole, because
        // indexOf then answers -1.
        const QByteArray path = entry.mid(entry.indexOf(u'=') + 1).toLatin1().toUpper();
        TServerFile file{FileNameOf(path), path, true};
        // Files on the server's DOS drive are listed without a check; the others must exist on the
        // volume.
        if (!file.IsDosFile() && !NWFileExists(ConnRef, DirOf(path), file.Name))
            continue;
        // Since the table comes first, SYS:SYSTEM\AUTOEXEC.NCF keeps this entry, flagged true,
        // when *.NCF matches it again below.
        if (!Listed(List, path))
            List.append(file);
    }
    for (qsizetype i = 0; i < MaskCount; ++i)
        AddMatches(ConnRef, Masks[i].Dir, Masks[i].Mask, List);
    const std::optional<QList<TSearchPath>> paths = GetServerSearchPaths(ConnRef);
    // Without search paths the list keeps what was found so far.
    if (!paths)
        return;
    for (const TSearchPath &entry : *paths) {
        QByteArray dir = entry.Path.toUpper();
        // Removed so that "SYS:SYSTEM\" is recognised by the comparison below.
        if (dir.endsWith('\\'))
            dir.chop(1);
        // SYS:SYSTEM and SYS:ETC were already read with the fixed masks, and entries of a kind
        // other than 0 are passed over.
        if (dir.isEmpty() || entry.Kind != 0 || dir == "SYS:SYSTEM" || dir == "SYS:ETC")
            continue;
        for (qsizetype i = 0; i < SearchMaskCount; ++i)
            AddMatches(ConnRef, dir, SearchMasks[i], List);
    }
}

} // namespace

const QStringList &ConfigFileTable()
{
    // Each entry is a label, an equals sign and a path; ListFiles uses only the path and follows
    // this order.
    static const QStringList table{
        QStringLiteral("Autoexec.ncf=SYS:SYSTEM\\AUTOEXEC.NCF"),
        QStringLiteral("Bootconf.sys=SYS:LOGIN\\BOOTCONF.SYS"),
        QStringLiteral("Server autoexec.bat=C:\\AUTOEXEC.BAT"),
        QStringLiteral("Server config.sys=C:\\CONFIG.SYS"),
        QStringLiteral("Startup.ncf=C:\\NWSERVER\\STARTUP.NCF"),
        QStringLiteral("Bindery login script=SYS:PUBLIC\\NET$LOG.DAT"),
    };
    return table;
}

const QStringList &LogFileTable()
{
    static const QStringList table{
        QStringLiteral("Console log=SYS:ETC\\CONSOLE.LOG"),
        QStringLiteral("TTS errors=SYS:TTS$LOG.ERR"),
        QStringLiteral("System errors=SYS:SYSTEM\\SYS$LOG.ERR"),
        QStringLiteral("Bootstrap errors=SYS:SYSTEM\\BOOT$LOG.ERR"),
        QStringLiteral("Server abend errors=SYS:SYSTEM\\ABEND.LOG"),
    };
    return table;
}

bool TServerFile::IsDosFile() const
{
    // The comparison is case-sensitive, so Path has to be in upper case, as ListFiles makes it.
    return Path.startsWith("C:");
}

void ListConfigFiles(nwc::ConnRef ConnRef, QList<TServerFile> &List)
{
    // Appends to List without clearing it, and paths already in it are not added again.
    ListFiles(ConnRef, ConfigFileTable(), ConfigMasks, std::size(ConfigMasks), ConfigSearchMasks,
              std::size(ConfigSearchMasks), List);
}

void ListLogFiles(nwc::ConnRef ConnRef, QList<TServerFile> &List)
{
    ListFiles(ConnRef, LogFileTable(), LogMasks, std::size(LogMasks), LogSearchMasks,
              std::size(LogSearchMasks), List);
}

} // namespace nw

#include "console/NcfSetLines.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uSetCmd.h"
#include "nw/uVol.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QList>
#include <QtCore/QLoggingCategory>
#include <QtCore/QThread>
#include <algorithm>
#include <optional>

namespace console {
namespace {

Q_LOGGING_CATEGORY(lcNcf, "console.ncf")

// A value no connection reference has: the cache describes no server after a reset.
constexpr nwc::ConnRef NoSetNamesConnRef = ~nwc::ConnRef(0);

QString Text(const char *text)
{
    return QCoreApplication::translate("NcfSetLines", text);
}

// The two lists describe the files of SetNamesConnRef; 0 at start, so that a question about
// reference 0 before any reset reads nothing. Main thread only (see the header).
struct TSetNamesCache
{
    QStringList AutoexecSetNames;
    QStringList StartupSetNames;
    nwc::ConnRef SetNamesConnRef = 0;
};

TSetNamesCache &Cache()
{
    Q_ASSERT(!QCoreApplication::instance() ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
    static TSetNamesCache cache;
    return cache;
}

// Whatever way a rewrite ends, the next question must read the files again.
struct TResetOnExit
{
    TResetOnExit() = default;
    TResetOnExit(const TResetOnExit &) = delete;
    TResetOnExit &operator=(const TResetOnExit &) = delete;
    ~TResetOnExit() { ResetSetNamesCache(); }
};

// Blanks and control characters, as NCF files and the server's console see them.
bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= u' ';
}

QString TrimNcf(const QString &Line)
{
    qsizetype from = 0;
    qsizetype to = Line.size();
    while (from < to && IsBlankOrControl(Line.at(from)))
        ++from;
    while (to > from && IsBlankOrControl(Line.at(to - 1)))
        --to;
    return Line.mid(from, to - from);
}

// Lines end at CR LF, a lone LF or a lone CR, as the editors that wrote the files left them;
// the bytes of each line stay as they are.
QList<QByteArray> SplitLines(const QByteArray &Text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char c = Text.at(i);
        if (c != '\r' && c != '\n')
            continue;
        lines.append(Text.mid(start, i - start));
        if (c == '\r' && i + 1 < Text.size() && Text.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    if (start < Text.size())
        lines.append(Text.mid(start));
    return lines;
}

QString FileLineText(const QByteArray &Line)
{
    return nw::OemToAnsiStr(Line);
}

// The SET rule: the line's normalised text up to its first "=" is the key.
bool MatchesSetKey(const QByteArray &Line, const QString &Key)
{
    QString text = NormalizeNcfLine(FileLineText(Line));
    const qsizetype equals = text.indexOf(u'=');
    if (equals >= 0)
        text.truncate(equals);
    return !Key.isEmpty() && text == Key;
}

// The rule of other lines: the line's normalised text begins with the key, and the key ends
// where a word of the line ends. The blanks that normalising drops are skipped while walking
// the line, so the end of the key is found in the line as written.
bool MatchesFileKey(const QByteArray &Line, const QString &Key)
{
    if (Key.isEmpty())
        return false;
    const QString text = TrimNcf(FileLineText(Line)).toUpper();
    qsizetype i = 0;
    for (const QChar k : Key) {
        while (i < text.size() && text.at(i) == u' ')
            ++i;
        if (i == text.size() || text.at(i) != k)
            return false;
        ++i;
    }
    return i == text.size() || text.at(i) == u' ' || text.at(i) == u'\t';
}

} // namespace

QByteArray EditedNcfText(const QByteArray &Old, const TLineEdit &Edit)
{
    QByteArray text;
    text.reserve(Old.size() + (Edit.Replacement ? Edit.Replacement->size() : 0) + 2);
    bool matched = false;
    for (const QByteArray &line : SplitLines(Old)) {
        const bool matches = Edit.Rule == TLineRule::SetLine ? MatchesSetKey(line, Edit.Key)
                                                             : MatchesFileKey(line, Edit.Key);
        if (!matches) {
            text += line + "\r\n";
            continue;
        }
        matched = true;
        if (Edit.Replacement)
            text += *Edit.Replacement + "\r\n";
    }
    if (!matched && Edit.Replacement)
        text += *Edit.Replacement + "\r\n";
    return text;
}

namespace {

// "AUTOEXEC.BAK" beside "AUTOEXEC.NCF"; a name without an extension gets one.
QString BackupName(const QString &Path)
{
    const qsizetype nameStart = std::max(Path.lastIndexOf(u'\\'),
                                         std::max(Path.lastIndexOf(u'/'), Path.lastIndexOf(u':'))) +
                                1;
    const qsizetype dot = Path.lastIndexOf(u'.');
    const QString stem = dot >= nameStart ? Path.left(dot) : Path;
    return stem + QStringLiteral(".BAK");
}

// Replaces the file's content, the old one kept as its .BAK. The file is there, whole, at
// every moment: the .BAK is a copy, and the client's write replaces the content in one step
// (written under a temporary name and renamed over). False, after telling the user, when the
// new content could not be written.
bool RewriteFile(const QString &Path, const TLineEdit &Edit)
{
    nwc::WorkstationFiles &files = nw::NWClient().workstationFiles();
    QByteArray old;
    nw::CheckNWError(Text("Cannot read file %1").arg(Path), files.readFile(Path, old));
    const QByteArray text = EditedNcfText(old, Edit);

    const QString backup = BackupName(Path);
    // A file named .BAK would be its own backup: making room for the copy would delete it.
    if (backup.compare(Path, Qt::CaseInsensitive) == 0)
        throw nw::Exception(Text("Cannot update %1: the file would be its own backup").arg(Path));
    // A .BAK that cannot be removed may still be overwritten by the copy below.
    files.deleteFile(backup);
    nw::CheckNWError(Text("Cannot create file %1").arg(backup),
                     files.copyFile(Path, backup, false));

    if (const nwc::Completion rc = files.writeFile(Path, text, false); rc != 0) {
        qCWarning(lcNcf) << "cannot write" << Path << nw::GetNWErrorText(rc);
        platform::showMessage(platform::MessageKind::Error, Text("Unable to update file"),
                              platform::MessageButtons::Ok);
        return false;
    }
    return true;
}

void RewriteServerFile(nwc::ConnRef ConnRef, const QString &FileName, bool IsLocalFile,
                       const TLineEdit &Edit)
{
    // The server would run what follows a line break as a command of its own.
    if (Edit.Replacement && !nw::FitsOneCommandLine(nw::OemToAnsiStr(*Edit.Replacement)))
        throw nw::Exception(
            Text("Cannot update %1: the line holds a line break or another control character")
                .arg(FileName));
    TResetOnExit reset;
    if (!IsLocalFile) {
        nw::THourglass hourglass;
        RewriteFile(FileName, Edit);
        return;
    }
    const QByteArray dosPath = nw::AnsiToOemStr(FileName);
    const std::optional<QByteArray> volumePath = nw::DosFileOnVolume(ConnRef, dosPath);
    if (!volumePath)
        throw nw::Exception(Text("Can't modify server local file"));
    nw::THourglass hourglass;
    // A copy that was not rewritten holds the content read before: writing it back would at
    // best change nothing, and at worst put it over a change made on the partition since.
    if (RewriteFile(nw::VolPathToUNC(ConnRef, *volumePath), Edit))
        nw::CopyVolumeFileToDos(ConnRef, dosPath, *volumePath);
}

QString SetKey(const QString &Line)
{
    return NormalizeNcfLine(Line);
}

void InsertSorted(QStringList &List, const QString &Name)
{
    const auto at = std::lower_bound(List.begin(), List.end(), Name);
    if (at == List.end() || *at != Name)
        List.insert(at, Name);
}

bool Contains(const QStringList &List, const QString &Name)
{
    return List.contains(NormalizeNcfLine(Name), Qt::CaseInsensitive);
}

void LoadCacheFor(nwc::ConnRef ConnRef)
{
    TSetNamesCache &cache = Cache();
    if (ConnRef == cache.SetNamesConnRef)
        return;
    const QString autoexec = QStringLiteral("\\\\") + nw::OemToAnsiStr(nw::GetServerName(ConnRef)) +
                             QStringLiteral("\\SYS\\SYSTEM\\AUTOEXEC.NCF");
    // A file that cannot be read leaves its list alone; the names of the previous server
    // must not pass for this one's.
    cache.AutoexecSetNames.clear();
    cache.StartupSetNames.clear();
    LoadSetNames(ConnRef, cache.AutoexecSetNames, autoexec, false);
    LoadSetNames(ConnRef, cache.StartupSetNames, QString::fromLatin1(StartupNcfPath), true);
    cache.SetNamesConnRef = ConnRef;
}

} // namespace

QString NormalizeNcfLine(const QString &Line)
{
    QString text = TrimNcf(Line).toUpper();
    text.remove(u' ');
    return text;
}

QStringList SetNamesOfNcfText(const QByteArray &Contents)
{
    QStringList names;
    for (const QByteArray &line : SplitLines(Contents)) {
        // Only a line the server runs as a SET command counts, as only such a line is found
        // again by StoreSetLine and DeleteSetLine: a comment ("#set ...", "REM SET ...") or a
        // line that merely holds the word ("LOAD RESET") sets nothing.
        const QString text = NormalizeNcfLine(FileLineText(line));
        if (!text.startsWith(QStringLiteral("SET")))
            continue;
        QString name = text.mid(3);
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0)
            name.truncate(equals);
        // A bare "SET" gives the empty name, which no parameter asks about.
        InsertSorted(names, NormalizeNcfLine(name));
    }
    return names;
}

void StoreSetLine(nwc::ConnRef ConnRef, const QString &FileName, const QString &Line,
                  bool IsLocalFile, const QString &Value)
{
    RewriteServerFile(
        ConnRef, FileName, IsLocalFile,
        {TLineRule::SetLine, SetKey(Line), nw::AnsiToOemStr(Line + QStringLiteral(" = ") + Value)});
}

void DeleteSetLine(nwc::ConnRef ConnRef, const QString &FileName, const QString &Line,
                   bool IsLocalFile)
{
    RewriteServerFile(ConnRef, FileName, IsLocalFile,
                      {TLineRule::SetLine, SetKey(Line), std::nullopt});
}

void StoreFileLine(const QString &FileName, const QString &Key, const QString &Line)
{
    RewriteServerFile(0, FileName, false,
                      {TLineRule::FileLine, NormalizeNcfLine(Key.isEmpty() ? Line : Key),
                       nw::AnsiToOemStr(Line)});
}

void DeleteFileLine(const QString &FileName, const QString &Line)
{
    RewriteServerFile(0, FileName, false,
                      {TLineRule::FileLine, NormalizeNcfLine(Line), std::nullopt});
}

bool IsSetInAutoexec(nwc::ConnRef ConnRef, const QString &Name)
{
    LoadCacheFor(ConnRef);
    return Contains(Cache().AutoexecSetNames, Name);
}

bool IsSetInStartup(nwc::ConnRef ConnRef, const QString &Name)
{
    LoadCacheFor(ConnRef);
    return Contains(Cache().StartupSetNames, Name);
}

void ResetSetNamesCache()
{
    Cache().SetNamesConnRef = NoSetNamesConnRef;
}

void LoadSetNames(nwc::ConnRef ConnRef, QStringList &List, const QString &FileName,
                  bool IsLocalFile)
{
    QString path = FileName;
    std::optional<QByteArray> volumePath;
    if (IsLocalFile) {
        volumePath = nw::DosFileOnVolume(ConnRef, nw::AnsiToOemStr(FileName));
        if (!volumePath)
            return;
        path = nw::VolPathToUNC(ConnRef, *volumePath);
    }
    List.clear();
    nw::THourglass hourglass;
    nwc::WorkstationFiles &files = nw::NWClient().workstationFiles();
    QByteArray contents;
    if (files.readFile(path, contents) == 0)
        List = SetNamesOfNcfText(contents);
    // The agent's copy is of no use once read; the mounted partition's file is the server's own.
    if (volumePath && !volumePath->startsWith(nw::DosFatPrefix))
        files.deleteFile(path);
}

} // namespace console

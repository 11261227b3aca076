/*
 * Moves text between files and an editor that works in Unicode with bare line feeds, and prepares
 * lines for printing. Loading reads the bytes, decodes them in a given code page and notes the
 * line end and whether encoding would give the same bytes back. Encoding refuses text the code
 * page cannot hold, and decoding calls it to test its own round trip. Saving takes bytes that are
 * already encoded, writes them to a new file beside the old one and swaps the two by renaming, so
 * a failed write leaves the old file as it was.
 */
#include "filemgr/EditorFile.h"

#include "nw/WsFiles.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Entries.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSet>

namespace filemgr {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("TEditFileForm", Text);
}

constexpr qint32 Block = 64 * 1024;

// A name in Dir that no entry has, short enough for a volume of DOS names; empty when none
// was found.
QString FreeName(const QString &Dir)
{
    // Three fixed characters and five hex digits make an eight-character name: 0x1A2B gives
    // ~ED01A2B.TMP. The bound ends the search when a hundred names in a row are taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name =
            QStringLiteral("~ED%1.TMP")
                .arg(QRandomGenerator::global()->bounded(0x100000), 5, 16, QLatin1Char('0'))
                .toUpper();
        const QString path = nw::WsJoinPath(Dir, name);
        nwc::WsFileInfo info;
        if (nw::WsGetFileInfo(path, info) != 0)
            return path;
    }
    return {};
}

// The bytes under Path, written whole and closed; the file is deleted again when any step
// fails.
nwc::Completion WriteWhole(const QString &Path, const QByteArray &Bytes)
{
    nw::TWsFile file;
    nwc::Completion rc = file.Open(Path, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyAll);
    if (rc)
        return rc;
    // Writes in pieces of 64 KB: 150000 bytes go out as 65536, 65536 and 18928. Empty Bytes skip
    // the loop and leave an empty file.
    for (qint64 at = 0; at < Bytes.size() && rc == 0; at += Block)
        rc = file.WriteAt(at, Bytes.mid(at, Block));
    // Close runs after a failed write too, but its result counts only if the writes succeeded, so
    // the first error is the one returned. The delete comes after it because the file is held open
    // with DenyAll.
    const nwc::Completion closed = file.Close();
    if (rc == 0)
        rc = closed;
    if (rc)
        nw::WsDeleteFile(Path);
    return rc;
}

} // namespace

TEditorText DecodeEditorText(const QByteArray &Bytes, int CodePage)
{
    TEditorText result;
    result.CodePage = CodePage;
    // One CRLF marks the file as CRLF, and so does the lack of line feeds, which gives a one-line
    // file CRLF for lines added later. "a\r\nb\nc" counts as CRLF with two line feeds but one
    // pair, so it is reported below as mixed.
    const bool crlf = Bytes.contains("\r\n") || !Bytes.contains('\n');
    result.LineBreak = crlf ? QByteArray("\r\n") : QByteArray("\n");
    QString text = platform::oemToUnicode(Bytes, CodePage);
    if (crlf)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.Text = text;

    // The editor keeps one kind of line end and no NUL or stray carriage return.
    if (crlf && Bytes.count('\n') != Bytes.count("\r\n"))
        result.NotFaithfulWhy = Tr("it mixes line ends");
    else if (text.contains(QLatin1Char('\r')))
        result.NotFaithfulWhy = Tr("it holds carriage returns outside line ends");
    else if (text.contains(QChar(0)))
        result.NotFaithfulWhy = Tr("it holds NUL bytes");
    // Encodes the text again and compares it byte for byte, but only when the simpler tests found
    // nothing. Text is filled in either way.
    if (result.NotFaithfulWhy.isEmpty()) {
        QByteArray again;
        QString missing;
        if (!EncodeEditorText(text, result.LineBreak, CodePage, again, missing) || again != Bytes)
            result.NotFaithfulWhy = Tr("its bytes do not convert in code page %1").arg(CodePage);
    }
    result.Faithful = result.NotFaithfulWhy.isEmpty();
    return result;
}

bool EncodeEditorText(const QString &Text, const QByteArray &LineBreak, int CodePage,
                      QByteArray &Bytes, QString &Missing)
{
    Bytes.clear();
    Missing.clear();
    QByteArray bytes = platform::unicodeToOem(Text, CodePage);
    // A character the page lacks came out as '?': find those by converting back.
    const QString back = platform::oemToUnicode(bytes, CodePage);
    if (back != Text) {
        // Converts the characters one by one to find those that failed. UTF-32 keeps a surrogate
        // pair together as one character, and seen puts each into Missing once, in order of first
        // appearance. Bytes stays empty on this path.
        QSet<char32_t> seen;
        for (const char32_t c : Text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            if (platform::oemToUnicode(platform::unicodeToOem(one, CodePage), CodePage) != one &&
                !seen.contains(c)) {
                seen.insert(c);
                Missing += one;
            }
        }
        return false;
    }
    // Follows the round-trip test, because expanded line ends would no longer match Text. Text
    // must hold bare line feeds: a CRLF in it would come out with two carriage returns.
    if (LineBreak != "\n")
        bytes.replace('\n', LineBreak);
    Bytes = bytes;
    return true;
}

// Text is assigned in the last step, so a failure leaves the caller's value unchanged.
TEditorFailure LoadEditorFile(const QString &Path, int CodePage, TEditorText &Text)
{
    nw::TWsFile file;
    if (const nwc::Completion rc = file.Open(Path, nwc::WsOpenMode::Read, nwc::WsShare::DenyNone))
        return {rc, {}};
    qint64 size = 0;
    if (const nwc::Completion rc = file.Size(size))
        return {rc, {}};
    if (size > MaxEditorFileSize)
        return {0, Tr("The file is too large for the editor: %L1 bytes (it holds up to %L2).")
                       .arg(size)
                       .arg(MaxEditorFileSize)};
    QByteArray bytes;
    bytes.reserve(size);
    for (;;) {
        QByteArray data;
        if (const nwc::Completion rc = file.ReadAt(bytes.size(), Block, data))
            return {rc, {}};
        if (data.isEmpty())
            break;
        bytes += data;
        // DenyNone lets others write to the file during the read, so the limit checked on the
        // reported size is checked again on what arrived.
        if (bytes.size() > MaxEditorFileSize)
            return {0, Tr("The file is too large for the editor: it grew past %L1 bytes while "
                          "it was read.")
                           .arg(MaxEditorFileSize)};
    }
    TEditorText text = DecodeEditorText(bytes, CodePage);
    qsizetype start = 0;
    // The <= lets an empty last line count as a line. "ab\ncd" is measured from 0 and from 3, then
    // start becomes 6 and the loop ends.
    while (start <= text.Text.size()) {
        qsizetype end = text.Text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.Text.size();
        if (end - start > MaxEditorLineLength)
            return {0, Tr("The file has a line longer than the editor holds (%L1 characters).")
                           .arg(MaxEditorLineLength)};
        start = end + 1;
    }
    Text = std::move(text);
    return {};
}

QString BackupName(const QString &Path)
{
    const QString name = nw::WsExtractFileName(Path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot is searched in the file name alone, so dots in directory names do not matter.
    // DIR/NOTES.TXT and DIR/NOTES both become DIR/NOTES.BAK.
    const QString stem = Path.left(Path.size() - name.size() + (dot < 0 ? name.size() : dot));
    return stem + QStringLiteral(".BAK");
}

TEditorFailure SaveEditorFile(const QString &Path, const QByteArray &Bytes, bool Backup)
{
    nwc::WsFileInfo old;
    const bool exists = nw::WsGetFileInfo(Path, old) == 0;
    if (exists && old.directory)
        return {nwc::cc::InvalidPath, {}};
    if (exists && (old.attributes & nwc::FA_READ_ONLY))
        return {nwc::cc::ReadOnly, {}};

    // The new file is made in the target's own directory, so a rename is enough to put it in
    // place.
    const QString dir = nw::WsExtractFileDir(Path);
    const QString fresh = FreeName(dir);
    if (fresh.isEmpty())
        return {nwc::cc::FileExists, {}};
    if (const nwc::Completion rc = WriteWhole(fresh, Bytes))
        return {rc, {}};
    if (!exists) {
        const nwc::Completion rc = nw::WsRenameFile(fresh, Path);
        if (rc)
            nw::WsDeleteFile(fresh);
        return {rc, {}};
    }

    // A file named like its own backup keeps no backup: the backup would be the file itself.
    const QString bak = BackupName(Path);
    const bool keepBackup = Backup && nw::WsNormalizedPath(bak) != nw::WsNormalizedPath(Path);
    QString aside;
    // The old file moves to the backup name or to a second free name. An earlier backup is deleted
    // first to free its name for the rename.
    if (keepBackup) {
        aside = bak;
        if (nw::WsFileExists(bak)) {
            if (const nwc::Completion rc = nw::WsDeleteFile(bak)) {
                nw::WsDeleteFile(fresh);
                return {rc, {}};
            }
        }
    } else {
        aside = FreeName(dir);
        if (aside.isEmpty()) {
            nw::WsDeleteFile(fresh);
            return {nwc::cc::FileExists, {}};
        }
    }
    if (const nwc::Completion rc = nw::WsRenameFile(Path, aside)) {
        nw::WsDeleteFile(fresh);
        return {rc, {}};
    }
    if (const nwc::Completion rc = nw::WsRenameFile(fresh, Path)) {
        // Puts the old file back under its name. The new text is deleted only once that has
        // worked; the code returned is that of the failed swap.
        if (nw::WsRenameFile(aside, Path) == 0) {
            nw::WsDeleteFile(fresh);
            return {rc, {}};
        }
        // Neither the new text nor the old one holds the name now; both are whole.
        return {rc, Tr("The old text is kept as %1 and the new text as %2.").arg(aside, fresh)};
    }
    // The new file was created without the old attributes, so a hidden or system file gets them
    // back as a whole.
    if (old.attributes & (nwc::FA_HIDDEN | nwc::FA_SYSTEM))
        nw::WsSetFileAttributes(Path, old.attributes);
    // The new text holds the name: a stale copy of the old one left behind is no failure.
    if (!keepBackup)
        nw::WsDeleteFile(aside);
    return {};
}

QStringList PrintedLines(const QStringList &Lines)
{
    QStringList printed;
    printed.reserve(Lines.size());
    for (const QString &line : Lines)
        printed.append(line.left(PrintLineBuffer));
    return printed;
}

// Prints a selection with its text in the original columns: what stands before FirstColumn on the
// first line is blanked, not removed. For "abcdef" with columns 2 to 4 on one line, the cut gives
// "abcd" and the blanks give two spaces and "cd".
QStringList PrintedLines(const QStringList &Lines, int FirstLine, int FirstColumn, int LastLine,
                         int EndColumn)
{
    QStringList printed;
    FirstLine = std::max(FirstLine, 0);
    // Keeps the range inside Lines; for an empty list LastLine becomes -1 and nothing is printed.
    LastLine = std::min(LastLine, int(Lines.size()) - 1);
    for (int i = FirstLine; i <= LastLine; ++i) {
        QString line = Lines[i].left(PrintLineBuffer);
        if (i == LastLine)
            line.truncate(std::max(EndColumn, 0));
        if (i == FirstLine) {
            const int blanks = std::min(std::max(FirstColumn, 0), int(line.size()));
            line.replace(0, blanks, QString(blanks, QLatin1Char(' ')));
        }
        printed.append(line);
    }
    return printed;
}

} // namespace filemgr

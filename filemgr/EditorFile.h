#pragma once
// What the text editor reads and writes, without a window: a server file's bytes turned into
// text in a code page and back, refused when the editor cannot hold them or could not give them
// back unchanged; and the save, which writes the new text whole under a free name beside the
// file before the old file steps aside (as FILE.BAK when a backup is kept), so that the file's
// name holds the old text or the new one whole whatever step fails. The printed lines of a
// selection. Any thread may call these, one file at a time.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace filemgr {

// The largest file the editor opens.
constexpr qint64 MaxEditorFileSize = 4 * 1024 * 1024;
// The longest line the editor keeps as one paragraph.
constexpr int MaxEditorLineLength = 32767;
// Characters of one line a printed line holds at most.
constexpr int PrintLineBuffer = 1024;

// A file's bytes as the editor's text.
struct TEditorText
{
    QString Text;           // lines separated by '\n'
    QByteArray LineBreak;   // what separates the file's lines: "\r\n" or "\n"
    int CodePage = 437;     // the OEM code page the bytes are read in
    bool Faithful = false;  // Encode gives the file's bytes back unchanged
    QString NotFaithfulWhy; // why not, for the user
};

// The bytes as text in the code page; the line break the file uses (CR LF when it has none).
// Faithful only when encoding the text again gives exactly these bytes.
TEditorText DecodeEditorText(const QByteArray &Bytes, int CodePage);

// The text's bytes in the code page, lines joined by LineBreak. False, with Bytes empty and
// the characters the page lacks in Missing, when a character cannot be written in the page.
bool EncodeEditorText(const QString &Text, const QByteArray &LineBreak, int CodePage,
                      QByteArray &Bytes, QString &Missing);

// Why a file cannot be opened or saved: the client's code, or a refusal of the editor's own.
struct TEditorFailure
{
    nwc::Completion Code = 0;
    QString Message; // empty when Code says it all
    bool Failed() const { return Code != 0 || !Message.isEmpty(); }
};

// Reads the file whole; refuses one larger than MaxEditorFileSize or with a line longer than
// MaxEditorLineLength, with a message saying so.
TEditorFailure LoadEditorFile(const QString &Path, int CodePage, TEditorText &Text);

// The name a backup of Path takes: its extension replaced by ".BAK" (added when it has none).
QString BackupName(const QString &Path);

// Writes Bytes as the file Path. The bytes go whole under a free name beside it first; then
// an old file steps aside (under BackupName when Backup and the backup is not the file itself,
// an older backup deleted first; else under a free name, deleted at the end) and the new data
// takes the name. A failing step puts back what the steps before it changed: the file's name
// then holds the old text whole, or, when even that cannot be undone, the old text is whole
// under the name Failure.Message gives. A read-only file is refused before anything changes.
TEditorFailure SaveEditorFile(const QString &Path, const QByteArray &Bytes, bool Backup);

// The lines printed for the text: every line, or only the selection (from line FirstLine,
// column FirstColumn to line LastLine, before column EndColumn; 0-based) with the columns before
// the selection blanked in its first line. Each line cut at PrintLineBuffer characters.
QStringList PrintedLines(const QStringList &Lines);
QStringList PrintedLines(const QStringList &Lines, int FirstLine, int FirstColumn, int LastLine,
                         int EndColumn);

} // namespace filemgr

#pragma once
// The line editor of the servers' command files (AUTOEXEC.NCF on SYS, STARTUP.NCF on the DOS
// partition, and other text files the console names): stores and removes lines found by a
// normalised key, keeping the previous file as its .BAK, and answers from a cache whether a SET
// parameter has a line in either start-up file.
//
// Files are reached by their UNC paths ("\\FS1\SYS\SYSTEM\AUTOEXEC.NCF"); a file of the DOS
// partition ("C:\NWSERVER\STARTUP.NCF") through the one-shot agent's copy on a volume. Lines of
// a file are copied byte for byte (no code-page conversion); the lines given here are written
// in the server's OEM code page. Every rewritten line ends with CR LF.
//
// A rewrite never leaves the file missing or half written: the new content replaces the old in
// one write, after the old one has been copied to the .BAK name. A file that cannot be read
// (it does not exist, say) raises nw::TNWException with the client's completion code, and
// nothing is created; a write that fails says "Unable to update file" and leaves the old file
// as it was, its .BAK a copy of it.
//
// Main thread only: the cache below is the process's one copy and is not guarded, and the
// routines show the hourglass and message boxes.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace console {

// Where the server keeps its first command file.
inline constexpr const char *StartupNcfPath = "C:\\NWSERVER\\STARTUP.NCF";

// The line in upper case, without the blanks and control characters at its ends and without
// the blanks left inside; tabs inside stay. "set Maximum  Files = 10" and "SET MAXIMUMFILES=10"
// give the same text.
QString NormalizeNcfLine(const QString &Line);

// How a line of a file is found: by the SET rule of StoreSetLine or the rule of StoreFileLine.
enum class TLineRule { SetLine, FileLine };

// What a rewrite does: the lines matching Key (normalised) are replaced by Replacement, which
// is appended when none matched; without a replacement they are left out.
struct TLineEdit
{
    TLineRule Rule = TLineRule::FileLine;
    QString Key;
    std::optional<QByteArray> Replacement;
};

// The file's text after the edit, every line ending with CR LF; the routines below write it.
QByteArray EditedNcfText(const QByteArray &Old, const TLineEdit &Edit);
// The normalised names of the SET parameters a file's text sets, as LoadSetNames reads them.
QStringList SetNamesOfNcfText(const QByteArray &Contents);

// Every SET line of the parameter Line names ("set " + name) is replaced by Line + " = " +
// Value; without one, that line is appended. A line matches when its normalised text up to its
// first "=" is the normalised Line, so a parameter whose name begins another's leaves the
// other's line alone, and a comment ("#set ...") is never touched. IsLocalFile: FileName is a
// path on the server's DOS partition. Raises "Can't modify server local file" when the agent
// cannot give a copy of such a file. A line that would not stay one (nw::FitsOneCommandLine)
// is refused, here and by StoreFileLine, before the file is touched.
void StoreSetLine(nwc::ConnRef ConnRef, const QString &FileName, const QString &Line,
                  bool IsLocalFile, const QString &Value);
// Leaves every SET line of the parameter Line names out of the file.
void DeleteSetLine(nwc::ConnRef ConnRef, const QString &FileName, const QString &Line,
                   bool IsLocalFile);

// Every line that starts with Key (Line itself when Key is empty), compared normalised, is
// replaced by Line; without one, Line is appended. The key must end where a word of the file's
// line ends (the line ends or a blank or tab follows), so that "SEARCH ADD SYS:APP\" does not
// take "SEARCH ADD SYS:APP\SUB\" and "LOAD ZP5LIB" does not take "LOAD ZP5LIB0", while a LOAD
// line given without options still takes the line loading the same module with options.
void StoreFileLine(const QString &FileName, const QString &Key, const QString &Line);
// Leaves every line that starts with Line, as above, out of the file.
void DeleteFileLine(const QString &FileName, const QString &Line);

// Whether the server's AUTOEXEC.NCF, respectively STARTUP.NCF, has a SET line for the
// parameter Name. Both files are read on the first question after a change of server or a
// reset, and the answers come from the cache until the next one.
bool IsSetInAutoexec(nwc::ConnRef ConnRef, const QString &Name);
bool IsSetInStartup(nwc::ConnRef ConnRef, const QString &Name);
// The next question reads both files again. Every store and delete above ends with it.
void ResetSetNamesCache();

// The normalised names of the SET parameters FileName sets, sorted, each once. A line counts
// when its normalised text begins with "SET" (so comments do not), and one with nothing after
// it gives the empty name: the names are only looked up, never acted on. A file
// that cannot be read gives what was read (nothing); a DOS-partition file that the agent
// cannot copy leaves List as it was. The agent's copy is deleted afterwards.
void LoadSetNames(nwc::ConnRef ConnRef, QStringList &List, const QString &FileName,
                  bool IsLocalFile);

} // namespace console

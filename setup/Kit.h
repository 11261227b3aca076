#pragma once
// The install kit's system and string routines: the platform class that decides how files in
// use are replaced, restarts and links are made; temporary files; the system and Windows
// folders; '\'-terminated folder names and ';'-separated lists. Any thread may call these; the
// sandbox root is replaced by the main thread while nothing else runs.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace setup {

// Platform ids as the system reports them.
inline constexpr std::uint32_t VerPlatformWin32s = 0;
inline constexpr std::uint32_t VerPlatformWin32Windows = 1;
inline constexpr std::uint32_t VerPlatformWin32NT = 2;

// Platform classes: Win32s, Windows 95/98, NT from 4.0 on, NT 3.5 and 3.51, anything else.
inline constexpr int PlatformWin32s = 0;
inline constexpr int PlatformWin9x = 1;
inline constexpr int PlatformNT = 2;
inline constexpr int PlatformNT35 = 3;
inline constexpr int PlatformOther = 4;

// The class of a platform from its id and version. NT is told apart by its version text
// ("major.minor") containing "3.5", so 3.51 and 13.5 count as 3.5 as well.
int PlatformClassOf(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor);

// The class of the running platform. Linux behaves as NT 4.0 or later: files in use are
// replaced at the next start, links are desktop entries in menu folders.
int PlatformClass();

// A new, empty file "bat<unique>" in the temporary folder ($TMPDIR or /tmp), made only for the
// caller (mode 0600). The file stays whether keep is set or not: handing out only the name of
// a deleted file would let another process on a shared folder take the name or plant a link
// there before the caller writes it. Raises EAPIRoutines "Cannot create a temporary file".
QString TempFileName(bool keep);

// The folder under which the setup program finds its "Windows" and "system" folders, so that
// what an install script writes there stays inside the user's data ("<data>/nodewarden/setup"
// unless replaced). Installs root (empty: the default) and answers the root it replaces.
QString SetSandboxRoot(QString root);
QString SandboxRoot();

// The Windows folder ("<root>/WINDOWS") and the system folder ("<root>/WINDOWS/SYSTEM"), made
// when missing. Raise EAPIRoutines when there is no root or the folder cannot be made.
QString WindowsFolder();
QString SystemFolder();

// Paths have one form here: the short name of a path is the path.
QString ShortPathName(const QString &path);

// Appends '\' to a non-empty text that does not end in one.
QString AddBackslash(const QString &text);
// Removes one trailing '\'.
QString RemoveBackslash(const QString &text);

// The ';'-separated pieces of text in order; a trailing ';' ends the last piece rather than
// opening an empty one, and an empty text has none.
QStringList SplitList(const QString &text);

// The n-th (1-based) piece of text between separators; empty when there are fewer pieces.
QString Piece(const QString &text, int n, QChar separator);

// The part after the first ':'; the whole text when it has none.
QString AfterColon(const QString &text);

// A name fit for a file or folder: '/' becomes '-', and '"', '*', ':', ';', '<', '>', '?', '\'
// and '|' are dropped; every other character stays.
QString CleanName(const QString &text);

} // namespace setup

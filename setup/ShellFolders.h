#pragma once
// The desktop's well-known folders as the setup program sees them: the start menu, its
// Programs and Startup folders, the desktop, the program-files and common-files folders, and
// the database engine's library folder. Each function reads its value from the registry store
// and falls back to a folder of its own when the value is missing, empty or not a text; the
// answer never ends in a separator (a lone "/" stays).
//
// Linux stand-ins: the values are those of Windows' "Shell Folders" and "CurrentVersion" keys,
// seeded once at setup start from the freedesktop.org folders (SeedShellFolders): the start
// menu and Programs are $XDG_DATA_HOME/applications, Startup is $XDG_CONFIG_HOME/autostart,
// the desktop is XDG_DESKTOP_DIR of user-dirs.dirs, program files are /opt for root and
// ~/.local/opt for a user. The fallbacks then serve only an empty store. Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace setup {

// HKEY_CURRENT_USER key of the start menu, Programs, desktop and Startup values.
inline constexpr QStringView ShellFoldersKey =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// HKEY_LOCAL_MACHINE key of the program-files and common-files values.
inline constexpr QStringView CurrentVersionKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
// HKEY_LOCAL_MACHINE key and value of the database engine's library folders.
inline constexpr QStringView DatabaseEngineKey = u"Software\\Borland\\Database Engine";

// "Start Menu"; fallback: the Windows folder's "Startmen" (eight letters, as the old systems
// named it).
QString GetStartMenuDir();
// "Programs"; fallback: GetStartMenuDir()/Programs.
QString GetProgramsDir();
// "Desktop"; fallback: the Windows folder's "Desktop".
QString GetDesktopDir();
// "Startup"; fallback: the Windows folder's "Startup" (not below Programs).
QString GetStartupDir();
// "ProgramFilesDir"; fallback: "Program Files" at the top of the file system that holds the
// current directory (where Windows takes the current directory's drive).
QString GetProgramFilesDir();
// "CommonFilesDir"; fallback: "Program Files/Common Files" at the same place.
QString GetCommonFilesDir();
// The first of the ';'-separated folders of the "DLLPath" value, as it stands (a trailing
// separator stays); missing or empty: GetProgramFilesDir()/Borland/Common Files/BDE.
QString DLLPath();

// The top of the file system (mount point) that holds path; "/" when none is found below it.
QString MountPointOf(const QString &path);

// The values the seeding writes, taken from the environment: $HOME, $XDG_DATA_HOME,
// $XDG_CONFIG_HOME (relative values are ignored, as the XDG rules say) and user-dirs.dirs.
// machineWide chooses /opt over ~/.local/opt.
struct TXdgShellFolders
{
    QString StartMenu, Programs, Desktop, Startup, ProgramFiles, CommonFiles;
};
TXdgShellFolders XdgShellFolders(bool machineWide);

// Writes each value of XdgShellFolders that the store does not hold yet (a value set by the
// user or an earlier run stays). machineWide: the default is whether the program runs as
// root. Answers false when a value could not be written.
bool SeedShellFolders(bool machineWide);
bool SeedShellFolders();

} // namespace setup

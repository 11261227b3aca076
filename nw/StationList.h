#pragma once
// The station list: descriptions the administrator gave to the workstations of the network,
// keyed by their address text ("10.1.2.3", "0000ABCD:00001B2C3D4E"). It lives in the file
// STATIONS.INI in the user's data folder, one line per station: the key, one blank, the
// description, in the order the lines were added. The list is held in memory from
// LoadStationList to FreeStationList; every change is written to the file at once.
//
// Any thread may call these: update threads read descriptions while the main thread changes
// them, and a mutex keeps the two apart.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace nw {

inline constexpr const char *StationsFileName = "STATIONS.INI";

// The folder that holds STATIONS.INI: the one set here, else the per-user data folder of the
// suite ($XDG_DATA_HOME/nodewarden, usually ~/.local/share/nodewarden). Answers the folder it
// replaces (empty: none was set).
QString SetStationListFolder(const QString &folder);
QString StationListFolder();
QString StationsFilePath();

// Makes the list and loads the file into it; a missing or unreadable file leaves it empty,
// without a message. Called once at program start.
void LoadStationList();
// Writes the list to the file, replacing it whole: a write that fails leaves the old file as it
// was and raises Exception with the file's error. Nothing while there is no list.
void SaveStationList();
// Saves the list (a failure is not raised: the program is ending) and forgets it.
void FreeStationList();
bool StationListExists();
// The lines as they stand, for the program's listing of stations and for tests.
QStringList StationLines();

// The description of the first line whose first blank-separated field is key (a key with
// blanks: whose start up to a blank is key), without leading and trailing blanks; empty when no
// line has that key, for an empty key, or when there is no list.
QString GetStationDescription(const QString &key);
// Replaces the key's first line by key + " " + description, deletes it for an empty
// description, or appends the line when the key has none and description is not empty; then
// saves the list, also when nothing changed. The list in memory keeps the change when the save
// raises. Nothing while there is no list.
void SetStationDescription(const QString &key, const QString &description);

} // namespace nw

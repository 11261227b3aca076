#pragma once
// The connection model: attached servers, names and versions of a connection reference, and
// attaching to a further server. No handle outlives a call. AttachServer and the login dialog
// functions run on the main thread only (they may show the dialog); the rest on any thread.

#include "nwclient/Connections.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace nw {

using nwc::ConnRef;
using TConnInfoList = std::vector<nwc::ClientConnInfo>;

// Connection references a scan takes at most: far more connections than a workstation holds.
constexpr int MaxConnRefs = 4096;

// Fills list with the level-1 records of every authenticated connection of the workstation.
// Raises TNWException when the client fails, and with InvalidParameter when its scan cannot
// end: an iterator handed back again, or more references than MaxConnRefs.
void ScanConnInfos(TConnInfoList &list);
void FreeConnInfoList(TConnInfoList &list);

QByteArray GetServerName(ConnRef ref);
// True when the server is major.minor or later (the minor as the client reports it: 4.10 is
// 4, 10); false when the version cannot be read.
bool IsServerVersionAtLeast(ConnRef ref, std::uint16_t major, std::uint16_t minor);
// The NDS tree name without its trailing '_' run; "" when it cannot be read.
QByteArray GetTreeName(ConnRef ref);
// s without trailing ch characters, leaving at least one character.
QByteArray TrimTrailingChar(const QByteArray &s, char ch);
// The user logged in on the connection, relative to the current name context.
QByteArray GetConnUserName(ConnRef ref);
// The containers above that user ("[Root]" directly under the root).
QByteArray GetConnUserContext(ConnRef ref);
// Bytes as pairs of upper-case hexadecimal digits without separators.
QString BytesToHex(const void *data, std::size_t count);
// A zero-terminated text from a client record holds something.
inline bool TextNotEmpty(const char *text)
{
    return text != nullptr && *text != '\0';
}

// Attaches to serverName (a leading '.' is dropped), authenticating the new connection and
// showing the login dialog when the directory asks for a login. attachedName is the server
// name of the new connection when it ends up authenticated, else empty. Raises TNWException
// "Can't connect to server: <name>" when the server cannot be opened or authenticated, and
// TNDSException when no NDS context can be had.
void AttachServer(ConnRef ref, const QByteArray &serverName, bool forceAuth,
                  QByteArray &attachedName);

// The client's login dialog with empty fields. True when no dialog is available or the user
// logged in.
bool ShowLoginDialog();
// The login dialog prefilled; false only when the dialog finally reported a failure.
bool ShowLoginDialogFor(const std::optional<QByteArray> &user,
                        const std::optional<QByteArray> &tree,
                        const std::optional<QByteArray> &server);

// Hooks the program installs: hiding its splash window before a login dialog appears, and
// showing an exception the way the application shows unhandled ones. Each setter answers the
// hook it replaces.
using SplashHider = std::function<void()>;
SplashHider SetSplashHider(SplashHider hider);
using ExceptionDisplay = std::function<void(const std::exception &)>;
ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display);
// Shows e through that hook; nothing without one.
void DisplayException(const std::exception &e);

} // namespace nw

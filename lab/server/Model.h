#pragma once
// Plain records of the lab's model, as the lab hands them to programs and tests.

#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>
#include <stdexcept>

namespace lab::server {

// Misuse of the lab's building operations (an unknown tree, a name given twice, ...).
// A completion code as the lab words it for a user: requester and server codes in hex
// ("0x89A1"), as a server's documentation gives them, NDS codes as negative numbers.
inline QString codeText(nwc::Completion code)
{
    return code < 0
               ? QString::number(code)
               : QStringLiteral("0x") +
                     QString::number(std::uint32_t(code), 16).toUpper().rightJustified(4, u'0');
}

class LabError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Ids of the special trustees, the same on every server.
constexpr nwc::ObjectId PublicObjectId = 0xFF000001;     // [Public]
constexpr nwc::ObjectId SupervisorObjectId = 0xFF000002; // [Supervisor]

// Authentication states of a connection.
constexpr std::uint32_t AuthNone = 0;
constexpr std::uint32_t AuthBindery = 1;
constexpr std::uint32_t AuthNds = 2;

struct ServerSettings
{
    QString name; // upper case, at most 47 characters
    int major = 5;
    int minor = 0;            // as the client reports it: 4.11 -> 11, 5.0 -> 0
    QString tree;             // empty: a bindery server
    QString binderyContext;   // full name of a container of tree; empty: none
    std::uint32_t serial = 0; // 0: made up from the name
    int licensedConnections = 100;
    bool up = true;
    QString supervisorPassword; // bindery servers: password of SUPERVISOR
};

struct ServerInfo
{
    QString name;
    int major = 0;
    int minor = 0;
    QString tree;
    QString binderyContext; // typeful full name, empty when none
    std::uint32_t serial = 0;
    int licensedConnections = 0;
    bool up = false;
    bool loginEnabled = true; // see servers::loginEnabled
    bool ttsEnabled = true;   // see servers::ttsEnabled
};

// One connection of a server's table; wsRef is set when it belongs to this workstation.
struct ServerConnection
{
    std::uint32_t number = 0;
    nwc::ObjectId userId = 0;
    std::uint32_t authState = AuthNone;
    QDateTime attachTime;
    std::optional<QDateTime> loginTime;
    std::optional<nwc::ConnRef> wsRef;
    std::optional<QDateTime> lastRequest; // none: no request since the login (or attach)
    std::uint32_t openFiles = 0;
};

// One connection of this workstation's table.
struct WsConnection
{
    nwc::ConnRef ref = 0;
    QString server;
    std::uint32_t number = 0;
    std::uint32_t authState = AuthNone;
    nwc::ObjectId userId = 0;
    bool permanent = false;
    bool primary = false;
};

// What the login dialog asks for. user: a bindery name, or an NDS name relative to the tree's
// default name context (typeless or typeful; a leading '.' makes it a full name). When server
// is empty a server of tree is used.
struct LoginRequest
{
    QString user;
    QString password;
    QString server;
    QString tree;
};

} // namespace lab::server

#include "nw/UConn.h"

#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

using namespace std::chrono_literals;

namespace nw {
namespace {

// Installed by the program's main (and by tests), called on the main thread.
THook<SplashHider> gSplashHider;
THook<ExceptionDisplay> gExceptionDisplay;

nwc::Connections &Connections()
{
    return NWClient().connections();
}

QString CantConnectText(const QByteArray &serverName)
{
    return QCoreApplication::translate("UConn", "Can't connect to server: %1")
        .arg(platform::oemToUnicode(serverName));
}

void HideSplash()
{
    if (const SplashHider hider = gSplashHider.Get())
        hider();
}

// The authentication step of an attach: the directory authenticates the new connection with
// the workstation's identity, or asks for a login through the dialog.
void AuthenticateNewConnection(ConnRef startRef, nwc::ConnHandle handle,
                               const QByteArray &serverName)
{
    nwc::NdsContext context = 0;
    CheckNDSError(QStringLiteral("CreateContexthandle"), CreateNameContext(context, NameContext()));
    NdsContextScope scope(context);

    nwc::Nds &nds = NWClient().nds();
    if (nds.isWorkstationAuthenticated() == 1) {
        const nwc::Completion result = nds.authenticateConnection(handle);
        if (result == nwc::cc::NdsNotAuthenticated) {
            nwc::ClientConnInfo info;
            const bool haveInfo =
                Connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) == 0;
            QByteArray tree;
            nwc::ConnInfoValue value;
            if (haveInfo && Connections().getConnInfoItem(info.connRef, nwc::ConnInfoItem::TreeName,
                                                          value) == 0)
                tree = TrimTrailingChar(value.text, '_');
            const QByteArray server = haveInfo ? info.serverName : serverName;
            ShowLoginDialogFor(GetConnUserName(startRef), tree, server);
        } else if (result != 0) {
            CheckNWError(CantConnectText(serverName), result);
        }
    }
    Connections().makeConnectionPermanent(handle);
}

} // namespace

void ScanConnInfos(TConnInfoList &list)
{
    FreeConnInfoList(list);
    std::uint32_t iterator = 0;
    nwc::ConnRef ref = 0;
    // Only the scan's end ends the list: a client that fails half-way must not read as a
    // workstation with fewer connections, or none.
    const QString failed =
        QCoreApplication::translate("UConn", "The connections of this workstation cannot be read.");
    // The iterator says where the client goes on: handed back again, it would have the scan
    // list the same connections for ever.
    QSet<std::uint32_t> iterators;
    for (;;) {
        const nwc::Completion scanned = Connections().scanConnRefs(iterator, ref);
        if (scanned == nwc::cc::NoMoreEntries)
            break;
        CheckNWError(failed, scanned);
        if (iterators.contains(iterator) || iterators.size() >= MaxConnRefs)
            CheckNWError(failed, nwc::cc::InvalidParameter);
        iterators.insert(iterator);
        nwc::ClientConnInfo info;
        const nwc::Completion read = Connections().getConnInfo(ref, nwc::InfoLevel1, info);
        if (read == nwc::cc::InvalidConnection)
            continue; // gone since the scan found it
        CheckNWError(failed, read);
        if (info.authenticationState != 0)
            list.push_back(info);
    }
}

void FreeConnInfoList(TConnInfoList &list)
{
    list.clear();
}

QByteArray GetServerName(ConnRef ref)
{
    nwc::ClientConnInfo info;
    if (Connections().getConnInfo(ref, nwc::InfoLevel2, info) != 0)
        return {};
    return info.serverName;
}

bool IsServerVersionAtLeast(ConnRef ref, std::uint16_t major, std::uint16_t minor)
{
    nwc::ClientConnInfo info;
    if (Connections().getConnInfo(ref, nwc::InfoLevel2, info) != 0)
        return false;
    return info.majorVersion > major || (info.majorVersion == major && info.minorVersion >= minor);
}

QByteArray GetTreeName(ConnRef ref)
{
    nwc::ConnInfoValue value;
    if (Connections().getConnInfoItem(ref, nwc::ConnInfoItem::TreeName, value) != 0)
        return {};
    return TrimTrailingChar(value.text, '_');
}

QByteArray TrimTrailingChar(const QByteArray &s, char ch)
{
    qsizetype length = s.size();
    while (length >= 2 && s.at(length - 1) == ch)
        --length;
    return s.left(length);
}

namespace {

// The name of the user logged in on ref, through a handle of its own; nothing when the
// connection cannot be read or opened.
std::optional<QByteArray> ConnUserName(ConnRef ref, bool fullName)
{
    nwc::ClientConnInfo info;
    if (Connections().getConnInfo(ref, nwc::InfoLevel1, info) != 0)
        return std::nullopt;
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return std::nullopt;
    return fullName ? GetObjectFullName(handle.Handle(), info.userId)
                    : GetObjectName(handle.Handle(), info.userId);
}

} // namespace

QByteArray GetConnUserName(ConnRef ref)
{
    return ConnUserName(ref, false).value_or(QByteArray());
}

QByteArray GetConnUserContext(ConnRef ref)
{
    const std::optional<QByteArray> user = ConnUserName(ref, true);
    if (!user)
        return {};
    const QByteArray &fullName = *user;
    // A dot inside a name part is escaped as "\."; only a bare dot ends the user's own part.
    for (qsizetype i = 0; i < fullName.size(); ++i) {
        if (fullName.at(i) == '\\')
            ++i;
        else if (fullName.at(i) == '.')
            return fullName.mid(i + 1);
    }
    return QByteArrayLiteral("[Root]");
}

QString BytesToHex(const void *data, std::size_t count)
{
    const QByteArray bytes(static_cast<const char *>(data), static_cast<qsizetype>(count));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

void AttachServer(ConnRef ref, const QByteArray &serverName, bool forceAuth,
                  QByteArray &attachedName)
{
    attachedName.clear();
    if (serverName.isEmpty())
        return;
    const QByteArray name = serverName.startsWith('.') ? serverName.mid(1) : serverName;

    ConnHandleScope start(ref);
    if (!start.IsOpen())
        return;

    auto openByName = [&](nwc::ConnHandle startHandle, nwc::ConnHandle &handle) {
        return Connections().openConnByName(startHandle, name, nwc::NameFormatBindery,
                                            nwc::OpenStateOpen, nwc::TransportAny, handle);
    };
    nwc::ConnHandle handle = 0;
    nwc::Completion result = openByName(start.Handle(), handle);
    if (result != 0)
        result = openByName(0, handle);
    if (result == nwc::cc::ServerBusy) {
        for (int retry = 0; retry < 4 && result == nwc::cc::ServerBusy; ++retry) {
            Sleep(500ms);
            result = openByName(0, handle);
        }
        forceAuth = true;
    }
    // Still busy after the retries is a failure like any other: there is no connection.
    CheckNWError(CantConnectText(name), result);

    struct Finally
    {
        nwc::ConnHandle handle;
        QByteArray &attachedName;
        ~Finally()
        {
            nwc::ClientConnInfo info;
            if (Connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) == 0 &&
                info.authenticationState > 0)
                attachedName = info.serverName;
            else
                attachedName.clear();
            Connections().closeConnHandle(handle);
        }
    } finally{handle, attachedName};

    nwc::ConnInfoValue authenticated;
    Connections().getConnHandleInfoItem(handle, nwc::ConnInfoItem::AuthenticationState,
                                        authenticated);
    if (authenticated.number == 0 || forceAuth)
        AuthenticateNewConnection(ref, handle, name);
}

bool ShowLoginDialog()
{
    try {
        HideSplash();
        nwc::LoginUi *ui = NWClient().loginUi();
        return !ui || ui->showLogin(nullptr) == 0;
    } catch (const std::exception &e) {
        DisplayException(e);
        return true;
    }
}

bool ShowLoginDialogFor(const std::optional<QByteArray> &user,
                        const std::optional<QByteArray> &tree,
                        const std::optional<QByteArray> &server)
{
    try {
        HideSplash();
        nwc::LoginUi *ui = NWClient().loginUi();
        if (!ui)
            return true;
        // An empty text counts as absent: the dialog then leaves that field to the user.
        auto given = [](const std::optional<QByteArray> &text) {
            return text && !text->isEmpty() ? text : std::nullopt;
        };
        const nwc::LoginFields fields{given(user), given(tree), given(server)};
        // A dialog that breaks down does not stop the attach that asked for it: the first
        // call then counts as done, a repeated one keeps the first answer.
        int result = 0;
        try {
            result = ui->showLogin(&fields);
        } catch (const std::exception &) {
        }
        if (result == nwc::LoginAlreadyOpen) {
            ui->bringLoginToFront();
            try {
                result = ui->showLogin(&fields);
            } catch (const std::exception &) {
            }
        }
        return result == 0;
    } catch (const std::exception &e) {
        DisplayException(e);
        return true;
    }
}

SplashHider SetSplashHider(SplashHider hider)
{
    return gSplashHider.Set(std::move(hider));
}

void DisplayException(const std::exception &e)
{
    if (const ExceptionDisplay display = gExceptionDisplay.Get())
        display(e);
}

ExceptionDisplay SetExceptionDisplay(ExceptionDisplay display)
{
    return gExceptionDisplay.Set(std::move(display));
}

} // namespace nw

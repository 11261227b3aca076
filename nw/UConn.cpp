#include "nw/UConn.h"

#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>

using namespace std::chrono_literals;

namespace nw {
namespace {

// Set once by the program's main, used on the main thread.
std::function<void()> gSplashHider;
std::function<void(const std::exception &)> gExceptionDisplay;

nwc::Connections &Connections()
{
    return NWClient().connections();
}

QString CantConnectText(const QByteArray &serverName)
{
    return QCoreApplication::translate("UConn", "Can't connect to server: %1")
        .arg(platform::oemToUnicode(serverName));
}

// Runs one call of the login dialog; an exception inside the dialog counts as a login.
int CallLogin(nwc::LoginUi &ui, const nwc::LoginFields *fields)
{
    try {
        return ui.showLogin(fields);
    } catch (const std::exception &) {
        return 0;
    }
}

void HideSplash()
{
    if (gSplashHider)
        gSplashHider();
}

void DisplayException(const std::exception &e)
{
    if (gExceptionDisplay)
        gExceptionDisplay(e);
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
            const bool haveInfo = Connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) == 0;
            QByteArray tree;
            nwc::ConnInfoValue value;
            if (haveInfo &&
                Connections().getConnInfoItem(info.connRef, nwc::ConnInfoItem::TreeName, value) == 0)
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
    while (Connections().scanConnRefs(iterator, ref) == 0) {
        nwc::ClientConnInfo info;
        if (Connections().getConnInfo(ref, nwc::InfoLevel1, info) == 0 &&
            info.authenticationState != 0)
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
    return info.majorVersion > major ||
           (info.majorVersion == major && info.minorVersion >= minor);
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

QByteArray GetConnUserName(ConnRef ref)
{
    nwc::ClientConnInfo info;
    if (Connections().getConnInfo(ref, nwc::InfoLevel1, info) != 0)
        return {};
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return {};
    return GetObjectName(handle.Handle(), info.userId);
}

QByteArray GetConnUserContext(ConnRef ref)
{
    nwc::ClientConnInfo info;
    if (Connections().getConnInfo(ref, nwc::InfoLevel1, info) != 0)
        return {};
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return {};
    const QByteArray fullName = GetObjectFullName(handle.Handle(), info.userId);
    const qsizetype dot = fullName.indexOf('.');
    return dot < 0 ? QByteArrayLiteral("[Root]") : fullName.mid(dot + 1);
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

    struct Finally {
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
        if (!ui)
            return true;
        return CallLogin(*ui, nullptr) == 0;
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
        int result = CallLogin(*ui, &fields);
        if (result == nwc::LoginAlreadyOpen) {
            ui->bringLoginToFront();
            try {
                result = ui->showLogin(&fields);
            } catch (const std::exception &) {
                // the earlier answer stands
            }
        }
        return result == 0;
    } catch (const std::exception &e) {
        DisplayException(e);
        return true;
    }
}

void SetSplashHider(std::function<void()> hider)
{
    gSplashHider = std::move(hider);
}

void SetExceptionDisplay(std::function<void(const std::exception &)> display)
{
    gExceptionDisplay = std::move(display);
}

} // namespace nw

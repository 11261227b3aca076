#pragma once
// The network install location: the login information of an FTP or HTTP server and the
// download of one named file at a time from its folder into a local file, with progress per
// block and the setup's abort flag. The transfers run on libcurl. A file is received into
// "<local>.part" and takes the local name only when it arrived whole: its size matches what the
// server announced and, when the caller gives one, the file list's record (size, and date when
// the server tells one); a transfer cut short is started again from its first byte a few times
// before it is reported. The password goes to the library only, never into a message or a log.
// Main thread: a download is blocking and handles the application's events after every block,
// so that a progress window and its Cancel respond.

#include "setup/FileList.h"
#include "setup/KitExceptions.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace setup {

enum TInternetProtocol { ipFTP = 0, ipHTTP = 1 };

class TCustomNetInstallLocation;

// Where the archives are and how to log in. Hostname may carry a port ("host:2121"); without
// one the protocol's own port is used.
class TLoginInformation
{
public:
    bool Anonymous = true;
    QString Directory;
    QString Hostname;
    QString Password;
    TInternetProtocol Protocol = ipHTTP;
    QString Username;

    void Assign(const TLoginInformation &other);
};

// Failures of a location. Every ENIL's message is decorated with the library's error name, the
// host of the current location and the server's last response (see DecorateNetMessage).
class ENIL : public nw::Exception
{
public:
    explicit ENIL(const QString &format, const QStringList &args = {});
};

#define SETUP_NIL_CLASS(name, base)                                                                \
    class name : public base                                                                       \
    {                                                                                              \
    public:                                                                                        \
        using base::base;                                                                          \
    };

SETUP_NIL_CLASS(ENIL_OpenSession, ENIL)
SETUP_NIL_CLASS(ENIL_OpenService, ENIL)
SETUP_NIL_CLASS(ENIL_Login, ENIL)
SETUP_NIL_CLASS(ENIL_FailDataQuery, ENIL)
SETUP_NIL_CLASS(ENIL_ReadFile, ENIL)
SETUP_NIL_CLASS(ENIL_FileNotFound, ENIL)
SETUP_NIL_CLASS(ENIL_WrongFile, ENIL)
SETUP_NIL_CLASS(ENIL_FTP, ENIL)
SETUP_NIL_CLASS(ENIL_FTPSetDir, ENIL_FTP)
SETUP_NIL_CLASS(ENIL_FTPOpenFile, ENIL_FTP)
SETUP_NIL_CLASS(ENIL_FTPCloseFile, ENIL_FTP)
SETUP_NIL_CLASS(ENIL_HTTP, ENIL)
SETUP_NIL_CLASS(ENIL_HTTPOpenFile, ENIL_HTTP)
SETUP_NIL_CLASS(ENIL_HTTPSendRequest, ENIL_HTTP)
SETUP_NIL_CLASS(IENetList, ENIL)

#undef SETUP_NIL_CLASS

// Failures outside the decorated tree: their messages are as given.
#define SETUP_NIL_PLAIN(name)                                                                      \
    class name : public nw::Exception                                                              \
    {                                                                                              \
    public:                                                                                        \
        using nw::Exception::Exception;                                                            \
    };

SETUP_NIL_PLAIN(ENIL_WriteDestFile)
SETUP_NIL_PLAIN(ENIL_FailLoadWININET)
SETUP_NIL_PLAIN(ENIL_FailLoadDLLProc)

#undef SETUP_NIL_PLAIN

// "<text>. Error message <name>. Server <host>. Response from server <response>", where name
// is the library's name of the last transfer's error code ("CURLE_OK" without one), host the
// current location's Hostname (empty without one) and response the server's last answer line
// ("No server response" without one), with the current location's password blanked out.
QString DecorateNetMessage(const QString &text);

// The library's name of a transfer error code ("CURLE_COULDNT_CONNECT"); "Unregistered error
// code" for a code it does not name.
QString NetErrorName(int code);

// The server path of a folder text: "/" when it is blank after trimming, otherwise the text
// with every '\' made '/'.
QString ServerPath(const QString &directory);

// The download abort flag shared by every location (set by the copy window's Cancel).
bool DownloadAborted();
// Sets the flag and answers the value it replaces.
bool SetDownloadAborted(bool aborted);

// Sender, file name, block bytes, total so far, file size (0 when the server tells none),
// the block.
using TDataReceivedEvent =
    std::function<void(TCustomNetInstallLocation &, const QString &, std::int64_t, std::int64_t,
                       std::int64_t, const QByteArray &)>;

// What the file list says a downloaded file must be.
struct TExpectedFile
{
    std::int64_t Size = -1; // -1: not checked
    double Date = 0;        // 0: not checked; a date-time value otherwise
    static TExpectedFile Of(const TFileListRecord &record) { return {record.Size, record.Date}; }
};

class TCustomNetInstallLocation
{
public:
    TCustomNetInstallLocation();
    ~TCustomNetInstallLocation();
    TCustomNetInstallLocation(const TCustomNetInstallLocation &) = delete;
    TCustomNetInstallLocation &operator=(const TCustomNetInstallLocation &) = delete;

    QString Name = QStringLiteral("NetInstallLocation"); // the component name in messages

    const TLoginInformation &LoginInformation() const { return FLogin; }
    void SetLoginInformation(const TLoginInformation &login) { FLogin.Assign(login); }

    // True with an anonymous login and a host, or with a named login that has a host and a
    // user name (an empty password is a password).
    static bool IsLoginComplete(const TLoginInformation &login);

    // Initialises the transfer library once; raises ENIL_FailLoadWININET when it cannot be
    // initialised and ENIL_FailLoadDLLProc when it lacks the login's protocol.
    void LoadInternetLibrary();
    // Makes this the current location and opens its transfer handle; raises ENIL_OpenService
    // without a host.
    void Connect();
    // Downloads Remote from the login's folder into Local (see the header comment); answers
    // whether the abort flag stopped it, in which case Local is not touched and what arrived
    // stays in "<Local>.part". Failures raise ENIL and its kin, and leave Local untouched.
    bool Download(const QString &remote, const QString &local, const TExpectedFile &expected = {});
    void Disconnect();
    bool Connected() const { return FHandle != nullptr; }

    // The address Download fetches remote from (without the login).
    QString UrlOf(const QString &remote) const;

    // How many times a transfer cut short is tried in all, the wait for the connection, and how
    // long the data may stall before the transfer counts as cut.
    int Attempts = 3;
    std::chrono::seconds ConnectTimeout{30};
    std::chrono::seconds StallTimeout{60};

    std::function<void(TCustomNetInstallLocation &)> OnBeforeConnect;
    std::function<void(TCustomNetInstallLocation &)> OnAfterConnect;
    std::function<void(TCustomNetInstallLocation &)> OnBeforeDownload;
    std::function<void(TCustomNetInstallLocation &, bool aborted)> OnAfterDownload;
    TDataReceivedEvent OnDataReceived;
    TDataReceivedEvent ProgressHook; // set by the engine for one archive's download

    // The server's last answer line of the last transfer (for messages).
    const QString &LastResponse() const { return FLastResponse; }
    int LastError() const { return FLastError; }
    int LastStatus() const { return FLastStatus; }

private:
    struct TTransfer;
    friend struct TTransfer;
    friend QString DecorateNetMessage(const QString &text);

    // One attempt at a transfer into part; answers the library's code.
    int Transfer(TTransfer &transfer);
    [[noreturn]] void RaiseFailure(const TTransfer &transfer, int code);

    TLoginInformation FLogin;
    void *FHandle = nullptr; // the library's easy handle while connected
    QString FRemote, FLocal;
    QString FLastResponse;
    int FLastError = 0;
    int FLastStatus = 0;
};

} // namespace setup

/*
 * Downloads one file at a time by HTTP or FTP through libcurl and puts it in place only once it
 * has passed its checks. Download connects, then runs Transfer once per attempt; libcurl hands the
 * data to TTransfer::Block, which reports progress and writes to a ".part" file, and Download then
 * judges the outcome, retries a cut transfer, or has RaiseFailure choose the exception. Callbacks
 * cannot throw through libcurl, so they leave flags in TTransfer for Download to read afterwards.
 * CurrentLocation, set by Connect, lets the exception texts name the server and its last reply.
 */
#include "setup/NetLocation.h"

#include "setup/SetupArchiveFormat.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <cstdio>
#include <cstdlib>
#include <curl/curl.h>
#include <exception>
#include <utility>

namespace setup {
namespace {

// The location whose Connect ran last, not owned. DecorateNetMessage reads it because an
// exception's constructor is not handed a location.
TCustomNetInstallLocation *CurrentLocation = nullptr;
// One flag for all locations. Block reads it after each block, and only SetDownloadAborted changes
// it, so it stays set across downloads until a caller clears it.
bool AbortFlag = false;
bool LibraryReady = false;

// A block as the old transfers read it, so that progress comes as often as it always did.
constexpr long BlockSize = 8192;

// The two seconds a date-time value of the build keeps.
constexpr std::int64_t DateSlack = 2;

CURL *Easy(void *handle)
{
    return static_cast<CURL *>(handle);
}

// Tells the failures worth another attempt, where the connection broke or stalled, from those that
// would repeat. A time-out while connecting carries the same code as a stall, so it is retried
// too, while a refused connection (CURLE_COULDNT_CONNECT) fails at once.
bool IsCut(CURLcode code)
{
    switch (code) {
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_FTP_ACCEPT_TIMEOUT:
        return true;
    default:
        return false;
    }
}

} // namespace

// The state of a single attempt. Download builds a new one for each round, so counters and flags
// start fresh. It fills the first four members by position, so their order must match the braces
// there.
struct TCustomNetInstallLocation::TTransfer
{
    TCustomNetInstallLocation &Self;
    QString Remote;
    QFile Part;
    bool Http = false;
    std::int64_t Total = 0;
    // -1 while the length is unknown, which also holds when no block has arrived. Download
    // compares lengths only from 0 upwards.
    std::int64_t Announced = -1;
    long Status = 0;
    bool Aborted = false;
    bool WriteFailed = false;
    bool BadStatus = false;
    std::exception_ptr Failure = {}; // raised by an event handler inside a block
    char Error[CURL_ERROR_SIZE] = {};

    static size_t Block(char *data, size_t size, size_t count, void *user);
    static int Debug(CURL *, curl_infotype type, char *data, size_t size, void *user);
};

// Takes one block from libcurl. Answering a number other than the block's size makes libcurl stop
// with CURLE_WRITE_ERROR, so each early return first sets the member that tells Download the real
// reason.
size_t TCustomNetInstallLocation::TTransfer::Block(char *data, size_t size, size_t count,
                                                   void *user)
{
    auto &t = *static_cast<TTransfer *>(user);
    CURL *handle = Easy(t.Self.FHandle);
    const auto bytes = static_cast<std::int64_t>(size * count);
    if (t.Http) {
        // The status is read at each block because the headers are complete by the time the body
        // arrives. FTP reply codes follow other rules, so they are not tested here.
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &t.Status);
        // The body of a refusal is the server's page, never the file.
        if (t.Status < 200 || t.Status > 299) {
            t.BadStatus = true;
            return 0;
        }
    }
    curl_off_t announced = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    t.Announced = announced;
    t.Total += bytes;
    try {
        // The array points into libcurl's buffer without copying it, so a handler that wants to
        // keep the data after its call has to make a copy of its own.
        const QByteArray block = QByteArray::fromRawData(data, static_cast<qsizetype>(bytes));
        // Handlers get 0 for an unknown length, never -1.
        const std::int64_t fileSize = announced > 0 ? announced : 0;
        if (t.Self.OnDataReceived)
            t.Self.OnDataReceived(t.Self, t.Remote, bytes, t.Total, fileSize, block);
        if (t.Self.ProgressHook)
            t.Self.ProgressHook(t.Self, t.Remote, bytes, t.Total, fileSize, block);
        // Events are handled only on the application's own thread. This keeps windows alive during
        // the blocking transfer and lets a cancel button set AbortFlag, which is why the flag is
        // tested after this step.
        if (QCoreApplication *app = QCoreApplication::instance();
            app && app->thread() == QThread::currentThread())
            QCoreApplication::processEvents();
    } catch (...) {
        // An exception must not travel through libcurl's C frames. It is kept here and thrown
        // again by Download once the transfer has returned.
        t.Failure = std::current_exception();
        return 0;
    }
    // The block in hand is counted and reported but not written when the user has aborted.
    if (AbortFlag) {
        t.Aborted = true;
        return 0;
    }
    if (t.Part.write(data, bytes) != bytes) {
        t.WriteFailed = true;
        return 0;
    }
    return static_cast<size_t>(bytes);
}

// Picks the server's last status or reply line out of libcurl's trace for use in error texts. For
// HTTP that is a line such as "HTTP/1.1 404 Not Found", for FTP one that starts with three digits,
// such as "550 No such file". Later lines replace earlier ones, so after a redirect the final
// answer remains.
int TCustomNetInstallLocation::TTransfer::Debug(CURL *, curl_infotype type, char *data, size_t size,
                                                void *user)
{
    // Only what the server says is kept: what goes out holds the login.
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto &t = *static_cast<TTransfer *>(user);
    const QString line = QString::fromLatin1(data, static_cast<qsizetype>(size)).trimmed();
    const bool statusLine = line.startsWith(QLatin1String("HTTP/"));
    const bool replyLine =
        line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit();
    if (statusLine || (!t.Http && replyLine))
        t.Self.FLastResponse = line;
    return 0;
}

void TLoginInformation::Assign(const TLoginInformation &other)
{
    Anonymous = other.Anonymous;
    Directory = other.Directory;
    Hostname = other.Hostname;
    Password = other.Password;
    Protocol = other.Protocol;
    Username = other.Username;
}

// The text is translated, then filled, then given its technical tail. The tail is built from
// CurrentLocation as it stands at the moment of the throw, so FLastError and FLastResponse must be
// set before.
ENIL::ENIL(const QString &format, const QStringList &args)
    : nw::Exception(DecorateNetMessage(FormatKitText(TranslateExceptionText(format), args)))
{
}

QString NetErrorName(int code)
{
    // The library's own names, as its headers spell them.
    static const QHash<int, QString> names = [] {
        QHash<int, QString> n;
// The macro turns each constant into both key and text, so the two cannot drift apart. A code left
// out of the list gets the fallback text below.
#define NAME(c) n.insert(c, QStringLiteral(#c));
        NAME(CURLE_OK)
        NAME(CURLE_UNSUPPORTED_PROTOCOL)
        NAME(CURLE_FAILED_INIT)
        NAME(CURLE_URL_MALFORMAT)
        NAME(CURLE_COULDNT_RESOLVE_PROXY)
        NAME(CURLE_COULDNT_RESOLVE_HOST)
        NAME(CURLE_COULDNT_CONNECT)
        NAME(CURLE_WEIRD_SERVER_REPLY)
        NAME(CURLE_REMOTE_ACCESS_DENIED)
        NAME(CURLE_FTP_ACCEPT_FAILED)
        NAME(CURLE_FTP_WEIRD_PASS_REPLY)
        NAME(CURLE_FTP_ACCEPT_TIMEOUT)
        NAME(CURLE_FTP_WEIRD_PASV_REPLY)
        NAME(CURLE_FTP_WEIRD_227_FORMAT)
        NAME(CURLE_FTP_CANT_GET_HOST)
        NAME(CURLE_FTP_COULDNT_SET_TYPE)
        NAME(CURLE_PARTIAL_FILE)
        NAME(CURLE_FTP_COULDNT_RETR_FILE)
        NAME(CURLE_QUOTE_ERROR)
        NAME(CURLE_HTTP_RETURNED_ERROR)
        NAME(CURLE_WRITE_ERROR)
        NAME(CURLE_UPLOAD_FAILED)
        NAME(CURLE_READ_ERROR)
        NAME(CURLE_OUT_OF_MEMORY)
        NAME(CURLE_OPERATION_TIMEDOUT)
        NAME(CURLE_FTP_PORT_FAILED)
        NAME(CURLE_FTP_COULDNT_USE_REST)
        NAME(CURLE_RANGE_ERROR)
        NAME(CURLE_HTTP_POST_ERROR)
        NAME(CURLE_SSL_CONNECT_ERROR)
        NAME(CURLE_BAD_DOWNLOAD_RESUME)
        NAME(CURLE_ABORTED_BY_CALLBACK)
        NAME(CURLE_BAD_FUNCTION_ARGUMENT)
        NAME(CURLE_TOO_MANY_REDIRECTS)
        NAME(CURLE_GOT_NOTHING)
        NAME(CURLE_SEND_ERROR)
        NAME(CURLE_RECV_ERROR)
        NAME(CURLE_LOGIN_DENIED)
        NAME(CURLE_REMOTE_FILE_NOT_FOUND)
#undef NAME
        return n;
    }();
    return names.value(code, QStringLiteral("Unregistered error code"));
}

// Adds the error name, the host and the server's reply to a text. Without a current location the
// host is empty, the error is that of code 0, CURLE_OK, and the reply reads "No server response".
QString DecorateNetMessage(const QString &text)
{
    const TCustomNetInstallLocation *current = CurrentLocation;
    const QString host = current ? current->FLogin.Hostname : QString();
    const QString name = NetErrorName(current ? current->FLastError : 0);
    const QString response = current && !current->FLastResponse.isEmpty()
                                 ? current->FLastResponse
                                 : QStringLiteral("No server response");
    // The four values are filled in one pass, so a "%2" inside a file name or a reply is left
    // alone.
    QString message = QStringLiteral("%1. Error message %2. Server %3. Response from server %4")
                          .arg(text, name, host, response);
    // Replaced in the finished message, because the server's reply or the text itself may repeat
    // the password. An empty password is skipped, since replacing an empty string would put stars
    // between all characters.
    if (current && !current->FLogin.Password.isEmpty())
        message.replace(current->FLogin.Password, QStringLiteral("*****"));
    return message;
}

// Gives the server's form of a folder: "\pub\kit" becomes "/pub/kit", and a blank text becomes the
// root "/".
QString ServerPath(const QString &directory)
{
    if (directory.trimmed().isEmpty())
        return QStringLiteral("/");
    QString path = directory;
    return path.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

bool DownloadAborted()
{
    return AbortFlag;
}

bool SetDownloadAborted(bool aborted)
{
    // Answers the former value, so a caller can put it back later.
    return std::exchange(AbortFlag, aborted);
}

TCustomNetInstallLocation::TCustomNetInstallLocation() = default;

TCustomNetInstallLocation::~TCustomNetInstallLocation()
{
    // DecorateNetMessage would otherwise follow a pointer to a destroyed object.
    if (CurrentLocation == this)
        CurrentLocation = nullptr;
    Disconnect();
}

// A login needs a host and either the anonymous mark or a user name. A missing password does not
// make it incomplete, as an account may have none.
bool TCustomNetInstallLocation::IsLoginComplete(const TLoginInformation &login)
{
    if (login.Hostname.trimmed().isEmpty())
        return false;
    return login.Anonymous || !login.Username.trimmed().isEmpty();
}

void TCustomNetInstallLocation::LoadInternetLibrary()
{
    // The global initialisation is done once for the process. After a failure LibraryReady stays
    // false, so the next Connect tries again.
    if (!LibraryReady) {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw ENIL_FailLoadWININET(
                QStringLiteral("Failed to initialise the internet transfer library (libcurl)"));
        LibraryReady = true;
    }
    const char *wanted = FLogin.Protocol == ipFTP ? "ftp" : "http";
    const curl_version_info_data *info = curl_version_info(CURLVERSION_NOW);
    // The list ends with a null pointer. It is searched at each Connect, even with an open handle,
    // because the login's protocol may have changed since.
    for (const char *const *p = info->protocols; p && *p; ++p)
        if (qstricmp(*p, wanted) == 0)
            return;
    throw ENIL_FailLoadDLLProc(
        FormatKitText(QStringLiteral("The internet transfer library cannot transfer by %s"),
                      {QString::fromLatin1(wanted).toUpper()}));
}

void TCustomNetInstallLocation::Connect()
{
    // Set before anything can throw, so that failures in the steps below already carry this
    // location's host.
    CurrentLocation = this;
    LoadInternetLibrary();
    // A second call keeps the open handle and does not fire the connect events again. No network
    // traffic happens here: the server is first contacted in Transfer.
    if (FHandle)
        return;
    FLastError = 0;
    FLastResponse.clear();
    if (OnBeforeConnect)
        OnBeforeConnect(*this);
    // Checked after OnBeforeConnect, so that handler may still supply the host.
    if (FLogin.Hostname.trimmed().isEmpty())
        throw ENIL_OpenService(QStringLiteral("Cannot connect to host %s"), {FLogin.Hostname});
    FHandle = curl_easy_init();
    if (!FHandle)
        throw ENIL_OpenSession(QStringLiteral("Cannot open internet connection"));
    if (OnAfterConnect)
        OnAfterConnect(*this);
}

void TCustomNetInstallLocation::Disconnect()
{
    if (FHandle)
        curl_easy_cleanup(Easy(FHandle));
    // Cleared so that a second Disconnect does nothing and the next Connect opens a new handle.
    FHandle = nullptr;
}

// Joins folder and file into an address, encoding everything except '/'. For the folder "\pub" and
// the file "a b.bin", HTTP gets "/pub/a%20b.bin" and FTP "/%2Fpub/a%20b.bin" after the host. The
// relative folder "pub" gives "/pub/a%20b.bin" for both.
QString TCustomNetInstallLocation::UrlOf(const QString &remote) const
{
    QString path = ServerPath(FLogin.Directory);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += remote;
    QByteArray encoded = QUrl::toPercentEncoding(path, "/");
    if (FLogin.Protocol == ipFTP) {
        // A folder from the root: the first '/' names the root rather than separating the
        // host, so it is sent encoded; a relative folder starts at the login's folder.
        encoded = encoded.startsWith('/') ? QByteArray("/%2F") + encoded.mid(1)
                                          : QByteArray("/") + encoded;
        return QStringLiteral("ftp://") + FLogin.Hostname.trimmed() + QString::fromLatin1(encoded);
    }
    if (!encoded.startsWith('/'))
        encoded.prepend('/');
    return QStringLiteral("http://") + FLogin.Hostname.trimmed() + QString::fromLatin1(encoded);
}

// Runs one attempt and answers libcurl's code without throwing for a failed transfer. It leaves
// the code and status in FLastError and FLastStatus, which the error texts and RaiseFailure build
// on.
int TCustomNetInstallLocation::Transfer(TTransfer &t)
{
    CURL *h = Easy(FHandle);
    // Clears the options of the previous attempt but keeps open connections for reuse. Since
    // nothing is carried over, each option has to be set again below.
    curl_easy_reset(h);
    const QByteArray url = UrlOf(t.Remote).toLatin1();
    const QByteArray agent = Name.toUtf8();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,ftp");
    // A redirect is held to the same two protocols, so a server cannot send the transfer on to a
    // "file" address.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,ftp");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, agent.constData());
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, BlockSize);
    // Without this the server's file time is not requested, and Download would read -1 for it.
    curl_easy_setopt(h, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(ConnectTimeout.count()));
    // Less than 1 byte per second for the whole of StallTimeout ends the transfer with
    // CURLE_OPERATION_TIMEDOUT. There is no limit on the total time, so a slow but steady download
    // may finish.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(StallTimeout.count()));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.Error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &TTransfer::Block);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TTransfer::Debug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &t);
    // libcurl calls the debug function only in verbose mode, so FLastResponse depends on this
    // line.
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    const QByteArray user = FLogin.Username.toUtf8();
    const QByteArray password = FLogin.Password.toUtf8();
    if (!FLogin.Anonymous) {
        curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
        if (t.Http)
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }
    curl_slist *headers = nullptr;
    if (t.Http) {
        headers = curl_slist_append(headers, "Accept: */*");
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    } else {
        // Changes to the folder with one command for the whole path instead of one for each level.
        curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_SINGLECWD));
    }
    const CURLcode code = curl_easy_perform(h);
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &t.Status);
    // The handle keeps only a pointer to the list, so it is detached before the list is freed. The
    // list has to live until curl_easy_perform has returned.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    FLastError = code;
    FLastStatus = static_cast<int>(t.Status);
    return code;
}

// Turns a failed attempt into the matching exception and does not return. The order matters:
// causes noted by Block come first, because libcurl reports them all as CURLE_WRITE_ERROR, which
// would end in the general query failure at the bottom.
void TCustomNetInstallLocation::RaiseFailure(const TTransfer &t, int code)
{
    if (t.WriteFailed)
        throw ENIL_WriteDestFile(FormatKitText(
            QStringLiteral("%s could not write to the local dest file %s"), {Name, FLocal}));
    // A refusal without a body never reaches Block, so BadStatus stays false and the code is
    // CURLE_OK. The status itself is tested for that case.
    if (t.Http && (t.BadStatus || (code == CURLE_OK && (t.Status < 200 || t.Status > 299)))) {
        if (t.Status == 401 || t.Status == 403)
            throw ENIL_Login(QStringLiteral("The server %s refused the login for the file %s"),
                             {FLogin.Hostname, t.Remote});
        if (t.Status == 404 || t.Status == 410)
            throw ENIL_FileNotFound(QStringLiteral("Could not find the file %s on the server"),
                                    {t.Remote});
        throw ENIL_HTTPOpenFile(QStringLiteral("Cannot open file %s on server"), {t.Remote});
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        throw ENIL_OpenService(QStringLiteral("Cannot connect to host %s"), {FLogin.Hostname});
    case CURLE_LOGIN_DENIED:
        throw ENIL_Login(QStringLiteral("The server %s refused the login for the file %s"),
                         {FLogin.Hostname, t.Remote});
    case CURLE_REMOTE_ACCESS_DENIED:
        throw ENIL_FTPSetDir(QStringLiteral("Cannot set directory on server to %s"),
                             {ServerPath(FLogin.Directory)});
    case CURLE_REMOTE_FILE_NOT_FOUND:
        throw ENIL_FileNotFound(QStringLiteral("Could not find the file %s on the server"),
                                {t.Remote});
    case CURLE_FTP_COULDNT_RETR_FILE:
        throw ENIL_FTPOpenFile(QStringLiteral("Cannot open file %s on server"), {t.Remote});
    default:
        break;
    }
    // A time-out before the server said anything is a host that never answered.
    if (code == CURLE_OPERATION_TIMEDOUT && FLastResponse.isEmpty())
        throw ENIL_OpenService(QStringLiteral("Cannot connect to host %s"), {FLogin.Hostname});
    // CURLE_OK gets here when the transfer ended normally but brought fewer or more bytes than
    // announced.
    if (code == CURLE_OK || IsCut(static_cast<CURLcode>(code)))
        throw ENIL_ReadFile(QStringLiteral("Could not read from file %s on the server"),
                            {t.Remote});
    throw ENIL_FailDataQuery(QStringLiteral("Could not query file %s on server"), {t.Remote});
}

// Fetches remote into local and answers whether the user aborted; other failures are thrown.
// OnAfterDownload is called for success and abort but not when an exception leaves the method.
bool TCustomNetInstallLocation::Download(const QString &remote, const QString &local,
                                         const TExpectedFile &expected)
{
    Connect();
    FRemote = remote;
    FLocal = local;
    if (OnBeforeDownload)
        OnBeforeDownload(*this);

    // Data goes to a neighbouring file first, so an existing local file stays untouched until the
    // new one is complete and checked.
    const QString partName = local + QStringLiteral(".part");
    auto finish = [&](bool aborted) {
        if (OnAfterDownload)
            OnAfterDownload(*this, aborted);
        return aborted;
    };
    for (int attempt = 1;; ++attempt) {
        TTransfer t{*this, remote, QFile(partName), FLogin.Protocol == ipHTTP};
        if (!t.Part.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ENIL_WriteDestFile(FormatKitText(
                QStringLiteral("%s could not write to the local dest file %s"), {Name, local}));
        // Emptied for each attempt, because RaiseFailure takes an empty reply after a time-out to
        // mean that the host never answered.
        FLastResponse.clear();
        const int code = Transfer(t);
        // QFile buffers its writes, so a full disk may show only here, after each write in Block
        // has succeeded.
        const bool flushed = t.Part.flush();
        t.Part.close();
        // Handler exceptions and aborts are dealt with before the code is looked at, since both
        // also end with CURLE_WRITE_ERROR.
        if (t.Failure) {
            QFile::remove(partName);
            std::rethrow_exception(t.Failure);
        }
        if (t.Aborted)
            return finish(true); // what arrived stays in the part file
        t.WriteFailed = t.WriteFailed || !flushed;
        // Catches a transfer that libcurl accepted although the count differs, for example 900
        // bytes where 1000 were announced. An unknown length of -1 is not compared.
        const bool shortOfAnnounced =
            code == CURLE_OK && t.Announced >= 0 && t.Total != t.Announced;
        const bool cut = IsCut(static_cast<CURLcode>(code)) || shortOfAnnounced;
        // Only cuts are retried; a local write error would come back. With Attempts at 3, cuts in
        // rounds 1 and 2 start again and a cut in round 3 falls through to the failure below.
        if (cut && !t.WriteFailed && attempt < Attempts)
            continue; // started again from the first byte into an emptied part file
        if (code != CURLE_OK || cut || t.WriteFailed || t.BadStatus ||
            (t.Http && (t.Status < 200 || t.Status > 299))) {
            QFile::remove(partName);
            RaiseFailure(t, code);
        }
        // An empty result counts as a missing file, even when the server reported success.
        if (t.Total == 0) {
            QFile::remove(partName);
            throw ENIL_FileNotFound(QStringLiteral("Could not find the file %s on the server"),
                                    {remote});
        }
        // A negative expected size means the list gives none, and the test is skipped.
        if (expected.Size >= 0 && t.Total != expected.Size) {
            QFile::remove(partName);
            throw ENIL_WrongFile(
                QStringLiteral("The file %s has %s bytes on the server where the file list "
                               "gives %s"),
                {remote, QString::number(t.Total), QString::number(expected.Size)});
        }
        curl_off_t serverTime = -1;
        curl_easy_getinfo(Easy(FHandle), CURLINFO_FILETIME_T, &serverTime);
        std::int64_t date = serverTime >= 0 ? std::int64_t(serverTime) : -1;
        // A listed date of 0 means none is given. Otherwise a server time up to 2 seconds away is
        // accepted: for a listed 1000, 1002 passes and 1003 is refused. A server that sends no
        // time is not held against the file.
        if (expected.Date != 0) {
            const std::int64_t listed = DateTimeToFileTime(expected.Date);
            if (date >= 0 && std::llabs(date - listed) > DateSlack) {
                QFile::remove(partName);
                const auto text = [](std::int64_t s) {
                    return QDateTime::fromSecsSinceEpoch(s).toString(Qt::ISODate);
                };
                throw ENIL_WrongFile(
                    QStringLiteral("The file %s is dated %s on the server where the file list "
                                   "gives %s"),
                    {remote, text(date), text(listed)});
            }
            // The file gets the listed date rather than the server's, so small differences between
            // servers do not show in it.
            date = listed;
        }
        // Set before the rename, so the file already has its date when it appears under its final
        // name.
        if (date >= 0) {
            QFile part(partName);
            if (part.open(QIODevice::ReadWrite))
                part.setFileTime(QDateTime::fromSecsSinceEpoch(date),
                                 QFileDevice::FileModificationTime);
        }
        // The C function replaces an existing file in one step, where QFile::rename would refuse.
        // Both names lie in the same folder, so no copy between file systems is needed.
        if (std::rename(QFile::encodeName(partName).constData(),
                        QFile::encodeName(local).constData()) != 0) {
            QFile::remove(partName);
            throw ENIL_WriteDestFile(FormatKitText(
                QStringLiteral("%s could not write to the local dest file %s"), {Name, local}));
        }
        return finish(false);
    }
}

} // namespace setup

#include "nw/rpRequester.h"

#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QtEndian>
#include <atomic>

namespace nw {
namespace {

std::atomic<bool> gConsolePrivileges{true};

THook<BusyNotifier> gBusyNotifier;
THook<WaitCursorHook> gBeginWaitCursor;
THook<WaitCursorHook> gEndWaitCursor;

void AppendU32(QByteArray &frame, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    frame.append(bytes, 4);
}

} // namespace

bool ConsolePrivileges()
{
    return gConsolePrivileges.load();
}

bool SetConsolePrivileges(bool held)
{
    return gConsolePrivileges.exchange(held);
}

bool HasConsoleRights(nwc::ConnRef ref)
{
    ConnHandleScope handle(ref);
    return handle.IsOpen() && NWClient().connections().checkConsolePrivileges(handle.Handle()) == 0;
}

BusyNotifier SetBusyNotifier(BusyNotifier notifier)
{
    return gBusyNotifier.Set(std::move(notifier));
}

BusyNotifier SetBusyReceiver(QObject *receiver, std::function<void(bool)> handler)
{
    QPointer<QObject> target(receiver);
    return SetBusyNotifier([target, handler = std::move(handler)](bool busy) {
        // Posted through the application object, which outlives every window, and checked on
        // the main thread: the receiver may go away while a worker is still finishing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, handler, busy] {
                if (target)
                    handler(busy);
            },
            Qt::QueuedConnection);
    });
}

void NotifyBusy(bool busy)
{
    if (const auto notifier = gBusyNotifier.Get())
        notifier(busy);
}

std::pair<WaitCursorHook, WaitCursorHook> SetWaitCursorHooks(WaitCursorHook begin,
                                                             WaitCursorHook end)
{
    return {gBeginWaitCursor.Set(std::move(begin)), gEndWaitCursor.Set(std::move(end))};
}

void BeginBusy()
{
    NotifyBusy(true);
    if (const auto begin = gBeginWaitCursor.Get())
        begin();
}

void EndBusy()
{
    NotifyBusy(false);
    if (const auto end = gEndWaitCursor.Get())
        end();
}

THourglass::THourglass()
{
    if (const auto begin = gBeginWaitCursor.Get())
        begin();
}

THourglass::~THourglass()
{
    if (const auto end = gEndWaitCursor.Get())
        end();
}

TRProcRequester::TRProcRequester(nwc::ConnRef ref, const QByteArray &extName)
{
    if (ref == 0) {
        FLastError = 255;
    } else {
        nwc::ConnHandle handle = 0;
        FLastError =
            NWClient().connections().openConnByReference(ref, nwc::OpenStateOpen, 0, handle);
        if (FLastError == 0) {
            FConnHandle = handle;
            FExtensionID = GetNCPExtensionID(handle, extName);
        }
    }
    NotifyBusy(true);
}

TRProcRequester::~TRProcRequester()
{
    CloseProcess();
    if (FConnHandle != 0)
        NWClient().connections().closeConnHandle(FConnHandle);
    NotifyBusy(false);
}

bool TRProcRequester::OpenProc(std::uint32_t procCode, const void *params, std::size_t paramsLen)
{
    if (FExtensionID < 0 || !ConsolePrivileges() || paramsLen > RPMaxPayload)
        return false;
    // One requester, one process: a new open ends the one before, or the agent keeps it.
    CloseProcess();
    QByteArray frame;
    frame.reserve(static_cast<qsizetype>(5 + paramsLen));
    frame.append(static_cast<char>(RPOpenFrame));
    AppendU32(frame, procCode);
    if (paramsLen > 0)
        frame.append(static_cast<const char *>(params), static_cast<qsizetype>(paramsLen));

    QByteArray reply;
    FLastError = NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID),
                                                    frame, 4, reply);
    FProcessHandle = -1;
    if (FLastError == 0 && reply.size() != 4)
        FLastError = nwc::cc::InvalidParameter;  // an answer the protocol does not have
    if (FLastError == 0)
        FProcessHandle = qFromLittleEndian<std::int32_t>(reply.constData());
    // Agents hand out handles above 0. One that answered 0 still holds a process, which counts
    // as open and is closed like any other.
    return FProcessHandle > 0;
}

bool TRProcRequester::CallProc(std::uint32_t subCode, const void *data, std::size_t dataLen,
                               QByteArray &reply, std::uint16_t replySize)
{
    reply.clear();
    if (FExtensionID < 0 || !IsOpen() || dataLen > RPMaxPayload)
        return false;
    QByteArray frame;
    frame.reserve(static_cast<qsizetype>(9 + dataLen));
    frame.append(static_cast<char>(RPCallFrame));
    AppendU32(frame, std::uint32_t(FProcessHandle));
    AppendU32(frame, subCode);
    if (data && dataLen > 0)
        frame.append(static_cast<const char *>(data), static_cast<qsizetype>(dataLen));
    FLastError = NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID),
                                                    frame, replySize, reply);
    return FLastError == 0;
}

void TRProcRequester::CloseProcess()
{
    if (FExtensionID >= 0 && IsOpen()) {
        QByteArray frame;
        frame.append(static_cast<char>(RPCloseFrame));
        AppendU32(frame, std::uint32_t(FProcessHandle));
        QByteArray reply;
        NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID), frame, 4,
                                           reply);
    }
    FProcessHandle = -1;
}

} // namespace nw

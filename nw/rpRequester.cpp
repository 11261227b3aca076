#include "nw/rpRequester.h"

#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nwclient/Bytes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <atomic>

namespace nw {
namespace {

std::atomic<bool> gConsolePrivileges{true};

THook<BusyNotifier> gBusyNotifier;
THook<WaitCursorHook> gBeginWaitCursor;
THook<WaitCursorHook> gEndWaitCursor;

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
    nwc::ByteWriter frame;
    frame.u8(RPOpenFrame).u32(procCode);
    if (paramsLen > 0)
        frame.bytes(QByteArray(static_cast<const char *>(params), qsizetype(paramsLen)));

    QByteArray reply;
    FLastError = NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID),
                                                    frame.data(), 4, reply);
    FProcessHandle = -1;
    // The handle is the reply's first four bytes; a client holds to the room asked for.
    nwc::ByteReader answer(reply.left(4));
    const std::int32_t handle = answer.i32();
    if (FLastError == 0 && !answer.atEnd())
        FLastError = nwc::cc::InvalidParameter; // too short to hold a handle
    if (FLastError == 0)
        FProcessHandle = handle;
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
    nwc::ByteWriter frame;
    frame.u8(RPCallFrame).i32(FProcessHandle).u32(subCode);
    if (data && dataLen > 0)
        frame.bytes(QByteArray(static_cast<const char *>(data), qsizetype(dataLen)));
    FLastError = NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID),
                                                    frame.data(), replySize, reply);
    // The client cuts a longer answer to the room; the reply never holds more, whichever
    // client is behind the library.
    reply.truncate(replySize);
    return FLastError == 0;
}

void TRProcRequester::CloseProcess()
{
    if (FExtensionID >= 0 && IsOpen()) {
        const QByteArray frame = nwc::ByteWriter().u8(RPCloseFrame).i32(FProcessHandle).data();
        QByteArray reply;
        NWClient().ncpExtensions().request(FConnHandle, std::uint32_t(FExtensionID), frame, 4,
                                           reply);
    }
    FProcessHandle = -1;
}

} // namespace nw

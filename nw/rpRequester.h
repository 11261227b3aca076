#pragma once
// One remote process of an agent module, seen from the workstation: it owns a client handle,
// the agent's extension id and the process handle, and speaks the open, call and close frames.
// A requester is used by one thread at a time; the busy notifications go to a hook that the
// program installs and that must accept calls from any thread.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

class QObject;

namespace nw {

// The user holds console-operator rights on the current server. Written by the main thread
// when the server changes; True until then. Like every setter of process-wide state below, the
// setter answers what it replaces.
bool ConsolePrivileges();
bool SetConsolePrivileges(bool held);
// Asks the client whether the user holds console-operator rights on the server of ref; no
// handle (ref 0, a broken connection) means no rights. Any thread.
bool HasConsoleRights(nwc::ConnRef ref);

// The busy message of the console: True when a busy period starts, False when it ends. The
// main window installs a hook that counts them; without one nothing is sent. Starts and ends
// arrive in the order they were sent from one thread, always in pairs.
using BusyNotifier = std::function<void(bool)>;
BusyNotifier SetBusyNotifier(BusyNotifier notifier);
// The usual notifier: each notification is queued to receiver's thread (the main window's) and
// handled there by handler, in the order sent. Queued rather than blocking, so that a main
// thread waiting for a worker never stalls on the worker's notification. Installs it as the
// notifier and answers the notifier it replaces.
BusyNotifier SetBusyReceiver(QObject *receiver, std::function<void(bool)> handler);
void NotifyBusy(bool busy);
// Busy periods of the main thread itself, with the nested wait cursor (its hooks come from
// the widgets library). Answers the two hooks it replaces, begin first.
using WaitCursorHook = std::function<void()>;
std::pair<WaitCursorHook, WaitCursorHook> SetWaitCursorHooks(WaitCursorHook begin,
                                                             WaitCursorHook end);
void BeginBusy();
void EndBusy();
// The nested wait cursor alone, for the life of the object: a short wait on the server that is
// no busy period of the main window.
class THourglass
{
public:
    THourglass();
    ~THourglass();
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;
};

// Frame bytes of the remote-process protocol.
constexpr std::uint8_t RPOpenFrame = 0xDC;
constexpr std::uint8_t RPCloseFrame = 0xDD;
constexpr std::uint8_t RPCallFrame = 0xDE;
// Parameters of an open and data of a call fit into these many bytes.
constexpr std::size_t RPMaxPayload = 513;

class TRProcRequester
{
public:
    // Opens a handle of ref and finds the extension extName; ref 0 leaves the requester
    // unusable with last error 255. Starts a busy period that ends with the object.
    TRProcRequester(nwc::ConnRef ref, const QByteArray &extName);
    virtual ~TRProcRequester();
    TRProcRequester(const TRProcRequester &) = delete;
    TRProcRequester &operator=(const TRProcRequester &) = delete;

    // Opens the process procCode with params. False, with nothing sent, without the extension,
    // without console-operator rights or with more than RPMaxPayload bytes of parameters. True
    // only for a handle above 0; the handle the agent answered is kept either way (-1 when the
    // open failed), so that a process it handed out as 0 is still closed.
    bool OpenProc(std::uint32_t procCode, const void *params, std::size_t paramsLen);
    bool OpenProc(std::uint32_t procCode, const QByteArray &params)
    {
        return OpenProc(procCode, params.constData(), std::size_t(params.size()));
    }
    // Sends a sub-call to the open process; reply receives what the agent answered, cut to its
    // first replySize bytes when the answer is longer (the call still succeeds). False, with
    // nothing sent, when no process is open or data is longer than RPMaxPayload.
    bool CallProc(std::uint32_t subCode, const void *data, std::size_t dataLen, QByteArray &reply,
                  std::uint16_t replySize);
    bool CallProc(std::uint32_t subCode, const QByteArray &data, QByteArray &reply,
                  std::uint16_t replySize)
    {
        return CallProc(subCode, data.constData(), std::size_t(data.size()), reply, replySize);
    }
    // Sends the close for a handle of 0 or more, then forgets the handle.
    void CloseProcess();
    // While the handle is 0 or more: an agent that answered 0 holds a process all the same.
    bool IsOpen() const { return FProcessHandle >= 0; }

    // For callers that share one requester between a polling thread and the main thread.
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    std::int32_t ExtensionID() const { return FExtensionID; }
    std::int32_t ProcessHandle() const { return FProcessHandle; }
    std::int32_t LastError() const { return FLastError; }
    nwc::ConnHandle ConnHandle() const { return FConnHandle; }

protected:
    // For requesters whose callers loop while the last error is 0 and that end quietly on
    // failures of their own (a refused name lookup, say).
    void ClearLastError() { FLastError = 0; }
    // For replies that arrived but cannot be what the agent says they are.
    void SetLastError(std::int32_t Code) { FLastError = Code; }

private:
    std::int32_t FExtensionID = -1;
    std::int32_t FProcessHandle = -1;
    std::int32_t FLastError = 0;
    std::recursive_mutex FLock;
    nwc::ConnHandle FConnHandle = 0;
};

} // namespace nw

#pragma once
// The directory scanner: lists the objects directly below one NDS container (its containers,
// or its objects of chosen classes), or the users and groups of a bindery server, and hands
// them to its owner one at a time. A pass runs either on the scanner's own thread (an
// asynchronous start) or in the caller's thread (a synchronous start).
// Threads: the owner (main thread) creates, starts, stops, sets the events and destroys;
// OnScanEnd and OnError always reach it on the main thread; OnObject on the main thread only
// with SyncObjects set, else in the thread that runs the pass (bindery objects always there).

#include "nw/RThreads.h"
#include "nwclient/Nds.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace nw {

// Name normalisation of the scanner: the whole name lowered, then its first character raised,
// or its second when the first is '[' ("[ROOT]" becomes "[Root]", "ADMIN" becomes "Admin").
// OEM bytes in and out.
QByteArray NormalizeName(const QByteArray &name);

// The filter of a search for objects of the given classes, in list order: for each class
// "Object Class" (class-name syntax) equals the class, joined by OR and ended by END.
QList<nwc::NdsFilterToken> ClassFilterTokens(const QList<QByteArray> &classes);

// The text of a failed call: "NDS: <call> code <8 hex digits>" + "\r" + "CX=" + context.
QString ScanErrorText(const QString &callName, std::int32_t code, const QByteArray &context);

// Context creation results that end a pass silently: the requester could not make a context.
bool IsContextCreationFailure(nwc::Completion code);

// The classes a bindery scan gives its users and groups.
inline constexpr const char *BinderyUserClass = "User";
inline constexpr const char *BinderyGroupClass = "User Group";

class TDSScanner : public TRestartableThread
{
public:
    using TObjectEvent =
        std::function<void(TDSScanner &Sender, std::uint32_t Flags, std::uint32_t SubordinateCount,
                           const QByteArray &ObjectName, const QByteArray &ObjectClass)>;
    using TScanEndEvent = std::function<void(TDSScanner &Sender)>;
    using TErrorEvent =
        std::function<void(TDSScanner &Sender, std::int32_t Code, const QString &Text)>;

    // Named "NDS Scan Thread"; the system thread starts with the first asynchronous pass.
    TDSScanner();
    ~TDSScanner() override;

    // Each start first stops a running pass and waits until the scanner is idle. Async: the
    // pass runs on the scanner's thread and the start returns true at once. Otherwise the pass
    // runs here and now; a failed NDS call reaches the caller as EAbort after OnError and
    // OnScanEnd. Context empty means "[Root]".
    bool ListContainers(const QByteArray &TreeName, const QByteArray &Context, bool Async);
    // Classes: none or empty lists every object; else a search for objects of those classes.
    bool ScanObjects(const QByteArray &TreeName, const QByteArray &Context,
                     const QList<QByteArray> *Classes, bool Async);
    // Users (BinderyUserClass) and groups (BinderyGroupClass) of the bindery of ConnRef; Classes
    // holding neither name lists nothing. Bindery failures end the pass silently.
    bool ScanBindery(nwc::ConnRef ConnRef, bool Async, const QList<QByteArray> *Classes);

    // Asks a running pass to stop before its next object and waits until it has ended.
    void StopScan();
    // Asks a running pass (asynchronous or synchronous) to stop; does not wait.
    void Stop() override;

    void SetOnObject(TObjectEvent Event);
    void SetOnScanEnd(TScanEndEvent Event);
    void SetOnError(TErrorEvent Event);
    void SetSyncObjects(bool Value);
    bool SyncObjects() const;

    // The normalised context of the current or last NDS pass ("[Root]" for the root); owners
    // name the objects handed over by it.
    QByteArray Context() const;

protected:
    void DoExecute() override;

private:
    struct TPass;
    using TBufferRead =
        std::function<nwc::Completion(std::int32_t &Iteration, QList<nwc::NdsListedObject> &)>;

    void Prepare(nwc::ConnRef BinderyRef, const QByteArray &TreeName, const QByteArray &Context,
                 const QList<QByteArray> *Classes, bool ContainersOnly);
    bool Start(bool Async);
    bool StopWanted() const;
    QByteArray PreparedContext();
    // Nothing for code 0; else OnError with the call's text on the main thread, then EAbort.
    void CheckScanError(const QString &CallName, nwc::Completion Code);
    void HandOver(const nwc::NdsListedObject &Object, const QByteArray &Name);
    void ReadBuffers(nwc::NdsContext Context, const QString &CallName, bool CutAtDot,
                     const TBufferRead &Read);
    // Runs Body with a context bound to the pass's tree and context, freed afterwards; nothing
    // runs when the requester cannot make a context.
    void InContext(const std::function<void(nwc::NdsContext, const QByteArray &)> &Body);
    void ListPass();
    void SearchPass();
    void ScanBinderyPass();
    void ScanBinderyType(nwc::ConnHandle Handle, std::uint16_t Type, const QByteArray &ClassName);

    std::unique_ptr<TPass> FPass;
    TObjectEvent FOnObject;
    TScanEndEvent FOnScanEnd;
    TErrorEvent FOnError;
    std::atomic<bool> FSyncObjects{false};
    std::atomic<bool> FStop{false};
    bool FInCallerThread = false; // main thread: a synchronous pass runs
    mutable std::mutex FContextLock;
    QByteArray FPassContext; // FContextLock
};

} // namespace nw

/*
 * Lists a directory container, searches one by class, or walks a server's bindery users and
 * groups, and passes what it finds to the owner's handler. Prepare stops a running pass and fills
 * FPass, Start runs DoExecute in the caller's thread or restarts the scanner's own, and DoExecute
 * picks one of three passes. The two directory passes share InContext, which holds the context
 * handle, and ReadBuffers, which holds the iteration. A stop request is a flag polled between
 * objects. A failed listing call reaches the error handler first, then unwinds the pass as EAbort.
 */
#include "nw/udsScanner.h"

#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uNDS.h"
#include "nw/uServ.h"
#include "nwclient/Bindery.h"
#include "nwclient/Client.h"
#include "nwclient/Connections.h"
#include "platform/CodePage.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QSet>
#include <mutex>

namespace nw {

namespace {

Q_LOGGING_CATEGORY(lcScan, "nw.scan")

const QByteArray kRoot = QByteArrayLiteral("[Root]");
const QByteArray kUser(BinderyUserClass);
const QByteArray kUserGroup(BinderyGroupClass);

// The client's result buffers.
constexpr std::uint32_t ScanBufferSize = 4096;
// Result buffers one pass reads at most: far more than the largest container fills, so that a
// server whose iteration never ends cannot hold a pass for ever.
constexpr int MaxScanBuffers = 65536;

// Call names in the error texts: what the user reads and support searches for.
const QString kAllocBuff = QStringLiteral("NWDSAllocBuff");
const QString kListContainers = QStringLiteral("NWDSListContainers");
const QString kList = QStringLiteral("NWDSLIst");
const QString kSearch = QStringLiteral("NWDSSearch");

nwc::Nds &Nds()
{
    return NWClient().nds();
}

} // namespace

// Folds case in Unicode, so letters outside ASCII in the OEM code page are covered too. Only one
// letter is raised: "OU=SALES" becomes "Ou=sales" and "[ROOT]" becomes "[Root]".
QByteArray NormalizeName(const QByteArray &name)
{
    QString text = platform::oemToUnicode(name).toLower();
    if (text.isEmpty())
        return {};
    // A lone "[" stays at index 0, because index 1 would lie past its end.
    const qsizetype first = text.startsWith(u'[') && text.size() > 1 ? 1 : 0;
    text[first] = text[first].toUpper();
    return platform::unicodeToOem(text);
}

// Builds four tokens per class: name, equals, value, joiner. Two classes give eight tokens, the
// fourth being OR and the eighth END. An empty list gives no tokens, not even END; DoExecute sends
// that case to ListPass instead.
QList<nwc::NdsFilterToken> ClassFilterTokens(const QList<QByteArray> &classes)
{
    QList<nwc::NdsFilterToken> tokens;
    for (qsizetype i = 0; i < classes.size(); ++i) {
        tokens.append({nwc::FTOK_ANAME, QByteArrayLiteral("Object Class"), nwc::SYN_CLASS_NAME});
        tokens.append({nwc::FTOK_EQ, {}, 0});
        tokens.append({nwc::FTOK_AVAL, classes.at(i), nwc::SYN_CLASS_NAME});
        tokens.append({i + 1 < classes.size() ? nwc::FTOK_OR : nwc::FTOK_END, {}, 0});
    }
    return tokens;
}

// The cast to unsigned shows a negative code as its eight two's complement digits: -601 reads
// FFFFFDA7. Only the digits are put in upper case, so the call name keeps its spelling.
QString ScanErrorText(const QString &callName, std::int32_t code, const QByteArray &context)
{
    return QStringLiteral("NDS: %1 code %2")
               .arg(callName, QStringLiteral("%1")
                                  .arg(static_cast<std::uint32_t>(code), 8, 16, QLatin1Char('0'))
                                  .toUpper()) +
           QStringLiteral("\rCX=") + platform::oemToUnicode(context);
}

bool IsContextCreationFailure(nwc::Completion code)
{
    // The requester's code is negative; the magnitude alone has been seen as well.
    return code == nwc::cc::NdsContextCreation || code == -nwc::cc::NdsContextCreation;
}

// --- TDSScanner -----------------------------------------------------------------------------

struct TDSScanner::TPass
{
    // What the owner set for the pass; changed only while no pass runs.
    nwc::ConnRef BinderyRef = 0;
    QByteArray TreeName;
    // Empty stands for [Root]; PreparedContext also drops one leading dot.
    QByteArray Context;
    // Empty means no class filter: a directory pass then lists instead of searching, and a bindery
    // pass takes both users and groups.
    QList<QByteArray> Classes;
    // Wins over Classes: when set, a directory pass lists containers even if classes were given.
    bool ContainersOnly = false;
};

TDSScanner::TDSScanner() : FPass(std::make_unique<TPass>())
{
    SetName(QStringLiteral("NDS Scan Thread"));
}

// The flag goes up before Shutdown so that a directory pass still running ends at its next stop
// test. Both happen in this destructor's body, while FPass and the handlers still exist.
TDSScanner::~TDSScanner()
{
    FStop.store(true);
    Shutdown();
}

// The stop comes first because a pass reads FPass without a lock. A null Classes becomes the empty
// list, and a given list is copied, so the caller's own may go away afterwards.
void TDSScanner::Prepare(nwc::ConnRef BinderyRef, const QByteArray &TreeName,
                         const QByteArray &Context, const QList<QByteArray> *Classes,
                         bool ContainersOnly)
{
    StopScan();
    FPass->BinderyRef = BinderyRef;
    FPass->TreeName = TreeName;
    FPass->Context = Context;
    FPass->Classes = Classes ? *Classes : QList<QByteArray>();
    FPass->ContainersOnly = ContainersOnly;
}

// FStop is cleared on both ways in, since the StopScan in Prepare may have left it set and the new
// pass would then end at its first object. In the caller's thread a reported error comes out as
// EAbort rather than as a false result.
bool TDSScanner::Start(bool Async)
{
    if (Async) {
        FStop.store(false);
        Restart();
        return true;
    }
    FStop.store(false);
    // Tells StopScan that the pass is further up its own call stack, where waiting for it would
    // never end. It must be reset on the exception path too, or later stops would skip the wait.
    FInCallerThread = true;
    try {
        DoExecute();
    } catch (...) {
        FInCallerThread = false;
        throw;
    }
    FInCallerThread = false;
    return true;
}

bool TDSScanner::ListContainers(const QByteArray &TreeName, const QByteArray &Context, bool Async)
{
    Prepare(0, TreeName, Context, nullptr, true);
    return Start(Async);
}

bool TDSScanner::ScanObjects(const QByteArray &TreeName, const QByteArray &Context,
                             const QList<QByteArray> *Classes, bool Async)
{
    Prepare(0, TreeName, Context, Classes, false);
    return Start(Async);
}

bool TDSScanner::ScanBindery(nwc::ConnRef ConnRef, bool Async, const QList<QByteArray> *Classes)
{
    Prepare(ConnRef, {}, {}, Classes, false);
    return Start(Async);
}

void TDSScanner::StopScan()
{
    if (FInCallerThread) {
        // A pass in the caller's thread (a handler pumping events) ends at its next object.
        FStop.store(true);
        return;
    }
    if (!Busy())
        return;
    // The wait matters as much as the stop: Prepare changes FPass as soon as this returns.
    Stop();
    WaitForIdle();
}

void TDSScanner::Stop()
{
    FStop.store(true);
    TRestartableThread::Stop();
}

void TDSScanner::SetOnObject(TObjectEvent Event)
{
    FOnObject = std::move(Event);
}

void TDSScanner::SetOnScanEnd(TScanEndEvent Event)
{
    FOnScanEnd = std::move(Event);
}

void TDSScanner::SetOnError(TErrorEvent Event)
{
    FOnError = std::move(Event);
}

void TDSScanner::SetSyncObjects(bool Value)
{
    FSyncObjects.store(Value);
}

bool TDSScanner::SyncObjects() const
{
    return FSyncObjects.load();
}

// The normalized context of the latest directory pass, or the server's name after a bindery pass.
// The lock is needed because the scanning thread writes the value while others may read it.
QByteArray TDSScanner::Context() const
{
    std::lock_guard lock(FContextLock);
    return FPassContext;
}

bool TDSScanner::StopWanted() const
{
    return Terminated() || FStop.load() || ApplicationTerminating();
}

void TDSScanner::DoExecute()
{
    // Termination without a stop request leaves before any notification. With FStop set as well
    // the pass goes on, so the owner still gets its end event.
    if (Terminated() && !FStop.load())
        return;
    NotifyBusy(true);
    struct TEnd
    {
        TDSScanner &Scanner;
        ~TEnd()
        {
            // The owner learns of the end on the main thread, whatever ended the pass.
            try {
                Scanner.Synchronize([this] {
                    if (Scanner.FOnScanEnd)
                        Scanner.FOnScanEnd(Scanner);
                });
            } catch (...) {
                // Nothing may leave this destructor: it can run while EAbort unwinds, and an
                // exception escaping it would end the program.
                qCWarning(lcScan) << "the end of a scan was not handed over";
            }
            NotifyBusy(false);
        }
    } end{*this};
    if (FPass->BinderyRef != 0)
        ScanBinderyPass();
    else if (FPass->Classes.isEmpty() || FPass->ContainersOnly)
        ListPass();
    else
        SearchPass();
}

// The dot has to go before the name is normalized, or it would take the place of the letter to
// raise: ".SALES.ACME" becomes "Sales.acme". The result is also kept for Context() and the error
// texts.
QByteArray TDSScanner::PreparedContext()
{
    QByteArray context = FPass->Context.isEmpty() ? kRoot : FPass->Context;
    if (context.startsWith('.'))
        context = context.mid(1);
    context = NormalizeName(context);
    std::lock_guard lock(FContextLock);
    FPassContext = context;
    return context;
}

// Returns only for code 0. Otherwise the owner's handler is called first, then EAbort unwinds
// through ReadBuffers, InContext and DoExecute, which release the iteration and the context and
// report the end.
void TDSScanner::CheckScanError(const QString &CallName, nwc::Completion Code)
{
    if (Code == 0)
        return;
    const QString text = ScanErrorText(CallName, Code, Context());
    Synchronize([&] {
        if (FOnError)
            FOnError(*this, Code, text);
    });
    throw EAbort();
}

void TDSScanner::HandOver(const nwc::NdsListedObject &Object, const QByteArray &Name)
{
    if (!FOnObject)
        return;
    const auto deliver = [&] {
        FOnObject(*this, Object.info.objectFlags, Object.info.subordinateCount, Name,
                  Object.info.baseClass);
    };
    // Read anew for each object, so a change during a pass applies from the next object on.
    if (FSyncObjects.load())
        Synchronize(deliver);
    else
        deliver();
}

// Reads every result buffer of one listing or search through read, handing each object over
// after the stop test. The iteration is given back on every early exit.
void TDSScanner::ReadBuffers(nwc::NdsContext Context, const QString &CallName, bool CutAtDot,
                             const TBufferRead &Read)
{
    // The same value means "start a new listing" going into the first read and "nothing left to
    // close" coming out of the last.
    std::int32_t iteration = nwc::NoMoreIterations;
    const auto giveBack = [&] {
        if (iteration != nwc::NoMoreIterations)
            Nds().closeIteration(Context, iteration);
        // Resetting the value makes a second call harmless, so an iteration is closed only once.
        iteration = nwc::NoMoreIterations;
    };
    try {
        int buffers = 0;
        do {
            QList<nwc::NdsListedObject> objects;
            CheckScanError(CallName, Read(iteration, objects));
            ++buffers;
            // A buffer that announces more but brings nothing, or more buffers than any
            // container fills, is a server that would never end the listing.
            if (iteration != nwc::NoMoreIterations &&
                (objects.isEmpty() || buffers >= MaxScanBuffers)) {
                qCWarning(lcScan) << CallName << "does not end after" << buffers << "buffers";
                // Takes the normal error route, so the owner hears of it and the catch block below
                // closes the iteration.
                CheckScanError(CallName, nwc::cc::NdsInvalidIteration);
            }
            for (const nwc::NdsListedObject &object : objects) {
                // Tested before each object, not just each buffer, so a handler that asks for a
                // stop gets no further object from the buffer already read.
                if (StopWanted()) {
                    giveBack();
                    return;
                }
                QByteArray name = object.name;
                if (CutAtDot) {
                    // Keeps only the first part of a search result's name: "JSMITH.SALES.ACME" is
                    // cut to "JSMITH" and handed over as "Jsmith".
                    const qsizetype dot = name.indexOf('.');
                    if (dot >= 0)
                        name.truncate(dot);
                }
                HandOver(object, NormalizeName(name));
            }
        } while (iteration != nwc::NoMoreIterations && !StopWanted());
    } catch (...) {
        giveBack();
        throw;
    }
    giveBack();
}

// Runs Body with a context handle that is freed even when Body throws. If the context cannot be
// created, Body is skipped and no error event is raised; the owner sees only the end of the scan.
void TDSScanner::InContext(const std::function<void(nwc::NdsContext, const QByteArray &)> &Body)
{
    const QByteArray context = PreparedContext();
    nwc::NdsContext handle = 0;
    const nwc::Completion created = CreateTreeContext(handle, FPass->TreeName, context);
    if (IsContextCreationFailure(created))
        return;
    // Any other failure of the creation shows in the first call on the context.
    struct TFree
    {
        nwc::NdsContext Handle;
        ~TFree()
        {
            if (Handle != 0)
                Nds().freeContext(Handle);
        }
    } free{handle};
    Body(handle, context);
}

void TDSScanner::ListPass()
{
    const bool containersOnly = FPass->ContainersOnly;
    InContext([&](nwc::NdsContext handle, const QByteArray &context) {
        ReadBuffers(handle, containersOnly ? kListContainers : kList, false,
                    [&](std::int32_t &iteration, QList<nwc::NdsListedObject> &objects) {
                        return Nds().list(handle, context, containersOnly, ScanBufferSize,
                                          iteration, objects);
                    });
    });
}

void TDSScanner::SearchPass()
{
    // Built once, outside the read callback, because the search is called again with the same
    // filter for each further buffer.
    const QList<nwc::NdsFilterToken> filter = ClassFilterTokens(FPass->Classes);
    InContext([&](nwc::NdsContext handle, const QByteArray &context) {
        ReadBuffers(handle, kSearch, true,
                    [&](std::int32_t &iteration, QList<nwc::NdsListedObject> &objects) {
                        return Nds().search(handle, context, nwc::DS_SEARCH_SUBORDINATES, false,
                                            filter, ScanBufferSize, iteration, objects);
                    });
    });
}

// A connection that cannot be opened or a server that does not give its name ends the pass without
// an error event.
void TDSScanner::ScanBinderyPass()
{
    ConnHandleScope handle(FPass->BinderyRef);
    if (!handle.IsOpen())
        return;
    nwc::ConnInfoValue server;
    if (NWClient().connections().getConnHandleInfoItem(handle.Handle(),
                                                       nwc::ConnInfoItem::ServerName, server) != 0)
        return;
    {
        // The inner block releases the lock before the scan starts, so a handler can call
        // Context() while objects arrive.
        std::lock_guard lock(FContextLock);
        FPassContext = server.text;
    }
    // Names are compared byte for byte, case included, and classes other than these two are
    // ignored here.
    const QList<QByteArray> &classes = FPass->Classes;
    if (classes.isEmpty() || classes.contains(kUser))
        ScanBinderyType(handle.Handle(), nwc::ObjectTypeUser, kUser);
    if (classes.isEmpty() || classes.contains(kUserGroup))
        ScanBinderyType(handle.Handle(), nwc::ObjectTypeGroup, kUserGroup);
}

void TDSScanner::ScanBinderyType(nwc::ConnHandle Handle, std::uint16_t Type,
                                 const QByteArray &ClassName)
{
    // Goes in as the starting point and comes back as the id of the object found, which the next
    // call continues from. 0xFFFFFFFF begins the scan.
    nwc::ObjectId last = 0xFFFFFFFF;
    // A server that hands out an object again would walk the same ground for ever.
    QSet<nwc::ObjectId> found;
    for (;;) {
        nwc::OemString name;
        std::uint16_t foundType = 0;
        // Any nonzero code ends this type quietly, whether the objects ran out or the call failed.
        if (NWClient().bindery().scanObject(Handle, "*", Type, last, name, foundType) != 0)
            return;
        // Checked before the insert, so a repeated object, or one beyond MaxBinderyObjects, is not
        // handed over.
        if (found.contains(last) || found.size() >= MaxBinderyObjects) {
            qCWarning(lcScan) << "bindery scan of type" << Qt::hex << Type << "goes round after"
                              << Qt::dec << found.size() << "objects: ended there";
            return;
        }
        found.insert(last);
        // Bindery objects are handed over in the scanning thread whatever SyncObjects says;
        // the client's scan answers no object flags, and the lab's objects are all static.
        if (FOnObject)
            FOnObject(*this, 0, 0, name, ClassName);
    }
}

} // namespace nw

#include "nw/uFileNotificator.h"

#include "nw/UConn.h"
#include "nw/uNWError.h"
#include "nwclient/Entries.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThread>
#include <algorithm>
#include <memory>

namespace nw {
namespace {

// A directory as registrations name it: upper case, without a trailing '\'.
QByteArray DirKey(const QByteArray &Dir)
{
    QByteArray key = platform::oemUpper(Dir);
    if (key.endsWith('\\'))
        key.chop(1);
    return key;
}

// The directory part of a file's path, with its delimiter, as the key of its directory.
QByteArray FileDirKey(const QByteArray &FileName)
{
    const qsizetype last = std::max(FileName.lastIndexOf('\\'), FileName.lastIndexOf(':'));
    return DirKey(FileName.left(last + 1));
}

// The application's thread, where listeners live; null without an application or on it.
QCoreApplication *HandOverTarget()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return nullptr;
    return app;
}

// One listener's failure must not keep the others from hearing of a change, nor leave them
// inside a bracket they will never see closed.
template <typename Call> void Guarded(Call call)
{
    try {
        call();
    } catch (const std::exception &e) {
        DisplayException(e);
    } catch (...) {
        DisplayException(Exception(
            QCoreApplication::translate("uFileNotificator", "Unknown exception in a file list")));
    }
}

} // namespace

TFileNotifyListener::~TFileNotifyListener()
{
    FileNotificator().RemoveListener(this);
}

void IFileChangeNotify::FilesChanged(const std::vector<TFileChange> &Changes)
{
    for (const TFileChange &change : Changes)
        Guarded([&] { FileChanged(change.Action, change.FileName, change.Info); });
}

void TFileNotificator::AddListener(const QByteArray &Dir, TFileNotifyListener *Control)
{
    const QByteArray path = platform::oemUpper(Dir);
    for (const TNFItem &item : std::as_const(FItems)) {
        if (item.Control == Control && item.Path == path)
            return;
    }
    const std::lock_guard lock(FLock);
    FItems.append(
        {path, Control, ++FLastSerial, dynamic_cast<IFileChangeNotify *>(Control) != nullptr});
}

void TFileNotificator::RemoveListener(TFileNotifyListener *Control)
{
    const std::lock_guard lock(FLock);
    FItems.removeIf([Control](const TNFItem &item) { return item.Control == Control; });
}

bool TFileNotificator::Watched(const QByteArray &FileName) const
{
    const QByteArray key = FileDirKey(FileName);
    const std::lock_guard lock(FLock);
    return std::any_of(FItems.cbegin(), FItems.cend(), [&key](const TNFItem &item) {
        return item.HearsChanges && (item.Path.isEmpty() || item.Path == key);
    });
}

bool TFileNotificator::Registered(std::uint64_t Serial) const
{
    return std::any_of(FItems.cbegin(), FItems.cend(),
                       [Serial](const TNFItem &item) { return item.Serial == Serial; });
}

template <typename Interface, typename Call>
void TFileNotificator::Notify(const QByteArray &Key, Call call)
{
    // The listeners may change the registrations while they are called: the walk goes over
    // those of this moment and passes over the ones gone meanwhile.
    const QList<TNFItem> snapshot = FItems;
    for (const TNFItem &item : snapshot) {
        if (!item.Path.isEmpty() && item.Path != Key)
            continue;
        if (!Registered(item.Serial))
            continue;
        auto *listener = dynamic_cast<Interface *>(item.Control);
        if (!listener)
            continue;
        Guarded([&] { call(*listener); });
    }
}

void TFileNotificator::Queue(TReport Report)
{
    QCoreApplication *app = QCoreApplication::instance();
    const std::lock_guard lock(FQueueLock);
    FQueue.push_back(std::move(Report));
    if (FDeliveryPosted)
        return;
    FDeliveryPosted = true;
    QMetaObject::invokeMethod(
        app, [this] { DeliverBundle(); }, Qt::QueuedConnection);
}

void TFileNotificator::DeliverBundle()
{
    std::vector<TReport> bundle;
    {
        const std::lock_guard lock(FQueueLock);
        const std::size_t take = std::min(BundleSize, FQueue.size() - FQueueHead);
        bundle.reserve(take);
        for (std::size_t i = 0; i < take; ++i)
            bundle.push_back(std::move(FQueue[FQueueHead + i]));
        FQueueHead += take;
        if (FQueueHead == FQueue.size()) {
            FQueue.clear();
            FQueueHead = 0;
            FDeliveryPosted = false;
        } else {
            // The rest in an event of its own, after whatever else waits meanwhile.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [this] { DeliverBundle(); }, Qt::QueuedConnection);
        }
    }
    Deliver(bundle);
}

void TFileNotificator::DeliverQueued()
{
    for (;;) {
        {
            const std::lock_guard lock(FQueueLock);
            if (FQueueHead == FQueue.size())
                return;
        }
        // A delivery still posted finds the queue empty and does nothing.
        DeliverBundle();
    }
}

void TFileNotificator::Deliver(std::vector<TReport> &Reports)
{
    for (std::size_t i = 0; i < Reports.size();) {
        TReport &report = Reports[i];
        if (report.Kind == TReport::TKind::Begin) {
            Notify<IFileListNotify>(report.Key, [](IFileListNotify &l) { l.BeginUpdate(); });
            ++i;
            continue;
        }
        if (report.Kind == TReport::TKind::End) {
            Notify<IFileListNotify>(report.Key, [](IFileListNotify &l) { l.EndUpdate(); });
            ++i;
            continue;
        }
        // The changes of one directory that follow one another go together.
        std::vector<TFileChange> changes;
        std::size_t next = i;
        for (; next < Reports.size() && Reports[next].Kind == TReport::TKind::Change &&
               Reports[next].Key == report.Key;
             ++next)
            changes.push_back({Reports[next].Action, Reports[next].FileName, Reports[next].Info});
        if (changes.size() == 1) {
            Notify<IFileChangeNotify>(report.Key, [&](IFileChangeNotify &l) {
                l.FileChanged(report.Action, report.FileName, report.Info);
            });
        } else {
            Notify<IFileChangeNotify>(report.Key,
                                      [&](IFileChangeNotify &l) { l.FilesChanged(changes); });
        }
        i = next;
    }
}

void TFileNotificator::BeginUpdate(const QByteArray &Dir)
{
    if (HandOverTarget()) {
        TReport report;
        report.Kind = TReport::TKind::Begin;
        report.Key = DirKey(Dir);
        Queue(std::move(report));
        return;
    }
    Notify<IFileListNotify>(DirKey(Dir), [](IFileListNotify &l) { l.BeginUpdate(); });
}

void TFileNotificator::EndUpdate(const QByteArray &Dir)
{
    if (HandOverTarget()) {
        TReport report;
        report.Kind = TReport::TKind::End;
        report.Key = DirKey(Dir);
        Queue(std::move(report));
        return;
    }
    Notify<IFileListNotify>(DirKey(Dir), [](IFileListNotify &l) { l.EndUpdate(); });
}

void TFileNotificator::FileChanged(std::uint8_t Action, const QByteArray &FileName,
                                   const void *Info)
{
    if (HandOverTarget()) {
        // What Info points to lives only as long as this call: the queue keeps a copy.
        TReport report;
        report.Key = FileDirKey(FileName);
        report.Action = Action;
        report.FileName = FileName;
        if (Info && (Action == FN_InfoChanged || Action == FN_Created)) {
            auto copy =
                std::make_shared<const nwc::EntryInfo>(*static_cast<const nwc::EntryInfo *>(Info));
            report.Info = copy.get();
            report.Copy = std::move(copy);
        } else if (Info && Action == FN_Renamed) {
            auto copy = std::make_shared<const QByteArray>(static_cast<const char *>(Info));
            report.Info = copy->constData();
            report.Copy = std::move(copy);
        }
        Queue(std::move(report));
        return;
    }
    Notify<IFileChangeNotify>(FileDirKey(FileName),
                              [&](IFileChangeNotify &l) { l.FileChanged(Action, FileName, Info); });
}

TFileNotificator &FileNotificator()
{
    // Never destroyed: listeners that outlive the program's statics still unregister.
    static TFileNotificator *const notificator = new TFileNotificator;
    return *notificator;
}

} // namespace nw

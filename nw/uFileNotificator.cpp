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
#include <variant>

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

// Posted calls to one object run in the order they were posted, so the listeners hear a
// worker's reports in the order it made them.
template <typename Call> bool HandedOver(Call call)
{
    QCoreApplication *app = HandOverTarget();
    if (!app)
        return false;
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
    return true;
}

} // namespace

TFileNotifyListener::~TFileNotifyListener()
{
    FileNotificator().RemoveListener(this);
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
        // One listener's failure must not keep the others from hearing of the change, nor
        // leave them inside a bracket they will never see closed.
        try {
            call(*listener);
        } catch (const std::exception &e) {
            DisplayException(e);
        } catch (...) {
            DisplayException(Exception(QCoreApplication::translate(
                "uFileNotificator", "Unknown exception in a file list")));
        }
    }
}

void TFileNotificator::BeginUpdate(const QByteArray &Dir)
{
    if (HandedOver([this, Dir] { BeginUpdate(Dir); }))
        return;
    Notify<IFileListNotify>(DirKey(Dir), [](IFileListNotify &l) { l.BeginUpdate(); });
}

void TFileNotificator::EndUpdate(const QByteArray &Dir)
{
    if (HandedOver([this, Dir] { EndUpdate(Dir); }))
        return;
    Notify<IFileListNotify>(DirKey(Dir), [](IFileListNotify &l) { l.EndUpdate(); });
}

void TFileNotificator::FileChanged(std::uint8_t Action, const QByteArray &FileName,
                                   const void *Info)
{
    if (HandOverTarget()) {
        // What Info points to lives only as long as this call: the hand-over takes a copy.
        using TInfoCopy = std::variant<std::monostate, nwc::EntryInfo, QByteArray>;
        auto copy = std::make_shared<TInfoCopy>();
        if (Info && (Action == FN_InfoChanged || Action == FN_Created))
            *copy = *static_cast<const nwc::EntryInfo *>(Info);
        else if (Info && Action == FN_Renamed)
            *copy = QByteArray(static_cast<const char *>(Info));
        HandedOver([this, Action, FileName, copy] {
            const void *info = nullptr;
            if (const auto *entry = std::get_if<nwc::EntryInfo>(copy.get()))
                info = entry;
            else if (const auto *name = std::get_if<QByteArray>(copy.get()))
                info = name->constData();
            FileChanged(Action, FileName, info);
        });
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

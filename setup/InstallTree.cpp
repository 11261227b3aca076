/*
 * Holds the tree of install objects and the walks that install, copy or compress it. Process
 * decides whether an object takes part and InstallContents then processes its children, in the
 * order of class ids that AddChild keeps. Notifications travel down through Broadcast, while file
 * events climb through HandleFileEvent, each working container on the way putting in its own
 * running totals. Folders and archives are resolved through path specifiers joined with a relative
 * text. Each object is listed process-wide while it lives, and a dying one is announced to the
 * others so that they drop it.
 */
#include "setup/InstallTree.h"

#include "nw/ExThreads.h"
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/NetLocation.h"
#include "setup/SetupArchive.h"
#include "setup/UninstallLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace setup {

Q_LOGGING_CATEGORY(lcTree, "setup.tree")

namespace {

QList<TInstallContainer *> &ObjectList()
{
    static QList<TInstallContainer *> list;
    return list;
}

QList<TCustomInstallFile *> &FileList()
{
    static QList<TCustomInstallFile *> list;
    return list;
}

// Joins a specifier's folder and a relative text written with either separator, and drops
// one trailing separator.
QString JoinDestination(const QString &folder, const QString &relative)
{
    // No separator is put between the two parts, so a relative text has to bring its own:
    // "/opt/app" and "\bin\" give "/opt/app/bin", while "bin" would give "/opt/appbin".
    QString path = folder + relative;
    path.replace(u'\\', u'/');
    // The size test keeps the root: "/" stays "/" instead of becoming an empty path.
    if (path.endsWith(u'/') && path.size() > 1)
        path.chop(1);
    return path;
}

// A percent of total, halves to the even neighbour. With nothing to do, all of it is done.
int PercentOf(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return 100;
    // 1 of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives 38, under the default rounding mode.
    return int(std::nearbyint(double(done) / double(total) * 100.0));
}

void AppendTraceLine(const QString &line)
{
    AppendInstallOrderTrace(line);
}

TCustomInstallFile *FileParameter(QObject *parameter)
{
    auto *file = dynamic_cast<TCustomInstallFile *>(parameter);
    if (!file)
        throw IEFileContainer(QStringLiteral("DoInformationEventControl parameter is not "
                                             "TInstallFile"));
    return file;
}

// Unpacks the two-item list that progress and disk events carry: the file first, then its status
// or disk record. The caller names the type it expects second, and numbered only chooses the
// wording of the error. The objects stay the sender's, so what a handler writes into the second
// one is seen by the sender and by the containers further up.
template <typename Second>
std::pair<TCustomInstallFile *, Second *> PairParameter(QObject *parameter, bool numbered)
{
    auto *list = dynamic_cast<TParameterList *>(parameter);
    if (!list)
        throw IEFileContainer(QStringLiteral("DoInformationEventControl--PO is not a TList "
                                             "object"));
    if (list->Items.size() < 2) {
        throw IEFileContainer(QStringLiteral("DoInformationEventControl--Not engouh parameters "
                                             "for status event"));
    }
    auto *file = dynamic_cast<TCustomInstallFile *>(list->Items.at(0));
    auto *second = dynamic_cast<Second *>(list->Items.at(1));
    if (numbered && (!file || !second)) {
        // The number is the position of the first bad item: 1 when the file is wrong, even if the
        // second is wrong too, and 2 when only the second is.
        throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad %d parameter"),
                              {QString::number(file ? 2 : 1)});
    }
    if (!file)
        throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad first "
                                             "parameter"));
    if (!second)
        throw IEFileContainer(QStringLiteral("DoInformationEventControl says bad second "
                                             "parameter"));
    return {file, second};
}

} // namespace

// This is the live list, not a copy. Building or destroying any container changes it, so a loop
// whose body can do either must walk a copy, as the destructor of TInstallContainer does.
const QList<TInstallContainer *> &InstallObjects()
{
    return ObjectList();
}

const QList<TCustomInstallFile *> &InstallFiles()
{
    return FileList();
}

QString InstallOrderTracePath()
{
    return WindowsFolder() + QStringLiteral("/TrvlInstallOrder.txt");
}

namespace {

// The trace stays open while the walk adds its lines, one a file; it is opened anew when the
// sandbox moves or the file at its name is no longer the one held open.
struct TTraceFile
{
    std::mutex Mutex;
    QString Root;
    QByteArray Name;
    int Fd = -1;
    dev_t Device = 0;
    ino_t Inode = 0;

    // The name is looked up again for each line. If the trace was deleted the stat fails, and if
    // another file took its name the device or inode differs; in both cases the held descriptor
    // would go on writing to a file nobody finds under that name.
    bool StillOpen(const QString &root)
    {
        struct stat st
        {
        };
        return Fd >= 0 && root == Root && ::stat(Name.constData(), &st) == 0 &&
               st.st_dev == Device && st.st_ino == Inode;
    }

    void Close()
    {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }

    // Closes the old descriptor before taking the new one, so at most one is held. Root and Name
    // are set even when opening fails, but Fd is then -1 and StillOpen keeps answering false, so
    // the next line tries again.
    bool Open(const QString &root)
    {
        Close();
        Root = root;
        Name = QFile::encodeName(InstallOrderTracePath());
        // With O_APPEND each write goes to the current end of the file, so lines already there
        // from earlier runs or other writers are kept.
        Fd = ::open(Name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
        struct stat st
        {
        };
        // Only a regular file is accepted. The device and inode are taken from the descriptor
        // itself rather than from the name, so they describe the file really opened even if the
        // name changes hands meanwhile.
        if (Fd >= 0 && ::fstat(Fd, &st) == 0 && S_ISREG(st.st_mode)) {
            Device = st.st_dev;
            Inode = st.st_ino;
            return true;
        }
        Close();
        return false;
    }
};

} // namespace

void AppendInstallOrderTrace(const QString &line)
{
    // One trace serves the whole process. The mutex covers the check, the reopening and the write
    // together, so no thread can close the descriptor while another is about to write to it.
    static TTraceFile trace;
    std::lock_guard guard(trace.Mutex);
    // A trace the install can do without: any failure is only logged.
    try {
        const QString root = SandboxRoot();
        if (!trace.StillOpen(root) && !trace.Open(root)) {
            qCInfo(lcTree) << "install order trace not written:" << qt_error_string(errno);
            return;
        }
        // The newline joins the text before the write, so a line goes out in a single call. A
        // short count is treated like an error and the rest is not retried.
        const QByteArray bytes = (line + u'\n').toUtf8();
        if (::write(trace.Fd, bytes.constData(), std::size_t(bytes.size())) != bytes.size())
            qCInfo(lcTree) << "install order trace not written:" << qt_error_string(errno);
    } catch (const nw::Exception &e) {
        qCInfo(lcTree) << "install order trace not written:" << e.Message();
    }
}

namespace {
QString &CompressTrace()
{
    static QString path;
    return path;
}
} // namespace

QString CompressOrderTracePath()
{
    return CompressTrace();
}

QString SetCompressOrderTracePath(QString path)
{
    // Answers the earlier path so that a caller can put it back afterwards. An empty path turns
    // the compress trace off.
    return std::exchange(CompressTrace(), std::move(path));
}

void AppendCompressTrace(const QString &line)
{
    // Like the install order's trace, one the build can do without.
    if (CompressTrace().isEmpty())
        return;
    // Opened and closed again for each line, unlike the install order's trace, so a changed path
    // takes effect with the next line and nothing has to be closed at the end.
    QFile trace(CompressTrace());
    if (!trace.open(QIODevice::Append | QIODevice::Text) ||
        trace.write((line + u'\n').toUtf8()) < 0)
        qCInfo(lcTree) << "compress order trace not written:" << trace.errorString();
}

// ---- TInstallContainer ----

TInstallContainer::TInstallContainer(QObject *owner) : QObject(owner)
{
    ObjectList().append(this);
    // The script names its folders by the built-in specifiers' component names.
    if (owner)
        EnsureStandardSpecifiers(owner);
}

TInstallContainer::~TInstallContainer()
{
    // The loop runs over a copy because an ObjectDestroying override may do work that changes the
    // shared list. The derived parts of this object are already gone by now, so the listeners may
    // compare the pointer but must not ask the object anything.
    const QList<TInstallContainer *> others = ObjectList();
    for (TInstallContainer *other : others) {
        if (other != this)
            other->ObjectDestroying(this);
    }
    FChildren.clear();
    ++FChildrenChanges;
    ObjectList().removeOne(this);
}

void TInstallContainer::SetDestDir(const QString &dir)
{
    FDestDir = dir;
}

void TInstallContainer::SetDestDirType(TCustomPathSpecifier *type)
{
    // CheckObject refuses by throwing, so it runs before the assignment and a refused specifier
    // leaves the earlier one in force. Null needs no check and means that DestDir alone gives the
    // folder.
    if (type)
        type->CheckObject(this);
    FDestDirType = type;
}

void TInstallContainer::SetInstallTypes(TInstallTypeSet types)
{
    // An empty set would leave the object out of every type but itCustom, so it is read as itFull.
    FInstallTypes = types.IsEmpty() ? TInstallTypeSet{itFull} : types;
}

int TInstallContainer::FileContainerCount() const
{
    return 0;
}

TFileContainer *TInstallContainer::GetFileContainer(int) const
{
    return nullptr;
}

void TInstallContainer::ObjectDestroying(TInstallContainer *object)
{
    if (FChildren.contains(object))
        RemoveChild(object);
}

void TInstallContainer::ShowStatus(const QString &text)
{
    TMessageParameter message(text);
    Broadcast(ncode::ShowStatus, &message);
}

void TInstallContainer::ClearStatus()
{
    Broadcast(ncode::ClearStatus);
}

void TInstallContainer::HandleFileEvent(TInstallContainer *, int, QObject *) {}

void TInstallContainer::HandleNotification(TInstallContainer *, int, QObject *) {}

QString TInstallContainer::GetDestinationDir()
{
    return JoinDestination(FDestDirType ? FDestDirType->GetPath(this) : QString(), FDestDir);
}

// AddChild asks for this id before it touches the list, so a kind that does not declare one is
// refused by the exception and the container stays as it was.
int TInstallContainer::ClassID() const
{
    throw IEInstallContainer(QStringLiteral("Class must declare a registered type"));
}

void TInstallContainer::AddChild(TInstallContainer *child)
{
    if (!child) {
        throw IEInstallContainer(QStringLiteral("Cannot add a blank base helper component to %s"),
                                 {Name()});
    }
    // Climbs from this container to the top. Meeting the child on the way means that it is this
    // container itself or one above it, and adding it would close a loop that the recursive walks
    // could never leave.
    for (const TInstallContainer *up = this; up; up = up->ParentContainer()) {
        if (up == child)
            throw IEInstallContainer(QStringLiteral("Circular reference"));
    }
    // Children stay sorted by rising class id, and a new one goes before those of its own class.
    // With ids 1, 3, 3, 5 a new 3 lands at index 1, so within a class the latest added is walked
    // first.
    const int id = child->ClassID();
    qsizetype position = FChildren.size();
    for (qsizetype i = 0; i < FChildren.size(); ++i) {
        if (FChildren.at(i)->ClassID() >= id) {
            position = i;
            break;
        }
    }
    FChildren.insert(position, child);
    // Lets a Broadcast already under way notice that the list is no longer the one it copied.
    ++FChildrenChanges;
}

// Runs one object through its gates and then its contents. The order matters: OnBeforeProcess and
// the ProcessStart listeners may still change Include, and the hook may still change the install
// type, because each is tested only afterwards. An object turned away at a gate has announced its
// start but reports no end, and its Processed flag is not set here.
void TInstallContainer::Process()
{
    TCustomInstall *engine = Engine();
    TInstallContainer *parent = ParentContainer();
    // While the engine runs, a child waits for its parent: it is processed only once the parent's
    // InstallContents has set Processed. A direct call made too early simply does nothing.
    if (engine && engine->Running() && parent && !parent->Processed)
        return;
    try {
        if (OnBeforeProcess)
            OnBeforeProcess(this);
        Broadcast(ncode::ProcessStart);
        if (!Include)
            return;
        if (BeforeInstallHook)
            BeforeInstallHook(this);
        Broadcast(ncode::BeforeInstallHook);
        // With itCustom the object's own types do not count and Include alone decides; with any
        // other type the object must list it.
        if (CurrentInstallType != itCustom && !FInstallTypes.Contains(CurrentInstallType))
            return;
        InstallContents();
        Processed = true;
        if (engine && Uninstall) {
            WriteUninstallLog(
                QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
                engine->Information.ProductName);
        }
        if (OnAfterProcess)
            OnAfterProcess(this);
        Broadcast(ncode::ProcessEnd);
    } catch (const nw::EAbort &) {
        // A handler that aborts ends this object's processing only.
    }
}

void TInstallContainer::InstallContents()
{
    // Set before the walk, not after it: while the engine runs, each child's Process returns at
    // once if its parent is not marked yet, and nothing would be installed.
    Processed = true;
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        // A child freed by an earlier one's work is gone from the list: ask it nothing.
        if (FChildren.contains(child) && child->WalkedWithContainer())
            child->Process();
    }
}

// The same two tests that Process makes, without running any event. The size totals use it, so
// what is counted agrees with what will be installed as long as no handler changes the choice
// later.
bool TInstallContainer::IsSelected() const
{
    return Include &&
           (CurrentInstallType == itCustom || FInstallTypes.Contains(CurrentInstallType));
}

void TInstallContainer::Finish() {}

void TInstallContainer::LanguageChanged() {}

void TInstallContainer::RemoveChild(TInstallContainer *child)
{
    FChildren.removeOne(child);
    ++FChildrenChanges;
}

void TInstallContainer::WriteUninstallLog(const QString &) {}

// Pushes the type down the whole subtree. A child added later does not take it over by itself,
// since AddChild leaves the type alone.
void TInstallContainer::SetCurrentInstallType(TInstallType type)
{
    CurrentInstallType = type;
    for (TInstallContainer *child : std::as_const(FChildren))
        child->SetCurrentInstallType(type);
}

void TInstallContainer::Broadcast(int code, QObject *parameter)
{
    // A child taken out by an earlier one's handling hears nothing more. Looking that up is
    // only needed once the list has changed: looking for every child in every broadcast made
    // a container's progress steps cost the square of its files.
    const QList<TInstallContainer *> children = FChildren;
    const std::uint64_t changes = FChildrenChanges;
    for (TInstallContainer *child : children) {
        if (FChildrenChanges != changes && !FChildren.contains(child))
            continue;
        // Children whose class id lies below ClassIdFile are passed over and hear no notification.
        if (child->ClassID() >= ClassIdFile)
            child->HandleNotification(this, code, parameter);
    }
}

// The index counts only the children of the class asked for, starting at 0, in list order. Of
// children with classes 1, 3, 3, index 1 of class 3 is the last one.
TInstallContainer *TInstallContainer::Comp(int index, int classId) const
{
    // This first test is against all children, so an index can pass it and still run out within
    // its class: with classes 1, 3, 3, index 1 of class 1 ends in the second error below.
    if (index < 0 || index >= FChildren.size()) {
        throw IEInstallContainer(QStringLiteral("Tried to reference a helper component in the "
                                                "following component: %s. The following index "
                                                "was used: %d"),
                                 {Name(), QString::number(index)});
    }
    int seen = 0;
    for (TInstallContainer *child : FChildren) {
        // The counter moves only on a class match, since the right side of && is not evaluated
        // otherwise.
        if (child->ClassID() == classId && seen++ == index)
            return child;
    }
    throw IEInstallContainer(QStringLiteral("Bad call to the Comp procedure which returns a "
                                            "TInstallObject for a TInstallContainer component. "
                                            "The parameters are probably reversed. Index: %d, "
                                            "ComponentType: %d"),
                             {QString::number(index), QString::number(classId)});
}

// ---- TInstallObject ----

TInstallObject::~TInstallObject()
{
    // The object takes itself out of its container here, so destroying a child directly leaves no
    // dangling entry in the parent's list.
    if (FContainer)
        FContainer->RemoveChild(this);
    FContainer = nullptr;
}

// Moves the object between containers. A new container also takes over the destination: the object
// points at the container's folder and its own relative folder is cleared, so a different folder
// must be set after this call, not before.
void TInstallObject::SetContainer(TInstallContainer *container)
{
    if (container == FContainer)
        return;
    // The new container comes first because AddChild may refuse by throwing. The object then still
    // sits in its old container with its folder unchanged.
    if (container)
        container->AddChild(this);
    if (FContainer)
        FContainer->RemoveChild(this);
    FContainer = container;
    if (container) {
        SetDestDirType(psContainerDestDir());
        // Taken off without a replacement, the object loses only the specifier that stood for its
        // container; any other specifier and the relative folder stay.
        SetDestDir(QString());
    } else if (DestDirType() == psContainerDestDir()) {
        SetDestDirType(nullptr);
    }
}

void TInstallObject::ObjectDestroying(TInstallContainer *object)
{
    // The base step drops the dying object if it is a child; what follows handles the case that it
    // is the container.
    TInstallContainer::ObjectDestroying(object);
    if (object != FContainer)
        return;
    // Left without a container, as if it had been taken off: the specifiers that stood for the
    // container's folder and archive go with it.
    FContainer = nullptr;
    if (DestDirType() == psContainerDestDir())
        SetDestDirType(nullptr);
    if (auto *related = dynamic_cast<TFileRelated *>(this);
        related && related->ArchiveFileType() == psContainerArchiveFile())
        related->SetArchiveFileType(nullptr);
}

// ---- TFileRelated ----

void TFileRelated::SetArchiveFile(const QString &file)
{
    // These two specifiers already name a complete archive file, so a text of the object's own
    // would be appended to that path. It is dropped instead, which means the type has to be
    // changed before a file name can be set.
    const bool named = FArchiveFileType == psContainerArchiveFile() ||
                       dynamic_cast<TpsMainArchiveFile *>(FArchiveFileType.data());
    FArchiveFile = named ? QString() : file;
}

void TFileRelated::SetArchiveFileType(TCustomPathSpecifier *type)
{
    if (type) {
        type->CheckObject(this);
        if (type == psContainerArchiveFile() || dynamic_cast<TpsMainArchiveFile *>(type))
            FArchiveFile.clear();
    }
    FArchiveFileType = type;
}

QString TFileRelated::GetArchivePath()
{
    return JoinDestination(FArchiveFileType ? FArchiveFileType->GetPath(this) : QString(),
                           FArchiveFile);
}

void TFileRelated::SetContainer(TInstallContainer *container)
{
    // The same container again changes nothing, the archive no more than the folder.
    if (container == Container())
        return;
    // The base call runs first since it may throw, and the archive settings are touched only after
    // the move has succeeded.
    TInstallObject::SetContainer(container);
    // Inside a container that has an archive of its own the object shares that archive. Under any
    // other container, or none, that specifier would have nothing to point to and is taken away.
    if (dynamic_cast<TFileRelated *>(container)) {
        SetArchiveFileType(psContainerArchiveFile());
        SetArchiveFile(QString());
    } else if (FArchiveFileType == psContainerArchiveFile()) {
        SetArchiveFileType(nullptr);
    }
}

// Searches from near to far: the object's own location, then the containers above it, and the
// engine's last. The climb ends at the first container that is not a TInstallObject. Null means
// that none has a location, and the callers turn that into an exception.
TCustomNetInstallLocation *TFileRelated::FindNetLocation() const
{
    if (NetLocation)
        return NetLocation;
    // A file takes the location of the first container above it that has one.
    for (TInstallContainer *up = Container(); up;
         up = dynamic_cast<TInstallObject *>(up) ? static_cast<TInstallObject *>(up)->Container()
                                                 : nullptr) {
        if (auto *related = dynamic_cast<TFileRelated *>(up); related && related->NetLocation)
            return related->NetLocation;
    }
    TCustomInstall *engine = Engine();
    return engine ? engine->NetLocation : nullptr;
}

// Gives the relative folder used for network archives: the host, then the login's directory, each
// passed through CleanName. With a blank directory the protocol fills in, so the second part is
// FTP for ipFTP and HTTP for anything else.
QString TFileRelated::RemoteFolder() const
{
    const TCustomNetInstallLocation *location = FindNetLocation();
    if (!location) {
        throw IEFileRel_NoNetLocation(
            QStringLiteral("Could not find a net install location for %s"), {Name()});
    }
    const TLoginInformation &login = location->LoginInformation();
    const QString folder = login.Directory.trimmed().isEmpty()
                               ? QString::fromLatin1(login.Protocol == ipFTP ? "FTP" : "HTTP")
                               : CleanName(login.Directory);
    return CleanName(login.Hostname) + u'/' + folder;
}

// Answers a local path to the object's archive, fetching it only if needed. A copy recorded
// earlier in the run is used first, before any location or login is asked for. Otherwise the
// archive is downloaded to a temporary file, and only a completed download is recorded and left on
// disk.
QString TFileRelated::DownloadArchive()
{
    if (const QString local = LocalFileOf(); !local.isEmpty())
        return LocalArchive = local;
    TCustomNetInstallLocation *location = FindNetLocation();
    if (!location) {
        throw IEFileRel_NoNetLocation(
            QStringLiteral("Could not find a net install location for %s"), {Name()});
    }
    if (!TCustomNetInstallLocation::IsLoginComplete(location->LoginInformation())) {
        throw IEFileRelated(
            NetLocation ? QStringLiteral("%s could not install itself because the TNetLocation "
                                         "component's properties, in the NetLocation property, "
                                         "have not been filled in")
                        : QStringLiteral("%s could not install itself because the "
                                         "LoginInformation property of the TInstall component "
                                         "has not been properly filled in"),
            {Name()});
    }
    if (Name().trimmed().isEmpty())
        throw IEFileRelated(QStringLiteral("An install object without a name has no network "
                                           "archive to download"));
    // Opening creates the file under a unique name. It is then closed without being removed, so
    // the name stays taken while the download writes to it; from here on TEnd looks after its
    // removal.
    QTemporaryFile temporary(QDir::temp().filePath(QStringLiteral("nwsetup-XXXXXX.1")));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        throw IEFileRelated(QStringLiteral("%s cannot create a temporary file for its archive"),
                            {Name()});
    const QString local = temporary.fileName();
    temporary.close();
    // The engine shows the progress of the download in the copy window.
    location->ProgressHook = [this](TCustomNetInstallLocation &, const QString &remote,
                                    std::int64_t, std::int64_t done, std::int64_t size,
                                    const QByteArray &) {
        TDownloadStatusParameter status;
        status.FileName = remote;
        status.BytesDone = done;
        status.BytesTotal = size;
        // Whole-number division rounds down, so 2 of 3 bytes show 66 and 100 appears only when all
        // bytes are in. An unknown or zero size shows 0 instead of dividing by it.
        status.PercentDone = size > 0 ? int(done * 100 / size) : 0;
        if (TCustomInstall *engine = Engine())
            engine->Broadcast(ncode::DownloadStatus, &status);
    };
    // Runs on every way out from here. The hook must go because it holds this object's pointer
    // while the location may outlive the call or serve others; the file and its partial copy go
    // unless the download was completed.
    struct TEnd
    {
        TCustomNetInstallLocation *Location;
        QString Local;
        bool Kept = false;
        ~TEnd()
        {
            Location->ProgressHook = nullptr;
            if (!Kept) {
                QFile::remove(Local);
                QFile::remove(Local + QStringLiteral(".part"));
            }
        }
    } end{location, local};
    location->LoadInternetLibrary();
    // A true answer means the download was given up, so it leaves by an exception and TEnd removes
    // the pieces.
    if (location->Download(NetArchiveName(), local))
        throw EAIUserAbort();
    // Set before the record is written, so trouble with recording does not delete an archive that
    // arrived whole.
    end.Kept = true;
    SetLocalFile(local);
    return LocalArchive = local;
}

// Reads the path that SetLocalFile stored under the run's record and the object's name. An empty
// answer means there is nothing to reuse: no record, no name, no entry, or an entry whose file has
// since disappeared, in which case DownloadArchive fetches it again.
QString TFileRelated::LocalFileOf() const
{
    const QString record = RunRecordKey();
    if (record.isEmpty() || Name().isEmpty())
        return {};
    const platform::RegKey key(platform::Hive::LocalMachine, record + u'\\' + Name());
    const QString file = key.readString(QStringLiteral("LocalFile"));
    if (file.trimmed().isEmpty() || !QFileInfo::exists(file))
        return {};
    return file;
}

void TFileRelated::SetLocalFile(const QString &path)
{
    const QString record = RunRecordKey();
    if (record.isEmpty() || Name().trimmed().isEmpty() || path.trimmed().isEmpty())
        return;
    platform::RegKey key(platform::Hive::LocalMachine, record + u'\\' + Name(),
                         platform::RegKey::Create);
    // A failed write costs only the reuse: the current call still has its path, but a later one
    // will not find it here.
    if (!key.writeString(QStringLiteral("LocalFile"), path))
        qCInfo(lcTree) << "downloaded archive not recorded for" << Name();
}

// ---- TCustomInstallFile ----

TCustomInstallFile::TCustomInstallFile(QObject *owner) : TFileRelated(owner)
{
    FileList().append(this);
}

TCustomInstallFile::~TCustomInstallFile()
{
    FileList().removeOne(this);
}

// The distribution type decides first: dtTraditional makes no file a network file, dtWeb makes
// every file one, and for the remaining types the file's own Net flag counts. Without an engine
// the answer is false.
bool TCustomInstallFile::IsNetworkFile() const
{
    const TCustomInstall *engine = Engine();
    if (!engine || engine->DistributeType() == dtTraditional)
        return false;
    return engine->DistributeType() == dtWeb || Net;
}

// Tells whose archive holds the file: the file itself when it needs its own, otherwise its
// container. Null when the container is missing or has no archive settings.
TFileRelated *TCustomInstallFile::NetArchiveOwner()
{
    if (NeedsOwnArchive())
        return this;
    return dynamic_cast<TFileRelated *>(Container());
}

QString TCustomInstallFile::DestinationPath()
{
    return GetDestinationDir() + u'/' + DestName;
}

void TCustomInstallFile::Compress()
{
    throw IECustomInstallFile(QStringLiteral("The file %s cannot be compressed"), {Name()});
}

void TCustomInstallFile::SendFileEvent(int code, QObject *parameter)
{
    // The file itself stands in for a missing parameter, because a working container refuses a
    // null one and the plain file events expect the file there.
    if (Container())
        Container()->HandleFileEvent(this, code, parameter ? parameter : this);
}

// ---- TFileContainer ----

TFileContainer::TFileContainer(QObject *owner) : TFileRelated(owner)
{
    Net = true;
    if (OwnsPathSpecifier())
        FPathSpecifier = new TpsFileContainer(owner, this);
}

TFileContainer::~TFileContainer()
{
    // Done while this is still a whole TFileContainer, since each file removes itself from the
    // list as it dies. Only files are deleted; nested containers are merely told that their parent
    // is going.
    ClearFiles();
    delete FPathSpecifier;
}

int TFileContainer::FileContainerCount() const
{
    int count = 0;
    for (TInstallContainer *child : FChildren)
        count += dynamic_cast<TFileContainer *>(child) ? 1 : 0;
    return count;
}

// The index counts nested containers only, skipping files and other children. One out of range,
// negative included, gives null.
TFileContainer *TFileContainer::GetFileContainer(int index) const
{
    for (TInstallContainer *child : FChildren) {
        if (auto *container = dynamic_cast<TFileContainer *>(child); container && index-- == 0)
            return container;
    }
    return nullptr;
}

// Records the files of this container for uninstalling in one go, before any of them is installed.
// A child with an empty LogAheadPath does not take part and is not marked.
void TFileContainer::LogFilesAhead()
{
    TCustomInstall *engine = Engine();
    if (!engine)
        return;
    QList<TInstallContainer *> logged;
    QStringList paths;
    for (TInstallContainer *child : std::as_const(FChildren)) {
        const QString path = child->LogAheadPath();
        if (!path.isEmpty()) {
            logged << child;
            paths << path;
        }
    }
    // A single file records itself as it goes.
    if (paths.size() < 2)
        return;
    RecordUninstallFiles(UninstallKey(engine->Information.ProductName), paths);
    // Marked only after the record has been written: if writing throws, no child believes that it
    // is already logged.
    for (TInstallContainer *child : std::as_const(logged))
        child->SetLoggedAhead();
}

namespace {

// The files extracted from the shared archive while a container installs leave their folders
// to be written to disk once, when the container's files are done and before it reports its
// end; a failure writes what was left on the way out without hiding the failure. Nested
// containers write theirs at their own end; only the outermost turns the deferring off.
class TFolderSyncScope
{
public:
    TFolderSyncScope()
        : FArchive(SharedArchive()), FOuter(!std::exchange(FArchive.DeferFolderSync, true))
    {
    }
    TFolderSyncScope(const TFolderSyncScope &) = delete;
    TFolderSyncScope &operator=(const TFolderSyncScope &) = delete;
    ~TFolderSyncScope()
    {
        if (!FOuter)
            return;
        // Also runs after a successful Done, when it writes whatever may still be pending.
        // Deferring is switched off first so that later extractions are back to normal.
        FArchive.DeferFolderSync = false;
        FArchive.SyncPendingFolders(false);
    }
    void Done() { FArchive.SyncPendingFolders(true); }

private:
    // Has to stay declared before FOuter: members are initialized in this order, and the
    // initializer of FOuter already uses the archive.
    TTrvlCompress &FArchive;
    bool FOuter;
};

} // namespace

// Installs the container between its start and end events. The preparations come in order: the
// archive is located and read first, then the bytes are summed, so that percentages rest on the
// sizes just read. Operation stays at Installing throughout, because HandleFileEvent ignores
// events while it is None.
void TFileContainer::InstallContents()
{
    AppendTraceLine(QStringLiteral("FILECONTAINER: ") + Description);
    Operation = TContainerOperation::Installing;
    struct Restore
    {
        TFileContainer *self;
        ~Restore() { self->Operation = TContainerOperation::None; }
    } restore{this};
    {
        TBusyScope busy;
        if (const QString local = LocalFileOf(); !local.isEmpty())
            LocalArchive = local;
        ReadArchiveInfo();
        Broadcast(ncode::ContainerInstalling);
        FireFileEventUp(fevent::ContainerStart, this);
        TotalBytes = TotalSize(false);
        DoneBytes = 0;
        if (OnBeforeInstallObjects)
            OnBeforeInstallObjects(this);
        LogFilesAhead();
        // Built after the preparations and finished before ContainerEnd, so whoever hears the end
        // event finds the folders already written.
        TFolderSyncScope folders;
        TInstallContainer::InstallContents();
        folders.Done();
        FireFileEventUp(fevent::ContainerEnd, this);
    }
    Broadcast(ncode::OperationEnd);
    // Cleared by hand so that the handler below sees the container at rest; Restore does the same
    // when an exception cuts the work short.
    Operation = TContainerOperation::None;
    if (FireAfterInstallObjects && OnAfterInstallObjects)
        OnAfterInstallObjects(this, SharedArchive().Abort);
}

void TFileContainer::FireFileEventUp(int code, QObject *parameter)
{
    if (TInstallContainer *parent = ParentContainer())
        parent->HandleFileEvent(this, code, parameter);
}

// Adds the bytes of the file in progress to those of the finished ones: 100 done before, 50 of the
// current file and 400 in all give 150 bytes and 37.5, shown as 38 percent.
void TFileContainer::ComputeTotals(TFileStatusParameter *status, std::int64_t fileBytesDone) const
{
    status->TotalBytesDone = DoneBytes + fileBytesDone;
    status->TotalPercentDone = PercentOf(status->TotalBytesDone, TotalBytes);
}

// Handles an event from a child and passes it on to the parent. Progress events hand up the same
// status object, and each container overwrites the totals with its own, so every level's handler
// sees the percentage for that level. A container that is not at work swallows the event, and the
// levels above hear nothing of it.
void TFileContainer::HandleFileEvent(TInstallContainer *, int code, QObject *parameter)
{
    if (Operation == TContainerOperation::None)
        return;
    if (!parameter)
        throw IEFileContainer(QStringLiteral("%s got a nil PO parameter"), {Name()});
    switch (code) {
    case fevent::FileReplacing:
        DoReplacing(FileParameter(parameter));
        break;
    case fevent::InstallProgress:
    case fevent::CompressProgress:
    case fevent::CopyProgress: {
        auto [file, status] = PairParameter<TFileStatusParameter>(parameter, false);
        ComputeTotals(status, status->FileBytesDone);
        DoStatus(file, status);
        // The finished file moves into DoneBytes only after the status was computed. Done earlier,
        // its bytes would count twice: with 100 before and a file of 100, the total would read 300
        // instead of 200.
        if (status->Stats.FileDone)
            DoneBytes += status->Stats.UncompressedSize;
        break;
    }
    case fevent::NewDisk: {
        auto [file, disk] = PairParameter<TDiskParameter>(parameter, true);
        DoNewDisk(file, disk);
        // The children are told as well, whether or not a handler has answered. The parent is
        // asked next in either case and may overwrite the answer.
        Broadcast(ncode::NewDisk, parameter);
        break;
    }
    case fevent::DownloadProgress: {
        auto *download = dynamic_cast<TDownloadStatusParameter *>(parameter);
        if (!download) {
            throw IEFileContainer(QStringLiteral("The PO object passed to %s is not a "
                                                 "TDownloadStatusParameter object"),
                                  {Name()});
        }
        Broadcast(ncode::DownloadStatus, download);
        break;
    }
    case fevent::FileCancelled:
    case fevent::FileKept: {
        TCustomInstallFile *file = FileParameter(parameter);
        // A file that was cancelled or kept still counts as done with its full size, or the total
        // could never reach 100. The status is local; the parent receives the file and builds one
        // from its own totals.
        TFileStatusParameter status;
        status.FileBytesDone = file->UncompressedSize;
        status.FilePercentDone = 100;
        status.FileName = file->FileName;
        ComputeTotals(&status, status.FileBytesDone);
        DoStatus(file, &status);
        DoneBytes += file->UncompressedSize;
        break;
    }
    default:
        break;
    }
    FireFileEventUp(code, parameter);
}

void TFileContainer::DoNewDisk(TCustomInstallFile *file, TDiskParameter *disk)
{
    if (!OnNewDisk)
        return;
    OnNewDisk(file, disk->Disk, disk->Folder);
    // Marks that a handler ran, whatever disk or folder it chose. Without a handler the record
    // stays as it came.
    disk->Answered = true;
}

void TFileContainer::DoReplacing(TCustomInstallFile *file)
{
    if (OnReplacing)
        OnReplacing(file);
    Broadcast(ncode::ReplacingFile, file);
}

void TFileContainer::DoStatus(TCustomInstallFile *file, TFileStatusParameter *status)
{
    if (OnStatus)
        OnStatus(file, status->FilePercentDone, status->TotalPercentDone);
    Broadcast(ncode::Status, status);
}

// Adds up the uncompressed sizes of the children. Unless all is set, an unselected child is left
// out, and with an unselected container goes everything below it, even files that are selected
// themselves.
std::int64_t TFileContainer::SumSizes(bool all, bool recursive) const
{
    std::int64_t sum = 0;
    for (TInstallContainer *child : FChildren) {
        if (!all && !child->IsSelected())
            continue;
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            sum += file->UncompressedSize;
        else if (auto *container = dynamic_cast<TFileContainer *>(child); container && recursive)
            sum += container->TotalSize(all);
    }
    return sum;
}

std::int64_t TFileContainer::SumCompressedSizes(bool all) const
{
    std::int64_t sum = 0;
    for (TInstallContainer *child : FChildren) {
        if (!all && !child->IsSelected())
            continue;
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            sum += file->CompressedSize;
        else if (auto *container = dynamic_cast<TFileContainer *>(child))
            sum += container->SumCompressedSizes(all);
    }
    return sum;
}

void TFileContainer::RunState(int state)
{
    // Brings Operation back to None on a normal return and on an exception alike, so a failed run
    // does not leave the container answering file events.
    struct Restore
    {
        TFileContainer *self;
        ~Restore() { self->Operation = TContainerOperation::None; }
    } restore{this};
    switch (state) {
    case 2:
        Process();
        break;
    case 3:
        CopyContainerFiles();
        break;
    default:
        // Compressing (1) is the build's own walk (Compress with the options of its kind).
        throw IEFileContainer(QStringLiteral("%s cannot run the operation %d"),
                              {Name(), QString::number(state)});
    }
}

// Copies this container's own files first and then goes down into the nested containers, which run
// the same steps with totals of their own. Their progress events still climb to this one, which
// therefore stays at Copying until the last of them returns.
void TFileContainer::CopyContainerFiles()
{
    Operation = TContainerOperation::Copying;
    struct Restore
    {
        TFileContainer *self;
        ~Restore()
        {
            self->Operation = TContainerOperation::None;
            // Sent from the destructor so that the children hear the end in every case, including
            // the early return for a container that is not included.
            self->Broadcast(ncode::OperationEnd);
        }
    } restore{this};
    if (OnBeforeProcess)
        OnBeforeProcess(this);
    if (!Include)
        return;
    FireFileEventUp(fevent::ContainerStart, this);
    ReadSourceInfo();
    TotalBytes = TotalSize(false);
    DoneBytes = 0;
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            file->CopyFile();
    }
    for (TInstallContainer *child : children) {
        if (auto *container = dynamic_cast<TFileContainer *>(child))
            container->CopyContainerFiles();
    }
    if (OnAfterProcess)
        OnAfterProcess(this);
    FireFileEventUp(fevent::ContainerEnd, this);
}

// The list is copied because deleting a file removes it from FChildren through its destructor.
void TFileContainer::ClearFiles()
{
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            delete file;
    }
}

// Reads the files of a level before the containers below it. InstallContents calls it on the whole
// subtree, and a nested container calls it again for its own part when its turn comes.
void TFileContainer::ReadArchiveInfo()
{
    TBusyScope busy;
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            file->ReadArchiveInfo();
    }
    for (TInstallContainer *child : children) {
        if (auto *container = dynamic_cast<TFileContainer *>(child))
            container->ReadArchiveInfo();
    }
    InformationRead = true;
}

void TFileContainer::ReadSourceInfo()
{
    TBusyScope busy;
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        if (auto *file = dynamic_cast<TCustomInstallFile *>(child))
            file->ReadSourceInfo();
    }
    for (TInstallContainer *child : children) {
        if (auto *container = dynamic_cast<TFileContainer *>(child))
            container->ReadSourceInfo();
    }
}

namespace {

// The folder of an archive path (without a trailing separator).
QString ArchiveFolder(const QString &archive)
{
    const qsizetype slash = archive.lastIndexOf(u'/');
    // "/out/app.1" gives "/out", "/app.1" gives "/" since an empty text would mean no folder, and
    // "app.1" gives an empty text.
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : archive.left(slash);
}

// What a child's archive settings were before its container's Compress changed them.
struct TSavedArchive
{
    explicit TSavedArchive(TFileRelated *child)
        : Child(child), AddToArchive(child->AddToArchive), File(child->ArchiveFile()),
          Type(child->ArchiveFileType()), Include(child->Include)
    {
    }
    ~TSavedArchive()
    {
        // The child may have been freed while it was being compressed; the QPointer is null then
        // and there is nothing to restore.
        if (!Child)
            return;
        Child->AddToArchive = AddToArchive;
        // The type goes back before the file because SetArchiveFile judges a text by the type in
        // force and drops it under one that names a whole archive.
        Child->SetArchiveFileType(Type);
        Child->SetArchiveFile(File);
        Child->Include = Include;
    }
    TSavedArchive(const TSavedArchive &) = delete;
    TSavedArchive &operator=(const TSavedArchive &) = delete;

    // Both pointers are guarded: the child or its specifier can be destroyed during the compress
    // step, and a specifier that is gone is restored as null.
    QPointer<TFileRelated> Child;
    TlzhAddCommand AddToArchive;
    QString File;
    QPointer<TCustomPathSpecifier> Type;
    bool Include;
};

} // namespace

// Packs the container's files, giving each child temporary archive settings for its turn. A child
// goes to the network archive, to the archive it shares with this container, beside the engine's
// archive, or below this container's folder, in that order of choice; a child that fits none keeps
// its own settings. Nested containers are compressed with the same options.
void TFileContainer::Compress(TCompressOptions options)
{
    AppendCompressTrace(QStringLiteral("FILECONTAINER: ") + Description);
    if (options.Contains(coForceNetFilesLocal) && options.Contains(coForceFilesNet)) {
        throw IEFileContainer(QStringLiteral(
            "Cannot pass both coForceNetFilesLocal and coForceFilesNet to Compress"));
    }
    Operation = TContainerOperation::Compressing;
    struct Restore
    {
        TFileContainer *self;
        ~Restore()
        {
            self->Operation = TContainerOperation::None;
            self->Broadcast(ncode::OperationEnd);
        }
    } restore{this};
    if (OnBeforeProcess)
        OnBeforeProcess(this);
    if (!Include)
        return;
    FireFileEventUp(fevent::ContainerStart, this);
    ReadSourceInfo();
    TotalBytes = TotalSize(options.Contains(coIncludeAll));
    DoneBytes = 0;

    const QString archive = GetArchivePath();
    const QString folder = ArchiveFolder(archive);
    // Only files can be net files. coForceNetFilesLocal makes none of them one, coForceFilesNet
    // makes all of them one, and with neither the file's own Net flag decides.
    const auto isNetFile = [&](TInstallContainer *child) {
        auto *file = dynamic_cast<TCustomInstallFile *>(child);
        return file && !options.Contains(coForceNetFilesLocal) &&
               (file->Net || options.Contains(coForceFilesNet));
    };
    // The network archive is needed (and its location) only when a file goes into it.
    QString netArchive;
    const auto containerNetArchive = [&] {
        if (netArchive.isEmpty())
            netArchive = NetArchivePath();
        return netArchive;
    };
    const auto removeOld = [&](const QString &path) {
        if (QFileInfo::exists(path) && !QFile::remove(path)) {
            throw IEFileContainer(QStringLiteral("%s cannot delete the archive file %s"),
                                  {Name(), path});
        }
    };
    if (AddToArchive == AddOverwrite && !archive.trimmed().isEmpty()) {
        QFileInfo info(archive);
        // The name is rebuilt from the part before the last dot: "/out/app.v2.dat" leads to
        // "/out/app.v2.1". A file that is not there is no error, one that cannot be deleted stops
        // the build.
        removeOld(info.dir().filePath(info.completeBaseName() + u".1"));
    }
    // The network archive is this container's alone, whatever its AddToArchive: the files are
    // added to it one by one, so one left by an earlier build would hold them twice.
    if (std::any_of(FChildren.cbegin(), FChildren.cend(), isNetFile))
        removeOld(containerNetArchive());
    const QList<TInstallContainer *> children = FChildren;
    for (TInstallContainer *child : children) {
        auto *related = dynamic_cast<TFileRelated *>(child);
        if (!related || !FChildren.contains(child))
            continue;
        // Lives for one turn of the loop, so the child has its own settings back before the next
        // one starts, also when compressing it throws.
        TSavedArchive saved(related);
        if (options.Contains(coIncludeAll))
            related->Include = true;
        TCustomPathSpecifier *type = related->ArchiveFileType();
        if (isNetFile(child)) {
            // A file of its own location, or one that must be fetched alone, gets an archive
            // of its own; the others share the container's network archive.
            auto *file = static_cast<TCustomInstallFile *>(related);
            const bool own = file->NeedsOwnArchive();
            // A file with its own location starts its archive afresh; the rest add to theirs, so
            // files sharing the container's network archive do not overwrite each other.
            related->AddToArchive = file->NetLocation ? AddOverwrite : AddOnlyAdd;
            // The specifier has to go first. Left in place it would be put in front of the full
            // path set next, or would make SetArchiveFile drop that path altogether.
            related->SetArchiveFileType(nullptr);
            related->SetArchiveFile(own ? folder + u'/' + file->RemoteFolder() + u'/' +
                                              file->NetArchiveName()
                                        : containerNetArchive());
            if (own)
                removeOld(related->ArchiveFile());
        } else if (type == psContainerArchiveFile()) {
            // The archive is shared with this container and its other files, so the child may only
            // add to it.
            related->AddToArchive = AddOnlyAdd;
        } else if (dynamic_cast<TpsInstallSource *>(type)) {
            // The name and the engine's path are read before the settings change below. With the
            // engine's archive at "/out/setup.1", the file "data.1" becomes "/out/data.1".
            const QString file = related->ArchiveFile();
            const QString engineArchive = Engine() ? Engine()->GetArchivePath() : QString();
            related->AddToArchive = AddOverwrite;
            related->SetArchiveFileType(nullptr);
            related->SetArchiveFile(JoinDestination(ArchiveFolder(engineArchive) + u'/', file));
        } else if (options.Contains(coContainerArchive)) {
            // The child's own archive path, re-rooted below this container's archive folder.
            QString rest = AfterColon(related->GetArchivePath());
            // JoinDestination adds no separator, so one is made sure of here: "pkg/a.1" below
            // "/out" becomes "/out/pkg/a.1".
            if (!rest.startsWith(u'/'))
                rest.prepend(u'/');
            related->AddToArchive = AddOverwrite;
            related->SetArchiveFileType(nullptr);
            related->SetArchiveFile(JoinDestination(folder, rest));
        }
        // A nested container computes its own archive path from the settings just given, so this
        // call must stay within the lifetime of saved.
        if (auto *container = dynamic_cast<TFileContainer *>(related))
            container->Compress(options);
        else if (auto *file = dynamic_cast<TCustomInstallFile *>(related))
            file->Compress();
    }
    if (OnAfterProcess)
        OnAfterProcess(this);
    FireFileEventUp(fevent::ContainerEnd, this);
}

// Places the network archive in a remote folder next to the container's archive. RemoteFolder
// throws when no location can be found, so this is called only when the path is really needed.
QString TFileContainer::NetArchivePath()
{
    return ArchiveFolder(GetArchivePath()) + u'/' + RemoteFolder() + u'/' + NetArchiveName();
}

// Replaces the container's specifier and takes ownership, since the destructor deletes whatever
// FPathSpecifier holds. A specifier belonging to another container is detached there first;
// otherwise two containers would delete it.
void TFileContainer::AdoptPathSpecifier(TpsFileContainer *specifier)
{
    if (!specifier || specifier == FPathSpecifier)
        return;
    if (specifier->FContainer && specifier->FContainer != this)
        specifier->FContainer->FPathSpecifier = nullptr;
    delete FPathSpecifier;
    FPathSpecifier = specifier;
    specifier->FContainer = this;
}

// ---- groups and directories ----

TCustomInstallGroup::TCustomInstallGroup(QObject *owner) : TFileContainer(owner) {}

void TCustomInstallGroup::SetContainer(TInstallContainer *container)
{
    // A group taken off its parent falls back to the engine, so it stays in the tree whenever
    // there is one. The check comes before the base call, and a refused container changes nothing.
    if (!container)
        container = Engine();
    if (container && !dynamic_cast<TCustomInstall *>(container) &&
        !dynamic_cast<TCustomInstallGroup *>(container)) {
        throw IEInstallGroup(QStringLiteral("A TInstallGroup component can only be contained by "
                                            "a TInstall, or another TInstallGroup component"));
    }
    TFileContainer::SetContainer(container);
}

// Drops the files whose source no longer exists under IncludeFromDir. Deleting a file also removes
// it from FChildren, hence the walk over a copy. Nested containers are not searched.
void TInstallDirectory::RemoveMissingFiles()
{
    const QList<TInstallContainer *> children = FChildren;
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *file = dynamic_cast<TCustomInstallFile *>(*it);
        if (file &&
            !QFileInfo::exists(JoinDestination(file->IncludeFromDir, u'/' + file->FileName))) {
            delete file;
        }
    }
}

// ---- TpsFileContainer ----

TpsFileContainer::TpsFileContainer(QObject *owner, TFileContainer *container)
    : TCustomPathSpecifier(owner), FContainer(container)
{
    const QString base = QStringLiteral("psFileContainer");
    QString name = base;
    // Tries the plain name first and then numbers: with psFileContainer and psFileContainer1
    // taken, this one becomes psFileContainer2. Without an owner nothing can clash and the plain
    // name is used.
    for (int n = 1; owner && owner->findChild<QObject *>(name, Qt::FindDirectChildrenOnly); ++n)
        name = base + QString::number(n);
    setObjectName(name);
}

TpsFileContainer::~TpsFileContainer()
{
    // The owner may destroy the specifier before the container. Clearing the container's pointer
    // then keeps its destructor from deleting the specifier a second time.
    if (FContainer && FContainer->FPathSpecifier == this)
        FContainer->FPathSpecifier = nullptr;
}

// Containers and files are refused as users of this specifier. SetDestDirType calls this when a
// specifier is assigned, and GetPath repeats the check at each use.
void TpsFileContainer::CheckObject(TInstallContainer *object)
{
    if (dynamic_cast<TFileContainer *>(object) || dynamic_cast<TCustomInstallFile *>(object)) {
        throw IEPathSpecifier(QStringLiteral("A file container cannot reference another file "
                                             "container or group"));
    }
}

QString TpsFileContainer::GetDescription() const
{
    if (!FContainer)
        return QStringLiteral("Path specifier for unknown file container");
    return QStringLiteral("Path into which ") + FContainer->Description +
           QStringLiteral(" will be installed");
}

QString TpsFileContainer::GetShortName() const
{
    if (!FContainer)
        return GetDescription();
    return u'<' + FContainer->Description + u'>';
}

QString TpsFileContainer::GetPath(TInstallContainer *object)
{
    CheckObject(object);
    // The folder is worked out anew at each call, so it follows later changes of the container's
    // destination. Without a container the path is empty.
    return FContainer ? FContainer->GetDestinationDir() : QString();
}

void TpsFileContainer::SetName(const QString &name)
{
    if (QObject *owner = parent()) {
        const QList<QObject *> siblings =
            owner->findChildren<QObject *>(name, Qt::FindDirectChildrenOnly);
        for (QObject *other : siblings) {
            // The newcomer wins the name: siblings that had it are renamed, and several of them
            // would end up with the same replacement.
            if (other != this)
                other->setObjectName(QStringLiteral("nameClash"));
        }
    }
    setObjectName(name);
}

} // namespace setup

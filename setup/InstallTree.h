#pragma once
// The install object tree: the script's groups, directories and files hang below the engine
// through their Container. This unit holds the common bases, how children are kept in order,
// the walk by which every selected object installs itself, the notifications that reach the
// pages, and the file events that climb from a file to the engine carrying the progress
// totals. Every object belongs to its owner (the script's form) as a QObject child and enters
// the process-wide object list while it exists. Main thread only.

#include "setup/PathSpecifier.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>

namespace setup {

class TFileContainer;
class TCustomInstallFile;
class TpsFileContainer;

enum TInstallType { itFull, itDefault, itCompact, itCustom };

// A set of install types; assigning the empty set to an object's types stores {itFull}.
class TInstallTypeSet
{
public:
    constexpr TInstallTypeSet() = default;
    constexpr TInstallTypeSet(std::initializer_list<TInstallType> types)
    {
        for (const TInstallType t : types)
            FBits |= Bit(t);
    }
    constexpr bool Contains(TInstallType t) const { return (FBits & Bit(t)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TInstallTypeSet &) const = default;

private:
    static constexpr std::uint8_t Bit(TInstallType t) { return std::uint8_t(1u << int(t)); }
    std::uint8_t FBits = 0;
};

// Class ids: they order a container's children and select the engine's passes.
inline constexpr int ClassIdGroup = 500;
inline constexpr int ClassIdFileContainer = 1000;
inline constexpr int ClassIdFile = 2000;
inline constexpr int ClassIdLinkGroup = 7000;
inline constexpr int ClassIdLink = 8000;
inline constexpr int ClassIdRegistryItem = 8500;
inline constexpr int ClassIdDialog = 9000;

// Notification codes broadcast to a container's children (only those of class id 2000 or
// more hear them).
namespace ncode {
inline constexpr int BeforeInstallHook = -999;
inline constexpr int ReplacingFile = -997;
inline constexpr int Status = -998;
inline constexpr int OperationEnd = -996;
inline constexpr int GoodInstall = -995;
inline constexpr int BadInstall = -994;
inline constexpr int NewDisk = -993;
inline constexpr int ContainerInstalling = -992;
inline constexpr int LinkGroupInstalling = -991;
inline constexpr int ProcessStart = -990;
inline constexpr int ProcessEnd = -989;
inline constexpr int DownloadStatus = -988;
inline constexpr int RestartNeeded = -987;
inline constexpr int BeforeWizard1 = -986;
inline constexpr int BeforeReadArchiveInfo = -984;
inline constexpr int AfterReadArchiveInfo = -983;
inline constexpr int BeforeWizard4 = -982;
inline constexpr int BeforeWizard5 = -981;
inline constexpr int ShowWizard = -980;
inline constexpr int GoodInstallPage = -979;
inline constexpr int BadInstallPage = -978;
inline constexpr int BeforeWizard6 = -977;
inline constexpr int BeforeWizard2 = -976;
inline constexpr int BeforeWizard3 = -975;
inline constexpr int ShowStatus = -974;
inline constexpr int ClearStatus = -973;
} // namespace ncode

// File events, sent by a file or a file container to its container's HandleFileEvent.
namespace fevent {
inline constexpr int FileInstalled = 1001;
inline constexpr int FileInstalling = 1002;
inline constexpr int FileReplacing = 1003;
inline constexpr int CompressStart = 1004;
inline constexpr int CompressEnd = 1005;
inline constexpr int CopyStart = 1006;
inline constexpr int CopyEnd = 1007;
inline constexpr int InstallProgress = 1008;
inline constexpr int CompressProgress = 1009;
inline constexpr int CopyProgress = 1010;
inline constexpr int NewDisk = 1011;
inline constexpr int ContainerStart = 1012;
inline constexpr int ContainerEnd = 1013;
inline constexpr int DownloadProgress = 1014;
inline constexpr int FileCancelled = 1015;
inline constexpr int FileKept = 1016;
} // namespace fevent

// Parameters of notifications and file events. An event's parameter is a QObject of one of
// these kinds, an install object, or a TParameterList of them.
class TMessageParameter : public QObject
{
public:
    explicit TMessageParameter(QString text) : Text(std::move(text)) {}
    QString Text;
};

class TDiskParameter : public QObject
{
public:
    TDiskParameter(int disk, QString folder) : Disk(disk), Folder(std::move(folder)) {}
    int Disk;
    QString Folder;
    // Set by a container whose OnNewDisk answered the request: the file asks no one itself.
    bool Answered = false;
};

// The archive's progress record, as much of it as the pages show.
struct TFileProgress
{
    std::int64_t FileBytesDone = 0;
    std::int64_t UncompressedSize = 0;
    bool FileDone = false;
};

class TFileStatusParameter : public QObject
{
public:
    std::int64_t FileBytesDone = 0;
    int FilePercentDone = 0;
    QString FileName;
    TFileProgress Stats;
    std::int64_t TotalBytesDone = 0;
    int TotalPercentDone = 0;
};

class TDownloadStatusParameter : public QObject
{
public:
    QString FileName;
    std::int64_t BytesDone = 0;
    std::int64_t BytesTotal = 0;
    int PercentDone = 0;
};

class TParameterList : public QObject
{
public:
    TParameterList(std::initializer_list<QObject *> items) : Items(items) {}
    QList<QObject *> Items;
};

class TInstallContainer : public QObject
{
public:
    using TNotifyEvent = std::function<void(TInstallContainer *container)>;

    // owner holds the object (the script's form); the object enters the object list.
    explicit TInstallContainer(QObject *owner);
    ~TInstallContainer() override;
    TInstallContainer(const TInstallContainer &) = delete;
    TInstallContainer &operator=(const TInstallContainer &) = delete;

    // The component name, by which the run record and a resumed run find the object.
    QString Name() const { return objectName(); }

    bool Include = true;
    // Set when the object's own install work ran in this run.
    bool Processed = false;
    TInstallType CurrentInstallType = itFull;
    bool Uninstall = true;
    int Order = -1;
    TNotifyEvent OnBeforeProcess, OnAfterProcess;
    // Called after the Include test; the scripts assign none.
    TNotifyEvent BeforeInstallHook;

    const QString &DestDir() const { return FDestDir; }
    virtual void SetDestDir(const QString &dir);
    TCustomPathSpecifier *DestDirType() const { return FDestDirType; }
    virtual void SetDestDirType(TCustomPathSpecifier *type);
    TInstallTypeSet InstallTypes() const { return FInstallTypes; }
    void SetInstallTypes(TInstallTypeSet types);

    const QList<TInstallContainer *> &Children() const { return FChildren; }
    // Groups, directories and files are walked by their container; links, registry items and
    // dialogs by the engine's passes.
    virtual bool WalkedWithContainer() const { return false; }

    virtual int FileContainerCount() const;
    virtual TFileContainer *GetFileContainer(int index) const;
    // Another object is being destroyed: forget it.
    virtual void ObjectDestroying(TInstallContainer *object);
    virtual void ShowStatus(const QString &text);
    void ClearStatus();
    virtual void HandleFileEvent(TInstallContainer *sender, int code, QObject *parameter);
    virtual void HandleNotification(TInstallContainer *sender, int code, QObject *parameter);
    // The specifier's folder for this object + DestDir, without a trailing separator.
    virtual QString GetDestinationDir();
    // Raises "Class must declare a registered type" unless the class has an id.
    virtual int ClassID() const;
    virtual void AddChild(TInstallContainer *child);
    // The walk: the object installs itself when it is included and selected.
    virtual void Process();
    virtual void InstallContents();
    virtual bool IsSelected() const;
    // Completes work that a previous run left for after a restart.
    virtual void Finish();
    virtual void LanguageChanged();
    virtual void RemoveChild(TInstallContainer *child);
    virtual void WriteUninstallLog(const QString &key);
    // The path this object's uninstall-log entry names when the entry may be written before the
    // walk reaches the object (nothing of the script can still decide against installing it);
    // empty when it records itself. SetLoggedAhead: the entry is in the log, its install
    // writes none.
    virtual QString LogAheadPath() { return QString(); }
    virtual void SetLoggedAhead() {}

    void SetCurrentInstallType(TInstallType type);
    // Tells every child of class id 2000 or more, in child order; never goes down the tree.
    void Broadcast(int code, QObject *parameter = nullptr);
    // The index-th child of the class id given.
    TInstallContainer *Comp(int index, int classId) const;

protected:
    // The object's container in the tree; the root and lone objects have none.
    virtual TInstallContainer *ParentContainer() const { return nullptr; }

    QList<TInstallContainer *> FChildren;
    // Counts the changes of FChildren, so that a broadcast sees when its handlers made one.
    std::uint64_t FChildrenChanges = 0;

private:
    QString FDestDir;
    QPointer<TCustomPathSpecifier> FDestDirType;
    TInstallTypeSet FInstallTypes{itFull, itDefault, itCompact};
};

class TInstallObject : public TInstallContainer
{
public:
    using TInstallContainer::TInstallContainer;
    ~TInstallObject() override;

    TInstallContainer *Container() const { return FContainer; }
    // Detaches the object from its container and attaches it to container, which then sends
    // it into its own destination folder.
    virtual void SetContainer(TInstallContainer *container);

protected:
    TInstallContainer *ParentContainer() const override { return FContainer; }
    void ObjectDestroying(TInstallContainer *object) override;

private:
    TInstallContainer *FContainer = nullptr;
};

enum TlzhAddCommand { AddOverwrite, AddOnlyAdd };

// How a container's Compress treats its children (the build of a distribution):
// coContainerArchive: a child with an archive type of its own gets its archive below the
// folder of the container's archive; coForceNetFilesLocal: no file is a network file;
// coForceFilesNet: every file is one; coIncludeAll: excluded children are compressed too.
enum TCompressOption { coContainerArchive, coForceNetFilesLocal, coForceFilesNet, coIncludeAll };

class TCompressOptions
{
public:
    constexpr TCompressOptions() = default;
    constexpr TCompressOptions(std::initializer_list<TCompressOption> options)
    {
        for (const TCompressOption o : options)
            FBits |= std::uint8_t(1u << int(o));
    }
    constexpr bool Contains(TCompressOption o) const { return (FBits & (1u << int(o))) != 0; }
    constexpr bool operator==(const TCompressOptions &) const = default;

private:
    std::uint8_t FBits = 0;
};

// A file's archive state in a build: not compressed in it, or compressed in it.
inline constexpr int ArchiveStateNone = 0;
inline constexpr int ArchiveStateCompressed = 2;

class TCustomNetInstallLocation;

class TFileRelated : public TInstallObject
{
public:
    using TInstallObject::TInstallObject;

    TlzhAddCommand AddToArchive = AddOverwrite;
    const QString &ArchiveFile() const { return FArchiveFile; }
    virtual void SetArchiveFile(const QString &file);
    TCustomPathSpecifier *ArchiveFileType() const { return FArchiveFileType; }
    virtual void SetArchiveFileType(TCustomPathSpecifier *type);
    // The archive file that holds the object's data: the specifier's folder + ArchiveFile.
    virtual QString GetArchivePath();
    void SetContainer(TInstallContainer *container) override;

    // Whether the archive is fetched over the network in a network distribution (file
    // containers start with it set, files without), and from where: this object's own
    // location (not owned; it must outlive the object), else that of the container chain above
    // it, else the engine's.
    bool Net = false;
    TCustomNetInstallLocation *NetLocation = nullptr;
    // The location the object's archive comes from; nullptr when there is none.
    TCustomNetInstallLocation *FindNetLocation() const;
    // The folder of the object's network archives below the build folder: the location's host,
    // '/' and its folder, or the host, '/' and the protocol's word when the folder is blank
    // (both cleaned by CleanName). Raises IEFileRel_NoNetLocation without a location.
    QString RemoteFolder() const;
    // The object's network archive: its component name with ".1".
    QString NetArchiveName() const { return Name() + QStringLiteral(".1"); }
    // Fetches the object's network archive (or takes the one recorded for it earlier in the
    // run) into a new temporary file, records it and answers its path. Raises
    // IEFileRel_NoNetLocation without a location, IEFileRelated with an incomplete login, the
    // location's ENIL failures, and EAIUserAbort when the download abort flag stopped it; a
    // failed or stopped download leaves no file behind.
    QString DownloadArchive();

    // An archive downloaded for this object in an earlier part of the run, kept in the run
    // record under the object's name: empty unless the value names a file that exists.
    QString LocalFileOf() const;
    // Records path as this object's downloaded archive; failures are ignored.
    void SetLocalFile(const QString &path);

    bool InformationRead = false;
    // The archive downloaded for this object, when there is one.
    QString LocalArchive;

private:
    QString FArchiveFile;
    QPointer<TCustomPathSpecifier> FArchiveFileType;
};

// A file of the product; how it installs, copies and reads its archive information is the
// work of the file installation's classes derived from this one.
class TCustomInstallFile : public TFileRelated
{
public:
    explicit TCustomInstallFile(QObject *owner);
    ~TCustomInstallFile() override;

    QString FileName;
    QString IncludeFromDir;
    QString DestName;
    bool RunAfterInstall = false;
    int UniqueID = 0;
    std::int64_t UncompressedSize = 0;
    std::int64_t CompressedSize = 0;
    double Date = 0;
    QString Version;
    // ArchiveStateCompressed once this build put the file into its archive.
    int ArchiveState = ArchiveStateNone;

    // The destination folder + '/' + DestName.
    QString DestinationPath();
    int ClassID() const override { return ClassIdFile; }
    bool WalkedWithContainer() const override { return true; }

    // Reads size, compressed size, date and version from the file's archive header.
    virtual void ReadArchiveInfo() = 0;
    // Reads size, date and version from the source file (build side).
    virtual void ReadSourceInfo() = 0;
    // Copies itself from its source to its destination.
    virtual void CopyFile() = 0;
    // Puts its source into its archive (the build of a distribution); a file kind that cannot
    // raises.
    virtual void Compress();

    // Whether a network build puts the file into a network archive of its own.
    virtual bool NeedsOwnArchive() const { return NetLocation != nullptr; }
    // Whether this file's archive comes over the network in the engine's distribution kind:
    // every file of a web distribution, the files marked Net of a traditional-net one.
    bool IsNetworkFile() const;
    // The object whose network archive holds this file: itself when NeedsOwnArchive, else its
    // file container.
    TFileRelated *NetArchiveOwner();

    // Sends a file event with this file as parameter to the container.
    void SendFileEvent(int code, QObject *parameter = nullptr);
};

enum class TContainerOperation { None, Compressing, Installing, Copying };

class TFileContainer : public TFileRelated
{
public:
    using TStatusEvent =
        std::function<void(TCustomInstallFile *file, int filePercent, int totalPercent)>;
    using TNewDiskEvent = std::function<void(TCustomInstallFile *file, int disk, QString &folder)>;
    using TFileNotifyEvent = std::function<void(TCustomInstallFile *file)>;
    using TAfterInstallObjectsEvent =
        std::function<void(TInstallContainer *container, bool wasAborted)>;

    explicit TFileContainer(QObject *owner);
    ~TFileContainer() override;

    QString Description;
    std::int64_t TotalBytes = 0;
    std::int64_t DoneBytes = 0;
    TContainerOperation Operation = TContainerOperation::None;
    TStatusEvent OnStatus;
    TNewDiskEvent OnNewDisk;
    TFileNotifyEvent OnReplacing;
    TNotifyEvent OnBeforeInstallObjects;
    TAfterInstallObjectsEvent OnAfterInstallObjects;
    // The container fires OnAfterInstallObjects at the end of its install; the engine fires
    // it itself after its passes.
    bool FireAfterInstallObjects = true;

    int ClassID() const override { return ClassIdFileContainer; }
    bool WalkedWithContainer() const override { return true; }
    int FileContainerCount() const override;
    TFileContainer *GetFileContainer(int index) const override;
    void InstallContents() override;
    void HandleFileEvent(TInstallContainer *sender, int code, QObject *parameter) override;
    // Records the files of this folder that may be logged ahead in one change of the store,
    // before the first of them is on the disk, instead of one change per file.
    void LogFilesAhead();
    // The specifier that stands for this container's folder (none for the engine).
    TpsFileContainer *PathSpecifier() const { return FPathSpecifier; }

    virtual bool OwnsPathSpecifier() const { return true; }
    virtual void DoNewDisk(TCustomInstallFile *file, TDiskParameter *disk);
    virtual void DoReplacing(TCustomInstallFile *file);
    virtual void DoStatus(TCustomInstallFile *file, TFileStatusParameter *status);
    // The uncompressed sizes of the file children (all, or the selected ones), and with
    // recursive those of the container children.
    virtual std::int64_t SumSizes(bool all, bool recursive) const;
    // 1 compresses, 2 installs, 3 copies; afterwards the operation is none.
    virtual void RunState(int state);
    virtual void CopyContainerFiles();
    // Frees every file child.
    virtual void ClearFiles();
    virtual std::int64_t SumCompressedSizes(bool all) const;
    std::int64_t OwnSize(bool all) const { return SumSizes(all, false); }
    std::int64_t TotalSize(bool all) const { return SumSizes(all, true); }
    virtual void ReadArchiveInfo();
    virtual void ReadSourceInfo();
    // Compresses the files of the container and of its container children into their
    // archives (the build of a distribution). Both force options together raise
    // IEFileContainer. A network file goes into the network archive of its own (it has a
    // location of its own or NeedsOwnArchive) or into this container's, in the location's
    // remote folder below the folder of this container's archive.
    virtual void Compress(TCompressOptions options);
    // The path of this container's network archive in a build (see Compress).
    QString NetArchivePath();

    // Replaces the specifier standing for this container (a second one loaded for it).
    void AdoptPathSpecifier(TpsFileContainer *specifier);

protected:
    void FireFileEventUp(int code, QObject *parameter);

private:
    friend class TpsFileContainer;
    void ComputeTotals(TFileStatusParameter *status, std::int64_t fileBytesDone) const;

    TpsFileContainer *FPathSpecifier = nullptr;
};

// A top-level group of files; held only by the engine or by another group.
class TCustomInstallGroup : public TFileContainer
{
public:
    explicit TCustomInstallGroup(QObject *owner);
    int ClassID() const override { return ClassIdGroup; }
    void SetContainer(TInstallContainer *container) override;

    // Shown by the setup's pages; this program reads none of them.
    struct TInstallGroupDialogOptions
    {
        bool AllowChangeDir = true;
        bool AllowExcludeInclude = true;
        QStringList Description;
        bool DisplayDirectory = true;
    } DialogOptions;
};
using TInstallGroup = TCustomInstallGroup;

// A sub-folder below its container.
class TInstallDirectory : public TFileContainer
{
public:
    using TFileContainer::TFileContainer;
    // Removes, from the last file child to the first, those whose source does not exist.
    void RemoveMissingFiles();
};

// The specifier that stands for one file container's destination folder.
class TpsFileContainer : public TCustomPathSpecifier
{
public:
    TpsFileContainer(QObject *owner, TFileContainer *container);
    ~TpsFileContainer() override;

    TFileContainer *FileContainer() const { return FContainer; }
    void CheckObject(TInstallContainer *object) override;
    QString GetDescription() const override;
    QString GetShortName() const override;
    QString GetPath(TInstallContainer *object) override;
    // Takes name; another component of the owner that had it is renamed "nameClash".
    void SetName(const QString &name);

private:
    friend class TFileContainer;
    // Guarded: a specifier made for a container need not be the one the container frees.
    QPointer<TFileContainer> FContainer;
};

// The process-wide lists the kit keeps: every install object and every install file, in the
// order of creation.
const QList<TInstallContainer *> &InstallObjects();
const QList<TCustomInstallFile *> &InstallFiles();

// The engine's part in the tree: the one engine of the process (set while it exists) and
// whether its install run is active; the walk gates on it.
class TCustomInstall;
TCustomInstall *Engine();

// The file of the install order's trace ("TrvlInstallOrder.txt" in the Windows folder); a line
// is added per container installed, and a failure to write it never stops the install.
QString InstallOrderTracePath();
// Adds a line to that trace; a failure is only logged.
void AppendInstallOrderTrace(const QString &line);
// The file of the compression order's trace ("TrvlCompressOrder.txt", kept in the build folder
// while a distribution is built): a line per container and per file compressed; empty: no
// trace. The setter answers the one it replaces.
QString CompressOrderTracePath();
QString SetCompressOrderTracePath(QString path);
void AppendCompressTrace(const QString &line);

} // namespace setup

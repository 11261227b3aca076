#pragma once
// The connection tree without its view: a server's connections, users and open files in one of
// four shapes, kept current by a background pass ("Connection Tree Update Thread") that merges
// what the listings read into the nodes shown. Node kinds are image indices: 5 user,
// 13 connection, 14 directory, 15 file; a child "!" of image -1 marks a node whose children
// were not read. The listings are read through an IConnListSource.
//
// Threads: TNWConnTree is the main thread's, except its operations of the protocol
// (TUpdateableTree), which run on the update thread. The free functions and TOpenFilePaths may
// be used from any thread; a source is called from the update thread and the main thread.

#include "nw/BackScans.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace nw {

// --- Kinds and shapes -----------------------------------------------------------------------

constexpr int ConnUserImage = 5;
constexpr int ConnConnectionImage = 13;
constexpr int ConnDirectoryImage = 14;
constexpr int ConnFileImage = 15;
inline const QString ConnPlaceholderText = QStringLiteral("!");

enum class TConnListShape {
    Connections, // connection > file
    Users,       // user > connection > file
    OpenFiles,   // file > connection
    FilesByDir,  // directory > file > connection
};

// The shape the three switches give.
TConnListShape ConnListShape(bool ListOpenFiles, bool GroupByName, bool GroupByDir);
// The kind (image) of a new node at Level; -1 below the shape's last level.
int ConnLevelImage(TConnListShape Shape, int Level);
// Whether nodes of Level can have children.
bool ConnLevelCanExpand(TConnListShape Shape, int Level);
// The kind of the children of a node of kind Image, when the user may open it in Shape; -1
// for a node that cannot open.
int ConnChildImage(TConnListShape Shape, int Image);
// The remembered-node slot (1 or 2) of an openable kind; 0 for others.
int ConnExpandSlot(TConnListShape Shape, int Image);

// Whether an item read is the node shown: a connection on its text up to and including the
// first ':' (so that a changed user or address keeps the node), exactly when its text has none;
// a user on its object id; everything else on its exact text.
bool ConnItemEqualsNode(const QString &NodeText, const QString &ItemText, const QVariant &NodeData,
                        const QVariant &ItemData, int NodeImage);
// The connection number a connection line starts with ("  7: ..."); nothing when the part
// before the first ':' is not a number.
std::optional<std::uint32_t> ConnNumberOfLine(const QString &Line);

// --- Open-file paths ------------------------------------------------------------------------

// The directory part of an open file's path: up to and including the last '\' or ':', without
// a trailing '\' ("SYS:PUBLIC\A.EXE" -> "SYS:PUBLIC", "SYS:A.EXE" -> "SYS:").
QString OpenFileDirPart(const QString &Path);
// The name part: after the last '\' or ':'.
QString OpenFileNamePart(const QString &Path);
// The path of a file node: its text, or in the directory shape its directory's path and its
// name.
QString OpenFileNodePath(TConnListShape Shape, const QStringList &NodePath);

// Items sorted in the tree's order, each text once (the first keeps its object).
TTreeItems SortedUniqueItems(TTreeItems Items);
TTreeItems ItemsOf(const QStringList &Texts);

// The open-file paths the directory shape was grouped from, when the grouping was made on the
// workstation; locked, since the update thread writes it while expansions read it.
class TOpenFilePaths
{
public:
    // Any thread: the grouping of the next top-level pass, replacing the whole state at once.
    void SetFromPaths(const QStringList &Paths);
    // The grouping came from the agent: directories hold no cached files.
    void SetFromAgent();

    // Whether the cache groups the paths (as opposed to the agent, or nothing yet).
    bool Cached() const;
    int Count() const;
    // The distinct directories of the cached paths, sorted; empty ones left out.
    QStringList Directories() const;
    // The names of the cached files whose directory is exactly Dir, sorted; nothing when the
    // grouping did not come from the cache.
    std::optional<QStringList> FilesIn(const QString &Dir) const;

private:
    mutable std::mutex FLock; // guards all below
    bool FCached = false;
    int FCount = 0;
    QHash<QString, QStringList> FByDir;
};

// --- The listings ---------------------------------------------------------------------------

// The server's listings the tree reads. Each may be called from the update thread and the main
// thread at once. A listing that fails raises (the pass ends and the tree keeps its nodes); a
// listing stopped through StopFlag (nullptr: none) may answer what it read so far, which the
// tree throws away.
class IConnListSource
{
public:
    virtual ~IConnListSource();

    // One line per connection ("%3d: name[ - address]") with its marker.
    virtual TTreeItems ListConnections(nwc::ConnHandle Handle,
                                       const std::atomic<bool> *StopFlag) = 0;
    // The users logged in, each name with its object id (nwc::ObjectId).
    virtual TTreeItems ListLoggedInUsers(nwc::ConnHandle Handle, bool SkipUnlicensed,
                                         const std::atomic<bool> *StopFlag) = 0;
    // The numbered address lines of a user's connections, each with its object.
    virtual TTreeItems ListUserConnections(nwc::ConnHandle Handle, const QString &UserName,
                                           nwc::ObjectId UserId) = 0;
    // The detailed lines of a connection's open files (path, " - ", access, " ", lock).
    virtual QStringList GetConnOpenFileDetails(nwc::ConnHandle Handle, std::uint32_t ConnNo,
                                               const QString &Masks) = 0;
    // One line per connection that has the file (an OEM volume path) open.
    virtual QStringList GetFileConnections(nwc::ConnHandle Handle, const QByteArray &FilePath) = 0;
    // The paths of the server's open files (ANSI), or of those in Dir (OEM).
    virtual QStringList ListServerOpenFiles(nwc::ConnHandle Handle,
                                            const std::optional<QByteArray> &Dir,
                                            const std::atomic<bool> *StopFlag,
                                            const QString &Masks) = 0;
    // The directories of the open files and their number through the agent; false when that
    // road is not there (Dirs untouched).
    virtual bool ListOpenFileDirsRemote(nwc::ConnRef Ref, const QString &Masks, QStringList &Dirs,
                                        const std::atomic<bool> *StopFlag, int &FileCount) = 0;
};

// The library's own listings (connections and users, open files) as a source.
std::shared_ptr<IConnListSource> LibraryConnListSource();
// The source a new tree reads through: the library's own unless one was installed. Any thread.
// The setter answers the source it replaces (none: the library's).
std::shared_ptr<IConnListSource> DefaultConnListSource();
std::shared_ptr<IConnListSource> SetDefaultConnListSource(std::shared_ptr<IConnListSource> Source);

// --- The tree -------------------------------------------------------------------------------

class TNWConnTree : public QObject, public TUpdateableTree
{
    Q_OBJECT

public:
    explicit TNWConnTree(QObject *Parent = nullptr);
    ~TNWConnTree() override;

    void SetSource(std::shared_ptr<IConnListSource> Source);
    // What Reload asks for the server; without one the tree follows no server (-1).
    void SetConnRefProvider(std::function<nwc::ConnRef()> Provider);

    // The switches; the page reloads after changing them.
    bool ListOpenFiles() const { return FListOpenFiles; }
    void SetListOpenFiles(bool On) { FListOpenFiles = On; }
    bool GroupByName() const { return FGroupByName; }
    void SetGroupByName(bool On) { FGroupByName = On; }
    bool GroupByDir() const { return FGroupByDir; }
    void SetGroupByDir(bool On) { FGroupByDir = On; }
    QString FileFilter() const;
    void SetFileFilter(const QString &Masks);
    // At most one open node per slot; the view refreshes the whole tree when it comes on.
    bool SingleExpandOnly() const { return FSingleExpandOnly; }
    void SetSingleExpandOnly(bool On) { FSingleExpandOnly = On; }
    TConnListShape Shape() const
    {
        return ConnListShape(FListOpenFiles, FGroupByName, FGroupByDir);
    }

    // The server from the provider, then a pass over the whole tree.
    void Reload();
    // Forgets the remembered nodes and reloads with every node deleted first.
    void RefreshAll();
    // A pass from Node (0: the whole tree) of Level. Asked for while a pass runs, it stops that
    // pass, which is followed by one whole reload however often it was asked.
    void UpdateTree(TTreeNodeId Node, int Level);
    void StopUpdate();
    void WaitForUpdate();
    bool IsUpdating() const;
    void FreeUpdateThread();
    TNWUpdateThread *UpdateThread() const { return FUpdateThread.get(); }
    bool FullReload() const { return FFullReload; }
    bool RestartPending() const { return FRestartPending; }

    void ClearNodes();
    bool Clearing() const { return FClearing; }
    QString GetNodePath(TTreeNodeId Node) const;
    // The first top-level node whose text equals Text ignoring case; 0 when none.
    TTreeNodeId FindTopNode(const QString &Text) const;
    // Entries of the last top-level read, as the tree shows them (a file open twice counts
    // once; grouped by the agent, the files its scan counted); a pass that read no top level
    // leaves it, and clearing the nodes sets it to 0. Read after a pass.
    int ScannedCount() const { return FScannedCount.load(); }
    const TOpenFilePaths &PathCache() const { return FPaths; }

    // The user opens Node: its children are read now when only the placeholder stands for
    // them. False refuses the opening (nothing to show, or a kind that does not open).
    bool Expand(TTreeNodeId Node);
    void Collapse(TTreeNodeId Node);
    // The user clicked Node: a connection without children may be tried again.
    void Clicked(TTreeNodeId Node);
    // The remembered open nodes of the two slots (0: none).
    TTreeNodeId SlotNode(int Slot) const { return Slot == 1 ? FSlot1 : FSlot2; }

    // The children of a node as the listings give them, sorted, each text once. Node's Path
    // and Image tell what it is. Raises on a failed listing.
    // The top level also sets ScannedCount and, in the directory shape, the path cache.
    TTreeItems ChildrenOf(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                          const std::atomic<bool> *StopFlag);

    // The protocol of the update thread.
    std::optional<TTreeItems> GetChildItems(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                                            const QList<TTreeNodeInfo> &Shown) override;
    int GetLevelImage(const QString &ItemText, int Level) const override;
    bool LevelCanExpand(int Level) const override;
    std::optional<bool> HasChildrenToShow(nwc::ConnHandle Handle, const QStringList &Path) override;
    bool ItemEqualsNode(const QString &NodeText, const QString &ItemText, const QVariant &NodeData,
                        const QVariant &ItemData, int NodeImage) const override;
    void DeleteNode(TTreeNodeId Node) override;

Q_SIGNALS:
    // A pass ended and no other follows it (OnTerminateScanning).
    void TerminateScanning();
    // The view should show Node closed.
    void CollapseRequested(TTreeNodeId Node);
    // Every node was deleted.
    void Cleared();

private:
    void PassEnded();
    void Forget(int Slot);
    void CollapseNode(TTreeNodeId Node);
    void Fill(TTreeNodeId Node, const TTreeItems &Items, int ChildImage, int ChildLevel);

    std::shared_ptr<IConnListSource> FSource; // set on the main thread while no pass runs
    std::function<nwc::ConnRef()> FConnRefProvider;
    TOpenFilePaths FPaths;
    std::unique_ptr<TNWUpdateThread> FUpdateThread;
    const std::atomic<bool> *FStopFlag = nullptr; // the update thread's, for its passes
    bool FClearing = false;
    bool FDestroying = false;
    TTreeNodeId FSlot1 = 0;
    TTreeNodeId FSlot2 = 0;
    bool FRestartPending = false;
    bool FFullReload = false;
    std::atomic<int> FScannedCount{0};
    bool FListOpenFiles = false;
    bool FGroupByName = false;
    bool FGroupByDir = false;
    bool FSingleExpandOnly = false;
    mutable std::mutex FFilterLock; // guards FFileFilter and FPassFilter
    QString FFileFilter;
    // What the nodes shown were read by: the shape and filter when the last pass started.
    QString FPassFilter;
    std::atomic<TConnListShape> FPassShape{TConnListShape::Connections};
    QString PassFilter() const;
};

} // namespace nw

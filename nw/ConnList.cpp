/*
 * Reads a server's connections, users and open files through an IConnListSource and shows them as
 * a tree of two or three levels. UpdateTree starts the update thread, which comes back through
 * GetChildItems to ChildrenOf; Expand calls ChildrenOf directly, so both read a node's children
 * the same way. A pass over the whole tree first fixes the shape and filter, and everything that
 * interprets existing nodes goes by these, not by the current switches. A request made during a
 * pass only stops it, and PassEnded then reloads the whole tree.
 */
#include "nw/ConnList.h"

#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uVol.h"

#include <algorithm>

namespace nw {
namespace {

std::mutex gSourceLock; // guards gSource
std::shared_ptr<IConnListSource> gSource;

qsizetype LastSeparator(const QString &Path)
{
    // A missing separator gives -1, so the result is -1 only when both are missing. In
    // "SYS:PUBLIC\A.EXE" the '\' at 10 wins over the ':' at 3.
    return std::max(Path.lastIndexOf(QLatin1Char('\\')), Path.lastIndexOf(QLatin1Char(':')));
}

void CheckStopFlag(const std::atomic<bool> *StopFlag)
{
    // A listing that was stopped may answer what it read so far: that is never taken as whole.
    if (StopFlag && StopFlag->load())
        throw EAbort();
}

} // namespace

// --- Kinds and shapes -----------------------------------------------------------------------

TConnListShape ConnListShape(bool ListOpenFiles, bool GroupByName, bool GroupByDir)
{
    if (ListOpenFiles)
        return GroupByDir ? TConnListShape::FilesByDir : TConnListShape::OpenFiles;
    return GroupByName ? TConnListShape::Users : TConnListShape::Connections;
}

int ConnLevelImage(TConnListShape Shape, int Level)
{
    // Rows are picked by the enum's numeric value, so they must stay in the order of
    // TConnListShape. Users at level 1, for instance, gives row 1, column 1: a connection.
    static const int kinds[4][3] = {
        {ConnConnectionImage, ConnFileImage, PlaceholderImage},
        {ConnUserImage, ConnConnectionImage, ConnFileImage},
        {ConnFileImage, ConnConnectionImage, PlaceholderImage},
        {ConnDirectoryImage, ConnFileImage, ConnConnectionImage},
    };
    if (Level < 0 || Level > 2)
        return PlaceholderImage;
    return kinds[int(Shape)][Level];
}

bool ConnLevelCanExpand(TConnListShape Shape, int Level)
{
    // The top level opens in every shape; level 1 opens only in the two shapes that have three
    // levels.
    const bool twoLevels = Shape == TConnListShape::Users || Shape == TConnListShape::FilesByDir;
    return Level == 0 || (twoLevels && Level == 1);
}

int ConnChildImage(TConnListShape Shape, int Image)
{
    // The same kind has different children by shape: a connection opens to files in the connection
    // and user shapes, but is the last level in the two file shapes. The answers must agree with
    // the table in ConnLevelImage.
    const bool files = Shape == TConnListShape::OpenFiles || Shape == TConnListShape::FilesByDir;
    if (files) {
        if (Image == ConnDirectoryImage)
            return ConnFileImage;
        if (Image == ConnFileImage)
            return ConnConnectionImage;
        return PlaceholderImage;
    }
    if (Image == ConnUserImage)
        return ConnConnectionImage;
    if (Image == ConnConnectionImage)
        return ConnFileImage;
    return PlaceholderImage;
}

int ConnExpandSlot(TConnListShape Shape, int Image)
{
    if (ConnChildImage(Shape, Image) == PlaceholderImage)
        return 0;
    // Slot 2 is for the outer groups, users and directories, and slot 1 for what opens at the
    // level above the last. With a user and one of its connections open, both are remembered side
    // by side.
    return Image == ConnDirectoryImage || Image == ConnUserImage ? 2 : 1;
}

bool ConnItemEqualsNode(const QString &NodeText, const QString &ItemText, const QVariant &NodeData,
                        const QVariant &ItemData, int NodeImage)
{
    if (NodeImage == ConnConnectionImage) {
        // A line without a number part would otherwise match every item.
        const qsizetype colon = NodeText.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return NodeText == ItemText;
        // The ':' is part of the comparison: "  7: BOB" and "  7: ANN" agree on "  7:" and are one
        // node, while " 17: BOB" is another.
        return QStringView(NodeText).left(colon + 1) == QStringView(ItemText).left(colon + 1);
    }
    // An item without an id never matches a user node, even when the names are equal.
    if (NodeImage == ConnUserImage)
        return NodeData.isValid() && ItemData.isValid() &&
               NodeData.toULongLong() == ItemData.toULongLong();
    return NodeText == ItemText;
}

std::optional<std::uint32_t> ConnNumberOfLine(const QString &Line)
{
    const qsizetype colon = Line.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    bool ok = false;
    // The number is padded with blanks, so "  7: BOB" is read as "7". An empty or non-numeric part
    // fails the conversion and gives no number.
    const std::uint32_t number = Line.left(colon).trimmed().toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

// --- Open-file paths ------------------------------------------------------------------------

QString OpenFileDirPart(const QString &Path)
{
    const qsizetype last = LastSeparator(Path);
    if (last < 0)
        return {};
    // The separator is kept at first so that a volume's ':' survives; only a '\' is cut off again.
    // A path like "\A.EXE" ends up empty, just like one without a separator.
    QString dir = Path.left(last + 1);
    if (dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    return dir;
}

QString OpenFileNamePart(const QString &Path)
{
    // Without a separator this is Mid from -1 + 1 = 0, the whole path.
    return Path.mid(LastSeparator(Path) + 1);
}

QString OpenFileNodePath(TConnListShape Shape, const QStringList &NodePath)
{
    if (NodePath.isEmpty())
        return {};
    // A file at a volume's root sits in "SYS:": its path is "SYS:NAME", never "SYS:\NAME".
    if (Shape == TConnListShape::FilesByDir && NodePath.size() >= 2)
        return JoinPath(NodePath[NodePath.size() - 2], NodePath.back());
    return NodePath.back();
}

TTreeItems SortedUniqueItems(TTreeItems Items)
{
    // The stable sort keeps equal texts in the order they were read, and unique keeps the first of
    // a run, so the data of the first item survives.
    std::stable_sort(Items.begin(), Items.end(), [](const TTreeItem &a, const TTreeItem &b) {
        return TreeTextLess(a.Text, b.Text);
    });
    Items.erase(
        std::unique(Items.begin(), Items.end(),
                    [](const TTreeItem &a, const TTreeItem &b) { return a.Text == b.Text; }),
        Items.end());
    return Items;
}

TTreeItems ItemsOf(const QStringList &Texts)
{
    TTreeItems items;
    items.reserve(Texts.size());
    for (const QString &text : Texts)
        items.append({text, QVariant()});
    return items;
}

void TOpenFilePaths::SetFromPaths(const QStringList &Paths)
{
    // The grouping is built in local variables, so that readers are locked out only while the
    // finished result is moved in.
    QHash<QString, QStringList> byDir;
    QStringList unique = Paths;
    std::sort(unique.begin(), unique.end());
    // A file opened by several connections is listed several times but counts once: "SYS:A",
    // "SYS:A" and "SYS:B\C" leave two paths, in the directories "SYS:" and "SYS:B".
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    for (const QString &path : unique) {
        const QString dir = OpenFileDirPart(path);
        if (!dir.isEmpty())
            byDir[dir].append(OpenFileNamePart(path));
    }
    for (QStringList &names : byDir) {
        std::sort(names.begin(), names.end(), TreeTextLess);
        // Different paths can still meet here: "SYS:A.EXE" and "SYS:\A.EXE" both give the name
        // "A.EXE" in "SYS:".
        names.erase(std::unique(names.begin(), names.end()), names.end());
    }
    std::lock_guard lock(FLock);
    FCached = true;
    FCount = int(unique.size());
    FByDir = std::move(byDir);
}

void TOpenFilePaths::SetFromAgent()
{
    std::lock_guard lock(FLock);
    // From now on FilesIn answers nothing, which makes ChildrenOf read a directory's files from
    // the source.
    FCached = false;
    FCount = 0;
    FByDir.clear();
}

bool TOpenFilePaths::Cached() const
{
    std::lock_guard lock(FLock);
    return FCached;
}

int TOpenFilePaths::Count() const
{
    std::lock_guard lock(FLock);
    return FCount;
}

QStringList TOpenFilePaths::Directories() const
{
    QStringList dirs;
    {
        // The lock covers only the copying of the keys; sorting works on the copy.
        std::lock_guard lock(FLock);
        dirs = FByDir.keys();
    }
    std::sort(dirs.begin(), dirs.end(), TreeTextLess);
    return dirs;
}

std::optional<QStringList> TOpenFilePaths::FilesIn(const QString &Dir) const
{
    std::lock_guard lock(FLock);
    if (!FCached)
        return std::nullopt;
    // A directory that is not cached gives an empty list, not nullopt, so the caller takes it as
    // having no files and does not ask the source.
    return FByDir.value(Dir);
}

// --- The listings ---------------------------------------------------------------------------

IConnListSource::~IConnListSource() = default;

std::shared_ptr<IConnListSource> DefaultConnListSource()
{
    std::lock_guard lock(gSourceLock);
    // LibraryConnListSource runs with the lock held, so it must not call back into the two
    // functions that take gSourceLock.
    return gSource ? gSource : LibraryConnListSource();
}

std::shared_ptr<IConnListSource> SetDefaultConnListSource(std::shared_ptr<IConnListSource> Source)
{
    std::lock_guard lock(gSourceLock);
    // After the swap the parameter holds the former source. Trees that exist already keep the one
    // they copied when they were built, and a null Source brings back the library's.
    std::swap(gSource, Source);
    return Source;
}

// --- The tree -------------------------------------------------------------------------------

TNWConnTree::TNWConnTree(QObject *Parent)
    : QObject(Parent), FSource(DefaultConnListSource()),
      FUpdateThread(std::make_unique<TNWUpdateThread>(*this))
{
    FUpdateThread->SetName(QStringLiteral("Connection Tree Update Thread"));
    // The worker asks for its stop flag through this, never through FUpdateThread, which is
    // cleared while the thread ends.
    FStopFlag = &FUpdateThread->StopRequested();
    Nodes().SetPlaceholderText(ConnPlaceholderText);
}

TNWConnTree::~TNWConnTree()
{
    // Set before the thread is ended, so that a PassEnded arriving meanwhile returns at once and
    // neither reloads nor signals.
    FDestroying = true;
    FreeUpdateThread();
}

// Starts no pass of its own: the nodes shown stay as the former source gave them until the next
// pass or expansion reads.
void TNWConnTree::SetSource(std::shared_ptr<IConnListSource> Source)
{
    // The running pass reads through the source it began with.
    StopUpdate();
    WaitForUpdate();
    FSource = std::move(Source);
}

void TNWConnTree::SetConnRefProvider(std::function<nwc::ConnRef()> Provider)
{
    FConnRefProvider = std::move(Provider);
}

QString TNWConnTree::FileFilter() const
{
    std::lock_guard lock(FFilterLock);
    return FFileFilter;
}

void TNWConnTree::SetFileFilter(const QString &Masks)
{
    std::lock_guard lock(FFilterLock);
    // Takes effect with the next pass over the whole tree; until then expansions go on reading
    // with FPassFilter, like the nodes around them.
    FFileFilter = Masks;
}

QString TNWConnTree::PassFilter() const
{
    std::lock_guard lock(FFilterLock);
    return FPassFilter;
}

void TNWConnTree::Reload()
{
    // The provider is asked on each reload, including the one PassEnded makes, so a restarted pass
    // follows the server that is current by then.
    SetConnRefValue(FConnRefProvider ? FConnRefProvider() : nwc::ConnRef(-1));
    UpdateTree(0, 0);
}

void TNWConnTree::RefreshAll()
{
    FSlot1 = FSlot2 = 0;
    // If a pass is running, UpdateTree returns before it looks at this flag. It then stays set,
    // and the reload that follows the stopped pass clears the nodes.
    FFullReload = true;
    Reload();
    FSlot1 = FSlot2 = 0;
}

void TNWConnTree::UpdateTree(TTreeNodeId Node, int Level)
{
    if (!FUpdateThread)
        return;
    if (FUpdateThread->Busy()) {
        // The running pass is replaced by a whole one when it ends, whatever was asked here.
        FUpdateThread->Stop();
        FRestartPending = true;
        return;
    }
    // Only a whole pass adopts the switches and the filter. A pass from a single node keeps the
    // old ones, because its nodes must fit the rest of the tree.
    if (Node == 0) {
        // Nodes of another shape never mix with the new one's.
        if (Shape() != FPassShape.load() && !Nodes().IsEmpty())
            FFullReload = true;
        FPassShape.store(Shape());
        // The lock ends with this block, before ClearNodes emits Cleared: a receiver that calls
        // FileFilter would otherwise wait for a mutex its own thread holds.
        std::lock_guard lock(FFilterLock);
        FPassFilter = FFileFilter;
    }
    if (FFullReload) {
        ClearNodes();
        FFullReload = false;
    }
    // Set before Start, so that even a very short pass finds its handler.
    FUpdateThread->OnTerminate = [this](TExThread &) { PassEnded(); };
    FUpdateThread->Start(Node, Level);
}

void TNWConnTree::PassEnded()
{
    // A pass asked for after this one ended has begun already and ends on its own.
    if (FDestroying || IsUpdating())
        return;
    if (FRestartPending) {
        // Cleared before reloading, or the end of the new pass would start yet another one.
        FRestartPending = false;
        Reload();
        return;
    }
    Q_EMIT TerminateScanning();
}

void TNWConnTree::StopUpdate()
{
    if (!IsUpdating())
        return;
    FUpdateThread->Stop();
    // Without this PassEnded would answer the stop with a new pass. UpdateTree calls the thread's
    // Stop directly because there the restart is wanted.
    FRestartPending = false;
}

void TNWConnTree::WaitForUpdate()
{
    if (FUpdateThread)
        FUpdateThread->WaitForIdle();
}

bool TNWConnTree::IsUpdating() const
{
    return FUpdateThread && FUpdateThread->Busy();
}

void TNWConnTree::FreeUpdateThread()
{
    FUpdateThread.reset();
}

void TNWConnTree::ClearNodes()
{
    // Lets code that reacts to the deletions tell them from single removals through Clearing(). It
    // is off again, and the slots are empty, before Cleared is emitted.
    FClearing = true;
    Nodes().BeginUpdate();
    Nodes().Clear();
    Nodes().EndUpdate();
    FClearing = false;
    FSlot1 = FSlot2 = 0;
    // The count is of the nodes shown: a pass that ends without reading the top level (it
    // could not reach the server, or failed, or was stopped) leaves the nodes and their count.
    FScannedCount.store(0);
    Q_EMIT Cleared();
}

QString TNWConnTree::GetNodePath(TTreeNodeId Node) const
{
    QString path;
    if (Node == 0)
        return path;
    for (const QString &text : Nodes().Info(Node).Path)
        path = JoinPath(path, text);
    return path;
}

TTreeNodeId TNWConnTree::FindTopNode(const QString &Text) const
{
    // Placeholders are skipped, so that searching for "!" does not find one.
    for (const TTreeNodeInfo &node : Nodes().Children(0))
        if (node.Image != PlaceholderImage &&
            QString::compare(node.Text, Text, Qt::CaseInsensitive) == 0)
            return node.Id;
    return 0;
}

void TNWConnTree::CollapseNode(TTreeNodeId Node)
{
    // An empty slot or a node already closed needs no signal, so callers may pass a slot's content
    // unchecked.
    if (Node == 0 || !Nodes().IsExpanded(Node))
        return;
    Nodes().SetExpanded(Node, false);
    Q_EMIT CollapseRequested(Node);
}

void TNWConnTree::Forget(int Slot)
{
    if (Slot == 1) {
        FSlot1 = 0;
    } else {
        // The first slot's node lies below the second's.
        FSlot1 = FSlot2 = 0;
    }
}

// Opens a node in stages: it refuses kinds without children, closes other open nodes if only one
// per slot is allowed, reads the children if just the placeholder is there, and finally starts a
// background pass to refresh them. An exception from a failed listing passes through to the
// caller.
bool TNWConnTree::Expand(TTreeNodeId Node)
{
    if (Node == 0 || !Nodes().Exists(Node))
        return false;
    const TTreeNodeInfo info = Nodes().Info(Node);
    const TConnListShape shape = FPassShape.load();
    const int childImage = ConnChildImage(shape, info.Image);
    const int slot = ConnExpandSlot(shape, info.Image);
    if (childImage == PlaceholderImage)
        return false;
    if (FSingleExpandOnly) {
        // Opening a user or directory also closes the remembered node of slot 1, which may lie
        // below another group. With user A and its connection 7 open, opening user B closes 7
        // first and then A; opening connection 8 closes only 7.
        if (slot == 2 && FSlot1 != Node) {
            CollapseNode(FSlot1);
            FSlot1 = 0;
        }
        TTreeNodeId &own = slot == 1 ? FSlot1 : FSlot2;
        if (own != Node) {
            CollapseNode(own);
            own = 0;
        }
    }
    // Path holds one text per level, so a top node with one text is at level 0.
    const int level = int(info.Path.size()) - 1;
    bool may = false;
    if (Nodes().HasPlaceholder(Node)) {
        TTreeItems items;
        {
            // If no handle can be opened, items stays empty: the opening is refused, the
            // placeholder remains, and the next attempt reads again.
            ConnHandleScope handle(ConnRef());
            if (handle.IsOpen())
                items = ChildrenOf(handle.Handle(), info, nullptr);
        }
        // The node's existence is checked again after the read, before Fill touches it.
        if (!items.isEmpty() && Nodes().Exists(Node)) {
            Fill(Node, items, childImage, level + 1);
            may = true;
        }
    } else {
        may = Nodes().ChildCount(Node) > 0;
    }
    if (!may)
        return false;
    Nodes().SetExpanded(Node, true);
    (slot == 1 ? FSlot1 : FSlot2) = Node;
    // If a pass is already running, this turns into a stop and a reload of the whole tree.
    UpdateTree(Node, level + 1);
    return true;
}

void TNWConnTree::Fill(TTreeNodeId Node, const TTreeItems &Items, int ChildImage, int ChildLevel)
{
    TTreeNodes &nodes = Nodes();
    const bool canExpand = ConnLevelCanExpand(FPassShape.load(), ChildLevel);
    for (qsizetype i = 0; i < Items.size(); ++i) {
        TTreeNodeId child = 0;
        // The first item takes over the placeholder's node, so Node is not left childless in
        // between. Three items on a fresh node change one child and add two.
        if (i == 0 && nodes.HasPlaceholder(Node)) {
            child = nodes.FirstChild(Node);
            nodes.SetData(child, Items[i].Data);
            nodes.SetImage(child, ChildImage);
            nodes.SetText(child, Items[i].Text);
        } else {
            child = nodes.Add(Node, Items[i].Text, Items[i].Data, ChildImage);
        }
        // A child that can open but has no children gets its own "!". In the user shape that
        // applies to connections at level 1, not to files at level 2.
        if (canExpand && nodes.ChildCount(child) == 0)
            nodes.AddPlaceholder(child);
    }
}

void TNWConnTree::Collapse(TTreeNodeId Node)
{
    // Unlike CollapseNode this emits no CollapseRequested, and the slot keeps the node.
    Nodes().SetExpanded(Node, false);
}

void TNWConnTree::Clicked(TTreeNodeId Node)
{
    if (Node == 0 || !Nodes().Exists(Node))
        return;
    const TTreeNodeInfo info = Nodes().Info(Node);
    // Only where a connection can open: elsewhere the placeholder would never go.
    if (info.Image == ConnConnectionImage && info.ChildCount == 0 &&
        ConnLevelCanExpand(FPassShape.load(), int(info.Path.size()) - 1))
        Nodes().AddPlaceholder(Node);
}

TTreeItems TNWConnTree::ChildrenOf(nwc::ConnHandle Handle, const TTreeNodeInfo &Node,
                                   const std::atomic<bool> *StopFlag)
{
    // The local copy keeps the source alive for the whole call.
    const std::shared_ptr<IConnListSource> source = FSource;
    if (!source)
        throw EAbort();
    const TConnListShape shape = FPassShape.load();
    const QString masks = PassFilter();
    if (Node.Id == 0) {
        TTreeItems items;
        // Entries as the tree shows them: a file open twice is one file.
        std::optional<int> count;
        switch (shape) {
        case TConnListShape::Connections:
            items = source->ListConnections(Handle, StopFlag);
            break;
        case TConnListShape::Users:
            items = source->ListLoggedInUsers(Handle, !ShowUnlicConns(), StopFlag);
            break;
        case TConnListShape::OpenFiles:
            items = ItemsOf(source->ListServerOpenFiles(Handle, std::nullopt, StopFlag, masks));
            break;
        case TConnListShape::FilesByDir: {
            QStringList dirs;
            int files = 0;
            // The agent is tried first and needs the connection reference, not the handle. When it
            // answers false, the directories are worked out from the full list of open files.
            if (source->ListOpenFileDirsRemote(ConnRef(), masks, dirs, StopFlag, files)) {
                // Checked before FPaths changes, so that a stopped pass does not switch the cache
                // away from the nodes still shown.
                CheckStopFlag(StopFlag);
                FPaths.SetFromAgent();
                items = ItemsOf(dirs);
                count = files;
            } else {
                const QStringList paths =
                    source->ListServerOpenFiles(Handle, std::nullopt, StopFlag, masks);
                // A cut listing leaves the cache as the nodes shown were grouped from.
                CheckStopFlag(StopFlag);
                FPaths.SetFromPaths(paths);
                items = ItemsOf(FPaths.Directories());
                count = FPaths.Count();
            }
            break;
        }
        }
        // Covers the shapes that have not checked yet; a stopped listing must not reach the count
        // or the tree.
        CheckStopFlag(StopFlag);
        items = SortedUniqueItems(std::move(items));
        // The directory shape counts files, not its top nodes: 40 files in 3 directories store 40.
        // The others count their entries after duplicates are gone.
        FScannedCount.store(count.value_or(int(items.size())));
        return items;
    }
    switch (Node.Image) {
    case ConnUserImage:
        return SortedUniqueItems(
            source->ListUserConnections(Handle, Node.Text, Node.Data.value<nwc::ObjectId>()));
    case ConnConnectionImage: {
        const std::optional<std::uint32_t> number = ConnNumberOfLine(Node.Text);
        if (!number)
            return {};
        // The empty masks mean that the tree's file filter is not applied to the files of a
        // connection.
        return SortedUniqueItems(ItemsOf(source->GetConnOpenFileDetails(Handle, *number, {})));
    }
    case ConnFileImage:
        // In the directory shape the node's text is just a name, so its directory is joined on
        // before the path is converted to OEM.
        return SortedUniqueItems(ItemsOf(
            source->GetFileConnections(Handle, AnsiToOemStr(OpenFileNodePath(shape, Node.Path)))));
    case ConnDirectoryImage: {
        // An empty list from the cache is an answer too; only nullopt leads on to the listing
        // below.
        if (const std::optional<QStringList> names = FPaths.FilesIn(Node.Text))
            return SortedUniqueItems(ItemsOf(*names));
        // Grouped by the agent: the directory's files are read now. Its children are names,
        // whether the listing answers names or whole paths.
        QStringList names;
        for (const QString &path :
             source->ListServerOpenFiles(Handle, AnsiToOemStr(Node.Text), StopFlag, masks))
            names.append(OpenFileNamePart(path));
        CheckStopFlag(StopFlag);
        return SortedUniqueItems(ItemsOf(names));
    }
    default:
        return {};
    }
}

std::optional<TTreeItems> TNWConnTree::GetChildItems(nwc::ConnHandle Handle,
                                                     const TTreeNodeInfo &Node,
                                                     const QList<TTreeNodeInfo> &)
{
    // Runs on the update thread and therefore passes the stop flag, which Expand does not.
    // Failures and stops leave as exceptions, so a returned value is a complete list.
    return ChildrenOf(Handle, Node, FStopFlag);
}

int TNWConnTree::GetLevelImage(const QString &, int Level) const
{
    // Uses the shape fixed at the start of the pass, since the main thread may change the switches
    // while the worker is asking.
    return ConnLevelImage(FPassShape.load(), Level);
}

bool TNWConnTree::LevelCanExpand(int Level) const
{
    return ConnLevelCanExpand(FPassShape.load(), Level);
}

std::optional<bool> TNWConnTree::HasChildrenToShow(nwc::ConnHandle, const QStringList &Path)
{
    // Decided by level alone, without asking the server, so a connection with no open files still
    // counts as one that can open.
    return ConnLevelCanExpand(FPassShape.load(), int(Path.size()) - 1);
}

bool TNWConnTree::ItemEqualsNode(const QString &NodeText, const QString &ItemText,
                                 const QVariant &NodeData, const QVariant &ItemData,
                                 int NodeImage) const
{
    return ConnItemEqualsNode(NodeText, ItemText, NodeData, ItemData, NodeImage);
}

void TNWConnTree::DeleteNode(TTreeNodeId Node)
{
    if (Node == 0)
        return;
    // The node is closed and its slot emptied while its id is still valid. Forgetting slot 2
    // empties slot 1 as well, as that node goes with its parent.
    CollapseNode(Node);
    if (Node == FSlot2)
        Forget(2);
    else if (Node == FSlot1)
        Forget(1);
    Nodes().Remove(Node);
}

} // namespace nw

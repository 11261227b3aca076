/*
 * Fills and refreshes a tree of volumes and directories from the current connection. UpdateTree
 * starts background passes, one at a time; a request made during a pass stops it and is taken up
 * by PassEnded. The overrides at the end supply volumes, subdirectories and expandability for a
 * node. Expand and FindPath instead read a node's children at once through LoadChildren. Node
 * texts are ANSI and paths go to the client as OEM, so names are converted at that border. Node 0
 * stands for the root above the volumes.
 */
#include "nw/NWDisksTree.h"

#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nw/uVol.h"

#include <algorithm>
#include <utility>

namespace nw {
namespace {

// The client's name-space path query answers into a buffer of this many bytes.
constexpr std::uint32_t PathBufferSize = 258;

// Dir's subdirectories by ANSI name, each with its attribute word, in the run-time library's
// case-insensitive order.
TTreeItems ReadSubdirs(nwc::ConnHandle Handle, const QByteArray &Dir)
{
    QByteArrayList names;
    QList<std::uint32_t> attributes;
    GetSubdirNames(Handle, Dir, names, false, &attributes);
    TTreeItems items;
    items.reserve(names.size());
    for (qsizetype i = 0; i < names.size(); ++i)
        items.append({OemToAnsiStr(names[i]), QVariant::fromValue(attributes.value(i))});
    // Sorted after the conversion, by the text that is shown; each item carries its attribute word
    // along.
    std::stable_sort(items.begin(), items.end(), [](const TTreeItem &a, const TTreeItem &b) {
        return QString::compare(a.Text, b.Text, Qt::CaseInsensitive) < 0;
    });
    return items;
}

// Changes a to z only; an accented letter stays as it is, whatever the locale.
QString AsciiUpper(QString s)
{
    for (QChar &c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
}

} // namespace

// False also stands for every failure: an empty path, no connection, a refused handle or an
// exception. A caller cannot tell these from a directory without subdirectories.
bool HasSubdirsH(nwc::ConnHandle Handle, const QByteArray &Path)
{
    if (Path.isEmpty() || Handle == 0)
        return false;
    try {
        QByteArray path = Path;
        // A volume root such as "SYS:" ends in the colon and needs no name-space conversion.
        if (!path.endsWith(':')) {
            QByteArray dos;
            // Without a DOS form the path is tried as it stands.
            if (NWClient().entries().getNSPath(Handle, 0, path, nwc::PathKind::Directory,
                                               nwc::NsLong, nwc::NsDos, PathBufferSize, dos) == 0)
                path = dos;
        }
        nwc::DirHandle dirHandle = 0;
        if (NWClient().volumes().allocTempDirHandle(Handle, 0, path, dirHandle) != 0)
            return false;
        DirHandleScope scope(Handle, dirHandle);
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        // One scan call settles it: the first entry found is enough, and its details are not used.
        return NWClient().entries().scanNSEntryInfo(Handle, dirHandle, nwc::NsDos, nwc::SA_ALL,
                                                    sequence, "*", nwc::IM_NAME, info) == 0;
    } catch (...) {
        return false;
    }
}

QString DiskNodePath(const QStringList &Texts)
{
    if (Texts.isEmpty())
        return {};
    // The first text is the volume, so a lone "SYS" gives "SYS:"; the directories below are joined
    // on in order.
    QString path = Texts.front() + QLatin1Char(':');
    for (qsizetype i = 1; i < Texts.size(); ++i)
        path = JoinPath(path, Texts[i]);
    return path;
}

QStringList SplitTreePath(const QString &Path)
{
    const QString delims = QStringLiteral(":\\");
    QStringList words;
    const int count = WordCount(Path, delims);
    // Words are numbered from 1. "SYS:PUBLIC\WIN" gives SYS, PUBLIC and WIN, one word for each
    // tree level.
    for (int n = 1; n <= count; ++n)
        words.append(ExtractWord(n, Path, delims));
    return words;
}

TNWDisksTree::TNWDisksTree(QObject *Parent)
    : QObject(Parent), FUpdateThread(std::make_unique<TNWUpdateThread>(*this))
{
    FUpdateThread->SetName(QStringLiteral("Disk Tree Update Thread"));
}

TNWDisksTree::~TNWDisksTree()
{
    // Set before the thread goes, so that a pass ending now makes PassEnded return instead of
    // starting another.
    FDestroying = true;
    FreeUpdateThread();
}

void TNWDisksTree::FreeUpdateThread()
{
    FUpdateThread.reset();
}

bool TNWDisksTree::Updating() const
{
    return FUpdateThread && FUpdateThread->Busy();
}

void TNWDisksTree::SetConnRef(nwc::ConnRef Ref)
{
    if (Ref == ConnRef())
        return;
    // A pass holds nodes of the old server and goes on handing changes over; it ends before
    // anything of the tree is cleared.
    StopUpdate();
    SetConnRefValue(Ref);
    // A reference of -1 means no server: the tree is emptied and no pass starts.
    if (Ref == nwc::ConnRef(-1)) {
        ClearNodes();
        return;
    }
    FFullReload = true;
    // Waits for the pass, because the first volume can be selected only once its node exists.
    Rescan(true);
    if (!Nodes().IsEmpty())
        Select(Nodes().FirstChild(0));
}

void TNWDisksTree::Rescan(bool Wait)
{
    UpdateTree(0, 0);
    if (Wait)
        WaitForUpdate();
}

void TNWDisksTree::RescanNode(TTreeNodeId Node)
{
    if (Node == 0)
        UpdateTree(0, 0);
    else
        UpdateTree(Node, 1);
}

void TNWDisksTree::UpdateTree(TTreeNodeId Node, int Level)
{
    if (!FUpdateThread)
        return;
    if (FUpdateThread->Busy()) {
        // A single request is remembered and a later one replaces it: asking for A and then B
        // during a pass runs only B.
        FPendingNode = Node;
        FPendingLevel = Level;
        FUpdateThread->Stop();
        FRescanPending = true;
        return;
    }
    // The flag is used up only when a pass really starts. A request that had to wait leaves it
    // set, and the clearing happens when PassEnded calls again.
    if (FFullReload)
        ClearNodes();
    FUpdateThread->OnTerminate = [this](TExThread &) { PassEnded(); };
    FFullReload = false;
    FRescanPending = false;
    // Stored before the start, since GetChildItems decides by it whether this is a whole or a
    // subtree pass.
    FRescanRoot.store(Node);
    FUpdateThread->Start(Node, Level);
}

void TNWDisksTree::PassEnded()
{
    // A pass asked for after this one ended has begun already and ends on its own.
    if (FDestroying || Updating())
        return;
    FRescanRoot.store(0);
    if (!FRescanPending)
        return;
    FRescanPending = false;
    // The pass that just ended may have deleted the node the request named.
    if (FPendingNode != 0 && !Nodes().Exists(FPendingNode))
        UpdateTree(0, 0);
    else
        UpdateTree(FPendingNode, FPendingLevel);
}

void TNWDisksTree::WaitForUpdate()
{
    if (FUpdateThread)
        FUpdateThread->WaitForIdle();
}

void TNWDisksTree::StopUpdate()
{
    if (!Updating())
        return;
    FUpdateThread->Stop();
    // Dropped before the wait; otherwise PassEnded would start the pending pass and the tree would
    // be busy again.
    FRescanPending = false;
    WaitForUpdate();
}

QString TNWDisksTree::GetNodePath(TTreeNodeId Node) const
{
    return Node == 0 ? QString() : DiskNodePath(Nodes().Info(Node).Path);
}

QByteArray TNWDisksTree::GetSelectedPath() const
{
    // The selected node may have been removed since it was chosen, so its existence is checked
    // before its path is built.
    if (FSelected == 0 || !Nodes().Exists(FSelected))
        return {};
    return AnsiToOemStr(GetNodePath(FSelected));
}

void TNWDisksTree::Select(TTreeNodeId Node)
{
    // Set before the signals: a view that answers SelectionRequested by calling SelectionChanged
    // with the same node is then ignored, and Change is emitted once.
    FSelected = Node;
    Q_EMIT SelectionRequested(Node);
    Q_EMIT Change(Node);
}

void TNWDisksTree::SelectionChanged(TTreeNodeId Node)
{
    // While nodes are being cleared the view may report passing selections; ClearNodes itself
    // announces the final one, 0.
    if (FClearing || Node == FSelected)
        return;
    FSelected = Node;
    Q_EMIT Change(Node);
}

TTreeNodeId TNWDisksTree::FindChild(TTreeNodeId Parent, const QString &Text) const
{
    return Nodes().FindChild(Parent, Text);
}

TTreeNodeId TNWDisksTree::FindPath(const QString &Path)
{
    QString path = Path;
    if (path.startsWith(QLatin1String("\\\\")))
        path = OemToAnsiStr(GetNetWarePath(path));
    path = AsciiUpper(path);
    if (Nodes().IsEmpty())
        return 0;
    const QStringList words = SplitTreePath(path);
    TTreeNodeId node = 0;
    // For "sys:public\win" SYS is looked up under the root, PUBLIC under SYS and WIN under PUBLIC,
    // the children of SYS and PUBLIC being read first if they are not yet there. The first word
    // missing ends the search with 0.
    for (qsizetype i = 0; i < words.size(); ++i) {
        // A node's children are read only to find the next word: the node found keeps its
        // own unread, however many entries its directory holds.
        if (i > 0 && (Nodes().ChildCount(node) == 0 || Nodes().HasPlaceholder(node)))
            LoadChildren(node, false);
        node = FindChild(node, words[i]);
        if (node == 0)
            return 0;
    }
    return node;
}

void TNWDisksTree::GoToPath(const QString &Path)
{
    const TTreeNodeId node = FindPath(Path);
    if (node == 0)
        return;
    Select(node);
    Rescan(false);
}

// For nodes with no children or only the placeholder: items are added without comparing them with
// existing children, so a second call would double them.
void TNWDisksTree::LoadChildren(TTreeNodeId Node, bool Probe)
{
    if (Node == 0 || !Nodes().Exists(Node))
        return;
    ConnHandleScope handle(ConnRef());
    if (!handle.IsOpen())
        return;
    const TTreeItems items = ReadSubdirs(handle.Handle(), AnsiToOemStr(GetNodePath(Node)));
    TTreeNodes &nodes = Nodes();
    if (items.isEmpty()) {
        // Nothing lies below, so the placeholder goes; Expand then counts no children and answers
        // false.
        nodes.Remove(nodes.FirstChild(Node));
        return;
    }
    for (qsizetype i = 0; i < items.size(); ++i) {
        TTreeNodeId child = 0;
        // The placeholder becomes the first child, so that an open node never has none.
        if (i == 0 && nodes.HasPlaceholder(Node)) {
            child = nodes.FirstChild(Node);
            nodes.SetData(child, items[i].Data);
            nodes.SetImage(child, DiskNodeImage);
            nodes.SetText(child, items[i].Text);
        } else {
            child = nodes.Add(Node, items[i].Text, items[i].Data, DiskNodeImage);
        }
        // Probing asks the server once for each child, which is slow in a large directory.
        // FindPath and the fast way of Expand pass false to avoid it.
        if (Probe && nodes.ChildCount(child) == 0 && HasSubdirs(GetNodePath(child)))
            nodes.AddPlaceholder(child);
    }
}

bool TNWDisksTree::HasSubdirs(const QString &Path)
{
    if (Path.isEmpty())
        return false;
    const QByteArray path = AnsiToOemStr(Path);
    bool found = false;
    // Tells "no handle could be borrowed" from "no subdirectories found"; only the first falls
    // through to a handle of its own.
    bool borrowed = false;
    if (FUpdateThread)
        FUpdateThread->BorrowHandle([&](nwc::ConnHandle handle) {
            if (handle == 0)
                return;
            borrowed = true;
            found = HasSubdirsH(handle, path);
        });
    if (borrowed)
        return found;
    ConnHandleScope handle(ConnRef());
    return handle.IsOpen() && HasSubdirsH(handle.Handle(), path);
}

void TNWDisksTree::ClearNodes()
{
    FClearing = true;
    Nodes().BeginUpdate();
    Nodes().Clear();
    Nodes().EndUpdate();
    FClearing = false;
    // The old node is gone, so the selection is reset and both signals carry 0.
    FSelected = 0;
    Q_EMIT SelectionRequested(0);
    Q_EMIT Change(0);
}

bool TNWDisksTree::Expand(TTreeNodeId Node)
{
    if (Node == 0)
        return true;
    // Only a node still holding its placeholder is read; one read before is opened with the
    // children it has.
    if (Nodes().HasPlaceholder(Node))
        LoadChildren(Node, !FFastExpand);
    const bool has = Nodes().ChildCount(Node) > 0;
    if (has)
        Nodes().SetExpanded(Node, true);
    // The new children are probed for subdirectories by the background pass.
    if (FFastExpand && has)
        UpdateTree(Node, 1);
    return has;
}

void TNWDisksTree::Collapse(TTreeNodeId Node)
{
    Nodes().SetExpanded(Node, false);
}

std::optional<TTreeItems> TNWDisksTree::GetChildItems(nwc::ConnHandle Handle,
                                                      const TTreeNodeInfo &Node,
                                                      const QList<TTreeNodeInfo> &Shown)
{
    if (Node.Id == 0) {
        TTreeItems volumes;
        // Volumes carry no attribute word, hence the empty data.
        for (const QByteArray &name : GetVolumeList(Handle))
            volumes.append({OemToAnsiStr(name), QVariant()});
        return volumes;
    }
    // A subtree pass takes the children shown as they are rather than reading them again.
    if (FRescanRoot.load() != 0 && !Shown.isEmpty()) {
        // Text and data go back unchanged, so this level costs no request. A node that shows no
        // children yet is read below, even in a subtree pass.
        TTreeItems shown;
        for (const TTreeNodeInfo &child : Shown)
            shown.append({child.Text, child.Data});
        return shown;
    }
    return ReadSubdirs(Handle, AnsiToOemStr(DiskNodePath(Node.Path)));
}

int TNWDisksTree::GetLevelImage(const QString &, int) const
{
    return DiskNodeImage;
}

bool TNWDisksTree::LevelCanExpand(int) const
{
    return true;
}

std::optional<bool> TNWDisksTree::HasChildrenToShow(nwc::ConnHandle Handle, const QStringList &Path)
{
    // Uses the handle it is given and always holds a value, as HasSubdirsH turns failures into
    // false.
    return HasSubdirsH(Handle, AnsiToOemStr(DiskNodePath(Path)));
}

} // namespace nw

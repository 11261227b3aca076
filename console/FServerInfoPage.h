#pragma once
// The console's server page (page 0): on the left a tree of what can be seen of the current
// server (its general information, statistics by group, the networks and protocols it knows,
// its SET categories, configuration files, search paths and logs), on the right the sub-page
// of the chosen leaf or, for a chosen group, the group's members as links into the tree. The
// tree is built for the server, the user's rights and the server's version at each show after
// a change of server. The page holds no connection: it asks its host at each use. Main thread.

#include "console/FServInfoPage.h"
#include "console/ServerPage.h"

#include <functional>

class QLabel;
class QListWidget;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace console {

// A file of the server listed under "Files" or "System Logs".
struct TServerFileNode
{
    QString Text;  // the node's text
    QString Entry; // "LABEL=PATH": what is opened
    int Image = siOtherFile;
    // Where it goes below its root: "" the root itself, else names joined by '\' ("Other...",
    // "Other...\NCF"); the groups are made as needed.
    QString Group;
};

// The sub-pages of other parts of the console, one maker per kind, and the file lists of the
// "Files" and "System Logs" nodes. A maker left empty gives a page saying the sub-page is not
// there yet; a file list left empty makes its node a leaf that shows the file sub-page's maker.
struct TServerSubPages
{
    std::function<TServerSubPage *(QWidget *Parent)> SetCategory;
    std::function<TServerSubPage *(QWidget *Parent)> ConfigFile;
    std::function<TServerSubPage *(QWidget *Parent)> SearchPath;
    std::function<TServerSubPage *(QWidget *Parent)> LogFile;
    std::function<TServerSubPage *(QWidget *Parent)> KnownToServer;
    std::function<QList<TServerFileNode>(nwc::ConnRef)> ConfigFiles;
    std::function<QList<TServerFileNode>(nwc::ConnRef)> LogFiles;
};

class TServerInfoForm : public TServerPage
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 20000;
    static QString Section() { return QStringLiteral("Server"); }
    // The roles of a tree item: a placeholder child, a file node's entry.
    static constexpr int PlaceholderRole = Qt::UserRole + 1;
    static constexpr int EntryRole = Qt::UserRole + 2;
    static constexpr int ImageRole = Qt::UserRole + 3;

    explicit TServerInfoForm(TServerPageHost Host, TServerSubPages SubPages = {},
                             QWidget *Parent = nullptr);
    ~TServerInfoForm() override;

    void Activate() override;
    void Refresh(bool Timed) override;
    bool CanPrint() override;
    void Print(QObject *Sender) override;
    void GetSelectedTarget(QString &Text, int &Kind) override;
    bool CanClearSelection() override;
    void ClearSelection() override;

    // Builds the tree again now when the page shows, else at its next show.
    void RebuildTree();
    // Selects the node of Path (names compared without regard to case), filling the nodes on
    // the way; answers whether every name was found (else the selection stays).
    bool SelectPath(const QString &Path);
    // The selected node's path; empty for none.
    QString SelectedPath() const;
    QString CurrentSection() const { return FSection; }
    // The sub-page hosted; null while a group or nothing is chosen.
    TServerSubPage *SubPage() const { return FSubPage; }

    QTreeWidget &NavigationTree() { return *FTree; }
    QListWidget &SubNodes() { return *FSubNodes; }
    QLabel &Header() { return *FHeader; }
    QSplitter &Splitter() { return *FSplitter; }

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    enum class TKind { None, General, Stat, Known, Set, File, SearchPath, Log, Missing };

    void BuildTree();
    QTreeWidgetItem *AddNode(QTreeWidgetItem *Parent, const QString &Text, int Image);
    void FillOnDemand(QTreeWidgetItem *Item);
    void FillFiles(QTreeWidgetItem *Root, const QList<TServerFileNode> &Files);
    void TreeChange();
    void ShowSubPage(const QString &Path);
    void SetSubPage(TServerSubPage *Page, TKind Kind);
    void RefreshSubPage(const QString &Text);
    TServerSubPage *MakeSubPage(TKind Kind);
    void ShowMembers(QTreeWidgetItem *Item);
    static QString NodePath(const QTreeWidgetItem *Item);

    TServerSubPages FSubPages;
    QWidget *FHeaderStrip = nullptr;
    QSplitter *FSplitter = nullptr;
    QTreeWidget *FTree = nullptr;
    QWidget *FViewPanel = nullptr;
    QVBoxLayout *FViewLayout = nullptr;
    QLabel *FHeader = nullptr;
    QListWidget *FSubNodes = nullptr;
    TServerSubPage *FSubPage = nullptr;
    TKind FSubKind = TKind::None;
    QString FSection;
    nwc::ConnRef FBuiltFor = 0;
    bool FTimed = false;
    bool FRebuildPending = true;
    bool FInChange = false;
    bool FDestroying = false;
    bool FShownOnce = false;
};

} // namespace console

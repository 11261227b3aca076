#pragma once
// The server page's known-to-server sub-page: what a server knows of its network (known
// servers, known networks) and what it runs (protocol stacks, LAN boards) as a list, and for a
// selected stack or board its statistics below it (servers and networks have none: their list
// fills the page). A listing that stopped on a failure shows
// the rows read and a last row saying it is incomplete and why. Main thread only.

#include "console/FServInfoPage.h"
#include "console/KnownToServerRules.h"

class QSplitter;
class QTreeWidget;

namespace console {

class TStatViewer;

class TKnownToServer : public TServerSubPage
{
    Q_OBJECT

public:
    // The role of a row's stack or board number.
    static constexpr int NumberRole = Qt::UserRole + 1;

    explicit TKnownToServer(QWidget *Parent = nullptr);

    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    // Lists Kind (KnownKindOfLeaf) of Ref's server. A timed call for the kind and server shown
    // reads only the selected stack's or board's statistics again; an untimed one for them
    // changes nothing.
    void ShowKind(nwc::ConnRef Ref, int Kind, bool Timed);

    int Kind() const { return FKind; }
    const TKnownListing &Listing() const { return FListing; }
    QTreeWidget &View() { return *FView; }
    TStatViewer &Viewer() { return *FViewer; }

private:
    void Fill();
    void SelectionChanged();
    void ShowSelectedStats();

    nwc::ConnRef FRef = 0;
    int FKind = kkNone;
    TKnownListing FListing;
    QTreeWidget *FView = nullptr;
    QSplitter *FSplitter = nullptr;
    TStatViewer *FViewer = nullptr;
};

// The server page's maker of the sub-page (TServerSubPages::KnownToServer).
TServerSubPage *MakeKnownToServer(QWidget *Parent);

} // namespace console

#pragma once
// The base of the console's pages, the disk manager's among them: what the main window calls
// on whichever page is docked, without knowing which page it is. Main thread.

#include <QtWidgets/QWidget>

class QMenu;

namespace nw {

class TBasePage : public QWidget
{
    Q_OBJECT
public:
    explicit TBasePage(QWidget *parent = nullptr);

    // The page became current, or the current server changed under it.
    virtual void Activate() = 0;
    // Timed is true when the utilization timer asks, false for the other timers and the
    // Refresh command.
    virtual void Refresh(bool Timed) = 0;
    // Whether the Print command is offered while this page is current.
    virtual bool CanPrint() = 0;
    virtual void Print(QObject *Sender) = 0;
    // Makes the first top-level node of the tree Form holds current and runs the tree's change
    // handler for it, even when that node was current already, so that a page can bring a
    // form's detail panes in line with its tree. Form without a tree, or a tree without nodes,
    // is left alone.
    virtual void SelectFirstNode(QWidget *Form);
    // Asked of every page before the console closes: a page holding unsaved work asks the user,
    // and false keeps the console open.
    virtual bool CanClose() { return true; }
    // Called once for every page while the console closes: the page ends its background work.
    virtual void Stop();
    // The main window's frame, outside any page, was clicked.
    virtual void NCClick();
    // The page's own menu, which the main window shows after its menus while the page is
    // current; none by default.
    virtual QMenu *PageMenu() { return nullptr; }
};

} // namespace nw

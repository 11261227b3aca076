#pragma once
// The drop-down browser of an NDS tree's containers and servers that hangs under a server box:
// picking a server (Enter, or a click on the selected server's name) attaches it through the
// connection reference the owner set and hands its name on; Escape, a click elsewhere or the
// tree losing the focus closes it. The button that dropped it down toggles it: a click there
// closes it without dropping it down again. For a server of no tree it shows a one-line note
// instead. Main thread.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <functional>

class QAbstractButton;
class QLabel;
class QTreeWidgetItem;

namespace nw {

class TNWObjectsTree;

class TMultiConnectDlg : public QFrame
{
    Q_OBJECT
public:
    explicit TMultiConnectDlg(QWidget *parent = nullptr);
    ~TMultiConnectDlg() override;

    TNWObjectsTree *ServersTree() const { return FTree; }

    // The button that drops the browser down: released when the browser hides, and a click on
    // it does not count as a click elsewhere.
    void SetPopUpButton(QAbstractButton *Button);
    // A server was attached by a pick; its name as the attach answered it.
    void SetOnConnect(std::function<void(QObject *Sender, const QString &ServerName)> Method);
    // A pick attached nothing (a container, a failed or refused attach).
    void SetOnNoConnect(std::function<void(QObject *Sender)> Method);
    // The connection the attach goes through.
    void SetConnRef(nwc::ConnRef Ref) { FConnRef = Ref; }
    nwc::ConnRef ConnRef() const { return FConnRef; }

    // Fills the tree with the containers and servers of Tree, opened at the context where a
    // browser of Tree starts, and shows it under Anchor: at least MinDropDownWidth wide and as
    // wide as Anchor, as tall as its visible nodes (at least MinItems of them, at most a third of
    // the screen); the tree has the focus.
    void DropDown(QWidget *Anchor, const QByteArray &Tree, int MinItems);
    // Shows Text under Anchor in place of a tree.
    void DropDownNote(QWidget *Anchor, const QString &Text);
    // The note shown in place of the tree; empty while the tree is shown.
    QString Note() const;

    // Attaches the selected node when it is a server (nothing for a container), as Enter does.
    void PickSelected();
    // Closes without a pick, as Escape does.
    void Leave();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void hideEvent(QHideEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;

private:
    void Place(QWidget *Anchor, int Width, int Height);
    bool OnSelectedServerName(const QPoint &Position) const;

    TNWObjectsTree *FTree;
    QLabel *FNote;
    QPointer<QAbstractButton> FButton;
    nwc::ConnRef FConnRef = 0;
    std::function<void(QObject *, const QString &)> FOnConnect;
    std::function<void(QObject *)> FOnNoConnect;
};

} // namespace nw

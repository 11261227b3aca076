#pragma once
// The drop-down of the connection bar's server button: the servers of one NDS tree that the
// workstation is attached to, under the server box. Picking one hands its name on; a click
// outside closes the list, and a click on the button that dropped it down only closes it, so
// that the button toggles the list. Main thread.

#include <QtCore/QPointer>
#include <QtWidgets/QFrame>
#include <functional>

class QAbstractButton;
class QLabel;
class QListWidget;
class QListWidgetItem;

namespace console {

class TServerDropDown : public QFrame
{
    Q_OBJECT
public:
    explicit TServerDropDown(QWidget *parent = nullptr);

    // The list for Tree: Servers in the order given, each with its image. With none, a short
    // note says that no server of the tree is attached.
    void SetServers(const QString &Tree, const QStringList &Servers);
    // For a server of no NDS tree (a bindery server): a short note that says so.
    void SetNoTree(const QString &Server);
    QStringList Servers() const;
    // What the drop-down says in place of an empty list; empty while it lists servers.
    QString Note() const;
    // Shown below Anchor, at least MinWidth wide and Anchor's width, as tall as its rows (at
    // least ten, at most a third of the screen) or, without rows, as its note; Button is the
    // one that dropped it down.
    void DropDown(QWidget *Anchor, QAbstractButton *Button);

    // A server was picked.
    std::function<void(const QString &Name)> OnSelect;
    // The list closed, with or without a pick.
    std::function<void()> OnClose;

    static constexpr int MinWidth = 150;
    static constexpr int MinRows = 10;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Pick(QListWidgetItem *Item);

    void ShowNote(const QString &Text);

    QLabel *FCaption;
    QListWidget *FList;
    QLabel *FNote;
    QPointer<QAbstractButton> FButton;
};

} // namespace console

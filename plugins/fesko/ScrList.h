#pragma once
// The console extender's script grid: one row per item of one script, drawn with the kind's
// icon and indentation (screens bold, keys blue, delays as "%s Sec."), an editor in place that
// fits the kind (a line of text, a screen-name box with the known screens, a seconds spinner,
// the key names), new items with their kind's default, deletion, and moves by drag and drop
// with a row after the last as a drop target and scrolling that speeds up at the edges.
//
// It remembers the server and file the script came from and whether it changed since; the
// script is written back before another is loaded, when the grid is cleared and when asked.
// Modified stays set until a save has succeeded. Main thread only.

#include "plugins/fesko/FeskoScripts.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QListView>

class QTimer;

namespace fesko {

// Default text of a new item, by kind.
QString DefaultItemText(std::uint8_t Kind);
// Indentation of a row, by kind, in pixels.
int ItemIndent(std::uint8_t Kind);
// What a row shows: a delay as "3 Sec.", every other item its text.
QString ItemCaption(const TSCItem &Item);
// The auto-scroll timer's interval after a tick, given the acceleration before it: 92 minus it
// while the acceleration stays below 100 (92, 84, ... 4), else unchanged. Acceleration grows by
// 8 each tick.
int NextAutoScrollInterval(int Acceleration, int Interval);
// Where an item dragged from row From lands when dropped on row To (Count: the row after the
// last, which takes it to the end); -1 when nothing moves.
int DropTarget(int From, int To, int Count);

// The rows of the script, for the view.
class TScrListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &Parent = {}) const override;
    QVariant data(const QModelIndex &Index, int Role) const override;
    Qt::ItemFlags flags(const QModelIndex &Index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    TSCList Script;
    bool Placeholder = false; // a row "." after the last while an item is dragged
    void Reset() { beginResetModel(), endResetModel(); }
    void Changed(int Row) { Q_EMIT dataChanged(index(Row), index(Row)); }
    friend class TScrList;
};

class TScrList : public QListView
{
    Q_OBJECT
public:
    explicit TScrList(QWidget *Parent = nullptr);
    ~TScrList() override;

    // Saves the script when modified (raising what fails, the script still modified), then
    // empties the grid.
    void Clear();
    // Saves the previous script (raising what fails, nothing loaded then), then reads Name from
    // the server; a script that cannot be read raises and leaves the grid empty.
    void LoadScript(nwc::ConnRef ConnRef, const QString &Name);
    // Writes the script when modified; Modified is cleared only once the write succeeded.
    void SaveScript();
    // Empties the grid without writing anything back (its script was erased).
    void Discard();
    // After the file was renamed: the grid's script is now Name.
    void ScriptRenamed(const QString &Name) { FName = Name; }

    void EditItem(bool Open);
    void AddItem(int Index, std::uint8_t Kind, bool OpenEditor);
    void DeleteItem(int Index);
    void SetItemText(int Index, const QString &Text);
    // Moves the item of row From as a drop on row To does (To = Count(): after the last).
    void DropItem(int From, int To);

    int Count() const { return int(FModel->Script.Items.size()); }
    const QList<TSCItem> &Items() const { return FModel->Script.Items; }
    int Selected() const;
    void Select(int Row);
    bool Modified() const { return FModified; }
    bool Editing() const { return FEditing; }
    QWidget *Editor() const { return FEditor; }
    const QString &ScriptName() const { return FName; }

    // Known screen names: sorted, each once.
    QStringList Screens;
    void AddScreen(const QString &Name);

    // The auto-scroll timer (for the tests: its interval after each tick).
    QTimer *AutoScrollTimer() const { return FScrollTimer; }
    void AutoScrollTick();
    void StartAutoScroll(int Directions);

    static constexpr int RowHeight = 19;
    enum : int { ScrollUp = 2, ScrollDown = 8 };

Q_SIGNALS:
    void OnEditing(QWidget *Editor);
    void OnEdited(QWidget *Editor);
    void ModifiedChanged();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    void startDrag(Qt::DropActions Actions) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dragLeaveEvent(QDragLeaveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;

private:
    void SetModified(bool Value);
    // Stores the open editor's value into its row (Enter or leaving it).
    void CommitEditor();
    // Closes the open editor, storing its value or (Escape) not.
    void CloseEditor(bool Store);
    QRect EditorRect(int Row, int Width) const;
    // The row a drop at Pos goes to: a row, the placeholder, or -1.
    int DropRowAt(const QPoint &Pos) const;
    void StopDrag();

    TScrListModel *FModel;
    nwc::ConnRef FConnRef = 0;
    QString FName;
    bool FModified = false;
    bool FEditing = false;
    bool FClosing = false;
    int FEditRow = -1;
    QPointer<QWidget> FEditor;
    int FDragRow = -1;
    int FScrollDirections = 0;
    int FAcceleration = 0;
    QTimer *FScrollTimer;
};

} // namespace fesko

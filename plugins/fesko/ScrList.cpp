/*
 * Shows one script as rows that can be edited in place, moved by dragging and written back to the
 * server. The model's Script holds the items: the view changes them there and notifies through the
 * model, while the delegate reads them through the view to draw. EditItem lays an editor over the
 * selected row, and CloseEditor stores its value, marks the script modified and gives the row its
 * selection back. A drag adds a placeholder row, and dropEvent turns the position into a move.
 * Clear and LoadScript store an open edit and save the script before they replace the items.
 */
#include "plugins/fesko/ScrList.h"

#include "nw/rpRequester.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtGui/QDrag>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <algorithm>

namespace fesko {

namespace {

QString Text(const char *text)
{
    return QCoreApplication::translate("Fesko", text);
}

constexpr int IconSize = 16;
const QColor RowLine(190, 230, 250);

QIcon KindIcon(const QStyle *Style, std::uint8_t Kind)
{
    switch (Kind) {
    case scScreen:
        return Style->standardIcon(QStyle::SP_ComputerIcon);
    case scDelay:
        return Style->standardIcon(QStyle::SP_BrowserReload);
    case scKey:
        return Style->standardIcon(QStyle::SP_ArrowRight);
    default:
        return {};
    }
}

// Draws a row as the grid shows it: icon and indentation by kind, the bottom line, and the
// drop marker over the row a dragged item would land before.
class TScrListDelegate : public QStyledItemDelegate
{
public:
    TScrListDelegate(TScrList *List) : QStyledItemDelegate(List), FList(List) {}

    // Count() leaves the placeholder out, so the row after the last item takes the else branch and
    // gets its dot without touching Items(). The text starts at the indentation plus 18 pixels
    // even where the kind has no icon: 20 for a screen, 39 for text, 58 for a key. EditorRect uses
    // the same sum, so an editor opens exactly over the text it replaces.
    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        Painter->save();
        const bool selected = Option.state & QStyle::State_Selected;
        Painter->fillRect(Option.rect,
                          selected ? Option.palette.highlight() : Option.palette.base());
        const int row = Index.row();
        if (row < FList->Count()) {
            const TSCItem &item = FList->Items().at(row);
            const int indent = ItemIndent(item.Kind);
            const QIcon icon = KindIcon(FList->style(), item.Kind);
            const int top = Option.rect.top() + (Option.rect.height() - IconSize) / 2;
            if (!icon.isNull())
                icon.paint(Painter, QRect(Option.rect.left() + indent, top, IconSize, IconSize));
            QFont font = Option.font;
            font.setBold(item.Kind == scScreen);
            Painter->setFont(font);
            QColor ink =
                selected ? Option.palette.highlightedText().color() : Option.palette.text().color();
            if (item.Kind == scKey && !selected)
                ink = Qt::blue;
            Painter->setPen(ink);
            const QRect text = Option.rect.adjusted(indent + IconSize + 2, 0, 0, -1);
            Painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, ItemCaption(item));
        } else {
            Painter->setPen(Option.palette.text().color());
            Painter->drawText(Option.rect.adjusted(4, 0, 0, -1), Qt::AlignLeft | Qt::AlignVCenter,
                              QStringLiteral("."));
        }
        Painter->setPen(RowLine);
        Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
        // XOR with white inverts the three pixels at the top of the row, so the marker shows on
        // the plain and on the highlighted background alike. Without a drag dropRow is -1 and
        // matches no row.
        if (FList->property("dropRow").toInt() == row) {
            Painter->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
            Painter->fillRect(QRect(Option.rect.topLeft(), QSize(Option.rect.width(), 3)),
                              Qt::white);
        }
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(Option, Index);
        size.setHeight(std::max(TScrList::RowHeight, Option.fontMetrics.height() + 4));
        return size;
    }

private:
    TScrList *FList;
};

} // namespace

// The delay and key defaults stay untranslated because they go into the script as they stand, as
// the lines "\1" and "\Enter". A text item starts empty.
QString DefaultItemText(std::uint8_t Kind)
{
    switch (Kind) {
    case scScreen:
        return Text("Insert screen name here");
    case scDelay:
        return QStringLiteral("1");
    case scKey:
        return QStringLiteral("Enter");
    default:
        return {};
    }
}

int ItemIndent(std::uint8_t Kind)
{
    switch (Kind) {
    case scScreen:
        return 2;
    case scKey:
        return 40;
    default:
        return 21;
    }
}

// The unit belongs to the caption alone. Item.Text stays the bare number, which EditItem parses
// with toInt() and the script stores.
QString ItemCaption(const TSCItem &Item)
{
    if (Item.Kind == scDelay)
        return Text("%1 Sec.").arg(Item.Text);
    return Item.Text;
}

// The acceleration runs 0, 8, ... 88 over the first twelve ticks, which brings the interval from
// 92 down to 4. At 96 the sum is 104, so the interval stays at 4 from then on and cannot reach
// zero or below.
int NextAutoScrollInterval(int Acceleration, int Interval)
{
    return Acceleration + 8 < 100 ? 92 - Acceleration : Interval;
}

// The result is the index after the item has been taken out, as QList::move expects. With five
// items, 1 dropped on 4 gives 3, since the removal shifts the later rows up; 3 dropped on 1 gives
// 1; 1 dropped on 5, the placeholder, gives 4. Dropping 1 on 2 gives 1, its own place.
int DropTarget(int From, int To, int Count)
{
    if (From < 0 || From >= Count || To < 0 || To > Count)
        return -1;
    if (To == Count)
        return Count - 1;
    // It lands before the item it was dropped on.
    return From < To ? To - 1 : To;
}

// ---- TScrListModel --------------------------------------------------------------------------

int TScrListModel::rowCount(const QModelIndex &Parent) const
{
    return Parent.isValid() ? 0 : int(Script.Items.size()) + (Placeholder ? 1 : 0);
}

// The placeholder's row lies past the end of Items, so it must be answered before at() is reached.
QVariant TScrListModel::data(const QModelIndex &Index, int Role) const
{
    if (!Index.isValid() || Index.row() >= Script.Items.size())
        return Role == Qt::DisplayRole && Index.isValid() ? QVariant(QStringLiteral("."))
                                                          : QVariant();
    const TSCItem &item = Script.Items.at(Index.row());
    if (Role == Qt::DisplayRole || Role == Qt::AccessibleTextRole)
        return ItemCaption(item);
    return {};
}

// The placeholder gets the same flags as an item, because it has to accept drops. That it can also
// become current is handled in Selected().
Qt::ItemFlags TScrListModel::flags(const QModelIndex &Index) const
{
    if (!Index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// ---- TScrList -------------------------------------------------------------------------------

TScrList::TScrList(QWidget *Parent)
    : QListView(Parent), FModel(new TScrListModel(this)), FScrollTimer(new QTimer(this))
{
    setModel(FModel);
    setItemDelegate(new TScrListDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // The grid scrolls at its edges by its own timer, faster the longer a drag stays there.
    setAutoScroll(false);
    // The delegate reads this property with toInt(), which gives 0 when it is unset; the marker
    // would then be drawn on the first row.
    setProperty("dropRow", -1);
    connect(FScrollTimer, &QTimer::timeout, this, &TScrList::AutoScrollTick);
}

// FClosing keeps CloseEditor from emitting OnEdited or moving the focus while the list is being
// destroyed. An open edit is dropped and nothing is saved here, so an owner that wants the changes
// calls Clear or SaveScript first.
TScrList::~TScrList()
{
    FClosing = true;
    CloseEditor(false);
}

void TScrList::SetModified(bool Value)
{
    FModified = Value;
    Q_EMIT ModifiedChanged();
}

// The current row counts only while it is also selected and holds an item. The answer is therefore
// -1 on the placeholder, and also while an editor is open, since EditItem clears the selection.
int TScrList::Selected() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() && current.row() < Count() && selectionModel()->isSelected(current)
               ? current.row()
               : -1;
}

void TScrList::Select(int Row)
{
    if (Row < 0 || Row >= Count()) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    setCurrentIndex(FModel->index(Row));
}

// The binary search needs Screens sorted, so whoever fills the public list directly must keep that
// order. With "A" and "C" present, "B" goes in at 1, while a second "C" is found and skipped. The
// comparison is case-sensitive. Clear and Discard leave the list alone, so names gather over the
// scripts loaded.
void TScrList::AddScreen(const QString &Name)
{
    const auto at = std::lower_bound(Screens.begin(), Screens.end(), Name);
    if (at == Screens.end() || *at != Name)
        Screens.insert(at, Name);
}

// An open editor's value is not part of the script yet and is not fetched here; Clear and
// LoadScript call EditItem(false) first for that reason.
void TScrList::SaveScript()
{
    if (!FModified || FName.isEmpty())
        return;
    FModel->Script.Save(FConnRef, FName);
    // Only what reached the server counts as saved; a failed write keeps the edits to try again.
    SetModified(false);
}

// The save comes before anything is emptied: if it raises, the items, the name and the connection
// are still in place for another try.
void TScrList::Clear()
{
    EditItem(false);
    SaveScript();
    FModel->Script.Items.clear();
    FModel->Reset();
    FName.clear();
    FConnRef = 0;
    setProperty("dropRow", -1);
}

// The editor is closed without storing while its row still exists. Storing would mark the script
// modified, and a later save could bring the erased file back.
void TScrList::Discard()
{
    CloseEditor(false);
    FModel->Script.Items.clear();
    FModel->Reset();
    FName.clear();
    FConnRef = 0;
    SetModified(false);
}

void TScrList::LoadScript(nwc::ConnRef ConnRef, const QString &Name)
{
    EditItem(false);
    SaveScript();
    // The connection and name change only after SaveScript, which still needs the old ones to
    // write the previous script to its own file.
    FConnRef = ConnRef;
    FName = Name;
    SetModified(false);
    nw::THourglass hourglass;
    try {
        FModel->Script.Load(ConnRef, Name);
    } catch (...) {
        // Load has already emptied the list when it raises, so the view must be told before the
        // error goes on; otherwise it would keep rows that no longer exist.
        FModel->Reset();
        throw;
    }
    FModel->Reset();
    for (const TSCItem &item : FModel->Script.Items)
        if (item.Kind == scScreen)
            AddScreen(item.Text);
}

// The new item goes in before row Index, and an index outside the items is ignored. An empty
// script has no such row, so any index is taken as 0 there.
void TScrList::AddItem(int Index, std::uint8_t Kind, bool OpenEditor)
{
    if (Count() == 0)
        Index = 0;
    else if (Index < 0 || Index >= Count())
        return;
    FModel->beginInsertRows({}, Index, Index);
    // The default screen name does not enter Screens here. It gets there when SetItemText stores
    // it, or when a script containing it is loaded.
    FModel->Script.Items.insert(Index, {Kind, DefaultItemText(Kind)});
    FModel->endInsertRows();
    SetModified(true);
    Select(Index);
    if (OpenEditor)
        EditItem(true);
}

void TScrList::DeleteItem(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The editor refers to its row by number, so it is closed before the rows shift. Its value is
    // dropped, as the item may be the one going away.
    CloseEditor(false);
    FModel->beginRemoveRows({}, Index, Index);
    FModel->Script.Items.removeAt(Index);
    FModel->endRemoveRows();
    SetModified(true);
}

// Leaves the modified mark to the caller; CloseEditor sets it right after this call. A new screen
// name becomes a choice in the next screen editor.
void TScrList::SetItemText(int Index, const QString &Text)
{
    if (Index < 0 || Index >= Count())
        return;
    FModel->Script.Items[Index].Text = Text;
    if (FModel->Script.Items[Index].Kind == scScreen)
        AddScreen(Text);
    FModel->Changed(Index);
}

// To is a row as the user saw it, before the move; DropTarget converts it. The model reset loses
// the selection, so the moved item is selected again at its new place.
void TScrList::DropItem(int From, int To)
{
    const int target = DropTarget(From, To, Count());
    if (target < 0)
        return;
    if (target != From) {
        FModel->beginResetModel();
        FModel->Script.Items.move(From, target);
        FModel->endResetModel();
    }
    SetModified(true);
    Select(target);
}

// The rectangle is in viewport coordinates, which is why the editors are children of the viewport.
// An editor taller than its row is centred over it: with a font height of 16 the row is 20 high
// and the editor 22, so it starts one pixel above.
QRect TScrList::EditorRect(int Row, int Width) const
{
    const QRect row = visualRect(FModel->index(Row));
    const int left = row.left() + ItemIndent(FModel->Script.Items.at(Row).Kind) + IconSize + 2;
    const int height = std::max(row.height(), fontMetrics().height() + 6);
    return QRect(left, row.top() + (row.height() - height) / 2, Width, height);
}

// The value is read by editor type, so a new kind of editor needs its branch here or an empty text
// is stored. OnEdited goes out while the editor still exists, so listeners get a valid widget. The
// event filter is removed before the final hide, and deleteLater lets a call made from the
// editor's own key event return before the widget is destroyed.
void TScrList::CloseEditor(bool Store)
{
    if (!FEditing)
        return;
    if (Store && FEditor) {
        QString value;
        if (auto *line = qobject_cast<QLineEdit *>(FEditor.data()))
            value = line->text();
        else if (auto *box = qobject_cast<QComboBox *>(FEditor.data()))
            value = box->currentText();
        else if (auto *spin = qobject_cast<QSpinBox *>(FEditor.data()))
            value = QString::number(spin->value());
        FEditor->hide();
        SetItemText(FEditRow, value);
        SetModified(true);
    }
    if (isVisible() && !FClosing)
        Q_EMIT OnEdited(FEditor);
    FEditing = false;
    if (FEditor) {
        FEditor->removeEventFilter(this);
        FEditor->hide();
        FEditor->deleteLater();
        FEditor = nullptr;
    }
    // Opening the editor cleared the selection, so the row is selected again and the list gets the
    // keyboard back.
    if (isVisible() && !FClosing) {
        setFocus();
        Select(FEditRow);
    }
}

void TScrList::EditItem(bool Open)
{
    // Closing the editor other than by Escape keeps what it holds, as leaving it does.
    if (!Open) {
        CloseEditor(true);
        return;
    }
    const int row = Selected();
    if (FEditing || row < 0 || !isVisible())
        return;
    FEditing = true;
    FEditRow = row;
    const TSCItem item = FModel->Script.Items.at(row);
    // The room is kept to at least 40 pixels in a narrow list. In a viewport 300 wide it is 276,
    // and a text editor gets 276 - 21 - 16 = 239, starting at 39 and ending at 278.
    const int room = std::max(40, viewport()->width() - 24);
    QWidget *editor = nullptr;
    switch (item.Kind) {
    case scScreen: {
        auto *box = new QComboBox(viewport());
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->addItems(Screens);
        // Filling an empty combo box makes its first entry current, so the item's own text has to
        // be set after addItems.
        box->setEditText(item.Text);
        box->setGeometry(
            EditorRect(row, std::min(46 * fontMetrics().horizontalAdvance(u'A'), room)));
        editor = box;
        break;
    }
    case scDelay: {
        auto *spin = new QSpinBox(viewport());
        // setValue clamps to this range: "0" becomes 1 and "90000" becomes 86400. Text that is not
        // a number leaves the spinner at 1, and that is what storing then writes.
        spin->setRange(1, 86400);
        bool ok = false;
        const int seconds = item.Text.toInt(&ok);
        if (ok)
            spin->setValue(seconds);
        spin->setGeometry(EditorRect(row, 64 + fontMetrics().horizontalAdvance(u'0') * 4));
        editor = spin;
        break;
    }
    case scKey: {
        auto *keys = new QComboBox(viewport());
        for (const char *name : nwc::fesko::KeyNames)
            keys->addItem(QString::fromLatin1(name));
        keys->setMaxVisibleItems(15);
        int at = keys->findText(item.Text, Qt::MatchExactly);
        // A key name outside the table is added as an entry of its own, so that opening and
        // closing the editor leaves it unchanged instead of turning it into the first key.
        if (at < 0) {
            keys->addItem(item.Text);
            at = keys->count() - 1;
        }
        keys->setCurrentIndex(at);
        keys->setGeometry(EditorRect(row, 14 * fontMetrics().horizontalAdvance(u'A') + 24));
        editor = keys;
        break;
    }
    default: {
        auto *line = new QLineEdit(item.Text, viewport());
        line->setFrame(false);
        line->setGeometry(EditorRect(row, room - ItemIndent(item.Kind) - IconSize));
        editor = line;
        break;
    }
    }
    editor->setObjectName(QStringLiteral("ScriptItemEditor"));
    FEditor = editor;
    editor->installEventFilter(this);
    // Editable combo boxes and spinners hold an inner line edit that receives the keys and the
    // focus, so the filter has to sit on the children too.
    for (QWidget *child : editor->findChildren<QWidget *>())
        child->installEventFilter(this);
    clearSelection();
    editor->raise();
    editor->show();
    editor->setFocus();
    Q_EMIT OnEditing(editor);
}

void TScrList::CommitEditor()
{
    CloseEditor(true);
}

bool TScrList::eventFilter(QObject *Watched, QEvent *Event)
{
    if (FEditing && FEditor &&
        (Watched == FEditor || FEditor->isAncestorOf(qobject_cast<QWidget *>(Watched)))) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Escape) {
                CloseEditor(false); // the edit is discarded
                return true;
            }
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                CommitEditor();
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut) {
            // Closing waits for the event loop, so that the focus change is finished before
            // CloseEditor moves the focus again. A null focus widget also counts as leaving. The
            // queued call compares editors because the one that lost the focus may be closed by
            // then and another one open.
            const auto reason = static_cast<QFocusEvent *>(Event)->reason();
            QWidget *now = QApplication::focusWidget();
            // A drop-down of the editor's own takes the focus for a while: no leaving.
            if (reason != Qt::PopupFocusReason && !(now && FEditor->isAncestorOf(now)) &&
                now != FEditor)
                QTimer::singleShot(0, this, [this, editor = FEditor] {
                    if (FEditor == editor)
                        CommitEditor();
                });
        }
    }
    return QListView::eventFilter(Watched, Event);
}

void TScrList::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QListView::mouseDoubleClickEvent(Event);
    EditItem(true);
}

// The editor was placed for the old geometry and does not follow its row, so it is stored and
// closed before the layout changes; scrolling does the same.
void TScrList::resizeEvent(QResizeEvent *Event)
{
    CommitEditor();
    QListView::resizeEvent(Event);
}

void TScrList::scrollContentsBy(int Dx, int Dy)
{
    CommitEditor();
    QListView::scrollContentsBy(Dx, Dy);
}

// ---- Drag and drop --------------------------------------------------------------------------

int TScrList::DropRowAt(const QPoint &Pos) const
{
    const QModelIndex at = indexAt(Pos);
    return at.isValid() ? at.row() : -1;
}

// The placeholder gives the drag a row to aim at past the end: with three items it is row 3, which
// DropTarget turns into index 2. exec() returns after the drag has ended, so dropEvent has already
// run by then. The StopDrag below covers a drag that was cancelled or dropped elsewhere.
void TScrList::startDrag(Qt::DropActions)
{
    FDragRow = Selected();
    if (FDragRow < 0)
        return;
    EditItem(false);
    setProperty("dropRow", -1);
    FModel->beginInsertRows({}, Count(), Count());
    FModel->Placeholder = true;
    FModel->endInsertRows();
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("application/x-nodewarden-script-row"),
                  QByteArray::number(FDragRow));
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    StopDrag();
}

// Runs twice after a successful drop, from dropEvent and from startDrag. The Placeholder test
// keeps the second call from removing a row that is no longer there.
void TScrList::StopDrag()
{
    FScrollTimer->stop();
    FScrollDirections = 0;
    setProperty("dropRow", -1);
    if (FModel->Placeholder) {
        FModel->beginRemoveRows({}, Count(), Count());
        FModel->Placeholder = false;
        FModel->endRemoveRows();
    }
    FDragRow = -1;
    viewport()->update();
}

void TScrList::dragEnterEvent(QDragEnterEvent *Event)
{
    if (Event->source() == this)
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TScrList::dragMoveEvent(QDragMoveEvent *Event)
{
    const QPoint pos = Event->position().toPoint();
    const int row = Event->source() == this ? DropRowAt(pos) : -1;
    if (row < 0) {
        Event->ignore();
        return;
    }
    Event->acceptProposedAction();
    // RowHeight / 2 is 9, so in a viewport 200 high the list scrolls up for y below 9 and down for
    // y above 191. A direction is set only while the bar can still move that way.
    const int margin = RowHeight / 2;
    int directions = 0;
    const QScrollBar *bar = verticalScrollBar();
    if (pos.y() < margin && bar->value() > bar->minimum())
        directions |= ScrollUp;
    if (pos.y() > viewport()->height() - margin && bar->value() < bar->maximum())
        directions |= ScrollDown;
    StartAutoScroll(directions);
    setProperty("dropRow", row);
    viewport()->update();
}

void TScrList::dragLeaveEvent(QDragLeaveEvent *)
{
    FScrollTimer->stop();
    setProperty("dropRow", -1);
    viewport()->update();
}

void TScrList::dropEvent(QDropEvent *Event)
{
    const int row = Event->source() == this ? DropRowAt(Event->position().toPoint()) : -1;
    // Both rows are taken before StopDrag, which resets FDragRow and removes the placeholder.
    // DropItem comes after it, so the move is made on a model that holds just the items.
    const int from = FDragRow;
    if (row >= 0 && from >= 0) {
        Event->setDropAction(Qt::CopyAction); // the move is ours; the view removes nothing
        Event->accept();
        StopDrag();
        DropItem(from, row);
        return;
    }
    Event->ignore();
}

void TScrList::StartAutoScroll(int Directions)
{
    if (Directions == 0) {
        FScrollTimer->stop();
        FScrollDirections = 0;
        return;
    }
    // Each mouse move calls this again, so an unchanged direction must not restart the timer or
    // the speed would never build up. After dragLeaveEvent the timer is inactive, and coming back
    // starts slowly again.
    if (FScrollTimer->isActive() && Directions == FScrollDirections)
        return;
    FScrollDirections = Directions;
    FAcceleration = 0;
    FScrollTimer->start(100);
}

// The direction bits are tested separately and each is dropped once its end of the bar is reached;
// with none left the timer stops itself.
void TScrList::AutoScrollTick()
{
    const int interval = NextAutoScrollInterval(FAcceleration, FScrollTimer->interval());
    FAcceleration += 8;
    if (interval != FScrollTimer->interval())
        FScrollTimer->setInterval(interval);
    QScrollBar *bar = verticalScrollBar();
    if (FScrollDirections & ScrollUp) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        if (bar->value() <= bar->minimum())
            FScrollDirections &= ~ScrollUp;
    }
    if (FScrollDirections & ScrollDown) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        if (bar->value() >= bar->maximum())
            FScrollDirections &= ~ScrollDown;
    }
    if (FScrollDirections == 0)
        FScrollTimer->stop();
    viewport()->update();
}

} // namespace fesko

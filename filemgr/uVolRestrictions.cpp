/*
 * Lists the space limits of one volume's objects as rows and writes changes back to the server.
 * FillList comes first: it sets the connection, the volume number and the free-space figures that
 * later reads and writes use. Every row carries its object's id in a hidden column, and the
 * methods go from row to id and back through it. Changes pass through SetLimit, and a row that
 * stays is then read again from the server instead of being given the typed value. A non-null
 * FEdited means the in-place editor is open, and filling, adding, modifying and removing are then
 * refused.
 */
#include "filemgr/uVolRestrictions.h"

#include "filemgr/uRestrDlgs.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNameCache.h"
#include "nw/widgets/NetGradient.h"
#include "nw/widgets/ObjectImages.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

namespace filemgr {

namespace {

const QString ColumnsKey =
    QStringLiteral("Software\\Orvek\\Nodewarden\\3.0\\Disk Manager\\Volume Restrictions");

// Rows sort by the list's rule: captions as they stand, values by their numbers.
class TRestrItem : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Used by sortItems. sortColumn() follows the header's sort indicator, which is why Resort
    // sets the indicator before it sorts. An item outside a tree is compared by its first column.
    bool operator<(const QTreeWidgetItem &Other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return CompareRestrictionTexts(column, text(column), Other.text(column)) < 0;
    }
};

// For display only: calls to the client keep the raw bytes, so a converted name must not be passed
// back to them.
QString Oem(const QByteArray &Text)
{
    return nw::OemToAnsiStr(Text);
}

} // namespace

// FEditor is a child of the list's viewport, so FList has to stay declared before FEditor in the
// class. The viewport as parent also lets EditClick place the editor in the same coordinates as
// the cells.
TVolRestrictionsForm::TVolRestrictionsForm(QWidget *Parent)
    : QWidget(Parent), FHeader(new nw::TNetGradient(this)), FList(new QTreeWidget(this)),
      FEditor(new QSpinBox(FList->viewport())), FAdd(new QAction(tr("Add"), this)),
      FModify(new QAction(tr("Modify"), this)), FRemove(new QAction(tr("Remove"), this)),
      FEdit(new QAction(tr("Modify"), this))
{
    setObjectName(QStringLiteral("VolRestrictionsForm"));
    setWindowTitle(tr("Volume Restrictions"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    // Limits the help key to focus inside this form, so other forms in the same window can have
    // their own.
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });

    FHeader->setObjectName(QStringLiteral("Header"));
    FHeader->SetBeginColor(palette().color(QPalette::Dark));
    FHeader->SetEndColor(palette().color(QPalette::Button));
    FHeader->setFixedHeight(fontMetrics().height() * 2);

    FList->setObjectName(QStringLiteral("RestrList"));
    FList->setColumnCount(5);
    FList->setHeaderLabels({tr("Object"), tr("Limit"), tr("Space in use"), tr("Space Available"),
                            QStringLiteral("Id")});
    // The id column is data, not display: RowId reads it, so it may be hidden but not dropped.
    FList->setColumnHidden(colId, true);
    FList->setRootIsDecorated(false);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->setUniformRowHeights(true);
    // Makes the list emit customContextMenuRequested, which the menu below relies on.
    FList->setContextMenuPolicy(Qt::CustomContextMenu);
    FList->header()->setSectionsClickable(true);
    FList->header()->setStretchLastSection(false);
    FList->header()->setSortIndicatorShown(true);
    FList->header()->setSortIndicator(FSortColumn, FSortOrder);
    FList->setColumnWidth(colObject, 200);
    for (int c = colLimit; c <= colAvailable; ++c) {
        FList->setColumnWidth(c, 110);
        FList->headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    FList->installEventFilter(this);
    FList->viewport()->installEventFilter(this);
    // Runs before sectionResized is connected, so applying the default and stored widths does not
    // write them straight back to the registry.
    RestoreColumns();

    FEditor->setObjectName(QStringLiteral("InplaceEdit"));
    // With 0 as the lowest value the editor cannot yield -1, so "no limit" is not something to
    // type here; RemoveClick sets it.
    FEditor->setRange(0, MaxRestrictionKB);
    FEditor->setSingleStep(RestrictionStepKB);
    FEditor->setSuffix(QStringLiteral(" KB"));
    FEditor->setAlignment(Qt::AlignRight);
    FEditor->hide();
    FEditor->installEventFilter(this);

    FAdd->setObjectName(QStringLiteral("AAdd"));
    FAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    FAdd->setToolTip(tr("Add users to restriction list"));
    FModify->setObjectName(QStringLiteral("AModify"));
    FModify->setToolTip(tr("Modify restrictions for selected users"));
    FRemove->setObjectName(QStringLiteral("ARemove"));
    FRemove->setShortcut(QKeySequence(Qt::Key_Delete));
    FRemove->setToolTip(tr("Delete restrictions"));
    FEdit->setObjectName(QStringLiteral("AEdit"));
    for (QAction *a : {FAdd, FRemove})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // A shortcut with widget context works only if its action belongs to a widget, so both actions
    // are added to the form itself and not just to the tool bar.
    addAction(FAdd);
    addAction(FRemove);
    connect(FAdd, &QAction::triggered, this, &TVolRestrictionsForm::AddClick);
    connect(FModify, &QAction::triggered, this, &TVolRestrictionsForm::ModifyClick);
    connect(FRemove, &QAction::triggered, this, &TVolRestrictionsForm::RemoveClick);
    connect(FEdit, &QAction::triggered, this, &TVolRestrictionsForm::EditClick);

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(FAdd);
    bar->addAction(FModify);
    bar->addAction(FRemove);

    connect(FList, &QTreeWidget::itemSelectionChanged, this, &TVolRestrictionsForm::UpdateActions);
    // The first click on a column sorts it ascending, the next one descending, then ascending
    // again; going to another column starts at ascending. Sorting is done here because the list's
    // own automatic sorting is not turned on.
    connect(FList->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
        FSortOrder = Column == FSortColumn && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder
                                                                               : Qt::AscendingOrder;
        FSortColumn = Column;
        Resort();
    });
    // Fires for each width change, also during a drag, and stores the widths every time.
    connect(FList->header(), &QHeaderView::sectionResized, this, [this] { SaveColumns(); });
    connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu menu(this);
        menu.addAction(FAdd);
        menu.addAction(FModify);
        menu.addAction(FRemove);
        // The position comes in viewport coordinates, not in those of the list with its header.
        menu.exec(FList->viewport()->mapToGlobal(At));
    });
    // A second click on the only selected row edits its limit.
    connect(FList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *Item) {
        // The first click only remembers the row. The selection is compared as a whole, so a click
        // that leaves several rows selected, or none, does not open the editor.
        if (Item == FLastClicked && FList->selectedItems() == QList<QTreeWidgetItem *>{Item})
            EditClick();
        FLastClicked = Item;
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(bar);
    layout->addWidget(FList, 1);
    setFocusProxy(FList);
    UpdateActions();
}

TVolRestrictionsForm::~TVolRestrictionsForm() = default;

QString TVolRestrictionsForm::Caption() const
{
    return FHeader->Caption();
}

// Gives 0 for a null row and for an id text that does not parse, so 0 serves as "no object" to the
// callers.
nwc::ObjectId TVolRestrictionsForm::RowId(const QTreeWidgetItem *Item) const
{
    return Item ? IdFromText(Item->text(colId)).value_or(0) : 0;
}

// Searches from the top and returns null when the id is not listed. Callers use it to find rows
// again after the list was refilled, since the old row pointers are gone by then.
QTreeWidgetItem *TVolRestrictionsForm::RowOf(nwc::ObjectId Id) const
{
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (RowId(FList->topLevelItem(i)) == Id)
            return FList->topLevelItem(i);
    return nullptr;
}

bool TVolRestrictionsForm::Editing() const
{
    return FEdited != nullptr;
}

// FEdit's state is the base for Modify and Remove: a selected row, a known connection and no open
// editor. Turning Add and Remove off during editing also keeps their Insert and Delete shortcuts
// from acting on the list. Runs on each selection change and must be called by hand when only
// FEdited changes.
void TVolRestrictionsForm::UpdateActions()
{
    const bool hidden = !Editing();
    FAdd->setEnabled(hidden);
    FEdit->setEnabled(hidden && !FList->selectedItems().isEmpty() && FConnRef != 0);
    FModify->setEnabled(FEdit->isEnabled());
    FRemove->setEnabled(hidden && FEdit->isEnabled());
}

// Refilling deletes every row, so it is refused during editing, which also keeps FEdited from
// pointing to a deleted row. The selection is remembered as ids and not as pointers for the same
// reason.
void TVolRestrictionsForm::FillList(nwc::ConnRef ConnRef, const QByteArray &Volume, bool Refresh)
{
    QByteArray volume = Volume;
    // "SYS:" and "SYS" are the same volume: both become "SYS" before the comparison with FVolume,
    // which is stored without the colon.
    if (volume.endsWith(':'))
        volume.chop(1);
    if (!Refresh && ConnRef == FConnRef && volume == FVolume)
        return;
    // The clock's refresh waits while a limit is being typed.
    if (Editing())
        return;
    // These figures feed the available space of each row until the next fill; ReadRow does not
    // fetch them again.
    nw::GetVolumeInfo(ConnRef, volume, FVolInfo);
    // Read again, the same volume keeps its selected rows.
    QList<nwc::ObjectId> selected;
    nwc::ObjectId current = 0;
    if (ConnRef == FConnRef && volume == FVolume) {
        for (const QTreeWidgetItem *row : FList->selectedItems())
            selected.append(RowId(row));
        current = RowId(FList->currentItem());
    }
    FList->setUpdatesEnabled(false);
    // Must be forgotten before clear(), which deletes the row it points to.
    FLastClicked = nullptr;
    FList->clear();
    // Runs at every return below, so the list is always sorted and its updates are switched on
    // again. It is declared before the handle and therefore runs after the handle's scope object
    // is destroyed. Ids that are no longer listed are passed over.
    const auto done = qScopeGuard([this, selected, current] {
        Resort();
        // NoUpdate moves the current row without selecting it; the selection is restored
        // separately from the remembered ids.
        if (QTreeWidgetItem *row = RowOf(current))
            FList->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        for (const nwc::ObjectId id : selected)
            if (QTreeWidgetItem *row = RowOf(id))
                row->setSelected(true);
        FList->setUpdatesEnabled(true);
        UpdateActions();
    });
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    FConnRef = ConnRef;
    FVolume = volume;
    FHeader->SetCaption(tr("Restrictions on %1").arg(Oem(volume)));
    if (nw::NWClient().volumes().getVolumeNumber(handle.Handle(), volume, FVolNumber) != 0)
        return;
    QList<nwc::VolumeRestriction> entries;
    // A scan that fails half-way still lists what came before, as the server gave it.
    nw::ScanVolumeRestrictions(handle.Handle(), FVolNumber, entries);
    // The scan supplies only the ids. The limit and the space in use are read per object in
    // AddRow, and an object whose name cannot be read gets no row.
    for (const nwc::ObjectId id : ListedRestrictionIds(entries)) {
        const QByteArray name = nw::GetObjectName(handle.Handle(), id);
        if (name.isEmpty())
            continue;
        AddRow(handle.Handle(), id, name, nw::GetObjectKind(handle.Handle(), id));
    }
}

// Appends the row at the end; the caller has to call Resort afterwards to put it in its place.
QTreeWidgetItem *TVolRestrictionsForm::AddRow(nwc::ConnHandle Handle, nwc::ObjectId Id,
                                              const QByteArray &Name, int Kind)
{
    auto *item = new TRestrItem(FList);
    item->setText(colObject, Oem(Name));
    item->setData(colObject, Qt::UserRole, Kind);
    item->setIcon(colObject, nw::ObjectImage(Kind));
    // Has to be set before ReadRow, which takes the object's id from this column.
    item->setText(colId, IdText(Id));
    for (int c = colLimit; c <= colAvailable; ++c)
        item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    ReadRow(Handle, item);
    return item;
}

// Replaces the three value texts and leaves the row's position alone. A failed read is passed on
// as nullopt, which keeps it distinct from a limit that really is 0.
void TVolRestrictionsForm::ReadRow(nwc::ConnHandle Handle, QTreeWidgetItem *Item)
{
    std::uint32_t restriction = 0, inUse = 0;
    const bool read =
        nw::GetObjectVolRestriction(Handle, FVolNumber, RowId(Item), restriction, inUse) == 0;
    const TRestrRowTexts t =
        RestrictionRowTexts(read ? std::optional<std::uint32_t>(restriction) : std::nullopt, inUse,
                            FVolInfo.FreeKB, FVolInfo.PurgeableKB);
    Item->setText(colLimit, t.Limit);
    Item->setText(colInUse, t.InUse);
    Item->setText(colAvailable, t.Available);
}

void TVolRestrictionsForm::Resort()
{
    FList->header()->setSortIndicator(FSortColumn, FSortOrder);
    FList->sortItems(FSortColumn, FSortOrder);
}

// A listed row answers without a server call. Objects not listed yet, as in a failed add, are
// looked up, and without an open handle the id stands in for the name.
QString TVolRestrictionsForm::NameOf(nwc::ObjectId Id) const
{
    if (QTreeWidgetItem *row = RowOf(Id))
        return row->text(colObject);
    nw::ConnHandleScope handle(FConnRef);
    return handle.IsOpen() ? Oem(nw::GetObjectName(handle.Handle(), Id)) : IdText(Id);
}

// Blocks is wider than the server's 32-bit value so that -1 stays distinct: an unsigned 4294967295
// arrives as 4294967295, not as -1. Rows are not touched here; the caller reads or deletes them
// after success.
bool TVolRestrictionsForm::SetLimit(nwc::ObjectId ObjectID, qint64 Blocks, QString *Error)
{
    bool written = false;
    {
        // The inner scope ends the handle before the error text is made and a message box may wait
        // for the user.
        nw::ConnHandleScope handle(FConnRef);
        if (handle.IsOpen()) {
            std::optional<std::uint32_t> value = std::uint32_t(Blocks);
            // The number that means "no limit" is asked for through the handle, so the cast of -1
            // is never written. If no such number is obtained, the call counts as failed.
            if (Blocks == -1)
                value = nw::NoRestrictionValue(handle.Handle());
            written = value && nw::SetObjectVolRestriction(handle.Handle(), FVolNumber, ObjectID,
                                                           *value) == 0;
        }
    }
    if (written)
        return true;
    const QString text = tr("Can't modify space limit for user %1").arg(NameOf(ObjectID));
    if (Error)
        *Error = text;
    else
        platform::showMessage(platform::MessageKind::Error, text);
    return false;
}

void TVolRestrictionsForm::AddClick()
{
    if (Editing() || FConnRef == 0)
        return;
    // The ids go to the dialog, or to the picker set in its place, so it knows which objects are
    // listed already.
    QList<nwc::ObjectId> existing;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        existing.append(RowId(FList->topLevelItem(i)));
    qint64 kb = 0;
    QList<QByteArray> names;
    const bool picked = FPicker ? FPicker(FConnRef, existing, kb, names)
                                : TAddRestrDlg::Run(this, FConnRef, existing, kb, names);
    if (!picked)
        return;
    const std::uint32_t blocks = TypedKBToBlocks(kb).value_or(0);
    nw::ConnHandleScope handle(FConnRef);
    if (!handle.IsOpen())
        return;
    for (const QByteArray &name : names) {
        // The id is signed here, and zero or less means the name gave no usable object; such a
        // name is skipped without a message.
        const std::int32_t id = nw::NameCache().GetObjectID(handle.Handle(), name);
        if (id <= 0)
            continue;
        // The row shows the name read back by id, not the one picked.
        const QByteArray shown = nw::GetObjectName(handle.Handle(), nwc::ObjectId(id));
        if (shown.isEmpty())
            continue;
        QString error;
        if (!SetLimit(nwc::ObjectId(id), blocks, &error)) {
            // Ok goes on with the next name and Abort stops. Limits already written stay, and the
            // list is still sorted below.
            if (platform::showMessage(platform::MessageKind::Error, error,
                                      platform::MessageButtons::OkAbort) ==
                platform::MessageAnswer::Abort)
                break;
            continue;
        }
        // An object that already has a row is read again, so no id is listed twice.
        QTreeWidgetItem *row = RowOf(nwc::ObjectId(id));
        if (row)
            ReadRow(handle.Handle(), row);
        else
            row = AddRow(handle.Handle(), nwc::ObjectId(id), shown, nw::okBinderyUser);
        // Done for each name, so after several additions only the last one is selected.
        FList->clearSelection();
        row->setSelected(true);
        FList->setCurrentItem(row);
        FList->setFocus();
    }
    Resort();
}

void TVolRestrictionsForm::ModifyClick()
{
    const QList<QTreeWidgetItem *> rows = FList->selectedItems();
    if (Editing() || rows.isEmpty())
        return;
    nw::ConnHandleScope handle(FConnRef);
    if (!handle.IsOpen())
        return;
    TChangeRestrOp op = TChangeRestrOp::Increase;
    TRestrUnits units = TRestrUnits::KB;
    double value = 0;
    const bool asked = FChangeAsker
                           ? FChangeAsker(int(rows.size()), op, units, value)
                           : TChangeRestrDlg::Run(this, int(rows.size()), op, units, value);
    if (!asked)
        return;
    for (QTreeWidgetItem *row : rows) {
        // The starting point is the limit the row shows, turned back into a number, not a fresh
        // read from the server.
        const double current = double(TextNumber(row->text(colLimit)));
        const std::uint32_t blocks = ChangedBlocks(op, units, value, current, int(rows.size()));
        QString error;
        if (SetLimit(RowId(row), blocks, &error)) {
            ReadRow(handle.Handle(), row);
            continue;
        }
        // Abort leaves the remaining rows unchanged; the rows before it keep their new limits.
        if (platform::showMessage(platform::MessageKind::Error, error,
                                  platform::MessageButtons::OkAbort) ==
            platform::MessageAnswer::Abort)
            break;
    }
}

void TVolRestrictionsForm::RemoveClick()
{
    // The rows as they are selected now, each tried once: a row the server refuses stays
    // listed and is reported, the user going on or stopping there.
    const QList<QTreeWidgetItem *> rows = FList->selectedItems();
    if (Editing() || rows.isEmpty())
        return;
    // Only a removal of several rows asks first; a single row goes at once.
    if (rows.size() > 1 &&
        platform::showMessage(platform::MessageKind::Confirmation,
                              tr("Do you want to remove restrictions for selected objects?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    for (QTreeWidgetItem *row : rows) {
        QString error;
        if (SetLimit(RowId(row), -1, &error)) {
            // Otherwise the next click would compare against a deleted row.
            if (row == FLastClicked)
                FLastClicked = nullptr;
            // Deleting the item also takes it out of the list. The loop works on a copy of the
            // selection and visits each pointer once, so this does not disturb it.
            delete row;
            continue;
        }
        if (platform::showMessage(platform::MessageKind::Error, error,
                                  platform::MessageButtons::OkAbort) ==
            platform::MessageAnswer::Abort)
            break;
    }
    UpdateActions();
}

// Works on the current row, while FEdit's state depends on the selection, so both must be there.
void TVolRestrictionsForm::EditClick()
{
    QTreeWidgetItem *row = FList->currentItem();
    if (!row || Editing() || !FEdit->isEnabled())
        return;
    const QRect cell = FList->visualItemRect(row);
    FEditor->setGeometry(FList->header()->sectionViewportPosition(colLimit), cell.top(),
                         FList->columnWidth(colLimit), cell.height());
    // The limit is cut to the editor's maximum while still 64 bits wide, so the cast to int cannot
    // overflow.
    if (const auto value = EditorValueOfLimit(row->text(colLimit)))
        FEditor->setValue(int(std::min<qint64>(*value, MaxRestrictionKB)));
    // Set before the selection changes, because that signal runs UpdateActions, which must already
    // see the editor as open.
    FEdited = row;
    row->setSelected(false);
    FEditor->raise();
    FEditor->show();
    FEditor->setFocus();
    FEditor->selectAll();
    UpdateActions();
}

// Does nothing when no edit is open. With Accept the value is written and the row read again; a
// refused value is reported by SetLimit itself and the row keeps its old texts.
void TVolRestrictionsForm::CloseEditor(bool Accept)
{
    QTreeWidgetItem *row = FEdited;
    if (!row)
        return;
    // Cleared before hiding: the editor loses the focus when hidden, and eventFilter would
    // otherwise call back in here with the edit still open.
    FEdited = nullptr;
    FEditor->hide();
    row->setSelected(true);
    FList->setFocus();
    if (Accept) {
        // Brings value() in line with the text as typed before it is read.
        FEditor->interpretText();
        if (const auto blocks = TypedKBToBlocks(FEditor->value());
            blocks && SetLimit(RowId(row), *blocks)) {
            nw::ConnHandleScope handle(FConnRef);
            if (handle.IsOpen())
                ReadRow(handle.Handle(), row);
        }
    }
    UpdateActions();
}

// Sees the editor's keys before the spin box does. Return and Enter accept, Escape drops the
// value, and these keys are consumed; other events go on to the spin box. In the list, Return and
// Enter open the editor.
bool TVolRestrictionsForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FEditor) {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(Event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                CloseEditor(key != Qt::Key_Escape);
                return true;
            }
        } else if (Event->type() == QEvent::FocusOut && Editing()) {
            // Leaving the editor drops what was typed.
            CloseEditor(false);
        }
        return false;
    }
    if (Watched == FList && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !Editing()) {
            EditClick();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Stores Column0.Width to Column3.Width; the hidden id column is left out.
void TVolRestrictionsForm::SaveColumns() const
{
    platform::RegKey key(platform::Hive::CurrentUser, ColumnsKey, platform::RegKey::Create);
    for (int c = colObject; c <= colAvailable; ++c)
        key.writeInteger(QStringLiteral("Column%1.Width").arg(c), FList->columnWidth(c));
}

void TVolRestrictionsForm::RestoreColumns()
{
    const platform::RegKey key(platform::Hive::CurrentUser, ColumnsKey);
    if (!key.exists())
        return;
    for (int c = colObject; c <= colAvailable; ++c) {
        const int width = key.readInteger(QStringLiteral("Column%1.Width").arg(c), 0);
        // 0 is also the fallback for a missing value, so a column without a usable stored width
        // keeps its default.
        if (width > 0)
            FList->setColumnWidth(c, width);
    }
}

} // namespace filemgr

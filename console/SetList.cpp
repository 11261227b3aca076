/*
 * Lists a server's SET parameters and lets the user edit one value in place. ShowCategory reads
 * the commands into FCmds and adds one row for each, so a row number is also the index of its
 * command; the delegate paints from there. An edit runs from SetEditing(true) through StartEdit,
 * which lays an editor over the value, to EndEdit, which records the outcome and emits Edited.
 * CommitEdit, Enter and a choice from the list commit; Escape, focus moving elsewhere, scrolling
 * and resizing cancel. The new value is not written to FCmds here: ReplaceCmd does that when
 * called.
 */
#include "console/SetList.h"

#include "console/NcfSetLines.h"
#include "nw/rpRequester.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolButton>
#include <climits>
#include <cmath>

namespace console {

namespace {

// Draws a row: the name in the colour of the file that sets it, a separator, the value, and a
// line under the row.
class TSetRowDelegate : public QStyledItemDelegate
{
public:
    explicit TSetRowDelegate(TSetList *List) : QStyledItemDelegate(List), FList(List) {}

    void paint(QPainter *Painter, const QStyleOptionViewItem &Option,
               const QModelIndex &Index) const override
    {
        const int row = Index.row();
        nw::TSetCmd *cmd = FList->Cmd(row);
        if (!cmd)
            return;
        Painter->save();
        const QRect rect = Option.rect;
        const bool selected = Option.state & QStyle::State_Selected;
        const QPalette &palette = Option.palette;
        Painter->fillRect(rect, selected ? palette.highlight() : palette.base());
        const QColor text = selected ? palette.highlightedText().color() : palette.text().color();

        const int nameRight = FList->NameWidth();
        QColor nameColor = text;
        // A name set in both files gets the autoexec colour, as that test comes first. The file
        // colour also wins over the highlighted text colour in a selected row.
        if (IsSetInAutoexec(FList->ConnRef(), cmd->Name))
            nameColor = TSetList::AutoexecColor();
        else if (IsSetInStartup(FList->ConnRef(), cmd->Name))
            nameColor = TSetList::StartupColor();
        // With a name width of 200 in a row starting at 0, the name may use 2 to 197, the
        // separator stands at 198 and the value starts at 202.
        DrawCell(Painter, Option, QRect(rect.left() + 2, rect.top(), nameRight - 4, rect.height()),
                 cmd->Name, nameColor);
        Painter->setPen(TSetList::GridColor());
        Painter->drawLine(rect.left() + nameRight - 2, rect.top(), rect.left() + nameRight - 2,
                          rect.bottom() - 1);
        DrawCell(Painter, Option,
                 QRect(rect.left() + nameRight + 2, rect.top(), rect.width() - nameRight - 4,
                       rect.height()),
                 FList->ValueShown(row), text);
        Painter->setPen(TSetList::GridColor());
        Painter->drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
        Painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &Option, const QModelIndex &Index) const override
    {
        return {QStyledItemDelegate::sizeHint(Option, Index).width(), TSetList::RowHeight};
    }

private:
    static void DrawCell(QPainter *Painter, const QStyleOptionViewItem &Option, const QRect &Cell,
                         const QString &Text, const QColor &Color)
    {
        // Without a header NameWidth is the full viewport width, so in a row of that width the
        // value cell comes out at -4 and nothing is drawn.
        if (Cell.width() <= 0)
            return;
        Painter->setPen(Color);
        const QString shown = Option.fontMetrics.elidedText(Text, Qt::ElideRight, Cell.width());
        Painter->drawText(Cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

    TSetList *FList;
};

// The edit box with an ellipsis button of time values and the bindery context.
class TEllipsisEdit : public QWidget
{
public:
    explicit TEllipsisEdit(QWidget *Parent) : QWidget(Parent)
    {
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("EllipsisText"));
        Button = new QToolButton(this);
        Button->setObjectName(QStringLiteral("EllipsisButton"));
        Button->setText(QStringLiteral("…"));
        Button->setToolTip(TSetList::tr("Edit the value in a dialog"));
        // Clicking the button must leave the focus in the text, or the focus change could cancel
        // the edit before the dialog opens.
        Button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(Edit, 1);
        layout->addWidget(Button);
        // Focus given to the whole widget, as StartEdit does, lands in the text.
        setFocusProxy(Edit);
    }
    QLineEdit *Edit;
    QToolButton *Button;
};

} // namespace

TSetList::TSetList(QWidget *Parent) : QListWidget(Parent)
{
    setItemDelegate(new TSetRowDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Qt's own item editing stays off; edits start through SetEditing only.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The signal covers the whole application, so FocusChanged also hears of changes that have
    // nothing to do with this list.
    connect(qApp, &QApplication::focusChanged, this, &TSetList::FocusChanged);
}

TSetList::~TSetList()
{
    // The base destructors may still move the focus while they remove child widgets, and the slot
    // must not run once this class's members are gone.
    disconnect(qApp, &QApplication::focusChanged, this, &TSetList::FocusChanged);
}

void TSetList::ShowCategory(nwc::ConnRef ConnRef, const QString &Category)
{
    SetEditing(false);
    FConnRef = ConnRef;
    nw::THourglass hourglass;
    // Rows and FCmds are out of step until the loop ends, so nothing is painted in between.
    setUpdatesEnabled(false);
    ClearItems();
    nw::ReadSetCommands(ConnRef, Category, FCmds);
    // Rows are added in FCmds order and left unsorted, because Cmd looks up a row by its number.
    for (int i = 0; i < FCmds.Count(); ++i)
        addItem(FCmds.Line(i));
    setUpdatesEnabled(true);
}

void TSetList::ClearItems()
{
    // The edit has to end while its row still exists, since EndEdit makes that row current again.
    SetEditing(false);
    clear();
    FCmds.Clear();
    FEditIndex = -1;
}

nw::TSetCmd *TSetList::Cmd(int Index) const
{
    return Index >= 0 && Index < FCmds.Count() ? FCmds.Object(Index) : nullptr;
}

void TSetList::ReplaceCmd(int Index, std::unique_ptr<nw::TSetCmd> Cmd)
{
    // The parameter hides the method of the same name, hence this->. Only text and value are
    // copied; the row's object stays, so pointers got from Cmd remain valid, while the one passed
    // in is destroyed on return.
    nw::TSetCmd *old = this->Cmd(Index);
    if (!old || !Cmd)
        return;
    // The list's lines stay; the row's parameter takes the new value and text.
    old->ValueText = Cmd->ValueText;
    old->Value = Cmd->Value;
    viewport()->update();
}

int TSetList::IndexOfName(const QString &Name) const
{
    return FCmds.IndexOf(Name);
}

QString TSetList::ValueShown(int Index) const
{
    nw::TSetCmd *cmd = Cmd(Index);
    if (!cmd)
        return {};
    const nw::TSetDesc &desc = cmd->GetDescription();
    // A value that matches a choice is shown in the choice's own spelling; one that matches none
    // is shown as the server gave it.
    if (!desc.Choices.isEmpty()) {
        const int at = ChoiceIndexOf(desc.Choices, cmd->ValueText);
        if (at >= 0)
            return desc.Choices.at(at);
    }
    return cmd->ValueText;
}

TSetEditorKind TSetList::EditorKind(int Index) const
{
    nw::TSetCmd *cmd = Cmd(Index);
    if (!cmd)
        return TSetEditorKind::Plain;
    const nw::TSetDesc &desc = cmd->GetDescription();
    return SetEditorKind(cmd->ParamType, cmd->Name, !desc.Choices.isEmpty(), desc.HasLimits);
}

int TSetList::NameWidth() const
{
    if (FHeader && FHeader->count() > 0)
        return FHeader->sectionSize(0);
    return viewport()->width();
}

void TSetList::SetEditing(bool Edit)
{
    // Asking for the present state does nothing, so scrolling, resizing and clearing can all ask
    // for false without checking first.
    if (Edit == FEditing)
        return;
    if (Edit) {
        // StartEdit dereferences the current row's command unchecked and relies on this test.
        if (currentRow() < 0 || !Cmd(currentRow()))
            return;
        try {
            StartEdit();
        } catch (...) {
            // Starting an edit never fails visibly: the list stays as it was.
            delete FEditor;
            FEditor = nullptr;
            FEditing = false;
        }
    } else {
        // Switching editing off discards the typed text; CommitEdit is the way to keep it.
        EndEdit(false);
    }
}

void TSetList::CommitEdit()
{
    if (FEditor && FEditing)
        EndEdit(true);
}

void TSetList::StartEdit()
{
    // The last editor is removed only now. EndEdit merely hides it, because it can be running
    // inside that editor's own signal or key event, and Edited still hands the widget out.
    delete FEditor;
    FEditor = nullptr;
    FEditIndex = currentRow();
    nw::TSetCmd &cmd = *Cmd(FEditIndex);
    const nw::TSetDesc &desc = cmd.GetDescription();
    FEditorKind = EditorKind(FEditIndex);

    const QRect row = visualItemRect(item(FEditIndex));
    const int x = NameWidth();
    // In a viewport 500 wide with a name width of 200 this is 298. The plain editor starts at 202,
    // exactly over the painted value, and the others start at 200 with a width of 300; all end at
    // the right edge.
    const int width = viewport()->width() - x - 2;
    const int y = row.top();
    const int height = row.height();
    switch (FEditorKind) {
    case TSetEditorKind::Plain: {
        auto *edit = new QLineEdit(cmd.ValueText, viewport());
        edit->setFrame(false);
        edit->setGeometry(x + 2, y + 1, width, height - 2);
        FEditor = edit;
        break;
    }
    case TSetEditorKind::List: {
        auto *combo = new QComboBox(viewport());
        const QStringList choices = SetEditorChoices(cmd.ParamType, desc.Choices);
        combo->addItems(choices);
        combo->setCurrentIndex(ChoiceIndexOf(choices, cmd.ValueText));
        combo->setGeometry(x, y, width + 2, height);
        // Choosing in the dropped-down list commits; Escape there closes it and commits nothing.
        connect(combo, &QComboBox::activated, this, [this] { CommitEdit(); });
        FEditor = combo;
        break;
    }
    case TSetEditorKind::Ellipsis: {
        auto *edit = new TEllipsisEdit(viewport());
        edit->Edit->setText(cmd.ValueText);
        edit->setGeometry(x, y, width + 2, height);
        // Key presses go to the inner text, which has the focus, so the filter on the outer widget
        // would not see Enter and Escape first.
        edit->Edit->installEventFilter(this);
        connect(edit->Button, &QToolButton::clicked, this, &TSetList::ElipsisButton);
        FEditor = edit;
        break;
    }
    case TSetEditorKind::Spin: {
        auto *spin = new QSpinBox(viewport());
        // Equal bounds (0 and 0) leave the value unrestricted.
        if (desc.MinValue == desc.MaxValue)
            spin->setRange(INT_MIN, INT_MAX);
        else
            spin->setRange(std::min(desc.MinValue, desc.MaxValue),
                           std::max(desc.MinValue, desc.MaxValue));
        // Text that is not a whole number starts at 0, and setValue then keeps to the range: with
        // limits 10 and 100 the box opens at 10.
        bool ok = false;
        const int value = cmd.ValueText.trimmed().toInt(&ok);
        spin->setValue(ok ? value : 0);
        spin->setGeometry(x, y, width + 2, height);
        FEditor = spin;
        break;
    }
    }
    FEditor->setObjectName(QStringLiteral("SetEditor"));
    FEditor->installEventFilter(this);
    // The outcome of the previous edit is wiped, so it cannot be taken for this one's.
    FCommitted = false;
    FNewValue.clear();
    FEditing = true;
    // The row loses its highlight behind the editor; EndEdit selects it again.
    clearSelection();
    FEditor->raise();
    FEditor->show();
    FEditor->setFocus();
    Q_EMIT Editing(FEditor);
    // The list drops down at once, but only after the box has its place and is visible, as the
    // pop-up is positioned from it.
    if (auto *combo = qobject_cast<QComboBox *>(FEditor))
        combo->showPopup();
}

QString TSetList::EditorText() const
{
    // The casts rely on StartEdit having set FEditorKind and FEditor together; FEditorKind must
    // not change while an editor is in use.
    switch (FEditorKind) {
    case TSetEditorKind::Plain:
        return static_cast<QLineEdit *>(FEditor)->text();
    case TSetEditorKind::List: {
        auto *combo = static_cast<QComboBox *>(FEditor);
        return CommittedListValue(combo->currentText(), combo->count() > 0);
    }
    case TSetEditorKind::Ellipsis:
        return static_cast<TEllipsisEdit *>(FEditor)->Edit->text();
    case TSetEditorKind::Spin:
        return QString::number(static_cast<QSpinBox *>(FEditor)->value());
    }
    return {};
}

void TSetList::EndEdit(bool Commit)
{
    // Hiding the pop-up and the editor moves the focus, which calls FocusChanged in the middle of
    // this method. FEnding blocks that second entry, so Edited is emitted once for each edit.
    if (!FEditing || FEnding)
        return;
    FEnding = true;
    FCommitted = Commit;
    // The text is read before anything is hidden; a cancelled edit leaves an empty value.
    FNewValue = Commit ? EditorText() : QString();
    // Cleared before setCurrentRow, which may scroll the list: scrollContentsBy then finds no edit
    // to cancel.
    FEditing = false;
    QWidget *editor = FEditor;
    if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->hidePopup();
    editor->hide();
    setCurrentRow(FEditIndex);
    if (isVisible())
        setFocus();
    // Both flags are down before Edited goes out, so a receiver can read the outcome and may start
    // the next edit from its slot.
    FEnding = false;
    Q_EMIT Edited(editor);
}

void TSetList::FocusChanged(QWidget *, QWidget *Now)
{
    // The focus leaving the editor for another control cancels the edit; the combo box's own
    // pop-up and the dialog behind the ellipsis button do not.
    if (!FEditing || !FEditor || FEnding || !Now)
        return;
    if (Now == FEditor || FEditor->isAncestorOf(Now) || QApplication::activePopupWidget() ||
        QApplication::activeModalWidget())
        return;
    if (auto *combo = qobject_cast<QComboBox *>(FEditor);
        combo && combo->view() && (Now == combo->view() || combo->view()->isAncestorOf(Now)))
        return;
    EndEdit(false);
}

bool TSetList::eventFilter(QObject *Watched, QEvent *Event)
{
    // Both keys are swallowed, so neither the editor nor a surrounding dialog acts on them as
    // well. Keys pressed when no edit is running pass through.
    if (FEditing && Event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(Event);
        if (key->key() == Qt::Key_Escape) {
            EndEdit(false);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            EndEdit(true);
            return true;
        }
    }
    return QListWidget::eventFilter(Watched, Event);
}

void TSetList::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QListWidget::mouseDoubleClickEvent(Event);
    SetEditing(true);
}

void TSetList::resizeEvent(QResizeEvent *Event)
{
    // The editor's geometry is worked out once, in StartEdit, so after a resize it would no longer
    // cover its value. The edit is cancelled rather than moved.
    SetEditing(false);
    QListWidget::resizeEvent(Event);
}

void TSetList::scrollContentsBy(int Dx, int Dy)
{
    // The editor is placed for its row's position at the start, and the row is about to move, so
    // the edit ends before the contents do.
    SetEditing(false);
    QListWidget::scrollContentsBy(Dx, Dy);
}

} // namespace console

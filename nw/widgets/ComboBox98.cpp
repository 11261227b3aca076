#include "nw/widgets/ComboBox98.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QStylePainter>
#include <QtWidgets/QStyledItemDelegate>

namespace nw {

QString ItemCompletion(const QStringList &Items, const QString &Text)
{
    const QString typed = Text.toUpper();
    for (const QString &item : Items)
        if (item.toUpper().startsWith(typed))
            // The first match decides, even when it adds nothing: a later, longer item would
            // complete to something the user did not pick first in the list.
            return item.size() > Text.size() ? item.mid(Text.size()) : QString();
    return {};
}

bool ShouldComplete(bool Complete, bool Editable, int LastKey, const QString &Text, int MinLength)
{
    if (!Complete || !Editable)
        return false;
    // Deleting must stay possible: a completion after Backspace would put back what was just
    // removed.
    if (LastKey == Qt::Key_Backspace || LastKey == Qt::Key_Delete)
        return false;
    // An emptied box (cut, select and overtype) offers nothing to complete from.
    return !Text.isEmpty() && Text.size() >= MinLength;
}

namespace {

qsizetype HistoryIndexOf(const QStringList &Items, const QString &Text)
{
    for (qsizetype i = 0; i < Items.size(); ++i)
        if (Items[i].compare(Text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

void AddToHistoryList(QStringList &Items, const QString &Text, int HistoryLen)
{
    if (HistoryLen <= 0 || Text.isEmpty() || HistoryIndexOf(Items, Text) >= 0)
        return;
    Items.prepend(Text);
    if (Items.size() > HistoryLen)
        Items.removeLast();
}

// ---- TComboBox98 ----

TComboBox98::TComboBox98(QWidget *parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    HookLineEdit();
}

QString TComboBox98::GetCompletion(const QString &Text)
{
    QStringList items;
    items.reserve(count());
    for (int i = 0; i < count(); ++i)
        items.append(itemText(i));
    return ItemCompletion(items, Text);
}

void TComboBox98::HookLineEdit()
{
    QLineEdit *edit = lineEdit();
    if (edit == FHookedEdit)
        return;
    if (FHookedEdit) {
        FHookedEdit->removeEventFilter(this);
        disconnect(FHookedEdit, nullptr, this, nullptr);
    }
    FHookedEdit = edit;
    if (!edit)
        return;
    // QComboBox gives every new line edit an inline completer of its own, which would complete
    // by another rule and fight ours.
    edit->setCompleter(nullptr);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, &TComboBox98::TextEdited);
}

void TComboBox98::keyPressEvent(QKeyEvent *event)
{
    HookLineEdit();
    // Qt changes the text while the key is being handled, so the key must be known first.
    FLastKey = event->key();
    QComboBox::keyPressEvent(event);
}

void TComboBox98::showEvent(QShowEvent *event)
{
    HookLineEdit();
    QComboBox::showEvent(event);
}

bool TComboBox98::eventFilter(QObject *watched, QEvent *event)
{
    // Keys usually reach the edit through the box; this catches those sent to it directly.
    // The type first: a line edit the box replaced sends its last events from its destructor,
    // when it can no longer be looked at as a line edit.
    if (event->type() == QEvent::KeyPress && watched == FHookedEdit)
        FLastKey = static_cast<QKeyEvent *>(event)->key();
    return QComboBox::eventFilter(watched, event);
}

void TComboBox98::TextEdited(const QString &Text)
{
    if (!ShouldComplete(FComplete, isEditable(), FLastKey, Text, FMinLengthComplete))
        return;
    QString completion = GetCompletion(Text);
    if (completion.isEmpty())
        return;
    bool accept = true;
    if (OnComplete)
        OnComplete(FLastKey, accept, completion);
    QLineEdit *edit = lineEdit();
    if (!accept || completion.isEmpty() || !edit)
        return;
    edit->setText(Text + completion);
    // Selected, so that the next typed character replaces the completion.
    edit->setSelection(int(Text.size()), int(completion.size()));
}

// ---- TOrvekComboBox ----

class TOrvekItemDelegate : public QStyledItemDelegate
{
public:
    explicit TOrvekItemDelegate(TOrvekComboBox *box) : QStyledItemDelegate(box), FBox(box) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        FBox->FDrawingEdit = false;
        const bool selected = option.state & QStyle::State_Selected;
        PaintItem(*FBox, *painter, option.rect, index.row(), selected, option.palette);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        int height = FBox->FItemHeight;
        if (FBox->OnMeasureItem)
            FBox->OnMeasureItem(index.row(), height);
        return {QStyledItemDelegate::sizeHint(option, index).width(), height};
    }

    // The painter comes prepared as for a list item: background in the item's colours, pen in
    // its text colour, so that a handler that only writes text looks right.
    static void PaintItem(TOrvekComboBox &Box, QPainter &Painter, const QRect &Rect, int Index,
                          bool Selected, const QPalette &Palette)
    {
        Painter.save();
        Painter.fillRect(Rect, Selected ? Palette.highlight() : Palette.base());
        Painter.setPen(Selected ? Palette.color(QPalette::HighlightedText)
                                : Palette.color(QPalette::Text));
        if (Box.OnDrawItem)
            Box.OnDrawItem(Painter, Rect, Index, Selected);
        else
            Painter.drawText(Rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             Box.itemText(Index));
        Painter.restore();
    }

private:
    TOrvekComboBox *FBox;
};

TOrvekComboBox::TOrvekComboBox(QWidget *parent) : TComboBox98(parent) {}

void TOrvekComboBox::AddToHistory(const QString &Text)
{
    if (FHistoryLen <= 0 || Text.isEmpty())
        return;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(Text, Qt::CaseInsensitive) == 0)
            return;
    // Inserting into an empty box or deleting the current item moves the current index, and
    // with it the edit text; what the user typed stays.
    const QString typed = currentText();
    insertItem(0, Text);
    if (count() > FHistoryLen)
        removeItem(count() - 1);
    if (isEditable() && currentText() != typed)
        setEditText(typed);
}

void TOrvekComboBox::SetOwnerDraw(bool on)
{
    if (on == FOwnerDraw)
        return;
    FOwnerDraw = on;
    if (on) {
        FPlainDelegate = view()->itemDelegate();
        if (!FOwnerDelegate)
            FOwnerDelegate = new TOrvekItemDelegate(this);
        view()->setItemDelegate(FOwnerDelegate);
    } else if (FPlainDelegate) {
        view()->setItemDelegate(FPlainDelegate);
    }
    update();
}

void TOrvekComboBox::SetItemHeight(int height)
{
    FItemHeight = height;
    if (FOwnerDraw)
        view()->doItemsLayout();
}

void TOrvekComboBox::hidePopup()
{
    // QComboBox also hides its list when the box is hidden or changes its model; only a list
    // that was open closes up.
    const bool wasOpen = view()->isVisible();
    TComboBox98::hidePopup();
    if (wasOpen)
        Q_EMIT CloseUp();
}

void TOrvekComboBox::paintEvent(QPaintEvent *event)
{
    // An edit field shows its own text; only a box without one paints its current item.
    if (!FOwnerDraw || isEditable()) {
        TComboBox98::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const int index = currentIndex();
    if (index < 0)
        return;
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    struct Drawing
    {
        bool &Flag;
        ~Drawing() { Flag = false; }
    } drawing{FDrawingEdit};
    FDrawingEdit = true;
    // Like the list's own current item, the field shows as selected while the box has focus.
    QPalette palette = this->palette();
    if (!hasFocus())
        palette.setBrush(QPalette::Base, Qt::transparent);
    painter.setClipRect(field);
    TOrvekItemDelegate::PaintItem(*this, painter, field, index, hasFocus(), palette);
}

} // namespace nw

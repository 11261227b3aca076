/*
 * Adds numbered bookmarks, an insert/overwrite key and auto-indentation to a QTextEdit.
 * keyPressEvent picks out those keys and leaves the rest to the base class; the bookmark keys end
 * in ToggleBookmark and GoToBookmark, which work on the cursors in FMarks. BookmarkLine turns such
 * a cursor into a line number, and the painting relies on its answer too. The margin widget keeps
 * no state of its own: it calls back into PaintMargin and is asked to repaint when the text, the
 * scroll position or a bookmark changes.
 */
#include "filemgr/EditorView.h"

#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtWidgets/QScrollBar>

namespace filemgr {

class TBookmarkMargin : public QWidget
{
public:
    explicit TBookmarkMargin(TEditorView *View) : QWidget(View), FView(View) {}

protected:
    void paintEvent(QPaintEvent *) override { FView->PaintMargin(*this); }

private:
    TEditorView *FView;
};

TEditorView::TEditorView(QWidget *parent) : QTextEdit(parent), FMargin(new TBookmarkMargin(this))
{
    setViewportMargins(LeftMargin, 0, RightMargin, 0);
    auto repaint = [this] { FMargin->update(); };
    connect(verticalScrollBar(), &QScrollBar::valueChanged, FMargin, repaint);
    connect(this, &QTextEdit::textChanged, FMargin, repaint);
}

TEditorView::~TEditorView() = default;

void TEditorView::ToggleBookmark(int N)
{
    if (N < 0 || N >= Bookmarks)
        return;
    const QTextBlock line = textCursor().block();
    // An unset bookmark gives an empty optional, which equals no line number, so it falls through
    // to being set.
    if (BookmarkLine(N) == line.blockNumber()) {
        FMarks[N] = QTextCursor();
    } else {
        FMarks[N] = QTextCursor(document());
        FMarks[N].setPosition(line.position());
    }
    FMargin->update();
}

bool TEditorView::GoToBookmark(int N)
{
    const std::optional<int> line = BookmarkLine(N);
    if (!line)
        return false;
    QTextCursor c(document()->findBlockByNumber(*line));
    setTextCursor(c);
    ensureCursorVisible();
    return true;
}

std::optional<int> TEditorView::BookmarkLine(int N) const
{
    // A cursor made for a document that has since been replaced in the view counts as unset, as
    // its line means nothing in the new one.
    if (N < 0 || N >= Bookmarks || FMarks[N].isNull() || FMarks[N].document() != document())
        return std::nullopt;
    return FMarks[N].block().blockNumber();
}

void TEditorView::ClearBookmarks()
{
    FMarks.fill(QTextCursor());
    FMargin->update();
}

void TEditorView::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is masked out, so Enter on the keypad compares as a key without
    // modifiers.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int key = event->key();
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        setOverwriteMode(!overwriteMode());
        Q_EMIT InsertModeChanged();
        return;
    }
    // With Shift a digit key reports the character above it: the key's scan position is lost,
    // so the shifted characters of the US layout stand for their digits as well.
    static const QString Shifted = QStringLiteral(")!@#$%^&*(");
    // On a US layout Ctrl+Shift+2 arrives as '@', whose index in Shifted is 2. The 0x80 bound
    // keeps Qt's large codes for cursor and function keys away from QChar.
    int digit = -1;
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        digit = key - Qt::Key_0;
    else if (mods & Qt::ShiftModifier && key < 0x80 && Shifted.contains(QChar(key)))
        digit = int(Shifted.indexOf(QChar(key)));
    if (digit >= 0 && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        ToggleBookmark(digit);
        return;
    }
    if (digit >= 0 && mods == Qt::ControlModifier) {
        GoToBookmark(digit);
        return;
    }
    if (FAutoIndent && !isReadOnly() && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
        mods == Qt::NoModifier) {
        // The blanks come from the whole line, even when the caret stands among them.
        const QString line = textCursor().block().text();
        qsizetype blanks = 0;
        while (blanks < line.size() && (line[blanks] == u' ' || line[blanks] == u'\t'))
            ++blanks;
        textCursor().insertText(QLatin1Char('\n') + line.left(blanks));
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void TEditorView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The strip fills the space that setViewportMargins reserved beside the viewport.
    FMargin->setGeometry(area.left(), area.top(), LeftMargin, viewport()->height());
}

void TEditorView::PaintMargin(QWidget &Margin)
{
    QPainter p(&Margin);
    p.fillRect(Margin.rect(), palette().color(QPalette::Window));
    QFont small = font();
    small.setPointSizeF(qMax(6.0, font().pointSizeF() * 0.8));
    small.setBold(true);
    p.setFont(small);
    p.setPen(palette().color(QPalette::Highlight));
    const int scrolled = verticalScrollBar()->value();
    for (int n = 0; n < Bookmarks; ++n) {
        const std::optional<int> line = BookmarkLine(n);
        if (!line)
            continue;
        const QTextBlock block = document()->findBlockByNumber(*line);
        const QRectF box = document()->documentLayout()->blockBoundingRect(block);
        const QFontMetrics fm(font());
        // Block positions are document coordinates: a block at 300 with the view scrolled by 250
        // is drawn at 50.
        const QRect row(0, int(box.top()) - scrolled, Margin.width(), fm.height());
        if (row.bottom() >= 0 && row.top() <= Margin.height())
            p.drawText(row, Qt::AlignCenter, QString::number(n));
    }
}

} // namespace filemgr

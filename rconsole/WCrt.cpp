#include "rconsole/WCrt.h"

#include "platform/CodePage.h"
#include "rconsole/PcKeyMap.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <algorithm>

namespace rconsole {

namespace {

constexpr std::array<QRgb, 16> Palette = {
    qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
};

// What a PC text screen shows for the control bytes, which the code pages leave as controls:
// server screens use the arrows and triangles in their frames and menus.
constexpr std::array<char16_t, 32> ControlGlyphs = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
constexpr char16_t DelGlyph = u'\u2302';

} // namespace

QColor CrtPaletteColor(int Index)
{
    return QColor(Palette[std::size_t(Index & 0x0F)]);
}

int CrtPaletteIndex(const QColor &Colour)
{
    if (!Colour.isValid())
        return -1;
    const QRgb Rgb = Colour.rgba();
    const auto It = std::find(Palette.begin(), Palette.end(), Rgb);
    return It == Palette.end() ? -1 : int(It - Palette.begin());
}

int CrtCaretHeight(int LineHeight)
{
    return std::max(LineHeight / 4, 3);
}

QRect CrtCaretRect(int CursorX, int CursorY, int CharWidth, int LineHeight)
{
    const int Height = CrtCaretHeight(LineHeight);
    return QRect(CursorX * CharWidth, (CursorY + 1) * LineHeight - Height + 1, CharWidth,
                 Height - 1);
}

TWCrt::TWCrt(QWidget *Parent)
    : QWidget(Parent), BackColor_(palette().color(QPalette::Base)),
      TextColor_(palette().color(QPalette::Text))
{
    // Every paint covers the whole exposed area, so there is nothing to erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    BuildGlyphs();
    setFont(DefaultFont());
    FontChanged();
    Grid_.ClrScr(DefaultAttr_);
}

QFont TWCrt::DefaultFont()
{
    // 14 pixels gives 8 x 16 cells, the proportions of a VGA text screen, and the font holds
    // every box-drawing and block glyph of the OEM pages.
    QFont Font(QStringLiteral("DejaVu Sans Mono"));
    Font.setStyleHint(QFont::TypeWriter);
    Font.setFixedPitch(true);
    Font.setPixelSize(14);
    return Font;
}

void TWCrt::SetColumns(int Value)
{
    if (!Grid_.SetColumns(Value))
        return;
    FitToGrid();
    update();
}

void TWCrt::SetRows(int Value)
{
    if (!Grid_.SetRows(Value))
        return;
    FitToGrid();
    update();
}

void TWCrt::SetBackColor(const QColor &Value)
{
    BackColor_ = Value;
    if (const int Index = CrtPaletteIndex(Value); Index >= 0)
        DefaultAttr_ = std::uint8_t((DefaultAttr_ & 0x0F) | Index << 4);
    // Only what lies outside the grid shows this colour.
    update();
}

void TWCrt::SetTextColor(const QColor &Value)
{
    TextColor_ = Value;
    if (const int Index = CrtPaletteIndex(Value); Index >= 0)
        DefaultAttr_ = std::uint8_t((DefaultAttr_ & 0xF0) | Index);
}

void TWCrt::SetOwnerDraw(bool Value)
{
    if (Value == OwnerDraw_)
        return;
    OwnerDraw_ = Value;
    if (OwnerDraw_) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        FitToGrid();
    }
    update();
}

void TWCrt::SetCursor(bool Value)
{
    if (Value == Cursor_)
        return;
    Cursor_ = Value;
    if (Cursor_ && Focused_)
        ShowCursor();
    else
        HideCursor();
}

void TWCrt::SetCodePage(int Value)
{
    if (Value == CodePage_)
        return;
    CodePage_ = Value;
    BuildGlyphs();
    update();
}

void TWCrt::ClrScr()
{
    Grid_.ClrScr(DefaultAttr_);
    update();
}

void TWCrt::WriteBlock(int Column, int Row, int Width, int Height,
                       std::span<const std::uint16_t> Cells)
{
    Grid_.WriteBlock(Column, Row, Width, Height, Cells);
}

void TWCrt::GotoXY(int X, int Y)
{
    Grid_.GotoXY(X, Y);
    if (CaretCreated_) {
        update(CaretRect());
        CaretPos_ = CrtCaretRect(CursorX(), CursorY(), CharWidth_, LineHeight_).topLeft();
        update(CaretRect());
    }
}

void TWCrt::ShowCursor()
{
    if (!Focused_)
        return;
    if (!CaretCreated_) {
        CreateCursor();
        return;
    }
    CaretShown_ = true;
    update(CaretRect());
}

void TWCrt::HideCursor()
{
    if (!CaretCreated_ || !Focused_ || !CaretShown_)
        return;
    update(CaretRect());
    CaretShown_ = false;
}

void TWCrt::SetCursorShown(bool Value)
{
    if (Value == CaretShown_)
        return;
    if (Value)
        ShowCursor();
    else
        HideCursor();
}

QRect TWCrt::CaretRect() const
{
    if (!Focused_ || !CaretCreated_ || !CaretShown_)
        return {};
    return QRect(CaretPos_, QSize(CharWidth_, CaretHeight_ - 1));
}

QSize TWCrt::sizeHint() const
{
    return QSize(Columns() * CharWidth_, Rows() * LineHeight_);
}

void TWCrt::CreateCursor()
{
    CaretHeight_ = CrtCaretHeight(LineHeight_);
    CaretCreated_ = true;
    GotoXY(CursorX(), CursorY());
    CaretShown_ = true;
    update(CaretRect());
}

void TWCrt::DestroyCursor()
{
    update(CaretRect());
    CaretCreated_ = false;
    CaretShown_ = false;
}

void TWCrt::FitToGrid()
{
    if (!OwnerDraw_)
        setFixedSize(sizeHint());
}

void TWCrt::FontChanged()
{
    if (Focused_)
        DestroyCursor();
    const QFontMetrics Metrics = fontMetrics();
    CharWidth_ = std::max(Metrics.averageCharWidth(), 1);
    LineHeight_ = std::max(Metrics.height() + Metrics.leading(), 1);
    Ascent_ = Metrics.ascent();

    // A text screen is drawn in whole pixels: smoothed, the two strokes of a double line blur
    // into one and a block bleeds into the cell beside it. Glyph outlines span the font's
    // unhinted advance, so the font is scaled until that advance is the cell width; hinting
    // then puts a block or a line exactly on its cell, and what rounding leaves goes into the
    // spacing so that runs never drift off the grid.
    const auto AdvanceOf = [this](const QFont &Font) {
        return QFontMetricsF(Font, this).horizontalAdvance(QChar(u'\u2588'));
    };
    PaintFont_ = font();
    PaintFont_.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    PaintFont_.setStretch(QFont::Unstretched);
    PaintFont_.setHintingPreference(QFont::PreferNoHinting);
    if (const qreal Outline = AdvanceOf(PaintFont_); Outline > 0)
        PaintFont_.setStretch(std::clamp(qRound(100 * CharWidth_ / Outline), 50, 200));
    PaintFont_.setHintingPreference(QFont::PreferFullHinting);
    PaintFont_.setStyleStrategy(QFont::NoAntialias);
    PaintFont_.setLetterSpacing(QFont::AbsoluteSpacing, CharWidth_ - AdvanceOf(PaintFont_));

    FitToGrid();
    if (Focused_)
        ShowCursor();
    update();
}

void TWCrt::BuildGlyphs()
{
    for (int Byte = 0; Byte < 256; ++Byte) {
        const QString Text = platform::oemToUnicode(QByteArray(1, char(Byte)), CodePage_);
        Glyphs_[std::size_t(Byte)] = Text.size() == 1 ? Text.front() : QChar(u'?');
    }
    for (std::size_t Byte = 0; Byte < ControlGlyphs.size(); ++Byte)
        Glyphs_[Byte] = QChar(ControlGlyphs[Byte]);
    Glyphs_[0x7F] = QChar(DelGlyph);
}

bool TWCrt::event(QEvent *Event)
{
    // A key the console takes is typed into it even when the window around it has a shortcut
    // on that key (F1 for help, say); keys that send nothing are left to the shortcuts.
    if (Event->type() == QEvent::ShortcutOverride) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        if (PCKeyCode(Key->key(), Key->modifiers(), Key->text(), CodePage_) != 0) {
            Event->accept();
            return true;
        }
    }
    // The console uses Tab itself, so it must not move the focus.
    if (Event->type() == QEvent::KeyPress) {
        auto *Key = static_cast<QKeyEvent *>(Event);
        if (Key->key() == Qt::Key_Tab || Key->key() == Qt::Key_Backtab) {
            keyPressEvent(Key);
            return true;
        }
    }
    return QWidget::event(Event);
}

bool TWCrt::focusNextPrevChild(bool)
{
    return false;
}

void TWCrt::changeEvent(QEvent *Event)
{
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange)
        FontChanged();
}

void TWCrt::focusInEvent(QFocusEvent *Event)
{
    Focused_ = true;
    ShowCursor();
    QWidget::focusInEvent(Event);
}

void TWCrt::focusOutEvent(QFocusEvent *Event)
{
    if (CaretCreated_)
        DestroyCursor();
    Focused_ = false;
    QWidget::focusOutEvent(Event);
}

void TWCrt::keyPressEvent(QKeyEvent *Event)
{
    if (const std::uint16_t Code =
            PCKeyCode(Event->key(), Event->modifiers(), Event->text(), CodePage_))
        Q_EMIT PCKeyPressed(Code);
    // Keys that send nothing are still the console's: none may reach the window around it.
    Event->accept();
}

void TWCrt::paintEvent(QPaintEvent *Event)
{
    if (OwnerDraw_)
        return;
    QPainter Painter(this);
    const QRect Area = Event->rect();
    const QRect GridArea(0, 0, Columns() * CharWidth_, Rows() * LineHeight_);
    for (const QRect &Outside : QRegion(Area).subtracted(GridArea))
        Painter.fillRect(Outside, BackColor_);

    const int FirstColumn = std::max(0, Area.left() / CharWidth_);
    const int ColumnEnd =
        std::min(Columns(), (Area.x() + Area.width() + CharWidth_ - 1) / CharWidth_);
    const int FirstRow = std::max(0, Area.top() / LineHeight_);
    const int RowEnd = std::min(Rows(), (Area.y() + Area.height() + LineHeight_ - 1) / LineHeight_);

    Painter.setFont(PaintFont_);
    QString Text;
    Text.reserve(WC_MaxColumns);
    for (int Row = FirstRow; Row < RowEnd; ++Row) {
        const std::span<const std::uint16_t> Cells = Grid_.RowCells(Row + 1);
        const int Top = Row * LineHeight_;
        for (int Start = FirstColumn; Start < ColumnEnd;) {
            const int End = CrtRunEnd(Cells, Start, ColumnEnd);
            const std::uint8_t Attr = CellAttr(Cells[std::size_t(Start)]);
            Text.resize(0);
            for (int Column = Start; Column < End; ++Column)
                Text += Glyphs_[CellChar(Cells[std::size_t(Column)])];
            const QRect Run(Start * CharWidth_, Top, (End - Start) * CharWidth_, LineHeight_);
            Painter.fillRect(Run, AttrBackColor(Attr));
            Painter.setPen(AttrTextColor(Attr));
            // Clipped to its cells, so that a glyph reaching past its cell never paints over
            // a neighbouring row drawn before.
            Painter.save();
            Painter.setClipRect(Run);
            Painter.drawText(QPoint(Run.left(), Top + Ascent_), Text);
            Painter.restore();
            Start = End;
        }
    }

    if (const QRect Caret = CaretRect(); !Caret.isEmpty()) {
        // Inverting, as a text screen's caret does, keeps it visible on any colour.
        Painter.setCompositionMode(QPainter::CompositionMode_Difference);
        Painter.fillRect(Caret, Qt::white);
    }
}

} // namespace rconsole

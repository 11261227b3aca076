#pragma once
// The terminal control: the cell grid of a PC text-mode screen drawn in the 16 colours of a
// text screen in a fixed-pitch font, with a caret on the cursor cell while focused; keys typed
// into it go out as the PC key map gives them. It knows nothing of servers; the remote console
// derives from it and writes screens into it. Main thread only.

#include "rconsole/CrtGrid.h"

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <array>
#include <cstdint>
#include <span>

namespace rconsole {

// Colour index 0-15 of the text-screen palette (only the low four bits count).
QColor CrtPaletteColor(int Index);
// The first palette index of exactly that colour, -1 when the palette has none.
int CrtPaletteIndex(const QColor &Colour);
inline QColor AttrTextColor(std::uint8_t Attr)
{
    return CrtPaletteColor(Attr & 0x0F);
}
inline QColor AttrBackColor(std::uint8_t Attr)
{
    return CrtPaletteColor(Attr >> 4);
}

// The caret: a solid block the width of a cell and CaretHeight - 1 pixels high, on the bottom
// pixels of the cursor cell (columns and rows from 0).
int CrtCaretHeight(int LineHeight);
QRect CrtCaretRect(int CursorX, int CursorY, int CharWidth, int LineHeight);

class TWCrt : public QWidget
{
    Q_OBJECT

public:
    explicit TWCrt(QWidget *Parent = nullptr);

    // The widget's own font is the screen font; any change of it re-measures the cells.
    static QFont DefaultFont();

    int Columns() const { return Grid_.Columns(); }
    int Rows() const { return Grid_.Rows(); }
    // Out-of-range counts are ignored; otherwise the control takes the size of its grid.
    void SetColumns(int Value);
    void SetRows(int Value);

    // Colours of the default attribute's nibbles: a palette colour sets its nibble of
    // DefaultAttr, any other colour is only stored.
    QColor BackColor() const { return BackColor_; }
    void SetBackColor(const QColor &Value);
    QColor TextColor() const { return TextColor_; }
    void SetTextColor(const QColor &Value);
    std::uint8_t DefaultAttr() const { return DefaultAttr_; }

    // True: a subclass paints and sizes the control; the grid is neither drawn nor sized.
    bool OwnerDraw() const { return OwnerDraw_; }
    void SetOwnerDraw(bool Value);

    // Shows or hides the caret while focused. Gaining the focus shows the caret regardless.
    bool Cursor() const { return Cursor_; }
    void SetCursor(bool Value);

    // The OEM code page of the characters in the cells and of the characters typed.
    int CodePage() const { return CodePage_; }
    void SetCodePage(int Value);

    int CharWidth() const { return CharWidth_; }
    int LineHeight() const { return LineHeight_; }
    int CursorX() const { return Grid_.CursorX(); }
    int CursorY() const { return Grid_.CursorY(); }
    const TCrtGrid &Grid() const { return Grid_; }

    // Blanks the grid in DefaultAttr, puts the cursor at (1, 1) and repaints. The caret stays
    // where it is until the next GotoXY.
    void ClrScr();
    // As TCrtGrid::WriteBlock. Does not repaint: the caller updates once after its writes.
    void WriteBlock(int Column, int Row, int Width, int Height,
                    std::span<const std::uint16_t> Cells);
    // Moves the cursor (from 0, see TCrtGrid::GotoXY) and the caret with it.
    void GotoXY(int X, int Y);

    // Creates or shows the caret; does nothing without the focus.
    virtual void ShowCursor();
    void HideCursor();
    void SetCursorShown(bool Value);

    int CaretHeight() const { return CaretHeight_; }
    // Where the caret is drawn; empty while none is visible.
    QRect CaretRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A key typed into the control, as PCKeyCode maps it (never 0).
    void PCKeyPressed(std::uint16_t Code);

protected:
    bool event(QEvent *Event) override;
    bool focusNextPrevChild(bool Next) override;
    void changeEvent(QEvent *Event) override;
    void focusInEvent(QFocusEvent *Event) override;
    void focusOutEvent(QFocusEvent *Event) override;
    void keyPressEvent(QKeyEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;

private:
    void FontChanged();
    void CreateCursor();
    void DestroyCursor();
    void FitToGrid();
    void UpdateCaret();
    void BuildGlyphs();

    TCrtGrid Grid_;
    QColor BackColor_;
    QColor TextColor_;
    std::uint8_t DefaultAttr_ = 0x07;
    bool OwnerDraw_ = false;
    bool Cursor_ = false;
    int CodePage_ = 437;

    int CharWidth_ = 1;
    int LineHeight_ = 1;
    int Ascent_ = 0;
    // The screen font fitted to CharWidth: the font's own advance is fractional, and a run
    // drawn with it would drift off the cells.
    QFont PaintFont_;
    std::array<QChar, 256> Glyphs_{};

    bool Focused_ = false;
    bool CaretCreated_ = false;
    bool CaretShown_ = false;
    int CaretHeight_ = 0;
    QPoint CaretPos_;
};

} // namespace rconsole

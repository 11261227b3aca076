/*
 * Checks the terminal control by comparing numbers and grabbed pixels: painting, palette, grid
 * limits, caret, keys, fonts and box drawing. Tests write cells through WriteBlock, whose columns
 * and rows count from 1, and place the cursor through GotoXY, which counts from 0, so (1, 1) and
 * (0, 0) name the same cell. Tests that depend on focus use a shown two-control window, since a
 * widget alone has nowhere to lose the focus to. The last two tests compose whole 80 by 25
 * screens; the final one sends them through the agent's encoder and the decoder before they reach
 * the terminal, so both ends must start from the same state.
 */
#include "lab/agents/ScreenEncoder.h"
#include "rconsole/PackScr.h"
#include "rconsole/WCrt.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

using namespace rconsole;

namespace {

// Grabs the whole control afresh on each call, so it sees the state after the latest change. The
// mask drops the alpha byte, which would otherwise make equal colours compare unequal.
QRgb PixelAt(TWCrt &Crt, QPoint Point)
{
    return Crt.grab().toImage().pixel(Point) & 0xFFFFFF;
}

// qRgb sets alpha to 0xFF; masking it here matches what PixelAt and the inline image checks leave
// over.
QRgb Rgb(int R, int G, int B)
{
    return qRgb(R, G, B) & 0xFFFFFF;
}

// A window holding the terminal and a second focusable control to move the focus to.
struct TFocusWindow
{
    QWidget Window;
    // Both pointers get Window as their parent when the layout takes them in, so Window deletes
    // them and the struct needs no destructor.
    TWCrt *Crt = new TWCrt;
    QLineEdit *Other = new QLineEdit;

    TFocusWindow()
    {
        auto *Layout = new QVBoxLayout(&Window);
        Layout->addWidget(Crt);
        Layout->addWidget(Other);
        Window.show();
        // A widget reports hasFocus() only inside the active window; without this line the focus
        // tests would depend on the window system activating the window in time.
        QApplication::setActiveWindow(&Window);
    }
};

} // namespace

TEST(WCrtPaint, AttributesPaintPaletteColours)
{
    TWCrt Crt;
    // A full block shows the text colour across its cell, character 0 only the background.
    const std::vector<std::uint16_t> Cells = {MakeCell(0xDB, 0x1E), MakeCell(0, 0x1E),
                                              MakeCell(0xDB, 0x70), MakeCell(0, 0x70)};
    // Column 1, row 1, four cells wide, one high. In attribute 0x1E the low digit E is the yellow
    // text and the high digit 1 the dark blue background; 0x70 is black on light grey, so the four
    // centres read yellow, dark blue, black, light grey.
    Crt.WriteBlock(1, 1, 4, 1, Cells);
    const QImage Image = Crt.grab().toImage();
    const int W = Crt.CharWidth();
    const int H = Crt.LineHeight();
    // Column counts from 0 here, unlike in WriteBlock: with cells 8 pixels wide, column 2 is
    // sampled at x = 2 * 8 + 4 = 20, well away from the cell's edges.
    auto CellCentre = [&](int Column) { return Image.pixel(Column * W + W / 2, H / 2) & 0xFFFFFF; };
    EXPECT_EQ(CellCentre(0), Rgb(255, 255, 0));
    EXPECT_EQ(CellCentre(1), Rgb(0, 0, 128));
    EXPECT_EQ(CellCentre(2), Rgb(0, 0, 0));
    EXPECT_EQ(CellCentre(3), Rgb(192, 192, 192));
    // Character 0 leaves its whole cell in the background colour.
    for (int Y = 0; Y < H; ++Y) {
        // The pixels from W up to 2 * W are the second cell, the character 0 on dark blue.
        // Scanning all of them catches a stray glyph pixel that the centre sample would miss.
        for (int X = W; X < 2 * W; ++X)
            ASSERT_EQ(Image.pixel(X, Y) & 0xFFFFFF, Rgb(0, 0, 128)) << X << "," << Y;
    }
    // The rest of the screen is the cleared grid, light grey on black.
    EXPECT_EQ(Image.pixel(Image.width() - 1, Image.height() - 1) & 0xFFFFFF, Rgb(0, 0, 0));

    // Index to colour and back must return the same index for all 16 entries, so no two entries
    // may share a colour.
    for (int Index = 0; Index < 16; ++Index)
        EXPECT_EQ(CrtPaletteIndex(CrtPaletteColor(Index)), Index);
}

TEST(WCrtColours, DefaultAttrFollowsPaletteColours)
{
    TWCrt Crt;
    // The initial colours are the platform's, whatever they are; the attribute stays 7.
    EXPECT_EQ(Crt.DefaultAttr(), 0x07);

    // Text colour fills the low four bits of the attribute and background the high four: black
    // behind white gives 0 and F, hence 0x0F.
    Crt.SetBackColor(Qt::black);
    Crt.SetTextColor(Qt::white);
    EXPECT_EQ(Crt.DefaultAttr(), 0x0F);

    // A colour outside the palette is kept exactly as given by TextColor(), while the attribute
    // takes a palette entry for it, here 15, the same as for white.
    const QColor Beige(245, 240, 220);
    Crt.SetTextColor(Beige);
    EXPECT_EQ(Crt.TextColor(), Beige);
    EXPECT_EQ(Crt.DefaultAttr(), 0x0F);

    Crt.SetBackColor(QColor(0, 0, 128));
    EXPECT_EQ(Crt.DefaultAttr(), 0x1F);
    // Clearing fills with blanks in the current default attribute. The check at column 132, row 25
    // shows that the whole stored grid is cleared, not just the 80 by 24 cells a new control
    // shows.
    Crt.ClrScr();
    EXPECT_EQ(Crt.Grid().Cell(1, 1), MakeCell(' ', 0x1F));
    EXPECT_EQ(Crt.Grid().Cell(132, 25), MakeCell(' ', 0x1F));
}

TEST(WCrtGrid, ColumnsAndRowsOutsideTheirRangeAreIgnored)
{
    // Value is what the setter gets; Columns and Rows are what the control must have afterwards.
    struct Case
    {
        bool SetsColumns;
        int Value;
        int Columns;
        int Rows;
    };
    // The limits from both sides: 2 to 132 columns and 2 to 25 rows are taken, while 1, 133 and 26
    // leave the initial 80 by 24 untouched instead of being clamped to the nearest limit.
    const Case Cases[] = {
        {true, 1, 80, 24},  {true, 133, 80, 24}, {true, 2, 2, 24},  {true, 132, 132, 24},
        {false, 1, 80, 24}, {false, 26, 80, 24}, {false, 2, 80, 2}, {false, 25, 80, 25},
    };
    for (const Case &C : Cases) {
        // A new control for each case, so that an accepted value cannot hide that the next one was
        // ignored.
        TWCrt Crt;
        C.SetsColumns ? Crt.SetColumns(C.Value) : Crt.SetRows(C.Value);
        EXPECT_EQ(Crt.Columns(), C.Columns) << C.Value;
        EXPECT_EQ(Crt.Rows(), C.Rows) << C.Value;
        EXPECT_EQ(Crt.size(), QSize(C.Columns * Crt.CharWidth(), C.Rows * Crt.LineHeight()))
            << C.Value;
    }
}

TEST(WCrtCaret, SitsOnTheBottomPixelsOfTheCursorCell)
{
    // The rectangle is one pixel lower than the caret height: a 16 pixel cell gives height 4 but 3
    // painted rows, starting at 16 - 3 = 13. For column 3, row 2 (from 0) that is x = 3 * 8 = 24
    // and y = 2 * 16 + 13 = 45.
    EXPECT_EQ(CrtCaretHeight(16), 4);
    EXPECT_EQ(CrtCaretRect(0, 0, 8, 16), QRect(0, 13, 8, 3));
    EXPECT_EQ(CrtCaretRect(3, 2, 8, 16), QRect(24, 45, 8, 3));
    EXPECT_EQ(CrtCaretHeight(8), 3);
    EXPECT_EQ(CrtCaretRect(1, 0, 6, 8), QRect(6, 6, 6, 2));
    EXPECT_EQ(CrtCaretHeight(20), 5);
}

TEST(WCrtCaret, ExistsOnlyWhileFocused)
{
    TFocusWindow W;
    TWCrt &Crt = *W.Crt;
    // A blank in 0x1E makes the cell plain dark blue, so any other colour found in it must come
    // from the caret.
    Crt.WriteBlock(1, 1, 1, 1, std::vector<std::uint16_t>{MakeCell(' ', 0x1E)});
    Crt.GotoXY(0, 0);
    W.Other->setFocus();
    EXPECT_TRUE(Crt.CaretRect().isEmpty());

    Crt.setFocus();
    ASSERT_TRUE(Crt.hasFocus());
    // Worked out while focused and reused after the focus has gone, when CaretRect() is empty and
    // can no longer say where to look.
    const QRect Expected = CrtCaretRect(0, 0, Crt.CharWidth(), Crt.LineHeight());
    EXPECT_EQ(Crt.CaretRect(), Expected);
    // The caret inverts what is under it: dark blue becomes light yellow.
    EXPECT_EQ(PixelAt(Crt, Expected.center()), Rgb(255, 255, 127));
    // One pixel above the caret keeps the cell's background, which shows that the inversion stops
    // at the rectangle's top edge.
    EXPECT_EQ(PixelAt(Crt, {Expected.center().x(), Expected.top() - 1}), Rgb(0, 0, 128));

    W.Other->setFocus();
    EXPECT_TRUE(Crt.CaretRect().isEmpty());
    EXPECT_EQ(PixelAt(Crt, Expected.center()), Rgb(0, 0, 128));

    // Moved while unfocused, the caret comes back on the new cursor cell.
    Crt.GotoXY(5, 3);
    Crt.setFocus();
    EXPECT_EQ(Crt.CaretRect(), CrtCaretRect(5, 3, Crt.CharWidth(), Crt.LineHeight()));

    // Hiding the cursor empties the rectangle even though the control has the focus;
    // SetCursor(true) brings it back without another focus change.
    Crt.SetCursorShown(false);
    EXPECT_TRUE(Crt.CaretRect().isEmpty());
    Crt.SetCursor(true);
    EXPECT_FALSE(Crt.CaretRect().isEmpty());
}

TEST(WCrtKeys, TabIsTypedIntoTheConsoleAndKeepsTheFocus)
{
    TFocusWindow W;
    W.Crt->setFocus();
    // Collects the codes in the order they are emitted. sendEvent delivers synchronously, so the
    // list is complete as soon as the loop ends.
    std::vector<std::uint16_t> Sent;
    QObject::connect(W.Crt, &TWCrt::PCKeyPressed,
                     [&](std::uint16_t Code) { Sent.push_back(Code); });
    for (int Key : {Qt::Key_Tab, Qt::Key_F2, Qt::Key_Backtab}) {
        QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
        QApplication::sendEvent(W.Crt, &Press);
    }
    // Tab and Backtab both send the character 0x09. F2 has no character, so its code 0x3C stands
    // in the high byte over a zero low byte.
    EXPECT_EQ(Sent, (std::vector<std::uint16_t>{0x09, 0x3C00, 0x09}));
    EXPECT_TRUE(W.Crt->hasFocus());
}

// A new font (the user's choice, restored at start) gives new cells: the control takes their
// size, draws in them and puts a caret of their height on the cursor cell.
TEST(WCrtGrid, AFontChangeResizesTheCellsAndTheCaret)
{
    TFocusWindow W;
    TWCrt &Crt = *W.Crt;
    Crt.SetRows(25);
    // Column 3, row 2 covers x from 2 * width and y from 1 * height once the cell is redrawn in
    // the new size; the sample points below are derived from that.
    Crt.WriteBlock(3, 2, 1, 1, std::vector<std::uint16_t>{MakeCell(0xDB, 0x0C)});
    Crt.setFocus();
    Crt.GotoXY(10, 5);
    const QSize Before(Crt.CharWidth(), Crt.LineHeight());

    // Only the pixel size differs from the default font, so the larger cells asserted below come
    // from the size and not from another family.
    QFont Big = TWCrt::DefaultFont();
    Big.setPixelSize(28);
    Crt.setFont(Big);
    const QSize Cell(Crt.CharWidth(), Crt.LineHeight());
    EXPECT_GT(Cell.width(), Before.width());
    EXPECT_GT(Cell.height(), Before.height());
    EXPECT_EQ(Crt.size(), QSize(80 * Cell.width(), 25 * Cell.height()));
    EXPECT_EQ(Crt.CaretHeight(), CrtCaretHeight(Cell.height()));
    EXPECT_EQ(Crt.CaretRect(), CrtCaretRect(10, 5, Cell.width(), Cell.height()));

    const QImage Image = Crt.grab().toImage();
    // Two points just inside opposite corners of the block. If the glyph were still drawn at the
    // old size or position, at least one of them would miss it.
    for (const QPoint Inside : {QPoint(2 * Cell.width() + 1, Cell.height() + 2),
                                QPoint(3 * Cell.width() - 2, 2 * Cell.height() - 3)})
        EXPECT_EQ(Image.pixel(Inside) & 0xFFFFFF, Rgb(255, 0, 0))
            << Inside.x() << "," << Inside.y();
    // The neighbouring cell at mid height must stay black: the block may fill its own cell but not
    // spill to the right.
    EXPECT_EQ(Image.pixel(3 * Cell.width() + 1, Cell.height() + Cell.height() / 2) & 0xFFFFFF,
              Rgb(0, 0, 0));
}

// The console takes the keys it sends before the window's shortcuts do; keys that send
// nothing, and keys typed elsewhere, still reach the shortcuts.
TEST(WCrtKeys, KeysTheConsoleSendsAreNotTakenByShortcuts)
{
    // Sent lists the codes expected from the terminal and Triggered how often the shortcut fires;
    // in each row exactly one of the two happens. Ctrl+Q sends 0x11 because Q is the 17th letter,
    // and Ctrl+Left sends its code in the high byte like a function key.
    const struct
    {
        const char *Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        bool OnConsole;
        std::vector<std::uint16_t> Sent;
        int Triggered;
    } Cases[] = {
        {"F1 on the console", Qt::Key_F1, Qt::NoModifier, true, {0x3B00}, 0},
        {"Ctrl+Left on the console", Qt::Key_Left, Qt::ControlModifier, true, {0x7300}, 0},
        {"Ctrl+Q on the console", Qt::Key_Q, Qt::ControlModifier, true, {0x11}, 0},
        {"Alt+1 sends nothing", Qt::Key_1, Qt::AltModifier, true, {}, 1},
        {"F1 elsewhere", Qt::Key_F1, Qt::NoModifier, false, {}, 1},
    };
    for (const auto &C : Cases) {
        SCOPED_TRACE(C.Name);
        // Window, action and counters are new for each case, so no shortcut from an earlier row is
        // left to compete for the key.
        TFocusWindow W;
        QAction Shortcut;
        Shortcut.setShortcut(QKeySequence(C.Key | C.Modifiers));
        W.Window.addAction(&Shortcut);
        int Triggered = 0;
        QObject::connect(&Shortcut, &QAction::triggered, [&] { ++Triggered; });
        std::vector<std::uint16_t> Sent;
        QObject::connect(W.Crt, &TWCrt::PCKeyPressed,
                         [&](std::uint16_t Code) { Sent.push_back(Code); });

        // The cast gives both branches one pointer type; TWCrt and QLineEdit pointers do not
        // convert to each other.
        QWidget *Target = C.OnConsole ? static_cast<QWidget *>(W.Crt) : W.Other;
        Target->setFocus();
        ASSERT_TRUE(Target->hasFocus());
        // keyClick offers the key to shortcuts before the widget gets it, as real typing does. A
        // bare sendEvent would go straight to the widget and prove nothing about shortcuts.
        QTest::keyClick(Target, C.Key, C.Modifiers);
        EXPECT_EQ(Sent, C.Sent);
        EXPECT_EQ(Triggered, C.Triggered);
    }
}

TEST(WCrtGrid, SwitchingBetween80And132ColumnsResizesTheControl)
{
    TWCrt Crt;
    Crt.SetRows(25);
    const QSize Cell(Crt.CharWidth(), Crt.LineHeight());
    EXPECT_EQ(Crt.size(), QSize(80 * Cell.width(), 24 * Cell.height() + Cell.height()));

    Crt.SetColumns(132);
    // Column 120 exists only in the wide screen. It is put there so that narrowing to 80 has to
    // pull the cursor back, which the check on CursorX() below reads as 80.
    Crt.GotoXY(120, 10);
    EXPECT_EQ(Crt.size().width(), 132 * Cell.width());
    Crt.WriteBlock(132, 1, 1, 1, std::vector<std::uint16_t>{MakeCell(0xDB, 0x0C)});
    // Column 132 counted from 1 is 131 counted from 0, so half a cell past 131 widths is the
    // centre of the last column.
    EXPECT_EQ(PixelAt(Crt, {131 * Cell.width() + Cell.width() / 2, Cell.height() / 2}),
              Rgb(255, 0, 0));

    Crt.SetColumns(80);
    EXPECT_EQ(Crt.size().width(), 80 * Cell.width());
    EXPECT_EQ(Crt.sizeHint(), Crt.size());
    EXPECT_EQ(Crt.CursorX(), 80);
    // The cells behind column 80 are kept for when the screen widens again.
    EXPECT_EQ(Crt.Grid().Cell(132, 1), MakeCell(0xDB, 0x0C));
}

namespace {

// Screens are composed in OEM bytes, as a server sends them.
struct TScreen
{
    // Row after row, 80 cells each, with columns and rows counted from 1: column 80 of row 25 is
    // (25 - 1) * 80 + 80 - 1 = 1999, the last cell. The methods do not check coordinates, so
    // callers have to stay inside the screen.
    std::vector<std::uint16_t> Cells = std::vector<std::uint16_t>(80 * 25, MakeCell(' ', 0x07));

    void Fill(int Column, int Row, int Width, int Height, std::uint8_t Ch, std::uint8_t Attr)
    {
        for (int R = Row; R < Row + Height; ++R) {
            for (int C = Column; C < Column + Width; ++C)
                Cells[std::size_t((R - 1) * 80 + C - 1)] = MakeCell(Ch, Attr);
        }
    }
    void Text(int Column, int Row, const QByteArray &Oem, std::uint8_t Attr)
    {
        // Bytes go in as they are, without conversion, so texts with box characters must already
        // be in OEM bytes.
        for (int I = 0; I < Oem.size(); ++I)
            Cells[std::size_t((Row - 1) * 80 + Column - 1 + I)] =
                MakeCell(std::uint8_t(Oem[I]), Attr);
    }
    // Corners, horizontal and vertical line of one box style, in that order.
    void Box(int Column, int Row, int Width, int Height, const char *Lines, std::uint8_t Attr)
    {
        const auto B = [&](int I) { return std::uint8_t(Lines[I]); };
        // The blank fill has to come first, as it covers the border too. The sides are two cells
        // shorter than the box, leaving the corners to the last four calls; width and height must
        // be at least 2.
        Fill(Column, Row, Width, Height, ' ', Attr);
        Fill(Column + 1, Row, Width - 2, 1, B(4), Attr);
        Fill(Column + 1, Row + Height - 1, Width - 2, 1, B(4), Attr);
        Fill(Column, Row + 1, 1, Height - 2, B(5), Attr);
        Fill(Column + Width - 1, Row + 1, 1, Height - 2, B(5), Attr);
        Fill(Column, Row, 1, 1, B(0), Attr);
        Fill(Column + Width - 1, Row, 1, 1, B(1), Attr);
        Fill(Column, Row + Height - 1, 1, 1, B(2), Attr);
        Fill(Column + Width - 1, Row + Height - 1, 1, 1, B(3), Attr);
    }
};

// Six bytes and the terminator. Box reads them by index: 0 to 3 are the corners (top left, top
// right, bottom left, bottom right), 4 the horizontal and 5 the vertical line.
constexpr char SingleBox[7] = "\xDA\xBF\xC0\xD9\xC4\xB3";
constexpr char DoubleBox[7] = "\xC9\xBB\xC8\xBC\xCD\xBA";

int Brightness(QRgb Pixel)
{
    return qGray(Pixel);
}

// Shows a server's screen as the remote console does: the lab's agent sends the change against
// what the console holds, the decoder applies it, the 25 rows of 80 cells go to the terminal and
// the cursor to where the packet puts it.
void ShowFromAgent(TWCrt &Crt, lab::agents::ScreenEncoder &Agent, TScreenDecoder &Decoder,
                   const TScreen &Screen, int CursorX, int CursorY)
{
    lab::agents::ScreenImage Image;
    std::copy(Screen.Cells.begin(), Screen.Cells.end(), Image.begin());
    // The cursor travels as one word, row in the high byte and column in the low one, both from 0:
    // column 4, row 24 becomes 0x1804.
    QByteArray Packet = Agent.encode(Image, std::uint16_t(CursorY << 8 | CursorX), 0);
    const auto Header = ReadScreenPacket(std::span(
        reinterpret_cast<const std::uint8_t *>(Packet.constData()), std::size_t(Packet.size())));
    // The header is read through the optional result further down, so a packet that does not parse
    // has to stop here. A failed ASSERT leaves this helper only; the calling test goes on.
    ASSERT_TRUE(Header);
    ASSERT_EQ(Decoder.DecodeScreenPacket(Packet), TScreenDecode::Ok);
    // The block takes just the leading visible cells, matching the columns and rows given with
    // them.
    Crt.WriteBlock(1, 1, int(SP_Columns), int(SP_Rows),
                   std::span(Decoder.Cells()).first(SP_VisibleCells));
    Crt.GotoXY(Header->CursorPos & 0xFF, Header->CursorPos >> 8);
    Crt.update();
    // Compares what the decoder now holds with the composed screen. Since packets carry changes, a
    // difference here would also spoil the next screen sent.
    ASSERT_TRUE(std::equal(Screen.Cells.begin(), Screen.Cells.end(), Decoder.Cells().begin()));
}

} // namespace

TEST(WCrtPaint, BoxDrawingJoinsWithoutGaps)
{
    for (const char *Lines : {SingleBox, DoubleBox}) {
        TWCrt Crt;
        TScreen Screen;
        // Black on black, so any lit pixel must belong to the box.
        Screen.Fill(1, 1, 80, 24, ' ', 0x00);
        // Columns 3 to 22 and rows 2 to 9, which counted from 0 are columns 2 to 21 and rows 1 to
        // 8; the scans run from the centre of the first corner cell to the centre of the last.
        Screen.Box(3, 2, 20, 8, Lines, 0x0F);
        Crt.WriteBlock(1, 1, 80, 24, Screen.Cells);
        const QImage Image = Crt.grab().toImage();
        const int W = Crt.CharWidth();
        const int H = Crt.LineHeight();

        // Every pixel column from the first corner to the last is lit somewhere in the top
        // row's cells, and every pixel row from the top corner down in the left column's.
        for (int X = 2 * W + W / 2; X < 21 * W + W / 2; ++X) {
            int Brightest = 0;
            // The line may lie at any height in the cell, so the brightest pixel of the column
            // decides. Text is white here, and 160 of 255 still admits smoothed edges but not a
            // gap.
            for (int Y = H; Y < 2 * H; ++Y)
                Brightest = std::max(Brightest, Brightness(Image.pixel(X, Y)));
            ASSERT_GT(Brightest, 160) << "gap in the top line at x " << X;
        }
        for (int Y = H + H / 2; Y < 8 * H + H / 2; ++Y) {
            int Brightest = 0;
            for (int X = 2 * W; X < 3 * W; ++X)
                Brightest = std::max(Brightest, Brightness(Image.pixel(X, Y)));
            ASSERT_GT(Brightest, 160) << "gap in the left line at y " << Y;
        }
    }
}

TEST(WCrtPaint, ServerScreensLookLikeATextConsole)
{
    TFocusWindow W;
    TWCrt &Crt = *W.Crt;
    Crt.SetRows(25);
    Crt.SetBackColor(Qt::black);
    Crt.SetTextColor(Qt::white);

    TScreen Console;
    const struct
    {
        const char *Text;
        std::uint8_t Attr;
    } Log[] = {
        {"FS1:mount all", 0x07},
        {"Mounting volume SYS", 0x07},
        {"Mounting volume VOL1", 0x07},
        {"14.01.2025  9:12:04 am:", 0x07},
        {"     Volume VOL1 mounted: 1.9 GB free of 4 GB.", 0x0F},
        {"FS1:load zp5cs", 0x07},
        {"Loading module ZP5CS.NLM", 0x07},
        {"  Orvek console services agent", 0x07},
        {"FS1:load zp5rc", 0x07},
        {"Loading module ZP5RC.NLM", 0x07},
        {"  Orvek remote console agent", 0x07},
        {"  Version 3.0", 0x07},
        {"FS1:", 0x07},
    };
    // Places the log so that its last line is the bottom row: 13 lines start at row 25 - 13 + 1 =
    // 13 and end at 25.
    int Row = 25 - int(std::size(Log)) + 1;
    for (const auto &Line : Log)
        Console.Text(1, Row++, Line.Text, Line.Attr);
    lab::agents::ScreenEncoder Agent;
    TScreenDecoder Decoder;
    Crt.setFocus();
    // Column 4, row 24 from 0 is the cell right after the four characters of the prompt on the
    // bottom row.
    ShowFromAgent(Crt, Agent, Decoder, Console, 4, 24);
    const QString ConsoleFile = testsupport::saveScreenshot(Crt, QStringLiteral("wcrt-console"));
    EXPECT_FALSE(ConsoleFile.isEmpty());

    TScreen Monitor;
    // The screen is built from back to front, each call covering what lies under it: pattern,
    // title bar, boxes, texts, and the shadow last of these, since it dims what is already there.
    Monitor.Fill(1, 1, 80, 25, 0xB0, 0x17);
    Monitor.Fill(1, 1, 80, 1, ' ', 0x1F);
    Monitor.Text(2, 1, "Server Monitor", 0x1F);
    Monitor.Text(67, 1, "NetWare 4.11", 0x1F);
    Monitor.Box(5, 3, 71, 11, DoubleBox, 0x1F);
    Monitor.Text(27, 3, "\xB5 Information For Server FS1 \xC6", 0x1F);
    const struct
    {
        int Column, Row;
        const char *Label;
        const char *Value;
    } Figures[] = {
        {7, 5, "Utilization:", "12%"},
        {7, 6, "Server up time:", "12:04:33:17"},
        {7, 7, "Online processors:", "1"},
        {7, 8, "Original cache buffers:", "60,212"},
        {7, 9, "Total cache buffers:", "41,578"},
        {7, 10, "Dirty cache buffers:", "0"},
        {7, 11, "Current disk requests:", "0"},
        {42, 5, "Packet receive buffers:", "100"},
        {42, 6, "Directory cache buffers:", "420"},
        {42, 7, "Maximum service processes:", "40"},
        {42, 8, "Current service processes:", "7"},
        {42, 9, "Current connections:", "23"},
        {42, 10, "Open files:", "112"},
        {42, 11, "Mounted volumes:", "2"},
    };
    for (const auto &F : Figures) {
        Monitor.Text(F.Column, F.Row, F.Label, 0x17);
        const QByteArray Value(F.Value);
        // Aligns values to the right: "60,212" in the group at column 7 starts at 7 + 33 - 6 = 34
        // and ends at 39. In the group at 42 values end at 74, just inside the box's right border
        // at 75.
        Monitor.Text(F.Column + 33 - int(Value.size()), F.Row, Value, 0x1E);
    }
    Monitor.Box(24, 15, 33, 9, SingleBox, 0x30);
    Monitor.Text(32, 15, " Available Options ", 0x30);
    const char *const Options[] = {
        "Connection information",    "Disk information",         "LAN/WAN information",
        "System module information", "Lock file server console", "Cache utilization",
        "Processor utilization",
    };
    Row = 16;
    for (const char *Option : Options)
        Monitor.Text(26, Row++, Option, 0x30);
    // The bar spans the menu's inside, columns 25 to 55, and blanks the option on it, so that
    // option's text is written again in the bar's colours.
    Monitor.Fill(25, 17, 31, 1, ' ', 0x1F);
    Monitor.Text(26, 17, Options[1], 0x1F);
    // The menu's shadow keeps the characters under it, dimmed.
    for (int R = 16; R <= 24; ++R) {
        for (int C = 57; C <= 58; ++C) {
            auto &Cell = Monitor.Cells[std::size_t((R - 1) * 80 + C - 1)];
            Cell = MakeCell(CellChar(Cell), 0x08);
        }
    }
    // Row 24 counted from 1, the row under the menu. Columns 57 and 58 were dimmed already by the
    // loop above; doing it twice changes nothing because the character is kept.
    for (int C = 26; C <= 58; ++C) {
        auto &Cell = Monitor.Cells[std::size_t(23 * 80 + C - 1)];
        Cell = MakeCell(CellChar(Cell), 0x08);
    }
    Monitor.Fill(1, 25, 80, 1, ' ', 0x70);
    Monitor.Text(2, 25, "Enter=Select  Esc=Previous list  F1=Help", 0x70);
    Monitor.Text(62, 25, "\x18\x19 Move  \x11\xD9 Choose", 0x70);
    // Another screen viewed: both sides start from zero again.
    Agent.reset();
    // The decoder has to be cleared together with the encoder's reset. With only one of them back
    // at zero, the changes would be applied to cells they were not computed from.
    Decoder.ClearCells();
    // Taking the focus away removes the caret, so this picture shows the menu bar without an
    // inverted patch.
    W.Other->setFocus();
    ShowFromAgent(Crt, Agent, Decoder, Monitor, 25, 16);
    const QString MonitorFile = testsupport::saveScreenshot(Crt, QStringLiteral("wcrt-monitor"));
    EXPECT_FALSE(MonitorFile.isEmpty());
}

#include "rconsole/WCrt.h"

#include "platform/CodePage.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <algorithm>
#include <optional>
#include <stdexcept>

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

// Extended keys of a PC keyboard by scan code, in the order normal, Shift, Ctrl, Alt. A code
// with a character in its low byte sends that character.
struct TKeyRow
{
    std::uint8_t Scan;
    std::array<std::uint16_t, 4> Codes;
};

constexpr std::array<TKeyRow, 30> KeyTable = {{
    {0x3B, {0x3B00, 0x5400, 0x5E00, 0x6800}}, // F1
    {0x3C, {0x3C00, 0x5500, 0x5F00, 0x6900}}, // F2
    {0x3D, {0x3D00, 0x5600, 0x6000, 0x6A00}}, // F3
    {0x3E, {0x3E00, 0x5700, 0x6100, 0x6B00}}, // F4
    {0x3F, {0x3F00, 0x5800, 0x6200, 0x6C00}}, // F5
    {0x40, {0x4000, 0x5900, 0x6300, 0x6D00}}, // F6
    {0x41, {0x4100, 0x5A00, 0x6400, 0x6E00}}, // F7
    {0x42, {0x4200, 0x5B00, 0x6500, 0x6F00}}, // F8
    {0x43, {0x4300, 0x5C00, 0x6600, 0x7000}}, // F9
    {0x44, {0x4400, 0x5D00, 0x6700, 0x7100}}, // F10
    {0x85, {0x8500, 0x8700, 0x8900, 0x8B00}}, // F11
    {0x86, {0x8600, 0x8800, 0x8A00, 0x8C00}}, // F12
    {0x48, {0x4800, 0x4838, 0x8D00, 0x9800}}, // Up
    {0x50, {0x5000, 0x5032, 0x9100, 0xA000}}, // Down
    {0x4B, {0x4B00, 0x4B34, 0x7300, 0x9B00}}, // Left
    {0x4D, {0x4D00, 0x4D36, 0x7400, 0x9D00}}, // Right
    {0x47, {0x4700, 0x4737, 0x7700, 0x9700}}, // Home
    {0x4F, {0x4F00, 0x4F31, 0x7500, 0x9F00}}, // End
    {0x49, {0x4900, 0x4939, 0x8400, 0x9900}}, // Page Up
    {0x51, {0x5100, 0x5133, 0x7600, 0xA100}}, // Page Down
    {0x52, {0x5200, 0x5230, 0x9200, 0xA200}}, // Insert
    {0x53, {0x5300, 0x532E, 0x9300, 0xA300}}, // Delete
    {0x4C, {0x4C00, 0x4C35, 0x8F00, 0x9C00}}, // keypad 5
    {0x0E, {0x0E08, 0x0E08, 0x0E7F, 0x0E00}}, // Backspace
    {0x0F, {0x0F09, 0x0F00, 0x9400, 0xA500}}, // Tab
    {0x1C, {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00}}, // Enter
    {0x01, {0x011B, 0x011B, 0x011B, 0x0100}}, // Esc
    {0x4A, {0x4A2D, 0x4A2D, 0x8E00, 0x4A00}}, // keypad minus
    {0x4E, {0x4E2B, 0x4E2B, 0x9000, 0x4E00}}, // keypad plus
    {0x37, {0x372A, 0x372A, 0x372A, 0x3700}}, // keypad star
}};

// The scan code of a key that goes through the table, 0 for one that is handled as extended
// but has no scan code of its own, nothing for a key that is not extended. Backspace, Tab and
// Esc are not extended: the server gets their characters.
std::optional<int> ExtendedScan(int Key, bool Keypad)
{
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F10)
        return 0x3B + (Key - Qt::Key_F1);
    switch (Key) {
    case Qt::Key_F11:
        return 0x85;
    case Qt::Key_F12:
        return 0x86;
    case Qt::Key_Up:
        return 0x48;
    case Qt::Key_Down:
        return 0x50;
    case Qt::Key_Left:
        return 0x4B;
    case Qt::Key_Right:
        return 0x4D;
    case Qt::Key_Home:
        return 0x47;
    case Qt::Key_End:
        return 0x4F;
    case Qt::Key_PageUp:
        return 0x49;
    case Qt::Key_PageDown:
        return 0x51;
    case Qt::Key_Insert:
        return 0x52;
    case Qt::Key_Delete:
        return 0x53;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x1C;
    case Qt::Key_Select:
    case Qt::Key_Print:
        return 0;
    default:
        break;
    }
    if (!Keypad)
        return std::nullopt;
    switch (Key) {
    case Qt::Key_Asterisk:
        return 0x37;
    case Qt::Key_Plus:
        return 0x4E;
    case Qt::Key_Minus:
        return 0x4A;
    // Keypad slash shares the main slash's scan code, which has no row: it sends nothing.
    case Qt::Key_Slash:
        return 0x35;
    default:
        return std::nullopt;
    }
}

struct TKeyId
{
    int Vk;   // the key's virtual-key number on a PC
    int Scan; // its scan code on a US keyboard
};

// Where a key sits on a PC keyboard, for Alt combinations. Shifted symbols count as the key
// that carries them, since Alt+Shift+2 arrives as '@'.
std::optional<TKeyId> PcKeyOf(int Key, bool Keypad)
{
    if (Keypad) {
        constexpr std::array<int, 10> DigitScans = {0x52, 0x4F, 0x50, 0x51, 0x4B,
                                                    0x4C, 0x4D, 0x47, 0x48, 0x49};
        if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
            return TKeyId{0x60 + (Key - Qt::Key_0), DigitScans[std::size_t(Key - Qt::Key_0)]};
        if (Key == Qt::Key_Period || Key == Qt::Key_Comma)
            return TKeyId{0x6E, 0x53};
    }
    if (Key >= Qt::Key_A && Key <= Qt::Key_Z) {
        constexpr std::array<std::pair<const char *, int>, 3> Rows = {
            {{"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}}};
        for (const auto &[Letters, First] : Rows) {
            for (int i = 0; Letters[i] != '\0'; ++i) {
                if (Letters[i] == Key)
                    return TKeyId{Key, First + i};
            }
        }
    }
    // Each key of the top row and the punctuation keys: unshifted, shifted, virtual key, scan.
    struct TSymbolKey
    {
        char Plain;
        char Shifted;
        int Vk;
        int Scan;
    };
    constexpr std::array<TSymbolKey, 21> Symbols = {{
        {'1', '!', 0x31, 0x02},  {'2', '@', 0x32, 0x03}, {'3', '#', 0x33, 0x04},
        {'4', '$', 0x34, 0x05},  {'5', '%', 0x35, 0x06}, {'6', '^', 0x36, 0x07},
        {'7', '&', 0x37, 0x08},  {'8', '*', 0x38, 0x09}, {'9', '(', 0x39, 0x0A},
        {'0', ')', 0x30, 0x0B},  {'-', '_', 0xBD, 0x0C}, {'=', '+', 0xBB, 0x0D},
        {'[', '{', 0xDB, 0x1A},  {']', '}', 0xDD, 0x1B}, {';', ':', 0xBA, 0x27},
        {'\'', '"', 0xDE, 0x28}, {'`', '~', 0xC0, 0x29}, {'\\', '|', 0xDC, 0x2B},
        {',', '<', 0xBC, 0x33},  {'.', '>', 0xBE, 0x34}, {'/', '?', 0xBF, 0x35},
    }};
    for (const TSymbolKey &S : Symbols) {
        if (Key == S.Plain || Key == S.Shifted)
            return TKeyId{S.Vk, S.Scan};
    }
    return std::nullopt;
}

std::uint16_t CharacterCode(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text,
                            int CodePage)
{
    const bool Ctrl = Modifiers.testFlag(Qt::ControlModifier);
    switch (Key) {
    case Qt::Key_Backspace:
        return Ctrl ? 0x7F : 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 0x09;
    case Qt::Key_Escape:
        return 0x1B;
    default:
        break;
    }
    // Ctrl+letter is the letter's control code, whatever text the platform gives with it (none,
    // or the letter itself); AltGr, which some platforms report as Ctrl+Alt, types its text.
    const bool AltGr = Modifiers.testAnyFlags(Qt::AltModifier | Qt::GroupSwitchModifier);
    if (Ctrl && !AltGr && Key >= Qt::Key_A && Key <= Qt::Key_Z)
        return std::uint16_t(Key - Qt::Key_A + 1);
    if (Text.size() != 1)
        return 0;
    const char16_t Ch = Text.front().unicode();
    if (Ch < 0x80)
        return Ch;
    const QByteArray Oem = platform::unicodeToOem(Text, CodePage);
    // A character the page cannot hold would reach the console as '?'; better to send nothing.
    if (Oem.size() != 1 || Oem.front() == '?')
        return 0;
    return std::uint8_t(Oem.front());
}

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

int CrtRunEnd(std::span<const std::uint16_t> Cells, int Start, int End)
{
    End = std::min(End, int(Cells.size()));
    const std::uint8_t Attr = CellAttr(Cells[std::size_t(Start)]);
    int I = Start + 1;
    while (I < End && CellAttr(Cells[std::size_t(I)]) == Attr)
        ++I;
    return I;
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

std::uint16_t PCKeyCode(int Key, Qt::KeyboardModifiers Modifiers, const QString &Text, int CodePage)
{
    const bool Keypad = Modifiers.testFlag(Qt::KeypadModifier);
    // AltGr types national characters; only the left Alt makes Alt combinations.
    const bool Alt =
        Modifiers.testFlag(Qt::AltModifier) && !Modifiers.testFlag(Qt::GroupSwitchModifier);

    if (const std::optional<int> Scan = ExtendedScan(Key, Keypad)) {
        const auto Row = std::find_if(KeyTable.begin(), KeyTable.end(),
                                      [&](const TKeyRow &R) { return R.Scan == *Scan; });
        if (Row == KeyTable.end())
            return 0;
        const std::size_t Column = Alt                                       ? 3
                                   : Modifiers.testFlag(Qt::ShiftModifier)   ? 1
                                   : Modifiers.testFlag(Qt::ControlModifier) ? 2
                                                                             : 0;
        const std::uint16_t Code = Row->Codes[Column];
        return (Code & 0xFF) != 0 ? std::uint16_t(Code & 0xFF) : Code;
    }

    if (Alt) {
        // Only keys from the digit 2 on make Alt combinations; Alt+0, Alt+1 and Alt+Space
        // send nothing.
        const std::optional<TKeyId> Id = PcKeyOf(Key, Keypad);
        if (!Id || Id->Vk <= 0x31)
            return 0;
        return std::uint16_t(Id->Scan << 8);
    }
    return CharacterCode(Key, Modifiers, Text, CodePage);
}

// --- TCrtGrid ---------------------------------------------------------------------------------

bool TCrtGrid::SetColumns(int Value)
{
    if (Value < 2 || Value > WC_MaxColumns)
        return false;
    Columns_ = Value;
    CursorX_ = std::min(CursorX_, Columns_);
    return true;
}

bool TCrtGrid::SetRows(int Value)
{
    if (Value < 2 || Value > WC_MaxRows)
        return false;
    Rows_ = Value;
    CursorY_ = std::min(CursorY_, Rows_);
    return true;
}

void TCrtGrid::GotoXY(int X, int Y)
{
    CursorX_ = std::clamp(X, 0, Columns_);
    CursorY_ = std::clamp(Y, 0, Rows_);
}

void TCrtGrid::ClrScr(std::uint8_t Attr)
{
    Cells_.fill(MakeCell(' ', Attr));
    CursorX_ = 1;
    CursorY_ = 1;
}

void TCrtGrid::WriteBlock(int Column, int Row, int Width, int Height,
                          std::span<const std::uint16_t> Cells)
{
    const std::size_t SourceLimit = std::min(Cells.size(), std::size_t(WC_MaxBlockCells));
    std::size_t Source = 0;
    for (int R = 0; R < Height; ++R) {
        const int TargetRow = Row + R;
        for (int C = 0; C < Width; ++C) {
            const int TargetColumn = Column + C;
            if (TargetColumn < 1 || TargetColumn > WC_MaxColumns || TargetRow < 1 ||
                TargetRow > WC_MaxRows || Source >= SourceLimit)
                throw std::out_of_range("WriteBlock: cell outside the screen grid");
            Cells_[std::size_t((TargetRow - 1) * WC_MaxColumns + TargetColumn - 1)] =
                Cells[Source++];
        }
    }
}

std::uint16_t TCrtGrid::Cell(int Column, int Row) const
{
    return RowCells(Row)[std::size_t(Column - 1)];
}

std::span<const std::uint16_t> TCrtGrid::RowCells(int Row) const
{
    return std::span<const std::uint16_t>(Cells_).subspan(std::size_t((Row - 1) * WC_MaxColumns),
                                                          WC_MaxColumns);
}

// --- TWCrt ------------------------------------------------------------------------------------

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

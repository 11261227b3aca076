/*
 * Shows a file as a window of lines and turns keys, wheel, mouse and scroll bar moves into byte
 * offsets. A move of the view sets FTop, the start of the first line, and then calls Rebuild,
 * which reads the lines into FLines again, adjusts both bars and asks for a repaint; painting and
 * clicks work from those lines. Caret and selection are byte offsets as well, so they survive a
 * change between text and hex. A started search advances by timer ticks through FindStep, and
 * every way it can finish goes through EndFind.
 */
#include "filemgr/PagedTextView.h"

#include "filemgr/ViewerLines.h"
#include "platform/CodePage.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QScrollBar>
#include <algorithm>
#include <climits>

namespace filemgr {

namespace {

// With 16 bytes a line this is column 60: 10 columns ahead of the digits, 48 for the digits, one
// for the gap in the middle and one before the characters.
constexpr int HexTextColumn = 8 + 2 + TViewerLines::HexBytes * 3 + 1 + 1;

// Three columns a byte from column 10, the second half of the line moved one further: byte 7 is at
// 31, byte 8 at 35. This has to agree with what TViewerLines::HexLine draws, or highlights and
// clicks miss their bytes.
int HexColumn(int Index)
{
    return 10 + Index * 3 + (Index >= TViewerLines::HexBytes / 2 ? 1 : 0);
}

} // namespace

TPagedTextView::TPagedTextView(QWidget *parent)
    : QAbstractScrollArea(parent), FFindTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("FileViewer"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    setFont(font);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Interval 0 gives one FindStep per turn of the event loop, so input and painting are handled
    // between slices.
    FFindTimer->setInterval(0);
    connect(FFindTimer, &QTimer::timeout, this, &TPagedTextView::FindStep);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TPagedTextView::OnScrollValue);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &TPagedTextView::OnScrollAction);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(),
            qOverload<>(&QWidget::update));
}

TPagedTextView::~TPagedTextView() = default;

void TPagedTextView::Open(std::unique_ptr<TViewerSource> Source)
{
    Close();
    if (!Source)
        return;
    // The paged file is built on *FSource, so the source is stored first; Close releases the two
    // in the opposite order.
    FSource = std::move(Source);
    FFile = std::make_unique<TPagedFile>(*FSource);
    Rebuild();
}

void TPagedTextView::Close()
{
    // Has to come before FFile goes, because FindStep uses it without a check.
    StopFind();
    FFile.reset();
    FSource.reset();
    FTop = FCaret = FSelStart = FSelEnd = 0;
    horizontalScrollBar()->setValue(0);
    Rebuild();
    Q_EMIT CaretMoved(FCaret);
}

qint64 TPagedTextView::Size() const
{
    return FFile ? FFile->Size() : 0;
}

void TPagedTextView::SetHexMode(bool Hex)
{
    if (FHex == Hex)
        return;
    FHex = Hex;
    // The old top need not begin a line in the new mode: 100 in text becomes 96 in hex.
    FTop = LineStart(FTop);
    horizontalScrollBar()->setValue(0);
    Rebuild();
}

qint64 TPagedTextView::LineStart(qint64 Offset) const
{
    if (!FFile)
        return 0;
    Offset = std::clamp<qint64>(Offset, 0, FFile->Size());
    if (FHex)
        return Offset - Offset % TViewerLines::HexBytes;
    return TViewerLines::TextLineStart(*FFile, Offset);
}

// Text mode needs an open file here and in PrevLine; StepLines and Rebuild check for it before
// they call.
qint64 TPagedTextView::NextLine(qint64 Start) const
{
    if (FHex)
        return std::min(Size(), Start + TViewerLines::HexBytes);
    return TViewerLines::NextTextLine(*FFile, Start);
}

qint64 TPagedTextView::PrevLine(qint64 Start) const
{
    if (FHex)
        return std::max<qint64>(0, Start - TViewerLines::HexBytes);
    return TViewerLines::PrevTextLine(*FFile, Start);
}

// Stops early at either end: downward on the line whose successor would start at or past the
// file's end, upward at 0. The result can therefore be fewer than Count lines away.
qint64 TPagedTextView::StepLines(qint64 Top, int Count) const
{
    if (!FFile)
        return 0;
    for (; Count > 0; --Count) {
        const qint64 Next = NextLine(Top);
        if (Next >= Size())
            break;
        Top = Next;
    }
    for (; Count < 0 && Top > 0; ++Count)
        Top = PrevLine(Top);
    return Top;
}

int TPagedTextView::PageLines() const
{
    return std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
}

void TPagedTextView::ScrollToOffset(qint64 Offset)
{
    FTop = LineStart(Offset);
    Rebuild();
}

void TPagedTextView::ScrollLines(int Count)
{
    FTop = StepLines(FTop, Count);
    Rebuild();
}

void TPagedTextView::Rebuild()
{
    FLines.clear();
    int Widest = 0;
    if (FFile) {
        // One line more than fits whole, to fill the strip cut off at the lower edge.
        const int Shown = PageLines() + 1;
        qint64 At = FTop;
        // The second condition gives an empty file one line at offset 0, so that the caret has a
        // row to be drawn on.
        for (int I = 0; I < Shown && (At < FFile->Size() || (I == 0 && At == 0)); ++I) {
            TLine L;
            L.Start = At;
            L.End = NextLine(At);
            L.Text = FHex ? TViewerLines::HexLine(*FFile, At) : TViewerLines::TextLine(*FFile, At);
            Widest = std::max(Widest, int(L.Text.size()));
            FLines.append(L);
            // Without progress the remaining rows would repeat this line.
            if (L.End <= At)
                break;
            At = L.End;
        }
    }
    const int Columns = viewport()->width() / std::max(1, fontMetrics().horizontalAdvance('0'));
    // Only the lines on screen count: the widest at 80 characters in a window of 60 columns gives
    // a range of 0 to 21.
    horizontalScrollBar()->setRange(0, std::max(0, Widest + 1 - Columns));
    horizontalScrollBar()->setPageStep(std::max(1, Columns));
    SyncScrollBar();
    viewport()->update();
}

void TPagedTextView::SyncScrollBar()
{
    QScrollBar *Bar = verticalScrollBar();
    const qint64 Size = this->Size();
    // Keeps the bar's maximum within an int: 5,000,000,000 bytes give a scale of 5 and a maximum
    // of 1,000,000,000, while files below about 1 GB keep a scale of 1.
    FScale = std::max<qint64>(1, Size / (INT_MAX / 2) + 1);
    // Changing range or value emits valueChanged; without the flag OnScrollValue would replace the
    // exact FTop by one rounded to the scale and call Rebuild again.
    FSyncing = true;
    Bar->setRange(0, int(Size / FScale));
    // A step is about a line; the bar's own steps are turned into lines in OnScrollAction.
    Bar->setSingleStep(1);
    Bar->setPageStep(int(std::clamp<qint64>(qint64(PageLines()) * 64 / FScale, 1, INT_MAX / 4)));
    Bar->setValue(int(FTop / FScale));
    FSyncing = false;
}

void TPagedTextView::OnScrollValue(int Value)
{
    if (FSyncing)
        return;
    // A step left its exact line start here; taking it once and resetting it to -1 lets later
    // drags use the bar's value again.
    if (FPendingTop >= 0) {
        FTop = FPendingTop;
        FPendingTop = -1;
    } else {
        FTop = LineStart(qint64(Value) * FScale);
    }
    Rebuild();
}

// Runs before the slider applies its new value, so the position set at the end replaces the
// slider's own step. The exact top travels in FPendingTop, since the bar's value may be too coarse
// to hold it.
void TPagedTextView::OnScrollAction(int Action)
{
    int Lines = 0;
    switch (Action) {
    case QAbstractSlider::SliderSingleStepAdd:
        Lines = 1;
        break;
    case QAbstractSlider::SliderSingleStepSub:
        Lines = -1;
        break;
    case QAbstractSlider::SliderPageStepAdd:
        Lines = PageLines() - 1;
        break;
    case QAbstractSlider::SliderPageStepSub:
        Lines = -(PageLines() - 1);
        break;
    default:
        return; // a drag or a jump: the offset the bar points at
    }
    const qint64 Top = StepLines(FTop, Lines);
    const int Value = int(Top / FScale);
    // No valueChanged follows an unchanged value, so the view has to move here: at a scale of 5,
    // tops 100 and 104 both give 20.
    if (Value == verticalScrollBar()->value()) {
        FTop = Top;
        Rebuild();
    } else {
        FPendingTop = Top;
    }
    verticalScrollBar()->setSliderPosition(Value);
}

QStringList TPagedTextView::VisibleLines() const
{
    QStringList Lines;
    const int Shown = PageLines();
    for (int I = 0; I < FLines.size() && I < Shown; ++I)
        Lines.append(FLines[I].Text);
    return Lines;
}

// Text mode counts a column per byte and takes a tab to the next stop, so a tab at column 3 leads
// to 8. Hex mode gives the column of the byte's digits.
int TPagedTextView::ColumnOf(const TLine &Line, qint64 Offset) const
{
    if (FHex)
        return HexColumn(int(Offset - Line.Start));
    QByteArray Bytes;
    FFile->Read(Line.Start, Offset - Line.Start, Bytes);
    int Column = 0;
    for (char C : Bytes)
        Column =
            C == '\t' ? (Column / TViewerLines::TabSize + 1) * TViewerLines::TabSize : Column + 1;
    return Column;
}

// The reverse of ColumnOf. In hex a column between two bytes belongs to the one before it: column
// 15 is still byte 1, which starts at 13.
qint64 TPagedTextView::OffsetAt(const TLine &Line, int Column) const
{
    if (FHex) {
        int Index = 0;
        if (Column >= HexTextColumn)
            Index = Column - HexTextColumn;
        else
            while (Index + 1 < TViewerLines::HexBytes && HexColumn(Index + 1) <= Column)
                ++Index;
        // A click past a short last line gives its last byte; on an empty line the inner max keeps
        // the result at Start.
        return std::min(Line.Start + Index, std::max(Line.Start, Line.End - 1));
    }
    QByteArray Bytes;
    FFile->Read(Line.Start, Line.End - Line.Start, Bytes);
    int At = 0;
    qint64 Offset = Line.Start;
    for (char C : Bytes) {
        if (C == '\n' || C == '\r')
            break;
        const int Next =
            C == '\t' ? (At / TViewerLines::TabSize + 1) * TViewerLines::TabSize : At + 1;
        // A column inside a tab gives the tab's own offset, and one beyond the text gives the line
        // break.
        if (Next > Column)
            break;
        At = Next;
        ++Offset;
    }
    return Offset;
}

// Drops the selection and, unlike Select, leaves the view where it is.
void TPagedTextView::SetCaret(qint64 Offset)
{
    FCaret = FSelStart = FSelEnd = std::clamp<qint64>(Offset, 0, Size());
    viewport()->update();
    Q_EMIT CaretMoved(FCaret);
}

void TPagedTextView::Select(qint64 Start, qint64 End)
{
    FSelStart = std::clamp<qint64>(std::min(Start, End), 0, Size());
    FSelEnd = std::clamp<qint64>(std::max(Start, End), 0, Size());
    FCaret = FSelStart;
    // Looks at whole lines only; a match on the cut-off last row counts as not shown.
    const bool Shown = !FLines.isEmpty() && FCaret >= FLines.first().Start &&
                       FCaret < FLines[std::min<qsizetype>(FLines.size(), PageLines()) - 1].End;
    // Puts the match a third of a page down, so that lines before it are seen too.
    if (!Shown)
        FTop = StepLines(LineStart(FCaret), -(PageLines() / 3));
    Rebuild();
    Q_EMIT CaretMoved(FCaret);
}

QString TPagedTextView::SelectedText() const
{
    if (!FFile || FSelEnd <= FSelStart)
        return {};
    QByteArray Bytes;
    // Limits the text to the first 16 MiB of a larger selection.
    FFile->Read(FSelStart, std::min<qint64>(FSelEnd - FSelStart, 16 * 1024 * 1024), Bytes);
    return platform::oemToUnicode(Bytes);
}

void TPagedTextView::CopySelection() const
{
    const QString Text = SelectedText();
    if (!Text.isEmpty())
        QGuiApplication::clipboard()->setText(Text);
}

void TPagedTextView::paintEvent(QPaintEvent *)
{
    QPainter P(viewport());
    const QFontMetrics M = fontMetrics();
    // Columns at the font's true advance, so that highlights stay on their characters at any
    // scale.
    const int H = M.height();
    const qreal W = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('0'));
    const qreal X0 = 2 - horizontalScrollBar()->value() * W;
    const QPalette &Pal = palette();
    for (int I = 0; I < FLines.size(); ++I) {
        const TLine &L = FLines[I];
        const int Y = I * H;
        const qint64 From = std::max(FSelStart, L.Start), To = std::min(FSelEnd, L.End);
        if (From < To) {
            const int C0 = ColumnOf(L, From);
            // In hex the highlight ends after the two digits of the last byte, not at the next
            // byte's column: bytes 0 to 3 cover columns 10 to 20.
            const int C1 = FHex ? ColumnOf(L, To - 1) + 2 : ColumnOf(L, To);
            P.fillRect(QRectF(X0 + C0 * W, Y, std::max(1, C1 - C0) * W, H), Pal.highlight());
        }
        P.setPen(Pal.color(QPalette::Text));
        P.drawText(QPointF(X0, Y + M.ascent()), L.Text);
        if (From < To) {
            // The selected characters again over the highlight, in its text colour.
            const int C0 = ColumnOf(L, From);
            const int C1 = FHex ? ColumnOf(L, To - 1) + 2 : ColumnOf(L, To);
            P.save();
            P.setClipRect(QRectF(X0 + C0 * W, Y, std::max(1, C1 - C0) * W, H));
            P.setPen(Pal.color(QPalette::HighlightedText));
            P.drawText(QPointF(X0, Y + M.ascent()), L.Text);
            P.restore();
        }
        const bool LastLine = I + 1 == FLines.size();
        // An offset equal to End belongs to the next row, so only the last row draws it; that is
        // how a caret at the end of the file is seen.
        if (hasFocus() && FCaret >= L.Start && (FCaret < L.End || (LastLine && FCaret == L.End)))
            P.fillRect(QRectF(X0 + ColumnOf(L, FCaret) * W, Y, 2, H), Pal.color(QPalette::Text));
    }
    if (!FFile) {
        P.setPen(Pal.color(QPalette::PlaceholderText));
        P.drawText(viewport()->rect().adjusted(4, 4, -4, -4), Qt::AlignLeft | Qt::AlignTop,
                   tr("No file is open."));
    }
}

void TPagedTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    Rebuild();
}

void TPagedTextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Rebuild();
}

void TPagedTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        return;
    }
    const bool Ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Down:
        ScrollLines(1);
        break;
    case Qt::Key_Up:
        ScrollLines(-1);
        break;
    case Qt::Key_PageDown:
        ScrollLines(PageLines() - 1);
        break;
    case Qt::Key_PageUp:
        ScrollLines(-(PageLines() - 1));
        break;
    case Qt::Key_Home:
        if (Ctrl)
            ScrollToOffset(0);
        else
            horizontalScrollBar()->setValue(0);
        break;
    case Qt::Key_End:
        // The size need not be a hex line start, but ScrollToOffset aligns the result: size 100
        // and a page of 3 give 68, then 64, and the rows 64, 80 and 96 reach the end.
        if (Ctrl)
            ScrollToOffset(StepLines(Size(), -(PageLines() - 1)));
        else
            horizontalScrollBar()->setValue(horizontalScrollBar()->maximum());
        break;
    case Qt::Key_Left:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void TPagedTextView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || FLines.isEmpty())
        return QAbstractScrollArea::mousePressEvent(event);
    const QFontMetrics M = fontMetrics();
    // A click below the last line counts as one on it.
    const int Row = std::clamp(int(event->position().y()) / M.height(), 0, int(FLines.size()) - 1);
    // The 2 is the left margin paintEvent draws with.
    const int Column = (int(event->position().x()) - 2) / M.horizontalAdvance('0') +
                       horizontalScrollBar()->value();
    const qint64 At = OffsetAt(FLines[Row], std::max(0, Column));
    if (event->modifiers() & Qt::ShiftModifier) {
        // The anchor is the end away from the caret: with 10 to 20 selected and the caret at 10,
        // Shift+click at 25 selects 20 to 25.
        const qint64 Anchor = FCaret == FSelStart ? FSelEnd : FSelStart;
        FSelStart = std::min(Anchor, At);
        FSelEnd = std::max(Anchor, At);
        FCaret = At;
        viewport()->update();
        Q_EMIT CaretMoved(FCaret);
    } else {
        SetCaret(At);
    }
}

void TPagedTextView::wheelEvent(QWheelEvent *event)
{
    const int Steps = event->angleDelta().y() / 40; // three lines a notch
    if (Steps)
        ScrollLines(-Steps);
    event->accept();
}

void TPagedTextView::StartFind(const QByteArray &Needle, bool Backward, bool CaseSensitive,
                               bool Global)
{
    // A search still running reports itself as stopped before the new one fills FFind.
    StopFind();
    if (!FFile || Needle.isEmpty()) {
        Q_EMIT FindFinished(false, false, false);
        return;
    }
    FFind.Needle = Needle;
    FFind.Backward = Backward;
    FFind.CaseSensitive = CaseSensitive;
    // Going on from a match: forward from its second byte, backward from its start.
    if (Global)
        FFind.From = Backward ? Size() : 0;
    else if (FSelEnd > FSelStart)
        FFind.From = Backward ? FSelStart : FSelStart + 1;
    else
        FFind.From = FCaret;
    FFind.Next = FFind.From;
    // There is no wrapping round: the search ends at the file's edge in its direction.
    FFind.Limit = Backward ? 0 : Size();
    Q_EMIT FindProgress(0);
    FFindTimer->start();
}

bool TPagedTextView::Finding() const
{
    return FFindTimer->isActive();
}

void TPagedTextView::StopFind()
{
    if (FFindTimer->isActive())
        EndFind(-1, true, false);
}

void TPagedTextView::FindStep()
{
    const qint64 Found = TViewerLines::FindWithin(*FFile, FFind.Needle, FFind.Next, FFind.Backward,
                                                  FFind.CaseSensitive, FindSlice);
    if (Found >= 0)
        return EndFind(Found, false, false);
    if (FFile->Failed())
        return EndFind(-1, false, true);
    // Moves on by one slice but never past Limit, which makes the equality test below a reliable
    // end.
    FFind.Next = FFind.Backward ? std::max(FFind.Limit, FFind.Next - FindSlice)
                                : std::min(FFind.Limit, FFind.Next + FindSlice);
    if (FFind.Next == FFind.Limit)
        return EndFind(-1, false, false);
    const qint64 Whole = std::max<qint64>(1, std::abs(FFind.Limit - FFind.From));
    // Measured from the starting point in either direction: 3 MiB done of 10 MiB is 30.
    Q_EMIT FindProgress(int(std::abs(FFind.Next - FFind.From) * 100 / Whole));
}

void TPagedTextView::EndFind(qint64 Found, bool Stopped, bool Failed)
{
    // The timer stops before any signal goes out, so a slot sees Finding() false and may start the
    // next search. The match is selected before FindFinished is emitted.
    FFindTimer->stop();
    if (Found >= 0)
        Select(Found, Found + FFind.Needle.size());
    Q_EMIT FindFinished(Found >= 0, Stopped, Failed);
}

} // namespace filemgr

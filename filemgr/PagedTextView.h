#pragma once
// The paged text and hex view of the file viewer (`TPagedTextView`): a file of any size shown a
// screen at a time from a cache of 32 pages, never read whole. The vertical scroll bar stands
// for byte offsets (scaled down for files beyond its range); a text line is found from the
// offset the bar points at, a hex line is 16 bytes. Tabs of 8, control characters shown as
// blanks (dots in the hex column). A caret and a selection of bytes (a click, Shift+click,
// Ctrl+C copies); Find runs a slice at a time from the event loop, with its progress, and can be
// stopped. Main thread only.

#include "filemgr/ViewerSource.h"

#include <QtWidgets/QAbstractScrollArea>
#include <memory>

class QTimer;

namespace filemgr {

class TPagedTextView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    // Bytes one slice of a search looks at before it lets the window paint.
    static constexpr qint64 FindSlice = 1024 * 1024;

    explicit TPagedTextView(QWidget *parent = nullptr);
    ~TPagedTextView() override;

    // Shows Source from its top (a search running is stopped); Close shows nothing.
    void Open(std::unique_ptr<TViewerSource> Source);
    void Close();
    bool IsOpen() const { return FFile != nullptr; }
    TViewerSource *Source() const { return FSource.get(); }
    qint64 Size() const;

    void SetHexMode(bool Hex);
    bool HexMode() const { return FHex; }

    // The offset of the first line shown; making the line that holds Offset the first.
    qint64 TopOffset() const { return FTop; }
    void ScrollToOffset(qint64 Offset);
    // Scrolls by whole lines (negative: up).
    void ScrollLines(int Count);
    // The lines the window shows now, as drawn.
    QStringList VisibleLines() const;
    int PageLines() const;

    qint64 CaretOffset() const { return FCaret; }
    void SetCaret(qint64 Offset);
    // The bytes [Start, End) selected, the caret at Start; shown when off screen.
    void Select(qint64 Start, qint64 End);
    qint64 SelectionStart() const { return FSelStart; }
    qint64 SelectionEnd() const { return FSelEnd; }
    QString SelectedText() const;
    void CopySelection() const;

    // Looks for Needle (bytes in the server's code page) from the caret, or from the top (the
    // end backward) when Global; FindFinished reports the end, a match selected.
    void StartFind(const QByteArray &Needle, bool Backward, bool CaseSensitive, bool Global);
    void StopFind();
    bool Finding() const;

Q_SIGNALS:
    void FindProgress(int Percent);
    // Found: a match is selected; Stopped: the user stopped it; Failed: a read failed.
    void FindFinished(bool Found, bool Stopped, bool Failed);
    // The caret went to Offset (a click, a match selected, a new file at its top).
    void CaretMoved(qint64 Offset);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct TLine
    {
        qint64 Start = 0, End = 0; // the bytes the line shows
        QString Text;
    };
    void Rebuild();
    void SyncScrollBar();
    void OnScrollValue(int Value);
    void OnScrollAction(int Action);
    qint64 LineStart(qint64 Offset) const;
    qint64 NextLine(qint64 Start) const;
    qint64 PrevLine(qint64 Start) const;
    qint64 StepLines(qint64 Top, int Count) const;
    // The column Offset is drawn at on its line, and the offset under a column.
    int ColumnOf(const TLine &Line, qint64 Offset) const;
    qint64 OffsetAt(const TLine &Line, int Column) const;
    void FindStep();
    void EndFind(qint64 Found, bool Stopped, bool Failed);

    std::unique_ptr<TViewerSource> FSource;
    std::unique_ptr<TPagedFile> FFile;
    bool FHex = false;
    qint64 FTop = 0;
    qint64 FScale = 1; // bytes per step of the scroll bar
    qint64 FPendingTop = -1;
    bool FSyncing = false;
    QList<TLine> FLines;
    qint64 FCaret = 0, FSelStart = 0, FSelEnd = 0;

    struct TFind
    {
        QByteArray Needle;
        bool Backward = false, CaseSensitive = false;
        qint64 From = 0, Next = 0, Limit = 0;
    } FFind;
    QTimer *FFindTimer;
};

} // namespace filemgr

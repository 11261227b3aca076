#pragma once
// Trustee rights as eight letter cells R W C E M F A S: the list of a path's trustees, each row
// toggled with the mouse or with Alt and a letter and written to the server at once
// (TNWRightsList), and a strip of the same cells holding one rights mask (TNWRightsButtons).
// Main thread only.

#include "nw/NWRightsModel.h"

#include <QtCore/QPointer>
#include <QtGui/QIcon>
#include <QtWidgets/QListView>
#include <QtWidgets/QWidget>

namespace nw {

class TNWConnRefBox;

// How a cell looks: in the list, in the strip, or the strip's alternate look (granted in green,
// not granted struck through in red).
enum class TRightsCellStyle { List, Buttons, Alternate };
// A cell's state under the mouse.
enum TRightsCellState { csNormal = 0, csPressed = 1, csHot = 2 };
void DrawRightsCell(QPainter &Painter, const QRect &Rect, TRightsCellStyle Style, int State,
                    bool Granted, int Cell, const QPalette &Palette, const QFont &Font);
// The size of a cell for a font, measured in bold: a "W" and the height of a line, plus Pad.
QSize RightsCellSize(const QFont &Font, int Pad);

class TNWRightsList : public QListView
{
    Q_OBJECT
public:
    explicit TNWRightsList(QWidget *parent = nullptr);
    ~TNWRightsList() override;

    // The object pictures by kind; the path line uses PathImageParent and PathImageEdited.
    void SetImages(const QList<QIcon> &Images);
    const QList<QIcon> &Images() const { return FImages; }
    // The server chooser whose connection is used; without one nothing is read.
    void SetConnections(TNWConnRefBox *Box);
    int ColumnWidth() const { return FGeometry.ColumnWidth; }
    void SetColumnWidth(int Width);

    // Empties the list and reads Path's trustees (with WithParents those of its parents too)
    // behind the wait cursor; a scan failure raises with the rows read so far.
    void LoadPath(const QByteArray &Path, bool Editable, bool WithParents);
    // Deletes the selected rows' assignments; a failure raises, and rows deleted before it
    // stay deleted. The row at the old current index, or the last one, becomes current.
    void DeleteSelected();
    void Clear();

    TNWRightsModel &Model() { return FModel; }
    const TRightsCellGeometry &Geometry() const { return FGeometry; }
    QList<int> SelectedRows() const;
    // The cell under the mouse: row, cell 1..8 and its state; -1, 0 when there is none.
    int HotRow() const { return FHotRow; }
    int HotCell() const { return FHotCell; }
    int HotState() const { return FHotState; }
    // Where a cell of a row is on the viewport, scrolling included.
    QRect CellRect(int Row, int Cell) const;

protected:
    bool event(QEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    class TDelegate;
    friend class TDelegate;

    // The row and cell at a viewport point; cell 0 when the point is on no cell.
    std::pair<int, int> HitTest(const QPoint &Point) const;
    bool InCellsArea(const QPoint &Point) const;
    void SetHot(int Row, int Cell, int State);
    void Measure();
    void Toggle(int Row, int Cell);

    TNWRightsModel FModel;
    TDelegate *FDelegate = nullptr;
    QList<QIcon> FImages;
    QPointer<TNWConnRefBox> FConnections;
    TRightsCellGeometry FGeometry;
    int FHotRow = -1;
    int FHotCell = 0;
    int FHotState = csNormal;
    bool FPressed = false;
};

class TNWRightsButtons : public QWidget
{
    Q_OBJECT
public:
    explicit TNWRightsButtons(QWidget *parent = nullptr);

    std::uint16_t Rights() const { return FRights; }
    void SetRights(std::uint16_t Rights);
    bool AlternateDisplay() const { return FAlternateDisplay; }
    void SetAlternateDisplay(bool Alternate);
    QSize CellSize() const { return FCellSize; }
    int HotCell() const { return FHotCell; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // After a click on a cell changed Rights.
    void Click();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    int CellAt(const QPoint &Point) const;
    void SetHot(int Cell, int State);
    void Measure();

    std::uint16_t FRights = 0;
    bool FAlternateDisplay = false;
    QSize FCellSize{17, 17};
    int FHotCell = 0;
    int FHotState = csNormal;
    bool FPressed = false;
};

} // namespace nw

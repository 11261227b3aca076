#pragma once
// Trustee rights as eight letter cells: the cells' letters and masks, the geometry of a row's
// cells (pure, so that hit testing is the same for painting, mouse and tests), what a toggle
// writes, and the rows of the rights list as an item model that reads a path's trustees and
// writes every change to the server at once. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QRect>
#include <array>
#include <cstdint>
#include <functional>

namespace nw {

// Cells 1..8 in display order; a cell is granted when every bit of its mask is set.
constexpr char RightsLetters[] = "RWCEMFAS";
constexpr int RightsCellCount = 8;
constexpr std::array<std::uint16_t, RightsCellCount> RightsMasks = {0x0001, 0x0002, 0x0008, 0x0010,
                                                                    0x0080, 0x0040, 0x0020, 0x0100};
std::uint16_t RightsCellMask(int Cell);
bool RightsCellGranted(std::uint16_t Rights, int Cell);
// The cell of a letter of RightsLetters in either case; 0 for any other character.
int RightsCellOfLetter(QChar Letter);

// Pictures of the path line: a parent's assignment, the edited path's.
constexpr int PathImageParent = 14;
constexpr int PathImageEdited = 15;

// Where a row's cells lie, in content coordinates (before horizontal scrolling) relative to the
// row's top left.
struct TRightsCellGeometry
{
    int CellWidth = 17;
    int CellHeight = 17;
    int ColumnWidth = 200; // the name column before the cells
};
QRect RightsCellRect(const TRightsCellGeometry &Geometry, int Cell);
// The cell 1..8 whose rectangle holds the point; 0 for none.
int RightsCellAt(const TRightsCellGeometry &Geometry, const QPoint &Point);
// Whether a press at x belongs to the cells (from cell 1's left to where a ninth would start)
// rather than to the list's own selection.
bool InRightsCellsArea(const TRightsCellGeometry &Geometry, int X);
// The width a row needs: nine cell widths after the name column.
int RightsListExtent(const TRightsCellGeometry &Geometry);
// The strip's cells start three pixels in; its size holds eight cells and their gaps.
QRect RightsButtonRect(int CellWidth, int CellHeight, int Cell);
QSize RightsButtonsSize(int CellWidth, int CellHeight);

// One rights word to write to one row.
struct TRightsWrite
{
    int Row = 0;
    std::uint16_t Rights = 0;
    bool operator==(const TRightsWrite &) const = default;
};
// A click on Cell of Row. Among several selected rows that hold Row, every selected row gets
// Row's rights with the cell flipped, so that the rows end alike; otherwise Row alone flips.
QList<TRightsWrite> ToggleCellWrites(const QList<std::uint16_t> &Rights, const QList<int> &Selected,
                                     int Row, int Cell);
// Alt and a letter: every selected row flips the cell in its own word.
QList<TRightsWrite> ToggleLetterWrites(const QList<std::uint16_t> &Rights,
                                       const QList<int> &Selected, int Cell);

// One trustee row.
struct TNWRightItem
{
    nwc::ObjectId ObjectID = 0;
    int ImageIndex = -1;   // the object's kind
    bool Editable = false; // assigned on the edited path, not on a parent
    QByteArray Path;       // where the assignment is, OEM
    std::uint16_t Rights = 0;
    QByteArray Name; // the trustee's name as the server gives it, OEM
};

// The rows of the rights list. The display text is the name; the item is under ItemRole.
class TNWRightsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RightsRole = Qt::UserRole + 1, ImageRole, EditableRole, PathRole, ObjectIdRole };

    explicit TNWRightsModel(QObject *parent = nullptr);

    // Where the connection comes from; without a source the list works on -1, which opens
    // nothing.
    void SetConnRefSource(std::function<nwc::ConnRef()> Source);
    nwc::ConnRef ConnRef() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const TNWRightItem &Item(int Row) const { return FItems.at(Row); }
    int Count() const { return int(FItems.size()); }
    bool ShowPaths() const { return FShowPaths; }

    void Clear();
    // The trustees of Path, then with WithParents those of every parent up to the volume root,
    // not editable. A scan failure raises and keeps the rows read so far.
    void LoadPath(const QByteArray &Path, bool Editable, bool WithParents);
    void LoadTrustees(const QByteArray &Path, bool Editable);
    // Writes Rights to the row's assignment; a failure is shown and the row keeps its rights.
    bool SetRights(int Row, std::uint16_t Rights);
    // The rows each write reached; the others keep their rights.
    QList<int> Apply(const QList<TRightsWrite> &Writes);
    // Deletes the assignments of Rows, in order. A failure raises and stops there: the rows
    // deleted before stay deleted. Answers the row that is current afterwards: Current, or the
    // last row when fewer are left, or -1 when none is.
    int DeleteSelected(QList<int> Rows, int Current);

Q_SIGNALS:
    void ShowPathsChanged();

private:
    std::function<nwc::ConnRef()> FConnRefSource;
    QList<TNWRightItem> FItems;
    bool FShowPaths = false;
};

// The current row once rows went: the old one, or the last row when fewer are left, or -1.
int CurrentAfterDelete(int Current, int Count);

} // namespace nw

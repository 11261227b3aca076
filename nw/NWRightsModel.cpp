/*
 * Turns clicks and letters on rights cells into whole rights words and carries them to the server.
 * Hit testing goes through the same rectangles that RightsCellRect gives out, and the toggle
 * functions only work out lists of writes, which Apply hands to SetRights one by one.
 * TNWRightsModel keeps the rows: LoadPath fills them through LoadTrustees, while SetRights and
 * DeleteSelected change the server first and the row only once that has succeeded. The connection
 * is asked of its source anew for each server call, so the source has to be set before a path is
 * loaded.
 */
#include "nw/NWRightsModel.h"

#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uVol.h"

#include <algorithm>

namespace nw {

// A cell outside 1..8 has the mask 0, which the toggle functions take as nothing to write.
std::uint16_t RightsCellMask(int Cell)
{
    return Cell >= 1 && Cell <= RightsCellCount ? RightsMasks[std::size_t(Cell - 1)] : 0;
}

bool RightsCellGranted(std::uint16_t Rights, int Cell)
{
    const std::uint16_t mask = RightsCellMask(Cell);
    // Without the test for 0 an invalid cell would count as granted, because no bits are missing
    // from an empty mask.
    return mask != 0 && (Rights & mask) == mask;
}

int RightsCellOfLetter(QChar Letter)
{
    const char upper = char(Letter.toUpper().unicode());
    for (int cell = 1; cell <= RightsCellCount; ++cell)
        if (RightsLetters[cell - 1] == upper)
            return cell;
    return 0;
}

QRect RightsCellRect(const TRightsCellGeometry &Geometry, int Cell)
{
    // With the default geometry cell 1 starts at 203 and each further cell 20 pixels on, so cell 8
    // starts at 343. Cell is not checked: InRightsCellsArea asks for a ninth to get the right
    // edge, 363.
    return {Geometry.ColumnWidth + 3 + (Geometry.CellWidth + 3) * (Cell - 1), 1, Geometry.CellWidth,
            Geometry.CellHeight};
}

int RightsCellAt(const TRightsCellGeometry &Geometry, const QPoint &Point)
{
    // The three-pixel gaps between cells and the pixel row above them belong to no cell and give
    // 0.
    for (int cell = 1; cell <= RightsCellCount; ++cell)
        if (RightsCellRect(Geometry, cell).contains(Point))
            return cell;
    return 0;
}

bool InRightsCellsArea(const TRightsCellGeometry &Geometry, int X)
{
    // Unlike RightsCellAt this counts the gaps too, so a press between two cells still belongs to
    // the cells.
    return X >= RightsCellRect(Geometry, 1).left() &&
           X < RightsCellRect(Geometry, RightsCellCount + 1).left();
}

int RightsListExtent(const TRightsCellGeometry &Geometry)
{
    return 9 * Geometry.CellWidth + Geometry.ColumnWidth + 5;
}

QRect RightsButtonRect(int CellWidth, int CellHeight, int Cell)
{
    return {3 + (CellWidth + 3) * (Cell - 1), 1, CellWidth, CellHeight};
}

QSize RightsButtonsSize(int CellWidth, int CellHeight)
{
    return {9 * CellWidth + 9, CellHeight + 3};
}

QList<TRightsWrite> ToggleCellWrites(const QList<std::uint16_t> &Rights, const QList<int> &Selected,
                                     int Row, int Cell)
{
    const std::uint16_t mask = RightsCellMask(Cell);
    if (mask == 0 || Row < 0 || Row >= Rights.size())
        return {};
    if (Selected.size() > 1 && Selected.contains(Row)) {
        // The clicked row decides for all: with rights 0x0003 and 0x0001 selected, a click on cell
        // 2 (mask 0x0002) of the first writes 0x0001 to both. The selected rows are not checked
        // against the list here; SetRights turns down those outside it.
        const auto rights = std::uint16_t(Rights.at(Row) ^ mask);
        QList<TRightsWrite> writes;
        for (int row : Selected)
            writes.append({row, rights});
        return writes;
    }
    return {{Row, std::uint16_t(Rights.at(Row) ^ mask)}};
}

QList<TRightsWrite> ToggleLetterWrites(const QList<std::uint16_t> &Rights,
                                       const QList<int> &Selected, int Cell)
{
    const std::uint16_t mask = RightsCellMask(Cell);
    QList<TRightsWrite> writes;
    if (mask == 0)
        return writes;
    // Each row flips its own word, so 0x0003 and 0x0001 with cell 2 become 0x0001 and 0x0003:
    // mixed rows stay mixed.
    for (int row : Selected)
        if (row >= 0 && row < Rights.size())
            writes.append({row, std::uint16_t(Rights.at(row) ^ mask)});
    return writes;
}

TNWRightsModel::TNWRightsModel(QObject *parent) : QAbstractListModel(parent) {}

void TNWRightsModel::SetConnRefSource(std::function<nwc::ConnRef()> Source)
{
    FConnRefSource = std::move(Source);
}

nwc::ConnRef TNWRightsModel::ConnRef() const
{
    return FConnRefSource ? FConnRefSource() : nwc::ConnRef(-1);
}

int TNWRightsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FItems.size());
}

QVariant TNWRightsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= FItems.size())
        return {};
    const TNWRightItem &item = FItems.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return OemToAnsiStr(item.Name);
    case RightsRole:
        return int(item.Rights);
    case ImageRole:
        return item.ImageIndex;
    case EditableRole:
        return item.Editable;
    case PathRole:
        return OemToAnsiStr(item.Path);
    case ObjectIdRole:
        return qulonglong(item.ObjectID);
    default:
        return {};
    }
}

void TNWRightsModel::Clear()
{
    beginResetModel();
    FItems.clear();
    endResetModel();
}

void TNWRightsModel::LoadPath(const QByteArray &Path, bool Editable, bool WithParents)
{
    Clear();
    LoadTrustees(Path, Editable);
    // The climb ends when ExtractParentDir gives an empty path. Parents' rows are appended after
    // those of Path itself.
    if (WithParents)
        for (QByteArray parent = ExtractParentDir(Path); !parent.isEmpty();
             parent = ExtractParentDir(parent))
            LoadTrustees(parent, false);
    if (FShowPaths != WithParents) {
        FShowPaths = WithParents;
        // Rows change height with the path line.
        beginResetModel();
        endResetModel();
        Q_EMIT ShowPathsChanged();
    }
}

void TNWRightsModel::LoadTrustees(const QByteArray &Path, bool Editable)
{
    TTrusteeList list;
    // Shared by the normal and the failing way out. An empty list must not reach beginInsertRows,
    // whose last row would then lie before its first; two trustees after three rows are announced
    // as 3..4.
    const auto append = [&] {
        if (list.isEmpty())
            return;
        beginInsertRows({}, Count(), Count() + int(list.size()) - 1);
        for (const TTrusteeItem &trustee : std::as_const(list))
            FItems.append({trustee.Object.ObjectID, trustee.Object.ObjectKind, Editable, Path,
                           std::uint16_t(trustee.Object.Rights), trustee.Name});
        endInsertRows();
    };
    try {
        GetTrusteeList(ConnRef(), Path, list);
    } catch (...) {
        // The scan may have filled part of the list before it failed; those trustees become rows
        // before the exception goes on to the caller.
        append();
        throw;
    }
    append();
}

bool TNWRightsModel::SetRights(int Row, std::uint16_t Rights)
{
    if (Row < 0 || Row >= Count())
        return false;
    TNWRightItem &item = FItems[Row];
    try {
        SetTrusteeRights(ConnRef(), item.Path, item.ObjectID, Rights);
    } catch (const std::exception &e) {
        DisplayException(e);
        return false;
    }
    // Reached only after the server took the rights, so the row never shows a word that was
    // refused.
    item.Rights = Rights;
    Q_EMIT dataChanged(index(Row), index(Row), {RightsRole});
    return true;
}

QList<int> TNWRightsModel::Apply(const QList<TRightsWrite> &Writes)
{
    QList<int> written;
    // A write that fails does not stop those after it.
    for (const TRightsWrite &write : Writes)
        if (SetRights(write.Row, write.Rights))
            written.append(write.Row);
    return written;
}

int TNWRightsModel::DeleteSelected(QList<int> Rows, int Current)
{
    // Each deletion moves the rows after it up by one.
    std::sort(Rows.begin(), Rows.end());
    // A row named twice would otherwise delete its successor as well, which has moved up into its
    // place.
    Rows.erase(std::unique(Rows.begin(), Rows.end()), Rows.end());
    int deleted = 0;
    for (int row : std::as_const(Rows)) {
        // Rows 1 and 3 are deleted at 1 and then at 2. This holds only because the rows are sorted
        // ascending.
        const int at = row - deleted;
        if (at < 0 || at >= Count())
            continue;
        const TNWRightItem &item = FItems.at(at);
        // The server goes first: if this raises, the row is still in the list. The item reference
        // must not be used after removeAt.
        DeleteTrustee(ConnRef(), item.Path, item.ObjectID);
        beginRemoveRows({}, at, at);
        FItems.removeAt(at);
        endRemoveRows();
        ++deleted;
    }
    return CurrentAfterDelete(Current, Count());
}

int CurrentAfterDelete(int Current, int Count)
{
    // An empty list is answered first because std::clamp needs a lower bound no greater than the
    // upper. Current 5 with three rows left gives 2.
    return Count == 0 ? -1 : std::clamp(Current, 0, Count - 1);
}

} // namespace nw

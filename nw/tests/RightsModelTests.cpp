// The rights list's rows and decisions: the cells and their masks, what a toggle writes, the
// cells' geometry under scrolling, and on a lab world the reading of a path with its parents,
// the end of a scan, refused writes and deleting selected rows.
#include "LibraryWorld.h"
#include "nw/NWRightsModel.h"
#include "nw/UConn.h"
#include "nw/uNWError.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// The masks do not rise with the cells: M, F and A stand at cells 5, 6 and 7 with 0x80, 0x40 and
// 0x20. A mask therefore has to be looked up and cannot be had by shifting a bit by the cell
// number.
TEST(RightsCells, LettersAndMasksFollowTheCellOrder)
{
    const struct
    {
        char letter;
        std::uint16_t mask;
    } cells[] = {{'R', 0x0001}, {'W', 0x0002}, {'C', 0x0008}, {'E', 0x0010},
                 {'M', 0x0080}, {'F', 0x0040}, {'A', 0x0020}, {'S', 0x0100}};
    // Cells count from 1, so the letter of cell 1 is at index 0; number 0 stays free to mean no
    // cell.
    for (int cell = 1; cell <= RightsCellCount; ++cell) {
        SCOPED_TRACE(cell);
        EXPECT_EQ(RightsLetters[cell - 1], cells[cell - 1].letter);
        EXPECT_EQ(RightsCellMask(cell), cells[cell - 1].mask);
        EXPECT_EQ(RightsCellOfLetter(QChar(cells[cell - 1].letter)), cell);
        EXPECT_EQ(RightsCellOfLetter(QChar(cells[cell - 1].letter).toLower()), cell);
        EXPECT_TRUE(RightsCellGranted(cells[cell - 1].mask, cell));
        // The complement sets each bit except the cell's own, for cell 1 0xFFFE, so a test that
        // looked at a neighbouring bit would fail here.
        EXPECT_FALSE(RightsCellGranted(std::uint16_t(~cells[cell - 1].mask), cell));
    }
    // An unknown letter gives cell 0, and numbers outside 1 to 8 give an empty mask, so flipping
    // with such a mask would change no right.
    EXPECT_EQ(RightsCellOfLetter(QChar('X')), 0);
    EXPECT_EQ(RightsCellMask(0), 0);
    EXPECT_EQ(RightsCellMask(9), 0);
}

// A click computes one new word from the clicked row and hands it to the whole selection, provided
// that row is selected. A letter key flips the bit in each selected row separately. The expected
// writes are pairs of row and complete new word, not of row and changed bit.
TEST(RightsCells, ToggleWritesFollowTheClickedRowOrEachRowsOwnWord)
{
    // Row 1 holds 0x0003, so clicking R there gives 0x0002, and rows 0 and 2 take that word
    // although they held 0x0001 and 0x0000. Row 3 is 0x00FF and loses W, 0x0002, which leaves
    // 0x00FD.
    const QList<std::uint16_t> rights = {0x0001, 0x0003, 0x0000, 0x00FF};
    const struct
    {
        const char *what;
        QList<int> selected;
        int row;
        int cell;
        QList<TRightsWrite> writes;
    } clicks[] = {
        {"a single row flips its own bit", {0}, 0, 1, {{0, 0x0000}}},
        {"M is 0x80", {}, 2, 5, {{2, 0x0080}}},
        {"A is 0x20", {2}, 2, 7, {{2, 0x0020}}},
        {"selected rows all take the clicked row's word",
         {0, 1, 2},
         1,
         1,
         {{0, 0x0002}, {1, 0x0002}, {2, 0x0002}}},
        {"an unselected row changes alone", {0, 1}, 3, 2, {{3, 0x00FD}}},
        {"no cell writes nothing", {0, 1}, 1, 0, {}},
    };
    for (const auto &c : clicks)
        EXPECT_EQ(ToggleCellWrites(rights, c.selected, c.row, c.cell), c.writes) << c.what;

    // The same bit goes both ways here: 0x0001 becomes 0x0000, 0x0003 becomes 0x0002 and 0x0000
    // becomes 0x0001.
    EXPECT_EQ(ToggleLetterWrites(rights, {0, 1, 2}, 1),
              QList<TRightsWrite>({{0, 0x0000}, {1, 0x0002}, {2, 0x0001}}))
        << "Alt and a letter flips each selected row's own word";
    // A letter has no clicked row to fall back on, so an empty selection writes nothing, whereas a
    // click with an empty selection still writes its own row.
    EXPECT_EQ(ToggleLetterWrites(rights, {}, 1), QList<TRightsWrite>());
}

TEST(RightsCells, HitTestingTakesTheScrollOnce)
{
    // Cells are 20 wide and 22 high and follow a 200 wide text part. The first starts at 200 + 3 =
    // 203 and each next one 23 further, so cell 3 starts at 203 + 2 * 23 = 249.
    const TRightsCellGeometry geometry{20, 22, 200};
    EXPECT_EQ(RightsCellRect(geometry, 1), QRect(203, 1, 20, 22));
    EXPECT_EQ(RightsCellRect(geometry, 3), QRect(249, 1, 20, 22));
    EXPECT_EQ(RightsListExtent(geometry), 9 * 20 + 200 + 5);

    // The caller adds the horizontal scroll to the mouse x; the row's y is from its top.
    const struct
    {
        // Cell 1 covers x 203 to 222, and 223 to 225 is the gap before cell 2. Vertically a cell
        // covers y 1 to 22, so 0 and 23 miss. Cell 8 starts at 203 + 7 * 23 = 364, which puts x
        // 372 inside it. Mouse 100 with scroll 220 is x 320, inside cell 6, which starts at 318.
        int mouseX;
        int scroll;
        int y;
        int cell;
    } points[] = {
        {203, 0, 5, 1},   {202, 0, 5, 0},   {222, 0, 5, 1},   {223, 0, 5, 0},  {226, 0, 5, 2},
        {103, 100, 5, 1}, {3, 200, 5, 1},   {1, 201, 5, 0},   {372, 0, 22, 8}, {372, 0, 23, 0},
        {372, 0, 0, 0},   {100, 220, 1, 6}, {150, 220, 1, 8},
    };
    for (const auto &p : points)
        EXPECT_EQ(RightsCellAt(geometry, {p.mouseX + p.scroll, p.y}), p.cell)
            << p.mouseX << " scrolled " << p.scroll << " y " << p.y;

    EXPECT_FALSE(InRightsCellsArea(geometry, 202));
    EXPECT_TRUE(InRightsCellsArea(geometry, 225)) << "a gap between cells belongs to them";
    // The area ends after the gap behind cell 8: eight steps of 23 from 203 make 387 the first x
    // outside, though the cell itself ends at 383.
    EXPECT_TRUE(InRightsCellsArea(geometry, 203 + 8 * 23 - 1));
    EXPECT_FALSE(InRightsCellsArea(geometry, 203 + 8 * 23));

    // Buttons follow the same spacing without a text part: the second starts at 3 + 17 + 3 = 23.
    EXPECT_EQ(RightsButtonRect(17, 17, 2), QRect(23, 1, 17, 17));
    EXPECT_EQ(RightsButtonsSize(17, 17), QSize(162, 20));
}

TEST(RightsCells, TheCurrentRowAfterDeletingIsTheOldOneOrTheLastOrNone)
{
    // The arguments are the old row and the number of rows left. Row 4 of 3 is pulled back to the
    // last, 2; no row, -1, becomes 0 while rows remain; with none left the answer is -1.
    EXPECT_EQ(CurrentAfterDelete(1, 3), 1);
    EXPECT_EQ(CurrentAfterDelete(4, 3), 2);
    EXPECT_EQ(CurrentAfterDelete(-1, 3), 0);
    EXPECT_EQ(CurrentAfterDelete(0, 0), -1);
}

// FS1 with DATA:USERS\BOB; BOB is trustee of his folder, STAFF of USERS, [Public] of the root.
class RightsModelTest : public LibraryTest
{
protected:
    RightsModelTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
            .user("ORVEK", "CN=EVE.O=ORVEK", "pw")
            .group("ORVEK", "CN=STAFF.O=ORVEK")
            .server("FS1", 5, 0, "ORVEK")
            .volume({.server = "FS1", .name = "DATA"})
            .dir("FS1", "DATA:USERS\\BOB")
            .trustee("FS1", "DATA:USERS\\BOB", "CN=BOB.O=ORVEK", 0x00FB)
            .trustee("FS1", "DATA:USERS\\BOB", "CN=EVE.O=ORVEK", 0x0001)
            .trustee("FS1", "DATA:USERS", "CN=STAFF.O=ORVEK", 0x0041)
            .trustee("FS1", "DATA:", "[Public]", 0x0040);
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // The lambda reads the member each time it is asked, so the model follows fs1 and holds no
        // copy from this moment.
        model.SetConnRefSource([this] { return fs1; });
    }

    // Writes each row as one line, the rights as four hex digits padded with zeros, so a single
    // comparison covers order, name, path, rights and whether the row may be edited.
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < model.Count(); ++row) {
            const TNWRightItem &item = model.Item(row);
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(QString::fromLatin1(item.Name), QString::fromLatin1(item.Path))
                        .arg(item.Rights, 4, 16, QChar('0'))
                        .arg(item.Editable ? "edit" : "parent");
        }
        return rows;
    }
    // Asks the server's own trustee list and not the model, so a test can tell a real write from a
    // changed row. 0xFFFF means that no assignment exists, which differs from an assignment with
    // no rights, 0x0000.
    std::uint16_t ServerRights(const QString &path, const QString &object)
    {
        const nwc::ObjectId id = world.idOn("FS1", object);
        for (const lab::server::fs::Trustee &t : world.trustees("FS1", path))
            if (t.object == id)
                return t.rights;
        return 0xFFFF;
    }

    nwc::ConnRef fs1 = 0;
    TNWRightsModel model;
    QStringList shown;
    // Errors that are shown and not thrown land in the list of texts. Members are destroyed in
    // reverse order, so this goes before the list its lambda writes to.
    ScopedSet display{SetExceptionDisplay,
                      [this](const std::exception &e) { shown << QString::fromUtf8(e.what()); }};
};

TEST_F(RightsModelTest, LoadPathListsThePathFirstThenEachParentUpToTheRoot)
{
    model.LoadPath("DATA:USERS\\BOB", true, true);
    // The rows of the path itself come first and can be edited; those of USERS and then of the
    // root follow as parents.
    EXPECT_EQ(
        Rows(),
        QStringList({"BOB.ORVEK DATA:USERS\\BOB 00fb edit", "EVE.ORVEK DATA:USERS\\BOB 0001 edit",
                     "STAFF.ORVEK DATA:USERS 0041 parent", "[Public] DATA: 0040 parent"}));
    EXPECT_TRUE(model.ShowPaths());
    EXPECT_EQ(model.index(0).data(TNWRightsModel::PathRole).toString(), "DATA:USERS\\BOB");

    // A new load replaces the earlier rows, otherwise the parents from the first load would still
    // be listed.
    model.LoadPath("DATA:USERS\\BOB", true, false);
    EXPECT_EQ(Rows(), QStringList({"BOB.ORVEK DATA:USERS\\BOB 00fb edit",
                                   "EVE.ORVEK DATA:USERS\\BOB 0001 edit"}));
    EXPECT_FALSE(model.ShowPaths()) << "rows are one line high without parents";

    world.dir("FS1", "DATA:EMPTY");
    model.LoadPath("DATA:EMPTY", true, false);
    EXPECT_EQ(model.Count(), 0) << "no trustees, no rows and no error";
    EXPECT_TRUE(shown.isEmpty());

    TNWRightsModel unconnected;
    unconnected.LoadPath("DATA:USERS\\BOB", true, true);
    EXPECT_EQ(unconnected.Count(), 0) << "without a server box nothing opens and nothing is said";
}

TEST_F(RightsModelTest, TheScanSkipsWhatCannotBeNamedAndKeepsWhatItReadWhenItFails)
{
    // The failure hits the first id looked up, BOB's. His row is dropped and the scan goes on to
    // EVE without an error.
    world.calls().failOn("mapIdToName", nwc::cc::NdsNoSuchEntry);
    model.LoadPath("DATA:USERS\\BOB", true, false);
    EXPECT_EQ(Rows(), QStringList({"EVE.ORVEK DATA:USERS\\BOB 0001 edit"}));

    // Two batches on the edited path; the second fails.
    world.dir("FS1", "DATA:MANY");
    // 25 trustees are more than one batch holds, so the scan must ask the server again.
    for (int i = 1; i <= 25; ++i) {
        const QString user = QStringLiteral("CN=U%1.O=ORVEK").arg(i);
        world.user("ORVEK", user).trustee("FS1", "DATA:MANY", user, 1);
    }
    world.calls().failOn("scanTrustees", nwc::cc::IoError, 2);
    try {
        model.LoadPath("DATA:MANY", true, false);
        ADD_FAILURE() << "the failed scan passed as whole";
    } catch (const TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), nwc::cc::IoError);
        EXPECT_TRUE(
            e.Message().startsWith(QStringLiteral("Error reading trustee list \rDATA:MANY")))
            << e.Message().toStdString();
    }
    // The count is exactly one full batch, so the exception does not clear the rows that came
    // before it.
    EXPECT_EQ(model.Count(), nwc::TrusteesPerBatch) << "the rows read so far stay";
}

TEST_F(RightsModelTest, ARefusedWriteIsShownAndKeepsTheOldRightsWhileTheOthersGoOn)
{
    model.LoadPath("DATA:USERS\\BOB", true, true);
    world.calls().failOn("addTrustee", nwc::cc::AccessDenied, 2);
    // The clicked row 0 gives 0x00FB without W, 0x0002, which is 0x00F9, for all three rows. The
    // second write is refused, so the rows reported as written are 0 and 2.
    const QList<int> written =
        model.Apply(ToggleCellWrites({0x00FB, 0x0001, 0x0041}, {0, 1, 2}, 0, 2));
    EXPECT_EQ(written, QList<int>({0, 2}));
    EXPECT_EQ(model.Item(0).Rights, 0x00F9);
    EXPECT_EQ(model.Item(1).Rights, 0x0001) << "the refused row keeps its rights";
    EXPECT_EQ(model.Item(2).Rights, 0x00F9);
    EXPECT_EQ(ServerRights("DATA:USERS\\BOB", "CN=BOB.O=ORVEK"), 0x00F9);
    EXPECT_EQ(ServerRights("DATA:USERS\\BOB", "CN=EVE.O=ORVEK"), 0x0001);
    EXPECT_EQ(ServerRights("DATA:USERS", "CN=STAFF.O=ORVEK"), 0x00F9)
        << "a parent's row writes to the parent's assignment";
    // Apply collects no exception for the caller: the refusal is shown once and the loop moves on,
    // unlike DeleteSelected, which throws.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.first().startsWith(QStringLiteral("Error adding/modifying trustee right")));
}

TEST_F(RightsModelTest, DeleteSelectedStopsAtAFailureAndKeepsWhatWentBefore)
{
    model.LoadPath("DATA:USERS\\BOB", true, true);
    world.calls().failOn("deleteTrustee", nwc::cc::AccessDenied, 2);
    // The selection is given as 3, 0, 2 but worked through in row order. Row 0 goes, row 2 is
    // refused, and row 3 is not reached, which is why [Public] remains.
    EXPECT_THROW(model.DeleteSelected({3, 0, 2}, 2), TNWException);
    EXPECT_EQ(Rows(),
              QStringList({"EVE.ORVEK DATA:USERS\\BOB 0001 edit",
                           "STAFF.ORVEK DATA:USERS 0041 parent", "[Public] DATA: 0040 parent"}));
    // BOB's assignment is gone from the server as well, so the rows and the server agree after the
    // exception.
    EXPECT_EQ(ServerRights("DATA:USERS\\BOB", "CN=BOB.O=ORVEK"), 0xFFFF);
    EXPECT_EQ(ServerRights("DATA:USERS", "CN=STAFF.O=ORVEK"), 0x0041);

    // Rows 1 and 2 are now STAFF and [Public]. One row is left, so the old current row 2 is pulled
    // back to 0.
    EXPECT_EQ(model.DeleteSelected({1, 2}, 2), 0) << "deleting the last rows selects the new last";
    EXPECT_EQ(Rows(), QStringList({"EVE.ORVEK DATA:USERS\\BOB 0001 edit"}));
    EXPECT_TRUE(world.trustees("FS1", "DATA:").isEmpty());
    EXPECT_EQ(model.DeleteSelected({0}, 0), -1) << "deleting the last row leaves no current row";
}

} // namespace

// The deleted-file list without a scan: entries read from the scan's records, the list's sorts
// with the selection kept, the rows' texts, type-ahead, removals, and its widget with the
// deletors of the rows drawn named on a lab server.
#include "filemgr/ErasedListWidget.h"
#include "filemgr/NWErasedListView.h"
#include "filemgr/uErasedFileList.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <algorithm>
#include <gtest/gtest.h>

using namespace filemgr;
using erased::TErasedFileObject;

namespace {

std::uint32_t DosDateTime(int Year, int Month, int Day, int Hour = 12, int Minute = 0)
{
    const std::uint32_t date = std::uint32_t(((Year - 1980) << 9) | (Month << 5) | Day);
    const std::uint32_t time = std::uint32_t((Hour << 11) | (Minute << 5));
    return date << 16 | time;
}

// A record whose every byte says "unused" (0xEE) except the fields written, so that a field
// read at a wrong offset, or a name read past its length, shows.
QByteArray Record(const QByteArray &Name, int NameLength, std::uint32_t Created,
                  std::uint32_t Owner, std::int32_t Size, std::uint32_t Deleted,
                  std::uint32_t Deletor)
{
    QByteArray record(nwc::DeletedRecordSize, char(0xEE));
    record[nwc::DR_NameLength] = char(NameLength);
    record.replace(nwc::DR_Name, Name.size(), Name);
    const auto put = [&](qsizetype Offset, std::uint32_t Value) {
        qToLittleEndian(Value, record.data() + Offset);
    };
    put(nwc::DR_CreationDateTime, Created);
    put(nwc::DR_OwnerId, Owner);
    put(nwc::DR_Size, std::uint32_t(Size));
    put(nwc::DR_DeletedDateTime, Deleted);
    put(nwc::DR_DeletorId, Deletor);
    return record;
}

TEST(ErasedRecord, FieldsComeFromTheirOffsetsAndTheNameFromItsLength)
{
    const QByteArray longName = QByteArray(250, 'n') + ".LONG";
    struct Case
    {
        QByteArray Bytes;
        int Length;
        QByteArray Name, Type;
    } cases[] = {
        {"", 0, "", ""},
        {"REPORT.TXT", 10, "REPORT.TXT", "TXT"},
        {"A.B.DOC", 7, "A.B.DOC", "DOC"},
        {"README", 6, "README", ""},
        {"ARCHIVE.", 8, "ARCHIVE.", ""},
        {".profile", 8, ".profile", "profile"},
        {longName, 255, longName, "LONG"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.left(20).toStdString());
        const std::optional<TErasedFileObject> obj = erased::ParseErasedRecord(
            Record(c.Bytes, c.Length, 0x11223344, 0x55667788, -5, 0x9ABCDEF0, 0x0A0B0C0D), 7, 2,
            0x300);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->Name, c.Name);
        EXPECT_EQ(obj->Type, c.Type);
        EXPECT_EQ(obj->Sequence, 7u);
        EXPECT_EQ(obj->VolumeNumber, 2u);
        EXPECT_EQ(obj->DirectoryBase, 0x300u);
        EXPECT_EQ(obj->CreationDateTime, 0x11223344u);
        EXPECT_EQ(obj->OwnerId, 0x55667788u);
        EXPECT_EQ(obj->Size, -5);
        EXPECT_EQ(obj->DeletedDateTime, 0x9ABCDEF0u);
        EXPECT_EQ(obj->DeletorId, 0x0A0B0C0Du);
        EXPECT_TRUE(obj->DeletorName.isEmpty());
        EXPECT_FALSE(obj->Selected);
    }
    EXPECT_FALSE(erased::ParseErasedRecord(QByteArray(nwc::DeletedRecordSize - 1, 0), 0, 0, 0));
}

struct Row
{
    const char *Name;
    std::int32_t Size;
    std::uint32_t Deleted;
    const char *Deletor;
};

TErasedFileObject Entry(const Row &R)
{
    TErasedFileObject obj;
    obj.Name = R.Name;
    obj.Type = erased::ErasedFileType(obj.Name);
    obj.Size = R.Size;
    obj.DeletedDateTime = R.Deleted;
    obj.DeletorName = QString::fromLatin1(R.Deletor);
    obj.DeletorId = 0xAB;
    return obj;
}

// A view without a scan: its list filled by hand and shown in full.
class ErasedViewTest : public ::testing::Test
{
protected:
    void Fill(std::initializer_list<Row> Rows)
    {
        for (const Row &row : Rows)
            view.List().Append(Entry(row));
        view.FillItems(true);
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < view.GetItemCount(); ++i)
            names << view.GetItemCaption(i);
        return names;
    }
    QStringList SelectedNames() const
    {
        QStringList names;
        for (int i = 0; i < view.GetItemCount(); ++i) {
            if (view.IsSelected(i))
                names << view.GetItemCaption(i);
        }
        return names;
    }
    void Select(const QStringList &Names)
    {
        for (int i = 0; i < view.GetItemCount(); ++i)
            view.SetSelected(i, Names.contains(view.GetItemCaption(i)));
    }

    TNWErasedListView view;
};

// Sizes, dates, deletors and types each order the five entries differently; two dates fall on
// either side of the start of 2044, where the packed value's top bit turns on.
TEST_F(ErasedViewTest, EachColumnSortsItsOwnWayAndTheSelectionStaysWithItsEntries)
{
    Fill({{"delta.TXT", 40, DosDateTime(2044, 1, 1), "carol"},
          {"Bravo.doc", -1, DosDateTime(2001, 5, 5), "Bob"},
          {"echo", 7, DosDateTime(2043, 12, 31, 23, 59), "dave"},
          {"alpha.Zip", 1000, DosDateTime(1999, 1, 1), "alice"},
          {"Charlie.bin", 3, DosDateTime(2107, 12, 31), "Eve"}});
    struct Case
    {
        int Column;
        QStringList Ascending;
    } cases[] = {
        {TNWErasedListView::ColName,
         {"alpha.Zip", "Bravo.doc", "Charlie.bin", "delta.TXT", "echo"}},
        {TNWErasedListView::ColSize,
         {"Bravo.doc", "Charlie.bin", "echo", "delta.TXT", "alpha.Zip"}},
        {TNWErasedListView::ColDeleted,
         {"alpha.Zip", "Bravo.doc", "echo", "delta.TXT", "Charlie.bin"}},
        {TNWErasedListView::ColDeletor,
         {"alpha.Zip", "Bravo.doc", "delta.TXT", "echo", "Charlie.bin"}},
        {TNWErasedListView::ColType,
         {"echo", "Charlie.bin", "Bravo.doc", "delta.TXT", "alpha.Zip"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Column);
        Select({"echo", "Bravo.doc"});
        const TErasedFileObject *first = view.SelectedFile();
        view.SortByColumn(c.Column);
        EXPECT_EQ(Names(), c.Ascending);
        EXPECT_TRUE(view.SortAscending());
        EXPECT_EQ(view.GetSortState(), 256 + TNWErasedListView::ColumnToSortKey(c.Column));
        EXPECT_EQ(SelectedNames().size(), 2);
        EXPECT_TRUE(SelectedNames().contains("echo") && SelectedNames().contains("Bravo.doc"));
        // The entry that was the first selected one keeps the focus, wherever it went.
        EXPECT_EQ(&view.GetEntry(view.GetFocusedIndex()), first);

        // The same column again turns the order round, the selection still with its entries.
        view.SortByColumn(c.Column);
        QStringList descending = c.Ascending;
        std::reverse(descending.begin(), descending.end());
        EXPECT_EQ(Names(), descending);
        EXPECT_FALSE(view.SortAscending());
        EXPECT_EQ(SelectedNames().size(), 2);
        EXPECT_TRUE(SelectedNames().contains("echo") && SelectedNames().contains("Bravo.doc"));
    }
}

TEST_F(ErasedViewTest, AKeyOfNoColumnKeepsTheOrderAndKeyZeroTakesTheHeaders)
{
    Fill({{"b", 2, 0, ""}, {"c", 3, 0, ""}, {"a", 1, 0, ""}});
    view.SetSortState(5 + 256);
    view.SortAndReselect();
    EXPECT_EQ(Names(), QStringList({"b", "c", "a"}));

    view.SetSortColumn(TNWErasedListView::ColSize, false);
    view.SetSortState(0);
    view.SortAndReselect();
    EXPECT_EQ(Names(), QStringList({"c", "b", "a"}));
    EXPECT_EQ(view.SortKey(), 3);

    // A click on a column beyond the five sorts nothing either.
    view.SortByColumn(TNWErasedListView::ColumnCount);
    EXPECT_EQ(Names(), QStringList({"c", "b", "a"}));
}

// Row 0 takes the focus and the selection when nothing was selected, and OnChange tells of it;
// a selected entry that stays on its row is no change.
TEST_F(ErasedViewTest, ASortWithoutSelectionSelectsTheFirstRow)
{
    Fill({{"b", 2, 0, ""}, {"a", 1, 0, ""}});
    view.Selection().clear();
    QList<int> changes;
    view.OnChange = [&](int Row) { changes << Row; };
    view.SortByColumn(TNWErasedListView::ColName);
    EXPECT_EQ(SelectedNames(), QStringList({"a"}));
    EXPECT_EQ(view.GetFocusedIndex(), 0);
    EXPECT_EQ(changes, QList<int>({0}));

    changes.clear();
    view.SortByColumn(TNWErasedListView::ColSize);
    EXPECT_EQ(SelectedNames(), QStringList({"a"}));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(ErasedViewTest, TypeAheadGoesRoundAndFallsBackToTheLastKey)
{
    Fill({{"alpha", 0, 0, ""},
          {"beta", 0, 0, ""},
          {"Bravo", 0, 0, ""},
          {"charlie", 0, 0, ""},
          {"bonus", 0, 0, ""}});
    struct Case
    {
        const char *Typed;
        int Start, Found;
    } cases[] = {
        {"b", 0, 1},  {"B", 2, 2},  {"b", 3, 4},  {"b", 5, 1},   {"br", 3, 2},
        {"BO", 0, 4}, {"ac", 1, 3}, {"xa", 1, 0}, {"bx", 0, -1}, {"", 0, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Typed) + " from " + std::to_string(c.Start));
        EXPECT_EQ(view.FindItem(QString::fromLatin1(c.Typed), c.Start), c.Found);
    }
}

TEST_F(ErasedViewTest, RowsShowTheEntriesAsTheListHasThem)
{
    TErasedFileObject obj;
    obj.Name = "\x84rger.txt"; // "ärger" in the OEM code page
    obj.Type = "txt";
    obj.Size = 1234567;
    obj.DeletorId = 0xAB;
    view.List().Append(obj);
    obj.Name = "NOTES";
    obj.Type = "";
    obj.Size = 0;
    obj.DeletedDateTime = DosDateTime(2026, 3, 4, 5, 6);
    obj.DeletorId = 0x12345;
    view.List().Append(obj);
    view.FillItems(true);
    EXPECT_EQ(view.TotalSize(), 1234567.0);

    const QAbstractItemModel &rows = *view.Model();
    const auto text = [&](int Row, int Column) {
        return rows.index(Row, Column).data().toString();
    };
    const QStringList headers = {"Name", "Size", "Deleted", "Deletor", "Type"};
    for (int column = 0; column < TNWErasedListView::ColumnCount; ++column) {
        EXPECT_EQ(rows.headerData(column, Qt::Horizontal).toString(), headers[column]);
        const bool right = column == TNWErasedListView::ColSize ||
                           column == TNWErasedListView::ColDeleted ||
                           column == TNWErasedListView::ColDeletor;
        EXPECT_EQ((rows.index(0, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0,
                  right)
            << column;
    }
    const int name = TNWErasedListView::ColName;
    EXPECT_EQ(text(0, name), QStringLiteral("ärger.txt"));
    EXPECT_EQ(text(0, TNWErasedListView::ColSize), "1,234,567");
    EXPECT_EQ(text(0, TNWErasedListView::ColDeleted), QString());
    EXPECT_EQ(text(0, TNWErasedListView::ColType), "txt");
    EXPECT_EQ(text(1, TNWErasedListView::ColSize), "0");
    EXPECT_EQ(text(1, TNWErasedListView::ColDeleted),
              nw::DosDateTimeToStr(DosDateTime(2026, 3, 4, 5, 6), QString()));
    EXPECT_FALSE(text(1, TNWErasedListView::ColDeleted).isEmpty());
    // A deletor no hint has named shows as its id, at least four hex digits, and keeps it.
    EXPECT_EQ(text(0, TNWErasedListView::ColDeletor), "00AB");
    EXPECT_EQ(text(1, TNWErasedListView::ColDeletor), "12345");
    EXPECT_EQ(view.GetEntry(0).DeletorName, "00AB");

    try {
        view.GetEntry(2);
        ADD_FAILURE() << "no range error";
    } catch (const nw::ERangeError &e) {
        EXPECT_EQ(e.Message(), "Index out of bounds (2)");
    }
    EXPECT_THROW(view.GetEntry(-1), nw::ERangeError);
}

TEST_F(ErasedViewTest, ARemovedEntryTakesItsRowOrOnlyItsSelection)
{
    Fill({{"a", 1, 0, ""}, {"b", 2, 0, ""}, {"c", 3, 0, ""}});
    Select({"a", "b", "c"});
    EXPECT_EQ(view.SelSize(), 6.0);
    view.RemoveEntry(1, false);
    // The row stays until the rows are filled again; its selection is gone.
    EXPECT_EQ(view.Model()->rowCount(), 3);
    EXPECT_EQ(view.GetItemCount(), 2);
    EXPECT_FALSE(view.IsSelected(1));
    view.RemoveEntry(0, true);
    EXPECT_EQ(view.Model()->rowCount(), 2);
    EXPECT_EQ(view.GetItemCaption(0), "c");
    view.FillItems(true);
    EXPECT_EQ(view.Model()->rowCount(), 1);
    EXPECT_THROW(view.RemoveEntry(1, true), nw::ERangeError);
}

// Deleted by ADMIN and BOB of FS1, and by an object the server no longer knows.
TEST_F(ErasedViewTest, TheWidgetShowsTheRowsSortedAndTheSelectionAndNamesTheirDeletors)
{
    testsupport::LabWorld world;
    world.tree("ORVEK", "O=ORVEK")
        .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
        .user("ORVEK", "CN=BOB.O=ORVEK", "pw")
        .server("FS1", 5, 0, "ORVEK");
    nw::ClientInterfaceScope scope{world.client()};
    view.SetConnRef(world.login("FS1", "CN=ADMIN.O=ORVEK", "pw"));
    const nwc::ObjectId admin = world.idOn("FS1", "CN=ADMIN.O=ORVEK");
    const nwc::ObjectId bob = world.idOn("FS1", "CN=BOB.O=ORVEK");
    const struct
    {
        const char *Name;
        std::int32_t Size;
        std::uint32_t Deleted;
        nwc::ObjectId Deletor;
    } files[] = {
        {"Quarterly report.doc", 284160, DosDateTime(2026, 3, 2, 9, 41), admin},
        {"budget 2026.xls", 1234567, DosDateTime(2026, 3, 1, 17, 5), admin},
        {"NOTES.TXT", 0, DosDateTime(2025, 12, 24, 8, 0), bob},
        {"picture.png", 20480, DosDateTime(2026, 1, 15, 14, 30), 0x0001F00D},
        {"README", 987, 0, bob},
    };
    for (const auto &f : files) {
        TErasedFileObject obj;
        obj.Name = f.Name;
        obj.Type = erased::ErasedFileType(obj.Name);
        obj.Size = f.Size;
        obj.DeletedDateTime = f.Deleted;
        obj.DeletorId = f.Deletor;
        view.List().Append(obj);
    }
    QWidget window;
    window.resize(640, 200);
    auto *list = new TErasedListWidget(view, &window);
    list->setGeometry(window.rect());
    view.SetSortState(256 + 2);
    view.FillItems(true);
    list->ShowSortIndicator();
    view.SetSelected(1, true);
    view.SetSelected(3, true);
    world.calls().resetCounts();
    window.show();
    QApplication::processEvents();

    QHeaderView &header = *list->horizontalHeader();
    EXPECT_EQ(header.sortIndicatorSection(), TNWErasedListView::ColName);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
    const bool doubled = testsupport::atDoubleScale();
    const QString shot = testsupport::saveScreenshot(
        window, doubled ? QStringLiteral("ErasedList@200") : QStringLiteral("ErasedList"));
    ASSERT_FALSE(shot.isEmpty());
    EXPECT_EQ(QImage(shot).size(), window.size() * (doubled ? 2 : 1));

    // The rows drawn got their deletors' names, all on one handle however often they were
    // drawn; the one nobody can name shows its id.
    const auto deletor = [&](int Row) {
        return list->model()->index(Row, TNWErasedListView::ColDeletor).data().toString();
    };
    EXPECT_EQ(world.calls().count("openConnByReference"), 1);
    EXPECT_EQ(view.GetItemCaption(0), "budget 2026.xls");
    EXPECT_EQ(deletor(0), "ADMIN.ORVEK");
    EXPECT_EQ(deletor(1), "BOB.ORVEK");
    EXPECT_EQ(deletor(2), "1F00D");
    // Sizes, dates and deletors stand right-aligned: their text ends at the cell's right edge.
    const QRect size = list->visualRect(list->model()->index(0, TNWErasedListView::ColSize));
    EXPECT_GT(size.width(), list->fontMetrics().horizontalAdvance("1,234,567"));

    // A header click sorts by that column; the same again turns it round.
    Q_EMIT header.sectionClicked(TNWErasedListView::ColSize);
    EXPECT_EQ(header.sortIndicatorSection(), TNWErasedListView::ColSize);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(view.GetItemCaption(0), "NOTES.TXT");
    Q_EMIT header.sectionClicked(TNWErasedListView::ColSize);
    EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view.GetItemCaption(0), "budget 2026.xls");
    EXPECT_EQ(SelectedNames(), QStringList({"Quarterly report.doc", "NOTES.TXT"}));

    // Typing goes to the next row whose name begins with what was typed.
    list->keyboardSearch("r");
    EXPECT_EQ(view.GetItemCaption(list->currentIndex().row()), "README");
    EXPECT_EQ(SelectedNames(), QStringList({"README"}));

    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

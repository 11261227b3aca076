// The small controls as a user meets them: a list view kept in step with texts, a path label
// following the mouse, the custom update dialog, the string report's fields and order, and a
// box whose creation and destruction handlers fail.
#include "nw/Hook.h"
#include "nw/UConn.h"
#include "nw/widgets/Boxes.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/ListViewUtils.h"
#include "nw/widgets/StringReportView.h"
#include "nw/widgets/uCustomUpdateDlg.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QPixmap>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nw;

namespace {

// Reads the top-level rows from the top down, so comparing the result checks the order of the rows
// as well as their text.
QStringList Texts(const QTreeWidget &view)
{
    QStringList texts;
    for (int row = 0; row < view.topLevelItemCount(); ++row)
        texts << ItemToText(*view.topLevelItem(row));
    return texts;
}

TEST(ListViewRows, ATreeWidgetFollowsItsLinesAndKeepsAnUnchangedSelection)
{
    QTreeWidget view;
    view.setColumnCount(3);
    QStringList lines = {"1|ADMIN|SYS:|", "2|BOB|DATA:|", "3|EVE|SYS:|"};
    SyncListView(view, lines);
    ASSERT_EQ(Texts(view), QStringList({"1|ADMIN|SYS:|", "2|BOB|DATA:|", "3|EVE|SYS:|"}));
    // The pointer is kept to show that the next sync reuses this item instead of building an equal
    // one.
    QTreeWidgetItem *bob = view.topLevelItem(1);
    bob->setSelected(true);

    // Row 1 is gone, row 3 has a new last field and row 4 is new. The list gives 3, 2, 4 but the
    // view must read 2, 3, 4, so the order of the lines is not the order of the rows.
    lines = {"3|EVE|DATA:|", "2|BOB|DATA:|", "4|JOE|SYS:|"};
    SyncListView(view, lines);
    EXPECT_EQ(Texts(view), QStringList({"2|BOB|DATA:|", "3|EVE|DATA:|", "4|JOE|SYS:|"}));
    EXPECT_EQ(view.topLevelItem(0), bob) << "a kept row is the same item";
    EXPECT_EQ(view.selectedItems(), QList<QTreeWidgetItem *>({bob}));

    // Only the last field of the selected row changes, from DATA: to SYS:, and that is enough to
    // drop the selection.
    lines = {"2|BOB|SYS:|"};
    SyncListView(view, lines);
    EXPECT_TRUE(view.selectedItems().isEmpty()) << "the selected row's text changed";

    QTreeWidgetItem item;
    // The text may lack its final bar: it reads back with one, since ItemToText ends each field
    // with a bar.
    SetItemFromText("A|1|2", item);
    EXPECT_EQ(ItemToText(item), "A|1|2|");
    // The update leaves the first field at A although the text says B, turns 2 into 3 and adds a
    // fourth field.
    UpdateItemFromText("B|1|3|4|", item);
    EXPECT_EQ(ItemToText(item), "A|1|3|4|");
}

TEST(ExLabel, APathLabelTracksThePartUnderTheMouseUntilItIsLeft)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new TExLabel("SYS:PUBLIC\\UTIL", &window);
    label->TrackStyle = exl_TrackPath;
    label->TrackColor = Qt::blue;
    label->TrackUnderline = true;
    label->SetBorderStyle(exl_topLeft | exl_bottomRight);
    label->SetLeftMargin(4);
    label->TrackBold = true;
    layout->addWidget(label);
    layout->addWidget(new QLabel("Tracks the head of the path under the mouse", &window));
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    int entered = 0;
    int left = 0;
    QObject::connect(label, &TExLabel::MouseEnter, [&] { ++entered; });
    QObject::connect(label, &TExLabel::MouseLeave, [&] { ++left; });

    // The offsets are measured in bold to match TrackBold; widths of the normal font could put a
    // point on the wrong letter. The 4 added below repeats the left margin set above, so change
    // both together.
    QFont bold = label->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int x0 = label->contentsRect().left() + 4;
    // Gives a point two pixels past the end of prefix, at mid height, so it falls on the next
    // character: SYS:PUB lands on the L of PUBLIC.
    const auto over = [&](const QString &prefix) {
        return QPoint(x0 + metrics.horizontalAdvance(prefix) + 2, label->height() / 2);
    };
    QTest::mouseMove(label, over("SYS:PUB"));
    EXPECT_TRUE(label->Hovering());
    EXPECT_EQ(entered, 1);
    // The selection runs from the start of the text to the end of the part under the mouse, its
    // backslash included, not just to the letter pointed at.
    EXPECT_EQ(label->Selected(), "SYS:PUBLIC\\");
    const QString file = testsupport::saveScreenshot(window, "ExLabel");
    EXPECT_FALSE(file.isEmpty());
    QTest::mouseMove(label, over("SYS:PUBLIC\\UT"));
    EXPECT_EQ(label->Selected(), "SYS:PUBLIC\\UTIL");
    // Twenty-two pixels past the end of the text there is no part to track, so the position falls
    // back to 0.
    QTest::mouseMove(label, over("SYS:PUBLIC\\UTIL") + QPoint(20, 0));
    EXPECT_EQ(label->TrackPos(), 0);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->Hovering());
    EXPECT_EQ(left, 1);
}

TEST(CustomUpdateDlg, TakesOneToThirtySeconds)
{
    TCustomUpdateDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Custom screen update frequency");
    EXPECT_EQ(dialog.Label1->text(), "Update information on screen every");
    EXPECT_EQ(dialog.Label2->text(), "seconds");
    EXPECT_TRUE(dialog.OKBtn->isDefault());
    // Each pair is a value set and the value kept: 0 is raised to 1, 7 stays and 31 is cut to 30.
    for (const auto &[typed, kept] : {std::pair(0, 1), std::pair(7, 7), std::pair(31, 30)}) {
        dialog.UpdCustom->setValue(typed);
        EXPECT_EQ(dialog.UpdCustom->value(), kept) << typed;
    }
    dialog.UpdCustom->setValue(12);
    // Unlike exec, show returns at once, so the test itself can go on to click OK.
    dialog.show();
    QApplication::processEvents();
    const QString file = testsupport::saveScreenshot(dialog, "CustomUpdateDlg");
    EXPECT_FALSE(file.isEmpty());
    dialog.OKBtn->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.UpdCustom->value(), 12);
}

TEST(StringReportView, FieldsComeFromTheRowsOrTheHandlerAndSortWithoutCase)
{
    TStringReportView view;
    view.SetColumns({"Name", "Value"});
    // The third row has no second string, which the check for an empty field below needs.
    for (const QStringList &row :
         {QStringList{"beta", "2"}, QStringList{"Alpha", "1"}, QStringList{"gamma"}}) {
        view.AddRow() = row;
    }
    view.Refresh();
    EXPECT_EQ(view.FieldText(2, 1), "") << "a row with fewer strings";
    EXPECT_EQ(view.FieldText(0, 1), "2");
    view.sortByColumn(0, Qt::AscendingOrder);
    QStringList order;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        order << view.model()->index(row, 0).data().toString();
    EXPECT_EQ(order, QStringList({"Alpha", "beta", "gamma"}));
    // By character code a (97) comes after B (66), so a negative answer shows that case is
    // ignored.
    EXPECT_LT(CompareReportFields("alpha", "Beta"), 0);
    EXPECT_EQ(CompareReportFields("ALPHA", "alpha") == 0, true);

    // Once set, the handler supplies the text in place of the rows: row 1, column 0 gives 1:0 and
    // not a name.
    view.OnGetFieldAsString = [](int row, int column) {
        return QString("%1:%2").arg(row).arg(column);
    };
    EXPECT_EQ(view.FieldText(1, 0), "1:0");
    // The handler is still set here, yet both counts drop to 0: it supplies texts, not the number
    // of rows.
    view.ClearRows();
    EXPECT_EQ(view.RowCount(), 0);
    EXPECT_EQ(view.model()->rowCount(), 0);
}

// Logs the steps of its own creation. The log belongs to the test and is held by reference, so it
// must outlive the box.
class TCountingBox : public TBox
{
public:
    explicit TCountingBox(QWidget *owner, QStringList &log) : TBox(owner), FLog(log)
    {
        FLog << "controls";
    }

protected:
    // A virtual call from TBox's constructor would not reach this override, so the entry can
    // appear only if the call comes once that constructor is done.
    void FormCreate() override { FLog << "create"; }

private:
    QStringList &FLog;
};

TEST(Box, FailingHandlersAreShownAndTheBoxGoesOn)
{
    QStringList shown;
    // Declared after the list it writes to, so it is destroyed before that list.
    ScopedSet display{SetExceptionDisplay,
                      [&](const std::exception &e) { shown << QString::fromUtf8(e.what()); }};
    QWidget owner;
    QStringList log;
    auto *box = TBox::Create<TCountingBox>(&owner, log);
    EXPECT_EQ(box->parentWidget(), &owner);
    EXPECT_EQ(log, QStringList({"controls", "create"}));

    // An exception that left the destructor would end the program, so the box has to catch this
    // one and hand it to the display.
    box->OnDestroy = [] { throw std::runtime_error("destroy failed"); };
    delete box;
    EXPECT_EQ(shown, QStringList({"destroy failed"}));

    struct TFailing : TBox
    {
        using TBox::TBox;
        void FormCreate() override { throw std::runtime_error("create failed"); }
    };
    // Without an owner the unique_ptr alone deletes the box. Create must still return it although
    // FormCreate throws.
    std::unique_ptr<TFailing> failing(TBox::Create<TFailing>(nullptr));
    EXPECT_NE(failing, nullptr);
    EXPECT_EQ(shown, QStringList({"destroy failed", "create failed"}));
}

} // namespace

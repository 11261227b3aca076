// The completing and history combo boxes: the completion rule and when it runs, typed through
// the box as a user types; the history's order and limit; the close-up signal and owner
// drawing.
#include "nw/widgets/ComboBox98.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QPainter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

using namespace nw;

namespace {

QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList Items(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// What the edit field shows: its text and the part selected.
struct EditState
{
    QString text;
    QString selected;
};

EditState StateOf(const QComboBox &box)
{
    return {box.lineEdit()->text(), box.lineEdit()->selectedText()};
}

// A box shown in its own window, so that it takes keys as a user's box does.
template <class Box> struct Shown
{
    QWidget window;
    Box *box = new Box(&window);
    Shown()
    {
        auto *layout = new QFormLayout(&window);
        layout->addRow(QStringLiteral("Server:"), box);
        window.show();
        window.activateWindow();
        box->setFocus();
    }
};

} // namespace

TEST(ComboBox98, CompletionIsTheRestOfTheFirstItemThatBeginsWithTheText)
{
    struct Case
    {
        QStringList items;
        const char *text;
        const char *completion;
    } cases[] = {
        {Items({"FS1", "FS2-SALES"}), "f", "S1"},
        // The item keeps its own case; the typed text is compared without it.
        {Items({"Orvek-Main"}), "orvek-m", "ain"},
        {Items({"SYS:PUBLIC", "SYS:SYSTEM"}), "SYS:S", "YSTEM"},
        // Item order decides, not length or the alphabet.
        {Items({"FS2-SALES", "FS1"}), "FS", "2-SALES"},
        // The first match decides even when it adds nothing.
        {Items({"FS", "FS1"}), "fs", ""},
        {Items({"FS1"}), "FS1-X", ""},
        {Items({"FS1"}), "X", ""},
        {Items({}), "FS", ""},
        {Items({"Übersicht"}), "üb", "ersicht"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ItemCompletion(c.items, Text(c.text)), Text(c.completion)) << c.text;
}

TEST(ComboBox98, CompletionRunsOnlyForAnEditedBoxAfterATypedKeyAndEnoughText)
{
    struct Case
    {
        bool complete, editable;
        int lastKey;
        const char *text;
        int minLength;
        bool runs;
    } cases[] = {
        {true, true, Qt::Key_A, "a", 0, true},
        {false, true, Qt::Key_A, "a", 0, false},
        {true, false, Qt::Key_A, "a", 0, false},
        {true, true, Qt::Key_Backspace, "ab", 0, false},
        {true, true, Qt::Key_Delete, "ab", 0, false},
        {true, true, Qt::Key_A, "a", 2, false},
        {true, true, Qt::Key_B, "ab", 2, true},
        {true, true, Qt::Key_C, "abc", 2, true},
        {true, true, Qt::Key_X, "", 0, false},
        {true, true, 0, "ab", 0, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShouldComplete(c.complete, c.editable, c.lastKey, Text(c.text), c.minLength),
                  c.runs)
            << c.text << " key " << c.lastKey << " min " << c.minLength;
}

TEST(ComboBox98, TypingCompletesFromTheItemsAndSelectsWhatWasAppended)
{
    Shown<TComboBox98> shown;
    TComboBox98 &box = *shown.box;
    box.addItems(Items({"FS1-SALES", "FS2"}));
    box.setEditText({});
    box.SetMinLengthComplete(2);

    // One character is below the box's minimum: nothing is added.
    QTest::keyClicks(&box, QStringLiteral("f"));
    EXPECT_EQ(StateOf(box).text, Text("f"));
    EXPECT_EQ(StateOf(box).selected, QString());

    QTest::keyClicks(&box, QStringLiteral("s"));
    EXPECT_EQ(StateOf(box).text, Text("fs1-SALES"));
    EXPECT_EQ(StateOf(box).selected, Text("1-SALES"));

    // Typing on replaces the completion; "fs2" matches FS2 whole, which adds nothing.
    QTest::keyClicks(&box, QStringLiteral("2"));
    EXPECT_EQ(StateOf(box).text, Text("fs2"));
    EXPECT_EQ(StateOf(box).selected, QString());
    // Typed texts do not become items.
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(box.count(), 2);
}

TEST(ComboBox98, DeletingNeverCompletes)
{
    Shown<TComboBox98> shown;
    TComboBox98 &box = *shown.box;
    box.addItems(Items({"SYS:PUBLIC", "SYS:SYSTEM"}));
    box.setEditText({});

    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        box.lineEdit()->clear();
        QTest::keyClicks(&box, QStringLiteral("SYS:P"));
        ASSERT_EQ(StateOf(box).text, Text("SYS:PUBLIC"));
        ASSERT_EQ(StateOf(box).selected, Text("UBLIC"));
        // The key removes the completion; the text left would complete again, and must not.
        QTest::keyClick(&box, key);
        EXPECT_EQ(StateOf(box).text, Text("SYS:P")) << key;
        QTest::keyClick(&box, Qt::Key_Backspace);
        EXPECT_EQ(StateOf(box).text, Text("SYS:")) << key;
        EXPECT_EQ(box.LastKey(), Qt::Key_Backspace);
    }
}

TEST(ComboBox98, OnCompleteMayRefuseOrChangeTheCompletion)
{
    struct Case
    {
        bool accept;
        const char *replacement; // nullptr: keep the offered completion
        const char *text;
        const char *selected;
    } cases[] = {
        {true, nullptr, "fs1-SALES", "1-SALES"},
        {false, nullptr, "fs", ""},
        {true, "9", "fs9", "9"},
        {true, "", "fs", ""},
    };
    for (const Case &c : cases) {
        Shown<TComboBox98> shown;
        TComboBox98 &box = *shown.box;
        box.addItems(Items({"FS1-SALES"}));
        box.setEditText({});
        int seenKey = 0;
        QString offered;
        box.OnComplete = [&](int lastKey, bool &accept, QString &completion) {
            seenKey = lastKey;
            offered = completion;
            accept = c.accept;
            if (c.replacement)
                completion = Text(c.replacement);
        };
        QTest::keyClicks(&box, QStringLiteral("fs"));
        EXPECT_EQ(seenKey, Qt::Key_S);
        EXPECT_EQ(offered, Text("1-SALES"));
        EXPECT_EQ(StateOf(box).text, Text(c.text));
        EXPECT_EQ(StateOf(box).selected, Text(c.selected));
    }
}

TEST(ComboBox98, CompleteOffAndQtsOwnCompleterAddNothing)
{
    Shown<TComboBox98> shown;
    TComboBox98 &box = *shown.box;
    box.addItems(Items({"FS1-SALES"}));
    box.setEditText({});
    box.SetComplete(false);
    QTest::keyClicks(&box, QStringLiteral("fs"));
    EXPECT_EQ(StateOf(box).text, Text("fs"));

    // A line edit made anew (the box made read-only and editable again) completes by the
    // box's rule too, and only by it.
    box.SetComplete(true);
    box.setEditable(false);
    box.setEditable(true);
    box.setEditText({});
    QTest::keyClicks(&box, QStringLiteral("fs"));
    EXPECT_EQ(StateOf(box).text, Text("fs1-SALES"));
    EXPECT_EQ(box.lineEdit()->completer(), nullptr);
}

// ---- history ----

namespace {

// Steps applied to a history, with what it holds afterwards.
struct HistoryCase
{
    const char *name;
    int historyLen;
    QStringList before;
    QStringList added;
    QStringList after;
};

QList<HistoryCase> HistoryCases()
{
    QStringList full;
    for (int i = 1; i <= 25; ++i)
        full.prepend(QStringLiteral("FS%1").arg(i)); // FS25 first, FS1 the oldest, last
    QStringList afterTwentySixth = full;
    afterTwentySixth.prepend(QStringLiteral("FS26"));
    afterTwentySixth.removeLast();
    return {
        {"new entries go to the front", 25, {}, Items({"A", "B"}), Items({"B", "A"})},
        {"the 26th entry pushes the oldest out", 25, full, Items({"FS26"}), afterTwentySixth},
        {"an entry present stays where it is", 25, full, Items({"fs3", "FS25", "FS1"}), full},
        {"no history without a length", 0, Items({"A"}), Items({"B"}), Items({"A"})},
        {"an empty text is no entry", 3, Items({"A"}), Items({""}), Items({"A"})},
        {"one goes per entry added", 2, Items({"A", "B", "C"}), Items({"D"}),
         Items({"D", "A", "B"})},
    };
}

} // namespace

TEST(OrvekComboBox, HistoryOnAListAndInTheBoxAgree)
{
    for (const HistoryCase &c : HistoryCases()) {
        QStringList list = c.before;
        for (const QString &text : c.added)
            AddToHistoryList(list, text, c.historyLen);
        EXPECT_EQ(list, c.after) << c.name;

        TOrvekComboBox box;
        box.addItems(c.before);
        box.SetHistoryLen(c.historyLen);
        for (const QString &text : c.added)
            box.AddToHistory(text);
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items.append(box.itemText(i));
        EXPECT_EQ(items, c.after) << c.name;
    }
}

TEST(OrvekComboBox, AddingToTheHistoryKeepsTheTypedText)
{
    struct Case
    {
        const char *name;
        QStringList before;
        int current;
    } cases[] = {
        // The first item makes it current, and the box would show it.
        {"empty box", {}, -1},
        // Dropping the oldest entry while it is the current one moves the current index.
        {"oldest current", Items({"A", "B"}), 1},
        {"first current", Items({"A", "B"}), 0},
    };
    for (const Case &c : cases) {
        TOrvekComboBox box;
        box.SetHistoryLen(2);
        box.addItems(c.before);
        box.setCurrentIndex(c.current);
        box.setEditText(QStringLiteral("typed"));
        box.AddToHistory(QStringLiteral("FS1"));
        EXPECT_EQ(box.currentText(), Text("typed")) << c.name;
        EXPECT_EQ(box.itemText(0), Text("FS1")) << c.name;
    }
}

TEST(OrvekComboBox, CloseUpFiresWhenTheOpenListClosesOnly)
{
    Shown<TOrvekComboBox> shown;
    TOrvekComboBox &box = *shown.box;
    box.addItems(Items({"FS1", "FS2"}));
    QSignalSpy closeUps(&box, &TOrvekComboBox::CloseUp);

    box.hidePopup();
    shown.window.hide();
    shown.window.show();
    EXPECT_EQ(closeUps.count(), 0);

    box.showPopup();
    ASSERT_TRUE(box.view()->isVisible());
    box.hidePopup();
    EXPECT_FALSE(box.view()->isVisible());
    EXPECT_EQ(closeUps.count(), 1);
}

TEST(OrvekComboBox, OwnerDrawnItemsTakeTheirHeightAndKnowWhereTheyAreDrawn)
{
    Shown<TOrvekComboBox> shown;
    TOrvekComboBox &box = *shown.box;
    box.setEditable(false);
    box.addItems(Items({"FS1", "FS2", "FS3"}));
    box.setCurrentIndex(1);
    box.SetOwnerDraw(true);
    box.SetItemHeight(21);
    box.OnMeasureItem = [](int index, int &height) {
        if (index == 2)
            height += 10;
    };
    struct Drawn
    {
        int index;
        bool edit;
    };
    QList<Drawn> drawn;
    box.OnDrawItem = [&](QPainter &painter, const QRect &rect, int index, bool) {
        drawn.append({index, box.DrawingEdit()});
        painter.drawText(rect, Qt::AlignVCenter, box.itemText(index));
    };

    EXPECT_EQ(box.view()->sizeHintForRow(0), 21);
    EXPECT_EQ(box.view()->sizeHintForRow(2), 31);

    // The closed box draws its current item into its field.
    (void)box.grab();
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_EQ(drawn.last().index, 1);
    EXPECT_TRUE(drawn.last().edit);
    EXPECT_FALSE(box.DrawingEdit());

    // The open list draws every item, none of them into the field.
    drawn.clear();
    box.showPopup();
    (void)box.view()->viewport()->grab();
    box.hidePopup();
    ASSERT_GE(drawn.size(), 3);
    for (const Drawn &d : drawn)
        EXPECT_FALSE(d.edit) << d.index;

    // Without owner draw the handler is not asked.
    box.SetOwnerDraw(false);
    drawn.clear();
    (void)box.grab();
    EXPECT_TRUE(drawn.isEmpty());
}

TEST(ComboBoxes, Screenshot)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Connect"));
    auto *layout = new QFormLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setHorizontalSpacing(10);

    auto *server = new TOrvekComboBox(&window);
    server->SetHistoryLen(25);
    server->SetMinLengthComplete(2);
    for (const char *name : {"FS1", "ORVEK-MAIN", "ORVEK-BACKUP", "FS2-SALES"})
        server->AddToHistory(Text(name));
    server->setEditText({});
    layout->addRow(QStringLiteral("&Server:"), server);

    auto *chooser = new TOrvekComboBox(&window);
    chooser->setEditable(false);
    chooser->addItems(Items({"ORVEK-MAIN", "FS1", "OLD311"}));
    chooser->SetOwnerDraw(true);
    chooser->SetItemHeight(20);
    chooser->OnDrawItem = [chooser](QPainter &painter, const QRect &rect, int index, bool) {
        // As the server chooser draws: the text set off a little from the edge.
        painter.drawText(rect.adjusted(4, 1, 0, 0), Qt::AlignVCenter, chooser->itemText(index));
    };
    layout->addRow(QStringLiteral("&Attached:"), chooser);
    window.resize(360, window.sizeHint().height());
    window.show();

    server->setFocus();
    QTest::keyClicks(server, QStringLiteral("or"));
    ASSERT_EQ(server->lineEdit()->selectedText(), Text("VEK-BACKUP"));
    EXPECT_FALSE(testsupport::saveScreenshot(window, QStringLiteral("ComboBoxes")).isEmpty());

    server->showPopup();
    QWidget *list = server->view()->window();
    EXPECT_FALSE(
        testsupport::saveScreenshot(*list, QStringLiteral("ComboBoxes-history")).isEmpty());
    server->hidePopup();
}

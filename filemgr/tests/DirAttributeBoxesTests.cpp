/*
 * Checks a widget of check boxes that shows and edits single bits of a 32-bit attribute word. One
 * table of object name, caption and bit drives the tests: they find a box by its object name, put
 * a word in with SetAttributes, click with the mouse, and read the result from Attributes or the
 * AttributesChanged signal. Bits without a box must survive both directions, and a word set from
 * code must not count as a change.
 */
#include "filemgr/DirAttributeBoxes.h"
#include "testsupport/Screenshot.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace {

using filemgr::TDirAttributeBoxes;

struct Box
{
    const char *name;
    const char *caption;
    std::uint32_t bit;
};

// The boxes in the order the page shows them, with the bit of the directory's attribute word
// each one stands for.
const Box Boxes[] = {
    {"a_RO", "Read-only", 0x1},
    {"a_DC", "Don't Compress", 0x8000000},
    {"a_IC", "Immediate Compression", 0x2000000},
    {"a_PI", "Purge Immediate", 0x10000},
    {"a_A", "Archive", 0x20},
    {"a_H", "Hidden", 0x2},
    {"a_RI", "Rename Inhibit", 0x20000},
    {"a_DI", "Delete Inhibit", 0x40000},
    {"a_DS", "System", 0x4},
    {"a_DM", "Don't Migrate", 0x800000},
};
// Must stay the OR of the bits in the table: a box added to Boxes without its bit here fails the
// last check of BitsWithoutABoxPassThrough.
constexpr std::uint32_t Boxed =
    0x1 | 0x8000000 | 0x2000000 | 0x10000 | 0x20 | 0x2 | 0x20000 | 0x40000 | 0x4 | 0x800000;

QCheckBox *Find(TDirAttributeBoxes &boxes, const char *name)
{
    return boxes.findChild<QCheckBox *>(QString::fromLatin1(name));
}

// The names come in table order, whatever order the boxes were ticked in.
std::vector<const char *> Ticked(TDirAttributeBoxes &boxes)
{
    std::vector<const char *> ticked;
    for (const Box &b : Boxes)
        if (Find(boxes, b.name)->isChecked())
            ticked.push_back(b.name);
    return ticked;
}

TEST(DirAttributeBoxes, EachBoxStandsForExactlyItsBit)
{
    TDirAttributeBoxes boxes;
    const QStringList captions = boxes.Captions();
    // Stops the test on a different count, since captions.at() below needs an index inside the
    // list.
    ASSERT_EQ(captions.size(), std::size(Boxes));
    std::vector<std::uint32_t> changes;
    QObject::connect(&boxes, &TDirAttributeBoxes::AttributesChanged,
                     [&](std::uint32_t word) { changes.push_back(word); });
    for (std::size_t i = 0; i < std::size(Boxes); ++i) {
        const Box &b = Boxes[i];
        SCOPED_TRACE(b.name);
        QCheckBox *box = Find(boxes, b.name);
        ASSERT_NE(box, nullptr);
        // A report prints these captions beside the bits, in this order.
        EXPECT_EQ(captions.at(qsizetype(i)), QString::fromLatin1(b.caption));
        EXPECT_EQ(box->text(), QString::fromLatin1(b.caption));

        boxes.SetAttributes(b.bit);
        EXPECT_EQ(Ticked(boxes), std::vector<const char *>{b.name});
        // For Read-only this is 0xFFFFFFFE: the nine other boxes are ticked, and the set bits
        // without a box tick nothing.
        boxes.SetAttributes(~b.bit);
        EXPECT_EQ(Ticked(boxes).size(), std::size(Boxes) - 1);
        EXPECT_FALSE(box->isChecked());

        boxes.SetAttributes(0);
        // Drops what earlier rounds recorded, so the one click below must leave exactly one entry.
        changes.clear();
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(boxes.Attributes(), b.bit);
        EXPECT_EQ(changes, std::vector<std::uint32_t>{b.bit});
    }
}

TEST(DirAttributeBoxes, BitsWithoutABoxPassThrough)
{
    // Directory, shareable, transactional, compressed, migrated and a bit no one names.
    const std::uint32_t foreign = 0x10 | 0x80 | 0x1000 | 0x4000000 | 0x400000 | 0x80000000;
    TDirAttributeBoxes boxes;
    boxes.SetAttributes(foreign | 0x1 | 0x2);
    EXPECT_EQ(Ticked(boxes), (std::vector<const char *>{"a_RO", "a_H"}));
    // Read-only goes off and Don't Migrate comes on, so foreign | 0x1 | 0x2 becomes foreign | 0x2
    // | 0x800000.
    QTest::mouseClick(Find(boxes, "a_RO"), Qt::LeftButton);
    QTest::mouseClick(Find(boxes, "a_DM"), Qt::LeftButton);
    EXPECT_EQ(boxes.Attributes(), foreign | 0x2 | 0x800000);

    // Every bit set, every box cleared: exactly the ten bits go.
    boxes.SetAttributes(0xFFFFFFFF);
    EXPECT_EQ(Ticked(boxes).size(), std::size(Boxes));
    for (const Box &b : Boxes)
        QTest::mouseClick(Find(boxes, b.name), Qt::LeftButton);
    // Boxed is 0x0A870027, so 0xF578FFD8 must be left.
    EXPECT_EQ(boxes.Attributes(), 0xFFFFFFFF & ~Boxed);
}

TEST(DirAttributeBoxes, SettingTheWordIsNoChangeByTheUser)
{
    TDirAttributeBoxes boxes;
    int changes = 0;
    QObject::connect(&boxes, &TDirAttributeBoxes::AttributesChanged, [&] { ++changes; });
    // One word ticks boxes and the next unticks them, so a signal leaking from either direction
    // would be counted.
    boxes.SetAttributes(0x1 | 0x20);
    boxes.SetAttributes(0);
    EXPECT_EQ(changes, 0);
}

TEST(DirAttributeBoxes, TabOrderFollowsTheBoxes)
{
    TDirAttributeBoxes boxes;
    // Stops one short: what follows the last box is not compared.
    for (std::size_t i = 0; i + 1 < std::size(Boxes); ++i)
        EXPECT_EQ(Find(boxes, Boxes[i].name)->nextInFocusChain(), Find(boxes, Boxes[i + 1].name))
            << Boxes[i].name;
}

TEST(DirAttributeBoxes, Picture)
{
    // On a panel with the margins the page gives it.
    QWidget panel;
    auto *layout = new QVBoxLayout(&panel);
    auto *boxes = new TDirAttributeBoxes(&panel);
    layout->addWidget(boxes);
    boxes->SetAttributes(0x1 | 0x20 | 0x20000 | 0x40000);
    panel.show();
    EXPECT_FALSE(testsupport::saveScreenshot(panel, QStringLiteral("DirAttributeBoxes")).isEmpty());
}

} // namespace

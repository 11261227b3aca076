/*
 * Checks that nested wait cursor calls act as one: the first begin shows the cursor, the matching
 * last end removes it, and surplus ends do nothing. The override cursor belongs to the whole
 * application, so each test starts by asserting that none is set and ends with none.
 */
#include "nw/widgets/WaitCursor.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>

using namespace nw;

namespace {

// Answers the arrow when no override is set, so tests for its absence compare the pointer itself.
Qt::CursorShape OverrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

TEST(WaitCursor, NestedCallsKeepTheWaitCursorUntilTheLastEnd)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    BeginWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    BeginWaitCursor();
    BeginWaitCursor();
    EndWaitCursor();
    EndWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EndWaitCursor();
    // Nothing of ours may stay on the stack, however deep the nesting was.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursor, BringsBackTheCursorShownBeforeAndAnExtraEndLeavesItAlone)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    BeginWaitCursor();
    BeginWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
    // This third end has no begin and must not pop the test's own cross cursor.
    EndWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::CrossCursor);
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// If the count fell to -2 here, the next begin would only reach -1 and show no cursor.
TEST(WaitCursor, EndsWithoutABeginDoNotSwallowTheNextBegin)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EndWaitCursor();
    EndWaitCursor();
    BeginWaitCursor();
    EXPECT_EQ(OverrideShape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

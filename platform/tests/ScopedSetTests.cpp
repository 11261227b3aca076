/*
 * Checks that a platform::ScopedSet passes a new value to a setter and, when its scope ends, puts
 * back what that setter replaced. The tests drive it with two local setters over process-wide
 * variables and with the setter of the message caption. The variables are shared by the tests, so
 * a test has to leave them as it found them: the value at "start" and both hooks empty.
 */
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"

#include <QtCore/QString>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace {

// A process-wide value and a pair of hooks as the suite keeps them, with setters that answer
// what they replace.
QString gValue = QStringLiteral("start");
std::function<int()> gFirst;
std::function<int()> gSecond;

QString SetValue(QString value)
{
    // After the swap the by-value parameter holds the old value, which is what gets returned.
    std::swap(gValue, value);
    return value;
}

std::pair<std::function<int()>, std::function<int()>> SetHooks(std::function<int()> first,
                                                               std::function<int()> second)
{
    // Each exchange stores the new hook and yields the old one, so the pair carries both old hooks
    // in argument order.
    return {std::exchange(gFirst, std::move(first)), std::exchange(gSecond, std::move(second))};
}

TEST(ScopedSet, PutsTheValueBackWhenTheScopeIsLeftByAnException)
{
    try {
        const platform::ScopedSet scope(SetValue, QStringLiteral("replaced"));
        EXPECT_EQ(gValue, QStringLiteral("replaced"));
        throw std::runtime_error("the test failed half-way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(gValue, QStringLiteral("start"));
}

TEST(ScopedSet, NestedScopesPutBackWhatEachReplaced)
{
    {
        const platform::ScopedSet outer(SetValue, QStringLiteral("outer"));
        {
            const platform::ScopedSet inner(SetValue, QStringLiteral("inner"));
            // A plain set inside is undone by the scope around it.
            SetValue(QStringLiteral("loose"));
        }
        EXPECT_EQ(gValue, QStringLiteral("outer"));
    }
    // The value went from "start" to "outer", "inner" and "loose"; the inner scope put back
    // "outer", the outer one "start".
    EXPECT_EQ(gValue, QStringLiteral("start"));
}

TEST(ScopedSet, ASetterOfSeveralHooksGetsThemAllBack)
{
    {
        const platform::ScopedSet outer(
            SetHooks, [] { return 1; }, [] { return 2; });
        {
            const platform::ScopedSet inner(
                SetHooks, [] { return 3; }, nullptr);
            EXPECT_EQ(gFirst(), 3);
            // The nullptr given above became an empty std::function, which tests as false.
            EXPECT_FALSE(gSecond);
        }
        EXPECT_EQ(gFirst(), 1);
        EXPECT_EQ(gSecond(), 2);
    }
    EXPECT_FALSE(gFirst);
    EXPECT_FALSE(gSecond);
}

TEST(ScopedSet, MessageCaptionComesBackAfterItsScope)
{
    const QString before = platform::messageCaption();
    {
        const platform::ScopedSet scope(platform::setMessageCaption, QStringLiteral("Title"));
        EXPECT_EQ(platform::messageCaption(), QStringLiteral("Title"));
    }
    EXPECT_EQ(platform::messageCaption(), before);
}

} // namespace

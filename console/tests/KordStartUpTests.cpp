// The console's start as the program runs it, splash included: the server box and the caption
// after the start, and the server named on the command line.

#include "console/KordStartUp.h"
#include "console/SplashFm.h"
#include "console/tests/MainWorld.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <atomic>

namespace {

using namespace console;
using console::testing::Controls;
using console::testing::MainWorldTest;

class KordStart : public MainWorldTest
{
protected:
    ~KordStart() override { startUp.reset(); }

    // Starts as the program does with Arguments after the program's name, and lets the
    // splash's time pass.
    TMainForm &Start(const QStringList &Arguments)
    {
        startUp = std::make_unique<TKordStartUp>(QStringList{QStringLiteral("kord")} + Arguments);
        EXPECT_NE(TSplash::Current(), nullptr);
        now += TSplash::MinimumShowTime;
        EXPECT_TRUE(QTest::qWaitFor([] { return TSplash::Current() == nullptr; }));
        QApplication::processEvents();
        return startUp->Form();
    }

    // Read by the console's workers too.
    std::atomic<std::int64_t> now{1'000'000};
    nw::ScopedSet restoreTicks{nw::SetTickSource, [this] { return now.load(); }};
    std::unique_ptr<TKordStartUp> startUp;
};

TEST_F(KordStart, TheServerBoxAndTheCaptionShowTheServerTheConsoleStartsOn)
{
    const struct
    {
        QStringList Arguments;
        QString Server;
        // The beginning of the error box's text; none for no box.
        QString Error;
    } cases[] = {
        {{}, QStringLiteral("FS1"), {}},
        {{QStringLiteral("FS2")}, QStringLiteral("FS2"), {}},
        {{QStringLiteral("fs2")}, QStringLiteral("FS2"), {}},
        {{QStringLiteral("NOSUCH")},
         QStringLiteral("FS1"),
         QStringLiteral("Can't connect to server: NOSUCH\r")},
    };
    for (const auto &c : cases) {
        const std::string label = c.Arguments.join(u' ').toStdString();
        boxes.clear();
        TMainForm &form = Start(c.Arguments);
        EXPECT_TRUE(form.isEnabled()) << label;
        EXPECT_EQ(form.GetCurrentServerName().toStdString(), c.Server.toStdString()) << label;
        EXPECT_EQ(Controls(form).ConnectTo->currentText().toStdString(), c.Server.toStdString())
            << label;
        EXPECT_EQ(form.windowTitle().toStdString(), "Orvek Nodewarden - " + c.Server.toStdString())
            << label;
        if (c.Error.isEmpty()) {
            EXPECT_TRUE(boxes.empty()) << label << ": " << boxes.front().Text.toStdString();
        } else {
            ASSERT_EQ(boxes.size(), 1u) << label;
            EXPECT_EQ(boxes[0].Kind, platform::MessageKind::Error);
            // The code's text follows on the second line.
            EXPECT_TRUE(boxes[0].Text.startsWith(c.Error)) << boxes[0].Text.toStdString();
            EXPECT_GT(boxes[0].Text.size(), c.Error.size()) << boxes[0].Text.toStdString();
        }
        startUp.reset();
    }
}

} // namespace

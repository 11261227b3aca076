#include "testsupport/Recorded.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <atomic>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// CTest runs the suites of one program side by side: each has configuration and lab folders
// named after it, so that none sees another's registry or lab.
QString Folder(const char *variable)
{
    return QFileInfo(qEnvironmentVariable(variable)).fileName();
}

TEST(SuiteFolders, AreNamedAfterTheSuite)
{
    if (!qEnvironmentVariableIsSet("NODEWARDEN_CONFIG"))
        GTEST_SKIP() << "run outside CTest";
    EXPECT_EQ(Folder("NODEWARDEN_CONFIG"), QStringLiteral("SuiteFolders"));
    EXPECT_EQ(Folder("NODEWARDEN_LAB"), QStringLiteral("SuiteFolders"));
}

TEST(OtherSuiteFolders, AreNamedAfterTheirSuiteToo)
{
    if (!qEnvironmentVariableIsSet("NODEWARDEN_CONFIG"))
        GTEST_SKIP() << "run outside CTest";
    EXPECT_EQ(Folder("NODEWARDEN_CONFIG"), QStringLiteral("OtherSuiteFolders"));
    EXPECT_EQ(Folder("NODEWARDEN_LAB"), QStringLiteral("OtherSuiteFolders"));
}

TEST(BoundedWait, EndsWhenTheEventsBringWhatItWaitsFor)
{
    bool done = false;
    QTimer::singleShot(20, [&] { done = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return done; }, QStringLiteral("the timer")));
}

TEST(BoundedWait, FailsAtItsBoundSayingWhatItWaitedFor)
{
    const ::testing::AssertionResult never = testsupport::waitUntil(
        [] { return false; }, QStringLiteral("the end of the scan"), std::chrono::milliseconds(50));
    EXPECT_FALSE(never);
    EXPECT_NE(std::string(never.message()).find("the end of the scan"), std::string::npos)
        << never.message();

    std::atomic<bool> flag = false;
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(testsupport::waitUntilWithoutEvents([&] { return flag.load(); },
                                                    QStringLiteral("the other thread")));
    setter.join();
}

// A modal window that never gets ready is closed, so that the call that shows it returns and
// the test ends with the failure instead of staying in the window's loop.
TEST(BoundedWait, AWindowThatNeverGetsReadyIsClosedWithAFailure)
{
    QDialog dialog;
    EXPECT_NONFATAL_FAILURE(
        {
            testsupport::whenReady([] { return false; }, [] {}, QStringLiteral("a ready window"),
                                   std::chrono::milliseconds(50));
            dialog.exec();
        },
        "a ready window");
    EXPECT_FALSE(dialog.isVisible());
}

TEST(Recorded, KeepsEveryValueOfManyThreadsWritingAtOnce)
{
    testsupport::Recorded<int> recorded;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&recorded, t] {
            for (int i = 0; i < 5000; ++i)
                recorded.push_back(t);
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(recorded.size(), 20000u);
    recorded.clear();
    recorded.push_back(7);
    EXPECT_EQ(recorded, std::vector<int>{7});
    EXPECT_EQ(recorded.front(), 7);
}

// A process reading a picture back while another writes it under the same name finds a whole
// picture, the old one or the new one, never half a file.
TEST(Screenshot, AReaderNeverFindsAHalfWrittenPicture)
{
    QLabel label;
    label.setText(QString(4000, QLatin1Char('x')));
    label.setWordWrap(true);
    label.resize(900, 700);
    const QString name = QStringLiteral("testsupport-whole-picture");
    const QString file = testsupport::saveScreenshot(label, name);
    ASSERT_FALSE(file.isEmpty());

    std::atomic<bool> writing = true;
    std::atomic<int> broken = 0;
    std::thread reader([&] {
        while (writing)
            if (QImage(file).isNull())
                ++broken;
    });
    for (int i = 0; i < 40; ++i)
        testsupport::saveScreenshot(label, name);
    writing = false;
    reader.join();
    EXPECT_EQ(broken.load(), 0);
    QFile::remove(file);
}

} // namespace

/*
 * Checks that several processes and threads can share one hive file without losing or damaging
 * data. Other processes are played by the test helper, while locks, unreadable files and failed
 * writes are set up by hand at the paths the registry uses. The common pattern is to write through
 * a RegKey, disturb the file or its lock, and then look both at what calls answer and at what the
 * file holds. A RegKey may stay open meanwhile: its reads and writes have to follow changes made
 * outside it.
 */
#include "Support.h"
#include "platform/Registry.h"
#include "platform/ScopedSet.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QSysInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::Hive;
using platform::RegKey;
using platform::test::FreshConfigTest;
using platform::test::runHelper;

const QString kShared = QStringLiteral("Software\\Orvek\\Nodewarden\\3.0\\Shared");

class PlatformRegistrySharing : public FreshConfigTest
{
};

TEST_F(PlatformRegistrySharing, AnotherProcessSeesAWriteAndIsSeen)
{
    RegKey key(Hive::CurrentUser, kShared, RegKey::Create);
    ASSERT_TRUE(key.writeString(QStringLiteral("Mine"), QStringLiteral("Grüße aus A")));
    // Asks with key and value name in other cases, so lookups must ignore case in the other
    // process too.
    const platform::test::HelperResult read =
        runHelper({QStringLiteral("get"), kShared.toLower(), QStringLiteral("MINE")});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_EQ(read.output, QStringLiteral("Grüße aus A"));

    // This process has read the hive since, so a stale copy would show here.
    EXPECT_EQ(key.readString(QStringLiteral("Theirs"), QStringLiteral("none")),
              QStringLiteral("none"));
    ASSERT_EQ(runHelper({QStringLiteral("set"), kShared, QStringLiteral("Theirs"),
                         QStringLiteral("from B")})
                  .exitCode,
              0);
    // The RegKey was opened before the helper wrote and is not reopened.
    EXPECT_EQ(key.readString(QStringLiteral("Theirs")), QStringLiteral("from B"));
    EXPECT_EQ(key.readString(QStringLiteral("Mine")), QStringLiteral("Grüße aus A"));
}

TEST_F(PlatformRegistrySharing, ParallelWritersInThreadsAndProcessesLoseNothing)
{
    constexpr int kPerWriter = 25;
    constexpr int kProcesses = 3;
    constexpr int kThreads = 4;
    std::atomic<int> failures{0};

    // Threads write batches; half of them below the shared key, so keys are made concurrently.
    const auto writeBatch = [&failures](const QString &batch) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The batch name is copied because the threads outlive the call: the temporary string
            // passed in may be gone while they still run. The failure counter belongs to the test
            // body and can be shared by reference.
            threads.emplace_back([t, batch, &failures] {
                // Threads 1 and 3 write to the shared key itself, 0 and 2 to Thread0 and Thread2,
                // which come into being with their first write.
                RegKey key(Hive::CurrentUser,
                           t % 2 ? kShared : kShared + QStringLiteral("\\Thread%1").arg(t));
                for (int i = 0; i < kPerWriter; ++i) {
                    if (!key.writeInteger(QStringLiteral("%1%2-%3").arg(batch).arg(t).arg(i), i))
                        ++failures;
                }
            });
        }
        // The caller has to join these; destroying a std::thread that is still joinable ends the
        // program.
        return threads;
    };

    // Each helper writes one value and waits, so that it holds an outdated view of the hive
    // while this process writes: a writer that trusted what it read before taking the lock
    // would now drop this process's values, and this process would drop the helpers' later.
    QProcess processes[kProcesses];
    for (int p = 0; p < kProcesses; ++p) {
        platform::test::startHelper(processes[p], {QStringLiteral("fill"), kShared,
                                                   QStringLiteral("process%1-").arg(p),
                                                   QString::number(kPerWriter)});
    }
    for (QProcess &process : processes) {
        // "ready" arrives once the helper has made its first write, so its view of the hive is
        // older than the early batch.
        while (!process.canReadLine())
            ASSERT_TRUE(process.waitForReadyRead(60000)) << "helper did not start";
    }
    for (std::thread &thread : writeBatch(QStringLiteral("early")))
        thread.join();
    for (QProcess &process : processes) {
        // Either the line or the end of input lets a helper go on with its remaining 24 values.
        process.write("go\n");
        process.closeWriteChannel();
    }
    for (std::thread &thread : writeBatch(QStringLiteral("late")))
        thread.join();
    for (QProcess &process : processes)
        EXPECT_EQ(platform::test::finishHelper(process).exitCode, 0);
    // One more write after the helpers have ended must carry over what they wrote.
    RegKey(Hive::CurrentUser, kShared).writeInteger(QStringLiteral("last-0"), 0);
    EXPECT_EQ(failures, 0);
    restart();

    const RegKey shared(Hive::CurrentUser, kShared);
    QStringList expected{QStringLiteral("last-0")};
    for (int i = 0; i < kPerWriter; ++i) {
        for (int p = 0; p < kProcesses; ++p)
            expected += QStringLiteral("process%1-%2").arg(p).arg(i);
        for (const QString &batch : {QStringLiteral("early"), QStringLiteral("late")}) {
            for (int t = 0; t < kThreads; ++t) {
                const QString name = QStringLiteral("%1%2-%3").arg(batch).arg(t).arg(i);
                // Names from even threads live in their own subkeys and are checked on the spot;
                // the rest are collected for the shared key.
                if (t % 2)
                    expected += name;
                else
                    EXPECT_EQ(
                        shared.subKey(QStringLiteral("Thread%1").arg(t)).readInteger(name, -1), i)
                        << name.toStdString();
            }
        }
    }
    // 75 names from helpers, 100 from threads 1 and 3 in two batches, and last-0 make 176; their
    // order depends on timing.
    EXPECT_THAT(shared.valueNames(), ::testing::UnorderedElementsAreArray(expected));
    for (const QString &name : expected) {
        // The number behind the dash is the value written: early1-7 holds 7.
        EXPECT_EQ(shared.readInteger(name, -1), name.section(QLatin1Char('-'), 1).toInt())
            << name.toStdString();
    }
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(PlatformRegistrySharing, FailedWriteLeavesTheOldFile)
{
    RegKey key(Hive::CurrentUser, kShared, RegKey::Create);
    ASSERT_TRUE(key.writeString(QStringLiteral("Old"), QStringLiteral("kept")));
    const QString path = platform::hiveFilePath(Hive::CurrentUser);
    const QByteArray before = contents(path);

    // A file size limit binds even root: the new file cannot be written in full.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default; ignored, it leaves
    // the write to fail with an error.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Room for the old content and 512 bytes more, while 65,536 bytes in hex with commas take
    // nearly 200,000. Lowering the soft limit alone allows raising it again without privileges.
    small.rlim_cur = static_cast<rlim_t>(before.size() + 512);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = key.writeBinary(QStringLiteral("Large"), QByteArray(64 * 1024, 'x'));
    // The limit holds for the whole process, so it is lifted before the checks and whatever files
    // they write.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(contents(path), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("HKEY_CURRENT_USER.ini")})
        << "no temporary or lock file left behind";
    // The value must not linger in memory either after its write has failed.
    EXPECT_FALSE(key.valueExists(QStringLiteral("Large")));
    EXPECT_EQ(key.readString(QStringLiteral("Old")), QStringLiteral("kept"));
    EXPECT_TRUE(key.writeInteger(QStringLiteral("After"), 1)) << "the store recovers";
}

TEST_F(PlatformRegistrySharing, UnreadableHiveReadsEmptyAndIsNotReplaced)
{
    // A folder where the file should be cannot be read, even by root.
    const QString path = platform::hiveFilePath(Hive::CurrentUser);
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/inside")));
    RegKey key(Hive::CurrentUser, kShared, RegKey::Create);
    EXPECT_FALSE(key.exists());
    EXPECT_EQ(key.readString(QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(key.writeString(QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/inside")).isDir());

    if (geteuid() == 0)
        return; // root reads any file whatever its mode
    ASSERT_TRUE(QDir(path).removeRecursively());
    RegKey(Hive::CurrentUser, kShared).writeString(QStringLiteral("x"), QStringLiteral("old"));
    const QByteArray before = contents(path);
    // The mode still permits writing; the write has to be refused because the old values cannot be
    // read and would be lost.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    EXPECT_EQ(key.readString(QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(key.writeString(QStringLiteral("x"), QStringLiteral("new")));
    // Without this, contents() could not open the file and would return an empty array.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(contents(path), before);
}

QString lockPath()
{
    return platform::hiveFilePath(Hive::CurrentUser) + QStringLiteral(".lock");
}

// With no time to wait, a write goes through only when it takes the lock on its first attempt.
TEST_F(PlatformRegistrySharing, LockNamingNoLiveProcessIsTakenAtOnce)
{
    QProcess ended;
    platform::test::startHelper(ended, {QStringLiteral("codepage")});
    ASSERT_TRUE(ended.waitForStarted());
    // Has to be read before the helper finishes, since QProcess then reports 0.
    const qint64 deadPid = ended.processId();
    ASSERT_EQ(platform::test::finishHelper(ended).exitCode, 0);

    // The last case follows the layout QLockFile writes: process number, program name, host name.
    // The host has to be this one, as a process number says nothing about another machine. The
    // garbled case needs its length of 15 because it contains a NUL.
    const struct
    {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"garbled", QByteArray("\xFF\xFEnot a lock\n\0\n", 15)},
        {"a dead process", QByteArray::number(deadPid) + "\nplatform_test_helper\n" +
                               QSysInfo::machineHostName().toUtf8() + '\n'},
    };
    RegKey key(Hive::CurrentUser, kShared, RegKey::Create);
    const platform::ScopedSet noWaiting(platform::setRegistryLockTimeout,
                                        std::chrono::milliseconds(0));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile lock(lockPath());
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        ASSERT_EQ(lock.write(c.content), c.content.size());
        lock.close();
        EXPECT_TRUE(key.writeString(QString::fromLatin1(c.what), QStringLiteral("written")));
        EXPECT_FALSE(QFileInfo::exists(lockPath()));
    }
    restart();
    for (const auto &c : cases)
        EXPECT_EQ(key.readString(QString::fromLatin1(c.what)), QStringLiteral("written")) << c.what;
}

TEST_F(PlatformRegistrySharing, LockOfALiveProcessIsNeverTakenOver)
{
    RegKey key(Hive::CurrentUser, kShared, RegKey::Create);
    ASSERT_TRUE(key.writeInteger(QStringLiteral("Value"), 1));
    QLockFile held(lockPath());
    // The lock names this very process, which is alive, so the store has to respect it.
    ASSERT_TRUE(held.tryLock(0));
    const platform::ScopedSet noWaiting(platform::setRegistryLockTimeout,
                                        std::chrono::milliseconds(0));
    EXPECT_FALSE(key.writeInteger(QStringLiteral("Value"), 2));
    EXPECT_TRUE(held.isLocked());
    EXPECT_TRUE(QFileInfo::exists(lockPath()));
    held.unlock();
    EXPECT_TRUE(key.writeInteger(QStringLiteral("Value"), 3));

    restart();
    EXPECT_EQ(key.readInteger(QStringLiteral("Value")), 3);
}

TEST_F(PlatformRegistrySharing, ConfigFolderThatCannotExistFailsEveryWrite)
{
    QFile blocker(folder() + QStringLiteral("/plain-file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A folder cannot be made below a plain file, so no hive or lock file can be created there.
    const platform::test::ScopedEnv env("NODEWARDEN_CONFIG",
                                        blocker.fileName() + QStringLiteral("/sub"));

    RegKey key(Hive::LocalMachine, kShared, RegKey::Create);
    EXPECT_FALSE(key.exists());
    EXPECT_FALSE(key.writeInteger(QStringLiteral("x"), 1));
    EXPECT_FALSE(platform::deleteKey(Hive::LocalMachine, kShared));
    EXPECT_EQ(key.readInteger(QStringLiteral("x"), 7), 7);
}

} // namespace

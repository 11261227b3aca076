/*
 * Checks where the program folder is found and how file names are resolved against it. One test
 * overrides the folder through NODEWARDEN_PROGRAM_DIR; the other two unset it and compare with the
 * folder of the running executable, in this process or in a helper.
 */
#include "Support.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using platform::test::ScopedEnv;

QString canonical(const QString &path)
{
    // Resolves links and dots, so that two spellings of one folder compare equal; a path that does
    // not exist yields an empty string.
    return QFileInfo(path).canonicalFilePath();
}

TEST(PlatformProgramFolder, EnvironmentNamesTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // programFolder() must drop the trailing slash added here.
    const ScopedEnv env("NODEWARDEN_PROGRAM_DIR", dir.path() + QStringLiteral("/"));
    EXPECT_EQ(platform::programFolder(), dir.path());

    const struct
    {
        const char *name;
        const char *expected;
    } cases[] = {
        {"STATIONS.INI", "/STATIONS.INI"},
        {"TASKS\\NIGHTLY.TSK", "/TASKS/NIGHTLY.TSK"},
        {"params", "/params"},
        {"WORK\\", "/WORK"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(platform::programFile(QString::fromLatin1(c.name)),
                  dir.path() + QString::fromLatin1(c.expected))
            << c.name;
    }
}

TEST(PlatformProgramFolder, WithoutOverrideIsTheExecutablesFolder)
{
    const ScopedEnv env("NODEWARDEN_PROGRAM_DIR", std::nullopt);
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_EQ(canonical(platform::programFolder()), QFileInfo(exe).absolutePath());
}

TEST(PlatformProgramFolder, FoundWithoutAnApplicationObject)
{
    const ScopedEnv env("NODEWARDEN_PROGRAM_DIR", std::nullopt);
    // The helper answers this command before it creates its QCoreApplication.
    const platform::test::HelperResult result =
        platform::test::runHelper({QStringLiteral("programfolder")});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(canonical(result.output),
              QFileInfo(canonical(platform::test::helperPath())).absolutePath());
}

} // namespace

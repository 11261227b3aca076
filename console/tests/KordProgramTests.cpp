// The program kord itself, run as a child process: a lab that cannot be opened ends it with
// exit code 1 and its cause on standard error, without a box nobody could see.

#include "lab/server/Lab.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// How long a program that ends at once may take to do so, sanitizers and all.
constexpr int Patience = 60'000;

// What the lab itself says about a folder it cannot open.
std::string LabFailure(const QString &Folder)
{
    try {
        lab::Lab::openDefault(Folder);
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(KordProgram, ALabThatCannotBeOpenedEndsTheProgramWithItsCauseOnStandardError)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // A plain file where the lab folder should be.
    const QString fileAsFolder = root.filePath(QStringLiteral("file"));
    // A folder whose database is no database.
    const QString garbled = root.filePath(QStringLiteral("garbled"));
    {
        QFile file(fileAsFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(QDir().mkpath(garbled));
        QFile db(QDir(garbled).filePath(QStringLiteral("lab.db")));
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        ASSERT_GT(db.write(QByteArray(4096, 'x')), 0);
    }
    const struct
    {
        QString Folder;
        const char *Platform;
    } cases[] = {
        {fileAsFolder, "offscreen"},
        {garbled, "offscreen"},
        {garbled, "minimal"},
    };
    for (const auto &c : cases) {
        const std::string label = c.Folder.toStdString() + " on " + c.Platform;
        const std::string cause = LabFailure(c.Folder);
        ASSERT_FALSE(cause.empty()) << label;

        QProcess kord;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromLatin1(c.Platform));
        env.insert(QStringLiteral("NODEWARDEN_LAB"), c.Folder);
        env.insert(QStringLiteral("NODEWARDEN_CONFIG"), root.filePath(QStringLiteral("config")));
        kord.setProcessEnvironment(env);
        kord.start(QStringLiteral(NW_KORD_PROGRAM), {});
        ASSERT_TRUE(kord.waitForStarted()) << label;
        const bool ended = kord.waitForFinished(Patience);
        if (!ended) {
            kord.kill();
            kord.waitForFinished();
        }
        const std::string errors = kord.readAllStandardError().toStdString();
        ASSERT_TRUE(ended) << label << " still runs: " << errors;
        EXPECT_EQ(kord.exitStatus(), QProcess::NormalExit) << label;
        EXPECT_EQ(kord.exitCode(), 1) << label << ": " << errors;
        EXPECT_NE(errors.find("kord: " + cause), std::string::npos) << label << ": " << errors;
    }
}

} // namespace

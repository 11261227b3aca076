// The suite's distribution end to end: scripts/make-distribution over a build tree whose product
// files are small stand-ins (the setup program, its loader and the uninstaller are the real
// ones), the self-extracting file run into a scratch root, and the installed uninstaller.
#include "setup/product/ProductScript.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace setup;
using namespace setup::product;

struct TRun
{
    int Code = -1;
    QString Output;
};

TRun RunProgram(const QString &program, const QStringList &arguments,
                const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // A bound, not a measure: a setup that waits for a user would otherwise hang the suite.
    if (!process.waitForFinished(300000)) {
        process.kill();
        process.waitForFinished(10000);
        return {-1, QStringLiteral("did not end: ") + QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

QStringList FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QByteArray Read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool Write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly) &&
           file.write(bytes) == bytes.size();
}

TEST(ProductDistribution, BuiltInstalledAndUninstalled)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // An archive keeps 100 characters of each source path: the stand-in build tree lies in a
    // short folder of its own, as a build folder would.
    QTemporaryDir shortTemp(QStringLiteral("/tmp/nwpd-XXXXXX"));
    ASSERT_TRUE(shortTemp.isValid());
    const QString build = shortTemp.filePath(QStringLiteral("build"));
    const QString dist = temp.filePath(QStringLiteral("dist"));
    const QString home = temp.filePath(QStringLiteral("home"));
    const QString config = temp.filePath(QStringLiteral("config"));
    const QString opt = temp.filePath(QStringLiteral("opt"));

    // The build tree: a stand-in for each file the script installs, the real programs.
    struct TExpected
    {
        QString Destination;
        QByteArray Bytes;
    };
    std::vector<TExpected> expected;
    {
        TProductScript script(TProductSources{build});
        script.MainInstall->SetDestDirType(nullptr);
        script.MainInstall->SetDestDir(opt + ProductFolder);
        // The licence and readme texts, some of which are installed as well.
        for (const QString &text : script.MainInstall->PresetupFiles())
            ASSERT_TRUE(Write(text, "text of " + QFileInfo(text).fileName().toUtf8()));
        for (TCustomInstallFile *file : InstallFiles()) {
            const QString source = static_cast<TInstallFile *>(file)->SourcePath();
            if (file == script.ifUninstallEXE) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
                ASSERT_TRUE(QFile::copy(QStringLiteral(NW_UNINSTALL), source));
                expected.push_back({file->DestinationPath(), Read(source)});
                continue;
            }
            if (!QFile::exists(source)) {
                ASSERT_TRUE(Write(source, "stand-in for " + file->FileName.toUtf8() + '\n'));
            }
            // English: neither language's own files.
            if (file->Container() != script.DE_ResourcesGroup &&
                file->Container() != script.PL_ResourcesGroup)
                expected.push_back({file->DestinationPath(), Read(source)});
        }
    }
    ASSERT_TRUE(QDir().mkpath(build + QStringLiteral("/setup/loader")));
    ASSERT_TRUE(
        QFile::link(QStringLiteral(NW_INSTALL), build + QStringLiteral("/setup/product/install")));
    ASSERT_TRUE(QFile::link(QStringLiteral(NW_SETUP_LOADER),
                            build + QStringLiteral("/setup/loader/setup_loader")));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("NW_BUILD"), build);
    env.insert(QStringLiteral("NW_NO_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("NW_BUILD_DIR"), build);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("NODEWARDEN_CONFIG"), config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const TRun made =
        RunProgram(QStringLiteral(NW_SOURCE_ROOT "/scripts/make-distribution"), {dist}, env);
    ASSERT_EQ(made.Code, 0) << made.Output.toStdString();
    for (const char *name : {"setup.exe", "setup.1", "files.1"})
        EXPECT_TRUE(QFileInfo(dist + u'/' + QLatin1String(name)).size() > 0) << name;

    // Program files in the scratch root, whoever runs the test.
    ASSERT_TRUE(Write(config + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"),
                      "; HKEY_LOCAL_MACHINE\n\n[SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n"
                      "\"ProgramFilesDir\"=\"" +
                          opt.toUtf8() + "\"\n"));
    const TRun installed = RunProgram(dist + QStringLiteral("/setup.exe"), {}, env);
    ASSERT_EQ(installed.Code, 0) << installed.Output.toStdString();
    for (const TExpected &file : expected)
        EXPECT_EQ(Read(file.Destination), file.Bytes) << file.Destination.toStdString();
    EXPECT_FALSE(QFile::exists(opt + ProductFolder + QStringLiteral("/LIESMICH.txt")));
    EXPECT_FALSE(QFile::exists(opt + ProductFolder + QStringLiteral("/CZYTAJTO.txt")));
    const QString menu = home + QStringLiteral("/.local/share/applications") + MenuFolder;
    QStringList entries = QDir(menu).entryList(QDir::Files);
    entries.sort();
    EXPECT_EQ(
        entries,
        (QStringList{QStringLiteral("Help.desktop"), QStringLiteral("Orvek Nodewarden.desktop"),
                     QStringLiteral("PELTO32.desktop"), QStringLiteral("Readme.desktop"),
                     QStringLiteral("Uninstall.desktop")}));
    EXPECT_TRUE(
        Read(menu + QStringLiteral("/Readme.desktop"))
            .contains(QByteArray("Exec=xdg-open " + opt.toUtf8() + "/nodewarden/README.txt\n")));
    const QByteArray machine = Read(config + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"));
    for (const TToolRegistration &tool : ToolRegistrations()) {
        EXPECT_TRUE(machine.contains(QByteArray(
            "[SOFTWARE\\Orvek\\Nodewarden\\Tools\\" + tool.Name.toUtf8() + "]\n\"Descr\"=\"" +
            tool.Caption.toUtf8() + "\"\n\"Key\"=\"" + tool.ClassId.toUtf8() + "\"\n\"Path\"=\"" +
            opt.toUtf8() + "/nodewarden/tools\"\n")))
            << machine.toStdString();
    }

    // The uninstaller the install placed removes all of it, menu included.
    const TRun removed =
        RunProgram(opt + QStringLiteral("/nodewarden/uninstall/uninstall"),
                   {QStringLiteral("--yes"), QStringLiteral("Orvek Nodewarden")}, env);
    EXPECT_EQ(removed.Code, 0) << removed.Output.toStdString();
    EXPECT_EQ(FilesBelow(opt), QStringList());
    EXPECT_EQ(FilesBelow(home + QStringLiteral("/.local/share/applications")), QStringList());
}

} // namespace

#pragma once
// What the tools page's tests share: a program folder and a registry store of the test's own,
// files written into the folder, tools registered under the machine's key, and the plug-in
// fixtures built for these tests.

#include "console/ToolPages.h"
#include "console/tests/OptionsWorld.h"
#include "platform/Registry.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QIODevice>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace console::testing {

// A plug-in fixture's library: faketool, missingsymboltool, otherversiontool, throwingtool,
// plainlibrary.
inline QString Fixture(const char *Name)
{
    return QDir(QStringLiteral(NW_TOOL_FIXTURES)).filePath(QLatin1String(Name) + ".tpx");
}

class TProgramFolder
{
public:
    TProgramFolder()
        : FHad(qEnvironmentVariableIsSet("NODEWARDEN_PROGRAM_DIR")),
          FSaved(qgetenv("NODEWARDEN_PROGRAM_DIR"))
    {
        qputenv("NODEWARDEN_PROGRAM_DIR", FFolder.path().toLocal8Bit());
    }
    ~TProgramFolder()
    {
        if (FHad)
            qputenv("NODEWARDEN_PROGRAM_DIR", FSaved);
        else
            qunsetenv("NODEWARDEN_PROGRAM_DIR");
    }
    TProgramFolder(const TProgramFolder &) = delete;
    TProgramFolder &operator=(const TProgramFolder &) = delete;

    QString Path() const { return FFolder.path(); }
    QString File(const QString &Relative) const { return QDir(FFolder.path()).filePath(Relative); }

    // Writes Content to a file of the folder, making its folders.
    QString Write(const QString &Relative, const QByteArray &Content) const
    {
        const QString path = File(Relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(Content);
        return path;
    }
    // A link to a fixture in the folder, under the name given.
    QString Link(const char *Fixture, const QString &Relative) const
    {
        const QString path = File(Relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(QFile::link(testing::Fixture(Fixture), path)) << path.toStdString();
        return path;
    }

private:
    QTemporaryDir FFolder;
    bool FHad;
    QByteArray FSaved;
};

// Registers a tool under HKEY_LOCAL_MACHINE as the setup program does.
inline void RegisterTool(const QString &Name, const QString &Path, const QString &Descr,
                         const QString &Key)
{
    platform::RegKey key(platform::Hive::LocalMachine, ToolsRegistryKey + "\\" + Name,
                         platform::RegKey::Create);
    EXPECT_TRUE(key.writeString(QStringLiteral("Path"), Path));
    EXPECT_TRUE(key.writeString(QStringLiteral("Descr"), Descr));
    EXPECT_TRUE(key.writeString(QStringLiteral("Key"), Key));
}

// A descriptor's three lines.
inline QByteArray Descriptor(const QString &Caption, const QString &ClassId, const QString &Library)
{
    return (Caption + "\r\n" + ClassId + "\r\n" + Library + "\r\n").toLocal8Bit();
}

// A device that gives its first line and then fails.
class TFailingDevice : public QIODevice
{
public:
    explicit TFailingDevice(QByteArray Head) : FHead(std::move(Head)) { open(ReadOnly); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return false; }

protected:
    qint64 readData(char *Data, qint64 MaxSize) override
    {
        if (FHead.isEmpty())
            return -1;
        const qint64 n = qMin<qint64>(MaxSize, FHead.size());
        memcpy(Data, FHead.constData(), size_t(n));
        FHead.remove(0, n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray FHead;
};

inline const QString FakeClassId = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

} // namespace console::testing

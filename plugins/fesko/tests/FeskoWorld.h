#pragma once
// What the console extender's tests share: a lab world with the 5.0 server FS1 of tree ORVEK,
// ADMIN logged in, the extender's agent file and a few scripts in SYS:SYSTEM (the agent loaded
// when a test asks), scripts written and read past the client, and message boxes recorded and
// answered. Main thread only, like a test body.

#include "lab/server/Lab.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace fesko::testing {

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

struct TShownMessage
{
    platform::MessageKind Kind;
    QString Text;
};

class FeskoWorldTest : public ::testing::Test
{
public:
    FeskoWorldTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .dir("FS1", "SYS:SYSTEM")
            .moduleFile("FS1", "FESKO.NLM")
            .moduleFile("FS1", "MONITOR.NLM");
        ref = world.login("FS1", Admin, "pw");
        nw::ClearNCPExtensionCache();
    }
    ~FeskoWorldTest() override { nw::ClearNCPExtensionCache(); }

    void RunAgent() { world.loadModule("FS1", "FESKO.NLM"); }

    QString SystemFile(const QString &Name)
    {
        return QDir(world.volumeFolder("FS1", "SYS")).filePath(QStringLiteral("SYSTEM/") + Name);
    }
    void WriteScript(const QString &Name, const QByteArray &Bytes)
    {
        world.file("FS1", QStringLiteral("SYS:SYSTEM\\") + Name, Bytes);
    }
    QByteArray ReadScript(const QString &Name)
    {
        QFile file(SystemFile(Name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool Exists(const QString &Name) { return QFile::exists(SystemFile(Name)); }
    QStringList ConsoleLines() { return world.lab().consoleLines(QStringLiteral("FS1")); }
    bool ModuleLoaded(const QString &Name)
    {
        for (const auto &m : world.lab().loadedModules(QStringLiteral("FS1")))
            if (m.fileName.compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto &message : messages)
            texts << message.Text;
        return texts;
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    nwc::ConnRef ref = 0;
    std::vector<TShownMessage> messages;
    platform::MessageAnswer answer = platform::MessageAnswer::Yes;

private:
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons) {
            messages.push_back({kind, text});
            return kind == platform::MessageKind::Confirmation ? answer
                                                               : platform::MessageAnswer::Ok;
        }};
};

} // namespace fesko::testing

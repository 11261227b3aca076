#pragma once
// What the tests of the console's server-file editing and agent installation share: a lab
// world behind the library, ADMIN of tree ORVEK (a console operator wherever it logs in), the
// library's waits recorded instead of slept, message boxes recorded instead of shown, and the
// library's process-wide agent state at its start values.

#include "console/NcfSetLines.h"
#include "lab/server/Module.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Recorded.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace console::testing {

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

struct TShownMessage
{
    platform::MessageKind Kind;
    QString Text;
    platform::MessageButtons Buttons;
};

class ServerWorldTest : public ::testing::Test
{
protected:
    ServerWorldTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw");
        nw::ClearNCPExtensionCache();
        ResetSetNamesCache();
    }
    ~ServerWorldTest() override
    {
        nw::ClearNCPExtensionCache();
        ResetSetNamesCache();
    }

    // A server of the tree with ADMIN logged in, SYS:SYSTEM in place.
    nwc::ConnRef Server(const QString &name, int major, int minor)
    {
        world.server(name, major, minor, "ORVEK", "O=ORVEK").dir(name, "SYS:SYSTEM");
        return world.login(name, Admin, "pw");
    }

    // The one-shot agent running on the server, as its AUTOEXEC.NCF would have loaded it.
    void RunStdAgent(const QString &server)
    {
        lab::server::ModuleHeader library;
        library.description = QStringLiteral("NetWare NWCalls Runtime Library");
        world.module(server, "CALNLM32.NLM", library)
            .moduleFile(server, "ZP5LIB.NLM")
            .loadAtConsole(server, "CALNLM32")
            .loadAtConsole(server, "ZP5LIB");
    }

    // A file of a volume as the server keeps it, read past the client so that no call counts.
    QByteArray VolumeFile(const QString &server, const QString &volume, const QString &path)
    {
        QFile file(QDir(world.volumeFolder(server, volume)).filePath(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    bool VolumeFileExists(const QString &server, const QString &volume, const QString &path)
    {
        return QFile::exists(QDir(world.volumeFolder(server, volume)).filePath(path));
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    // Workers sleep and show boxes too, alongside the main thread.
    testsupport::Recorded<std::chrono::milliseconds> sleeps;
    testsupport::Recorded<TShownMessage> messages;

private:
    nw::ScopedSet restoreSleeper{
        nw::SetSleeper, [this](std::chrono::milliseconds duration) { sleeps.push_back(duration); }};
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            messages.push_back({kind, text, buttons});
            return platform::MessageAnswer::Ok;
        }};
    nw::ScopedSet restoreConsolePrivileges{nw::SetConsolePrivileges, true};
};

} // namespace console::testing

#pragma once
// What the frame's tests share: a lab world behind the library with ADMIN of tree ORVEK (a
// console operator wherever it logs in) and the servers FS1 (5.0), FS2 (4.11) and LEGACY (3.12,
// bindery), none running an agent; message boxes recorded and answered from a queue, help
// requests recorded; the tools' registry keys removed before and after each case.

#include "lab/server/Module.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace toolpage::testing {

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

struct TShownMessage
{
    platform::MessageKind Kind;
    QString Text;
    platform::MessageButtons Buttons;
};

class FrameWorldTest : public ::testing::Test
{
protected:
    FrameWorldTest() : scope(world.client())
    {
        platform::deleteKey(platform::Hive::LocalMachine, ToolsKey());
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw");
        nw::ClearNCPExtensionCache();
    }
    ~FrameWorldTest() override
    {
        nw::ClearNCPExtensionCache();
        platform::deleteKey(platform::Hive::LocalMachine, ToolsKey());
    }

    static QString ToolsKey() { return QStringLiteral("Software\\Orvek\\Nodewarden\\Tools"); }

    // A server of the tree with ADMIN logged in, SYS:SYSTEM in place.
    nwc::ConnRef Server(const QString &name, int major, int minor)
    {
        world.server(name, major, minor, "ORVEK", "O=ORVEK").dir(name, "SYS:SYSTEM");
        return world.login(name, Admin, "pw");
    }
    nwc::ConnRef Legacy()
    {
        world.server("LEGACY", 3, 12).dir("LEGACY", "SYS:SYSTEM");
        return world.login("LEGACY", "SUPERVISOR");
    }

    // The scheduler's agent is the lab's own module (RIBO.NLM 1.20, revision A): every world
    // knows it once the agents are registered.
    void RiboModuleClass()
    {
        ASSERT_TRUE(lab::server::ModuleRegistry::instance().find(QStringLiteral("RIBO.NLM")));
    }

    QByteArray VolumeFile(const QString &server, const QString &path)
    {
        QFile file(QDir(world.volumeFolder(server, "SYS")).filePath(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    std::vector<TShownMessage> messages;
    // Answers for the boxes to come; a box without one answers Yes or Ok.
    std::deque<platform::MessageAnswer> answers;
    std::vector<std::pair<QString, int>> helps;

private:
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            messages.push_back({kind, text, buttons});
            if (!answers.empty()) {
                const platform::MessageAnswer answer = answers.front();
                answers.pop_front();
                return answer;
            }
            return buttons == platform::MessageButtons::YesNo ? platform::MessageAnswer::Yes
                                                              : platform::MessageAnswer::Ok;
        }};
    nw::ScopedSet restoreHelp{platform::setHelpHandler, [this](const QString &file, int context) {
                                  helps.emplace_back(file, context);
                              }};
    nw::ScopedSet restoreSleeper{nw::SetSleeper, [](std::chrono::milliseconds) {}};
};

} // namespace toolpage::testing

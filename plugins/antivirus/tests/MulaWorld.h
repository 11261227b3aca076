/*
 * Gives each test its own simulated network and takes it down afterwards. The constructor builds
 * the server with its files, logs in and keeps the connection in ref; a test that needs the agent
 * calls RunAgent before it uses it. Member order matters: world is built first and destroyed last,
 * because scope is made from its client, and the message handler comes after the fields it fills
 * and reads.
 */
#pragma once
// What the blocker's tests share: a lab world with the 5.0 server FS1 of tree ORVEK and ADMIN
// logged in, MULA.NLM and a MULA.DAT in SYS:SYSTEM (the agent loaded when a test asks), files
// read past the client, and message boxes recorded and answered. Main thread only.

#include "lab/client/Instrumentation.h"
#include "lab/server/Blocker.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nwclient/MulaFile.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <gtest/gtest.h>
#include <vector>

namespace mula::testing {

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";

struct TShownMessage
{
    platform::MessageKind Kind;
    QString Text;
};

class MulaWorldTest : public ::testing::Test
{
public:
    MulaWorldTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .dir("FS1", "SYS:SYSTEM")
            .dir("FS1", "SYS:ETC")
            .dir("FS1", "SYS:PUBLIC")
            .moduleFile("FS1", "MULA.NLM");
        // The one mask is *.EXE, so a test that wants a file covered by these parameters writes a
        // name such as SETUP.EXE.
        nwc::mula::Params p;
        p.masks = {"*.EXE"};
        world.file("FS1", "SYS:SYSTEM\\MULA.DAT", nwc::mula::writeParams(p));
        ref = world.login("FS1", Admin, "pw");
        nw::ClearNCPExtensionCache();
    }
    ~MulaWorldTest() override { nw::ClearNCPExtensionCache(); }

    void RunAgent()
    {
        world.loadModule("FS1", "MULA.NLM");
        // Drops what was cached before the module was loaded, so that the next lookup asks the
        // server again.
        nw::ClearNCPExtensionCache();
    }
    // Path is relative to the folder behind volume SYS. A file that cannot be opened gives
    // <missing>, which keeps it apart from an empty one.
    QByteArray OnDisk(const char *Path)
    {
        QFile f(QDir(world.volumeFolder("FS1", "SYS")).filePath(QString::fromLatin1(Path)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto &m : messages)
            texts << m.Text;
        return texts;
    }
    // Returns the completion instead of checking it, as some tests expect success and others a
    // refusal.
    nwc::Completion WriteInfected(const char *UncPath)
    {
        return nw::NWClient().workstationFiles().writeFile(
            QString::fromLatin1(UncPath), QByteArray("MZ ") + lab::server::blocker::TestPattern,
            false);
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    nwc::ConnRef ref = 0;
    std::vector<TShownMessage> messages;
    // Used for confirmations only; other kinds of message get Ok.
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

} // namespace mula::testing

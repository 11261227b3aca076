// Whether a server takes logins: the console's DISABLE LOGIN and ENABLE LOGIN, the refusal of
// every new login while they are off (the connections logged in already stay), the client's
// status query and calls for console operators only, and the state kept across a restart and
// brought into the lab of an older build.
#include "LabTestUtil.h"
#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/network/Network.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <nwclient/ServerManagement.h>

using namespace nwc::cc;
using labtest::OrvekServers;
using testsupport::LabWorld;

namespace {

// The users' names from the root, whatever the workstation's name context.
constexpr const char *AdminFull = ".CN=ADMIN.O=ORVEK";
constexpr const char *BobFull = ".CN=BOB.O=ORVEK";

// FS1 (NDS) and OLD (3.12, bindery), BOB logged in to FS1 before anything is disabled.
struct LoginWorld : OrvekServers
{
    nwc::ServerManagement &sm() { return client().serverManagement(); }

    QStringList console(const char *server, const char *line)
    {
        return typeAtConsole(QLatin1String(server), QLatin1String(line));
    }

    bool takesLogins(const char *server)
    {
        for (const lab::server::ServerInfo &s : lab().servers())
            if (s.name == QLatin1String(server))
                return s.loginEnabled;
        ADD_FAILURE() << "no server " << server;
        return false;
    }

    // The client's answer for the handle's server: 1 enabled, 0 disabled, else the code.
    int status(nwc::ConnHandle h)
    {
        bool enabled = false;
        const nwc::Completion rc = sm().getLoginStatus(h, enabled);
        return rc == Success ? int(enabled) : int(rc);
    }

    nwc::ConnHandle bob = as(Bob);
};

TEST(LabLoginStatus, WhileTheConsoleHasLoginsDisabledEveryNewLoginIsRefused)
{
    LoginWorld w;
    EXPECT_TRUE(w.takesLogins("FS1")) << "a server takes logins when it comes up";
    EXPECT_EQ(w.console("FS1", "disable login"), QStringList{"Login is now disabled."});
    EXPECT_EQ(w.console("OLD", "DISABLE LOGIN"), QStringList{"Login is now disabled."});
    EXPECT_FALSE(w.takesLogins("FS1"));

    const struct
    {
        const char *user;
        const char *password;
        const char *server;
        nwc::Completion expected;
    } cases[] = {
        {BobFull, "pw", "FS1", LoginLockout},
        {AdminFull, "pw", "FS1", LoginLockout}, // console operators too
        {"SUPERVISOR", "pw", "OLD", LoginLockout},
        // What the server would refuse anyway it still refuses so.
        {AdminFull, "wrong", "FS1", NdsFailedAuthentication},
        {"NOBODY", "pw", "OLD", NoSuchObject},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + " on " + c.server);
        nwc::ConnRef ref = 0;
        EXPECT_EQ(w.lab().login({c.user, c.password, c.server, ""}, &ref), c.expected);
    }

    // BOB, logged in before, stays so; so does his connection's user.
    const auto bobsConnection = [&] {
        for (const lab::server::WsConnection &c : w.lab().connections())
            if (c.server == u"FS1")
                return c;
        return lab::server::WsConnection{};
    };
    EXPECT_NE(bobsConnection().authState, lab::server::AuthNone);
    EXPECT_EQ(bobsConnection().userId, w.idOn("FS1", OrvekServers::Bob));
    EXPECT_EQ(w.status(w.bob), int(NoConsoleRights)) << "his handle still asks as BOB";

    EXPECT_EQ(w.console("FS1", "ENABLE LOGIN"), QStringList{"Login is now enabled."});
    nwc::ConnRef ref = 0;
    EXPECT_EQ(w.lab().login({AdminFull, "pw", "FS1", ""}, &ref), Success);
    EXPECT_EQ(w.lab().login({"SUPERVISOR", "pw", "OLD", ""}, &ref), LoginLockout)
        << "each server has its own state";
    EXPECT_EQ(w.console("OLD", "ENABLE LOGIN"), QStringList{"Login is now enabled."});
    EXPECT_EQ(w.lab().login({"SUPERVISOR", "pw", "OLD", ""}, &ref), Success);
}

TEST(LabLoginStatus, OnlyAConsoleOperatorReadsOrChangesItThroughTheClient)
{
    LoginWorld w;
    const nwc::ConnHandle old = w.handle(w.attach("OLD")); // never logged in
    const struct
    {
        const char *who;
        nwc::ConnHandle handle;
    } refused[] = {{"BOB", w.bob}, {"a connection not logged in", old}};
    for (const auto &r : refused) {
        SCOPED_TRACE(r.who);
        EXPECT_EQ(w.status(r.handle), int(NoConsoleRights));
        EXPECT_EQ(w.sm().disableLogin(r.handle), NoConsoleRights);
        EXPECT_EQ(w.sm().enableLogin(r.handle), NoConsoleRights);
    }
    EXPECT_TRUE(w.takesLogins("FS1"));
    EXPECT_TRUE(w.takesLogins("OLD"));

    // ADMIN logs in on the workstation's one connection to FS1 (BOB's until now).
    const nwc::ConnHandle admin = w.as(OrvekServers::Admin);
    EXPECT_EQ(w.status(admin), 1);
    ASSERT_EQ(w.sm().disableLogin(admin), Success);
    EXPECT_EQ(w.status(admin), 0);
    EXPECT_FALSE(w.takesLogins("FS1"));
    EXPECT_TRUE(w.takesLogins("OLD"));
    nwc::ConnRef ref = 0;
    EXPECT_EQ(w.lab().login({BobFull, "pw", "FS1", ""}, &ref), LoginLockout);
    ASSERT_EQ(w.sm().disableLogin(admin), Success) << "disabling twice changes nothing";
    EXPECT_EQ(w.status(admin), 0);
    ASSERT_EQ(w.sm().enableLogin(admin), Success);
    EXPECT_EQ(w.status(admin), 1);
    EXPECT_EQ(w.lab().login({BobFull, "pw", "FS1", ""}, &ref), Success);
}

TEST(LabLoginStatus, IsKeptForEveryProgramAndAcrossARestart)
{
    LoginWorld w;
    w.console("FS1", "DISABLE LOGIN");

    // A second program on the folder sees it at once.
    auto otherLab =
        lab::network::open(w.folder(), std::make_shared<lab::server::ManualClock>(w.clock().now()));
    nwc::ConnRef ref = 0;
    EXPECT_EQ(otherLab->login({BobFull, "pw", "FS1", ""}, &ref), LoginLockout);

    w.restart();
    EXPECT_FALSE(w.takesLogins("FS1"));
    EXPECT_TRUE(w.takesLogins("OLD"));
    EXPECT_EQ(w.lab().login({AdminFull, "pw", "FS1", ""}, &ref), LoginLockout);
}

TEST(LabLoginStatus, ServersOfAnOlderLabTakeLoginsAndCanBeToldNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        lab::db::Database db(dir.path() + QStringLiteral("/lab.db"));
        lab::db::migrate(db, 19);
        db.query("INSERT INTO servers (id, name, name_key, major, minor, serial, licensed, "
                 "id_base) VALUES (1, 'OLD', ?, 3, 12, 1, 10, 285212672)",
                 lab::db::nameKey("OLD"))
            .run();
    }
    auto clock = std::make_shared<lab::server::ManualClock>(LabWorld::startTime());
    auto lab = lab::network::open(dir.path(), clock);
    ASSERT_EQ(lab->servers().size(), 1);
    EXPECT_TRUE(lab->servers().first().loginEnabled);
    lab->store().write(
        [&](lab::db::Database &db) { lab::server::servers::setLoginEnabled(db, 1, false); });
    EXPECT_FALSE(lab->servers().first().loginEnabled);
}

} // namespace

// The lab's login (what the login dialog does) and the scripted login dialog.
#include "LabTestUtil.h"

#include <gtest/gtest.h>

using namespace nwc::cc;
using testsupport::LabWorld;

namespace {

// Fixture with one server of each sort a login can meet. ORVEK gets OU=SALES.O=ORVEK as its
// default name context, so a bare BOB resolves while a bare ADMIN does not, since ADMIN sits one
// level up. OTHER is a known tree that no server here belongs to.
struct Office : LabWorld
{
    Office()
    {
        tree("ORVEK", "OU=SALES.O=ORVEK");
        tree("OTHER");
        user("ORVEK", "CN=BOB.OU=SALES.O=ORVEK", "Secret");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "nodewarden");
        object("ORVEK", "CN=LASER.OU=SALES.O=ORVEK", "Printer");
        server("FS1", 5, 0, "ORVEK");
        server("FS2", 4, 11, "ORVEK");
        server("DOWN", 4, 11, "ORVEK");
        // DOWN stays registered but is not running, which lets the table show that a login to it
        // ends in NoSuchServer, just as for a name nobody has.
        serverUp("DOWN", false);
        // The bindery server goes in through its settings because it needs a supervisor password
        // as well as a name and version.
        lab::server::ServerSettings old;
        old.name = "OLD";
        old.major = 3;
        old.minor = 12;
        old.supervisorPassword = "nodewarden";
        server(old);
        binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "joepw");
        binderyObject("OLD", "JÖRG", nwc::ObjectTypeUser, "pw");
    }
};

struct LoginCase
{
    const char *user;
    const char *password;
    const char *server;
    const char *tree;
    nwc::Completion expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoginCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const LoginCase &c, std::ostream *os)
{
    labtest::printPlain(os, {c.user, c.password, c.server, c.tree});
}

class LabLogin : public ::testing::TestWithParam<LoginCase>
{
};

TEST_P(LabLogin, AnswersWhatWentWrong)
{
    const LoginCase &c = GetParam();
    // A fresh world per case keeps a connection or identity made by one login from deciding the
    // next.
    Office w;
    nwc::ConnRef ref = 0;
    EXPECT_EQ(w.lab().login({c.user, c.password, c.server, c.tree}, &ref), c.expected);
    // ref starts at 0 and has to stay 0 on failure, so a caller can tell from it alone whether
    // there is a connection.
    EXPECT_EQ(ref != 0, c.expected == Success);
}

// With the context OU=SALES.O=ORVEK, ADMIN becomes CN=ADMIN.OU=SALES.O=ORVEK, which does not
// exist. The trailing dot in "ADMIN." drops one level of the context and gives CN=ADMIN.O=ORVEK. A
// wrong password and an unknown name have different results, and so do a server that can't be
// found and a tree that does not fit the server. GUEST succeeds though Office does not add it: the
// bindery server brings it along.
INSTANTIATE_TEST_SUITE_P(
    Lab, LabLogin,
    ::testing::Values(
        // NDS names relative to the default name context, or full with a leading dot.
        LoginCase{"BOB", "Secret", "FS1", "ORVEK", Success},
        LoginCase{"CN=BOB", "Secret", "FS1", "", Success},
        LoginCase{"ADMIN.", "nodewarden", "FS1", "", Success},
        LoginCase{".ADMIN.ORVEK", "nodewarden", "FS1", "", Success},
        LoginCase{".CN=ADMIN.O=ORVEK", "nodewarden", "FS1", "", Success},
        LoginCase{"BOB", "SECRET", "FS1", "", Success},   // passwords ignore case
        LoginCase{"BOB", "Secret", "", "ORVEK", Success}, // any server of the tree
        LoginCase{"BOB", "wrong", "FS1", "", NdsFailedAuthentication},
        LoginCase{"ADMIN", "nodewarden", "FS1", "", NoSuchObject}, // not in SALES
        LoginCase{"NOBODY", "x", "FS1", "", NoSuchObject},
        LoginCase{"LASER", "", "FS1", "", NoSuchObject}, // not a user
        LoginCase{"BOB", "Secret", "NOWHERE", "", NoSuchServer},
        LoginCase{"BOB", "Secret", "DOWN", "", NoSuchServer},
        LoginCase{"BOB", "Secret", "", "", NoSuchServer},
        LoginCase{"BOB", "Secret", "FS1", "NOTREE", NdsNoTree},
        LoginCase{"BOB", "Secret", "FS1", "OTHER", NdsNoTree},
        LoginCase{"BOB", "Secret", "", "OTHER", NoSuchServer},
        // Bindery logins.
        LoginCase{"SUPERVISOR", "nodewarden", "OLD", "", Success},
        LoginCase{"joe", "JOEPW", "OLD", "", Success}, LoginCase{"GUEST", "", "OLD", "", Success},
        LoginCase{"JOE", "wrong", "OLD", "", NdsFailedAuthentication},
        LoginCase{"EVERYONE", "", "OLD", "", NoSuchObject},
        LoginCase{"NOBODY", "", "OLD", "", NoSuchObject},
        LoginCase{"jörg", "pw", "OLD", "", Success},
        // A bindery server is in no tree: the tree the dialog sends along is not held
        // against it, known or not.
        LoginCase{"JOE", "joepw", "OLD", "ORVEK", Success},
        LoginCase{"JOE", "joepw", "OLD", "NOTREE", Success},
        LoginCase{"JOE", "wrong", "OLD", "ORVEK", NdsFailedAuthentication}));

TEST(LabLoginEffects, NdsLoginAuthenticatesTheConnectionAndSetsTheIdentity)
{
    Office w;
    nwc::ConnRef ref = 0;
    ASSERT_EQ(w.lab().login({"BOB", "Secret", "FS1", ""}, &ref), Success);
    const auto identity = w.lab().identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(identity->tree, QStringLiteral("ORVEK"));
    // The identity holds the full typeful name, although the login was given the bare BOB.
    EXPECT_EQ(identity->user, QStringLiteral("CN=BOB.OU=SALES.O=ORVEK"));
    EXPECT_EQ(w.client().nds().isWorkstationAuthenticated(), 1);
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnInfo(ref, 1, info), Success);
    EXPECT_NE(info.authenticationState, 0u);
    // Object ids belong to a server, so the expected one is looked up on FS1 itself.
    EXPECT_EQ(info.userId, w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK"));
}

TEST(LabLoginEffects, UsesTheExistingConnectionAndAFailedLoginLeavesItAsItWas)
{
    Office w;
    // Attached before any login, so the later login has a connection to reuse. The refused one
    // must neither drop it nor add a second.
    const nwc::ConnRef attached = w.attach("FS1");
    nwc::ConnRef ref = 0;
    EXPECT_EQ(w.lab().login({"BOB", "wrong", "FS1", ""}, &ref), NdsFailedAuthentication);
    EXPECT_FALSE(w.lab().identity().has_value());
    EXPECT_EQ(w.lab().connections().size(), 1);
    EXPECT_EQ(w.lab().connections()[0].authState, lab::server::AuthNone);
    ASSERT_EQ(w.lab().login({"BOB", "Secret", "FS1", ""}, &ref), Success);
    // The same reference and a count still at 1 show that the login authenticated the attached
    // connection and opened no other.
    EXPECT_EQ(ref, attached);
    EXPECT_EQ(w.lab().connections().size(), 1);
}

TEST(LabLoginEffects, BinderyLoginLeavesTheNdsIdentityAlone)
{
    Office w;
    nwc::ConnRef ref = 0;
    ASSERT_EQ(w.lab().login({"JOE", "joepw", "OLD", ""}, &ref), Success);
    // A bindery user belongs to one server and to no tree, so only the connection changes: it
    // carries JOE's id and an authenticated state.
    EXPECT_FALSE(w.lab().identity().has_value());
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnInfo(ref, 1, info), Success);
    EXPECT_EQ(info.userId, w.idOn("OLD", "JOE"));
    EXPECT_NE(info.authenticationState, 0u);
}

TEST(LabLoginEffects, LogoutLeavesTheConnectionAttached)
{
    Office w;
    const nwc::ConnRef ref = w.login("FS1", "CN=BOB.OU=SALES.O=ORVEK", "Secret");
    w.lab().logout(ref);
    nwc::ClientConnInfo info;
    // The information can still be read by the old reference, which proves the connection outlived
    // the logout. State and user id both return to 0.
    ASSERT_EQ(w.client().connections().getConnInfo(ref, 1, info), Success);
    EXPECT_EQ(info.authenticationState, 0u);
    EXPECT_EQ(info.userId, 0u);
}

TEST(LabClientLoginUi, IsNoneUntilOneIsSet)
{
    Office w;
    // A second client over the same lab, without a dialog set. The world's own client already has
    // the scripted one.
    lab::client::LabClient plain(w.lab());
    EXPECT_EQ(plain.loginUi(), nullptr);
    EXPECT_EQ(w.client().loginUi(), &w.loginUi());
}

TEST(LabScriptedLoginUi, AnswersItsScriptThenCancelsAndRecordsEveryCall)
{
    Office w;
    lab::client::ScriptedLoginUi &ui = w.loginUi();
    // Two answers are queued for three calls. They are used in order, and the third call finds the
    // script empty and gets LoginCancelled.
    ui.answer(nwc::LoginAlreadyOpen);
    ui.answer(0);
    nwc::LoginFields fields;
    fields.user = "BOB";
    fields.server = "FS1";
    EXPECT_EQ(ui.showLogin(&fields), nwc::LoginAlreadyOpen);
    // A call without fields is recorded too, as an entry whose fields have no value, so the
    // recorded positions match the order of the calls.
    EXPECT_EQ(ui.showLogin(nullptr), 0);
    EXPECT_EQ(ui.showLogin(&fields), nwc::LoginCancelled);
    ui.bringLoginToFront();

    const QList<nwc::LoginFields> calls = ui.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].user, QByteArray("BOB"));
    EXPECT_EQ(calls[0].server, QByteArray("FS1"));
    EXPECT_FALSE(calls[0].tree.has_value());
    EXPECT_FALSE(calls[1].user.has_value());
    // Requests to come to the front are counted apart from the calls and use up no answer.
    EXPECT_EQ(ui.frontRequests(), 1);
    // A plain answer logs nobody in.
    EXPECT_TRUE(w.lab().connections().isEmpty());
}

TEST(LabScriptedLoginUi, LogsInForRealSoThatTheNextAttachIsAuthenticated)
{
    Office w;
    // Server and tree are left empty here, which by itself would end in NoSuchServer. The server
    // comes from the fields passed to showLogin, so the login goes to FS2.
    w.loginUi().answerWithLogin({"BOB", "Secret", "", ""});
    nwc::LoginFields fields;
    fields.server = "FS2";
    ASSERT_EQ(w.client().loginUi()->showLogin(&fields), 0);

    nwc::ConnHandle h = 0;
    ASSERT_EQ(labtest::openByName(w.client().connections(), "FS2", h), Success);
    nwc::ClientConnInfo info;
    ASSERT_EQ(w.client().connections().getConnHandleInfo(h, 1, info), Success);
    EXPECT_NE(info.authenticationState, 0u);
    EXPECT_EQ(info.userId, w.idOn("FS2", "CN=BOB.OU=SALES.O=ORVEK"));
}

TEST(LabScriptedLoginUi, ARefusedLoginIsACancelledDialog)
{
    Office w;
    w.loginUi().answerWithLogin({"BOB", "wrong", "FS1", ""});
    EXPECT_EQ(w.loginUi().showLogin(nullptr), nwc::LoginCancelled);
    // The caller of the dialog sees just a cancel. The reason for the refusal is kept here for the
    // test to read.
    EXPECT_EQ(w.loginUi().lastLoginResult(), NdsFailedAuthentication);
}

} // namespace

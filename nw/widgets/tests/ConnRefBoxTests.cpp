/*
 * Runs the connection box against a lab network and checks which drive letter it maps, which
 * connection it reports and what it tells the user. The fixture logs in before each test body; a
 * test then fills the box, or lets the first read do so, and selects a server by name. Drive
 * checks read the mappings back from the lab client instead of relying on the box's own answer.
 * Message boxes and process exit end up in fixture members, so answers must be queued before the
 * call that raises the prompts.
 */
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/RThreads.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWConnRefBox.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractItemView>
#include <gtest/gtest.h>
#include <optional>

using namespace nw;

namespace {

// FS1 and FS2 in one tree and a bindery server, the workstation logged in to all three; the
// registry in a folder of the test's own; message boxes and the program's end recorded.
class ConnRefBoxTest : public ::testing::Test
{
protected:
    // The old value is read in the initializer list, before the body overwrites the variable, so
    // the destructor can put it back.
    ConnRefBoxTest() : savedConfig(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK")
            .server("FS2", 4, 11, "ORVEK")
            .server("OLD", 3, 12)
            .binderyObject("OLD", "JOE", nwc::ObjectTypeUser, "pw");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        fs2 = world.login("FS2", "CN=ADMIN.O=ORVEK", "pw");
        old = world.login("OLD", "JOE", "pw");
    }
    ~ConnRefBoxTest() override { qputenv("NODEWARDEN_CONFIG", savedConfig); }

    // An empty optional still creates the key but writes nothing into it, which gives the case of
    // a missing value.
    void SetNoMap(const std::optional<QString> &value)
    {
        platform::RegKey key(platform::Hive::LocalMachine, platform::programKeyPath(),
                             platform::RegKey::Create);
        if (value)
            key.writeString(QStringLiteral("NOMAP"), *value);
    }
    // Letters are joined without a separator, so "Z" means exactly one drive on that connection
    // and an empty string means none.
    QString DrivesOf(nwc::ConnRef ref)
    {
        QList<nwc::DriveMapping> drives;
        world.client().workstationFiles().getDriveMappings(drives);
        QString letters;
        for (const nwc::DriveMapping &d : drives)
            if (d.ref == ref)
                letters += d.drive;
        return letters;
    }
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    void Map(QChar drive, nwc::ConnRef ref)
    {
        ASSERT_EQ(world.client().workstationFiles().mapDrive(drive, world.handle(ref), "SYS:"), 0);
    }
    // Gives -1 when the server is not listed, since that is what findText returns for no match.
    int IndexOf(TNWConnRefBox &box, const QString &server) { return box.findText(server); }

    QTemporaryDir config;
    QByteArray savedConfig;
    testsupport::LabWorld world;
    // Declared after the world, and so destroyed before it: the scope never outlives the client it
    // refers to.
    ClientInterfaceScope scope{world.client()};
    nwc::ConnRef fs1 = 0, fs2 = 0, old = 0;
    QStringList messages;
    QList<platform::MessageAnswer> answers;
    std::optional<int> exitCode;

private:
    // Declared after the lists its lambda uses, so the handler is taken back before they are
    // destroyed.
    ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &text, platform::MessageButtons) {
            messages.append(text);
            // A prompt nobody queued an answer for gets Abort, so a box that asks again on Retry
            // cannot loop.
            if (answers.isEmpty())
                return platform::MessageAnswer::Abort;
            return answers.takeFirst();
        }};
    // The recorder returns to its caller, so the code that asked for the exit runs on and the test
    // can look at its result.
    ScopedSet restoreExit{SetProcessExit, [this](int code) { exitCode = code; }};
};

} // namespace

TEST_F(ConnRefBoxTest, NoMapIsTheTextOneAlone)
{
    const std::pair<std::optional<QString>, bool> cases[] = {{std::nullopt, true},
                                                             {QStringLiteral("1"), false},
                                                             {QStringLiteral("0"), true},
                                                             {QStringLiteral("yes"), true}};
    for (const auto &[value, maps] : cases) {
        SCOPED_TRACE(value.value_or("(missing)").toStdString());
        platform::deleteKey(platform::Hive::LocalMachine, platform::programKeyPath());
        SetNoMap(value);
        // A letter left from the turn before would count as a drive FS1 already has, and the turn
        // could not show whether the box maps one itself.
        for (QChar d = u'D'; d <= u'Z'; d = QChar(d.unicode() + 1))
            world.client().workstationFiles().deleteDriveMapping(d);
        TNWConnRefBox box;
        box.FillConnections();
        box.SelectIndex(IndexOf(box, "FS1"));
        EXPECT_EQ(DrivesOf(fs1), maps ? "Z" : "");
        EXPECT_EQ(box.GetServerDrive(), maps ? QChar(u'Z') : QChar());
    }
}

TEST_F(ConnRefBoxTest, AServerThatHasADriveKeepsItAndOursGoes)
{
    TNWConnRefBox box;
    box.FillConnections();
    box.SelectIndex(IndexOf(box, "FS1"));
    EXPECT_EQ(DrivesOf(fs1), "Z");
    box.SelectIndex(IndexOf(box, "FS2"));
    EXPECT_EQ(DrivesOf(fs2), "Z") << "the box maps its own letter again";
    EXPECT_EQ(DrivesOf(fs1), "");

    // Mapped behind the box's back, so FS1 now has a drive that the box did not make.
    Map(u'F', fs1);
    box.SelectIndex(IndexOf(box, "FS1"));
    EXPECT_EQ(DrivesOf(fs1), "F");
    EXPECT_EQ(DrivesOf(fs2), "") << "Z: was ours and the server has F:";
    EXPECT_EQ(box.GetServerDrive(), QChar(u'F'));
    // Letters count from A as 1, so Z is 26. The number stays although Z: itself is unmapped at
    // this point.
    EXPECT_EQ(box.OwnDrive(), 26) << "the letter stays ours for the next server";
}

TEST_F(ConnRefBoxTest, NoFreeDriveMapsNothingAndSaysNothing)
{
    // Takes all 23 letters from D to Z for FS2, which leaves none for the box to give FS1.
    for (QChar d = u'D'; d <= u'Z'; d = QChar(d.unicode() + 1))
        Map(d, fs2);
    TNWConnRefBox box;
    box.FillConnections();
    box.SelectIndex(IndexOf(box, "FS1"));
    EXPECT_EQ(DrivesOf(fs1), "");
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(box.GetConnRef(), fs1);
    // No letter is guessed: callers take UNC paths.
    EXPECT_EQ(box.GetServerDrive(), QChar());
}

TEST_F(ConnRefBoxTest, TheFirstReadSelectsThePrimaryServer)
{
    // FillConnections is not called here: the first GetConnRef has to fill the list and choose a
    // server by itself.
    TNWConnRefBox box;
    int changes = 0;
    QObject::connect(&box, &TNWConnRefBox::Change, [&] { ++changes; });
    nwc::ConnRef primary = 0;
    ASSERT_EQ(world.client().connections().getPrimaryConnRef(primary), 0);
    EXPECT_EQ(box.GetConnRef(), primary);
    EXPECT_EQ(changes, 1);
    EXPECT_GE(box.GetConnNumber(), 1);
    EXPECT_EQ(box.GetConnRef(), primary);
    EXPECT_EQ(changes, 1) << "a second read is no change";

    // A disabled box answers 0 even though a server was selected a moment ago.
    box.setEnabled(false);
    EXPECT_EQ(box.GetConnRef(), 0u);
}

TEST_F(ConnRefBoxTest, ABrokenConnectionIsReportedAndTheListRebuilt)
{
    TNWConnRefBox box;
    box.FillConnections();
    box.SelectIndex(IndexOf(box, "FS2"));
    int broken = 0;
    QObject::connect(&box, &TNWConnRefBox::ConnectionBroken, [&] { ++broken; });
    // The connection ends on the lab's side and the box is not told; it finds out at the next
    // read.
    world.lab().logout(fs2);

    // This one read notices the loss, emits the signal, shows the message, rebuilds the list and
    // returns another connection.
    const nwc::ConnRef now = box.GetConnRef();
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(messages, QStringList{"Connection to server FS2 broken !"});
    EXPECT_FALSE(box.HasServer("fs2"));
    EXPECT_TRUE(box.HasServer("fs1"));
    EXPECT_TRUE(now == fs1 || now == old);
    EXPECT_FALSE(exitCode.has_value());
}

TEST_F(ConnRefBoxTest, WithNoServerLeftTheUserIsAskedToLogIn)
{
    world.lab().logout(fs1);
    world.lab().logout(fs2);
    world.lab().logout(old);
    TNWConnRefBox box;
    // Retry leads to a second prompt and Abort ends that one, hence two messages and exit code 2.
    answers = {platform::MessageAnswer::Retry, platform::MessageAnswer::Abort};
    EXPECT_EQ(box.GetConnRef(), 0u);
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.value(0).startsWith("No connections found.\r"));
    EXPECT_EQ(exitCode, 2);

    // Logging in from the prompt ends it.
    messages.clear();
    exitCode.reset();
    // Queued beforehand because the prompt and the login both run inside GetConnRef below.
    world.loginUi().answerWithLogin({"ADMIN", "pw", "FS1", "ORVEK"});
    answers = {platform::MessageAnswer::Yes};
    TNWConnRefBox again;
    EXPECT_NE(again.GetConnRef(), 0u);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_FALSE(exitCode.has_value());
}

TEST_F(ConnRefBoxTest, TreesAreListedOnceInCapitals)
{
    TNWConnRefBox box;
    box.FillConnections();
    // The entry already present shows that names are added to the list. FS1 and FS2 share ORVEK,
    // which appears once, and the bindery server OLD adds no name.
    QStringList trees{"OTHER"};
    box.GetTreeNames(trees);
    EXPECT_EQ(trees, (QStringList{"OTHER", "ORVEK"}));
    box.resize(220, box.sizeHint().height());
    box.SelectIndex(IndexOf(box, "FS1"));
    box.show();
    testsupport::saveScreenshot(box, QStringLiteral("NWConnRefBox"));
    box.showPopup();
    // The open list is a window of its own, so it is captured through the view's window and not
    // through the box.
    testsupport::saveScreenshot(*box.view()->window(), QStringLiteral("NWConnRefBox-open"));
    box.hidePopup();
}

// The SET parameter model on a lab server: every type written and read back, values outside a
// parameter's limits refused by the server, the stored SET command file run on the server again,
// and the help text of every parameter the server lists.

#include "LibraryWorld.h"
#include "lab/network/DefaultNetwork.h"
#include "nw/uServ.h"
#include "nw/uSetCmd.h"
#include "nwclient/ServerManagement.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

using namespace nw;

namespace {

// FS1 of the default network, its console operator logged in.
class SetLabTest : public LibraryTest
{
protected:
    SetLabTest() : LibraryTest(testsupport::LabWorld::DefaultNetwork)
    {
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", lab::network::DefaultAdminPassword);
    }

    // The parameter as the server has it now.
    std::unique_ptr<TSetCmd> Read(const QString &Name)
    {
        TCmdList all(true);
        ReadSetCommands(fs1, QString(), all);
        const int at = all.IndexOf(Name);
        if (at < 0)
            return nullptr;
        return TSetCmd::CreateCopy(*all.Object(at));
    }

    nwc::ConnRef fs1 = 0;
};

// Each type taken, written and read back from the server.
TEST_F(SetLabTest, ValuesOfEveryTypeWrittenAndReadBack)
{
    const struct
    {
        const char *name;
        std::uint8_t type;
        const char *typed;
        const char *shown;
        std::int32_t value;
    } cases[] = {
        {"Maximum Packet Receive Buffers", nwc::SetTypeNumber, "600", "600", 600},
        // A number past 2147483647, within the parameter's limits, comes back as it went.
        {"Server Log File Overflow Size", nwc::SetTypeNumber, "3000000000", "3000000000",
         -1294967296},
        {"Console Display Watchdog Logouts", nwc::SetTypeOnOff, "on", "ON", 1},
        {"Delay Between Watchdog Packets", nwc::SetTypeTicks, "2 min", "2 Min ", 2185},
        {"Volume Low Warning Threshold", nwc::SetTypeBlocks, "262144", "262144", 512},
        {"NDS Inactivity Synchronization Interval", nwc::SetTypeTime, "0 Days 2 Hours 0 Min 0 Sec",
         "0 Days 2 Hours 0 Min 0 Sec ", 7200},
        {"NDS Trace Filename", nwc::SetTypeString, "SYS:SYSTEM\\TRACE2.DBG",
         "SYS:SYSTEM\\TRACE2.DBG", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TSetCmd> cmd = Read(QString::fromLatin1(c.name));
        ASSERT_TRUE(cmd);
        EXPECT_EQ(cmd->ParamType, c.type);
        cmd->SetValueText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(cmd->WriteToServer(fs1));
        const std::unique_ptr<TSetCmd> after = Read(QString::fromLatin1(c.name));
        ASSERT_TRUE(after);
        EXPECT_EQ(after->ValueText, QString::fromLatin1(c.shown));
        if (c.type != nwc::SetTypeString) {
            EXPECT_EQ(after->Value, c.value);
        }
    }
}

// A trigger set ON starts its action; the server takes it.
TEST_F(SetLabTest, ATriggerIsSetOn)
{
    const std::unique_ptr<TSetCmd> trigger = Read("NDS Trace File Length To Zero");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger->ParamType, nwc::SetTypeTrigger);
    trigger->SetValueText("on");
    EXPECT_TRUE(trigger->WriteToServer(fs1));
}

// Values outside the server's limits, or set only as it starts, are refused, and the server
// keeps its value.
TEST_F(SetLabTest, AValueOutOfRangeIsRefusedByTheServer)
{
    const struct
    {
        const char *name;
        const char *typed;
    } cases[] = {
        {"Maximum Packet Receive Buffers", "20001"},
        {"Maximum Packet Receive Buffers", "49"},
        {"Volume Low Warning Threshold", "512000512"},
        {"Delay Between Watchdog Packets", "0.5 Sec"},
        {"NDS Inactivity Synchronization Interval", "2 Days"},
        // Set only as the server starts.
        {"Minimum Packet Receive Buffers", "60"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.typed);
        const std::unique_ptr<TSetCmd> cmd = Read(QString::fromLatin1(c.name));
        ASSERT_TRUE(cmd);
        const QString before = cmd->ValueText;
        cmd->SetValueText(QString::fromLatin1(c.typed));
        EXPECT_FALSE(cmd->WriteToServer(fs1));
        EXPECT_EQ(Read(QString::fromLatin1(c.name))->ValueText, before);
    }
}

// The stored file run on the server again puts back what it stored.
TEST_F(SetLabTest, TheStoredFileRunAgainRestoresTheValues)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("FS1.NCF");
    SaveSetCommandFile(fs1, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    ASSERT_EQ(lines.takeLast(), "");
    // The file is the lines of the server now, but for the moment in its first line.
    EXPECT_EQ(lines.mid(1).join('\n').toStdString(),
              SetCommandFileLines(fs1).mid(1).join('\n').toStdString());

    const char *names[] = {
        "Maximum Packet Receive Buffers",          "Console Display Watchdog Logouts",
        "Delay Between Watchdog Packets",          "Volume Low Warning Threshold",
        "NDS Inactivity Synchronization Interval", "NDS Trace Filename"};
    const char *changes[] = {
        "700", "ON", "5 Min", "1024", "0 Days 3 Hours 0 Min 0 Sec", "SYS:SYSTEM\\OTHER.DBG"};
    QStringList stored;
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::unique_ptr<TSetCmd> cmd = Read(QString::fromLatin1(names[i]));
        ASSERT_TRUE(cmd) << names[i];
        stored.append(cmd->ValueText);
        cmd->SetValueText(QString::fromLatin1(changes[i]));
        ASSERT_TRUE(cmd->WriteToServer(fs1)) << names[i];
        ASSERT_NE(Read(QString::fromLatin1(names[i]))->ValueText, stored.back()) << names[i];
    }
    EXPECT_EQ(ExecuteConsoleCommands(fs1, lines), 0);
    EXPECT_EQ(SetCommandFileLines(fs1).mid(1).join('\n').toStdString(),
              lines.mid(1).join('\n').toStdString());
    for (std::size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(Read(QString::fromLatin1(names[i]))->ValueText, stored.at(qsizetype(i)))
            << names[i];
}

// A string value with a line break would run what follows it as a console command when the
// file is loaded: the file is not written, and says which parameter stands in the way.
TEST_F(SetLabTest, AValueThatWouldBreakItsLineKeepsTheFileFromBeingWritten)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("FS1.NCF");
    const QString name = QStringLiteral("NDS Trace Filename");
    const struct
    {
        const char *value;
        bool stored;
    } cases[] = {
        {"SYS:SYSTEM\\DS.DBG\r\nUNLOAD ZP5LIB", false},
        {"SYS:SYSTEM\\DS.DBG\nUNLOAD ZP5LIB", false},
        {"SYS:SYSTEM\\DS.DBG\rUNLOAD ZP5LIB", false},
        {"SYS:SYSTEM\\DS\tA.DBG", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        const std::unique_ptr<TSetCmd> cmd = Read(name);
        ASSERT_TRUE(cmd);
        cmd->SetValueText(QString::fromLatin1(c.value));
        ASSERT_TRUE(cmd->WriteToServer(fs1));
        ASSERT_EQ(Read(name)->ValueText, QString::fromLatin1(c.value));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("# the file saved before\r\n");
        }
        if (c.stored) {
            SaveSetCommandFile(fs1, path);
            EXPECT_TRUE(SetCommandFileLines(fs1).contains("SET " + name + " = " + c.value));
        } else {
            try {
                SaveSetCommandFile(fs1, path);
                ADD_FAILURE() << "the file was written";
            } catch (const EConvertError &e) {
                EXPECT_TRUE(e.Message().contains(name)) << e.Message().toStdString();
            }
            EXPECT_THROW(SetCommandFileLines(fs1), EConvertError);
            QFile kept(path);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "# the file saved before\r\n");
        }
    }
}

// Every parameter the server lists has its help, whose limits are those the server keeps.
TEST_F(SetLabTest, EveryListedParameterHasItsHelpTextAndNoHiddenOneIsListed)
{
    TCmdList all;
    ReadSetCommands(fs1, QString(), all);
    ASSERT_GT(all.Count(), 100);
    // The server's own settings stay out of every list.
    EXPECT_LT(all.IndexOf("Developer Option"), 0);
    EXPECT_LT(all.IndexOf("Allow Deletion Of Active Directories"), 0);
    for (int i = 0; i < all.Count(); ++i)
        EXPECT_FALSE(all.Object(i)->GetDescription().Lines.isEmpty()) << all.Line(i).toStdString();
    const std::unique_ptr<TSetCmd> buffers = Read("Maximum Packet Receive Buffers");
    ASSERT_TRUE(buffers);
    const TSetDesc &desc = buffers->GetDescription();
    EXPECT_TRUE(desc.HasLimits);
    EXPECT_EQ(desc.MinValue, 50);
    EXPECT_EQ(desc.MaxValue, 20000);
    EXPECT_TRUE(desc.StartupSettable);
}

} // namespace

// Shell links and link groups installed into a temporary home: the naming rules of a link's
// properties, how a link is made, the desktop entries and submenu files written (each checked
// by desktop-file-validate), the uninstall log's records, and the Program Manager's commands
// as a stand-in conversation receives them.
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/ShellFolders.h"
#include "setup/ShellLinks.h"
#include "setup/UninstallLog.h"
#include "setup/tests/SetupTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

// Installs links and link groups through a small engine and compares the resulting files, log
// values and commands with exact texts. The fixture swaps in its own environment, sandbox root,
// install host and menu refresher before it builds the engine and one group, and puts the old ones
// back in reverse order. A test makes its targets with File and its links with Link, processes the
// group first where its folder must exist, and reads the outcome with Read and Values. PrintTo
// lets a failed comparison show a QString as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace setup {
namespace {

using setup::support::MessageOf;
using setup::support::TScopedEnv;

using platform::Hive;
using platform::RegKey;

// A host without a window: starting a program and restarting the system both report false and do
// nothing, so a test run can't launch or reboot anything through it.
class THost : public IInstallHost
{
public:
    QString ProgramFile() const override { return {}; }
    QStringList Arguments() const override { return {}; }
    void SetBusy(bool) override {}
    void ProcessMessages() override {}
    void Terminate() override {}
    void ShowException(const QString &) override {}
    void ShowMessage(const QString &) override {}
    bool StartProgram(const QString &, const QStringList &, bool) override { return false; }
    bool RestartSystem() override { return false; }
    bool HasHostForm() const override { return false; }
    void MaximizeHostForm() override {}
    void MoveHostFormOffScreen() override {}
    // Hands back the handler that was in place, so that a caller can restore it later. The first
    // call returns an empty function, which must not be called.
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        return std::exchange(FActivate, std::move(handler));
    }

private:
    std::function<void()> FActivate;
};

// A Program Manager that keeps the commands it is sent and answers one group's data.
class TFakeConversation : public TProgramManagerConversation
{
public:
    QStringList Commands;
    // The reply to a request, whatever is asked for. In the cases below the last field of its
    // first line agrees with the number of item lines that follow.
    QString GroupData;
    bool Open() override { return true; }
    void Close() override {}
    // Accepts any command, so the manager goes through its whole sequence and the test can compare
    // the complete list in the order sent.
    bool Execute(const QString &command) override
    {
        Commands << command;
        return true;
    }
    std::optional<QString> Request(const QString &) override { return GroupData; }
};

// Googletest builds a new fixture for each test, so temporary folder, log and counters start
// afresh and no test depends on the records of another.
class ShellLinksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // The applications, desktop-directories and menus folders are left out on purpose of the
        // expectations: the group has to create them, and the log test lists them as folders it
        // made.
        for (const char *dir : {"config", "home", "data", "xdgconfig", "opt/Product"})
            ASSERT_TRUE(QDir().mkpath(Path(dir)));
        // The overrides come before the registry is written and before any path is asked for, so
        // that both already see the temporary folder. They last until FEnv is cleared.
        FEnv.emplace_back(std::make_unique<TScopedEnv>("NODEWARDEN_CONFIG", Path("config")));
        FEnv.emplace_back(std::make_unique<TScopedEnv>("HOME", Path("home")));
        FEnv.emplace_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", Path("data")));
        FEnv.emplace_back(std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", Path("xdgconfig")));
        FOldRoot = SetSandboxRoot(Path("sandbox"));
        FOldHost = SetInstallHost(&FHost);
        // The lambda holds a pointer to this fixture, so TearDown must put the old refresher back
        // before the fixture goes away.
        FOldRefresher = SetMenuRefresher([this] { ++Refreshed; });
        // The shell folders are read from the user's registry hive. Writing Programs here sends
        // the links to data/applications, and the tests build their expected paths from the same
        // member.
        RegKey folders(Hive::CurrentUser, ShellFoldersKey.toString(), RegKey::Create);
        Programs = Path("data/applications");
        ASSERT_TRUE(folders.writeString(QStringLiteral("Programs"), Programs));
        ASSERT_TRUE(folders.writeString(QStringLiteral("Desktop"), Path("home/Desktop")));
        // Owner of the engine, the group and the files and links made with new. Resetting it in
        // TearDown deletes them together, so the tests never delete them one by one.
        FForm = std::make_unique<QObject>();
        Engine = new TInstall(FForm.get());
        Engine->setObjectName(QStringLiteral("Install"));
        Engine->Information.ProductName = QStringLiteral("Product");
        Group = new TMainLinkGroup(FForm.get());
        // Worked out once, for the name Product. A test that changes ProductName afterwards would
        // still look in the old key through this member.
        Log = UninstallKey(QStringLiteral("Product"));
    }

    void TearDown() override
    {
        // Every desktop entry and menu folder file written passes the format's own check.
        QDirIterator it(FTemp.path(), {QStringLiteral("*.desktop"), QStringLiteral("*.directory")},
                        QDir::Files, QDirIterator::Subdirectories);
        QStringList entries;
        while (it.hasNext())
            entries << it.next();
        // Some tests write no entry at all, and then there is nothing to hand to the validator.
        if (!entries.isEmpty()) {
            QProcess validate;
            validate.start(QStringLiteral(NW_DESKTOP_FILE_VALIDATE), entries);
            // Gives the tool up to one minute. The wait also fails when the program can't be
            // started, so a missing validator is a test failure and not a silent pass.
            ASSERT_TRUE(validate.waitForFinished(60000));
            EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
        }
        // Undoes SetUp backwards: the objects go first, while the refresher, host, root and
        // environment they were made under are still in place.
        FForm.reset();
        SetMenuRefresher(FOldRefresher);
        SetInstallHost(FOldHost);
        SetSandboxRoot(FOldRoot);
        FEnv.clear();
    }

    QString Path(const char *relative) const
    {
        return FTemp.filePath(QString::fromLatin1(relative));
    }

    // An unreadable file gives "<missing>" and not an empty text, so a failed comparison tells an
    // absent file from an empty one.
    static QString Read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    // A file of the product, installed in this run (or not) at opt/Product/name.
    TInstallFile *File(const QString &name, bool installed, TInstallFile *file = nullptr)
    {
        // A caller may pass an object of a derived class, as the uninstaller's test does;
        // otherwise a plain file component is made.
        if (!file)
            file = new TInstallFile(FForm.get());
        // The object name loses its dots, so "tool.bin" becomes "toolbin", while DestName keeps
        // the full name. The link is named after DestName.
        file->setObjectName(QString(name).remove(u'.'));
        file->DestName = name;
        file->SetDestDir(Path("opt/Product"));
        // Sets by hand what an install would have left: the Processed mark and a file on disk.
        // Without them a link to this file is logged but gets no entry.
        if (installed) {
            file->Processed = true;
            QFile out(file->DestinationPath());
            // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
            // function that returns one.
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            // A program, unless a test makes it a document.
            EXPECT_TRUE(out.setPermissions(out.permissions() | QFileDevice::ExeOwner));
        }
        return file;
    }

    // Gives each link its own object name, Link1, Link2 and so on, then points it at the target.
    // SetObjectLink also names the link after the target, so most tests set no name themselves.
    TInstallMainLink *Link(TInstallContainer *target)
    {
        auto *link = new TInstallMainLink(FForm.get());
        link->setObjectName(QStringLiteral("Link%1").arg(++FLinks));
        link->SetObjectLink(target);
        return link;
    }

    // The values of a log key, "name=value" in the order of their names.
    static QStringList Values(const QString &key)
    {
        // Opened without RegKey::Create, as reading the log is not meant to add a key to it.
        const RegKey k(Hive::LocalMachine, key);
        QStringList values;
        for (const QString &name : k.valueNames())
            values << name + u'=' + k.readString(name);
        // Sorts whole "name=value" lines as text: Entries comes before File1, but File10 would
        // come before File2. Expectations with ten or more records must allow for that.
        values.sort();
        return values;
    }

    QTemporaryDir FTemp;
    THost FHost;
    std::unique_ptr<QObject> FForm;
    TInstall *Engine = nullptr;
    TMainLinkGroup *Group = nullptr;
    QString Programs, Log;
    int Refreshed = 0;

private:
    std::vector<std::unique_ptr<TScopedEnv>> FEnv;
    QString FOldRoot;
    IInstallHost *FOldHost = nullptr;
    std::function<void()> FOldRefresher;
    int FLinks = 0;
};

// ---- naming ----

TEST_F(ShellLinksTest, LinkNamesFollowTheirPropertiesAndStayInTheirFolder)
{
    // Each row starts from a previous name, then sets a link name, a location or neither of them
    // if null, and gives the name that must come out.
    struct Case
    {
        const char *name;
        const char *previous;
        const char *linkName; // set first, when not null
        const char *location; // then set, when not null
        const char *expected;
    } cases[] = {
        {"a .URL name stays", "a.LNK", "Home.url", nullptr, "Home.url"},
        {"a .LNK name stays", "a.URL", "Tool.lnk", nullptr, "Tool.lnk"},
        {"another extension takes the previous one", "a.url", "Tool.exe", nullptr, "Tool.URL"},
        {"no extension takes the previous one", "a.URL", "Tool", nullptr, "Tool.URL"},
        {"no previous extension gives .LNK", "a", "Tool", nullptr, "Tool.LNK"},
        {"an address names the link", "", nullptr, "HTTP://www.orvek.example/a/b",
         "www.orvek.example-a-b.URL"},
        {"an ftp address too", ".lnk", nullptr, "ftp://files.example/pub", "files.example-pub.URL"},
        {"a path names the link", "", nullptr, "\\bin\\tool.exe", "tool.LNK"},
        {"a given name stays", "Mine.lnk", nullptr, "http://x.example", "Mine.lnk"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TInstallMainLink link(FForm.get());
        // The starting name is put in while Loading is set, as stored data would be; the rules
        // under test are applied with Loading off.
        link.Loading = true;
        link.SetLinkName(QString::fromLatin1(c.previous));
        link.Loading = false;
        // With "a.url" before it, "Tool.exe" loses its extension and takes the kind of the old
        // one, giving "Tool.URL" in capitals. A name that already ends in .url or .lnk keeps its
        // own spelling.
        if (c.linkName)
            link.SetLinkName(QString::fromLatin1(c.linkName));
        if (c.location)
            link.SetObjectLocation(QString::fromLatin1(c.location));
        EXPECT_EQ(link.LinkName(), QString::fromLatin1(c.expected));
    }

    // Pointing at an object names the link after it.
    TInstallFile *file = File(QStringLiteral("tool.bin"), false);
    // A directory lends its Description to the link, a file its DestName and a group its object
    // name. The file's own extension stays, hence "tool.bin.lnk".
    auto *dir = new TInstallDirectory(FForm.get());
    dir->Description = QStringLiteral("Documents");
    EXPECT_EQ(Link(file)->LinkName(), QStringLiteral("tool.bin.lnk"));
    EXPECT_EQ(Link(dir)->LinkName(), QStringLiteral("Documents.lnk"));
    Group->setObjectName(QStringLiteral("MainFolder"));
    EXPECT_EQ(Link(Group)->LinkName(), QStringLiteral("MainFolder.lnk"));

    // A name with separators stays in the group's folder; a folder that climbs out is refused.
    TInstallMainLink *climber = Link(File(QStringLiteral("a"), true));
    // Separators in a name turn into hyphens, so "../../evil" is a plain file name, "..-..-evil",
    // and can't lead out of the folder.
    climber->SetLinkName(QStringLiteral("../../evil.lnk"));
    EXPECT_EQ(climber->EntryFilePath(), Programs + QStringLiteral("/Product/..-..-evil.desktop"));
    // A destination folder is not rewritten as a name is; one that leaves the permitted place
    // makes the install throw.
    climber->SetDestDir(QStringLiteral("\\..\\..\\"));
    EXPECT_THROW(climber->InstallContents(), IEInstallShellLink);
}

// ---- how a link is made ----

TEST_F(ShellLinksTest, AnInternetShortcutWinsAndAutomaticLinksFollowThePlatform)
{
    // Rows run from the strongest rule to the weakest: an address gives an internet shortcut
    // whatever the method and platform, an explicit method comes next, and the platform decides
    // only under mtAutoDetect.
    struct Case
    {
        bool url;
        TMethodType method;
        int platform;
        TLinkKind kind;
    } cases[] = {
        {true, mtProgramManager, PlatformNT35, TLinkKind::InternetShortcut},
        {true, mtShellLinkInterface, PlatformNT, TLinkKind::InternetShortcut},
        {false, mtShellLinkInterface, PlatformNT35, TLinkKind::ShellLink},
        {false, mtProgramManager, PlatformNT, TLinkKind::ProgramManagerItem},
        {false, mtAutoDetect, PlatformWin32s, TLinkKind::ProgramManagerItem},
        {false, mtAutoDetect, PlatformWin9x, TLinkKind::ShellLink},
        {false, mtAutoDetect, PlatformNT, TLinkKind::ShellLink},
        {false, mtAutoDetect, PlatformNT35, TLinkKind::ProgramManagerItem},
        {false, mtAutoDetect, PlatformOther, TLinkKind::ProgramManagerItem},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.url << ' ' << c.method << ' ' << c.platform);
        EXPECT_EQ(ChooseLinkKind(c.url, c.method, c.platform), c.kind);
    }
    // This system is of the class that makes desktop entries.
    EXPECT_EQ(ChooseLinkKind(false, mtAutoDetect, PlatformClass()), TLinkKind::ShellLink);

    // A ".URL" link asked to be a Program Manager item is still a Link entry.
    TInstallMainLink link(FForm.get());
    link.setObjectName(QStringLiteral("Home"));
    link.Method = mtProgramManager;
    link.SetObjectLocation(QStringLiteral("https://www.orvek.example/"));
    // Set after the location, which has already named the link after the address; the given name
    // replaces it. Its .url ending is dropped from both Name= and the file name.
    link.SetLinkName(QStringLiteral("Home page.url"));
    // The group goes first because it makes the Product folder into which the entry is written.
    Group->Process();
    link.Process();
    EXPECT_EQ(Read(Programs + QStringLiteral("/Product/Home page.desktop")),
              "[Desktop Entry]\nType=Link\nVersion=1.0\nName=Home page\n"
              "URL=https://www.orvek.example/\n");
}

// ---- what an install writes ----

TEST_F(ShellLinksTest, TheGroupIsASubmenuAndItsLinksAreEntriesInIt)
{
    // The space in the name shows that the path is quoted in Exec= while Name= stays bare.
    TInstallFile *tool = File(QStringLiteral("tool bin"), true);
    TInstallMainLink *link = Link(tool);
    // Three things to carry over: the quoted argument stays as it is, "%%" stays doubled because a
    // single percent sign starts a field code in Exec=, and "%i" becomes the engine's destination
    // folder.
    link->Parameters = QStringLiteral("-x \"a b\" 100%% %i");
    Group->Process();
    link->Process();

    const QString opt = Path("opt/Product");
    EXPECT_EQ(
        Read(Programs + QStringLiteral("/Product/tool bin.desktop")),
        QString(QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=tool bin\n"
                               "Exec=\"") +
                opt + QStringLiteral("/tool bin\" -x \"a b\" 100%% ") +
                Engine->GetDestinationDir() + QStringLiteral("\nPath=") + opt +
                QStringLiteral("\nCategories=X-Nodewarden-Product;\n")));
    // The submenu rests on two files: the directory file under XDG_DATA_HOME and the merge file
    // under XDG_CONFIG_HOME. Both are logged before the entry, as the group was processed first,
    // so the entry is File3.
    const TXdgMenuFolder menu = XdgMenuFolderOf(QStringLiteral("Product"));
    EXPECT_EQ(menu.DirectoryFile, Path("data/desktop-directories/nodewarden-Product.directory"));
    EXPECT_EQ(menu.MergeFile, Path("xdgconfig/menus/applications-merged/nodewarden-Product.menu"));
    // The category is what joins the parts: the merge file collects entries carrying it, and the
    // entry above names the same one in Categories=.
    EXPECT_TRUE(Read(menu.MergeFile).contains("<Category>X-Nodewarden-Product</Category>"));
    EXPECT_TRUE(
        Read(menu.MergeFile).contains("<Directory>nodewarden-Product.directory</Directory>"));
    // Only a lower bound, so the group and its links are free to refresh the menu more than once.
    EXPECT_GE(Refreshed, 1);

    // The menu files and the entry are in the log, in one Files key.
    EXPECT_EQ(Values(Log + QStringLiteral("\\Files")),
              QStringList({"Entries=3", "File1=" + menu.DirectoryFile, "File2=" + menu.MergeFile,
                           "File3=" + Programs + "/Product/tool bin.desktop"}));
    // So are the folders the group made, outermost first; those there before are not.
    EXPECT_EQ(Values(Log + QStringLiteral("\\Folders")),
              QStringList({"Entries=5", "Folder1=" + Programs, "Folder2=" + Programs + "/Product",
                           "Folder3=" + Path("data/desktop-directories"),
                           "Folder4=" + Path("xdgconfig/menus"),
                           "Folder5=" + Path("xdgconfig/menus/applications-merged")}));
}

TEST_F(ShellLinksTest, ALinkToADocumentOpensItWithTheDesktopsOpener)
{
    TInstallFile *page = File(QStringLiteral("read me.txt"), true);
    // File makes what it installs executable. Taking the execute right away turns it into a
    // document, and the link then goes through xdg-open.
    ASSERT_TRUE(QFile::setPermissions(page->DestinationPath(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    TInstallMainLink *link = Link(page);
    Group->Process();
    link->Process();
    // The line breaks on both sides pin the whole Exec line: the opener, the quoted path and
    // nothing else.
    EXPECT_TRUE(Read(Programs + QStringLiteral("/Product/read me.txt.desktop"))
                    .contains(QStringLiteral("\nExec=xdg-open \"") + Path("opt/Product") +
                              QStringLiteral("/read me.txt\"\n")))
        << Read(Programs + QStringLiteral("/Product/read me.txt.desktop")).toStdString();
}

TEST_F(ShellLinksTest, ALinkToAFileNotInstalledMakesNoEntryButIsLogged)
{
    TInstallMainLink *link = Link(File(QStringLiteral("absent"), false));
    // The group is not processed here, so its menu files don't appear in the log and the link's
    // own record is File1.
    link->Process();
    EXPECT_FALSE(QFile::exists(Programs + QStringLiteral("/Product/absent.desktop")));
    EXPECT_EQ(Values(Log + QStringLiteral("\\Files")),
              QStringList({"Entries=1", "File1=" + Programs + "/Product/absent.desktop"}));
}

TEST_F(ShellLinksTest, TheUninstallersLinkPassesTheProductName)
{
    // A name with a space, so that the quoting of the argument can be seen. The group was made
    // under the old name and its folder stays Product.
    Engine->Information.ProductName = QStringLiteral("My Product");
    auto *program = File(QStringLiteral("uninstall"), true, new TUninstallEXE(FForm.get()));
    TInstallMainLink *link = Link(program);
    link->Uninstall = false;
    link->Parameters = QStringLiteral("ignored");
    Group->Process();
    link->Process();
    // Processing overwrites the property itself, not just the text in the entry, so parameters set
    // by the caller are lost for an uninstaller target.
    EXPECT_EQ(link->Parameters, QStringLiteral("My Product"));
    EXPECT_TRUE(Read(Programs + QStringLiteral("/Product/uninstall.desktop"))
                    .contains("/uninstall \"My Product\"\nPath="))
        << Read(Programs + QStringLiteral("/Product/uninstall.desktop")).toStdString();
}

TEST_F(ShellLinksTest, LinksAreNumberedInTheLogAndAFullLogEndsTheInstall)
{
    // Pretends that four files are recorded already. Numbering goes on from Entries, so the next
    // two become File5 and File6 and the count ends at 6.
    WriteMachineText(Log + QStringLiteral("\\Files"), QStringLiteral("Entries"),
                     QStringLiteral("4"));
    for (const char *name : {"one", "two"})
        Link(File(QString::fromLatin1(name), false))->Process();
    EXPECT_EQ(Values(Log + QStringLiteral("\\Files")),
              QStringList({"Entries=6", "File5=" + Programs + "/Product/one.desktop",
                           "File6=" + Programs + "/Product/two.desktop"}));

    // Every Files key refuses the entry: the link gives up, and writes nothing unrecorded.
    Group->Uninstall = false;
    // Done while the log still works, so that the folder exists and only the refused record can
    // stop the third link.
    Group->Process();
    // The log can spread over several keys: Files, then Files1, Files2 and so on up to
    // MaxFilesKeys. An Entries value that is no number spoils each one, leaving no key to fall
    // back on.
    for (int n = 0; n < MaxFilesKeys; ++n) {
        WriteMachineText(Log + QStringLiteral("\\Files") + (n ? QString::number(n) : QString()),
                         QStringLiteral("Entries"), QStringLiteral("x"));
    }
    // The target is installed, so an entry would be written if the log took the record. That none
    // appears shows that the record has to come before the file.
    TInstallMainLink *link = Link(File(QStringLiteral("three"), true));
    EXPECT_THROW(link->Process(), EIRCannotWriteValue);
    EXPECT_FALSE(QFile::exists(Programs + QStringLiteral("/Product/three.desktop")));
}

// ---- the Program Manager ----

TEST_F(ShellLinksTest, ProgramManagerItemsAreSentAsItsCommands)
{
    // Fields are told apart by position, so empty ones keep their commas: no icon path, index 0,
    // two blank position fields, the working folder, and a blank last field.
    EXPECT_EQ(PMAddItemCommand(QStringLiteral("\"/opt/a\" -x"), QStringLiteral("A"), QString(), 0,
                               QStringLiteral("\"/opt\""), QString()),
              QStringLiteral("[AddItem(\"/opt/a\" -x,A,,0,,,\"/opt\",)]"));
    // A group name with ',' or ')' stays one field.
    EXPECT_EQ(PMShowGroupCommand(QStringLiteral("Acme, Tools (beta)")),
              QStringLiteral("[ShowGroup(\"Acme, Tools (beta)\",8)]"));

    // Lives on the stack while the manager is shared beyond this test, so the old conversation
    // must be put back before the end of the scope.
    TFakeConversation fake;
    TProgramManager &manager = ProgramManager();
    TProgramManagerConversation *old = manager.Conversation();
    manager.SetConversation(&fake);
    // The group's data decides the sequence. If it lists "tool" already, the old item is replaced
    // and the group shown again before the new one is added; otherwise the item is added at once.
    struct Case
    {
        const char *name;
        QString groupData;
        QStringList commands;
    } cases[] = {
        {"a new item",
         "\"Product\",/x,0",
         {"[CreateGroup(\"Product\")]", "[ShowGroup(\"Product\",8)]",
          "[AddItem(\"" + Path("opt/Product/tool") + "\" -v,tool,,0,,,\"" + Path("opt/Product") +
              "\",)]"}},
        {"an item there already",
         "\"Product\",/x,1\r\n\"tool\",\"x\"",
         {"[CreateGroup(\"Product\")]", "[ShowGroup(\"Product\",8)]", "[ReplaceItem(\"tool\")]",
          "[ShowGroup(\"Product\",8)]",
          "[AddItem(\"" + Path("opt/Product/tool") + "\" -v,tool,,0,,,\"" + Path("opt/Product") +
              "\",)]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fake only appends, so the commands of the case before would otherwise lead the list.
        fake.Commands.clear();
        fake.GroupData = c.groupData;
        TInstallMainLink *link = Link(File(QStringLiteral("tool"), true));
        link->Method = mtProgramManager;
        link->Parameters = QStringLiteral("-v");
        // The group itself is not processed, so CreateGroup and ShowGroup in the expected lists
        // are sent on behalf of the link.
        link->Process();
        EXPECT_EQ(fake.Commands, c.commands) << fake.Commands.join(u'|').toStdString();
    }
    manager.SetConversation(old);

    // The back end of this system makes the group a submenu and the item an entry in it.
    TInstallMainLink *link = Link(File(QStringLiteral("viewer"), true));
    link->Method = mtProgramManager;
    link->Process();
    EXPECT_TRUE(QFile::exists(Programs + QStringLiteral("/Product/viewer.desktop")));
    // Values sorts its lines, so the last one is the record with the highest number, here the
    // third.
    EXPECT_EQ(Values(Log + QStringLiteral("\\Files")).last(),
              "File3=" + Programs + "/Product/viewer.desktop");
    QStringList groups;
    manager.GetGroups(groups);
    EXPECT_EQ(groups, QStringList{"Product"});
    // Items are looked up in the selected group, so it has to be selected first. The viewer is the
    // sole entry written there and is found at 1, not 0.
    manager.SelectGroup(QStringLiteral("Product"));
    EXPECT_EQ(manager.FindItem(QStringLiteral("viewer")), 1);
    EXPECT_EQ(MessageOf([] { throw EAIPMCannotOpenGroup(QStringLiteral("G")); }),
              QStringLiteral("The TProgramManager object was unable to open the following "
                             "program group: G"));
}

} // namespace
} // namespace setup

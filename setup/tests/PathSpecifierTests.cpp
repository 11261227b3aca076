// Path specifiers and the desktop's folders: the folder functions with an empty and a filled
// registry store, the seeding from the XDG folders, the built-in specifiers' checks and paths,
// the standard set made once per process, and the meta variables of link texts. Each case has
// its own home, XDG folders, registry store and sandbox inside a temporary folder.
#include "platform/Registry.h"
#include "platform/ScopedSet.h"
#include "setup/InstallEngine.h"
#include "setup/InstallHost.h"
#include "setup/InstallTree.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/PathSpecifier.h"
#include "setup/ShellFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace setup {
namespace {

using platform::Hive;
using platform::RegKey;

// Sets or unsets one environment variable for the lifetime of the object and puts the old state
// back on destruction. Nested objects for the same variable work as long as they end in reverse
// order, which scopes and member order give here.
class TEnv
{
public:
    TEnv(const char *name, const std::optional<QString> &value) : FName(name)
    {
        // A variable that is set but empty is kept as an empty text, while an unset one leaves
        // FOld without a value, so the destructor can tell the two apart and restore the right
        // one.
        if (qEnvironmentVariableIsSet(name))
            FOld = qEnvironmentVariable(name);
        // No value means the variable is removed, which is not the same as setting it to an empty
        // text.
        if (value)
            qputenv(name, value->toLocal8Bit());
        else
            qunsetenv(name);
    }
    ~TEnv()
    {
        if (FOld)
            qputenv(FName, FOld->toLocal8Bit());
        else
            qunsetenv(FName);
    }
    // A copy would restore the same variable a second time, possibly after somebody else had
    // changed it.
    TEnv(const TEnv &) = delete;
    TEnv &operator=(const TEnv &) = delete;

private:
    // Kept as the bare pointer and read again in the destructor, so the name must outlive the
    // object; the callers pass string literals.
    const char *FName;
    std::optional<QString> FOld;
};

// A host that does nothing and answers false or empty, so that an engine can run without an
// application. The command line in Args is its one input.
class THost : public IInstallHost
{
public:
    QStringList Args;
    QString ProgramFile() const override { return QStringLiteral("/nowhere/install"); }
    QStringList Arguments() const override { return Args; }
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
    std::function<void()> SwapActivateHandler(std::function<void()>) override { return {}; }
};

// A link as the specifiers see one: an install object that points to another.
class TLink : public TInstallObject, public IShellLinkTarget
{
public:
    using TInstallObject::TInstallObject;
    // Not owned. Null stands for a link whose ObjectLink was not assigned, which is a case the
    // object-link specifier has to refuse.
    TInstallContainer *Target = nullptr;
    TInstallContainer *ObjectLink() const override { return Target; }
    int ClassID() const override { return ClassIdLink; }
};

// A container that is no TInstallObject and no TFileRelated, which lets the tests reach the
// specifiers' type checks.
class TPlain : public TInstallContainer
{
public:
    using TInstallContainer::TInstallContainer;
    int ClassID() const override { return ClassIdDialog; }
};

// A file that can be instantiated: the three overrides are empty, so neither an archive nor a
// source file has to exist for its path to be worked out.
class TFile : public TCustomInstallFile
{
public:
    using TCustomInstallFile::TCustomInstallFile;
    void ReadArchiveInfo() override {}
    void ReadSourceInfo() override {}
    void CopyFile() override {}
};

// Adds nothing to its base; it is there to show that a derived class fills its base's place in the
// standard set.
class TMyProgramFiles : public TpsProgramFiles
{
public:
    using TpsProgramFiles::TpsProgramFiles;
};

// Member order matters here. Temp comes first because the members after it take paths from it in
// their initialisers, and it is destroyed last, after the environment is back to its old state.
class PathSpecifiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        ASSERT_TRUE(QDir().mkpath(Home()));
        FOldCurrent = QDir::currentPath();
        // The process works from inside the temporary folder during a case, so relative paths
        // resolve there.
        ASSERT_TRUE(QDir::setCurrent(Temp.path()));
    }
    // Runs before the members are destroyed, so the process has left the temporary folder by the
    // time Temp removes it.
    void TearDown() override { QDir::setCurrent(FOldCurrent); }

    QString Home() const { return Temp.filePath(QStringLiteral("home")); }
    QString Windows() const { return Temp.filePath(QStringLiteral("sandbox/WINDOWS")); }
    // Returns void because ASSERT_TRUE leaves the enclosing function with a plain return. A failed
    // write therefore ends this helper and is recorded, but the calling test goes on.
    static void Store(Hive hive, QStringView key, const QString &name, const QString &value)
    {
        ASSERT_TRUE(RegKey(hive, key.toString(), RegKey::Create).writeString(name, value));
    }

    QTemporaryDir Temp;
    TEnv Config{"NODEWARDEN_CONFIG", Temp.filePath(QStringLiteral("config"))};
    TEnv HomeEnv{"HOME", Temp.filePath(QStringLiteral("home"))};
    // Unset rather than redirected, so that the defaults below HOME apply, such as
    // home/.local/share/applications for the start menu. Tests that need other folders put a local
    // TEnv on top.
    TEnv DataHome{"XDG_DATA_HOME", std::nullopt};
    TEnv ConfigHome{"XDG_CONFIG_HOME", std::nullopt};
    platform::ScopedSet Sandbox{SetSandboxRoot, Temp.filePath(QStringLiteral("sandbox"))};

private:
    QString FOldCurrent;
};

TEST_F(PathSpecifiers, FoldersFallBackWhenTheStoreHasNoUsableValue)
{
    // The expected program folder depends on where the temporary folder is mounted: with a
    // separate /tmp mount it is "/tmp/Program Files", with everything on the root file system
    // "/Program Files".
    const QString top = MountPointOf(Temp.path());
    ASSERT_TRUE(Temp.path().startsWith(top)) << top.toStdString();
    // The root is the one mount point that already ends in a separator; taking it as an empty text
    // avoids "//Program Files".
    const QString programFiles = (top == QStringLiteral("/") ? QString() : top) + "/Program Files";
    struct Case
    {
        const char *what;
        std::function<QString()> folder;
        QString expected;
    };
    // The same table serves both passes below. Common files and the BDE folder are built on
    // program files, so a wrong program folder shows up in three rows.
    const Case cases[] = {
        {"start menu", GetStartMenuDir, Windows() + "/Startmen"},
        {"programs", GetProgramsDir, Windows() + "/Startmen/Programs"},
        {"desktop", GetDesktopDir, Windows() + "/Desktop"},
        {"startup", GetStartupDir, Windows() + "/Startup"},
        {"program files", GetProgramFilesDir, programFiles},
        {"common files", GetCommonFilesDir, programFiles + "/Common Files"},
        {"BDE", DLLPath, programFiles + "/Borland/Common Files/BDE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.folder(), c.expected) << c.what << ", empty store";

    // Values that are empty or of another kind are no folders.
    RegKey shell(Hive::CurrentUser, ShellFoldersKey.toString(), RegKey::Create);
    // Blanks alone count as no value, just like the empty texts stored below for the program
    // folder and DLLPath.
    ASSERT_TRUE(shell.writeString(QStringLiteral("Start Menu"), QStringLiteral("  ")));
    // An integer under a name that is read as text must lead to the fallback too, not to a folder
    // called "7".
    ASSERT_TRUE(shell.writeInteger(QStringLiteral("Desktop"), 7));
    Store(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("ProgramFilesDir"), QString());
    Store(Hive::LocalMachine, DatabaseEngineKey, QStringLiteral("DLLPath"), QString());
    for (const Case &c : cases)
        EXPECT_EQ(c.folder(), c.expected) << c.what << ", unusable values";

    // The root is its own mount point, and /proc is a mount of its own on Linux, so a path inside
    // it must stop there and not go on to "/".
    EXPECT_EQ(MountPointOf(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(MountPointOf(QStringLiteral("/proc/self")), QStringLiteral("/proc"));
}

TEST_F(PathSpecifiers, FoldersReadTheStoreAndDropOneTrailingSeparator)
{
    // Stored under a lower-case name but expected back from GetStartMenuDir, so the lookup of
    // value names must ignore case.
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("start menu"), "/s/menu/");
    // Just one separator goes: "/d//" becomes "/d/", not "/d".
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Desktop"), "/d//");
    // The root must stay "/", since dropping its separator would leave an empty path.
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Startup"), "/");
    // A backslash counts as a trailing separator as well, so this reads back as "/opt", and the
    // BDE fallback is built on that shortened text.
    Store(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("ProgramFilesDir"), "/opt\\");
    Store(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("CommonFilesDir"), "/c");
    const std::pair<std::function<QString()>, QString> cases[] = {
        {GetStartMenuDir, "/s/menu"},
        // Without its own value, Programs lies below the stored start menu.
        {GetProgramsDir, "/s/menu/Programs"},
        {GetDesktopDir, "/d/"},
        {GetStartupDir, "/"},
        {GetProgramFilesDir, "/opt"},
        {GetCommonFilesDir, "/c"},
        {DLLPath, "/opt/Borland/Common Files/BDE"},
    };
    for (const auto &[folder, expected] : cases)
        EXPECT_EQ(folder(), expected);

    // Once Programs has a value of its own, it wins over the folder derived from the start menu.
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Programs"), "/p/");
    EXPECT_EQ(GetProgramsDir(), QStringLiteral("/p"));

    // DLLPath: the first of the ';'-separated folders, as it stands.
    const std::pair<QString, QString> dllPaths[] = {
        {"/a;/b", "/a"}, {"/a/;/b", "/a/"}, {"/only", "/only"}, {";/b", ""}};
    // Unlike the shell folders, the entry keeps its trailing separator: "/a/;/b" gives "/a/". A
    // value that starts with ';' gives an empty text and not the fallback, which is for a value
    // that is empty as a whole.
    for (const auto &[value, expected] : dllPaths) {
        Store(Hive::LocalMachine, DatabaseEngineKey, QStringLiteral("DLLPath"), value);
        EXPECT_EQ(DLLPath(), expected) << value.toStdString();
    }
}

TEST_F(PathSpecifiers, SeedingTakesTheXdgFoldersAndKeepsWhatIsStored)
{
    const QString home = Home();
    struct Case
    {
        const char *userDirs; // nullptr: no user-dirs.dirs
        QString desktop;
    };
    // "$HOME" is replaced by the home folder, also when it stands alone. A relative entry such as
    // "desk" is ignored in favour of home/Desktop, and comments and other XDG names do not disturb
    // the reading.
    const Case cases[] = {
        {nullptr, home + "/Desktop"},
        {"# made by hand\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", home + "/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"/srv/desk/\"\n", "/srv/desk"},
        {"XDG_DESKTOP_DIR=\"$HOME\"\n", home},
        {"XDG_DESKTOP_DIR=\"desk\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n", home + "/Desktop"},
    };
    const QString config = Temp.filePath(QStringLiteral("xdgconfig"));
    // Hides the fixture's unset XDG_CONFIG_HOME until the end of this test; user-dirs.dirs is
    // looked up in this folder.
    TEnv configHome("XDG_CONFIG_HOME", config);
    ASSERT_TRUE(QDir().mkpath(config));
    for (const Case &c : cases) {
        // Without this, a row with a null text would read the file of the row before it, wherever
        // such a row stands in the table.
        QFile::remove(config + "/user-dirs.dirs");
        if (c.userDirs) {
            // The file object lives in this block alone, so its destructor has flushed and closed
            // it before XdgShellFolders reads the file.
            QFile file(config + "/user-dirs.dirs");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.userDirs);
        }
        EXPECT_EQ(XdgShellFolders(false).Desktop, c.desktop) << (c.userDirs ? c.userDirs : "");
    }

    {
        // A relative XDG folder does not count.
        TEnv data("XDG_DATA_HOME", QStringLiteral("relative/data"));
        // The relative folder is passed over for the default below home. The enclosing block ends
        // the setting before an absolute folder is tried.
        EXPECT_EQ(XdgShellFolders(false).StartMenu, home + "/.local/share/applications");
    }
    const QString data = Temp.filePath(QStringLiteral("xdgdata"));
    TEnv dataHome("XDG_DATA_HOME", data);
    const TXdgShellFolders user = XdgShellFolders(false);
    EXPECT_EQ(user.StartMenu, data + "/applications");
    EXPECT_EQ(user.Programs, data + "/applications");
    EXPECT_EQ(user.Startup, config + "/autostart");
    EXPECT_EQ(user.ProgramFiles, home + "/.local/opt");
    EXPECT_EQ(user.CommonFiles, home + "/.local/opt/Common Files");
    // The argument switches between a user's and root's installation: /opt here, home/.local/opt
    // above.
    EXPECT_EQ(XdgShellFolders(true).ProgramFiles, QStringLiteral("/opt"));

    // The user's own start menu stays; every missing value is written.
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Start Menu"), "/mine");
    // The start menu was stored just before, so this call must leave it alone while it fills in
    // the other five folders.
    ASSERT_TRUE(SeedShellFolders(false));
    EXPECT_EQ(GetStartMenuDir(), QStringLiteral("/mine"));
    EXPECT_EQ(GetProgramsDir(), user.Programs);
    // The file of the last table row is still on disk; its relative entry does not count, so the
    // desktop is the default one.
    EXPECT_EQ(GetDesktopDir(), home + "/Desktop");
    EXPECT_EQ(GetStartupDir(), user.Startup);
    EXPECT_EQ(GetProgramFilesDir(), user.ProgramFiles);
    EXPECT_EQ(GetCommonFilesDir(), user.CommonFiles);
    // Seeding again as root changes nothing that is there.
    ASSERT_TRUE(SeedShellFolders(true));
    // Seeding for root would give /opt, but the value written by the first call is already there
    // and stays.
    EXPECT_EQ(GetProgramFilesDir(), user.ProgramFiles);
}

TEST_F(PathSpecifiers, StandardSetIsMadeOncePerClassAndFoundByName)
{
    // In the order of creation, which is the order of QObject::children(). The two container
    // specifiers and psObjectLink are not among them.
    const QStringList made = {"psBDEDLL",        "psCommonFiles",     "psDesktopMenu",
                              "psInstallSource", "psMainInstall",     "psProgramFiles",
                              "psProgramMenu",   "psStartMenu",       "psStartupMenu",
                              "psSystem",        "psMainArchiveFile", "psWindow"};
    auto names = [](const QObject &owner) {
        QStringList list;
        for (const QObject *child : owner.children())
            list << child->objectName();
        return list;
    };
    {
        QObject form;
        EnsureStandardSpecifiers(&form);
        EXPECT_EQ(names(form), made);
        // A repeated call must add nothing, neither on the same owner nor, below, on a second one
        // while the first owner's specifiers are alive.
        EnsureStandardSpecifiers(&form);
        QObject second;
        EnsureStandardSpecifiers(&second);
        EXPECT_EQ(names(form), made);
        EXPECT_TRUE(second.children().isEmpty());
        // The container specifiers are the tree's shared ones, named for the script.
        EXPECT_EQ(psContainerDestDir()->objectName(), QStringLiteral("psContainerDestDir"));
        EXPECT_EQ(StandardPathSpecifiers().FindSpecifier<TpsContainerArchiveFile>(),
                  psContainerArchiveFile());
        EXPECT_EQ(form.findChild<QObject *>(QStringLiteral("psStartMenu")),
                  StandardPathSpecifiers().FindSpecifier<TpsStartMenu>());
    }
    // The form's specifiers left the lists with it; a derived class stands for its base, under
    // any name, and a container made on the form brings the rest.
    QObject form;
    // Made before anything else on this form, so that the standard set finds program files already
    // covered when the group's constructor completes it.
    auto *mine = new TMyProgramFiles(&form);
    mine->setObjectName(QStringLiteral("mine"));
    new TInstallGroup(&form);
    // The classes carry no meta-object of their own, so they are told apart by dynamic_cast.
    qsizetype programFiles = 0;
    for (QObject *child : form.children())
        programFiles += dynamic_cast<TpsProgramFiles *>(child) ? 1 : 0;
    // Two would mean that a plain TpsProgramFiles was made next to the derived one.
    EXPECT_EQ(programFiles, 1);
    EXPECT_EQ(StandardPathSpecifiers().FindSpecifier<TpsProgramFiles>(), mine);
    // A missing child gives a null pointer, and dynamic_cast of null is null, so this checks the
    // name and the class at once.
    EXPECT_TRUE(dynamic_cast<TpsWindow *>(form.findChild<QObject *>(QStringLiteral("psWindow"))));
    EXPECT_TRUE(AllPathSpecifiers().Items().contains(mine));
    // The engine takes the main archive and program files (here the derived one) as its own.
    TInstall engine(&form);
    EXPECT_EQ(engine.DestDirType(), mine);
    EXPECT_EQ(engine.ArchiveFileType(),
              StandardPathSpecifiers().FindSpecifier<TpsMainArchiveFile>());
    // With the main archive specifier as its type, the engine does not keep a name given from
    // outside; ArchiveFile() still answers an empty text.
    engine.SetArchiveFile(QStringLiteral("other.1"));
    EXPECT_EQ(engine.ArchiveFile(), QString());

    try {
        // No object-link specifier exists at this point, and a failed search raises an exception
        // instead of answering null.
        StandardPathSpecifiers().FindSpecifier<TpsObjectLink>();
        ADD_FAILURE() << "an object-link specifier was found";
    } catch (const IEPathSpecifier &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Could not find the path specifier"));
    }
    TPathSpecifierList list;
    try {
        list.Add(nullptr);
        ADD_FAILURE() << "nil was added";
    } catch (const IEPathSpecifierList &e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Tried to add a nil object to the path specifier list"));
    }
    EXPECT_TRUE(list.Items().isEmpty());
}

// A small tree: the engine installs into <temp>/target/App, group "Tools" (description "Tools
// group") holds the directory "Bin" (description "Binaries") with file "tool", and a link.
struct TTree
{
    explicit TTree(const QString &target, bool withEngine)
    {
        Root = new TPathSpecifier(&Form);
        // The target is captured by value, because the handler runs long after the constructor's
        // reference argument may be gone.
        Root->OnGetPath = [target](TInstallContainer *, QString &path) { path = target; };
        if (withEngine) {
            Engine = new TInstall(&Form);
            Engine->setObjectName(QStringLiteral("Install"));
            Engine->RunAutomatic = false;
            Engine->SetDestDirType(Root);
            Engine->SetDestDir(QStringLiteral("\\App"));
        }
        Group = new TInstallGroup(&Form);
        Group->setObjectName(QStringLiteral("Tools"));
        Group->Description = QStringLiteral("Tools group");
        // Engine is null in a tree without an engine, which leaves the group with no container.
        Group->SetContainer(Engine);
        // Without an engine above it, the group takes the target folder directly, so its path is
        // target/Tools rather than one below target/App.
        if (!Engine)
            Group->SetDestDirType(Root);
        Group->SetDestDir(QStringLiteral("\\Tools"));
        Bin = new TInstallDirectory(&Form);
        Bin->setObjectName(QStringLiteral("Bin"));
        Bin->Description = QStringLiteral("Binaries");
        Bin->SetContainer(Group);
        // Script folders are written with backslashes and come out as Unix paths: this one, below
        // the group, is target/Tools/bin.
        Bin->SetDestDir(QStringLiteral("\\bin"));
        Tool = new TFile(&Form);
        Tool->setObjectName(QStringLiteral("tool"));
        Tool->DestName = QStringLiteral("tool");
        Tool->SetContainer(Bin);
        Link = new TLink(&Form);
        Link->setObjectName(QStringLiteral("Link"));
        Link->SetContainer(Group);
        Link->SetDestDir(QStringLiteral("\\menu\\"));
    }
    // Owns the objects that the pointers below refer to and deletes them with the tree. It is
    // declared first so that it exists before the constructor body hands it out as their parent.
    QObject Form;
    TPathSpecifier *Root;
    TInstall *Engine = nullptr;
    TInstallGroup *Group;
    TInstallDirectory *Bin;
    TFile *Tool;
    TLink *Link;
};

// Runs the call and answers the message of the exception it raised. When none comes, it answers a
// fixed text that matches no expected message, so the comparison fails readably. Exceptions not
// derived from nw::Exception pass through.
QString Raised(const std::function<void()> &call)
{
    try {
        call();
    } catch (const nw::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("(nothing raised)");
}

TEST_F(PathSpecifiers, BuiltInSpecifiersCheckTheirObject)
{
    // Built without an engine, since three of the rows below expect the complaint that there is no
    // TInstall component.
    TTree tree(Temp.filePath(QStringLiteral("target")), false);
    TPlain plain(&tree.Form);
    plain.setObjectName(QStringLiteral("Plain"));
    TLink loose(&tree.Form);
    loose.setObjectName(QStringLiteral("Loose"));
    // These objects sit on the stack with tree.Form as parent; declared after tree, they are gone
    // before the form deletes its remaining children.
    TLink inPlain(&tree.Form);
    inPlain.setObjectName(QStringLiteral("InPlain"));
    inPlain.SetContainer(&plain);

    TpsContainerDestDir &destDir = *psContainerDestDir();
    TpsContainerArchiveFile &archive = *psContainerArchiveFile();
    TpsObjectLink objectLink;
    TpsMainInstall mainInstall;
    TpsMainArchiveFile mainArchive;
    TpsInstallSource source;
    struct Case
    {
        TCustomPathSpecifier *specifier;
        TInstallContainer *object;
        QString message;
    };
    // The null object makes a message that starts with a blank, because there is no name to put in
    // front. The object-link row for tree.Link relies on Target still being null, so this table
    // must run before the link is given a target.
    const Case cases[] = {
        {&destDir, &plain,
         "Plain must be a TInstallObject to use the psContainerDestDir path "
         "specifier"},
        {&destDir, &loose,
         "Cannot use ddContainerDestDir for Loose unless you assign a "
         "Container"},
        {&archive, nullptr,
         " must be a TInstallObject to use the psContainerArchiveFile path "
         "specifier"},
        {&archive, &loose,
         "Cannot use ddContainerArchiveFile for Loose unless you assign a "
         "Container"},
        {&archive, &inPlain,
         "Cannot use the ddContainerArchiveFile path specifier for InPlain "
         "because the Container is not a TFileRelated descendant"},
        {&objectLink, tree.Tool,
         "tool must be a TCustomInstallShellLink to use the "
         "psObjectLink path specifier"},
        {&objectLink, tree.Link,
         "Cannot use ddObjectLink for Link unless you assign a value "
         "to ObjectLink"},
        {&mainInstall, tree.Link,
         "There is no TInstall component so the path specifier could "
         "not be expanded for Link"},
        {&mainArchive, tree.Group,
         "There is no TInstall component so the path specifier could "
         "not be expanded for Tools"},
        {&source, tree.Group,
         "There is no TInstall component so the path specifier could not "
         "be expanded for Tools"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Raised([&] { c.specifier->GetPath(c.object); }), c.message)
            << c.specifier->GetDescription().toStdString();
    }

    // A link points to a file's installed path or to another object's folder.
    const QString tools = Temp.filePath(QStringLiteral("target/Tools"));
    tree.Link->Target = tree.Tool;
    // A file as target gives its full path with the file name, whereas the directory below gives
    // just its folder.
    EXPECT_EQ(objectLink.GetPath(tree.Link), tools + "/bin/tool");
    tree.Link->Target = tree.Bin;
    EXPECT_EQ(objectLink.GetPath(tree.Link), tools + "/bin");
    // This is the folder of the object's container: for Bin it is target/Tools, not
    // target/Tools/bin.
    EXPECT_EQ(destDir.GetPath(tree.Bin), tools);

    // The container's folder names the container by what it is.
    const std::pair<TInstallContainer *, std::pair<QString, QString>> names[] = {
        {tree.Bin, {"Path of the <Tools group> group", "<Tools group>"}},
        {tree.Tool, {"Path of the <Binaries> directory", "<Binaries>"}},
        {&inPlain, {"Path of the <Plain> group", "<Plain>"}},
        {&loose, {"Path of the group (container)", "Path of the group (container)"}},
    };
    for (const auto &[object, texts] : names) {
        EXPECT_EQ(destDir.GetObjectDescription(object), texts.first);
        EXPECT_EQ(destDir.GetObjectShortName(object), texts.second);
    }
}

TEST_F(PathSpecifiers, EngineSpecifiersFollowTheCommandLine)
{
    const QString dist = Temp.filePath(QStringLiteral("dist"));
    THost host;
    // Declared after host, so the host is still alive when this goes out of scope.
    platform::ScopedSet keepHost(SetInstallHost, &host);
    TpsMainArchiveFile archive;
    TpsInstallSource source;
    TpsMainInstall mainInstall;
    struct Case
    {
        QStringList args;
        QString diskFolder;
        QString expected; // empty: the message below is raised
    };
    // A blank disk folder counts as none, and a trailing separator is not doubled. With -e the
    // program itself is the archive: it is looked for in the -s folder even though a disk folder
    // is set, and a blank name after -e is an error.
    const Case cases[] = {
        {{"-s" + dist}, "", dist + "/files.1"},
        {{"-s" + dist + "/"}, "  ", dist + "/files.1"},
        {{"-s" + dist}, "/media/disk2", "/media/disk2/files.1"},
        {{"-s" + dist}, "/media/disk2/", "/media/disk2/files.1"},
        {{"-s" + dist, "-esetup program"}, "/media/disk2", dist + "/setup program"},
        {{"-s" + dist, "-e  "}, "", ""},
    };
    for (const Case &c : cases) {
        // The arguments have to be in place before the engine is created and loaded below.
        host.Args = c.args;
        // A new tree for each row, destroyed at the end of the pass, so a single engine exists at
        // a time and no state carries over from the row before.
        TTree tree(Temp.filePath(QStringLiteral("target")), true);
        tree.Engine->Loaded();
        archive.DiskFolder = c.diskFolder;
        if (c.expected.isEmpty()) {
            EXPECT_EQ(Raised([&] { archive.GetPath(tree.Group); }),
                      QStringLiteral("You forgot to pass in the name of the self-extracting "
                                     "executable. Usage example: \"-eSetup.exe\""));
        } else {
            EXPECT_EQ(archive.GetPath(tree.Group), c.expected) << c.args.join(' ').toStdString();
            // DiskFolder belongs to the local specifier and the engine does not see it, so the two
            // paths can be compared just where it is empty.
            if (c.diskFolder.isEmpty()) {
                EXPECT_EQ(tree.Engine->GetArchivePath(), c.expected);
            }
        }
        // The same for all rows: the trailing separator of the second one is dropped, and neither
        // -e nor the disk folder changes the source folder.
        EXPECT_EQ(source.GetPath(tree.Group), dist);
        EXPECT_EQ(mainInstall.GetPath(tree.Group), Temp.filePath(QStringLiteral("target/App")));
        // The engine cannot take its own folder as the base of its own folder, so it is refused as
        // the object.
        EXPECT_EQ(Raised([&] { mainInstall.GetPath(tree.Engine); }),
                  QStringLiteral("Cannot use the ddMainInstallDir path specifier for a TInstall "
                                 "component"));
        // %i is answered from the engine and needs no link, so null is accepted here, unlike for
        // %a and %c.
        EXPECT_EQ(ExpandMetaVariables(QStringLiteral("%i"), nullptr),
                  Temp.filePath(QStringLiteral("target/App")));
    }
    // Start-up seeded the store.
    EXPECT_EQ(GetStartMenuDir(), Home() + "/.local/share/applications");
}

TEST_F(PathSpecifiers, MetaVariablesExpandByLetter)
{
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Start Menu"), "/m/");
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Programs"), "/b");
    Store(Hive::CurrentUser, ShellFoldersKey, QStringLiteral("Desktop"), "/d");
    Store(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("ProgramFilesDir"), "/p");
    Store(Hive::LocalMachine, CurrentVersionKey, QStringLiteral("CommonFilesDir"), "/f/");
    // No engine, so that %i has nothing to expand to in the failures below.
    TTree tree(Temp.filePath(QStringLiteral("target")), false);
    const QString tools = Temp.filePath(QStringLiteral("target/Tools"));
    // "%%" gives one percent sign that is not read again, so "%%a" ends as "%a". An unknown letter
    // vanishes together with its percent sign, as does a percent sign at the end. Letters ignore
    // case, and backslashes in the text around them are left as they are.
    const std::pair<QString, QString> cases[] = {
        {"plain text", "plain text"},
        {"100%%", "100%"},
        {"%%a", "%a"},
        {"a%xb", "ab"},
        {"end%", "end"},
        {"%", ""},
        {"%b|%B|%d|%f|%m|%p", "/b|/b|/d|/f|/m|/p"},
        {"%s;%W", SystemFolder() + ";" + Windows()},
        {"\"%a\\run\" %c", "\"" + tools + "/menu\\run\" " + tools},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(ExpandMetaVariables(text, tree.Link), expected) << text.toStdString();

    TLink loose(&tree.Form);
    struct Failure
    {
        QString text;
        TInstallObject *link;
        QString message;
        // Tells which of the two exception classes is expected: true for the install folder, false
        // for the container folder.
        bool installDir;
    };
    const Failure failures[] = {
        {"%a", nullptr, "Cannot expand the %a meta variable because the component is Nil", false},
        {"%C", nullptr, "Cannot expand the %c meta variable because the component is Nil", false},
        {"x%c", &loose, "Cannot expand the %c meta variable because the Container property is Nil",
         false},
        {"%i", tree.Link,
         "Cannot expand the %i meta variable because there is no TInstall "
         "component",
         true},
    };
    // The brackets show that the message went through the translator as a whole, with the letter
    // already filled in.
    platform::ScopedSet translate(SetExceptionTranslator, [](const QString &english) -> QString {
        return "[" + english + "]";
    });
    // The letter in the message is lower case even where the text had "%C". A text that expands
    // without an exception is reported as a failure.
    for (const Failure &f : failures) {
        try {
            ExpandMetaVariables(f.text, f.link);
            ADD_FAILURE() << f.text.toStdString() << " expanded";
        } catch (const EAICannotExpandContainerDirMV &e) {
            EXPECT_FALSE(f.installDir);
            EXPECT_EQ(e.Message(), "[" + f.message + "]");
        } catch (const EAICannotExpandInstallDirMV &e) {
            EXPECT_TRUE(f.installDir);
            EXPECT_EQ(e.Message(), "[" + f.message + "]");
        }
    }
}

} // namespace
} // namespace setup

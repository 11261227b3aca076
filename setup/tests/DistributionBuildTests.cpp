// The build of a distribution on a small script in a temporary folder: BUILD.INF, the
// compression walk and its options, the archives and the self-extracting file with its
// trailer, the file list of the network kinds, the copy onto disks, and the loader run as a
// self-extracting file (sound, truncated and damaged).
#include "platform/Registry.h"
#include "platform/ScopedSet.h"
#include "setup/DistributionBuild.h"
#include "setup/FileList.h"
#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/NetLocation.h"
#include "setup/SelfExtractor.h"
#include "setup/SetupArchive.h"
#include "setup/UninstallLog.h"
#include "setup/tests/LoopbackServer.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>

namespace setup {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened reads as an empty array, just like an empty file, so tests that
// compare two files this way first assert that one of them is not empty.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that do not compress, so that the archives are about as large as the files.
QByteArray Contents(const char *name)
{
    // The seed comes from the name alone, so Contents("FileB") called again after an install gives
    // the bytes written in SetUp, and no copy of them has to be kept.
    std::minstd_rand random{std::uint32_t(qHash(QByteArray(name)))};
    // The length matters elsewhere: the file list is expected to record 1500 bytes for a file, and
    // three such files (4500 bytes) overflow a volume of 3000 in the disk test.
    QByteArray bytes(1500, '\0');
    for (char &c : bytes)
        c = char(random() >> 7);
    return bytes;
}

// Makes the missing parent folders, replaces what the file held and answers true when every byte
// was accepted. The result of mkpath needs no check of its own, because opening the file fails
// when its folder is not there.
bool WriteAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The host the engine talks to during a test. Program and Args play the command line of the setup
// program; messages and errors are collected instead of shown, so a test can check what the user
// would have been told.
class TBuildHost : public IInstallHost
{
public:
    QString Program;
    QStringList Args;
    QStringList Log;
    QStringList Exceptions;

    QString ProgramFile() const override { return Program; }
    QStringList Arguments() const override { return Args; }
    void SetBusy(bool) override {}
    void ProcessMessages() override {}
    // Ending the program is merely noted: the test process must go on, and the tests read the
    // entry to see that the engine asked for the end.
    void Terminate() override { Log << QStringLiteral("terminate"); }
    void ShowException(const QString &message) override { Exceptions << message; }
    void ShowMessage(const QString &text) override { Log << text; }
    bool StartProgram(const QString &, const QStringList &, bool) override { return false; }
    bool RestartSystem() override { return false; }
    bool HasHostForm() const override { return true; }
    void MaximizeHostForm() override {}
    void MoveHostFormOffScreen() override {}
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        // Hands the previous handler back to the caller, so that the caller can restore it later
        // with a second swap.
        return std::exchange(FActivate, std::move(handler));
    }

private:
    std::function<void()> FActivate;
};

// The script: file A in the engine, file B in a group, and file C (excluded) in a directory
// of the group; their sources lie in <temp>/src.
struct TScript
{
    // The objects are children of Owner and are deleted with it; the raw pointers below are just
    // handles. The engine is made first, because the group, the directory and the files are then
    // hung below it or below one another.
    explicit TScript(const QString &sources)
    {
        Engine = new TInstall(&Owner);
        Engine->Description = QStringLiteral("Engine");
        Group = new TInstallGroup(&Owner);
        Group->setObjectName(QStringLiteral("Group"));
        Group->Description = QStringLiteral("Group");
        // The group is given no container, yet the walk finds it below the engine: the trace
        // expected in the self-extractor test lists Engine, then Group, then Dir.
        Group->SetContainer(nullptr);
        Dir = new TInstallDirectory(&Owner);
        Dir->setObjectName(QStringLiteral("Dir"));
        Dir->Description = QStringLiteral("Dir");
        Dir->SetContainer(Group);
        A = File(QStringLiteral("FileA"), sources, Engine);
        B = File(QStringLiteral("FileB"), sources, Group);
        C = File(QStringLiteral("FileC"), sources, Dir);
        // The excluded file shows whether a build takes in files that the script leaves out by
        // default. It must be false again after a compression walk that included it for the time
        // of the walk.
        C->Include = false;
    }
    // Name and file follow from one word: "FileA" becomes the object's name, and filea.txt both
    // the source name and the installed name. SetUp writes the sources under the same lower-case
    // names, so the two must change together.
    TInstallFile *File(const QString &name, const QString &sources, TInstallContainer *container)
    {
        auto *file = new TInstallFile(&Owner);
        file->setObjectName(name);
        file->FileName = file->DestName = name.toLower() + QStringLiteral(".txt");
        file->IncludeFromDir = sources;
        file->SetContainer(container);
        return file;
    }

    // Deleting a child directly is allowed, since a QObject takes itself off its parent's list;
    // the test without files relies on this.
    QObject Owner;
    TInstall *Engine;
    TInstallGroup *Group;
    TInstallDirectory *Dir;
    TInstallFile *A, *B, *C;
};

// Gives each test its own temporary tree: sources in src, the setup program and the loader side by
// side in bin, and the output in build. The host, the sandbox root, the shared archive's settings
// and the configuration variable belong to the whole process, so they are set before a test and
// the former host, root and variable are put back after it.
class DistributionBuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Temp.isValid());
        for (const char *name : {"FileA", "FileB", "FileC"}) {
            ASSERT_TRUE(WriteAll(Src() + u'/' + QString::fromLatin1(name).toLower() + u".txt",
                                 Contents(name)));
        }
        // The folder of this program matters as much as its name: the build looks there for the
        // loader and for BUILD.INF.
        Host.Program = Bin() + QStringLiteral("/install");
        ASSERT_TRUE(WriteAll(Host.Program, "the setup program"));
        // The loader's contents are six bytes long, which is why the setup archive is expected to
        // start at offset 6 of the self-extracting file.
        ASSERT_TRUE(WriteAll(Bin() + u'/' + QString::fromLatin1(LoaderProgramName), "LOADER"));
        // The registry store of the engine's start lies in the test's own folder.
        FOldConfig = qgetenv("NODEWARDEN_CONFIG");
        qputenv("NODEWARDEN_CONFIG", Temp.filePath(QStringLiteral("config")).toLocal8Bit());
        // The engine reports through the installed host, so this must be in place before a script
        // is made and used.
        FOldHost = SetInstallHost(&Host);
        FOldRoot = SetSandboxRoot(Temp.filePath(QStringLiteral("sandbox")));
        // The shared archive outlives a test, so an abort, an offset or a volume size left by an
        // earlier one would change what this test builds.
        SharedArchive().Abort = false;
        SharedArchive().Offset = 0;
        SharedArchive().VolumeCapacity = 0;
    }
    void TearDown() override
    {
        // The script goes first, while the host and the sandbox it was made with are still
        // installed; they are members of this fixture or restored just below.
        Script.reset();
        SharedArchive().VolumeCapacity = 0;
        SetSandboxRoot(FOldRoot);
        SetInstallHost(FOldHost);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null puts back the exact former state.
        if (FOldConfig.isNull())
            qunsetenv("NODEWARDEN_CONFIG");
        else
            qputenv("NODEWARDEN_CONFIG", FOldConfig);
    }

    QString Src() const { return Temp.filePath(QStringLiteral("src")); }
    QString Bin() const { return Temp.filePath(QStringLiteral("bin")); }
    QString Build() const { return Temp.filePath(QStringLiteral("build")); }
    QString InBuild(const char *name) const { return Build() + u'/' + QString::fromLatin1(name); }

    // Replaces the script and answers the new one. References, file pointers and ids taken from an
    // earlier script are of no use after this call, because its objects are deleted.
    TScript &Make()
    {
        // The old script must be gone before the new one is built: a process may hold one engine
        // at a time, and make_unique alone would construct the second while the first still lived.
        Script.reset();
        Script = std::make_unique<TScript>(Src());
        return *Script;
    }
    // The ids of the files in the archive at path, in archive order.
    static QList<int> ArchiveIds(const QString &path)
    {
        // Reads the archive's own table with a fresh object, so the answer reflects what lies on
        // the disk and not what the engine believes it compressed.
        TTrvlCompress archive;
        archive.SetCompressedFile(path.toStdString());
        QList<int> ids;
        for (int i = 0; i < archive.GetFileCount(); ++i)
            ids << archive.GetFileStats(i).Header.UniqueID;
        return ids;
    }

    QTemporaryDir Temp;
    TBuildHost Host;
    std::unique_ptr<TScript> Script;

private:
    IInstallHost *FOldHost = nullptr;
    QString FOldRoot;
    QByteArray FOldConfig;
};

TEST_F(DistributionBuild, BuildInfoNamesTheFolderOnItsFirstLine)
{
    const QString missing = QStringLiteral("Need to have a BUILD.INF file");
    const QString noLine = QStringLiteral("Must be 1 line in BUILD.INF");
    struct Case
    {
        const char *contents; // null: no file
        QString folderOrError;
        bool error;
    };
    // The third case shows that a first line of blanks counts as no line even when text follows on
    // the second. The last shows that a carriage return is stripped and later lines are ignored:
    // "/work/out\r\n/other\nthird" gives "/work/out".
    const Case cases[] = {
        {nullptr, missing, true},
        {"", noLine, true},
        {"   \nsecond\n", noLine, true},
        {"/work/out\n", QStringLiteral("/work/out"), false},
        {"/work/out\r\n/other\nthird", QStringLiteral("/work/out"), false},
    };
    for (const Case &c : cases) {
        const QString folder = Temp.filePath(QStringLiteral("info"));
        // The folder is emptied for each case, or the case without a file would find the BUILD.INF
        // of a case before it on a repeated run.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        if (c.contents) {
            ASSERT_TRUE(WriteAll(folder + QStringLiteral("/BUILD.INF"), c.contents));
        }
        // Either way out is checked against the flag: a normal return in an error case fails in
        // the try part, and an exception in a good case fails in the handler. The same string
        // serves as the folder or as a part of the message.
        try {
            const QString read = ReadBuildInfo(folder);
            EXPECT_FALSE(c.error) << c.contents;
            EXPECT_EQ(read, c.folderOrError);
        } catch (const IEInstall &e) {
            EXPECT_TRUE(c.error) << c.contents;
            EXPECT_THAT(e.Message().toStdString(), HasSubstr(c.folderOrError.toStdString()));
        }
    }
}

// Compares the joined program byte by byte with the separate archives the build also leaves in its
// folder, then reads it again through its trailer, as a user of the file must.
TEST_F(DistributionBuild, SelfExtractorIsLoaderThenBothArchivesThenTrailer)
{
    TScript &s = Make();
    BuildDistribution(*s.Engine, Host.Program, Build(), true);

    const QByteArray exe = ReadAll(InBuild(SelfExtractorName));
    const QByteArray setup1 = ReadAll(InBuild(SetupArchiveName));
    const QByteArray files1 = ReadAll(InBuild(MainArchiveName));
    // Both archives must hold something here, or the comparisons of slices below would pass with
    // nothing compared.
    ASSERT_FALSE(setup1.isEmpty());
    ASSERT_FALSE(files1.isEmpty());
    EXPECT_EQ(exe.left(6), QByteArray("LOADER"));
    EXPECT_EQ(exe.mid(6, setup1.size()), setup1);
    EXPECT_EQ(exe.mid(6 + setup1.size(), files1.size()), files1);
    ASSERT_EQ(exe.size(), 6 + setup1.size() + files1.size() + SelfExtractTrailerSize);
    // First and last are offsets of bytes that belong to the archive, so the last is one less than
    // the start of what follows. With a setup archive of 400 bytes and a main archive of 4600:
    // SetupFirst 6, SetupLast 405, FilesFirst 406, FilesLast 5005, and the trailer begins at 5006.
    const TSelfExtractTrailer t = ReadSelfExtractor(InBuild(SelfExtractorName));
    EXPECT_EQ(t.SetupFirst, 6);
    EXPECT_EQ(t.SetupLast, 6 + setup1.size() - 1);
    EXPECT_EQ(t.FilesFirst, 6 + setup1.size());
    EXPECT_EQ(t.FilesLast, 6 + setup1.size() + files1.size() - 1);
    // The trailer opens with a length byte, 0x0e or 14, and the 14 letters it counts, which makes
    // the 15 bytes compared. The escape ends before the S because S is no hexadecimal digit.
    EXPECT_EQ(exe.mid(exe.size() - SelfExtractTrailerSize, 15), QByteArray("\x0eSELFEXTRACTING"));

    // Every file went in, the excluded one too, in the walk's order (a container's container
    // children before its files), and comes back whole from the program.
    EXPECT_EQ(ArchiveIds(InBuild(MainArchiveName)),
              (QList<int>{s.C->UniqueID, s.B->UniqueID, s.A->UniqueID}));
    for (TInstallFile *f : {s.A, s.B, s.C})
        EXPECT_EQ(f->ArchiveState, ArchiveStateCompressed) << f->Name().toStdString();
    EXPECT_FALSE(s.C->Include); // put back after the walk
    // The script named no archive file, so an empty name here means that the build did not leave
    // its own path behind in the engine.
    EXPECT_EQ(s.Engine->ArchiveFile(), QString());
    TTrvlCompress fromProgram;
    // Tells the archive object where the main archive begins inside the program. The loader and
    // the setup archive lie before it, so reading from the start of the file would not find it.
    fromProgram.Offset = t.FilesFirst;
    fromProgram.SetCompressedFile(InBuild(SelfExtractorName).toStdString());
    fromProgram.ExtractDirectory = Temp.filePath(QStringLiteral("out")).toStdString();
    // Files in an archive are picked by their source path, while the extracted file appears under
    // its plain name in the extract folder. The excluded file is picked to show that it was really
    // stored and not just counted.
    fromProgram.SetFilesToProcess({s.C->SourcePath().toStdString()});
    fromProgram.ExtractFiles();
    EXPECT_EQ(ReadAll(Temp.filePath(QStringLiteral("out/filec.txt"))), Contents("FileC"));

    // The setup archive holds the setup program, and the trace names the walk in order.
    EXPECT_EQ(ArchiveIds(InBuild(SetupArchiveName)).size(), 1);
    const QString trace = QString::fromUtf8(ReadAll(InBuild(CompressTraceName)));
    // The setup program heads the trace with an empty component name, as it belongs to no object
    // of the script. A container is written down on entry but its files after its child
    // containers, hence Engine, Group, Dir and then C, B, A.
    EXPECT_EQ(
        trace.split(u'\n', Qt::SkipEmptyParts),
        (QStringList{QStringLiteral("CompName: , File: install"),
                     QStringLiteral("FILECONTAINER: Engine"),
                     QStringLiteral("FILECONTAINER: Group"), QStringLiteral("FILECONTAINER: Dir"),
                     QStringLiteral("CompName: FileC, File: filec.txt"),
                     QStringLiteral("CompName: FileB, File: fileb.txt"),
                     QStringLiteral("CompName: FileA, File: filea.txt")}));
}

TEST_F(DistributionBuild, WithoutFilesTheTrailerLeavesTheMainArchiveOut)
{
    TScript &s = Make();
    // The files are removed from the script itself, which leaves containers with nothing to
    // compress; merely excluding them would not do, since a traditional build includes excluded
    // files.
    delete s.A;
    delete s.B;
    delete s.C;
    s.A = s.B = s.C = nullptr;
    // A files.1 of an earlier build goes; nothing takes its place.
    ASSERT_TRUE(WriteAll(InBuild(MainArchiveName), "old archive"));
    BuildDistribution(*s.Engine, Host.Program, Build(), true);
    EXPECT_FALSE(QFileInfo::exists(InBuild(MainArchiveName)));
    const TSelfExtractTrailer t = ReadSelfExtractor(InBuild(SelfExtractorName));
    EXPECT_EQ(t.SetupFirst, 6);
    EXPECT_GT(t.SetupLast, t.SetupFirst);
    // Two zeros stand for "no main archive". They cannot be mistaken for a real position, because
    // the loader occupies the start of the program.
    EXPECT_EQ(t.FilesFirst, 0);
    EXPECT_EQ(t.FilesLast, 0);
}

TEST_F(DistributionBuild, CompressOptionsDecideWhatGoesIn)
{
    struct Case
    {
        TCompressOptions options;
        bool excludedGoesIn;
        const char *error; // null: the walk succeeds
    };
    // Each row gives the options, whether the excluded FileC ends up in the archive, and the
    // expected refusal. coIncludeAll alone decides about FileC. The last row fails because files
    // forced onto the network need a location and this script has none.
    const Case cases[] = {
        {{coContainerArchive, coForceNetFilesLocal, coIncludeAll}, true, nullptr},
        {{coContainerArchive, coIncludeAll}, true, nullptr},
        {{coContainerArchive}, false, nullptr},
        {{coForceNetFilesLocal, coForceFilesNet},
         false,
         "Cannot pass both coForceNetFilesLocal and coForceFilesNet to Compress"},
        {{coContainerArchive, coForceFilesNet, coIncludeAll},
         false,
         "Could not find a net install location for"},
    };
    for (const Case &c : cases) {
        TScript &s = Make();
        // With no archive type the name below is taken as the whole path, which is why the ids can
        // be read back from that very file.
        s.Engine->SetArchiveFileType(nullptr);
        s.Engine->SetArchiveFile(InBuild(MainArchiveName));
        QDir().mkpath(Build());
        try {
            s.Engine->Compress(c.options);
            EXPECT_EQ(c.error, nullptr);
        } catch (const IException &e) {
            ASSERT_NE(c.error, nullptr) << e.Message().toStdString();
            EXPECT_THAT(e.Message().toStdString(), HasSubstr(c.error));
            // A refused walk must leave the files as they were: a state of "compressed" without an
            // archive behind it would put the file into a later file list.
            EXPECT_EQ(s.A->ArchiveState, ArchiveStateNone);
            continue;
        }
        // The state kept in the object and the contents of the archive are checked separately,
        // since the file list trusts the former and the install reads the latter.
        EXPECT_EQ(s.C->ArchiveState == ArchiveStateCompressed, c.excludedGoesIn);
        EXPECT_EQ(ArchiveIds(InBuild(MainArchiveName)).contains(s.C->UniqueID), c.excludedGoesIn);
        EXPECT_FALSE(s.C->Include);
    }
    // A traditional build forces all files into the local archive and a web build forces them onto
    // the network. The mixed kind passes neither force option, so there the Net mark of a file
    // decides.
    EXPECT_EQ(CompressOptionsOf(dtTraditional),
              (TCompressOptions{coContainerArchive, coForceNetFilesLocal, coIncludeAll}));
    EXPECT_EQ(CompressOptionsOf(dtWeb),
              (TCompressOptions{coContainerArchive, coForceFilesNet, coIncludeAll}));
    EXPECT_EQ(CompressOptionsOf(dtTraditionalNet),
              (TCompressOptions{coContainerArchive, coIncludeAll}));
}

TEST_F(DistributionBuild, FileListHoldsTheFilesCompressedInThisBuild)
{
    TScript &s = Make();
    s.Engine->SetArchiveFileType(nullptr);
    s.Engine->SetArchiveFile(InBuild(MainArchiveName));
    QDir().mkpath(Build());
    // The list lies in the location's remote folder: the host, and the protocol's word for a
    // blank folder.
    TCustomNetInstallLocation location;
    TLoginInformation login;
    login.Hostname = QStringLiteral("files.example:8080");
    location.SetLoginInformation(login);
    s.Engine->NetLocation = &location;
    // The host's colon is dropped to make a folder name: "files.example:8080" becomes
    // files.example8080. The login names no directory, so HTTP takes that level of the path.
    const QString list = Build() + QStringLiteral("/files.example8080/HTTP/") + FileListName;
    // The list follows the files' archive state: those compressed in this build.
    s.C->ArchiveState = ArchiveStateCompressed;
    // This walk has no coIncludeAll and passes FileC by. Its state was set by hand just before,
    // which gives three records and proves that the list looks at the state and not at Include.
    s.Engine->Compress({coContainerArchive});
    WriteFileList(*s.Engine);
    std::vector<TFileListRecord> records = ReadFileList(list);
    ASSERT_EQ(records.size(), 3u);
    s.C->ArchiveState = ArchiveStateNone;
    // The second list replaces the first rather than adding to it: after FileC's state is cleared,
    // two records remain where there were three.
    WriteFileList(*s.Engine);
    records = ReadFileList(list);
    ASSERT_EQ(records.size(), 2u);
    const TInstallFile *files[] = {s.A, s.B};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(records[i].Name, files[i]->Name());
        // The recorded size is that of the source file, not of its compressed form; the install
        // later compares it with what the archive holds.
        EXPECT_EQ(records[i].Size, 1500);
        EXPECT_EQ(records[i].Date, files[i]->Date);
    }

    // A name or version that does not fit its field stops the list; nothing cut is written.
    struct Case
    {
        QString name, version;
        bool fits;
    };
    // These are the limits on both sides: 39 characters of name and 19 of version fit, one more of
    // either does not. The last row goes back to a short name so that the version alone is at
    // fault.
    const Case cases[] = {
        {QString(39, u'N'), QString(19, u'9'), true},
        {QString(40, u'N'), QString(), false},
        {QStringLiteral("FileB"), QString(20, u'9'), false},
    };
    for (const Case &c : cases) {
        // Removed beforehand so that finding no list after the exception means that none was
        // written, not even in part.
        QFile::remove(list);
        s.B->setObjectName(c.name);
        s.B->Version = c.version;
        if (c.fits) {
            WriteFileList(*s.Engine);
            // Record 0 is FileA, so the renamed FileB is found at 1.
            EXPECT_EQ(ReadFileList(list).at(1).Name, c.name);
        } else {
            EXPECT_THROW(WriteFileList(*s.Engine), IEInstall);
            EXPECT_FALSE(QFileInfo::exists(list));
        }
    }
}

// A traditional-net build: the files marked Net go into network archives in the location's
// remote folder (their container's, or their own when they must be fetched alone), the others
// into the main archive; the list of files lies beside the network archives.
TEST_F(DistributionBuild, NetworkFilesGoIntoNetworkArchivesInTheRemoteFolder)
{
    TScript &s = Make();
    s.Engine->setObjectName(QStringLiteral("Install"));
    // The location has to be in place before the distribution type is chosen: a type that uses the
    // network is refused while the engine has none.
    EXPECT_THROW(s.Engine->SetDistributeType(dtTraditionalNet), IEInstallNetLocNil);
    TCustomNetInstallLocation location;
    TLoginInformation login;
    login.Hostname = QStringLiteral("files.example");
    // The slash does not make a further folder level in the build tree: "pub/setup" becomes the
    // single folder pub-setup below the host's folder.
    login.Directory = QStringLiteral("pub/setup");
    location.SetLoginInformation(login);
    s.Engine->NetLocation = &location;
    s.Engine->SetDistributeType(dtTraditionalNet);
    s.A->Net = true;
    s.A->OverwriteMode = owVersion; // compared with the target: fetched alone
    s.B->Net = true;
    BuildDistribution(*s.Engine, Host.Program, Build(), false);

    const QString remote = Build() + QStringLiteral("/files.example/pub-setup/");
    struct Case
    {
        QString archive;
        QList<int> ids;
    };
    // FileC carries no Net mark and stays in the main archive. FileA gets an archive under its own
    // name because of its overwrite mode, and FileB goes into the one named after its group.
    const Case cases[] = {
        {InBuild(MainArchiveName), {s.C->UniqueID}},
        {remote + QStringLiteral("FileA.1"), {s.A->UniqueID}},
        {remote + QStringLiteral("Group.1"), {s.B->UniqueID}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArchiveIds(c.archive), c.ids) << c.archive.toStdString();
    // Containers with nothing to put on the network get no archive: the engine's one file has its
    // own, and the directory's file is local.
    EXPECT_FALSE(QFileInfo::exists(remote + QStringLiteral("Install.1")));
    EXPECT_FALSE(QFileInfo::exists(remote + QStringLiteral("Dir.1")));
    // The list covers local files too, so all three are in it although just two went into network
    // archives.
    EXPECT_EQ(ReadFileList(remote + QString::fromLatin1(FileListName)).size(), 3u);
}

TEST_F(DistributionBuild, BuildSwitchReadsBuildInfoAndEnds)
{
    // Without BUILD.INF the failure is shown and nothing is built.
    Host.Args = {QStringLiteral("-b")};
    // Loaded is where the engine acts on the command line. It reports a failure through the host
    // instead of raising it, so the test looks at Host.Exceptions and needs no try block.
    Make().Engine->Loaded();
    ASSERT_EQ(Host.Exceptions.size(), 1);
    EXPECT_THAT(Host.Exceptions.at(0).toStdString(), HasSubstr("Need to have a BUILD.INF"));
    EXPECT_EQ(Host.Log, QStringList{QStringLiteral("terminate")});
    EXPECT_FALSE(QFileInfo::exists(Build()));

    Host.Exceptions.clear();
    ASSERT_TRUE(WriteAll(Bin() + QStringLiteral("/BUILD.INF"), Build().toUtf8() + "\n"));
    Make().Engine->Loaded();
    EXPECT_EQ(Host.Exceptions, QStringList());
    // Reading the trailer back without an exception shows that the switch produced a complete
    // self-extracting file, without comparing its parts again.
    EXPECT_NO_THROW(ReadSelfExtractor(InBuild(SelfExtractorName)));

    // The loader missing beside the setup program is named.
    QFile::remove(Bin() + u'/' + QString::fromLatin1(LoaderProgramName));
    // The earlier output still lies in the build folder, so the message is what tells this failed
    // build from the good one before it.
    Make().Engine->Loaded();
    ASSERT_EQ(Host.Exceptions.size(), 1);
    EXPECT_THAT(Host.Exceptions.at(0).toStdString(), HasSubstr("The loader program"));
}

TEST_F(DistributionBuild, CopyToDisksSplitsTheMainArchive)
{
    ASSERT_TRUE(WriteAll(Bin() + QStringLiteral("/BUILD.INF"), Build().toUtf8()));
    // The disk copy works from a finished distribution, so one is built through the switch first.
    Host.Args = {QStringLiteral("-b")};
    Make().Engine->Loaded();
    ASSERT_EQ(Host.Exceptions, QStringList());
    const QString disk = Temp.filePath(QStringLiteral("floppy"));

    // Refusals: not started through the self-extracting file, or without a folder, nothing is
    // written; Cancel on the second disk stops the copy.
    struct Refusal
    {
        QStringList args;
        const char *message;
        bool writesFirstDisk;
    };
    const QString exe = QStringLiteral("-esetup.exe"), dist = QStringLiteral("-s") + Build();
    const Refusal refusals[] = {
        {{QStringLiteral("-f") + disk}, "Sorry... You can only transfer", false},
        {{exe, dist, QStringLiteral("-f")}, "Name the folder of the disk", false},
        {{exe, dist, QStringLiteral("-f") + disk}, "Aborted by user", true},
    };
    // Answering false is the user's Cancel. The first two refusals come before a question could be
    // asked; the third is stopped by this answer, after disk 1 has been written.
    const TDiskQuestion before = SetDiskQuestion([](const QString &) { return false; });
    for (const Refusal &r : refusals) {
        QDir(disk).removeRecursively();
        Host.Exceptions.clear();
        Host.Args = r.args;
        // Three files of 1500 incompressible bytes cannot fit into a volume of 3000, so the copy
        // has to ask for at least one more disk.
        SharedArchive().VolumeCapacity = 3000;
        Make().Engine->Loaded();
        ASSERT_EQ(Host.Exceptions.size(), 1) << r.message;
        EXPECT_THAT(Host.Exceptions.at(0).toStdString(), HasSubstr(r.message));
        // The presence of setup.1 tells a copy that was refused at once from one cancelled between
        // disks; files.2 must be missing in all three cases.
        EXPECT_EQ(QFileInfo::exists(disk + QStringLiteral("/setup.1")), r.writesFirstDisk);
        EXPECT_FALSE(QFileInfo::exists(disk + QStringLiteral("/files.2")));
    }
    SetDiskQuestion(before);
    QDir(disk).removeRecursively();

    Host.Exceptions.clear();
    int asked = 0;
    // The first disk is taken as inserted and is not asked for. The first question therefore
    // raises asked to 1 and must name disk 2, the next must name disk 3.
    const TDiskQuestion old = SetDiskQuestion([&](const QString &text) {
        ++asked;
        EXPECT_EQ(text, QStringLiteral("Please insert disk %1").arg(asked + 1));
        return true;
    });
    SharedArchive().VolumeCapacity = 3000;
    Host.Args = {QStringLiteral("-esetup.exe"), QStringLiteral("-s") + Build(),
                 QStringLiteral("-f") + disk};
    Make().Engine->Loaded();
    SetDiskQuestion(old);
    SharedArchive().VolumeCapacity = 0;
    ASSERT_EQ(Host.Exceptions, QStringList());
    // The program on the disk is the bare loader without archives or trailer; the setup archive
    // lies beside it as a file of its own.
    EXPECT_EQ(ReadAll(disk + QStringLiteral("/setup.exe")), QByteArray("LOADER"));
    EXPECT_EQ(ReadAll(disk + QStringLiteral("/setup.1")), ReadAll(InBuild(SetupArchiveName)));
    EXPECT_GE(asked, 1);
    EXPECT_TRUE(QFileInfo::exists(disk + QStringLiteral("/files.2")));

    // The volumes give every file back whole.
    TTrvlCompress volumes;
    volumes.SetCompressedFile(QString(disk + QStringLiteral("/files.1")).toStdString());
    // The volumes all lie in one folder, so nothing needs changing when the archive moves on to
    // the next; the handler merely lets it continue.
    volumes.OnNewDisk = [](TTrvlCompress &, int, std::string &) {};
    volumes.ExtractDirectory = Temp.filePath(QStringLiteral("out")).toStdString();
    ASSERT_EQ(volumes.GetFileCount(), 3);
    std::vector<std::string> all;
    for (int i = 0; i < 3; ++i)
        all.push_back(volumes.GetFileStats(i).FileName);
    volumes.SetFilesToProcess(all);
    volumes.ExtractFiles();
    for (const char *name : {"FileA", "FileB", "FileC"}) {
        EXPECT_EQ(ReadAll(Temp.filePath(QStringLiteral("out/")) +
                          QString::fromLatin1(name).toLower() + QStringLiteral(".txt")),
                  Contents(name));
    }
}

// Hears the engine's download progress (the copy window's notification): the last percentage
// of each file.
class TDownloadWatch : public TInstallObject
{
public:
    using TInstallObject::TInstallObject;
    int ClassID() const override { return 9000; }
    void HandleNotification(TInstallContainer *, int code, QObject *parameter) override
    {
        // The engine sends its notifications to this object like to any other in its container;
        // other codes carry parameters that are of no interest here.
        if (code != ncode::DownloadStatus)
            return;
        const auto *status = dynamic_cast<TDownloadStatusParameter *>(parameter);
        // A later report overwrites an earlier one, so 100 at the end means that the last thing
        // heard of the file was its completion, and a file missing from the map was not
        // downloaded.
        if (status)
            Percent[status->FileName] = status->PercentDone;
    }
    QMap<QString, int> Percent;
};

// A web distribution of the small script, built, served by a loopback HTTP or FTP server with
// a named login, and installed into a folder of the test: every file arrives whole, or the
// run ends as a bad install that names the fault, with nothing on the disk and nothing in the
// uninstall log.
class NetworkInstall : public DistributionBuild
{
protected:
    void SetUp() override
    {
        DistributionBuild::SetUp();
        // Downloads use the temporary folder. Pointing it into the test's own tree lets a test
        // check that nothing is left there after a refusal or a cancel.
        FOldTmp = qgetenv("TMPDIR");
        QDir().mkpath(Temp.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", Temp.filePath(QStringLiteral("tmp")).toLocal8Bit());
    }
    void TearDown() override
    {
        // The script is destroyed by the base class while TMPDIR still names the test's folder;
        // the variable is restored afterwards.
        DistributionBuild::TearDown();
        if (FOldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", FOldTmp);
    }

    QString Dest() const { return Temp.filePath(QStringLiteral("dest")); }
    QString Served() const { return Temp.filePath(QStringLiteral("served")); }

    // A fresh script distributed over the network from location, its files installed below
    // Dest; in a traditional-net distribution only the group's file is a network file.
    TScript &MakeNet(TCustomNetInstallLocation &location, TDistributeType kind = dtWeb)
    {
        TScript &s = Make();
        s.Engine->setObjectName(QStringLiteral("Install"));
        s.Engine->Information.ProductName = QStringLiteral("Net Product");
        s.Engine->UseLoadingProgram = false;
        s.Engine->RunAutomatic = false;
        s.Engine->SetArchiveFileType(nullptr);
        s.Engine->SetArchiveFile(InBuild(MainArchiveName));
        // Without a folder type the destination is used as given, so files land below the test's
        // Dest and not in a real program folder.
        s.Engine->SetDestDirType(nullptr);
        s.Engine->SetDestDir(Dest());
        s.Group->SetDestDirType(nullptr);
        s.Group->SetDestDir(Dest() + QStringLiteral("/group"));
        s.Dir->SetDestDir(QStringLiteral("/sub"));
        // The file goes into the distribution, so its archive exists on the server. The install
        // test excludes it again before running, to see that the archive is then left alone.
        s.C->Include = true;
        // Set before the distribution type, because the engine refuses a network type without a
        // location.
        s.Engine->NetLocation = &location;
        s.Engine->SetDistributeType(kind);
        s.B->Net = true;
        // The watch belongs to the script and dies with it, so the pointer has to be read before
        // the next script is made. It must sit in the engine's container to receive the engine's
        // notifications.
        Watch = new TDownloadWatch(&s.Owner);
        Watch->SetContainer(s.Engine);
        return s;
    }

    // The files below Dest, and the paths below Dest that the uninstall log names as files.
    QStringList FilesOnDisk() const
    {
        QStringList files;
        // Hidden files are included so that a partly written or temporary file left by a failed
        // install would be noticed as well.
        QDirIterator it(Dest(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }
    QStringList FilesInLog() const
    {
        QStringList files;
        // A named std::function is needed because the walk calls itself for each subkey; the
        // lambda refers to it by reference.
        const std::function<void(const platform::RegKey &)> walk =
            [&](const platform::RegKey &key) {
                for (const QString &value : key.valueNames()) {
                    const QString text = key.readString(value);
                    // The folders the install made are logged apart from its files.
                    if (text.startsWith(Dest()) && !key.path().endsWith(QStringLiteral("Folders")))
                        files << text;
                }
                for (const QString &sub : key.subKeyNames())
                    walk(key.subKey(sub));
            };
        walk(platform::RegKey(platform::Hive::LocalMachine,
                              UninstallKey(QStringLiteral("Net Product"))));
        // Both this list and the one from the disk are sorted, as neither the registry nor the
        // folder is read in a promised order and the two are compared as text.
        files.sort();
        return files;
    }

    TDownloadWatch *Watch = nullptr;

private:
    QByteArray FOldTmp;
};

TEST_F(NetworkInstall, WebDistributionInstallsWholeOrNothing)
{
    // What is done to the finished distribution before it is installed: nothing, pairing it with
    // the file list of another build, or cutting the end off an archive.
    enum TTamper { tpNone, tpListOfOtherBuild, tpArchiveShort };
    struct Case
    {
        const char *name;
        TInternetProtocol protocol;
        QStringList serverOptions;
        const char *password;
        TTamper tamper;
        const char *error; // null: installed
        TDistributeType kind = dtWeb;
    };
    const QString password = QStringLiteral("Sesame-42");
    const QStringList http{QStringLiteral("--user"), QStringLiteral("setup"),
                           QStringLiteral("--password"), password};
    const QStringList ftp = QStringList{QStringLiteral("--ftp")} + http;
    const Case cases[] = {
        {"http", ipHTTP, http, "Sesame-42", tpNone, nullptr},
        {"ftp", ipFTP, ftp, "Sesame-42", tpNone, nullptr},
        {"traditional-net", ipHTTP, http, "Sesame-42", tpNone, nullptr, dtTraditionalNet},
        // Every attempt at the group's archive is cut half-way.
        {"cut", ipHTTP,
         http + QStringList{QStringLiteral("--cut"), QStringLiteral("pub/Group.1:9")}, "Sesame-42",
         tpNone, "Group.1"},
        {"http password", ipHTTP, http, "wrong-pass", tpNone, "refused the login"},
        {"ftp password", ipFTP, ftp, "wrong-pass", tpNone, "refused the login"},
        // The group's archive holds a file of another size than the list says.
        {"other build", ipHTTP, http, "Sesame-42", tpListOfOtherBuild, "do not belong together"},
        {"short archive", ipFTP, ftp, "Sesame-42", tpArchiveShort, "damaged or short"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Dest()).removeRecursively();
        // The uninstall log of the case before would otherwise be counted as written by this run.
        platform::deleteKey(platform::Hive::LocalMachine,
                            UninstallKey(QStringLiteral("Net Product")));
        QDir(Served()).removeRecursively();
        QDir(Build()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Served()));
        // The "other build" case lengthens this source, so the cases after it need the original
        // contents back.
        ASSERT_TRUE(WriteAll(Src() + QStringLiteral("/fileb.txt"), Contents("FileB")));
        LoopbackServer server(Served(), c.serverOptions);
        // Port 0 means that the server did not come up; the case would otherwise fail much later
        // with a misleading message.
        ASSERT_NE(server.Port(), 0);
        TCustomNetInstallLocation location;
        TLoginInformation login;
        login.Protocol = c.protocol;
        login.Hostname = server.Host();
        login.Directory = QStringLiteral("pub");
        login.Anonymous = false;
        login.Username = QStringLiteral("setup");
        // The build gets the right password in every case. A wrong one is put into the location
        // just before the install, so that the refusal comes from the server.
        login.Password = password;
        location.SetLoginInformation(login);
        location.StallTimeout = std::chrono::seconds(20);

        TScript *s = &MakeNet(location, c.kind);
        BuildDistribution(*s->Engine, Host.Program, Build(), false);
        const QString remote = Build() + u'/' + s->Engine->RemoteFolder();
        EXPECT_EQ(remote, Build() + u'/' + CleanName(server.Host()) + QStringLiteral("/pub"));
        // A web build makes a network archive for the engine, the group and the directory. In a
        // traditional-net build FileB is the one network file, so just Group.1 and the list are
        // expected.
        for (const char *name : {"Install.1", "Group.1", "Dir.1", "filelist.lst"}) {
            const QLatin1StringView file(name);
            const bool networkArchive =
                c.kind == dtWeb ||
                (file != QLatin1StringView("Install.1") && file != QLatin1StringView("Dir.1"));
            EXPECT_EQ(QFileInfo::exists(remote + u'/' + file), networkArchive) << name;
        }
        // Over the web every file is a network file: nothing goes into the main archive.
        EXPECT_EQ(QFileInfo::exists(InBuild(MainArchiveName)), c.kind != dtWeb);
        if (c.tamper == tpListOfOtherBuild) {
            // The list of the first build says 1500 bytes for FileB. The second build stores 1504,
            // and the old list is then put back over the new one, so list and archive disagree by
            // four bytes.
            const QByteArray list = ReadAll(remote + QStringLiteral("/filelist.lst"));
            ASSERT_TRUE(WriteAll(Src() + QStringLiteral("/fileb.txt"), Contents("FileB") + "more"));
            // Making the second script deletes the first, so the pointer has to be moved to the
            // new one before it is used again.
            s = &MakeNet(location, c.kind);
            BuildDistribution(*s->Engine, Host.Program, Build(), false);
            // The group's files are added to its network archive one by one: the second build
            // starts it afresh rather than add to the first one's.
            EXPECT_EQ(ArchiveIds(remote + QStringLiteral("/Group.1")), QList<int>{s->B->UniqueID});
            ASSERT_TRUE(WriteAll(remote + QStringLiteral("/filelist.lst"), list));
        } else if (c.tamper == tpArchiveShort) {
            const QByteArray archive = ReadAll(remote + QStringLiteral("/Group.1"));
            // The contents do not compress, so losing 700 bytes takes away nearly half of FileB's
            // 1500, while the transfer itself ends without an error.
            ASSERT_TRUE(
                WriteAll(remote + QStringLiteral("/Group.1"), archive.left(archive.size() - 700)));
        }
        // The folder is moved, not copied: the server offers it as /pub, the login's directory,
        // and the install no longer finds it in the build folder.
        ASSERT_TRUE(QDir().rename(remote, Served() + QStringLiteral("/pub")));

        // The install run in the same process: the script as the setup program holds it.
        login.Password = QString::fromLatin1(c.password);
        location.SetLoginInformation(login);
        // The build ran on these same objects and leaves its knowledge in them. A setup program
        // starting elsewhere would not have it, so it is wiped to make the install read the list
        // and fetch the archives.
        for (TCustomInstallFile *file : InstallFiles()) {
            file->LocalArchive.clear();
            file->InformationRead = false;
        }
        s->Engine->InformationRead = false;
        s->C->Include = false;
        Host.Exceptions.clear();
        try {
            // Process raises its failures to the caller. Passing them to HandleInstallException,
            // as done below, is what ends the run as a bad install and tells the user.
            s->Engine->Process();
        } catch (const std::exception &e) {
            s->Engine->HandleInstallException(e);
        }
        if (!c.error) {
            EXPECT_TRUE(Host.Exceptions.isEmpty()) << Host.Exceptions.join(u'\n').toStdString();
            EXPECT_EQ(ReadAll(Dest() + QStringLiteral("/filea.txt")), Contents("FileA"));
            EXPECT_EQ(ReadAll(Dest() + QStringLiteral("/group/fileb.txt")), Contents("FileB"));
            EXPECT_EQ(FilesOnDisk(), (QStringList{Dest() + QStringLiteral("/filea.txt"),
                                                  Dest() + QStringLiteral("/group/fileb.txt")}))
                << FilesOnDisk().join(u' ').toStdString();
            // The folder's only file is excluded: its archive is not fetched.
            QMap<QString, int> done{{QStringLiteral("Group.1"), 100}};
            if (c.kind == dtWeb)
                done.insert(QStringLiteral("Install.1"), 100);
            // Comparing the whole map also proves what was not fetched: with Dir.1 downloaded, or
            // an archive that stopped below 100, the maps would differ.
            EXPECT_EQ(Watch->Percent, done);
        } else {
            ASSERT_EQ(Host.Exceptions.size(), 1);
            EXPECT_THAT(Host.Exceptions[0].toStdString(), HasSubstr(c.error));
            // The message names the fault but must not show the login's password, which was in use
            // when it was raised.
            EXPECT_THAT(Host.Exceptions[0].toStdString(), ::testing::Not(HasSubstr(c.password)));
            EXPECT_TRUE(s->Engine->Aborted());
            EXPECT_TRUE(FilesOnDisk().isEmpty()) << FilesOnDisk().join(u' ').toStdString();
        }
        // The same check serves both outcomes: after a good install the log names the very files
        // on the disk, and after a failed one both lists are empty.
        EXPECT_EQ(FilesInLog().join(u'\n').toStdString(), FilesOnDisk().join(u'\n').toStdString());
    }
}

// Where an object's archive comes from, and the refusals before anything is fetched.
TEST_F(NetworkInstall, LocationsAndIncompleteLogins)
{
    TCustomNetInstallLocation engineLocation, ownLocation;
    TScript &s = MakeNet(engineLocation);
    TLoginInformation complete;
    complete.Hostname = QStringLiteral("files.example");
    // A named login without a user name is incomplete, whereas the anonymous one above needs no
    // more than a host.
    TLoginInformation noUser = complete;
    noUser.Anonymous = false;
    struct Case
    {
        const char *name;
        std::optional<TLoginInformation> engine, own; // nullopt: no location there
        const char *error;
    };
    // The wording depends on whose location is incomplete: the engine's is described as the
    // property of the TInstall component, the file's own as its NetLocation property. Without
    // either, the search itself fails.
    const Case cases[] = {
        {"none", std::nullopt, std::nullopt, "Could not find a net install location for FileA"},
        {"engine's without host", TLoginInformation{}, std::nullopt,
         "FileA could not install itself because the LoginInformation property of the TInstall "
         "component has not been properly filled in"},
        {"own without user", complete, noUser,
         "FileA could not install itself because the TNetLocation component's properties, in "
         "the NetLocation property, have not been filled in"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.Engine->NetLocation = c.engine ? &engineLocation : nullptr;
        s.A->NetLocation = c.own ? &ownLocation : nullptr;
        engineLocation.SetLoginInformation(c.engine.value_or(TLoginInformation{}));
        ownLocation.SetLoginInformation(c.own.value_or(TLoginInformation{}));
        // A file without a location takes the engine's, which may be null, while a file's own
        // location comes before the engine's.
        EXPECT_EQ(s.B->FindNetLocation(), s.Engine->NetLocation);
        EXPECT_EQ(s.A->FindNetLocation(), c.own ? &ownLocation : s.Engine->NetLocation);
        try {
            s.A->DownloadArchive();
            ADD_FAILURE() << "downloaded";
        } catch (const IEFileRelated &e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.error));
        }
    }
    // A directory's location reaches the files below it.
    s.Dir->NetLocation = &ownLocation;
    EXPECT_EQ(s.C->FindNetLocation(), &ownLocation);
    // The refusals must come before a temporary file is made for the download.
    EXPECT_TRUE(QDir(Temp.filePath(QStringLiteral("tmp"))).isEmpty());
}

// The copy window's Cancel sets the download abort flag: the download stops and the run ends
// as a user abort with nothing installed.
TEST_F(NetworkInstall, CancelStopsTheDownload)
{
    QDir().mkpath(Served());
    LoopbackServer server(Served(), {});
    ASSERT_NE(server.Port(), 0);
    TCustomNetInstallLocation location;
    TLoginInformation login;
    login.Protocol = ipHTTP;
    login.Hostname = server.Host();
    login.Directory = QStringLiteral("pub");
    location.SetLoginInformation(login);
    TScript &s = MakeNet(location);
    BuildDistribution(*s.Engine, Host.Program, Build(), false);
    ASSERT_TRUE(QDir().rename(Build() + u'/' + s.Engine->RemoteFolder(),
                              Served() + QStringLiteral("/pub")));
    // The build has filled these in. Left alone, they could let the install use the archives it
    // made itself, and there would be no download to cancel.
    for (TCustomInstallFile *file : InstallFiles())
        file->LocalArchive.clear();
    // Cancel arrives with the first block of an archive.
    location.OnDataReceived = [](TCustomNetInstallLocation &, const QString &remote, std::int64_t,
                                 std::int64_t, std::int64_t, const QByteArray &) {
        // The list of files does not end in ".1", so it arrives undisturbed and the cancel hits
        // the first archive.
        if (remote.endsWith(QStringLiteral(".1")))
            SetDownloadAborted(true);
    };
    // The abort flag belongs to the process and not to this location, so it is held in a scope: a
    // cancel that stayed set would stop the downloads of later tests.
    const platform::ScopedSet keepAbort{SetDownloadAborted, false};
    bool userAbort = false;
    try {
        s.Engine->Process();
    } catch (const EAIUserAbort &e) {
        userAbort = true;
        s.Engine->HandleInstallException(e);
    }
    EXPECT_TRUE(userAbort);
    // A cancel is the user's own wish, so unlike a failed download it must not be reported as an
    // error.
    EXPECT_TRUE(Host.Exceptions.isEmpty());
    EXPECT_TRUE(FilesOnDisk().isEmpty());
    EXPECT_TRUE(QDir(Temp.filePath(QStringLiteral("tmp"))).isEmpty());
}

// The real loader, with a stub for the setup program that writes down how it was started.
class Loader : public DistributionBuild
{
protected:
    void SetUp() override
    {
        DistributionBuild::SetUp();
        ASSERT_TRUE(QFile::remove(Host.Program));
        // The script writes its own path and then each argument on a line of its own, so the tests
        // can split the output by lines and see how the loader called it.
        ASSERT_TRUE(
            WriteAll(Host.Program, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$STUB_OUT\"\n"));
        const QString loader = Bin() + u'/' + QString::fromLatin1(LoaderProgramName);
        // QFile::copy does not replace an existing file, so the small loader of the base fixture
        // has to go first.
        ASSERT_TRUE(QFile::remove(loader));
        ASSERT_TRUE(QFile::copy(QStringLiteral(NW_SETUP_LOADER), loader));
        TScript &s = Make();
        // Built after both programs are exchanged, because the build copies them into the
        // self-extracting file as they are at that moment.
        BuildDistribution(*s.Engine, Host.Program, Build(), true);
        QDir().mkpath(RunTemp());
    }
    QString RunTemp() const { return Temp.filePath(QStringLiteral("runtmp")); }
    QString StubOut() const { return Temp.filePath(QStringLiteral("stub.out")); }

    // Runs the self-extracting file; answers its exit code (-1 when it did not end).
    int RunSelfExtractor(QString *errors = nullptr)
    {
        return RunLoader(InBuild(SelfExtractorName), errors);
    }
    int RunLoader(const QString &program, QString *errors)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The loader unpacks below the temporary folder, so giving it one of its own shows exactly
        // what it created and what it left behind.
        env.insert(QStringLiteral("TMPDIR"), RunTemp());
        env.insert(QStringLiteral("STUB_OUT"), StubOut());
        process.setProcessEnvironment(env);
        // The argument means nothing to the test itself: it is there to be found again at the end
        // of the stub's list, as proof that the loader passes arguments on.
        process.start(program, {QStringLiteral("*TODISK")});
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished(10000);
            return -1;
        }
        if (errors)
            *errors = QString::fromLocal8Bit(process.readAllStandardError());
        // A crash and a run that had to be killed both give -1, which keeps them apart from the
        // loader's own refusal, exit code 2.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

TEST_F(Loader, UnpacksTheSetupProgramAndStartsIt)
{
    ASSERT_EQ(RunSelfExtractor(), 0);
    const QStringList lines =
        QString::fromUtf8(ReadAll(StubOut())).split(u'\n', Qt::SkipEmptyParts);
    // The five lines are the program's path, the -e, -s and -c switches added by the loader, and
    // the argument passed through.
    ASSERT_EQ(lines.size(), 5);
    const QFileInfo started(lines.at(0));
    EXPECT_EQ(started.fileName(), QStringLiteral("install"));
    // The program must have started from the folder the loader made in its temporary folder. Both
    // paths are made canonical, since a temporary folder reached through a symbolic link would
    // otherwise compare as different.
    EXPECT_EQ(
        QFileInfo(started.path()).canonicalPath(),
        QFileInfo(
            QDir(RunTemp()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot).value(0).filePath())
            .canonicalPath());
    EXPECT_EQ(lines.mid(1),
              (QStringList{QStringLiteral("-esetup.exe"),
                           QStringLiteral("-s") + QFileInfo(Build()).absoluteFilePath(),
                           QStringLiteral("-c"), QStringLiteral("*TODISK")}));
}

TEST_F(Loader, OnADiskItStartsTheSetupProgramFromTheArchiveBesideIt)
{
    const QString disk = Temp.filePath(QStringLiteral("floppy"));
    Host.Args = {QStringLiteral("-esetup.exe"), QStringLiteral("-s") + Build(),
                 QStringLiteral("-f") + disk};
    // No volume size is set in this test, so the copy needs a single disk and no answer to a disk
    // question.
    Make().Engine->Loaded();
    ASSERT_EQ(Host.Exceptions, QStringList());
    ASSERT_EQ(RunLoader(disk + QStringLiteral("/setup.exe"), nullptr), 0);
    const QStringList lines =
        QString::fromUtf8(ReadAll(StubOut())).split(u'\n', Qt::SkipEmptyParts);
    // One line fewer than for the self-extracting file: there is no -e switch, because the
    // archives lie beside the loader and not inside it, and -s names the disk's folder.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(QFileInfo(lines.at(0)).fileName(), QStringLiteral("install"));
    EXPECT_EQ(lines.mid(1), (QStringList{QStringLiteral("-s") + QFileInfo(disk).absoluteFilePath(),
                                         QStringLiteral("-c"), QStringLiteral("*TODISK")}));

    // Without setup.1 beside it the bare loader is refused like a truncated distribution.
    QFile::remove(StubOut());
    // The successful run may have left its unpacked program here; clearing it makes the last check
    // speak for the refused run alone.
    QDir(RunTemp()).removeRecursively();
    QDir().mkpath(RunTemp());
    ASSERT_TRUE(QFile::remove(disk + QStringLiteral("/setup.1")));
    EXPECT_EQ(RunLoader(disk + QStringLiteral("/setup.exe"), nullptr), 2);
    EXPECT_FALSE(QFileInfo::exists(StubOut()));
    EXPECT_EQ(QDir(RunTemp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Loader, DamagedDistributionIsRefusedWithNothingLeft)
{
    const QByteArray whole = ReadAll(InBuild(SelfExtractorName));
    const TSelfExtractTrailer t = ReadSelfExtractor(InBuild(SelfExtractorName));
    // Gives a copy with one byte changed. Exclusive or with a value other than zero cannot leave
    // the byte as it was, so the damage is certain whatever the build produced.
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = whole;
        bytes[at] = char(bytes[at] ^ 0x5a);
        return bytes;
    };
    QByteArray pointsPast = whole;
    // FilesLast lies 28 bytes into the trailer. Raising it by 1000 keeps the trailer well formed
    // but makes the main archive end beyond the file.
    WriteInt32(reinterpret_cast<std::uint8_t *>(pointsPast.data()) + whole.size() -
                   SelfExtractTrailerSize + 28,
               t.FilesLast + 1000);
    struct Case
    {
        const char *what;
        QByteArray bytes;
    };
    // Both cuts destroy the trailer's place at the end of the file, the third case keeps it but
    // makes it lie, and the last three leave all sizes right so that the damage has to be found in
    // the archives themselves.
    const Case cases[] = {
        {"cut inside the main archive", whole.left(t.FilesFirst + 40)},
        {"cut inside the trailer", whole.left(whole.size() - 10)},
        {"trailer points past the end", pointsPast},
        {"setup archive data damaged", flipped(t.SetupLast - 4)},
        {"setup archive table damaged", flipped(t.SetupFirst + 1)},
        {"main archive table damaged", flipped(t.FilesFirst)},
    };
    const QString exe = InBuild(SelfExtractorName);
    for (const Case &c : cases) {
        // Overwriting the existing file keeps its permission to run, so the damaged copy can be
        // started like the whole one.
        ASSERT_TRUE(WriteAll(exe, c.bytes)) << c.what;
        QString errors;
        EXPECT_EQ(RunSelfExtractor(&errors), 2) << c.what;
        EXPECT_THAT(errors.toStdString(), HasSubstr("Nothing was installed")) << c.what;
        // The stub writes its file whenever it is started, so its absence shows that the loader
        // refused before running anything.
        EXPECT_FALSE(QFileInfo::exists(StubOut())) << c.what;
        // A setup archive may have been opened before the fault was found; nothing unpacked from
        // it may stay behind.
        EXPECT_EQ(QDir(RunTemp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << c.what;
    }
}

} // namespace
} // namespace setup

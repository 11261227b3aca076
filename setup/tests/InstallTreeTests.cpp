// The install object tree: how children are ordered, the walk by which each selected object
// installs itself, the broadcasts that reach the pages, the file events that carry the progress
// totals up to the engine, the sizes, the container's path specifier and the trace of the
// install order. The objects belong to a plain QObject that stands for the script's form.
#include "nw/ExThreads.h"
#include "setup/InstallEngine.h"
#include "setup/InstallHost.h"
#include "setup/InstallTree.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/PathSpecifier.h"
#include "setup/tests/SetupTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace setup {
namespace {

using setup::support::MessageOf;
using setup::support::TScopedEnv;

// What the objects of a case did, in order: their own install work, the notifications they
// heard ("name:code") and the uninstall-log keys they were given.
struct TRecord
{
    // Names are added before the hook of the object runs, so an object whose own work then fails
    // is listed as well.
    QStringList Installed;
    // In the order of hearing. Reading an archive is noted here too, as "name:read".
    QStringList Heard;
    QStringList UninstallKeys;
};

// Keeps what the engine asks of its surroundings and launches nothing: StartProgram and
// RestartSystem answer false.
class TRecordingHost : public IInstallHost
{
public:
    QString Program;
    // Goes up with SetBusy(true) and down with SetBusy(false). Back at 0 after a walk, it shows
    // that the calls were paired, also when the walk failed.
    int BusyDepth = 0;
    int Terminated = 0;
    // Error texts and plain messages together, so an empty list means that the user was shown
    // nothing.
    QStringList Shown;

    QString ProgramFile() const override { return Program; }
    QStringList Arguments() const override { return {}; }
    void SetBusy(bool busy) override { BusyDepth += busy ? 1 : -1; }
    void ProcessMessages() override {}
    void Terminate() override { ++Terminated; }
    void ShowException(const QString &message) override { Shown << message; }
    void ShowMessage(const QString &text) override { Shown << text; }
    bool StartProgram(const QString &, const QStringList &, bool) override { return false; }
    bool RestartSystem() override { return false; }
    bool HasHostForm() const override { return false; }
    void MaximizeHostForm() override {}
    void MoveHostFormOffScreen() override {}
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        return std::exchange(FActivate, std::move(handler));
    }

private:
    std::function<void()> FActivate;
};

// A file without an archive: reading is only noted and copying does nothing, while the order of
// the walk, the file events and the totals are the real ones. Tests send the progress events
// themselves from DuringInstall.
class TTestFile : public TCustomInstallFile
{
public:
    TTestFile(QObject *owner, TRecord *record) : TCustomInstallFile(owner), FRecord(record) {}

    // Runs inside the file's own install work, while its containers are installing.
    std::function<void(TTestFile *file)> DuringInstall;

    // Reading is told apart from the notifications by the word in place of a code.
    void ReadArchiveInfo() override { FRecord->Heard << Name() + QStringLiteral(":read"); }
    void ReadSourceInfo() override {}
    void CopyFile() override {}
    void InstallContents() override
    {
        FRecord->Installed << Name();
        if (DuringInstall)
            DuringInstall(this);
        // The base class still does its part after the hook. If the hook throws, this is not
        // reached.
        TCustomInstallFile::InstallContents();
    }
    void HandleNotification(TInstallContainer *, int code, QObject *) override
    {
        FRecord->Heard << Name() + u':' + QString::number(code);
    }

private:
    // Not owned. It points to the fixture's record, which is declared before the form and so
    // outlives the form's objects.
    TRecord *FRecord;
};

// An install object of any class id, as links, registry items and dialogs are.
class TTestObject : public TInstallObject
{
public:
    TTestObject(QObject *owner, TRecord *record, int classId)
        : TInstallObject(owner), FRecord(record), FClassId(classId)
    {
    }

    std::function<void()> DuringInstall;
    // Runs after the code and its parameter are noted, so a handler may delete other listeners
    // without the record of this one being lost.
    std::function<void(int code)> OnHeard;
    // One entry for each notification this object heard, in step with its own lines in Heard:
    // index 3 belongs to its fourth code.
    QList<QObject *> Parameters;

    // The id given in the constructor decides where the object stands among its siblings and
    // whether broadcasts reach it.
    int ClassID() const override { return FClassId; }
    void InstallContents() override
    {
        FRecord->Installed << Name();
        if (DuringInstall)
            DuringInstall();
        TInstallObject::InstallContents();
    }
    void HandleNotification(TInstallContainer *, int code, QObject *parameter) override
    {
        FRecord->Heard << Name() + u':' + QString::number(code);
        Parameters << parameter;
        if (OnHeard)
            OnHeard(code);
    }
    // Keeps the key and writes nothing, so the tests see when an object is asked to log itself and
    // under which product.
    void WriteUninstallLog(const QString &key) override { FRecord->UninstallKeys << key; }

private:
    TRecord *FRecord;
    int FClassId;
};

// Sets an environment variable for the life of the object.
class InstallTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        ASSERT_TRUE(QDir().mkpath(FTemp.filePath(QStringLiteral("config"))));
        FConfig.emplace("NODEWARDEN_CONFIG", FTemp.filePath(QStringLiteral("config")));
        FOldRoot = SetSandboxRoot(FTemp.filePath(QStringLiteral("sandbox")));
        FOldHost = SetInstallHost(&FHost);
        FHost.Program = FTemp.filePath(QStringLiteral("setup"));
        QFile program(FHost.Program);
        // Opening for writing is enough to create an empty file, so the host's program path names
        // a file that exists.
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        // Counted before the form exists, to be compared once the form is gone.
        FObjectsBefore = InstallObjects().size();
        FForm = std::make_unique<QObject>();
    }

    void TearDown() override
    {
        // Destroys the objects of the test, after which the global list must be as long as it was
        // before. An object that did not take itself off the list would show up here.
        FForm.reset();
        EXPECT_EQ(InstallObjects().size(), FObjectsBefore);
        SetInstallHost(FOldHost);
        SetSandboxRoot(FOldRoot);
        FConfig.reset();
    }

    template <typename T> T *Named(T *object, const QString &name, TInstallContainer *container)
    {
        object->setObjectName(name);
        // Only containers have a Description, so the assignment is compiled in for those types
        // alone. The trace and the path specifier show this text.
        if constexpr (std::is_base_of_v<TFileContainer, T>)
            object->Description = name;
        // A null container is not passed on: for a group, SetContainer(nullptr) means the engine
        // if there is one, and a loose group would end up inside it.
        if (container)
            object->SetContainer(container);
        return object;
    }

    TCustomInstallGroup *Group(const QString &name, TInstallContainer *container = nullptr)
    {
        return Named(new TCustomInstallGroup(FForm.get()), name, container);
    }

    TInstallDirectory *Directory(const QString &name, TInstallContainer *container = nullptr)
    {
        return Named(new TInstallDirectory(FForm.get()), name, container);
    }

    // The sizes are set after the file has its container. That is early enough, as a container
    // adds them up when it is walked or asked.
    TTestFile *File(const QString &name, TInstallContainer *container, std::int64_t size = 0,
                    std::int64_t compressed = 0)
    {
        TTestFile *file = Named(new TTestFile(FForm.get(), &FRecord), name, container);
        file->FileName = name;
        file->UncompressedSize = size;
        file->CompressedSize = compressed;
        return file;
    }

    TTestObject *Object(const QString &name, TInstallContainer *container, int classId)
    {
        return Named(new TTestObject(FForm.get(), &FRecord, classId), name, container);
    }

    TInstall *MakeEngine()
    {
        auto *engine = new TInstall(FForm.get());
        engine->setObjectName(QStringLiteral("Install"));
        engine->Description = QStringLiteral("Install");
        return engine;
    }

    QStringList TraceLines() const
    {
        // A trace that was never written gives an empty list, the same as an empty trace.
        QFile trace(InstallOrderTracePath());
        if (!trace.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(trace.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir FTemp;
    TRecordingHost FHost;
    TRecord FRecord;
    // Declared after the host and the record, and so destroyed before them: the objects may use
    // both until the end.
    std::unique_ptr<QObject> FForm;

private:
    // Optional so that it can be made in SetUp, when the temporary path is known.
    std::optional<TScopedEnv> FConfig;
    QString FOldRoot;
    IInstallHost *FOldHost = nullptr;
    // The length of the global object list at the start, against which TearDown checks.
    qsizetype FObjectsBefore = 0;
};

// Turns pointers of different derived types into one list of base pointers, which can be compared
// with what Children() returns.
QList<TInstallContainer *> Children(std::initializer_list<TInstallContainer *> objects)
{
    return QList<TInstallContainer *>(objects);
}

// ---- children ----

TEST_F(InstallTree, ChildrenStaySortedByClassIdWithTheNewestFirst)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Main"));
    TTestObject *dialog = Object(QStringLiteral("Dialog"), group, ClassIdDialog);
    TInstallDirectory *a = Directory(QStringLiteral("A"), group);
    TTestFile *file = File(QStringLiteral("readme"), group);
    TInstallDirectory *b = Directory(QStringLiteral("B"), group);
    TTestObject *link = Object(QStringLiteral("Link"), group, ClassIdLink);
    TCustomInstallGroup *late = Group(QStringLiteral("Late"), group);

    // The class id orders first, so the dialog comes last though it was added first. Within a
    // class a new child goes to the front: B was made after A and stands before it.
    EXPECT_EQ(group->Children(), Children({late, b, a, file, link, dialog}));
    // The group counts as a file container here along with the two folders. The index starts at 0,
    // and one past the end gives null rather than an error.
    EXPECT_EQ(group->FileContainerCount(), 3);
    EXPECT_EQ(group->GetFileContainer(1), b);
    EXPECT_EQ(group->GetFileContainer(3), nullptr);

    group->Process();
    EXPECT_EQ(TraceLines(), QStringList({"FILECONTAINER: Main", "FILECONTAINER: Late",
                                         "FILECONTAINER: B", "FILECONTAINER: A"}));
    // Only the file is walked with its container; the link and the dialog wait for the
    // engine's passes.
    EXPECT_EQ(FRecord.Installed, QStringList{"readme"});

    // The index counts within the class asked for. Late is a group with a class id of its own, so
    // the first plain file container is B.
    EXPECT_EQ(group->Comp(0, ClassIdFileContainer), b);
    EXPECT_EQ(group->Comp(1, ClassIdFileContainer), a);
    // Index 2 is valid in the whole list of six but is past the two file containers, hence the
    // hint about reversed parameters.
    EXPECT_EQ(MessageOf([&] { group->Comp(2, ClassIdFileContainer); }),
              "Bad call to the Comp procedure which returns a TInstallObject for a "
              "TInstallContainer component. The parameters are probably reversed. Index: 2, "
              "ComponentType: 1000");
    // The children are numbered 0 to 5, so 6 is outside the whole list and brings a different
    // message.
    EXPECT_EQ(MessageOf([&] { group->Comp(6, ClassIdFile); }),
              "Tried to reference a helper component in the following component: Main. The "
              "following index was used: 6");
}

TEST_F(InstallTree, BlankAndCircularChildrenAreRefused)
{
    TCustomInstallGroup *outer = Group(QStringLiteral("Outer"));
    TCustomInstallGroup *inner = Group(QStringLiteral("Inner"), outer);
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), inner);

    EXPECT_EQ(MessageOf([&] { outer->AddChild(nullptr); }),
              "Cannot add a blank base helper component to Outer");
    EXPECT_THROW(outer->AddChild(nullptr), IEInstallContainer);

    // Each pair is parent and child: an object in itself, a grandparent and a parent below their
    // own descendant, and an outer group in the inner one it holds.
    const std::pair<TInstallContainer *, TInstallContainer *> cycles[] = {
        {folder, folder}, {folder, outer}, {folder, inner}, {inner, outer}};
    for (const auto &[parent, child] : cycles) {
        EXPECT_EQ(MessageOf([&] { parent->AddChild(child); }), "Circular reference")
            << parent->Name().toStdString() << " <- " << child->Name().toStdString();
    }
    // A refused container leaves the object where it was.
    EXPECT_EQ(MessageOf([&] { outer->SetContainer(folder); }),
              "A TInstallGroup component can only be contained by a TInstall, or another "
              "TInstallGroup component");
    EXPECT_EQ(MessageOf([&] { outer->SetContainer(inner); }), "Circular reference");
    // The refused calls must not have taken effect in part: the outer group has no container, and
    // the children below are those from before.
    EXPECT_EQ(outer->Container(), nullptr);
    EXPECT_EQ(inner->Children(), Children({folder}));
    EXPECT_TRUE(folder->Children().isEmpty());
}

TEST_F(InstallTree, MovingAnObjectDetachesItFromItsOldContainer)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *first = Directory(QStringLiteral("First"), group);
    TInstallDirectory *second = Directory(QStringLiteral("Second"), group);
    TTestFile *file = File(QStringLiteral("file"), first);

    // One call does both halves of the move. If the old container kept its entry, the file would
    // be walked twice.
    file->SetContainer(second);
    EXPECT_TRUE(first->Children().isEmpty());
    EXPECT_EQ(second->Children(), Children({file}));
    file->SetContainer(nullptr);
    EXPECT_TRUE(second->Children().isEmpty());
    EXPECT_EQ(file->Container(), nullptr);
}

// ---- the walk ----

TEST_F(InstallTree, IncludeAndInstallTypeDecideHowFarTheWalkGoes)
{
    // Every row hears -990, the rows with Include set also hear -999, and only an installed object
    // gets as far as -989. The custom type takes an object whatever its own types are, but Include
    // still has the last word.
    struct Case
    {
        const char *name;
        bool include;
        TInstallTypeSet types;
        TInstallType current;
        QStringList heard;
        bool installed;
    };
    const QStringList all = {"Ear:-990", "Ear:-999", "Ear:-989"};
    const Case cases[] = {
        {"selected", true, {itFull, itDefault, itCompact}, itFull, all, true},
        {"excluded", false, {itFull, itDefault, itCompact}, itFull, {"Ear:-990"}, false},
        {"other type", true, {itCompact}, itDefault, {"Ear:-990", "Ear:-999"}, false},
        {"custom takes all", true, {itCompact}, itCustom, all, true},
        {"excluded custom", false, {itCompact}, itCustom, {"Ear:-990"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FRecord = {};
        TTestObject *object = Object(QStringLiteral("Object"), nullptr, ClassIdLink);
        // A dialog inside the object hears its broadcasts, so its record shows how far the walk
        // came.
        Object(QStringLiteral("Ear"), object, ClassIdDialog);
        object->Include = c.include;
        object->SetInstallTypes(c.types);
        object->SetCurrentInstallType(c.current);
        QStringList steps;
        object->OnBeforeProcess = [&](TInstallContainer *) { steps << "before"; };
        object->BeforeInstallHook = [&](TInstallContainer *) { steps << "hook"; };
        object->OnAfterProcess = [&](TInstallContainer *) { steps << "after"; };

        object->Process();
        EXPECT_EQ(FRecord.Heard, c.heard);
        EXPECT_EQ(FRecord.Installed.contains("Object"), c.installed);
        EXPECT_EQ(object->Processed, c.installed);
        EXPECT_EQ(object->IsSelected(), c.installed);
        // The three handlers mark the same stages: the first runs in each case, the hook only when
        // the object is included, and the last only when it was installed.
        const QStringList expected = c.installed ? QStringList{"before", "hook", "after"}
                                     : c.include ? QStringList{"before", "hook"}
                                                 : QStringList{"before"};
        EXPECT_EQ(steps, expected);
        // The object goes before the list that its handlers refer to.
        delete object;
    }
}

TEST_F(InstallTree, InstallTypesAreNeverEmptyAndReachTheWholeTree)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    TTestFile *file = File(QStringLiteral("file"), folder);

    // A new file belongs to all three of these types until something narrows the set.
    EXPECT_EQ(file->InstallTypes(), TInstallTypeSet({itFull, itDefault, itCompact}));
    // An empty set would leave the object out of every type but custom, so it falls back to the
    // full type.
    file->SetInstallTypes({});
    EXPECT_EQ(file->InstallTypes(), TInstallTypeSet({itFull}));
    file->SetInstallTypes({itCompact});
    EXPECT_EQ(file->InstallTypes(), TInstallTypeSet({itCompact}));

    // Set at the top and handed down through the folder to the file. The type is stored in each
    // object, which is what lets IsSelected answer for a file on its own.
    group->SetCurrentInstallType(itCompact);
    EXPECT_EQ(folder->CurrentInstallType, itCompact);
    EXPECT_EQ(file->CurrentInstallType, itCompact);
    EXPECT_TRUE(file->IsSelected());
    group->SetCurrentInstallType(itDefault);
    EXPECT_FALSE(file->IsSelected());
}

TEST_F(InstallTree, AnAbortEndsOnlyTheObjectThatRaisedIt)
{
    // The three places in an object's life where the abort is raised: before anything is done, in
    // the middle of its work, and after the work is complete.
    enum Where { BeforeProcess, Contents, AfterProcess };
    struct Case
    {
        const char *name;
        Where where;
        bool processed;
    };
    const Case cases[] = {
        {"OnBeforeProcess", BeforeProcess, false},
        {"InstallContents", Contents, false},
        {"OnAfterProcess", AfterProcess, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FRecord = {};
        TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
        File(QStringLiteral("one"), folder);
        TTestFile *two = File(QStringLiteral("two"), folder);
        File(QStringLiteral("three"), folder);
        // Listens for the folder's closing notification, which has to come in spite of the abort
        // inside.
        Object(QStringLiteral("Ear"), folder, ClassIdDialog);
        bool folderDone = false;
        folder->OnAfterProcess = [&](TInstallContainer *) { folderDone = true; };
        // Takes any arguments, since the handlers it is given to have different signatures.
        const auto abort = [](auto &&...) { throw nw::EAbort(); };
        if (c.where == BeforeProcess)
            two->OnBeforeProcess = abort;
        else if (c.where == Contents)
            two->DuringInstall = abort;
        else
            two->OnAfterProcess = abort;

        // The abort is caught at the object that raised it. Its siblings and the folder carry on,
        // and nothing reaches the caller.
        EXPECT_NO_THROW(folder->Process());
        // Newest first: three, two, one.
        EXPECT_EQ(FRecord.Installed, c.where == BeforeProcess
                                         ? QStringList({"three", "one"})
                                         : QStringList({"three", "two", "one"}));
        // Processed is set before OnAfterProcess runs, so an abort in that handler no longer takes
        // it back.
        EXPECT_EQ(two->Processed, c.processed);
        EXPECT_TRUE(folderDone);
        EXPECT_TRUE(FRecord.Heard.contains("Ear:-989"));
        EXPECT_EQ(folder->Operation, TContainerOperation::None);
        EXPECT_EQ(FHost.BusyDepth, 0);
        delete folder;
    }
}

TEST_F(InstallTree, OtherFailuresPassOnAndLeaveTheContainerIdle)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    TTestFile *file = File(QStringLiteral("file"), folder);
    // Not an abort, so it is not swallowed but passes through the folder and the group to the
    // caller.
    file->DuringInstall = [](TTestFile *) { throw std::runtime_error("disk on fire"); };

    EXPECT_THROW(group->Process(), std::runtime_error);
    // Each container the error passes resets its own state on the way out. One left installing
    // would go on counting events that belong to no run.
    EXPECT_EQ(group->Operation, TContainerOperation::None);
    EXPECT_EQ(folder->Operation, TContainerOperation::None);
    EXPECT_EQ(FHost.BusyDepth, 0);
}

TEST_F(InstallTree, AfterInstallObjectsFiresOnlyWhenTheContainerSaysSo)
{
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
    int fired = 0;
    // Starts out true, so that the false expected below can only come from the call itself.
    bool aborted = true;
    folder->OnAfterInstallObjects = [&](TInstallContainer *container, bool wasAborted) {
        EXPECT_EQ(container, folder);
        // The container is already idle when the handler runs, so file events sent from there
        // would be dropped.
        EXPECT_EQ(static_cast<TFileContainer *>(container)->Operation, TContainerOperation::None);
        aborted = wasAborted;
        ++fired;
    };
    folder->Process();
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(aborted);

    // The second walk takes place, but the count stays at 1 because the handler is not called.
    folder->FireAfterInstallObjects = false;
    folder->Process();
    EXPECT_EQ(fired, 1);
}

TEST_F(InstallTree, UninstallLogIsWrittenOnlyWithAnEngineAndUninstallSet)
{
    // A registry item without a container: the engine only has to exist for the object to find it.
    TTestObject *object = Object(QStringLiteral("Object"), nullptr, ClassIdRegistryItem);
    object->Process();
    EXPECT_EQ(FRecord.UninstallKeys, QStringList{});

    TInstall *engine = MakeEngine();
    // The product's name is the last part of the key that objects write their uninstall records
    // under.
    engine->Information.ProductName = QStringLiteral("Widget");
    object->Process();
    EXPECT_EQ(FRecord.UninstallKeys,
              QStringList{"\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Widget"});
    // The engine is still there; the object's own switch alone keeps the list at one key.
    object->Uninstall = false;
    object->Process();
    EXPECT_EQ(FRecord.UninstallKeys.size(), 1);
}

TEST_F(InstallTree, WhileTheEngineRunsAnObjectOfAnUnprocessedContainerIsSkipped)
{
    TInstall *engine = MakeEngine();
    engine->UseLoadingProgram = false;
    TCustomInstallGroup *excluded = Group(QStringLiteral("Excluded"), engine);
    // Only this group is excluded. What lies below it is included by its own setting, and is held
    // back because its container was not processed in this run.
    excluded->Include = false;
    TInstallDirectory *below = Directory(QStringLiteral("Below"), excluded);
    TTestObject *hiddenLink = Object(QStringLiteral("HiddenLink"), below, ClassIdLink);
    TTestObject *groupLink = Object(QStringLiteral("GroupLink"), excluded, ClassIdLink);
    TTestObject *link = Object(QStringLiteral("Link"), engine, ClassIdLink);
    TCustomInstallGroup *included = Group(QStringLiteral("Included"), engine);
    TTestObject *keptLink = Object(QStringLiteral("KeptLink"), included, ClassIdLink);
    bool belowTried = false;
    // The handler runs while the engine still counts as running, which is what the skipping
    // depends on.
    engine->OnAfterInstallObjects = [&](TInstallContainer *, bool) {
        // Reached from outside its container's walk while the run is on.
        below->Process();
        belowTried = true;
    };

    engine->Process();
    EXPECT_TRUE(belowTried);
    EXPECT_EQ(FHost.Shown, QStringList{});
    EXPECT_FALSE(engine->Running());
    EXPECT_TRUE(link->Processed);
    // The counterpart: its group was processed, so the engine's pass over the links takes it.
    EXPECT_TRUE(keptLink->Processed);
    EXPECT_FALSE(excluded->Processed);
    EXPECT_FALSE(below->Processed);
    EXPECT_FALSE(groupLink->Processed);
    EXPECT_FALSE(hiddenLink->Processed);
    EXPECT_FALSE(FRecord.Installed.contains("GroupLink"));

    // Outside a run nothing holds an object back.
    groupLink->Process();
    EXPECT_TRUE(groupLink->Processed);

    // Each run starts afresh: a container left out of the next run holds its objects back.
    FRecord.Installed.clear();
    // In the first run this link was processed. That earlier result must not count any more: the
    // group is left out now, and the link goes back to unprocessed.
    included->Include = false;
    engine->Process();
    EXPECT_FALSE(keptLink->Processed);
    EXPECT_FALSE(FRecord.Installed.contains("KeptLink"));
}

// ---- broadcasts ----

TEST_F(InstallTree, BroadcastReachesOnlyFilesAndLaterClassesInChildOrder)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    Object(QStringLiteral("Dialog"), group, ClassIdDialog);
    // One below the id of files, so just outside the range that broadcasts reach.
    Object(QStringLiteral("Lowest"), group, ClassIdFile - 1);
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    // Neither this dialog nor the file beside it hears anything: a broadcast goes to the
    // container's direct children and does not descend into sub folders.
    Object(QStringLiteral("Deep"), folder, ClassIdDialog);
    File(QStringLiteral("DeepFile"), folder);
    Object(QStringLiteral("Link"), group, ClassIdLink);
    File(QStringLiteral("File"), group);

    group->Broadcast(ncode::GoodInstall);
    // Heard in the order of the child list, file, link, dialog, although the dialog was added
    // first.
    EXPECT_EQ(FRecord.Heard, QStringList({"File:-995", "Link:-995", "Dialog:-995"}));

    FRecord.Heard.clear();
    // Showing and clearing a status are broadcasts as well, with codes -974 and -973, so the same
    // children hear them in the same order.
    group->ShowStatus(QStringLiteral("Working"));
    group->ClearStatus();
    EXPECT_EQ(FRecord.Heard, QStringList({"File:-974", "Link:-974", "Dialog:-974", "File:-973",
                                          "Link:-973", "Dialog:-973"}));
}

// ---- file events and progress ----

void SendStatus(TTestFile *file, std::int64_t bytesDone, bool fileDone,
                TFileStatusParameter *status)
{
    status->FileBytesDone = bytesDone;
    // Whole-number division: 3 of 4 bytes is 300 / 4 = 75. A file of no bytes counts as complete,
    // which also avoids dividing by zero.
    status->FilePercentDone =
        file->UncompressedSize ? int(bytesDone * 100 / file->UncompressedSize) : 100;
    status->FileName = file->FileName;
    status->Stats.FileBytesDone = bytesDone;
    status->Stats.UncompressedSize = file->UncompressedSize;
    // Tells the containers that the file's bytes now belong to the finished ones.
    status->Stats.FileDone = fileDone;
    // The list and the record are only lent for the length of the call. The receivers expect the
    // file first and the record second.
    TParameterList list{file, status};
    file->SendFileEvent(fevent::InstallProgress, &list);
}

TEST_F(InstallTree, EveryLevelKeepsItsOwnProgressTotals)
{
    // Group (16 bytes) -> Folder (8 bytes) -> two files of 4; the group's own file has 8.
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    TTestFile *own = File(QStringLiteral("own"), group, 8);
    // Made before "first" on purpose: the newest child is walked first, so "first" is installed
    // before "second".
    TTestFile *second = File(QStringLiteral("second"), folder, 4);
    TTestFile *first = File(QStringLiteral("first"), folder, 4);
    TTestFile *left = File(QStringLiteral("left"), folder, 1000);
    // Left out of the walk, its 1000 bytes must not enter any total; they would swamp the small
    // numbers of this case.
    left->Include = false;

    QStringList seen;
    // Writes one line per call: container, file, the file's percent, the container's percent. The
    // two containers then show side by side how the same event counts on each level.
    const auto watch = [&](TFileContainer *container) {
        container->OnStatus = [&seen, container](TCustomInstallFile *file, int filePercent,
                                                 int totalPercent) {
            seen << QStringLiteral("%1 %2 %3 %4")
                        .arg(container->Name(), file->Name())
                        .arg(filePercent)
                        .arg(totalPercent);
        };
    };
    watch(group);
    watch(folder);
    Object(QStringLiteral("GroupPage"), group, ClassIdDialog);
    Object(QStringLiteral("FolderPage"), folder, ClassIdDialog);

    TFileStatusParameter last;
    first->DuringInstall = [&](TTestFile *file) {
        EXPECT_EQ(folder->TotalBytes, 8);
        EXPECT_EQ(group->TotalBytes, 16);
        // The event goes to the folder first and then up to the group, and both write their totals
        // into the same record. What remains is the group's view: 1 of 16 bytes, 6 percent.
        SendStatus(file, 1, false, &last);
        // The last level to see the record leaves its own totals in it.
        EXPECT_EQ(last.TotalBytesDone, 1);
        EXPECT_EQ(last.TotalPercentDone, 6);
        SendStatus(file, 3, false, &last);
        SendStatus(file, 4, true, &last);
        // The finished file adds its 4 bytes on both levels, measured against 8 in the folder and
        // 16 in the group.
        EXPECT_EQ(folder->DoneBytes, 4);
        EXPECT_EQ(group->DoneBytes, 4);
    };
    // No bytes were reported for this file, yet its full 4 are counted. That brings the folder to
    // 8 of 8 and the group to 8 of 16.
    second->DuringInstall = [](TTestFile *file) { file->SendFileEvent(fevent::FileKept); };
    // Folders are walked before the files beside them, so by now the group already stands at 8
    // bytes.
    own->DuringInstall = [&](TTestFile *file) {
        // The folder is done: what its files send now is no longer counted anywhere.
        first->SendFileEvent(fevent::FileCancelled);
        SendStatus(file, 2, false, &last);
        // The file had reported 2 of its 8 bytes. Cancelling counts all 8, and so the group still
        // ends at 16.
        file->SendFileEvent(fevent::FileCancelled);
    };

    group->Process();
    EXPECT_EQ(FRecord.Installed, QStringList({"first", "second", "own"}));
    // Percentages are rounded, with halves going to the even number: 12.5 gives 12, 37.5 gives 38
    // and 62.5 gives 62.
    EXPECT_EQ(seen, QStringList({
                        // 1 of 8 is 12.5, 1 of 16 is 6.25.
                        "Folder first 25 12",
                        "Group first 25 6",
                        // 3 of 8 is 37.5, 3 of 16 is 18.75.
                        "Folder first 75 38",
                        "Group first 75 19",
                        "Folder first 100 50",
                        "Group first 100 25",
                        // A file the overwrite rule kept counts as done.
                        "Folder second 100 100",
                        "Group second 100 50",
                        // 10 of 16 is 62.5.
                        "Group own 25 62",
                        "Group own 100 100",
                    }));
    EXPECT_EQ(folder->DoneBytes, 8);
    EXPECT_EQ(group->DoneBytes, 16);
    // The folder's page hears three status reports and the kept file. The group's page hears the
    // same four and the two from the group's own file, one notification for each line in the list
    // above.
    EXPECT_EQ(FRecord.Heard.count("FolderPage:-998"), 4);
    EXPECT_EQ(FRecord.Heard.count("GroupPage:-998"), 6);

    // Idle containers drop every event.
    seen.clear();
    // After the walk both containers are idle. Counting these would push the done bytes past the
    // total.
    first->SendFileEvent(fevent::FileCancelled);
    SendStatus(first, 4, true, &last);
    EXPECT_EQ(seen, QStringList{});
    EXPECT_EQ(group->DoneBytes, 16);
}

TEST_F(InstallTree, AContainerWithNothingToInstallIsWhollyDone)
{
    TInstallDirectory *folder = Directory(QStringLiteral("Empty"));
    TTestFile *file = File(QStringLiteral("zero"), folder, 0);
    TTestFile *excluded = File(QStringLiteral("excluded"), folder, 50);
    // Its 50 bytes are left out, so the total really is 0 and not merely small.
    excluded->Include = false;
    QList<int> totals;
    folder->OnStatus = [&](TCustomInstallFile *, int, int total) { totals << total; };
    file->DuringInstall = [](TTestFile *self) {
        TFileStatusParameter status;
        SendStatus(self, 0, false, &status);
        self->SendFileEvent(fevent::FileKept);
    };
    folder->Process();
    EXPECT_EQ(folder->TotalBytes, 0);
    // Nothing of nothing is shown as 100 percent, both for the status report and for the kept
    // file, and no division by zero takes place.
    EXPECT_EQ(totals, QList<int>({100, 100}));
}

TEST_F(InstallTree, ReplacingNewDiskAndDownloadEventsReachHandlersAndGoUp)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    TTestFile *file = File(QStringLiteral("file"), folder);
    TTestObject *page = Object(QStringLiteral("Page"), group, ClassIdDialog);
    QStringList calls;
    folder->OnReplacing = [&](TCustomInstallFile *f) { calls << "replacing " + f->Name(); };
    // The handler gets the folder by reference, shows it as it came, and then replaces it with the
    // answer.
    group->OnNewDisk = [&](TCustomInstallFile *f, int disk, QString &where) {
        calls << QStringLiteral("disk %1 %2 %3").arg(f->Name()).arg(disk).arg(where);
        where = QStringLiteral("/media/disk2");
    };
    // Made outside the handler because the answer travels back in this object: it is read again
    // after the walk.
    TDiskParameter disk(2, QStringLiteral("/media/cdrom"));
    TParameterList diskList{file, &disk};
    TDownloadStatusParameter download;
    file->DuringInstall = [&](TTestFile *self) {
        // Sent without a parameter, the event carries the file itself, which the page's fourth
        // parameter confirms below.
        self->SendFileEvent(fevent::FileReplacing);
        self->SendFileEvent(fevent::NewDisk, &diskList);
        // The folder has no OnNewDisk: only the group's answer counts.
        self->SendFileEvent(fevent::DownloadProgress, &download);
    };
    group->Process();
    EXPECT_EQ(calls, QStringList({"replacing file", "disk file 2 /media/cdrom"}));
    EXPECT_EQ(disk.Folder, "/media/disk2");
    // Set apart from the folder's text, so the sender can tell an answer from a folder that nobody
    // touched.
    EXPECT_TRUE(disk.Answered);
    // The page sits in the group, not in the folder, so it hears these only because the events
    // climb. The three sent by the file's handler are -997, -993 and -988, at positions 3 to 5;
    // -992 and -996 come before and after them.
    EXPECT_EQ(FRecord.Heard.filter(QRegularExpression(QStringLiteral("^Page:"))),
              QStringList({"Page:-990", "Page:-999", "Page:-992", "Page:-997", "Page:-993",
                           "Page:-988", "Page:-996", "Page:-989"}));
    EXPECT_EQ(page->Parameters.at(3), file);
    EXPECT_EQ(page->Parameters.at(4), &diskList);
    EXPECT_EQ(page->Parameters.at(5), &download);
}

TEST_F(InstallTree, WrongEventParametersAreRefused)
{
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
    TInstallDirectory *other = Directory(QStringLiteral("Other"));
    TTestFile *file = File(QStringLiteral("file"), folder);
    TFileStatusParameter status;
    TDiskParameter disk(1, QString());
    TMessageParameter text(QStringLiteral("text"));
    // Each of these lists is wrong in one respect: too short, a wrong first item, a wrong second
    // item, or nothing but null. The table below then ties each of them to the check that has to
    // catch it.
    TParameterList single{file};
    TParameterList statusFirst{&status, &status};
    TParameterList diskSecond{file, &disk};
    TParameterList diskFirst{&disk, &disk};
    TParameterList statusForDisk{file, &status};
    TParameterList nils{nullptr, nullptr};

    struct Case
    {
        int code;
        QObject *parameter;
        const char *message;
    };
    const Case cases[] = {
        {fevent::FileReplacing, nullptr, "Folder got a nil PO parameter"},
        {fevent::InstallProgress, nullptr, "Folder got a nil PO parameter"},
        {fevent::FileReplacing, &text, "DoInformationEventControl parameter is not TInstallFile"},
        {fevent::FileKept, other, "DoInformationEventControl parameter is not TInstallFile"},
        {fevent::FileCancelled, &status, "DoInformationEventControl parameter is not TInstallFile"},
        {fevent::InstallProgress, file, "DoInformationEventControl--PO is not a TList object"},
        {fevent::CopyProgress, &single,
         "DoInformationEventControl--Not engouh parameters for status event"},
        {fevent::CompressProgress, &statusFirst,
         "DoInformationEventControl says bad first parameter"},
        {fevent::InstallProgress, &diskSecond,
         "DoInformationEventControl says bad second parameter"},
        {fevent::InstallProgress, &nils, "DoInformationEventControl says bad first parameter"},
        {fevent::NewDisk, &diskFirst, "DoInformationEventControl says bad 1 parameter"},
        {fevent::NewDisk, &statusForDisk, "DoInformationEventControl says bad 2 parameter"},
        {fevent::NewDisk, &text, "DoInformationEventControl--PO is not a TList object"},
        {fevent::DownloadProgress, file,
         "The PO object passed to Folder is not a TDownloadStatusParameter object"},
    };
    for (const Case &c : cases) {
        // Set by hand, as there is no walk here. The checks only run while the container is
        // installing.
        folder->Operation = TContainerOperation::Installing;
        EXPECT_EQ(MessageOf([&] { folder->HandleFileEvent(file, c.code, c.parameter); }), c.message)
            << c.code;
        // Called a second time for the type of the exception, since the first call only compares
        // its text.
        EXPECT_THROW(folder->HandleFileEvent(file, c.code, c.parameter), IEFileContainer);
        // An idle container does not look at what it is given.
        folder->Operation = TContainerOperation::None;
        EXPECT_NO_THROW(folder->HandleFileEvent(file, c.code, c.parameter)) << c.code;
    }
}

// ---- sizes ----

TEST_F(InstallTree, SizesCountAllOrTheSelectedFiles)
{
    // The numbers can be told apart in any sum. All files come to 10 + 20 + 100 = 130 here and 250
    // with c and d. For the full type only a counts here, and c below it: 10 + 40 = 50. For
    // compact, e joins in: 110, and 150 with c.
    TInstallDirectory *top = Directory(QStringLiteral("Top"));
    File(QStringLiteral("a"), top, 10, 4);
    File(QStringLiteral("b"), top, 20, 8)->Include = false;
    File(QStringLiteral("e"), top, 100, 50)->SetInstallTypes({itCompact});
    TInstallDirectory *sub = Directory(QStringLiteral("Sub"), top);
    File(QStringLiteral("c"), sub, 40, 16);
    TInstallDirectory *off = Directory(QStringLiteral("Off"), top);
    // An excluded folder takes its files with it: d is included by itself, yet its 80 bytes are
    // missing from every selected total.
    off->Include = false;
    File(QStringLiteral("d"), off, 80, 32);
    // Objects that are not files have no size.
    Object(QStringLiteral("Link"), top, ClassIdLink);

    struct Case
    {
        TInstallType current;
        bool all;
        std::int64_t own, total, compressed;
    };
    const Case cases[] = {
        {itFull, true, 130, 250, 110},
        {itFull, false, 10, 50, 20},
        {itCompact, false, 110, 150, 70},
        {itCustom, false, 110, 150, 70},
    };
    for (const Case &c : cases) {
        top->SetCurrentInstallType(c.current);
        SCOPED_TRACE(::testing::Message() << c.current << (c.all ? " all" : " selected"));
        // Two ways to the same numbers: OwnSize equals SumSizes without sub containers, and
        // TotalSize equals it with them.
        EXPECT_EQ(top->OwnSize(c.all), c.own);
        EXPECT_EQ(top->SumSizes(c.all, false), c.own);
        EXPECT_EQ(top->TotalSize(c.all), c.total);
        EXPECT_EQ(top->SumSizes(c.all, true), c.total);
        EXPECT_EQ(top->SumCompressedSizes(c.all), c.compressed);
    }
}

// ---- containers, destinations and archives ----

TEST_F(InstallTree, AGroupLivesOnlyInTheEngineOrAnotherGroup)
{
    TCustomInstallGroup *loose = Group(QStringLiteral("Loose"));
    // No engine exists yet, so the group really stays without a container. The same call further
    // down has a different result.
    loose->SetContainer(nullptr);
    EXPECT_EQ(loose->Container(), nullptr);

    TInstall *engine = MakeEngine();
    TCustomInstallGroup *parent = Group(QStringLiteral("Parent"), engine);
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), parent);
    TTestObject *link = Object(QStringLiteral("Link"), engine, ClassIdLink);
    const QString refused = QStringLiteral("A TInstallGroup component can only be contained by "
                                           "a TInstall, or another TInstallGroup component");

    // An empty text stands for a container that is accepted.
    const std::pair<TInstallContainer *, QString> cases[] = {
        {engine, QString()},
        {parent, QString()},
        {folder, refused},
        {link, refused},
    };
    for (const auto &[container, message] : cases) {
        TCustomInstallGroup *group = Group(QStringLiteral("Group"));
        if (message.isEmpty()) {
            EXPECT_NO_THROW(group->SetContainer(container));
            EXPECT_EQ(group->Container(), container);
        } else {
            EXPECT_EQ(MessageOf([&] { group->SetContainer(container); }), message);
            EXPECT_THROW(group->SetContainer(container), IEInstallGroup);
            // A refused container leaves the new group without one. It is not moved to the engine,
            // which is only the answer to an explicit null.
            EXPECT_EQ(group->Container(), nullptr);
        }
        delete group;
    }
    // Without a container a group belongs to the engine.
    parent->SetContainer(nullptr);
    // Once an engine exists, removing a group from its parent hands it to the engine, so a group
    // cannot fall out of the install by accident.
    EXPECT_EQ(parent->Container(), engine);
    loose->SetContainer(nullptr);
    EXPECT_EQ(loose->Container(), engine);
}

TEST_F(InstallTree, AContainerSendsItsObjectsIntoItsFolderAndArchive)
{
    TPathSpecifier base(FForm.get());
    // Stands for a folder that is only known when asked for; the objects add their own text to
    // what it returns.
    base.OnGetPath = [](TInstallContainer *, QString &path) { path = QStringLiteral("/opt"); };
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    group->SetDestDirType(&base);
    group->SetDestDir(QStringLiteral("\\Product\\"));
    // Backslashes come out as slashes and the one at the end is dropped, so parts can be joined
    // without doubling a separator.
    EXPECT_EQ(group->GetDestinationDir(), "/opt/Product");

    TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
    // Set too early on purpose: entering a container clears the text, and "lost" must not show up
    // in the path.
    folder->SetDestDir(QStringLiteral("lost"));
    folder->SetContainer(group);
    EXPECT_EQ(folder->DestDirType(), psContainerDestDir());
    EXPECT_EQ(folder->DestDir(), QString());
    EXPECT_EQ(folder->ArchiveFileType(), psContainerArchiveFile());
    folder->SetDestDir(QStringLiteral("\\bin\\"));
    // The path is put together level by level: "/opt" from the specifier, "Product" from the group
    // and "bin" from the folder.
    EXPECT_EQ(folder->GetDestinationDir(), "/opt/Product/bin");

    TTestFile *file = File(QStringLiteral("tool"), folder);
    file->DestName = QStringLiteral("tool");
    // A file with no folder text of its own goes exactly where its container goes.
    EXPECT_EQ(file->GetDestinationDir(), "/opt/Product/bin");
    EXPECT_EQ(file->DestinationPath(), "/opt/Product/bin/tool");
    EXPECT_EQ(file->ArchiveFileType(), psContainerArchiveFile());
    // An archive named by the container's archive specifier has no name of its own.
    file->SetArchiveFile(QStringLiteral("data.1"));
    EXPECT_EQ(file->ArchiveFile(), QString());

    // A plain install object takes the folder but has no archive.
    TTestObject *link = Object(QStringLiteral("Link"), folder, ClassIdLink);
    EXPECT_EQ(link->DestDirType(), psContainerDestDir());
    EXPECT_EQ(link->GetDestinationDir(), "/opt/Product/bin");

    // Without a container, the specifiers that need one go.
    file->SetContainer(nullptr);
    // These specifiers ask the container for their answer, so they cannot stay when there is none.
    EXPECT_EQ(file->DestDirType(), nullptr);
    EXPECT_EQ(file->ArchiveFileType(), nullptr);

    // Without a specifier, the text alone.
    TInstallDirectory *bare = Directory(QStringLiteral("Bare"));
    bare->SetDestDir(QStringLiteral("\\Only\\Here\\"));
    EXPECT_EQ(bare->GetDestinationDir(), "/Only/Here");
}

TEST_F(InstallTree, SettingTheSameContainerAgainKeepsTheObjectsChoices)
{
    TPathSpecifier archives(FForm.get());
    TPathSpecifier folders(FForm.get());
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
    TTestFile *file = File(QStringLiteral("file"), folder);
    // Each specifier is set before its text, because the text of an archive is only kept once the
    // container's specifier is gone.
    file->SetDestDirType(&folders);
    file->SetDestDir(QStringLiteral("\\sub"));
    file->SetArchiveFileType(&archives);
    file->SetArchiveFile(QStringLiteral("data.1"));

    // Entering a container normally replaces both specifiers and clears both texts. For the
    // container the file is already in, none of this may happen, nor may the file be listed twice.
    file->SetContainer(folder);
    EXPECT_EQ(folder->Children(), Children({file}));
    EXPECT_EQ(file->DestDirType(), &folders);
    EXPECT_EQ(file->DestDir(), "\\sub");
    EXPECT_EQ(file->ArchiveFileType(), &archives);
    EXPECT_EQ(file->ArchiveFile(), "data.1");
}

// ---- the container's own path specifier ----

TEST_F(InstallTree, EachContainerHasANamedSpecifierForItsFolder)
{
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    group->SetDestDir(QStringLiteral("\\Product"));
    TInstallDirectory *docs = Directory(QStringLiteral("Docs"), group);
    docs->SetDestDir(QStringLiteral("\\doc"));
    TInstallDirectory *other = Directory(QStringLiteral("Other"), group);
    // The first name has no number and the next ones count from 1, so three containers give
    // "psFileContainer", "psFileContainer1" and "psFileContainer2".
    EXPECT_EQ(group->PathSpecifier()->objectName(), "psFileContainer");
    EXPECT_EQ(docs->PathSpecifier()->objectName(), "psFileContainer1");
    EXPECT_EQ(other->PathSpecifier()->objectName(), "psFileContainer2");

    TpsFileContainer *specifier = docs->PathSpecifier();
    EXPECT_EQ(specifier->FileContainer(), docs);
    EXPECT_EQ(specifier->GetDescription(), "Path into which Docs will be installed");
    EXPECT_EQ(specifier->GetShortName(), "<Docs>");
    TTestObject *link = Object(QStringLiteral("Link"), other, ClassIdLink);
    // The link lives in one folder and is sent to another by that folder's specifier, so it lands
    // in "/Product/doc". Plain install objects may do this.
    link->SetDestDirType(specifier);
    EXPECT_EQ(link->GetDestinationDir(), "/Product/doc");

    const QString refused = QStringLiteral("A file container cannot reference another file "
                                           "container or group");
    TTestFile *file = File(QStringLiteral("file"), other);
    // Groups, folders and files are all turned away, whereas the link above was accepted.
    TInstallContainer *const users[] = {group, other, file};
    for (TInstallContainer *user : users) {
        EXPECT_EQ(MessageOf([&] { user->SetDestDirType(specifier); }), refused)
            << user->Name().toStdString();
    }
    EXPECT_EQ(MessageOf([&] { file->SetArchiveFileType(specifier); }), refused);

    // Made with neither owner nor container: it has a description to show and gives an empty path
    // rather than failing.
    TpsFileContainer lonely(nullptr, nullptr);
    EXPECT_EQ(lonely.GetDescription(), "Path specifier for unknown file container");
    EXPECT_EQ(lonely.GetPath(link), QString());
}

TEST_F(InstallTree, ASecondSpecifierForAContainerReplacesTheFirst)
{
    TInstallDirectory *docs = Directory(QStringLiteral("Docs"));
    TInstallDirectory *other = Directory(QStringLiteral("Other"));
    // A guarded pointer turns null when its object is destroyed, which is how the test sees that
    // the first specifier was deleted and not just replaced.
    QPointer<TpsFileContainer> first = docs->PathSpecifier();
    auto *second = new TpsFileContainer(FForm.get(), docs);
    // The numbers go on over all specifiers: the two folders already hold the plain name and
    // number 1.
    EXPECT_EQ(second->objectName(), "psFileContainer2");

    // The container takes the new specifier as its own and deletes the one it had.
    docs->AdoptPathSpecifier(second);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(docs->PathSpecifier(), second);
    EXPECT_EQ(second->FileContainer(), docs);

    // Taking the name of another component renames that one.
    second->SetName(QStringLiteral("psFileContainer1"));
    EXPECT_EQ(second->objectName(), "psFileContainer1");
    EXPECT_EQ(other->PathSpecifier()->objectName(), "nameClash");

    // A specifier that moves to another container leaves the one it served without.
    QPointer<TpsFileContainer> replaced = other->PathSpecifier();
    // Three things change at once: the folder's previous specifier is deleted, the adopted one now
    // stands for this folder, and the folder it came from has none.
    other->AdoptPathSpecifier(second);
    EXPECT_TRUE(replaced.isNull());
    EXPECT_EQ(docs->PathSpecifier(), nullptr);
    EXPECT_EQ(second->FileContainer(), other);
    // The specifier has moved away, so the folder it once served must not take it along when it is
    // destroyed.
    delete docs;
    EXPECT_EQ(other->PathSpecifier(), second);

    // One made for a container that goes before it is adopted stands for no container.
    TInstallDirectory *brief = Directory(QStringLiteral("Brief"));
    TpsFileContainer stray(FForm.get(), brief);
    delete brief;
    // The link back to the container is cleared when the container goes, though it never adopted
    // this specifier. Asking for a description afterwards would otherwise reach a destroyed
    // object.
    EXPECT_EQ(stray.FileContainer(), nullptr);
    EXPECT_EQ(stray.GetDescription(), "Path specifier for unknown file container");
}

TEST_F(InstallTree, ArchiveInformationIsReadFilesFirstThenSubContainers)
{
    TInstallDirectory *top = Directory(QStringLiteral("Top"));
    TInstallDirectory *sub = Directory(QStringLiteral("Sub"), top);
    File(QStringLiteral("deep"), sub);
    File(QStringLiteral("near"), top);
    File(QStringLiteral("excluded"), top)->Include = false;
    top->ReadArchiveInfo();
    // Files are read before sub containers, the reverse of the walk that installs. Among the files
    // the newest still comes first, and Include plays no part: the excluded file is read too.
    EXPECT_EQ(FRecord.Heard, QStringList({"excluded:read", "near:read", "deep:read"}));
    // Each container marks itself as read, the sub folder along with the one that was asked.
    EXPECT_TRUE(top->InformationRead);
    EXPECT_TRUE(sub->InformationRead);
    EXPECT_EQ(FHost.BusyDepth, 0);
}

TEST_F(InstallTree, FilesWhoseSourceIsMissingAreRemoved)
{
    const QString source = FTemp.filePath(QStringLiteral("source"));
    ASSERT_TRUE(QDir().mkpath(source));
    // An empty file will do, since only its existence is looked at.
    QFile present(source + QStringLiteral("/present.dat"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly));
    present.close();
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"));
    const auto sourced = [&](const QString &name) {
        TTestFile *file = File(name, folder);
        file->IncludeFromDir = source;
        return file;
    };
    TTestFile *kept = sourced(QStringLiteral("present.dat"));
    QPointer<TTestFile> missing = sourced(QStringLiteral("missing.dat"));
    TTestObject *link = Object(QStringLiteral("Link"), folder, ClassIdLink);

    // Deletes the object of a missing file, not just its place in the tree, so a plain pointer to
    // it would be dead afterwards.
    folder->RemoveMissingFiles();
    EXPECT_TRUE(missing.isNull());
    // The link has no source file and is left alone.
    EXPECT_EQ(folder->Children(), Children({kept, link}));
}

// ---- destruction ----

TEST_F(InstallTree, DestroyedObjectsLeaveNoTraceInTheTree)
{
    const qsizetype filesBefore = InstallFiles().size();
    TCustomInstallGroup *group = Group(QStringLiteral("Group"));
    TInstallDirectory *folder = Directory(QStringLiteral("Folder"), group);
    QPointer<TTestFile> inner = File(QStringLiteral("inner"), folder);
    TInstallDirectory *nested = Directory(QStringLiteral("Nested"), folder);
    TTestObject *link = Object(QStringLiteral("Link"), folder, ClassIdLink);
    TTestFile *outer = File(QStringLiteral("outer"), group);
    QPointer<TpsFileContainer> specifier = folder->PathSpecifier();
    EXPECT_EQ(InstallFiles().size(), filesBefore + 2);

    // A folder takes its files and its specifier with it. Sub folders and other objects live on
    // without a container, as the form still owns them.
    delete folder;
    EXPECT_TRUE(inner.isNull());
    EXPECT_TRUE(specifier.isNull());
    EXPECT_EQ(group->Children(), Children({outer}));
    EXPECT_EQ(nested->Container(), nullptr);
    EXPECT_EQ(link->Container(), nullptr);
    // Without a container they no longer name its folder or archive.
    EXPECT_EQ(nested->DestDirType(), nullptr);
    EXPECT_EQ(nested->ArchiveFileType(), nullptr);
    // Would reach into the destroyed folder if the specifier that asks the container were still
    // set.
    EXPECT_NO_THROW(nested->GetDestinationDir());
    EXPECT_FALSE(InstallObjects().contains(folder));
    EXPECT_EQ(InstallFiles().size(), filesBefore + 1);

    delete outer;
    EXPECT_TRUE(group->Children().isEmpty());
    EXPECT_EQ(InstallFiles().size(), filesBefore);
    // With the last child gone, the walk of an empty group still counts as done.
    group->Process();
    EXPECT_TRUE(group->Processed);

    // A container that goes while its own walk runs is not walked any further.
    TTestFile *gone = File(QStringLiteral("gone"), group);
    TTestFile *last = File(QStringLiteral("last"), group);
    // The newest file is walked first and deletes the one that would come next. The walk has to
    // notice this, as the pointer it would follow is dead.
    last->DuringInstall = [&](TTestFile *) { delete gone; };
    group->Process();
    EXPECT_EQ(FRecord.Installed, QStringList{"last"});

    // Nor is a listener that goes while a broadcast runs told any more.
    TTestObject *page = Object(QStringLiteral("Page"), group, ClassIdDialog);
    TTestObject *closer = Object(QStringLiteral("Closer"), group, ClassIdLink);
    // Links stand before dialogs, so this one hears the code first and deletes the page before its
    // turn. The file stands before both and is told as usual.
    closer->OnHeard = [&](int) { delete page; };
    FRecord.Heard.clear();
    group->Broadcast(ncode::ClearStatus);
    EXPECT_EQ(FRecord.Heard, QStringList({"last:-973", "Closer:-973"}));
}

// ---- the trace of the install order ----

TEST_F(InstallTree, EachContainerAddsALineToTheTrace)
{
    const QString path = InstallOrderTracePath();
    EXPECT_EQ(path, WindowsFolder() + "/TrvlInstallOrder.txt");
    {
        // The block closes the file before the first walk, so the line is on the disk when the
        // container adds its own.
        QFile trace(path);
        ASSERT_TRUE(trace.open(QIODevice::WriteOnly));
        trace.write("from before\n");
    }
    TInstallDirectory *docs = Directory(QStringLiteral("Documents and help"));
    docs->Process();
    docs->Process();
    // The older line is still there and the second walk adds a second line: the trace is added to
    // and not started over.
    EXPECT_EQ(TraceLines(), QStringList({"from before", "FILECONTAINER: Documents and help",
                                         "FILECONTAINER: Documents and help"}));
}

TEST_F(InstallTree, ATraceThatCannotBeWrittenDoesNotStopTheInstall)
{
    // A folder with the trace's name makes it impossible to open the trace for writing.
    ASSERT_TRUE(QDir().mkpath(InstallOrderTracePath()));
    TInstallDirectory *docs = Directory(QStringLiteral("Docs"));
    File(QStringLiteral("file"), docs);
    EXPECT_NO_THROW(docs->Process());
    EXPECT_TRUE(docs->Processed);
    EXPECT_EQ(FRecord.Installed, QStringList{"file"});

    // Nor does a Windows folder that cannot be made.
    const QString root = FTemp.filePath(QStringLiteral("blocked"));
    QFile blocker(root);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The sandbox root is now a plain file, so no folder can be made below it, not even the one
    // the trace belongs in.
    const QString old = SetSandboxRoot(root);
    // Emptied so that the list below shows the second walk alone.
    FRecord = {};
    EXPECT_NO_THROW(docs->Process());
    EXPECT_EQ(FRecord.Installed, QStringList{"file"});
    SetSandboxRoot(old);
}

} // namespace
} // namespace setup

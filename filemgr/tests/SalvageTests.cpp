// Salvage and purge of deleted files on lab worlds: the walk over a list's selected entries
// with the lab failing one of them, the rows rebuilt once past five, name clashes answered in
// the dialog, the original creator written back, a salvaged file as it was before its delete,
// and the tree purge by the client (mask, age, owner, the count, Abort) and by the agent.
#include "AgentWorld.h"
#include "filemgr/NWErasedListView.h"
#include "filemgr/uPurRest.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"

#include <QtCore/QStringList>
#include <deque>
#include <gtest/gtest.h>

using namespace filemgr;
using namespace std::chrono_literals;

namespace {

constexpr const char *Bob = "CN=BOB.O=ORVEK";
// In alphabetical order, as Waiting() returns its names sorted and the lists are compared element
// by element.
const QStringList All4{"BOB.TXT", "NEW.TXT", "OLD.BAK", "OLD.TXT"};
// Also sorted, so that mid() gives the entries expected to be left. Eight of them leave rows over
// even when more than five are selected.
const QStringList Letters{"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"};

// Files of Dir on FS1 (each holding its own name), deleted by ADMIN once the world is built.
struct SalvageWorld : filemgrtest::AgentWorld
{
    // An empty list of names still gives a world with BOB in it and ADMIN logged in, for tests
    // that make and delete their own files.
    explicit SalvageWorld(const QStringList &Names = Letters, const QString &Dir = "SYS:S")
    {
        world.user("ORVEK", Bob, "pw");
        for (const QString &name : Names)
            world.file("FS1", Dir + '\\' + name, name.toLatin1(), {.owner = Admin});
        Login();
        Delete(Dir, Names);
    }
    // Returns nothing because ASSERT_EQ may only stand in a void function. A failed assertion
    // leaves just this function, and the caller goes on.
    void Delete(const QString &Dir, const QStringList &Names)
    {
        const nwc::ConnHandle h = world.handle(ref);
        for (const QString &name : Names)
            ASSERT_EQ(world.client().entries().deleteNSEntry(h, 0, (Dir + '\\' + name).toLatin1(),
                                                             nwc::NsLong, nwc::SA_FILES_ALL),
                      0);
    }
    // What the server still holds for salvage. The tests set it against Listed::Names(), what the
    // list shows, as the two must agree after a walk.
    QStringList Waiting(const QString &Dir = "SYS:S")
    {
        QStringList names;
        for (const auto &f : world.deletedFiles("FS1", Dir))
            names << QString::fromLatin1(f.entry.longName);
        names.sort();
        return names;
    }
    // Takes the path as the workstation writes it, SYS\S\A.TXT with no colon, behind the server's
    // name. A file that cannot be read gives nullopt, which keeps it apart from an empty one.
    std::optional<QByteArray> Contents(const QString &Path)
    {
        QByteArray bytes;
        if (world.client().workstationFiles().readFile(QStringLiteral("\\\\FS1\\") + Path, bytes) !=
            0)
            return std::nullopt;
        return bytes;
    }
    // Keeps the tree purge on the client's road. Tests of the agent's road set the option on again
    // in their own scope.
    nw::ScopedSet noAgentPurge{nw::SetRP_PurgeFiles, false};
};

// The deleted-file list of a directory, listed in full.
struct Listed
{
    Listed(nwc::ConnRef Ref, const QByteArray &Dir)
    {
        // The listing has ended once its rows are there, after the scan itself.
        bool ended = false;
        // Set before the directory is given, so that the end of the listing cannot be missed.
        view.OnTerminateScanning = [&ended] { ended = true; };
        view.SetConnRef(Ref);
        view.SetDirectory(Dir);
        // Waits at most 30 seconds. A timeout is only noted here, and the test goes on with
        // whatever rows there are.
        EXPECT_TRUE(nw::ServeHandOversUntil([&ended] { return ended; }, 30s));
        // The handler holds a reference to the local flag, so it must be gone before the
        // constructor returns; a later listing would otherwise write to a dead variable.
        view.OnTerminateScanning = nullptr;
    }
    QStringList Names()
    {
        QStringList names;
        for (int i = 0; i < view.GetItemCount(); ++i)
            names << QString::fromLatin1(view.GetEntry(i).Name);
        names.sort();
        return names;
    }
    // Sets every row one way or the other, so an earlier selection is replaced and not added to.
    void Select(const QStringList &Names)
    {
        for (int i = 0; i < view.GetItemCount(); ++i)
            view.SetSelected(i, Names.contains(QString::fromLatin1(view.GetEntry(i).Name)));
    }
    int IndexOf(const QString &Name)
    {
        for (int i = 0; i < view.GetItemCount(); ++i)
            if (view.GetEntry(i).Name == Name.toLatin1())
                return i;
        return -1;
    }
    TNWErasedListView view;
};

// Answers from a script and keeps what it was told.
struct ScriptUi final : IPurRestUi
{
    void ShowProgress(const QString &Text, int) override { progress << Text; }
    bool AbortOnError(const QString &Message) override
    {
        errors << Message;
        return abortOnError;
    }
    // Notes the name offered before overwriting it with the scripted one. Once the script has run
    // out it answers Cancel, so a walk that asks too often ends instead of looping, and the
    // surplus question shows in asked.
    TRenAnswer AskNewName(QString &Name) override
    {
        asked << Name;
        if (names.empty())
            return TRenAnswer::Cancel;
        const auto [answer, name] = names.front();
        names.pop_front();
        Name = name;
        return answer;
    }
    void ProcessMessages() override {}

    bool abortOnError = false;
    std::deque<std::pair<TRenAnswer, QString>> names;
    QStringList progress, errors, asked;
};

// After each walk the list, its model and the server must tell the same story: an entry leaves
// only when its own call succeeded. OK after a failure goes on with the next entry, Abort leaves
// the rest untouched.
TEST(SalvageWalk, DoneEntriesLeaveFailedOnesStayAbortStops)
{
    // With the second purge failing and OK, B.TXT and D.TXT go and C.TXT stays. With the second
    // salvage failing and Abort, A.TXT is back, B.TXT stays and C.TXT to G.TXT are never tried, so
    // all from B.TXT on is left.
    const struct
    {
        const char *what;
        bool purge;
        QStringList selected;
        const char *failing; // the call the lab fails, and its occurrence
        int occurrence;
        bool abort;
        QStringList listed, waiting;
        QStringList errors;
    } cases[] = {
        {"purge three",
         true,
         {"B.TXT", "C.TXT", "D.TXT"},
         nullptr,
         0,
         false,
         {"A.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {"A.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {}},
        {"the second purge fails, OK",
         true,
         {"B.TXT", "C.TXT", "D.TXT"},
         "purgeDeletedFile",
         2,
         false,
         {"A.TXT", "C.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {"A.TXT", "C.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {"Error purging file (89ff): C.TXT"}},
        {"the first purge fails, Abort",
         true,
         {"B.TXT", "C.TXT", "D.TXT"},
         "purgeDeletedFile",
         1,
         true,
         Letters,
         Letters,
         {"Error purging file (89ff): B.TXT"}},
        {"the last salvage fails, OK",
         false,
         {"A.TXT", "H.TXT"},
         "recoverDeletedFile",
         2,
         false,
         {"B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {"B.TXT", "C.TXT", "D.TXT", "E.TXT", "F.TXT", "G.TXT", "H.TXT"},
         {"Error recovering file (89ff): H.TXT"}},
        {"salvage all but the first of seven, Abort",
         false,
         Letters.mid(0, 7),
         "recoverDeletedFile",
         2,
         true,
         Letters.mid(1),
         Letters.mid(1),
         {"Error recovering file (89ff): B.TXT"}},
    };
    for (const auto &c : cases) {
        SalvageWorld w;
        Listed list(w.ref, "SYS:S");
        // Checked before the walk: had the listing missed an entry, its absence afterwards would
        // prove nothing.
        ASSERT_EQ(list.Names(), Letters) << c.what;
        list.Select(c.selected);
        if (c.failing)
            w.world.calls().failOn(c.failing, 0x89FF, c.occurrence);
        ScriptUi ui;
        ui.abortOnError = c.abort;
        PurgeOrRestoreSelected(w.ref, "SYS:S", list.view, c.purge, ui);
        EXPECT_EQ(list.Names(), c.listed) << c.what;
        // The rows the view draws from are counted apart from the entries behind them, as one
        // could be removed without the other.
        EXPECT_EQ(list.view.Model()->rowCount(), c.listed.size()) << c.what;
        EXPECT_EQ(w.Waiting(), c.waiting) << c.what;
        EXPECT_EQ(ui.errors, c.errors) << c.what;
        // Salvaged files are back with what they held.
        for (const QString &name : Letters) {
            // A file can be read again only if the case salvages and its name no longer waits. In
            // the purge cases no file may come back, whether its purge succeeded or failed.
            const std::optional<QByteArray> back = c.purge || c.waiting.contains(name)
                                                       ? std::nullopt
                                                       : std::optional<QByteArray>(name.toLatin1());
            EXPECT_EQ(w.Contents("SYS\\S\\" + name), back) << c.what << ' ' << name.toStdString();
        }
    }
}

// Both roads, row by row and one rebuild, must end with the same entries and the same selection.
TEST(SalvageWalk, MoreThanFiveRebuildTheRowsOnce)
{
    // Five rows go one by one; past five the rows are rebuilt in one step at the end. Either
    // way no row of an entry left over is selected unless its own entry was.
    for (const int selected : {5, 6}) {
        // With 5 selected these are A.TXT to D.TXT and H.TXT; with 6, E.TXT joins them.
        SalvageWorld w;
        Listed list(w.ref, "SYS:S");
        // H.TXT, the last, fails and stays selected.
        list.Select(Letters.mid(0, selected - 1) + QStringList{"H.TXT"});
        // H.TXT is the last one selected, so its purge is call number selected, and the calls
        // before it go through.
        w.world.calls().failOn("purgeDeletedFile", 0x89FF, selected);
        // Counts the model's signals, a removal of rows and a full reset alike, to show by which
        // road the rows went.
        int steps = 0;
        QObject::connect(list.view.Model(), &QAbstractItemModel::rowsRemoved, [&] { ++steps; });
        QObject::connect(list.view.Model(), &QAbstractItemModel::modelReset, [&] { ++steps; });
        ScriptUi ui;
        PurgeOrRestoreSelected(w.ref, "SYS:S", list.view, true, ui);
        // All but one of the selected entries are gone: with 5, E.TXT to H.TXT remain, with 6,
        // F.TXT to H.TXT.
        EXPECT_EQ(list.Names(), Letters.mid(selected - 1)) << selected;
        EXPECT_EQ(list.view.Model()->rowCount(), 9 - selected) << selected;
        // Five selected give four single removals. Six give one reset although only five rows
        // leave, so it is not the number of rows removed that decides.
        EXPECT_EQ(steps, selected > 5 ? 1 : selected - 1) << selected;
        // Rows move up as others leave, so a selection kept by row number would land on a
        // neighbour. It has to follow the entry, here the failed H.TXT.
        QStringList stillSelected;
        for (const QModelIndex &row : list.view.Selection().selectedRows())
            stillSelected << QString::fromLatin1(list.view.GetEntry(row.row()).Name);
        EXPECT_EQ(stillSelected, QStringList{"H.TXT"}) << selected;
    }
}

TEST(SalvageWalk, ANameClashAsksUntilTheNameIsFree)
{
    using A = IPurRestUi::TRenAnswer;
    // asked holds each name the dialog opened with: first the deleted file's own, then the taken
    // name just tried. A name typed in is therefore checked again and not simply used.
    const struct
    {
        const char *what;
        std::deque<std::pair<A, QString>> answers;
        QStringList asked, listed, present;
    } cases[] = {
        {"a taken name, then a free one",
         {{A::OK, "TAKEN.TXT"}, {A::OK, "FREE.TXT"}},
         {"A.TXT", "TAKEN.TXT"},
         {},
         {"A.TXT", "B.TXT", "FREE.TXT", "TAKEN.TXT"}},
        {"Skip keeps the entry, the next is salvaged",
         {{A::Skip, {}}},
         {"A.TXT"},
         {"A.TXT"},
         {"A.TXT", "B.TXT", "TAKEN.TXT"}},
        {"Cancel leaves the later entries",
         {{A::Cancel, {}}},
         {"A.TXT"},
         {"A.TXT", "B.TXT"},
         {"A.TXT", "TAKEN.TXT"}},
    };
    for (const auto &c : cases) {
        // Each deleted file holds its own name as text, which tells the salvaged A.TXT from the
        // new one, holding "new".
        SalvageWorld w({"A.TXT", "B.TXT"});
        // A new A.TXT where the deleted one was; TAKEN.TXT beside it.
        w.world.file("FS1", "SYS:S\\A.TXT", "new").file("FS1", "SYS:S\\TAKEN.TXT", "taken");
        Listed list(w.ref, "SYS:S");
        list.Select({"A.TXT", "B.TXT"});
        ScriptUi ui;
        ui.names = c.answers;
        PurgeOrRestoreSelected(w.ref, "SYS:S", list.view, false, ui);
        EXPECT_EQ(ui.asked, c.asked) << c.what;
        EXPECT_EQ(list.Names(), c.listed) << c.what;
        for (const QString &name : c.present)
            EXPECT_TRUE(w.Contents("SYS\\S\\" + name).has_value())
                << c.what << ' ' << name.toStdString();
        // Whatever the answer, the file that now bears the name is not overwritten.
        EXPECT_EQ(w.Contents("SYS\\S\\A.TXT"), std::optional<QByteArray>("new")) << c.what;
        if (c.present.contains("FREE.TXT")) {
            // The text "A.TXT" shows that the deleted file came back under the new name, and not a
            // copy of the new A.TXT.
            EXPECT_EQ(w.Contents("SYS\\S\\FREE.TXT"), std::optional<QByteArray>("A.TXT"));
        }
    }
}

TEST(SalvageWalk, TheOriginalCreatorIsWrittenBackWhenAsked)
{
    // The list's entry says BOB created it on 2001-02-03 04:05:06: with the option on, that is
    // what the salvaged file carries, whatever the server gave it.
    const std::uint32_t created =
        (((2001 - 1980) << 9 | 2 << 5 | 3) << 16) | (4 << 11 | 5 << 5 | 3);
    // Both ways round, as with the option off the walk must leave the server's own values alone.
    for (const bool restore : {false, true}) {
        SalvageWorld w({"A.TXT"});
        const nw::ScopedSet option{nw::SetRestoreCreatorOnSalvage, restore};
        const nwc::ObjectId bob = w.world.idOn("FS1", Bob);
        Listed list(w.ref, "SYS:S");
        list.Select({"A.TXT"});
        // A reference into the list, so the lines below change the entry the walk will read. The
        // server holds ADMIN as the owner, so BOB on the salvaged file can only have come from
        // here.
        erased::TErasedFileObject &entry = list.view.GetEntry(0);
        entry.CreationDateTime = created;
        entry.OwnerId = bob;
        // Calls made while the world was built and listed must not enter the count below.
        w.world.calls().resetCounts();
        ScriptUi ui;
        PurgeOrRestoreSelected(w.ref, "SYS:S", list.view, false, ui);
        const auto file = w.world.entry("FS1", "SYS:S\\A.TXT");
        // Creator, date and time go out in a single write, and with the option off there is none.
        EXPECT_EQ(w.world.calls().count("modifyDosInfo"), restore ? 1 : 0);
        EXPECT_EQ(file.creator == bob, restore);
        // The date is the high word and the time the low one: 2001-02-03 04:05:06 packs to 0x2A43
        // and 0x20A3, with the 6 seconds stored as 3.
        EXPECT_EQ(file.creationDate == std::uint16_t(created >> 16), restore);
        EXPECT_EQ(file.creationTime == std::uint16_t(created), restore);
    }
}

TEST(SalvageWalk, OnADosVolumeTheNameTypedInSmallLettersIsFound)
{
    // A name typed in small letters in the clash dialog: the DOS name space keeps capitals, and
    // the creator write must find the file under them.
    SalvageWorld w{QStringList()};
    const nw::ScopedSet option{nw::SetRestoreCreatorOnSalvage, true};
    // A volume without the long name space, so its files have only their DOS names.
    w.world.volume({.server = "FS1", .name = "DOSV", .longNameSpace = false})
        .file("FS1", "DOSV:D\\A.TXT", "old");
    const nwc::ConnHandle h = w.world.handle(w.ref);
    // Deleted through the DOS name space, as this volume has no long one; the world's own Delete()
    // asks for the long one.
    ASSERT_EQ(w.world.client().entries().deleteNSEntry(h, 0, "DOSV:D\\A.TXT", nwc::NsDos,
                                                       nwc::SA_FILES_ALL),
              0);
    w.world.file("FS1", "DOSV:D\\A.TXT", "new");
    Listed list(w.ref, "DOSV:D");
    ASSERT_EQ(list.Names(), QStringList{"A.TXT"});
    list.Select({"A.TXT"});
    const nwc::ObjectId bob = w.world.idOn("FS1", Bob);
    // Differs from the owner on the server, so that the creator write has something to show for
    // itself.
    list.view.GetEntry(0).OwnerId = bob;
    ScriptUi ui;
    // The new A.TXT forces the dialog, and its answer comes in small letters.
    ui.names = {{IPurRestUi::TRenAnswer::OK, "free.txt"}};
    PurgeOrRestoreSelected(w.ref, "DOSV:D", list.view, false, ui);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    // The file is found under capitals and holds "old", so it is the deleted one and not the new
    // A.TXT.
    EXPECT_EQ(w.Contents("DOSV\\D\\FREE.TXT"), std::optional<QByteArray>("old"));
    // A creator write that looked for free.txt as typed would miss the file and leave the old
    // owner.
    EXPECT_EQ(w.world.entry("FS1", "DOSV:D\\FREE.TXT").creator, bob);
}

TEST(SalvageWalk, ASalvagedFileComesBackAsItWas)
{
    SalvageWorld w{QStringList()};
    // Gives every property a value of its own, so that one lost in the salvage shows. The seconds,
    // 8 and 10, are even because DOS times step by two.
    w.world
        .file("FS1", "SYS:R\\KEEP.DAT", QByteArray(3000, 'k'),
              {.attributes = nwc::FA_HIDDEN | nwc::FA_SHAREABLE,
               .owner = Bob,
               .created = QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8)),
               .modified = QDateTime(QDate(2004, 5, 6), QTime(7, 8, 10))})
        .trustee("FS1", "SYS:R\\KEEP.DAT", Bob, nwc::TR_READ | nwc::TR_WRITE);
    // Taken from the world before the delete, so the comparison is with what the server stored and
    // not with the values passed in.
    const auto before = w.world.entry("FS1", "SYS:R\\KEEP.DAT");
    // Reads the trustees afresh on each call, as it is used both before the delete and after the
    // salvage.
    const auto trusteesOf = [&w] {
        QList<std::pair<nwc::ObjectId, std::uint16_t>> list;
        for (const auto &t : w.world.trustees("FS1", "SYS:R\\KEEP.DAT"))
            list.append({t.object, t.rights});
        return list;
    };
    const auto trustees = trusteesOf();
    // Without this, two empty lists would compare equal below and hide a lost trustee.
    ASSERT_EQ(trustees.size(), 1);
    w.Delete("SYS:R", {"KEEP.DAT"});
    ASSERT_EQ(w.Waiting("SYS:R"), QStringList{"KEEP.DAT"});
    Listed list(w.ref, "SYS:R");
    list.Select({"KEEP.DAT"});
    ScriptUi ui;
    PurgeOrRestoreSelected(w.ref, "SYS:R", list.view, false, ui);
    EXPECT_TRUE(ui.errors.isEmpty()) << ui.errors.join('\n').toStdString();
    const auto after = w.world.entry("FS1", "SYS:R\\KEEP.DAT");
    EXPECT_EQ(w.Contents("SYS\\R\\KEEP.DAT"), std::optional<QByteArray>(QByteArray(3000, 'k')));
    EXPECT_EQ(after.attributes, before.attributes);
    EXPECT_EQ(after.creator, before.creator);
    EXPECT_EQ(after.creationDate, before.creationDate);
    EXPECT_EQ(after.creationTime, before.creationTime);
    EXPECT_EQ(after.modifyDate, before.modifyDate);
    EXPECT_EQ(after.modifyTime, before.modifyTime);
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(trusteesOf(), trustees);
    // A salvage moves the file back; it must not leave a second copy waiting.
    EXPECT_TRUE(w.Waiting("SYS:R").isEmpty());
}

// The progress dialog of a tree purge: what it was shown, and Abort after a number of looks.
struct ProgressLog final : IProgress
{
    // A negative abortAfter never aborts. Otherwise the abort comes with the look after that
    // number: with 2, the third call of ProcessMessages() turns this true.
    bool Aborted() const override { return aborted || (abortAfter >= 0 && looks > abortAfter); }
    void SetProgressText(const QString &Text) override { texts << Text; }
    // The client's own walk calls this and the agent's purge does not, so barHidden also tells
    // which road was taken.
    void ShowInfo() override { barHidden = true; }
    void SetInfoText(const QString &Text) override { info << Text; }
    void SetPosition(int) override {}
    void ProcessMessages() override { ++looks; }
    void Close() override {}

    bool aborted = false;
    int abortAfter = -1;
    int looks = 0;
    bool barHidden = false;
    QStringList texts, info;
};

// Leaves mask and owner as the parameters have them by default. Only the address of the progress
// is kept, so it must outlive the parameters.
PurgeTreeParams Params(IProgress &Progress, int Days, bool SubDirs)
{
    PurgeTreeParams params;
    params.Progress = &Progress;
    params.Days = Days;
    params.IncludeSubdirectories = SubDirs;
    return params;
}

// OLD.TXT, OLD.BAK and BOB.TXT (BOB's) deleted ten days ago, NEW.TXT now, in SYS:P and in
// SYS:P\SUB.
struct TreeWorld : SalvageWorld
{
    // The base has already logged in by the time this body runs, so the files can be made and
    // deleted at once. As above, the clock moves between the two rounds of deletes to give them
    // ages of ten days and none.
    TreeWorld() : SalvageWorld(QStringList())
    {
        for (const char *dir : {"SYS:P", "SYS:P\\SUB"})
            for (const char *name : {"OLD.TXT", "OLD.BAK", "NEW.TXT", "BOB.TXT"})
                world.file("FS1", QStringLiteral("%1\\%2").arg(dir, name), "x",
                           {.owner = QLatin1String(name) == QLatin1String("BOB.TXT")
                                         ? QString::fromLatin1(Bob)
                                         : QString::fromLatin1(Admin)});
        for (const char *dir : {"SYS:P", "SYS:P\\SUB"})
            Delete(dir, {"OLD.TXT", "OLD.BAK", "BOB.TXT"});
        world.clock().advance(std::chrono::hours(24 * 10));
        for (const char *dir : {"SYS:P", "SYS:P\\SUB"})
            Delete(dir, {"NEW.TXT"});
    }
    // The purge reads its time through a settable function; this swaps in the world's clock and
    // puts the former one back at the end. The function reads the clock on each call, so later
    // moves of the world's time count as well.
    struct ScopedClock
    {
        explicit ScopedClock(TreeWorld &W)
            : saved(SetPurgeClock([&W] { return W.world.clock().now().toUTC(); }))
        {
        }
        ~ScopedClock() { SetPurgeClock(saved); }
        TPurgeClock saved;
    };
    // A member of the derived world, so it is destroyed before the base and its clock: the purge
    // is never left with a function that reads a dead world.
    ScopedClock clock{*this};
};

TEST(TreePurgeClient, PurgesByMaskAgeAndOwner)
{
    // The two cases by age stand on either side of the ten days: seven frees the old files, eleven
    // frees none. Several masks are parted by a semicolon and a file needs to match just one of
    // them. An unknown owner must free nothing, not fall back to everybody's files.
    const struct
    {
        const char *what;
        QString mask;
        int days;
        QByteArray owner;
        bool subDirs;
        QStringList leftInP, leftInSub;
    } cases[] = {
        {"everything, the tree", {}, 0, {}, true, {}, {}},
        {"older than a week, the directory", "*", 7, {}, false, {"NEW.TXT"}, All4},
        {"two masks, the tree",
         "*.BAK;NEW*",
         0,
         {},
         true,
         {"BOB.TXT", "OLD.TXT"},
         {"BOB.TXT", "OLD.TXT"}},
        {"BOB's, named in small letters",
         "*",
         0,
         "cn=bob.o=orvek",
         true,
         {"NEW.TXT", "OLD.BAK", "OLD.TXT"},
         {"NEW.TXT", "OLD.BAK", "OLD.TXT"}},
        {"an owner nobody is", "*", 0, "CN=NOBODY.O=ORVEK", true, All4, All4},
        {"older than eleven days: none", "*", 11, {}, true, All4, All4},
    };
    for (const auto &c : cases) {
        TreeWorld w;
        ProgressLog progress;
        PurgeTreeParams params = Params(progress, c.days, c.subDirs);
        params.Mask = c.mask;
        params.Owner = c.owner;
        // A leftover count from an earlier run: PurgeTree has to start from zero and not add to
        // it.
        params.Purged = 99;
        PurgeTree(w.ref, "SYS:P", params);
        EXPECT_EQ(w.Waiting("SYS:P"), c.leftInP) << c.what;
        EXPECT_EQ(w.Waiting("SYS:P\\SUB"), c.leftInSub) << c.what;
        // With "*.BAK;NEW*" two names are left in each directory, so 8 - 4 = 4 were purged.
        EXPECT_EQ(params.Purged, 8 - int(c.leftInP.size() + c.leftInSub.size())) << c.what;
        // An empty mask is filled in as "*" in the caller's parameters; one that was given stays
        // as it was.
        EXPECT_EQ(params.Mask, c.mask.isEmpty() ? QString("*") : c.mask) << c.what;
        EXPECT_TRUE(progress.barHidden) << c.what;
        // Children first, then the directory; the count of the whole tree at the start of each.
        EXPECT_EQ(progress.texts,
                  c.subDirs ? QStringList({"SYS:P\\SUB", "SYS:P"}) : QStringList({"SYS:P"}))
            << c.what;
    }
}

TEST(TreePurgeClient, AbortEndsTheWalkQuietly)
{
    TreeWorld w;
    // No count repaint in between: the looks are the directory's opening one and one per file.
    const nw::ScopedSet still{nw::SetTickSource, [] { return std::int64_t(0); }};
    ProgressLog progress;
    // The opening look and the first file make two, the second file makes three, which is past the
    // limit, so the walk stops with two purged.
    progress.abortAfter = 2;
    PurgeTreeParams params = Params(progress, 0, true);
    PurgeTree(w.ref, "SYS:P", params);
    // The count of what was done before the abort is kept, and no exception is raised for it.
    EXPECT_EQ(params.Purged, 2);
    // The subdirectory comes first, so the abort falls there: SYS:P keeps all four and SUB two of
    // its four.
    EXPECT_EQ(w.Waiting("SYS:P").size(), 4);
    EXPECT_EQ(w.Waiting("SYS:P\\SUB").size(), 2);
    EXPECT_EQ(progress.texts, QStringList{"SYS:P\\SUB"});
}

// An error must not stop the rest of the walk, nor get lost: it is held until the end and then
// thrown.
TEST(TreePurgeClient, AFailureAnywhereIsRaisedOnceTheRestIsPurged)
{
    // Traced per case: with SUB never opened only the 4 of SYS:P go; with its scan broken after
    // one file, 1 + 4 = 5; with one purge refused, 8 - 1 = 7.
    const struct
    {
        const char *call;
        int occurrence;
        int purged; // of the 8 deleted files in the tree
    } cases[] = {
        {"allocTempNSDirHandle", 1, 4}, // the subdirectory is never opened
        {"scanDeletedFiles", 2, 5},     // the subdirectory's scan breaks after its first file
        {"purgeDeletedFile", 3, 7},     // one file stays
    };
    for (const auto &c : cases) {
        TreeWorld w;
        w.world.calls().failOn(c.call, nwc::cc::NoSearchRights, c.occurrence);
        ProgressLog progress;
        PurgeTreeParams params = Params(progress, 0, true);
        // Caught by hand and not with EXPECT_THROW, as the error code inside is checked too: it
        // must be that of the failed call.
        try {
            PurgeTree(w.ref, "SYS:P", params);
            ADD_FAILURE() << c.call << ": a purge that left files was reported as finished";
        } catch (const nw::TNWException &e) {
            EXPECT_EQ(e.ErrorCode(), nwc::cc::NoSearchRights) << c.call;
        }
        // The count is in the parameters even though the call ended with an exception.
        EXPECT_EQ(params.Purged, c.purged) << c.call;
        EXPECT_EQ(w.Waiting("SYS:P").size() + w.Waiting("SYS:P\\SUB").size(),
                  std::size_t(8 - c.purged))
            << c.call;
    }
}

// The year takes the top seven bits, counted from 1980: 2043 is 63 and gives 0x7F9E for 30
// December, 2044 is 64 and gives 0x8027 for the cut-off of 7 January. Compared as signed numbers
// the cut-off would be negative, and the old file would seem newer than it.
TEST(TreePurgeClient, AgesCompareAcrossTheTopBitOfTheDate)
{
    // Deleted late in 2043, purged with three days' age early in 2044: the cut-off's year sets
    // the top bit of the packed value that the deletion's lacks.
    SalvageWorld w{QStringList()};
    // Set before the file is made and deleted, so that the deletion is stamped with the year 2043.
    w.world.clock().set(QDateTime(QDate(2043, 12, 30), QTime(12, 0), Qt::UTC));
    w.world.file("FS1", "SYS:Y\\OLD.TXT", "x");
    w.Delete("SYS:Y", {"OLD.TXT"});
    w.world.clock().set(QDateTime(QDate(2044, 1, 10), QTime(12, 0), Qt::UTC));
    // This world has no clock guard of its own, so the purge's clock is swapped here and put back
    // below, before the world it reads is gone.
    const TPurgeClock saved = SetPurgeClock([&w] { return w.world.clock().now().toUTC(); });
    ProgressLog progress;
    PurgeTreeParams params = Params(progress, 3, false);
    PurgeTree(w.ref, "SYS:Y", params);
    SetPurgeClock(saved);
    // Shows that the cut-off really crossed into the top bit; without that the count below would
    // prove nothing about the comparison.
    EXPECT_GE(params.CutOff, 0x80000000u);
    EXPECT_EQ(params.Purged, 1);
    EXPECT_TRUE(w.Waiting("SYS:Y").isEmpty());
}

TEST(TreePurgeAgent, ShowsTheAgentsTextsUntilDone)
{
    TreeWorld w;
    // Overrides the setting the base world made, for this test alone.
    const nw::ScopedSet option{nw::SetRP_PurgeFiles, true};
    ProgressLog progress;
    PurgeTreeParams params = Params(progress, 7, true);
    PurgeTree(w.ref, "SYS:P", params);
    // Seven days free the three old files in each directory, so the age and the tree flag both
    // reached the agent.
    EXPECT_EQ(w.Waiting("SYS:P"), QStringList{"NEW.TXT"});
    EXPECT_EQ(w.Waiting("SYS:P\\SUB"), QStringList{"NEW.TXT"});
    EXPECT_FALSE(progress.texts.isEmpty());
    // The client's walk hides the bar, so a bar still shown is a first sign that the agent did the
    // work.
    EXPECT_FALSE(progress.barHidden);
    // The client's own walk did not run.
    EXPECT_EQ(w.world.calls().count("scanDeletedFiles"), 0);
}

TEST(TreePurgeAgent, AbortStopsThePolling)
{
    TreeWorld w;
    const nw::ScopedSet option{nw::SetRP_PurgeFiles, true};
    ProgressLog progress;
    // Aborted before the purge begins, so the wait must end before any text of the agent's is
    // shown.
    progress.aborted = true;
    PurgeTreeParams params = Params(progress, 0, true);
    // An abort is the user's choice and no error, so nothing is thrown.
    EXPECT_NO_THROW(PurgeTree(w.ref, "SYS:P", params));
    EXPECT_TRUE(progress.texts.isEmpty());
    // Nor may the client's walk take over after the abort, or it would go on with the very files
    // the user wanted left.
    EXPECT_EQ(w.world.calls().count("scanDeletedFiles"), 0);
}

TEST(TreePurgeAgent, AnAgentThatFailsIsNoFinishedPurge)
{
    TreeWorld w;
    const nw::ScopedSet option{nw::SetRP_PurgeFiles, true};
    ProgressLog progress;
    PurgeTreeParams params = Params(progress, 0, true);
    // The open goes through; the first look at the status does not.
    w.world.calls().failOn("request", 0x89FF, 2, 100);
    // Once the agent has accepted the purge, a failed status is an error: it is neither taken for
    // the end nor passed over in silence.
    try {
        PurgeTree(w.ref, "SYS:P", params);
        ADD_FAILURE() << "a purge whose agent failed ended as if finished";
    } catch (const nw::TNWException &e) {
        EXPECT_EQ(e.ErrorCode(), 0x89FF);
        // Only the start of the message is fixed here; the code is checked apart from it.
        EXPECT_TRUE(e.Message().startsWith("Error purging deleted files"));
    }
}

} // namespace

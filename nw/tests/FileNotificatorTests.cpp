// The directory-change notifier: who hears of a change, and what one listener may not spoil
// for the others.
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/UConn.h"
#include "nw/uFileNotificator.h"
#include "nw/uNWError.h"
#include "nwclient/Entries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace nw;

namespace {

// The cases register recording listeners with the shared notifier, report changes to it, and
// compare the lines gathered in gHeard with the exact order expected. A change reported on the
// main thread is heard before the call returns, while one reported by a worker waits until the
// main thread handles its posted events. The fixture empties gHeard before a case, collects the
// texts of exceptions that listeners raise, and checks at the end that no registration is left
// over.
QStringList gHeard; // what the listeners of a case heard, in order

// Writes down each call before running its hook, so a hook that throws or alters the registrations
// still leaves its line in gHeard.
class Listener : public IFileListNotify, public IFileChangeNotify
{
public:
    explicit Listener(QString name) : FName(std::move(name)) {}

    std::function<void()> OnBegin, OnChange;
    bool TellsBundles = false; // hears the changes that come together as "<name> bundle <n>"

    void FilesChanged(const std::vector<TFileChange> &Changes) override
    {
        if (TellsBundles)
            gHeard.append(QStringLiteral("%1 bundle %2").arg(FName).arg(Changes.size()));
        // The base version passes the bundle on as single FileChanged calls, so a bundle line is
        // followed by one line for each change in it.
        IFileChangeNotify::FilesChanged(Changes);
    }

    void BeginUpdate() override
    {
        gHeard.append(FName + " begin");
        if (OnBegin)
            OnBegin();
    }
    void EndUpdate() override { gHeard.append(FName + " end"); }
    void FileChanged(std::uint8_t Action, const QByteArray &FileName, const void *Info) override
    {
        // Info is tested for null but never read, because its type depends on the action: an
        // EntryInfo in some calls, the new name as a C string in a rename. A trailing " +" means
        // it was given.
        gHeard.append(QStringLiteral("%1 %2 %3%4")
                          .arg(FName)
                          .arg(Action)
                          .arg(QString::fromLatin1(FileName))
                          .arg(Info ? " +" : ""));
        if (OnChange)
            OnChange();
    }

private:
    QString FName;
};

// Hears bulk brackets only.
class BracketListener : public IFileListNotify
{
public:
    void BeginUpdate() override { gHeard.append("bracket begin"); }
    void EndUpdate() override { gHeard.append("bracket end"); }
};

class FileNotificatorTest : public ::testing::Test
{
protected:
    FileNotificatorTest() { gHeard.clear(); }
    // Runs after the listeners local to the test body are destroyed, so it also covers
    // registrations that end with their listener.
    ~FileNotificatorTest() override { EXPECT_TRUE(FileNotificator().Items().isEmpty()); }

    TFileNotificator &n = FileNotificator();
    QStringList shown;

private:
    // Declared after shown and therefore destroyed before it, while the list its handler appends
    // to still exists.
    ScopedSet restoreDisplay{SetExceptionDisplay, [this](const std::exception &e) {
                                 shown.append(QString::fromUtf8(e.what()));
                             }};
};

TEST_F(FileNotificatorTest, AChangeReachesItsDirectoryAndTheEmptyPathOnly)
{
    Listener pub("pub"), all("all"), sub("sub"), data("data"), root("root");
    BracketListener bracket;
    // The spellings differ on purpose: "sys:public", "SYS:PUBLIC" and later "SYS:PUBLIC\\" must
    // all name one directory.
    n.AddListener("sys:public", &pub);
    n.AddListener("", &all);
    n.AddListener("SYS:PUBLIC\\X", &sub);
    n.AddListener("DATA:PUBLIC", &data);
    n.AddListener("sys:", &root);
    n.AddListener("SYS:PUBLIC", &bracket);

    const nwc::EntryInfo info;
    // A file change goes to the directory holding the entry, so SYS:PUBLIC\X reaches pub but not
    // sub, which is registered for X itself. Begin and end name the directory directly. Listeners
    // are called in order of registration, which puts all between pub and bracket.
    const struct
    {
        std::function<void()> call;
        QStringList heard;
    } cases[] = {
        {[&] { n.FileChanged(FN_InfoChanged, "SYS:PUBLIC\\X", &info); },
         {"pub 2 SYS:PUBLIC\\X +", "all 2 SYS:PUBLIC\\X +"}},
        {[&] { n.FileChanged(FN_Deleted, "SYS:ROOT.TXT", nullptr); },
         {"all 1 SYS:ROOT.TXT", "root 1 SYS:ROOT.TXT"}},
        {[&] { n.BeginUpdate("Sys:Public"); }, {"pub begin", "all begin", "bracket begin"}},
        {[&] { n.EndUpdate("SYS:PUBLIC\\"); }, {"pub end", "all end", "bracket end"}},
    };
    for (const auto &c : cases) {
        gHeard.clear();
        c.call();
        EXPECT_EQ(gHeard, c.heard);
    }
    for (TFileNotifyListener *l :
         std::initializer_list<TFileNotifyListener *>{&pub, &all, &sub, &data, &root, &bracket})
        n.RemoveListener(l);
}

TEST_F(FileNotificatorTest, RegistersOncePerControlAndDirectoryAndRemovesEverything)
{
    Listener a("a");
    n.AddListener("SYS:PUBLIC", &a);
    n.AddListener("sys:public", &a);
    EXPECT_EQ(n.Items().size(), 1);
    n.AddListener("SYS:LOGIN", &a);
    EXPECT_EQ(n.Items().size(), 2);

    // One call drops both directories, so neither the change in SYS:PUBLIC nor the bracket on
    // SYS:LOGIN is heard.
    n.RemoveListener(&a);
    n.FileChanged(FN_Created, "SYS:PUBLIC\\X", nullptr);
    n.BeginUpdate("SYS:LOGIN");
    EXPECT_TRUE(gHeard.isEmpty());

    // A listener that goes takes its registrations with it.
    {
        Listener gone("gone");
        n.AddListener("SYS:LOGIN", &gone);
    }
    EXPECT_TRUE(n.Items().isEmpty());
}

TEST_F(FileNotificatorTest, AListenerThatRaisesDoesNotStopTheNext)
{
    Listener first("first"), second("second");
    n.AddListener("SYS:PUBLIC", &first);
    n.AddListener("SYS:PUBLIC", &second);
    // The last case throws an int, which has no what(), so the notifier must supply a text of its
    // own.
    const struct
    {
        std::function<void()> raise;
        QString shown;
    } cases[] = {
        {[] { throw TNWException("Cannot read", 0x899C); }, "Cannot read"},
        {[] { throw std::runtime_error("broken"); }, "broken"},
        {[] { throw 42; }, "Unknown exception in a file list"},
    };
    for (const auto &c : cases) {
        gHeard.clear();
        shown.clear();
        first.OnChange = c.raise;
        first.OnBegin = c.raise;
        n.FileChanged(FN_Created, "SYS:PUBLIC\\X", nullptr);
        // A bulk operation's bracket stays whole for the listeners after the one that raised.
        n.BeginUpdate("SYS:PUBLIC");
        n.EndUpdate("SYS:PUBLIC");
        EXPECT_EQ(gHeard, QStringList({"first 0 SYS:PUBLIC\\X", "second 0 SYS:PUBLIC\\X",
                                       "first begin", "second begin", "first end", "second end"}))
            << c.shown.toStdString();
        // One text comes from OnChange and one from OnBegin, as EndUpdate has no hook. The
        // assertion stops the case before shown[0] could be read from an empty list.
        ASSERT_EQ(shown.size(), 2);
        EXPECT_TRUE(shown[0].startsWith(c.shown)) << shown[0].toStdString();
    }
    n.RemoveListener(&first);
    n.RemoveListener(&second);
}

TEST_F(FileNotificatorTest, ListenersMayChangeTheRegistrationsWhileNotified)
{
    Listener a("a"), b("b"), c("c"), late("late");
    n.AddListener("SYS:X", &a);
    n.AddListener("SYS:X", &b);
    n.AddListener("SYS:X", &c);
    // a takes itself and b out and brings another in: b is not called, c still is, and the
    // newcomer hears from the next change on.
    a.OnChange = [&] {
        // This runs inside the notifier's own round over the listeners, so the round has to
        // survive entries leaving and joining it.
        n.RemoveListener(&a);
        n.RemoveListener(&b);
        n.AddListener("SYS:X", &late);
    };
    n.FileChanged(FN_Created, "SYS:X\\F", nullptr);
    EXPECT_EQ(gHeard, QStringList({"a 0 SYS:X\\F", "c 0 SYS:X\\F"}));
    gHeard.clear();
    n.FileChanged(FN_Deleted, "SYS:X\\F", nullptr);
    EXPECT_EQ(gHeard, QStringList({"c 1 SYS:X\\F", "late 1 SYS:X\\F"}));

    // A listener freed by another while a change goes round is not called.
    auto doomed = std::make_unique<Listener>("doomed");
    // Registered last, after c and late, so c frees it before its turn comes.
    n.AddListener("SYS:X", doomed.get());
    c.OnChange = [&] { doomed.reset(); };
    gHeard.clear();
    n.FileChanged(FN_Renamed, "SYS:X\\F", "G");
    EXPECT_EQ(gHeard, QStringList({"c 4 SYS:X\\F +", "late 4 SYS:X\\F +"}));
    // Only these two are left: a and b went in the first round, and doomed took its registration
    // with it.
    for (Listener *l : {&c, &late})
        n.RemoveListener(l);
}

TEST_F(FileNotificatorTest, AWorkersReportsComeInOrderInBundlesOfADirectorysChanges)
{
    Listener all("all");
    all.TellsBundles = true;
    n.AddListener("", &all);
    // With the seven reports before it, the burst makes BundleSize + 507 reports, which is too
    // many for one bundle.
    const int burst = int(TFileNotificator::BundleSize) + 500;
    std::thread worker([&] {
        nwc::EntryInfo info;
        info.name = "X";
        n.FileChanged(FN_Created, "SYS:A\\X", &info);
        n.FileChanged(FN_Renamed, "SYS:A\\X", "Y");
        n.FileChanged(FN_Deleted, "SYS:A\\Y", nullptr);
        // A bracket ends the run of changes before it. Inside it the directory switches from SYS:B
        // to SYS:A, so each change stands alone and arrives without a bundle line.
        n.BeginUpdate("SYS:A");
        n.FileChanged(FN_InfoChanged, "SYS:B\\Z", &info);
        n.FileChanged(FN_Deleted, "SYS:A\\Q", nullptr);
        n.EndUpdate("SYS:A");
        for (int i = 0; i < burst; ++i)
            n.FileChanged(FN_Deleted, "SYS:A\\F" + QByteArray::number(i), nullptr);
    });
    // gHeard has no lock; joining first means the worker is finished before the main thread reads
    // or fills it.
    worker.join();
    // Queued for the main thread; what the reports pointed to is gone by now.
    EXPECT_TRUE(gHeard.isEmpty());

    // One bundle an event: the first holds the first BundleSize reports, brackets counted.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
    // Seven places go to the three changes in SYS:A, the begin, the two single changes and the
    // end.
    const int firstRun = int(TFileNotificator::BundleSize) - 7;
    // The nine are those seven lines plus two bundle lines, one for the run of three and one for
    // the deletions.
    ASSERT_EQ(gHeard.size(), 9 + firstRun);
    EXPECT_EQ(gHeard.mid(0, 10),
              QStringList({"all bundle 3", "all 0 SYS:A\\X +", "all 4 SYS:A\\X +", "all 1 SYS:A\\Y",
                           "all begin", "all 2 SYS:B\\Z +", "all 1 SYS:A\\Q", "all end",
                           QStringLiteral("all bundle %1").arg(firstRun), "all 1 SYS:A\\F0"}));
    EXPECT_EQ(gHeard.last(), QStringLiteral("all 1 SYS:A\\F%1").arg(firstRun - 1));

    gHeard.clear();
    // The remaining 507 deletions form one run, giving 508 lines with the bundle line. The time
    // limit makes a lost event fail the case instead of hanging it.
    ASSERT_TRUE(ServeHandOversUntil([&] { return gHeard.size() == burst - firstRun + 1; },
                                    std::chrono::seconds(10)));
    EXPECT_EQ(gHeard.first(), QStringLiteral("all bundle %1").arg(burst - firstRun));
    EXPECT_EQ(gHeard.last(), QStringLiteral("all 1 SYS:A\\F%1").arg(burst - 1));
    n.RemoveListener(&all);
}

} // namespace

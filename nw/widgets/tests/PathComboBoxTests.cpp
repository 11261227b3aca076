// The path box: where a typed path is cut, when the subdirectory names are read again, and
// completion through a lab network, by mapped drive, by UNC path and by volume path through
// its UNC form.
#include "nw/NwClient.h"
#include "nw/widgets/NWPathComboBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"

#include <QtTest/QTest>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

using namespace nw;

namespace {

QString Text(const char *text)
{
    // The test literals go through UTF-8 decoding, so a backslash or colon reaches the code under
    // test exactly as written in the tables.
    return QString::fromUtf8(text);
}

} // namespace

// Each row also shows that Dir and Rest joined give back the input: the separator stays on Dir, so
// "SYS:PUB" becomes "SYS:" and "PUB". A text without separator goes entirely into Rest.
TEST(NWPathComboBox, ATypedPathIsCutAfterItsLastSeparator)
{
    struct Case
    {
        const char *text, *dir, *rest;
    } cases[] = {
        {"SYS:PUBLIC\\SY", "SYS:PUBLIC\\", "SY"},
        {"SYS:PUB", "SYS:", "PUB"},
        {"SYS:", "SYS:", ""},
        {"H:\\APPS\\", "H:\\APPS\\", ""},
        {"\\\\FS1\\SYS\\PUB", "\\\\FS1\\SYS\\", "PUB"},
        {"FS1/SYS:PUBLIC\\X", "FS1/SYS:PUBLIC\\", "X"},
        // A colon after the last backslash still cuts.
        {"PUBLIC\\SYS:X", "PUBLIC\\SYS:", "X"},
        {"PUBLIC", "", "PUBLIC"},
        {"", "", ""},
    };
    for (const Case &c : cases) {
        const TPathParts parts = SplitCompletionPath(Text(c.text));
        // QString treats null and empty as equal, so the rows with "" accept either kind of empty
        // part.
        EXPECT_EQ(parts.Dir, Text(c.dir)) << c.text;
        EXPECT_EQ(parts.Rest, Text(c.rest)) << c.text;
    }
}

namespace {

// A directory source over a fixed set of listable directories that counts what it is asked.
struct FakeSource
{
    // A key that is absent makes the listing fail.
    QMap<QString, QStringList> listable;
    // A path without an entry is answered with itself, which is how a drive such as K: gets a UNC
    // form equal to what was typed.
    QMap<QString, QString> unc; // the box's server's UNC forms
    bool hasServer = true;
    // Requests in the order they came, failed ones included.
    QStringList listed;

    // The returned functions capture this, so the fake must stay alive and in place while the
    // source is used. hasServer is read here, not when the functions run, and must be set
    // beforehand.
    TSubdirSource Source()
    {
        TSubdirSource source;
        source.List = [this](const QString &dir, QStringList &subdirs) {
            // Logged before the lookup, otherwise a failed first attempt such as "SYS:" would be
            // missing from the expected sequence.
            listed.append(dir);
            if (!listable.contains(dir))
                return false;
            subdirs = listable.value(dir);
            return true;
        };
        if (hasServer)
            source.ToUNC = [this](const QString &dir) { return unc.value(dir, dir); };
        return source;
    }
};

} // namespace

TEST(NWPathComboBox, SubdirectoriesAreReadOncePerTypedDirectory)
{
    struct Step
    {
        const char *dir;
        bool ignoreUNC;
        // An empty string expects a list with no names in it, which differs from nullptr, where no
        // list may be returned at all.
        const char *expect; // names joined by ','; nullptr: nothing to complete from
        QStringList listed; // what this step asked the source
    };
    struct Case
    {
        const char *name;
        bool hasServer;
        QList<Step> steps;
    } cases[] = {
        {"a mapped drive",
         true,
         {{"H:\\", false, "APPS,LOGIN", {"H:\\"}}, {"H:\\", false, "APPS,LOGIN", {}}}},
        {"a volume path through its UNC form, kept under the typed form",
         true,
         {{"SYS:", false, "PUBLIC,SYSTEM", {"SYS:", "\\\\FS1\\SYS\\"}},
          {"SYS:", false, "PUBLIC,SYSTEM", {}},
          {"SYS:", false, "PUBLIC,SYSTEM", {}}}},
        {"no UNC form without a server",
         false,
         {{"SYS:", false, "", {"SYS:"}}, {"SYS:", false, "", {}}}},
        {"another directory is read, the first again too",
         true,
         {{"H:\\", false, "APPS,LOGIN", {"H:\\"}},
          {"H:\\APPS\\", false, "", {"H:\\APPS\\", "\\\\FS1\\SYS\\PUBLIC\\APPS\\"}},
          {"H:\\", false, "APPS,LOGIN", {"H:\\"}}}},
        {"a UNC form equal to the path is not read twice", true, {{"K:\\", false, "", {"K:\\"}}}},
        {"the key is exact",
         true,
         {{"H:\\", false, "APPS,LOGIN", {"H:\\"}}, {"h:\\", false, "", {"h:\\"}}}},
        {"ignored UNC paths read nothing and offer nothing kept from before",
         true,
         {{"H:\\", false, "APPS,LOGIN", {"H:\\"}},
          {"\\\\FS1\\SYS\\", true, nullptr, {}},
          {"\\\\FS1\\SYS\\", false, "PUBLIC,SYSTEM", {"\\\\FS1\\SYS\\"}},
          {"H:\\", true, "APPS,LOGIN", {"H:\\"}}}},
        {"no directory", true, {{"", false, nullptr, {}}}},
    };
    for (const Case &c : cases) {
        FakeSource fake;
        fake.hasServer = c.hasServer;
        fake.listable = {{Text("H:\\"), {Text("APPS"), Text("LOGIN")}},
                         {Text("\\\\FS1\\SYS\\"), {Text("PUBLIC"), Text("SYSTEM")}}};
        fake.unc = {{Text("SYS:"), Text("\\\\FS1\\SYS\\")},
                    {Text("H:\\APPS\\"), Text("\\\\FS1\\SYS\\PUBLIC\\APPS\\")}};
        TSubdirCache cache;
        int stepNo = 0;
        for (const Step &step : c.steps) {
            ++stepNo;
            // Cleared per step so that an empty expectation means this step was answered from the
            // cache.
            fake.listed.clear();
            const QStringList *names = cache.Subdirs(Text(step.dir), step.ignoreUNC, fake.Source());
            // The null cases are settled before join is called, so an unexpected null fails the
            // step without being dereferenced.
            if (!step.expect) {
                EXPECT_EQ(names, nullptr) << c.name << ", step " << stepNo;
            } else if (names) {
                EXPECT_EQ(names->join(QLatin1Char(',')), Text(step.expect))
                    << c.name << ", step " << stepNo;
            } else {
                ADD_FAILURE() << c.name << ", step " << stepNo << ": no names";
            }
            EXPECT_EQ(fake.listed, step.listed) << c.name << ", step " << stepNo;
        }
    }
}

namespace {

// FS1 with SYS:PUBLIC holding two subdirectories and a file between them, H: mapped to
// SYS:PUBLIC, the library talking to the lab.
class PathBoxTest : public ::testing::Test
{
protected:
    // scope is built from world's client, so world has to be declared before it; destruction then
    // runs in reverse and ends the scope first.
    PathBoxTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .dir("FS1", "SYS:PUBLIC\\Reports")
            .file("FS1", "SYS:PUBLIC\\Sales.txt", "x")
            .dir("FS1", "SYS:PUBLIC\\Scripts")
            .dir("FS1", "SYS:PUBLIC\\Scripts\\Nightly");
        fs1 = world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // googletest's fatal ASSERT macros cannot be used in a constructor, so a failed mapping is
        // only recorded here and the test body still runs.
        EXPECT_EQ(world.client().workstationFiles().mapDrive(QLatin1Char('H'), world.handle(fs1),
                                                             "SYS:PUBLIC"),
                  0);
        window.show();
        box->setFocus();
        // Whatever login and mapping called is dropped, so Listings() starts at zero in each test.
        world.calls().resetCounts();
    }

    // Puts text in the box as if typed so far, then types the last character.
    void Type(const QString &text)
    {
        box->lineEdit()->setText(text.chopped(1));
        QTest::keyClicks(box, text.right(1));
    }
    QString Shown() const { return box->lineEdit()->text(); }
    // Completion leaves the part it added selected, so this is empty when nothing was completed.
    QString Selected() const { return box->lineEdit()->selectedText(); }
    // Runs up over the whole test, so later expectations include earlier listings.
    int Listings() { return world.calls().count("listDirectory"); }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    nwc::ConnRef fs1 = 0;
    QWidget window;
    // Owned by window as its parent, which therefore must be declared first.
    TNWPathComboBox *box = new TNWPathComboBox(&window);
};

} // namespace

// Matching ignores case but keeps the letters as typed: "h:\r" finds Reports and shows
// "h:\reports". With "S", Sales.txt is passed over and Scripts is taken.
TEST_F(PathBoxTest, CompletesTheFirstMatchingSubdirectoryOnEveryRoad)
{
    struct Case
    {
        const char *typed;
        bool withServer;
        const char *shown;
        const char *selected;
    } cases[] = {
        {"H:\\S", false, "H:\\Scripts", "cripts"},
        {"h:\\r", false, "h:\\reports", "eports"},
        {"\\\\FS1\\SYS\\PUBLIC\\s", false, "\\\\FS1\\SYS\\PUBLIC\\scripts", "cripts"},
        // The volume path is no workstation path; its UNC form on the box's server is.
        {"SYS:PUBLIC\\S", true, "SYS:PUBLIC\\Scripts", "cripts"},
        {"SYS:PUBLIC\\Scripts\\n", true, "SYS:PUBLIC\\Scripts\\nightly", "ightly"},
        {"SYS:PUBLIC\\S", false, "SYS:PUBLIC\\S", ""},
        // Files are no completion.
        {"H:\\Sa", false, "H:\\Sa", ""},
        {"H:\\X", false, "H:\\X", ""},
    };
    for (const Case &c : cases) {
        // One box serves all rows, so the connection is set each time; 0 takes away the server
        // left by an earlier row.
        box->SetConnRef(c.withServer ? fs1 : 0);
        Type(Text(c.typed));
        EXPECT_EQ(Shown(), Text(c.shown)) << c.typed;
        EXPECT_EQ(Selected(), Text(c.selected)) << c.typed;
    }
}

TEST_F(PathBoxTest, TheListIsNotReadAgainWhileTheDirectoryStaysTheSame)
{
    box->SetConnRef(fs1);
    Type(Text("SYS:PUBLIC\\S"));
    ASSERT_EQ(Shown(), Text("SYS:PUBLIC\\Scripts"));
    // Once as typed, once as UNC path.
    EXPECT_EQ(Listings(), 2);

    // The key replaces the selected "cripts", leaving "Sc", and completion adds "ripts" again. The
    // directory part is still SYS:PUBLIC\, so the kept names serve.
    QTest::keyClicks(box, QStringLiteral("c"));
    QTest::keyClicks(box, QStringLiteral("r"));
    EXPECT_EQ(Shown(), Text("SYS:PUBLIC\\Scripts"));
    EXPECT_EQ(Selected(), Text("ipts"));
    EXPECT_EQ(Listings(), 2);

    // Another server may have other directories under the same path.
    box->SetConnRef(0);
    // The same connection comes back, yet the names are read anew: two more listings make four.
    box->SetConnRef(fs1);
    Type(Text("SYS:PUBLIC\\R"));
    EXPECT_EQ(Shown(), Text("SYS:PUBLIC\\Reports"));
    EXPECT_EQ(Listings(), 4);
}

TEST_F(PathBoxTest, ItemsComeFirstAndUNCPathsCanBeIgnored)
{
    // Special exists only as an item, not on the server, so seeing it below proves the item won
    // over Scripts.
    box->addItem(Text("SYS:PUBLIC\\Special"));
    box->SetConnRef(fs1);
    Type(Text("SYS:PUBLIC\\S"));
    EXPECT_EQ(Shown(), Text("SYS:PUBLIC\\Special"));
    EXPECT_EQ(Listings(), 0);

    // The server stays set and PUBLIC does hold Reports, so only this switch keeps the next text
    // from being completed.
    box->SetIgnoreUNCPaths(true);
    Type(Text("\\\\FS1\\SYS\\PUBLIC\\R"));
    EXPECT_EQ(Shown(), Text("\\\\FS1\\SYS\\PUBLIC\\R"));
    EXPECT_EQ(Listings(), 0);
}

TEST_F(PathBoxTest, ATextWithoutDirectoryCompletesBelowTheDefaultDirectory)
{
    // The default directory is used for the lookup only; the box shows "Reports" without "H:\" in
    // front.
    box->SetDefaultDir(Text("H:\\"));
    Type(Text("Re"));
    EXPECT_EQ(Shown(), Text("Reports"));
    EXPECT_EQ(Selected(), Text("ports"));
}

TEST_F(PathBoxTest, Screenshot)
{
    window.setWindowTitle(QStringLiteral("Copy to"));
    // Constructed with the window as parent, the layout is installed on it and owned by it.
    auto *layout = new QFormLayout(&window);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addRow(QStringLiteral("&Target directory:"), box);
    box->setMinimumWidth(280);
    box->SetConnRef(fs1);
    window.adjustSize();
    Type(Text("SYS:PUBLIC\\Scr"));
    // Fatal, so no picture is saved of a box without its completion.
    ASSERT_EQ(Selected(), Text("ipts"));
    EXPECT_FALSE(testsupport::saveScreenshot(window, QStringLiteral("NWPathComboBox")).isEmpty());
}

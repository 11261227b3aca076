/*
 * Checks how the console's options travel between TOptions, the registry store and the library's
 * process-wide values. The store tests write through Save or directly into the options section,
 * then read back through Load or the raw section, so both the round trip and the stored format are
 * pinned down. The library tests pass options to ApplySettings and compare snapshots of the values
 * the library then reports. Both kinds touch state shared by the whole process, an environment
 * variable or the library's values, so each fixture holds an object that restores it. A separate
 * test covers how the options dialog's pages are nested from their levels.
 */
#include "console/Options.h"
#include "console/tests/OptionsWorld.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uVol.h"
#include "platform/FormState.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

using console::TOptions;
using console::testing::EveryOptionChanged;
using console::testing::TIsolatedStore;

// Opens the options section directly, so that a test can see or plant raw values without going
// through TOptions, whose Load replaces unusable ones.
platform::FormState Section()
{
    return platform::FormState(console::OptionsSection());
}

// GoogleTest builds a new fixture object for each test, so every test starts with an empty store
// and nothing saved by one test is visible in the next.
class OptionsStore : public ::testing::Test
{
protected:
    TIsolatedStore store;
};

TEST_F(OptionsStore, EveryOptionSurvivesARestart)
{
    // Every value has to differ from its default here: an option that Save or Load forgot would
    // come back as the default, and the comparison could not tell the difference if the two were
    // equal.
    const TOptions changed = EveryOptionChanged();
    // Guards only against a wholly default set; it does not prove that each single option differs.
    ASSERT_NE(changed, TOptions{});
    // Read before anything is saved: an empty store must give the same options as a
    // default-constructed TOptions.
    EXPECT_EQ(TOptions::Load(), TOptions{});
    ASSERT_TRUE(changed.Save());
    EXPECT_EQ(TOptions::Load(), changed);
    // The five that were once forgotten at every restart, and the highlight of the console's
    // own connection, which nothing used to read back.
    const TOptions back = TOptions::Load();
    // These look at the fields themselves, so they hold even if the comparison of two TOptions
    // should leave one of them out.
    EXPECT_EQ(back.clHigh2, 0x040506u);
    EXPECT_EQ(back.clChart, 0x0A0B0Cu);
    EXPECT_EQ(back.clrHidden, 0x0D0E0Fu);
    EXPECT_EQ(back.clrCompressed, 0x131415u);
    EXPECT_TRUE(back.cb_ShowNSS);
    EXPECT_FALSE(back.CB_HighlighCurrentConn);
}

TEST_F(OptionsStore, ValuesAreNamedAfterTheControls)
{
    // Saving plain defaults must still write every value, since the list below is compared with
    // what the store then contains.
    ASSERT_TRUE(TOptions{}.Save());
    // These names are the stored format: renaming one would make Load miss the value in an
    // existing store. A group of radio buttons is stored as one value per button, so
    // NDSPresentation appears as rb_NDSTree and rb_NDSExplorer, and RemoteConsole as three names.
    const QStringList expected = {"CanonicBox",
                                  "ShowTips",
                                  "clActiveStatus",
                                  "ShowUnlicConns",
                                  "CB_AllowMultipleNodes",
                                  "CB_ShowLongFileNames",
                                  "ShowNotLogged",
                                  "ShowAddresses",
                                  "clCurrConn",
                                  "CB_HighlighCurrentConn",
                                  "UpdateChartTime",
                                  "HighlightUtilization",
                                  "speHigh1",
                                  "clHigh1",
                                  "speHigh2",
                                  "clHigh2",
                                  "clOther",
                                  "clChart",
                                  "CB_AllowNDSMultiSelect",
                                  "rb_NDSTree",
                                  "rb_NDSExplorer",
                                  "cb_ExplorerMenus",
                                  "ShowExeFileIcons",
                                  "CB_UseExternalEditor",
                                  "ExternalEditor",
                                  "CB_UseExternalViewer",
                                  "ExternalViewer",
                                  "cb_ShowNSS",
                                  "cb_RestoreCreatorOnSalvage",
                                  "SaveResultsAsUNCCB",
                                  "MarkHidden",
                                  "clrHidden",
                                  "HighlightReadOnly",
                                  "clrReadOnly",
                                  "HighlightCompressed",
                                  "clrCompressed",
                                  "HighlightMigrated",
                                  "clrMigrated",
                                  "RP_LocalDisk",
                                  "rb_PELTO",
                                  "rb_RCONSOLE",
                                  "rb_RCONJ",
                                  "RP_ScanOpen",
                                  "RP_ScanActive",
                                  "RP_DirStats",
                                  "RP_DirScan",
                                  "RP_SearchFiles",
                                  "RP_PurgeFiles",
                                  "RP_DeleteFiles",
                                  "RP_SetProperties"};
    QStringList names = Section().key().valueNames();
    // Both lists are sorted because the order in which the store lists its values is of no
    // interest. Comparing whole lists catches a surplus name as well as a lacking one.
    names.sort();
    QStringList sortedExpected = expected;
    sortedExpected.sort();
    EXPECT_EQ(names, sortedExpected);
}

TEST_F(OptionsStore, ANewInstallationWritesTheFormValues)
{
    ASSERT_TRUE(TOptions{}.Save());
    struct Case
    {
        // The name as stored, not the field of TOptions: the radio buttons have no field of their
        // own.
        const char *name;
        qint32 value;
    };
    // Colours as 0x00BBGGRR: blue is 0xFF0000, red 0x0000FF.
    const Case integers[] = {{"clActiveStatus", 0xFF0000},
                             {"clCurrConn", 0xFF0000},
                             {"clHigh1", 0x00FFFF},
                             {"clHigh2", 0x0000FF},
                             {"clOther", 0x00FF00},
                             {"clChart", 0x00FFFF},
                             {"clrHidden", 0x808080},
                             {"clrReadOnly", 0x008000},
                             {"clrCompressed", 0xFF0000},
                             {"clrMigrated", 0x0000FF},
                             {"speHigh1", 50},
                             {"speHigh2", 75},
                             {"UpdateChartTime", 1},
                             {"cb_ShowNSS", 0},
                             {"HighlightReadOnly", 0},
                             {"HighlightCompressed", 1},
                             {"CB_HighlighCurrentConn", 1},
                             {"rb_NDSTree", 0},
                             {"rb_NDSExplorer", 1},
                             {"rb_PELTO", 1},
                             {"rb_RCONSOLE", 0},
                             {"rb_RCONJ", 0}};
    // The fallback of -1 equals none of the expected numbers, so a value that was never written
    // cannot pass as one that was, not even where 0 is expected.
    for (const Case &c : integers)
        EXPECT_EQ(Section().readInteger(QString::fromLatin1(c.name), -1), c.value) << c.name;
    // An empty program's name stands for the desktop's default application; the value is
    // text all the same.
    for (const char *name : {"ExternalEditor", "ExternalViewer"}) {
        // The type is checked apart from the text, because an empty string is easily confused with
        // a value that is absent or of another type.
        EXPECT_EQ(Section().key().valueType(QString::fromLatin1(name)),
                  platform::RegValueType::String)
            << name;
        // The fallback "unread" would come back if the value were absent, so an empty result shows
        // that an empty text was really stored.
        EXPECT_EQ(Section().readString(QString::fromLatin1(name), QStringLiteral("unread")),
                  QString())
            << name;
    }
}

TEST_F(OptionsStore, AWindowsEditorOfAnOlderStoreReadsAsTheDesktopsDefault)
{
    // Each pair is the stored text and what Load makes of it. Case, a missing ".exe" and a Windows
    // path with either kind of slash make no difference to the match. The file name alone does not
    // decide, though: "/usr/local/bin/notepad" is a path of this system and is kept, while the
    // bare "notepad" is replaced.
    const std::pair<const char *, const char *> cases[] = {
        {"Notepad.exe", ""},
        {"NOTEPAD.EXE", ""},
        {"notepad", ""},
        {"C:\\WINDOWS\\notepad.exe", ""},
        {"c:/winnt/system32/Notepad.exe", ""},
        {"/usr/bin/kate", "/usr/bin/kate"},
        // Programs of this system that only look alike stay as they are.
        {"notepadqq", "notepadqq"},
        {"/usr/local/bin/notepad", "/usr/local/bin/notepad"},
        {"/opt/notepad/bin/editor", "/opt/notepad/bin/editor"},
        {"", ""},
    };
    for (const auto &[stored, read] : cases) {
        // Each pass overwrites the same two values, so the store needs no clearing between cases.
        platform::FormState section = Section();
        section.writeString(QStringLiteral("ExternalEditor"), QString::fromLatin1(stored));
        section.writeString(QStringLiteral("ExternalViewer"), QString::fromLatin1(stored));
        const TOptions options = TOptions::Load();
        // Editor and viewer are given the same text because both must follow the same rule.
        EXPECT_EQ(options.ExternalEditor.toStdString(), read) << stored;
        EXPECT_EQ(options.ExternalViewer.toStdString(), read) << stored;
    }
}

TEST_F(OptionsStore, UnusableValuesReadAsTheirDefaultsOrInsideTheirRange)
{
    struct Case
    {
        const char *what;
        // Plants the raw value in an otherwise empty section, past any check that Save might make.
        std::function<void(platform::FormState &)> write;
        // Judges the options loaded afterwards; it looks only at the field the case is about.
        std::function<bool(const TOptions &)> holds;
    };
    // Builds the writer for a single number. The inner lambda copies the pointer to the name, not
    // the characters, which is enough for the string literals passed below.
    const auto integer = [](const char *name, qint32 value) {
        return [=](platform::FormState &s) { s.writeInteger(QString::fromLatin1(name), value); };
    };
    // Two kinds of repair are expected. Numbers with a range move to its nearer end: a chart time
    // of 0 becomes 1 and 40 becomes 15, and the thresholds stay within 1 to 99. Values with no
    // sensible nearest one take the default: 0x80000005 is negative as a qint32, so the colour
    // becomes clLime, and a text stored for a check box is ignored.
    const Case cases[] = {
        {"negative colour", integer("clHigh1", -5),
         [](const TOptions &o) { return o.clHigh1 == console::clYellow; }},
        {"system colour", integer("clOther", qint32(0x80000005u)),
         [](const TOptions &o) { return o.clOther == console::clLime; }},
        {"text where a check state belongs",
         [](platform::FormState &s) { s.writeString(QStringLiteral("CanonicBox"), "no"); },
         [](const TOptions &o) { return o.CanonicBox; }},
        {"chart time 0", integer("UpdateChartTime", 0),
         [](const TOptions &o) { return o.UpdateChartTime == 1; }},
        {"chart time 40", integer("UpdateChartTime", 40),
         [](const TOptions &o) { return o.UpdateChartTime == 15; }},
        {"threshold 0", integer("speHigh1", 0), [](const TOptions &o) { return o.speHigh1 == 1; }},
        {"threshold 100", integer("speHigh2", 100),
         [](const TOptions &o) { return o.speHigh2 == 99; }},
        {"two radio buttons checked",
         [](platform::FormState &s) {
             // With both buttons set the tree wins. A new installation has the explorer, so this
             // result cannot come from simply falling back to the default.
             s.writeBool(QStringLiteral("rb_NDSTree"), true);
             s.writeBool(QStringLiteral("rb_NDSExplorer"), true);
         },
         [](const TOptions &o) {
             return o.NDSPresentation == console::TNDSPresentation::SingleTree;
         }},
        {"no radio button checked",
         [](platform::FormState &s) {
             // All three are written as false, which differs from an empty section: the buttons
             // are present, yet none is chosen, and the result is again the default, Pelto.
             for (const char *name : {"rb_PELTO", "rb_RCONSOLE", "rb_RCONJ"})
                 s.writeBool(QString::fromLatin1(name), false);
         },
         [](const TOptions &o) { return o.RemoteConsole == console::TRemoteConsole::Pelto; }},
        {"the last radio button", integer("rb_RCONSOLE", 1),
         [](const TOptions &o) { return o.RemoteConsole == console::TRemoteConsole::Rconsole; }},
        // As the dialog shows such a store: the box ticked last clears the other.
        {"read-only and compressed both highlighted",
         [](platform::FormState &s) {
             // Loading must never leave both highlights on. Compressed is kept and read-only is
             // cleared, whatever the order of these writes.
             s.writeBool(QStringLiteral("HighlightReadOnly"), true);
             s.writeBool(QStringLiteral("HighlightCompressed"), true);
         },
         [](const TOptions &o) { return !o.HighlightReadOnly && o.HighlightCompressed; }},
    };
    for (const Case &c : cases) {
        // Removes what the case before wrote. Without this the planted values would pile up, and a
        // result could depend on the order of the cases.
        platform::RegKey(platform::Hive::CurrentUser, platform::programKeyPath())
            .deleteKey(console::OptionsSection());
        // Taken after the deletion, so that the case writes into a new section.
        platform::FormState section = Section();
        c.write(section);
        EXPECT_TRUE(c.holds(TOptions::Load())) << c.what;
    }
}

TEST(CategoryTree, PagesHangUnderTheLastPageOfTheLevelAbove)
{
    struct Case
    {
        // The level of each page in display order, 0 being the top.
        QList<int> tags;
        // For each page the index of its parent in the same list, or -1 for a page without one.
        QList<int> parents;
    };
    // In {0, 1, 2, 2, 1, 2} the pages 2 and 3 hang under page 1, the latest of level 1. Page 4 is
    // of level 1 itself and goes under page 0, after which page 5 hangs under page 4. Where the
    // level directly above is lacking, the nearest higher page is taken: in {1, 0, 2} the last
    // page goes under page 1. A lone level-2 page has no parent, and an empty list gives an empty
    // result.
    const Case cases[] = {
        // The options dialog's own pages.
        {{0, 1, 1, 1, 0, 1, 0, 1, 1, 1}, {-1, 0, 0, 0, -1, 4, -1, 6, 6, 6}},
        {{0, 1, 2, 2, 1, 2}, {-1, 0, 1, 1, 0, 4}},
        // A level-2 page after a new top-level one does not reach back into the group before.
        {{0, 1, 0, 2}, {-1, 0, -1, 2}},
        {{1, 0, 2}, {-1, -1, 1}},
        {{2}, {-1}},
        {{}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(console::CategoryParents(c.tags), c.parents) << ::testing::PrintToString(c.tags);
}

// --- Library option values -------------------------------------------------------------------

// One library value as a number, so that Booleans and the colour compare alike.
struct LibraryValue
{
    // Serves as the key in the snapshots, so it must be unique in the table; "clActiveStatus" is
    // also looked for by name, as the one value that is not 0 or 1.
    const char *name;
    // Changes one option and leaves the others alone, so that a changed snapshot can be traced to
    // it.
    std::function<void(TOptions &)> turnOn;
    // Asks the library at the time of the call rather than holding a value.
    std::function<quint32()> read;
};

// The two colours differ from each other and from the blue the library starts with, so applying
// either one is visible in a snapshot.
constexpr nw::TColor OnColor = 0x123456;
constexpr nw::TColor OffColor = 0x654321;

// The table behind all the snapshots. An option newly copied to the library needs an entry here,
// an "off" value in AllOff and the same reset in the test of the options the library does not
// keep; without the entry no snapshot would notice it.
const std::vector<LibraryValue> &CopiedValues()
{
    static const std::vector<LibraryValue> values = {
        {"clActiveStatus", [](TOptions &o) { o.clActiveStatus = OnColor; },
         [] { return quint32(nw::ActiveStatusColor()); }},
        {"cb_RestoreCreatorOnSalvage", [](TOptions &o) { o.cb_RestoreCreatorOnSalvage = true; },
         [] { return quint32(nw::RestoreCreatorOnSalvage()); }},
        {"cb_ShowNSS", [](TOptions &o) { o.cb_ShowNSS = true; },
         [] { return quint32(nw::ShowNSSAdmin()); }},
        {"CanonicBox", [](TOptions &o) { o.CanonicBox = true; },
         [] { return quint32(nw::CanonicBox()); }},
        {"ShowUnlicConns", [](TOptions &o) { o.ShowUnlicConns = true; },
         [] { return quint32(nw::ShowUnlicConns()); }},
        {"ShowNotLogged", [](TOptions &o) { o.ShowNotLogged = true; },
         [] { return quint32(nw::ShowNotLogged()); }},
        {"ShowAddresses", [](TOptions &o) { o.ShowAddresses = true; },
         [] { return quint32(nw::ShowAddresses()); }},
        {"CB_ShowLongFileNames", [](TOptions &o) { o.CB_ShowLongFileNames = true; },
         [] { return quint32(nw::CB_ShowLongFileNames()); }},
        {"RP_LocalDisk", [](TOptions &o) { o.RP_LocalDisk = true; },
         [] { return quint32(nw::RP_LocalDisk()); }},
        {"RP_DirStats", [](TOptions &o) { o.RP_DirStats = true; },
         [] { return quint32(nw::RP_DirStats()); }},
        {"RP_SearchFiles", [](TOptions &o) { o.RP_SearchFiles = true; },
         [] { return quint32(nw::RP_SearchFiles()); }},
        {"RP_ScanOpen", [](TOptions &o) { o.RP_ScanOpen = true; },
         [] { return quint32(nw::RP_ScanOpen()); }},
        {"RP_ScanActive", [](TOptions &o) { o.RP_ScanActive = true; },
         [] { return quint32(nw::RP_ScanActive()); }},
        {"RP_PurgeFiles", [](TOptions &o) { o.RP_PurgeFiles = true; },
         [] { return quint32(nw::RP_PurgeFiles()); }},
        {"RP_SetProperties", [](TOptions &o) { o.RP_SetProperties = true; },
         [] { return quint32(nw::RP_SetProperties()); }},
        {"RP_DeleteFiles", [](TOptions &o) { o.RP_DeleteFiles = true; },
         [] { return quint32(nw::RP_DeleteFiles()); }},
        {"RP_DirScan", [](TOptions &o) { o.RP_DirScan = true; },
         [] { return quint32(nw::RP_DirScan()); }},
        {"ShowExeFileIcons", [](TOptions &o) { o.ShowExeFileIcons = true; },
         [] { return quint32(nw::ShowExeFileIcons()); }},
    };
    return values;
}

// Returns copies, so a snapshot taken earlier stays as it was when more settings are applied.
// Comparing whole maps shows a change in any value, not only in the one expected.
std::map<std::string, quint32> LibrarySnapshot()
{
    std::map<std::string, quint32> snapshot;
    for (const LibraryValue &value : CopiedValues())
        snapshot[value.name] = value.read();
    return snapshot;
}

// Options that give every copied value its "off" state.
TOptions AllOff()
{
    // Starts from the defaults, where some of these options are already on, CanonicBox for one;
    // each copied option therefore has to be switched off explicitly. Options that are not copied
    // keep their defaults.
    TOptions o;
    o.clActiveStatus = OffColor;
    o.cb_RestoreCreatorOnSalvage = o.cb_ShowNSS = o.CanonicBox = o.ShowUnlicConns =
        o.ShowNotLogged = o.ShowAddresses = o.CB_ShowLongFileNames = o.RP_LocalDisk =
            o.RP_DirStats = o.RP_SearchFiles = o.RP_ScanOpen = o.RP_ScanActive = o.RP_PurgeFiles =
                o.RP_SetProperties = o.RP_DeleteFiles = o.RP_DirScan = o.ShowExeFileIcons = false;
    return o;
}

// The library's values are the process's: each test leaves them as it found them.
class LibraryOptions : public ::testing::Test
{
protected:
    // Made before the test body runs and destroyed after it, also when an assertion ends the test
    // early.
    console::testing::TLibraryOptionsKept kept;
};

TEST_F(LibraryOptions, BeforeTheOptionsAreAppliedTheLibraryRoutesToTheAgent)
{
    // The library's own starting values, which are not the defaults of TOptions: CanonicBox is off
    // here but on in new options, and cb_ShowNSS is the other way round. The test must see them
    // before any ApplySettings has left its mark, which is why the tests of this fixture restore
    // what they change.
    const std::map<std::string, quint32> start = {{"clActiveStatus", console::clBlue},
                                                  {"cb_RestoreCreatorOnSalvage", 1},
                                                  {"cb_ShowNSS", 1},
                                                  {"CanonicBox", 0},
                                                  {"ShowUnlicConns", 0},
                                                  {"ShowNotLogged", 0},
                                                  {"ShowAddresses", 0},
                                                  {"CB_ShowLongFileNames", 1},
                                                  {"RP_LocalDisk", 1},
                                                  {"RP_DirStats", 1},
                                                  {"RP_SearchFiles", 1},
                                                  {"RP_ScanOpen", 1},
                                                  {"RP_ScanActive", 1},
                                                  {"RP_PurgeFiles", 1},
                                                  {"RP_SetProperties", 1},
                                                  {"RP_DeleteFiles", 1},
                                                  {"RP_DirScan", 1},
                                                  {"ShowExeFileIcons", 0}};
    EXPECT_EQ(LibrarySnapshot(), start);
}

TEST_F(LibraryOptions, EachOptionReachesItsOwnLibraryValueOnly)
{
    console::ApplySettings(AllOff());
    const std::map<std::string, quint32> off = LibrarySnapshot();
    // Checks the baseline itself. If a value could not be switched off, the comparisons below
    // would start from a wrong state.
    for (const auto &[name, value] : off)
        EXPECT_EQ(value, name == "clActiveStatus" ? OffColor : 0u) << name;

    // Each pass applies a full set with one option on, which also switches off the option of the
    // pass before. An option that is not copied leaves its entry at "off", and one wired to
    // another's value changes the wrong entry; either makes the maps differ.
    for (const LibraryValue &value : CopiedValues()) {
        TOptions options = AllOff();
        value.turnOn(options);
        console::ApplySettings(options);
        std::map<std::string, quint32> expected = off;
        // The name is turned into a std::string because comparing two C strings with == would
        // compare pointers.
        expected[value.name] = std::string(value.name) == "clActiveStatus" ? OnColor : 1u;
        EXPECT_EQ(LibrarySnapshot(), expected) << value.name;
    }
}

TEST_F(LibraryOptions, OptionsTheLibraryDoesNotKeepChangeNothingThere)
{
    console::ApplySettings(AllOff());
    const std::map<std::string, quint32> off = LibrarySnapshot();
    // Every option changed, then the copied ones put back to "off".
    TOptions others = EveryOptionChanged();
    // The colour has no natural "off", so it is taken from the same options that produced the
    // baseline.
    const TOptions allOff = AllOff();
    others.clActiveStatus = allOff.clActiveStatus;
    others.cb_RestoreCreatorOnSalvage = others.cb_ShowNSS = others.CanonicBox =
        others.ShowUnlicConns = others.ShowNotLogged = others.ShowAddresses =
            others.CB_ShowLongFileNames = others.RP_LocalDisk = others.RP_DirStats =
                others.RP_SearchFiles = others.RP_ScanOpen = others.RP_ScanActive =
                    others.RP_PurgeFiles = others.RP_SetProperties = others.RP_DeleteFiles =
                        others.RP_DirScan = others.ShowExeFileIcons = false;
    // What still differs from AllOff now is outside the table, such as the chart colours, the
    // thresholds and the remote console, so the snapshot must not move.
    console::ApplySettings(others);
    EXPECT_EQ(LibrarySnapshot(), off);
}

TEST_F(LibraryOptions, TheMainWindowLearnsWhetherTreesExpandOneNodeAtATime)
{
    // The two settings are opposites: allowing several open nodes means that trees do not expand
    // singly.
    const std::pair<bool, bool> cases[] = {{false, true}, {true, false}};
    for (const auto &[allowMultiple, singleExpand] : cases) {
        TOptions options;
        options.CB_AllowMultipleNodes = allowMultiple;
        int calls = 0;
        // Starts as the wrong answer, so a callback that is never run cannot pass by luck.
        bool told = !singleExpand;
        // The callback is an optional second argument, left out by the other tests. It must run
        // before ApplySettings returns, as its results are checked straight afterwards.
        console::ApplySettings(options, [&](bool single) {
            ++calls;
            told = single;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(told, singleExpand) << "allow multiple " << allowMultiple;
    }
}

} // namespace

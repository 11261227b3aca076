// The SET parameter model: values decoded and taken per type, written with the setter that suits
// them, descriptions and help texts parsed, the scans over a scripted server (hidden
// parameters, categories, both ends of a scan and a server that never ends one), and the
// stored SET command file.

#include "LibraryWorld.h"
#include "StandInClient.h"
#include "nw/uSetCmd.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/ServerManagement.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>
#include <QtCore/QtEndian>
#include <optional>

using namespace nw;

namespace {

// Four bytes, lowest first, whatever the byte order of the machine that runs the test: 500 becomes
// F4 01 00 00.
QByteArray Raw32(std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// Returns the locale that was in force, which lets ScopedSet use it as a setter and put the old
// one back.
QLocale SetDefaultLocale(const QLocale &locale)
{
    const QLocale previous;
    QLocale::setDefault(locale);
    return previous;
}

TEST(SetNameKey, UpperCaseWithoutBlanksOrControlCharactersAtTheEnds)
{
    // Spaces go everywhere, but control characters go only at the ends: the tab inside the fourth
    // name stays in its key. The space after \x01 also ends the escape, since the B of Bindery
    // would be read as another hex digit.
    const struct
    {
        const char *name;
        const char *key;
    } cases[] = {
        {"Maximum Packet Receive Buffers", "MAXIMUMPACKETRECEIVEBUFFERS"},
        {" \t\x01 Bindery  Context\r\n", "BINDERYCONTEXT"},
        {"currentServerTime", "CURRENTSERVERTIME"},
        {"a\tb c", "A\tBC"},
        {"  ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SetNameKey(QString::fromLatin1(c.name)), QString::fromLatin1(c.key)) << c.name;
}

// A raw value from the server as the parameter shows it, per type.
TEST(SetCmdDecode, ValueTextAndIntegerPerType)
{
    // Text and Value can differ. Numbers show unsigned while Value is signed: 3000000000 -
    // 4294967296 = -1294967296. Blocks hold 512 bytes, so 0x00800000 of them show 4294967296,
    // which no longer fits 32 bits. Ticks run at about 18.2 a second, so 364 show 20 Sec. A string
    // ends at its first zero byte, and its Value is its first four bytes, lowest first: E, S, T, 5
    // make 0x35545345.
    const struct
    {
        std::uint8_t type;
        QByteArray raw;
        const char *text;
        std::int32_t value;
    } cases[] = {
        {nwc::SetTypeNumber, Raw32(500), "500", 500},
        {nwc::SetTypeNumber, Raw32(0xFFFFFFFF), "4294967295", -1},
        {nwc::SetTypeNumber, Raw32(3000000000u), "3000000000", -1294967296},
        {nwc::SetTypeOnOff, QByteArray("\x01", 1), "ON", 1},
        {nwc::SetTypeOnOff, QByteArray("\x00", 1), "OFF", 0},
        {nwc::SetTypeTrigger, QByteArray("\x05\x07", 2), "ON", 5},
        {nwc::SetTypeTicks, Raw32(364), "20 Sec ", 364},
        {nwc::SetTypeTicks, Raw32(0), "0", 0},
        {nwc::SetTypeBlocks, Raw32(8), "4096", 8},
        {nwc::SetTypeBlocks, Raw32(0x00800000), "4294967296", 0x00800000},
        {nwc::SetTypeTime, Raw32(3600), "0 Days 1 Hours 0 Min 0 Sec ", 3600},
        {nwc::SetTypeTime, Raw32(30), "0 Days 0 Hours 0 Min 30 Sec ", 30},
        {nwc::SetTypeTime, Raw32(86400 + 3600 + 60 + 1), "1 Days 1 Hours 1 Min 1 Sec ", 90061},
        {nwc::SetTypeString, QByteArray("EST5EDT\0xx", 10), "EST5EDT", 0x35545345},
        {nwc::SetTypeString, QByteArray("\0", 1), "", 0},
        {7, Raw32(12), "", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " " + c.text);
        // Raw data may be shorter than four bytes, as for the switches. An unknown type such as 7
        // keeps its integer but shows no text.
        TSetCmd cmd("Some Parameter", c.raw, 0, c.type);
        EXPECT_EQ(cmd.ValueText, QString::fromLatin1(c.text));
        EXPECT_EQ(cmd.Value, c.value);
        EXPECT_EQ(cmd.Name, "Some Parameter");
        // The copy is a separate object that has to carry the text, the integer and the type,
        // since it outlives the list it was taken from elsewhere.
        const std::unique_ptr<TSetCmd> copy = TSetCmd::CreateCopy(cmd);
        EXPECT_EQ(copy->ValueText, cmd.ValueText);
        EXPECT_EQ(copy->Value, cmd.Value);
        EXPECT_EQ(copy->ParamType, cmd.ParamType);
    }
}

// An edited text taken per type; a text that cannot be taken raises and changes nothing.
TEST(SetCmdEdit, TextsTakenOrRefusedPerType)
{
    // Bytes must divide into whole 512-byte blocks: 65536 gives 128, while 4000 is refused. A
    // switch text is put in upper case and counts as on for ON alone, so YES is taken with the
    // value 0. Numbers may use the full 32 bits, signed or unsigned, and 4294967296 is one too
    // many. An interval needs a unit unless it is 0.
    const struct
    {
        std::uint8_t type;
        std::uint32_t raw;
        const char *typed;
        // Also the text expected afterwards, which keeps typed blanks for numbers but is upper
        // case for switches.
        std::optional<const char *> text; // none: refused
        std::int32_t value;
    } cases[] = {
        {nwc::SetTypeNumber, 5, " 42 ", " 42 ", 42},
        {nwc::SetTypeNumber, 5, "-3", "-3", -3},
        {nwc::SetTypeNumber, 5, "4x", std::nullopt, 5},
        {nwc::SetTypeNumber, 5, "4294967295", "4294967295", -1},
        {nwc::SetTypeNumber, 5, "4294967296", std::nullopt, 5},
        // The typed number is in bytes, as the parameter shows it; the server counts blocks.
        {nwc::SetTypeBlocks, 8, "4096", "4096", 8},
        {nwc::SetTypeBlocks, 8, "65536", "65536", 128},
        {nwc::SetTypeBlocks, 8, "4000", std::nullopt, 8},
        {nwc::SetTypeBlocks, 8, "lots", std::nullopt, 8},
        {nwc::SetTypeOnOff, 0, "on", "ON", 1},
        {nwc::SetTypeOnOff, 1, "yes", "YES", 0},
        {nwc::SetTypeTrigger, 0, "On", "ON", 1},
        {nwc::SetTypeString, 0, "EST5EDT", "EST5EDT", 0},
        // Intervals are taken as texts; the value follows when written.
        {nwc::SetTypeTicks, 18, "2 min 30 sec", "2 min 30 sec", 18},
        {nwc::SetTypeTicks, 18, "0", "0", 18},
        {nwc::SetTypeTicks, 18, "30", std::nullopt, 18},
        {nwc::SetTypeTicks, 18, "x Min", std::nullopt, 18},
        {nwc::SetTypeTime, 60, "0 Days 2 Hours 0 Min 0 Sec", "0 Days 2 Hours 0 Min 0 Sec", 60},
        {nwc::SetTypeTime, 60, "7200", std::nullopt, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " '" + c.typed + "'");
        // The starting value in the form its type has on the server: a zero-ended text, a single
        // byte for a switch, four bytes for the rest.
        const QByteArray raw = c.type == nwc::SetTypeString ? QByteArray("UTC\0", 4)
                               : c.type == nwc::SetTypeOnOff || c.type == nwc::SetTypeTrigger
                                   ? QByteArray(1, char(c.raw))
                                   : Raw32(c.raw);
        TSetCmd cmd("P", raw, 0, c.type);
        const QString before = cmd.ValueText;
        if (c.text) {
            cmd.SetValueText(QString::fromLatin1(c.typed));
            EXPECT_EQ(cmd.ValueText, QString::fromLatin1(*c.text));
        } else {
            // A refused text must leave the parameter whole: the text is compared here and the
            // integer below, where the expected value equals the starting one.
            EXPECT_THROW(cmd.SetValueText(QString::fromLatin1(c.typed)), EConvertError);
            EXPECT_EQ(cmd.ValueText, before);
        }
        // The table gives strings no meaningful integer, so theirs is not compared.
        if (c.type != nwc::SetTypeString) {
            EXPECT_EQ(cmd.Value, c.value);
        }
    }
}

// The description of a parameter from its help lines.
TEST(SetDesc, LimitsChoicesAndStartupFromHelpLines)
{
    // Interval limits are converted to ticks and rounded: 0.1 Sec is about 1.82 and gives 2, and
    // 20 Sec gives 364. HasLimits says that a limits line was recognised, which does not mean that
    // both bounds are other than 0. Choices lose the brackets and punctuation around them but keep
    // a comma within the text, and a single one is not offered as a list.
    const struct
    {
        const char *what;
        QStringList lines;
        bool hasLimits;
        std::int32_t min, max;
        bool startup;
        QStringList choices;
    } cases[] = {
        {"integer limits", {"Buffers kept.", " Limits: 10 to 100"}, true, 10, 100, false, {}},
        {"interval limits", {"Limits: 0.1 Sec to 20 Sec"}, true, 2, 364, false, {}},
        {"a bound past 32 bits reads as 0", {"Limits: 0 to 4294967295"}, true, 0, 0, false, {}},
        {"the singular Hour is no unit", {"Limits: 1 to 1 Hour"}, true, 0, 0, false, {}},
        {"unreadable bounds", {"Limits: few to x Min"}, false, 0, 0, false, {}},
        {"no second bound", {"Limits: 10 or more"}, false, 0, 0, false, {}},
        {"case-sensitive marker", {"limits: 1 to 2"}, false, 0, 0, false, {}},
        {"startup", {"Something.", "(also settable in STARTUP.NCF)"}, false, 0, 0, true, {}},
        {"choices cleaned",
         {"Values:", " (0 = don't replicate them;", "1 = replicate them)", "2 = on the WAN.",
          "3 = same as 2, but not to the WAN links,"},
         false,
         0,
         0,
         false,
         {"0 = don't replicate them", "1 = replicate them", "2 = on the WAN",
          "3 = same as 2, but not to the WAN links"}},
        {"one choice is no list", {"Default = 5."}, false, 0, 0, false, {}},
        {"no help", {}, false, 0, 0, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const TSetDesc desc = TSetDesc::FromLines(c.lines);
        // The help lines are kept as given, with their blanks and brackets, while the limits and
        // choices are cleaned copies.
        EXPECT_EQ(desc.Lines, c.lines);
        EXPECT_EQ(desc.HasLimits, c.hasLimits);
        EXPECT_EQ(desc.MinValue, c.min);
        EXPECT_EQ(desc.MaxValue, c.max);
        EXPECT_EQ(desc.StartupSettable, c.startup);
        EXPECT_EQ(desc.Choices, c.choices);
    }
    // A lookup returns the whole choice with its value and text. A value without a choice, or an
    // empty one, gives an empty text and no error.
    const TSetDesc desc = TSetDesc::FromLines({"0 = none", "1 = one", "10 = ten"});
    EXPECT_EQ(desc.GetChoiceText("1"), "1 = one");
    EXPECT_EQ(desc.GetChoiceText("10"), "10 = ten");
    EXPECT_EQ(desc.GetChoiceText("2"), "");
    EXPECT_EQ(desc.GetChoiceText(""), "");
    // A longer value that begins with the value's text, listed first, is another choice.
    const TSetDesc tenFirst = TSetDesc::FromLines({"10 = ten", "1 = one", "0 = none"});
    EXPECT_EQ(tenFirst.GetChoiceText("1"), "1 = one");
    EXPECT_EQ(tenFirst.GetChoiceText("10"), "10 = ten");
    EXPECT_EQ(tenFirst.GetChoiceText("0"), "0 = none");
}

TEST(SetHelpTexts, EntriesHeadingsAndTheLastEntry)
{
    // Lines end with "\n" or a zero byte, a CR before either dropped.
    static const char text[] = "  a help line before any entry\n"
                               ".Communications\n"
                               "Maximum Packet Receive Buffers\n"
                               "  Buffers the server may hold.  \r\n"
                               "\n"
                               "\t Limits: 50 to 4000\n"
                               "maximum packet receive  buffers\n"
                               "  a second entry of the same key\n"
                               ".Memory\n"
                               "  a help line after a heading\0"
                               "No Help\0"
                               "connBeingAbortedCount\n"
                               "  Connections being aborted.";
    // A line that starts with a blank or tab is help for the open entry, one with a leading point
    // is a heading that closes it, and other text opens a new entry. An empty line does not close
    // an entry, so the Limits line still belongs to the first.
    THelpList list;
    // The length is passed because the text holds zero bytes, where a plain C string would end.
    // The one subtracted is the zero that closes the array.
    list.Parse(QByteArray(text, sizeof(text) - 1));
    // Keys come out sorted and not in the order of the text. The heading names are not among them.
    EXPECT_EQ(list.Keys(),
              (QStringList{"CONNBEINGABORTEDCOUNT", "MAXIMUMPACKETRECEIVEBUFFERS", "NOHELP"}));
    QStringList lines;
    EXPECT_TRUE(list.GetLines(" MAXIMUM packet receive buffers", lines));
    // The second entry with the same key neither replaces nor extends the first. Blanks and the CR
    // at the ends of the lines are gone.
    EXPECT_EQ(lines, (QStringList{"Buffers the server may hold.", "Limits: 50 to 4000"}));
    // An entry without help lines still counts as found, so callers must tell an empty result from
    // a missing one by the return value.
    EXPECT_TRUE(list.GetLines("No Help", lines));
    EXPECT_TRUE(lines.isEmpty());
    // The entry still open when the data ends is kept.
    EXPECT_TRUE(list.GetLines("connBeingAbortedCount", lines));
    EXPECT_EQ(lines, QStringList{"Connections being aborted."});
    // A failed lookup empties the list too, so that no lines of an earlier parameter are shown for
    // the wrong one.
    lines = QStringList{"stale"};
    EXPECT_FALSE(list.GetLines("Unknown", lines));
    EXPECT_TRUE(lines.isEmpty());

    THelpList missing;
    // A resource that is not there leaves the list empty and raises nothing.
    ParseHelpResource(missing, QStringLiteral(":/nw/help/NoSuchHelp.txt"));
    EXPECT_EQ(missing.Count(), 0);
}

// A scripted server: four categories and parameters of every type, two of them hidden, one of
// a type the console does not know.
struct TScriptedParameter
{
    const char *name;
    std::uint32_t type;
    // Position in ScriptCategories, so 1 is Memory and 2 is Time.
    std::uint32_t category;
    std::uint32_t flags;
    QByteArray raw;
};

// Not in alphabetical order, so that the server's order and the sorted one differ. Empty has no
// parameter, to show a category with nothing to list.
const QStringList ScriptCategories = {"Communications", "Memory", "Time", "Empty"};

const std::vector<TScriptedParameter> &ScriptParameters()
{
    // The position in this list is the sequence number the script answers to. Of the nine entries
    // two are hidden, each by a different flag, which leaves the seven the tests expect.
    static const std::vector<TScriptedParameter> parameters = {
        {"Maximum Packet Receive Buffers", nwc::SetTypeNumber, 0, 0, Raw32(500)},
        {"Server Secret", nwc::SetTypeNumber, 0, nwc::SetFlagHidden, Raw32(1)},
        {"Enable Packet Burst", nwc::SetTypeOnOff, 0, 0, QByteArray("\x01", 1)},
        {"Cache Block Size", nwc::SetTypeBlocks, 1, nwc::SetFlagStartupOnly, Raw32(8)},
        {"Internal Counter", nwc::SetTypeBlocks, 1, nwc::SetFlagHidden2, Raw32(2)},
        {"Idle Purge Interval", nwc::SetTypeTime, 1, 0, Raw32(3600)},
        {"Time Zone", nwc::SetTypeString, 2, 0, QByteArray("EST5EDT\0", 8)},
        {"Odd Kind", 9, 2, 0, Raw32(3)},
        {"Synchronization Delay", nwc::SetTypeTicks, 2, 0, Raw32(364)},
    };
    return parameters;
}

// The next sequence number a scripted answer gives.
enum class TScriptEnd { Failure, NextZero };

class SetScanTest : public LibraryTest
{
protected:
    SetScanTest()
    {
        world.server("FS1", 5, 0);
        fs1 = world.attach("FS1");
        Script(server);
    }

    static void Script(StandInClient &Server, TScriptEnd End = TScriptEnd::Failure)
    {
        Server.setCategories = [](std::uint32_t sequence, nwc::SetCategoryInfo &info) {
            // Asking past the last entry is answered with a failure, which is the ordinary end of
            // a scan and not an error for the caller.
            if (sequence >= std::uint32_t(ScriptCategories.size()))
                return nwc::cc::NoMoreOrHardware;
            info.numberOfCategories = std::uint32_t(ScriptCategories.size());
            info.nextSequence = sequence + 1;
            info.name = ScriptCategories.at(sequence).toLatin1();
            return nwc::cc::Success;
        };
        Server.setParameters = [End](std::uint32_t sequence, nwc::SetParameterInfo &info) {
            const auto &all = ScriptParameters();
            if (sequence >= all.size())
                return nwc::cc::NoMoreOrHardware;
            const TScriptedParameter &p = all.at(sequence);
            info.numberOfParameters = std::uint32_t(all.size());
            // With NextZero the ninth answer, for sequence 8, gives 0 instead of 9, so the scan
            // ends without a failing call.
            info.nextSequence =
                End == TScriptEnd::NextZero && sequence + 1 == all.size() ? 0 : sequence + 1;
            info.type = p.type;
            info.category = p.category;
            info.flags = p.flags;
            info.name = p.name;
            info.rawValue = p.raw;
            return nwc::cc::Success;
        };
    }

    static QStringList Lines(const TCmdList &List) { return List.Lines(); }

    nwc::ConnRef fs1 = 0;
    StandInClient server{world.client(), 1000};
    ClientInterfaceScope standIn{server};
};

TEST_F(SetScanTest, CategoriesInTheServersOrderOrSorted)
{
    // The categories are appended to what the list holds, unlike ReadSetCommands, which empties
    // its list first.
    QStringList names{"kept"};
    ReadSetCategories(fs1, names);
    EXPECT_EQ(names, QStringList({"kept"}) + ScriptCategories);
    // The answer whose next sequence equals the count is the last asked for.
    EXPECT_EQ(server.answered(), ScriptCategories.size());
    // The flag asks for sorted names, which moves Empty from the last place to the second.
    EXPECT_EQ(GetSetCategories(fs1, true),
              (QStringList{"Communications", "Empty", "Memory", "Time"}));
    names = {"kept"};
    // Without a connection nothing is read and the list stays as it is.
    ReadSetCategories(0, names);
    EXPECT_EQ(names, QStringList{"kept"});
}

TEST_F(SetScanTest, ParametersOfACategoryWithoutTheHiddenOnes)
{
    // A category has to match in its exact case, so MEMORY finds nothing, while an empty name
    // stands for all categories. Neither kind of hidden flag gets a parameter into a list.
    const struct
    {
        const char *category;
        QStringList names;
    } cases[] = {
        {"Communications", {"Maximum Packet Receive Buffers", "Enable Packet Burst"}},
        {"Memory", {"Cache Block Size", "Idle Purge Interval"}},
        {"MEMORY", {}},
        {"Nowhere", {}},
        {"Empty", {}},
        {"",
         {"Maximum Packet Receive Buffers", "Enable Packet Burst", "Cache Block Size",
          "Idle Purge Interval", "Time Zone", "Odd Kind", "Synchronization Delay"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        TCmdList list;
        // An entry left from before must be gone after each read, even where the category is
        // unknown and nothing takes its place.
        list.Add("stale", std::make_unique<TSetCmd>("stale", Raw32(1), 0, 0));
        ReadSetCommands(fs1, QString::fromLatin1(c.category), list);
        EXPECT_EQ(Lines(list), c.names);
        for (int i = 0; i < list.Count(); ++i)
            EXPECT_EQ(list.Object(i)->Name, list.Line(i));
    }
    TCmdList untouched;
    untouched.Add("stale", std::make_unique<TSetCmd>("stale", Raw32(1), 0, 0));
    // Connection 0 returns before the list is emptied, so the old entry is still there.
    ReadSetCommands(0, "", untouched);
    EXPECT_EQ(Lines(untouched), QStringList{"stale"});
}

TEST_F(SetScanTest, CommandLinesLeaveOutEmptyValues)
{
    TCmdList lines;
    // Odd Kind belongs to Time as well, but its type is unknown and its text empty, so it gets no
    // line. The blank at the end of the interval is kept here.
    GetSetCommandLines(fs1, "Time", lines);
    EXPECT_EQ(Lines(lines), (QStringList{"Time Zone=EST5EDT", "Synchronization Delay=20 Sec "}));
    TCmdList all;
    // The lines of all categories lose that trailing blank, so the same interval reads 20 Sec
    // without it.
    GetAllSetLines(fs1, all);
    EXPECT_EQ(Lines(all), (QStringList{"Maximum Packet Receive Buffers=500",
                                       "Enable Packet Burst=ON", "Cache Block Size=4096",
                                       "Idle Purge Interval=0 Days 1 Hours 0 Min 0 Sec",
                                       "Time Zone=EST5EDT", "Synchronization Delay=20 Sec"}));
    // The line shows bytes but its object keeps the server's unit: 4096 / 512 = 8 blocks.
    EXPECT_EQ(all.Object(2)->Value, 8);
}

TEST_F(SetScanTest, ASortedListFindsANameWhateverItsCase)
{
    // A sorted list compares names without regard to case, for lookups as well as for additions.
    TCmdList sorted(true);
    ReadSetCommands(fs1, "", sorted);
    EXPECT_EQ(Lines(sorted).first(3),
              (QStringList{"Cache Block Size", "Enable Packet Burst", "Idle Purge Interval"}));
    const int at = sorted.IndexOf("time zone");
    ASSERT_GE(at, 0);
    EXPECT_EQ(sorted.Object(at)->ValueText, "EST5EDT");
    // Adding a name that is there already returns the position of the old entry and drops the new
    // object, so the count and the stored value do not change.
    EXPECT_EQ(sorted.Add("TIME ZONE", std::make_unique<TSetCmd>("TIME ZONE", Raw32(0), 0, 5)), at);
    EXPECT_EQ(sorted.Count(), 7);
    EXPECT_EQ(sorted.Object(at)->ValueText, "EST5EDT");
}

// A scan ends with the server's failure, with a next sequence of 0, and on a server that would
// answer for ever: a next sequence that does not move on, or no end in sight.
TEST_F(SetScanTest, ScansEndEvenOnAServerThatNeverEndsThem)
{
    // Nine, hidden ones included: each is asked for and answered, and left out only afterwards.
    // Ending by failure takes a tenth call, ending by a next sequence of 0 does not.
    const int parameters = int(ScriptParameters().size());
    const struct
    {
        const char *server;
        std::function<void(StandInClient &)> script;
        int answers;
        int listed;
    } cases[] = {
        {"a failure past the last", [](StandInClient &s) { Script(s, TScriptEnd::Failure); },
         parameters + 1, 7},
        {"a next sequence of 0", [](StandInClient &s) { Script(s, TScriptEnd::NextZero); },
         parameters, 7},
        {"a next sequence past the count",
         [](StandInClient &s) {
             Script(s);
             // The capture copies the standard handler before it is replaced, so the new one can
             // call it and then change the count. Sequences 0 to 3 are answered: a next sequence
             // of 3 still equals the count and goes on, 4 is past it and ends the scan. Sequence 1
             // is hidden, which leaves three listed.
             s.setParameters = [inner = s.setParameters](std::uint32_t sequence,
                                                         nwc::SetParameterInfo &info) {
                 const nwc::Completion result = inner(sequence, info);
                 info.numberOfParameters = 3;
                 return result;
             };
         },
         4, 3},
        {"the same sequence again",
         [](StandInClient &s) {
             s.setParameters = [](std::uint32_t sequence, nwc::SetParameterInfo &info) {
                 info.numberOfParameters = 10;
                 // Sequence 0 leads to 1, and 1 leads to itself. Both answers are listed before
                 // the scan sees that it would not move on.
                 info.nextSequence = 1;
                 info.name = "P" + QByteArray::number(sequence);
                 info.rawValue = Raw32(1);
                 return nwc::cc::Success;
             };
         },
         2, 2},
        {"going back",
         [](StandInClient &s) {
             s.setParameters = [](std::uint32_t sequence, nwc::SetParameterInfo &info) {
                 info.numberOfParameters = 10;
                 // From 0 to 3 and then back to 1: a next sequence below the current one ends the
                 // scan just as an equal one does, with P0 and P3 listed.
                 info.nextSequence = sequence == 0 ? 3 : 1;
                 info.name = "P" + QByteArray::number(sequence);
                 info.rawValue = Raw32(1);
                 return nwc::cc::Success;
             };
         },
         2, 2},
        {"new parameters without end",
         [](StandInClient &s) {
             s.setParameters = [](std::uint32_t sequence, nwc::SetParameterInfo &info) {
                 // Neither the count nor the sequence brings an end here, so MaxSetScanSteps has
                 // to. All parameters share the name P and are all listed, since an unsorted list
                 // keeps equal names.
                 info.numberOfParameters = 0xFFFFFFFF;
                 info.nextSequence = sequence + 1;
                 info.name = "P";
                 info.rawValue = Raw32(1);
                 return nwc::cc::Success;
             };
         },
         MaxSetScanSteps, MaxSetScanSteps},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        // Allows twice the steps the library may take, so that a scan without its own limit shows
        // as a wrong count.
        StandInClient scripted(world.client(), 2 * MaxSetScanSteps);
        // The standard script goes in first, so that a case need only replace the handler it is
        // about.
        Script(scripted);
        c.script(scripted);
        ClientInterfaceScope scope(scripted);
        TCmdList list;
        ReadSetCommands(fs1, "", list);
        EXPECT_EQ(scripted.answered(), c.answers);
        EXPECT_EQ(list.Count(), c.listed);
    }

    StandInClient circling(world.client(), 1000);
    circling.setCategories = [](std::uint32_t sequence, nwc::SetCategoryInfo &info) {
        info.numberOfCategories = 5;
        info.nextSequence = 1;
        info.name = "C" + QByteArray::number(sequence);
        return nwc::cc::Success;
    };
    ClientInterfaceScope scope(circling);
    // The category scan has the same guard: sequence 1 names itself as the next, so C0 and C1 are
    // the whole list.
    EXPECT_EQ(GetSetCategories(fs1, false), (QStringList{"C0", "C1"}));
}

// Writing sends each type through its setter; a text that cannot be read sends nothing.
TEST_F(SetScanTest, WritesGoThroughTheSetterOfTheType)
{
    // One call as the server would receive it. The setter's name tells which of the two kinds was
    // used, and the field that kind does not use stays empty or 0.
    struct TSent
    {
        QByteArray setter, name, text;
        std::uint32_t value = 0;
    };
    std::vector<TSent> sent;
    // The handlers hold this by reference, so the later parts of the test can make the server
    // refuse without new handlers.
    nwc::Completion answer = nwc::cc::Success;
    server.setInteger = [&](const nwc::OemString &name, std::uint32_t value) {
        sent.push_back({"integer", name, {}, value});
        return answer;
    };
    server.setString = [&](const nwc::OemString &name, const nwc::OemString &value) {
        sent.push_back({"string", name, value, 0});
        return answer;
    };
    // The integer goes out in the server's unit: 8192 bytes as 16 blocks, 1 min 30.9 sec as 90
    // whole seconds, 2 min 30 sec as 150 * 18.2065, rounded to 2731 ticks. Switches go as strings,
    // a byte 1 for on and an empty string for off. After a successful write a tick text is
    // rewritten in the standard form, while a time text stays as typed.
    const struct
    {
        std::uint8_t type;
        QByteArray raw;
        const char *typed;
        const char *setter;
        QByteArray text;
        std::uint32_t value;
        const char *shownAfter;
    } cases[] = {
        {nwc::SetTypeNumber, Raw32(5), "40", "integer", {}, 40, "40"},
        {nwc::SetTypeBlocks, Raw32(8), "4096", "integer", {}, 8, "4096"},
        {nwc::SetTypeBlocks, Raw32(8), "8192", "integer", {}, 16, "8192"},
        {nwc::SetTypeTime,
         Raw32(90061),
         "0 Days 2 Hours 0 Min 0 Sec ",
         "integer",
         {},
         7200,
         "0 Days 2 Hours 0 Min 0 Sec "},
        {nwc::SetTypeTime, Raw32(1), "1 min 30.9 sec", "integer", {}, 90, "1 min 30.9 sec"},
        {nwc::SetTypeTicks, Raw32(18), "2 min 30 sec", "integer", {}, 2731, "2 Min 30 Sec "},
        {nwc::SetTypeOnOff, QByteArray(1, '\0'), "on", "string", QByteArray(1, '\x01'), 0, "ON"},
        {nwc::SetTypeOnOff, QByteArray(1, '\1'), "off", "string", QByteArray(), 0, "OFF"},
        {nwc::SetTypeTrigger, QByteArray(1, '\0'), "ON", "string", QByteArray(1, '\x01'), 0, "ON"},
        {nwc::SetTypeString, QByteArray("UTC", 4), "CET-1", "string", "CET-1", 0, "CET-1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("type ") + std::to_string(c.type) + " '" + c.typed + "'");
        sent.clear();
        TSetCmd cmd("Some Parameter", c.raw, 0, c.type);
        // For intervals this only stores the text. The number is worked out in WriteToServer, so a
        // wrong conversion would show in what was sent.
        cmd.SetValueText(QString::fromLatin1(c.typed));
        EXPECT_TRUE(cmd.WriteToServer(fs1));
        // Exactly one call, so no type is sent through both setters.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].setter, c.setter);
        EXPECT_EQ(sent[0].name, "Some Parameter");
        EXPECT_EQ(sent[0].text, c.text);
        EXPECT_EQ(sent[0].value, c.value);
        EXPECT_EQ(cmd.ValueText, QString::fromLatin1(c.shownAfter));
    }

    // A refused write answers False; a tick text keeps what was typed.
    answer = nwc::cc::InvalidParameter;
    sent.clear();
    TSetCmd ticks("Delay", Raw32(18), 0, nwc::SetTypeTicks);
    ticks.SetValueText("2 min 30 sec");
    // The value was converted and sent, as the count below shows, but the text takes its standard
    // form only after the server has accepted it.
    EXPECT_FALSE(ticks.WriteToServer(fs1));
    EXPECT_EQ(ticks.ValueText, "2 min 30 sec");
    EXPECT_EQ(sent.size(), 1u);

    // Nothing is sent for a text without units, a type unknown, or without a handle.
    answer = nwc::cc::Success;
    sent.clear();
    TSetCmd unitless("Delay", Raw32(18), 0, nwc::SetTypeTicks);
    // Set directly, because SetValueText would already refuse a text without a unit. The write has
    // to check the text again for itself.
    unitless.ValueText = "30";
    EXPECT_FALSE(unitless.WriteToServer(fs1));
    TSetCmd seconds("Idle", Raw32(18), 0, nwc::SetTypeTime);
    seconds.ValueText = "3600";
    EXPECT_FALSE(seconds.WriteToServer(fs1));
    // An unknown type has no setter that suits it, so the write fails before any call.
    TSetCmd odd("Odd", Raw32(1), 0, 7);
    EXPECT_FALSE(odd.WriteToServer(fs1));
    TSetCmd number("Count", Raw32(1), 0, nwc::SetTypeNumber);
    // The text and type are good here, so the missing connection is the one reason to fail.
    EXPECT_FALSE(number.WriteToServer(0));
    EXPECT_TRUE(sent.empty());
}

// The stored file as written for a fixed clock and locale, and its header alone without a
// handle.
TEST_F(SetScanTest, TheStoredCommandFile)
{
    // Clock and locale apply to the whole process. The two guards put them back when the test
    // ends, even if it stops at an ASSERT.
    ScopedSet clock(SetSetFileClock, [] {
        return QDateTime(QDate(2026, 12, 13), QTime(21, 5, 7), QTimeZone::utc());
    });
    ScopedSet locale(SetDefaultLocale, QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("FS1.NCF");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Longer than the new content, so that a file overwritten without being cut would keep a
        // tail and fail the comparison of the whole text.
        old.write("an older file, longer than the new one will be ... ... ... ... ... ... ... "
                  "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                  "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                  "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                  "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                  "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ");
    }
    SaveSetCommandFile(fs1, path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Hidden parameters and Odd Kind, which has no text, get no line. A category without
    // parameters still gets its heading, and interval values keep their trailing blank.
    EXPECT_EQ(file.readAll(), QByteArray("# Commands stored by Nodewarden 13.12.26 21:05:07 UTC\r\n"
                                         "# Server: FS1\r\n"
                                         "# ---------------------------------------------------"
                                         "------\r\n"
                                         "#\r\n"
                                         "# Communications\r\n"
                                         "#\r\n"
                                         "SET Maximum Packet Receive Buffers = 500\r\n"
                                         "SET Enable Packet Burst = ON\r\n"
                                         "#\r\n"
                                         "# Memory\r\n"
                                         "#\r\n"
                                         "SET Cache Block Size = 4096\r\n"
                                         "SET Idle Purge Interval = 0 Days 1 Hours 0 Min 0 Sec \r\n"
                                         "#\r\n"
                                         "# Time\r\n"
                                         "#\r\n"
                                         "SET Time Zone = EST5EDT\r\n"
                                         "SET Synchronization Delay = 20 Sec \r\n"
                                         "#\r\n"
                                         "# Empty\r\n"
                                         "#\r\n"));
    // The same QFile is opened again below, which fails while it is still open.
    file.close();

    // With no connection the old content is still replaced, by the header alone and without any
    // category.
    SaveSetCommandFile(0, path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().split('\n').size(), 4) << "three lines and the end";
    file.close();

    // Missing folders are not created. The caller learns of the failure by an exception and not by
    // a return value.
    EXPECT_THROW(SaveSetCommandFile(fs1, QDir(dir.path()).filePath("no/such/folder/FS1.NCF")),
                 EInOutError);
}

} // namespace

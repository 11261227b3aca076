/*
 * Checks the counters list and the helpers around it. Most cases drive TScriptedList, whose read
 * ages the marks and then runs a step supplied by the case, so a sequence of reads needs no
 * server. The setters find a row by name or add one, and the accessors then report its value,
 * text, type and change marks. The remaining cases cover the list factory, the CPU texts, the
 * parser of custom counter bytes and the help resource. Cases that depend on number formatting
 * change the process-wide default locale and must put it back.
 */
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nw/uPerfCounters.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QStringList>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace nw;

namespace {

QString S(const char *text)
{
    return QString::fromUtf8(text);
}

// The locale of a case, put back when the case ends.
class ScopedLocale
{
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(FPrevious); }

private:
    // A default-built QLocale copies the default in force, and members are initialised before the
    // constructor's body runs, so this holds the locale from before setDefault.
    QLocale FPrevious;
};

// A list whose reads run a step given by the case, after the ageing every read starts with.
class TScriptedList : public TCustomCountersList
{
public:
    std::function<void(TCustomCountersList &)> Step;
    // Ageing has to come before the step: the values the step sets are then marked as changes of
    // this read, not aged by it at once. The connection and the second argument are ignored, so
    // cases pass 0 for both.
    void Retrieve(nwc::ConnHandle, int) override
    {
        AgeCounters();
        Step(*this);
    }
};

// Returns a null string when nothing is thrown, so comparing with a non-empty message also fails
// if the call succeeds. Exceptions of other types pass through to the test framework.
QString ExceptionText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

} // namespace

// The change from 7 to 8 at read 3 is marked for reads 3 to 7 and moving for reads 3 to 6. The
// change to 9 at read 10 starts both spans afresh. Read 0 adds the rows, and a new row is not a
// change.
TEST(PerfCountersList, AChangeIsMarkedForFiveReadsAndMovingForFour)
{
    // The value per read; read 3 and read 10 change it.
    const std::uint32_t values[] = {7, 7, 7, 8, 8, 8, 8, 8, 8, 8, 9, 9};
    const bool changed[] = {false, false, false, true,  true, true,
                            true,  true,  false, false, true, true};
    const bool changing[] = {false, false, false, true,  true, true,
                             true,  false, false, false, true, true};
    TScriptedList list;
    int read = 0;
    // The step captures read by reference, so the loop counter selects the value that each
    // Retrieve sets.
    list.Step = [&](TCustomCountersList &l) {
        l.SetIntCounter(S("Steady"), 1);
        l.SetIntCounter(S("Moving"), values[read]);
    };
    for (read = 0; read < int(std::size(values)); ++read) {
        list.Retrieve(0, 0);
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.IsChanged(1), changed[read]) << "read " << read;
        EXPECT_EQ(list.IsChanging(1), changing[read]) << "read " << read;
        EXPECT_FALSE(list.IsChanged(0)) << "read " << read;
    }

    // A list emptied and read again adds every row anew, unmarked.
    list.Clear();
    // The loop left read at 12, past the end of the arrays. Going back to 0 also sets 7 where the
    // last value was 9, so a row remembered across Clear would show up as changed.
    read = 0;
    list.Retrieve(0, 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_FALSE(list.IsChanged(1));
    EXPECT_FALSE(list.IsChanging(1));
}

TEST(PerfCountersList, RowsKeepTheirPlaceAndNamesMatchWithoutCase)
{
    TScriptedList list;
    EXPECT_EQ(list.Category(), S("Unknown"));
    list.SetIntCounter(S("Total TX packets"), 10);
    list.SetTextCounter(S("Name"), S("abc"));
    list.SetTicksCounter(S("Up"), 0);
    // Finds row 0 despite the different case: the value becomes 11, but the row keeps the spelling
    // it was added with and no fourth row appears.
    list.SetIntCounter(S("TOTAL tx PACKETS"), 11);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetCounterName(0), S("Total TX packets"));
    EXPECT_EQ(list.GetValue(0), 11u);
    EXPECT_TRUE(list.IsChanged(0));
    EXPECT_EQ(list.GetValueType(S("up")), int(StatTicks));
    EXPECT_EQ(list.GetValueType(S("NAME")), int(StatText));

    // Texts compare exactly: a change of case alone is a change.
    list.AgeCounters();
    list.SetTextCounter(S("Name"), S("ABC"));
    EXPECT_TRUE(list.IsChanging(1));
    EXPECT_EQ(list.GetLine(1), S("Name|ABC"));

    // Deleting a row moves the later ones down, so an index kept from before the call names
    // another row: "Name" goes from 1 to 0.
    list.Delete(0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.GetCounterName(0), S("Name"));
}

// The values from 2147483648 up would come out negative if they passed through a signed 32-bit
// integer on the way to the text; 4294967295 would read -1.
TEST(PerfCountersList, IntegersShowUnsignedWithTheLocalesSeparator)
{
    struct Case
    {
        QLocale::Language language;
        QLocale::Country country;
        std::uint32_t value;
        const char *text;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates, 4294967295u, "4,294,967,295"},
        {QLocale::English, QLocale::UnitedStates, 2147483648u, "2,147,483,648"},
        {QLocale::English, QLocale::UnitedStates, 0, "0"},
        {QLocale::English, QLocale::UnitedStates, 999, "999"},
        {QLocale::English, QLocale::UnitedStates, 1000, "1,000"},
        {QLocale::German, QLocale::Germany, 4294967295u, "4.294.967.295"},
    };
    for (const Case &c : cases) {
        const ScopedLocale locale(QLocale(c.language, c.country));
        TScriptedList list;
        list.SetIntCounter(S("Value"), c.value);
        EXPECT_EQ(list.GetValueText(0), S(c.text));
        EXPECT_EQ(list.GetValue(0), c.value);
    }

    TScriptedList list;
    list.SetTicksCounter(S("Up"), 18206);
    // The expected text comes from TicksToText itself, so this checks that the list uses that
    // function, not what the format looks like.
    EXPECT_EQ(list.GetValueText(0), TicksToText(18206));
    EXPECT_EQ(list.GetValue(0), 18206u);
}

TEST(PerfCountersList, AccessorsRefuseUnknownNamesAndBrokenRows)
{
    TScriptedList list;
    list.SetTextCounter(S("Text"), S("x"));
    list.SetIntCounter(S("Broken"), 5);
    list.AddValuelessRow(S("Call Failed 89"));

    EXPECT_EQ(ExceptionText([&] { list.GetValueType(S("Nothing")); }), S("Invalid counter name"));
    // A text row has no number and reads as 0, and so does an index on either side of the list.
    // Only an unknown name or a broken type throws.
    EXPECT_EQ(list.GetValue(0), 0u);
    EXPECT_EQ(list.GetValue(-1), 0u);
    EXPECT_EQ(list.GetValue(list.Count()), 0u);

    // A row without a value: empty, never changed, not chartable, passed over by ageing.
    EXPECT_EQ(list.GetValueText(2), QString());
    EXPECT_EQ(list.GetValue(2), 0u);
    EXPECT_EQ(list.GetValueType(S("call failed 89")), StatNoValue);
    list.AgeCounters();
    EXPECT_FALSE(list.IsChanged(2));
    EXPECT_EQ(list.GetLine(2), S("Call Failed 89|"));

    // Writes an unknown type straight into a row that was a valid integer, since the setters used
    // here offer no way to make such a row.
    list.GetStatData(1)->ValueType = 7;
    EXPECT_EQ(ExceptionText([&] { list.GetValue(1); }), S("Invalid stat data"));
    EXPECT_EQ(ExceptionText([&] { list.GetValueText(1); }), S("Invalid stat data"));
}

TEST(PerfCountersList, ListsAreMadeByTheirExactCategory)
{
    const char *categories[] = {"Cache", "DirCache", "Server", "CPU",         "Garbage", "IPXSPX",
                                "LAN",   "LSL",      "NCP",    "PacketBurst", "Protocol"};
    for (const char *category : categories) {
        const auto list = CreateCountersList(S(category));
        ASSERT_NE(list, nullptr) << category;
        EXPECT_EQ(list->Category(), S(category));
        EXPECT_EQ(list->Count(), 0);
    }
    // The match is exact in case and in trailing blanks. "Unknown" is the category a plain list
    // reports, yet it makes no list either.
    for (const char *other : {"cache", "CACHE", "Unknown", "", "Cache "})
        EXPECT_EQ(CreateCountersList(S(other)), nullptr) << other;
}

TEST(PerfCountersCpu, TypeBusAndCoprocessorTexts)
{
    struct TypeCase
    {
        std::uint32_t type;
        const char *text;
    } types[] = {{0, "80386"},       {1, "80486"}, {2, "Pentium"}, {3, "Pentium II"},
                 {4, "Pentium III"}, {5, "5"},     {300, "300"}};
    // Types 0 to 4 have names; a higher one falls back to its decimal number.
    for (const TypeCase &c : types)
        EXPECT_EQ(CpuTypeText(c.type), S(c.text)) << c.type;

    struct BusCase
    {
        std::uint32_t flags;
        const char *text;
    } buses[] = {
        {0x01, "micro channel"},
        {0x04, "PCI"},
        {0x15, "micro channel,PCI,ISA"},
        {0x1F, "micro channel,EISA,PCI,PCMCIA,ISA"},
        {0x0, "00000000"},
        {0x20, "00000020"},
        {0xABCDEF00, "ABCDEF00"},
        {0x24, "PCI"}, // bits above the five known ones are not named
    };
    // Names are joined by commas in a fixed order: 0x15 is 0x01 + 0x04 + 0x10 and gives micro
    // channel, PCI and ISA. With none of the five known bits set, the whole value is shown as
    // eight upper-case hex digits.
    for (const BusCase &c : buses)
        EXPECT_EQ(BusTypeText(c.flags), S(c.text)) << c.flags;

    EXPECT_EQ(CoprocessorText(0), S("False"));
    EXPECT_EQ(CoprocessorText(1), S("True"));
    // Anything but 0 and 1 gives an empty text, neither True nor False.
    EXPECT_EQ(CoprocessorText(2), QString());
}

TEST(PerfCountersProtocol, CustomCountersAreReadWithinTheirBytes)
{
    // Builds one entry: the value in four bytes, lowest first, one byte of name length, then the
    // name without a terminator. The stated return type makes a real QByteArray even where +
    // yields a lazy expression that refers to the local bytes.
    const auto entry = [](std::uint32_t value, const QByteArray &name) -> QByteArray {
        QByteArray bytes;
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(char((value >> shift) & 0xFF));
        bytes.append(char(name.size()));
        return bytes + name;
    };
    const QByteArray two =
        QByteArray(entry(4294967295u, "Frames Sent")) + entry(3, "Total RX packets");

    struct Case
    {
        const char *what;
        QByteArray bytes;
        int count;
        int read;
    } cases[] = {
        {"whole page", two, 2, 2},
        {"count short of the bytes", two, 1, 1},
        {"count past the bytes", two, 9, 2},
        {"name cut short", two.left(two.size() - 1), 2, 1},
        {"value cut short", two + QByteArray("\x01\x02", 2), 3, 2},
        {"no bytes", QByteArray(), 4, 0},
    };
    for (const Case &c : cases) {
        TScriptedList list;
        list.SetIntCounter(S("Total RX packets"), 1);
        EXPECT_EQ(ParseCustomCounters(list, c.bytes, c.count), c.read) << c.what;
        if (c.read >= 1) {
            EXPECT_EQ(list.GetValue(list.IndexOf(S("frames sent"))), 4294967295u) << c.what;
        }
        // The total of the same name is updated in its place, not added again.
        EXPECT_EQ(list.GetCounterName(0), S("Total RX packets")) << c.what;
        EXPECT_EQ(list.GetValue(0), c.read >= 2 ? 3u : 1u) << c.what;
        // Only "Frames Sent" can add a row, because the second entry lands on the row set above.
        // The list therefore has 2 rows after one or two entries and 1 after none.
        EXPECT_EQ(list.Count(), 1 + std::min(c.read, 1)) << c.what;
    }
}

TEST(PerfCountersHelp, TheHelpTextsHaveTheirGroupsAndCloseTheLastEntry)
{
    QFile file(S(":/nw/help/StatHelp.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Splitting keeps the empty piece after a final line break, which is why the last line must be
    // empty and "END" the one before it.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QStringList groups;
    QStringList names;
    for (const QByteArray &line : lines) {
        // A leading dot marks a group and a leading blank a line of help text; any other non-empty
        // line is the name of an entry.
        if (line.startsWith('.'))
            groups.append(QString::fromLatin1(line.mid(1)));
        else if (!line.isEmpty() && !line.startsWith(' '))
            names.append(QString::fromLatin1(line));
    }
    EXPECT_EQ(
        groups,
        (QStringList{S("Cache"), S("CPU Statistics"), S("Directory Cache"),
                     S("File Server Information"), S("Garbage Collection"), S("IPX/SPX Statistics"),
                     S("Frame/LAN Configuration Inforamtion"), S("LSL-ECBs"), S("Packet Burst")}));
    // The last entry is followed by a name line, so that a reader closing entries on the next
    // name keeps it.
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.at(names.size() - 2), S("connBeingAbortedCount"));
    EXPECT_EQ(names.last(), S("END"));
    EXPECT_TRUE(lines.at(lines.size() - 2) == "END" && lines.last().isEmpty());
}

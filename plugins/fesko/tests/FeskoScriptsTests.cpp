// The console script's bytes (reader and writer), the agent's key names and encoding, and the
// script files on a server: load, save, the encoded mark, new names and erasing.
#include "nw/uNWError.h"
#include "nwclient/Entries.h"
#include "nwclient/FeskoScript.h"
#include "plugins/fesko/FeskoScripts.h"
#include "plugins/fesko/tests/FeskoWorld.h"

namespace {

using namespace nwc::fesko;
using fesko::testing::FeskoWorldTest;

// T, S, D and K build the expected items. A delay keeps its digits as text, so D("30") is compared
// as written, not as a number.
ScriptItem T(const char *Text)
{
    return {ItemText, Text};
}
ScriptItem S(const char *Name)
{
    return {ItemScreen, Name};
}
ScriptItem D(const char *Digits)
{
    return {ItemDelay, Digits};
}
ScriptItem K(const char *Name)
{
    return {ItemKey, Name};
}

// Both the kind's number and the quoted text go into the string, so a text "5" and a delay "5"
// differ, and a key with an empty name still shows as ''.
std::string Describe(const QList<ScriptItem> &Items)
{
    std::string out;
    for (const ScriptItem &item : Items)
        out += std::to_string(item.kind) + ":'" + item.text.toStdString() + "' ";
    return out;
}

struct ReadCase
{
    const char *Name;
    QByteArray Bytes;
    QList<ScriptItem> Items;
};

TEST(FeskoScriptReader, ReadsEveryLineAsItsItems)
{
    // Literals are split after \x1a and \xff because a hex escape swallows the hex digits that
    // follow: "\xffB" would be one escape, not two characters. A backslash inside a line starts a
    // new item, and the ; that ends a name is dropped, so \Esc;LOAD gives a key and the text LOAD.
    const ReadCase cases[] = {
        {"doubled backslash", "C:\\\\DOS\r\n", {T("C:\\DOS")}},
        {"backslash first", "\\\\X\r\n", {T("\\X")}},
        {"text then delay", "abc\\5\r\n", {T("abc"), D("5")}},
        {"screen then text", "\\@Monitor;x\r\n", {S("Monitor"), T("x")}},
        {"no line end at the end",
         "\\@System Console\r\nLOAD X",
         {S("System Console"), T("LOAD X")}},
        {"CR alone at the end", "\\@System Console\r", {S("System Console")}},
        {"Ctrl-Z ends the file",
         "A\r\n\x1a"
         "B\r\n",
         {T("A")}},
        {"trailing backslash", "abc\\\r\n", {T("abc"), K("")}},
        {"key", "\\Enter\r\n\\Alt-F10\r\n", {K("Enter"), K("Alt-F10")}},
        {"key ended by ;", "\\Esc;LOAD\r\n", {K("Esc"), T("LOAD")}},
        // The character after a number stays with the line.
        {"text after a number", "\\5abc\r\n", {D("5"), T("abc")}},
        // Every line of the file is read: an empty one in the middle holds nothing.
        {"empty line in the middle", "A\r\n\r\nB\r\n", {T("A"), T("B")}},
        {"several empty lines", "\r\n\r\nA\r\n\r\n", {T("A")}},
        // 255 is a character like any other, never the end.
        {"byte 255",
         QByteArray("A\xff"
                    "B\r\nC\r\n"),
         {T("A\xff"
            "B"),
          T("C")}},
        {"lines ended by LF alone", "A\n\\Enter\n", {T("A"), K("Enter")}},
        {"nothing", "", {}},
    };
    for (const ReadCase &c : cases)
        EXPECT_EQ(Describe(parseScript(c.Bytes)), Describe(c.Items)) << c.Name;
}

TEST(FeskoScriptWriter, WritesOneLinePerItemAndReadsBackTheSame)
{
    // The byte 0x82 is outside ASCII and has to reach the file as that same byte.
    const QList<ScriptItem> items = {
        S("System Console"), T("C:\\DOS"),      T("\\X"),     D("30"),
        K("Enter"),          T("LOAD MONITOR"), K("Ctrl-F1"), T(QByteArray("caf\x82").constData())};
    const QByteArray bytes = encodeScript(items);
    // A backslash that belongs to a text is doubled, so C:\DOS becomes C:\\DOS, while the one that
    // opens a screen, delay or key stays single. Without the doubling, \DOS would read back as a
    // key.
    EXPECT_EQ(bytes, QByteArray("\\@System Console\r\nC:\\\\DOS\r\n\\\\X\r\n\\30\r\n\\Enter\r\n"
                                "LOAD MONITOR\r\n\\Ctrl-F1\r\ncaf\x82\r\n"));
    EXPECT_EQ(Describe(parseScript(bytes)), Describe(items));
}

TEST(FeskoScriptWriter, LeavesOutWhatNoLineCanCarrySoNothingAfterItIsLost)
{
    // An empty text would be an empty line; a CR in a text would end its line early.
    const QList<ScriptItem> items = {T("A"), T(""), T("B\rC"), K("Enter")};
    // Only the CR is taken out of "B\rC". The rest stays one text, BC, on one line.
    EXPECT_EQ(encodeScript(items), QByteArray("A\r\nBC\r\n\\Enter\r\n"));
    // Three items come back from four. What is compared is the cleaned list, since the empty text
    // leaves no trace in the bytes.
    EXPECT_EQ(Describe(parseScript(encodeScript(items))), Describe({T("A"), T("BC"), K("Enter")}));
}

TEST(FeskoScriptKeys, EveryKeyNameHasItsCode)
{
    // A code of nullopt marks a name that must be refused. F1 to F10 step by 0x0100, from 0x3B00
    // to 0x4400, and F0 and F11 on either side have no code. The lower-case "esc" shows that case
    // does not matter there.
    const struct
    {
        const char *Name;
        std::optional<std::uint16_t> Code;
    } cases[] = {
        {"Enter", 0x000D},    {"esc", 0x001B},    {"Backspace", 0x0008}, {"Tab", 0x0009},
        {"F1", 0x3B00},       {"F10", 0x4400},    {"Ctrl-F1", 0x5E00},   {"Shft-F10", 0x5D00},
        {"Alt-F3", 0x6A00},   {"Ins", 0x5200},    {"Del", 0x5300},       {"Home", 0x4700},
        {"Left", 0x4B00},     {"Right", 0x4D00},  {"Down", 0x5000},      {"PgUp", 0x4900},
        {"PgDn", 0x5100},     {"Up", 0x4800},     {"End", 0x4F00},       {"F11", std::nullopt},
        {"F0", std::nullopt}, {"", std::nullopt}, {"Foo", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyCode(c.Name), c.Code) << c.Name;
    // A name offered for choosing but without a code would make a key item that cannot be sent, so
    // the whole list is checked against keyCode.
    for (const char *name : KeyNames)
        EXPECT_TRUE(keyCode(name).has_value()) << name;
}

TEST(FeskoScriptAgentCoding, EncodedScriptsBeginWithZeroAndDecodeBack)
{
    const QByteArray script("\\@System Console\r\nLOAD X\r\n");
    const QByteArray encoded = encodeForAgent(script);
    EXPECT_TRUE(isEncoded(encoded));
    EXPECT_FALSE(isEncoded(script));
    // Empty bytes have no first byte to carry the mark, so they count as plain.
    EXPECT_FALSE(isEncoded({}));
    EXPECT_EQ(decodeScript(encoded), script);
    // Plain bytes give nullopt rather than coming back unchanged, so a caller must handle scripts
    // that were never encoded separately.
    EXPECT_EQ(decodeScript(script), std::nullopt);
}

// ---- On the server --------------------------------------------------------------------------

using FeskoScriptFiles = FeskoWorldTest;

TEST_F(FeskoScriptFiles, LoadsAndSavesAScriptOfTheServer)
{
    // The empty line holds no item, which is why three items are loaded from four lines and why
    // the saved file no longer has it.
    WriteScript(QStringLiteral("A.ZSC"), "\\@System Console\r\n\r\nLOAD MONITOR\r\n\\Enter\r\n");
    fesko::TSCList list;
    list.Load(ref, QStringLiteral("A.ZSC"));
    ASSERT_EQ(list.Items.size(), 3);
    EXPECT_EQ(list.Items[1], (fesko::TSCItem{fesko::scText, QStringLiteral("LOAD MONITOR")}));
    list.Items.append({fesko::scDelay, QStringLiteral("2")});
    list.Save(ref, QStringLiteral("A.ZSC"));
    EXPECT_EQ(ReadScript(QStringLiteral("A.ZSC")),
              QByteArray("\\@System Console\r\nLOAD MONITOR\r\n\\Enter\r\n\\2\r\n"));

    fesko::TSCList missing;
    // The list starts with an item in it, so that finding it empty afterwards proves the failed
    // Load cleared it and left no stale items.
    missing.Items.append(fesko::TSCItem{});
    EXPECT_THROW(missing.Load(ref, QStringLiteral("NONE.ZSC")), nw::Exception);
    EXPECT_TRUE(missing.Items.isEmpty());
}

TEST_F(FeskoScriptFiles, TellsEncodedScripts)
{
    WriteScript(QStringLiteral("PLAIN.ZSC"), "LOAD X\r\n");
    WriteScript(QStringLiteral("SECRET.ZSC"), encodeForAgent("LOAD X\r\n"));
    WriteScript(QStringLiteral("EMPTY.ZSC"), {});
    EXPECT_FALSE(fesko::IsScriptEncoded(ref, QStringLiteral("PLAIN.ZSC")));
    EXPECT_TRUE(fesko::IsScriptEncoded(ref, QStringLiteral("SECRET.ZSC")));
    EXPECT_FALSE(fesko::IsScriptEncoded(ref, QStringLiteral("EMPTY.ZSC")));
    // A missing file answers false, like an empty one. Load, in contrast, raises for a missing
    // file.
    EXPECT_FALSE(fesko::IsScriptEncoded(ref, QStringLiteral("NONE.ZSC")));
}

TEST_F(FeskoScriptFiles, NewScriptsTakeTheNextFreeName)
{
    // Each call creates its file, so the next call finds that name taken and moves on: NEW,
    // NEW(1), NEW(2).
    EXPECT_EQ(fesko::CreateNewScript(ref), QStringLiteral("NEW.ZSC"));
    // The first line ends in CR alone, without LF. The reader accepts that, as loading NEW(2).ZSC
    // below shows.
    EXPECT_EQ(ReadScript(QStringLiteral("NEW.ZSC")), QByteArray("\\@System Console\r"));
    EXPECT_EQ(fesko::CreateNewScript(ref), QStringLiteral("NEW(1).ZSC"));
    EXPECT_EQ(fesko::CreateNewScript(ref), QStringLiteral("NEW(2).ZSC"));
    fesko::TSCList list;
    list.Load(ref, QStringLiteral("NEW(2).ZSC"));
    EXPECT_EQ(list.Items,
              (QList<fesko::TSCItem>{{fesko::scScreen, QStringLiteral("System Console")}}));
}

TEST_F(FeskoScriptFiles, ANewScriptThatCannotBeMadeIsNoName)
{
    // The refused open has to come out as an exception, so that a caller is never handed the name
    // of a file that was not created.
    world.calls().failOn("openFile", nwc::cc::NoCreateRights);
    EXPECT_THROW(fesko::CreateNewScript(ref), nw::Exception);
}

TEST_F(FeskoScriptFiles, ErasesAScriptWhateverItsAttributes)
{
    WriteScript(QStringLiteral("KEEP.ZSC"), "A\r\n");
    // The file is placed with its attributes already set, read-only among them, so erasing has to
    // get past them by itself.
    world.file("FS1", QStringLiteral("SYS:SYSTEM\\LOCKED.ZSC"), "A\r\n",
               {.attributes = nwc::FA_READ_ONLY | 0x40000 | 0x1000});
    EXPECT_EQ(fesko::EraseScript(ref, "LOCKED.ZSC"), nwc::cc::Success);
    EXPECT_FALSE(Exists(QStringLiteral("LOCKED.ZSC")));
    EXPECT_TRUE(Exists(QStringLiteral("KEEP.ZSC")));
}

TEST_F(FeskoScriptFiles, OnAVolumeWithoutLongNamesTheDosNameSpaceErases)
{
    world.volume({.server = "FS1", .name = "SYS", .longNameSpace = false});
    WriteScript(QStringLiteral("OLD.ZSC"), "A\r\n");
    // The counts restart after the setup, so the number checked below belongs to EraseScript
    // alone.
    world.calls().resetCounts();
    EXPECT_EQ(fesko::EraseScript(ref, "OLD.ZSC"), nwc::cc::Success);
    EXPECT_FALSE(Exists(QStringLiteral("OLD.ZSC")));
    // Two deletions are asked for: the first does not succeed on this volume, and the second, in
    // the DOS name space, does. The result returned is the one of the attempt that worked.
    EXPECT_EQ(world.calls().count("deleteNSEntry"), 2);
}

} // namespace

namespace {

// Whatever a file holds, what the reader makes of it is written so that it reads back the same,
// through the page's conversions too: every byte value, escapes at every place on a line.
TEST(FeskoScriptRoundTrip, AnyBytesReadWriteAndReadTheSame)
{
    // Zero is left out here and appears in the last input below. The counter is an int because an
    // unsigned char could never reach 256 and the loop would not end.
    QByteArray every;
    for (int b = 1; b < 256; ++b)
        every.append(char(b));
    // The long run of digits exceeds a signed 64-bit integer, so a delay must survive as digits.
    // The last input states its length because it begins with a zero byte: nine bytes written out
    // plus the literal's own closing zero make ten.
    const QByteArray inputs[] = {
        every,
        "\\@A;\\@B;x\\7y\\\\\\Enter;z\r\n\\\r\n\\;\r\n\\@\r\n\\12345678901234567890\r\n",
        "a\\\\\\\\b\\",
        QByteArray("\x00\x01\\\xff\\@\xff;\xff", 10),
    };
    for (const QByteArray &input : inputs) {
        const QList<ScriptItem> items = parseScript(input);
        // Items are compared, not bytes, because writing may lay them out differently: \@A;\@B on
        // one line becomes two lines that hold the same two screens.
        EXPECT_EQ(Describe(parseScript(encodeScript(items))), Describe(items))
            << input.toHex().toStdString();
        // The second pass goes through TSCList, whose texts are QStrings, so a byte that did not
        // convert to a character and back would show up here.
        fesko::TSCList list;
        list.FromBytes(input);
        fesko::TSCList again;
        again.FromBytes(list.ToBytes());
        EXPECT_EQ(again.Items, list.Items) << input.toHex().toStdString();
    }
}

} // namespace

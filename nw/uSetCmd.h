#pragma once
// The server's SET parameters: the categories and the typed parameters of a category read
// through the client's scans, each value as a text to show and edit and as an integer, a value
// written back with the setter that suits its type; the description of a parameter parsed from
// the help texts the program carries (limits, choices, whether STARTUP.NCF may set it); the
// stored SET command file ("SET name = value" lines a server can run again later); and the help
// texts of the statistics fields.
//
// Every routine that talks to a server opens its own handle from the connection reference and
// closes it before it returns; when no handle opens it does nothing. A scan ends with the
// server's first failing answer, keeping what it read, and ends too, with a warning, when the
// server's next sequence number does not move past the one asked for, or past MaxSetScanSteps
// answers: such a server would be answered for ever.
//
// Edited values are checked when they are taken (SetValueText), so that nothing the user typed
// reaches the server as something else: a number that is not an integer, a byte count of a
// block parameter that is no whole number of 512-byte blocks, and an interval or a time text
// without unit words (which would otherwise read as 0) raise EConvertError and leave the
// parameter as it was.
//
// The help texts are loaded once per process, on first use, and read-only afterwards, so any
// thread may read them. The routines that show the hourglass (GetAllSetLines,
// SaveSetCommandFile), TSetCmd's text conversions and the description's tick limits run on the
// main thread.

#include "nw/uNWError.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace nw {

// A text that cannot be taken as the value asked for.
class EConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A file that cannot be written.
class EInOutError : public Exception
{
public:
    using Exception::Exception;
};

// The help texts as the program carries them.
inline constexpr const char *SetHelpResource = ":/nw/help/SetHelp.txt";
inline constexpr const char *StatHelpResource = ":/nw/help/StatHelp.txt";
// A block parameter's value is shown in bytes.
constexpr std::int64_t SetBlockBytes = 512;
// Answers a scan takes at most: far more categories or parameters than a server has.
constexpr int MaxSetScanSteps = 65536;

// The lookup key of a parameter's or a statistics field's name: upper case, the blanks and
// control characters at both ends removed, then every blank left inside removed.
QString SetNameKey(const QString &Name);

// The description of one parameter, from its help lines.
class TSetDesc
{
public:
    // The help lines of Name (GetSetHelpLines), parsed.
    explicit TSetDesc(const QString &Name);
    // Help lines given, parsed: per line, "Limits: <low> to <high>" gives the bounds (integers,
    // else both read as intervals: a bound without unit words reads as 0, so "0 to 4294967295"
    // gives 0 and 0; both unreadable, or no "to": no limits), "STARTUP.NCF" marks a parameter
    // STARTUP.NCF may set, and a line with "=" is a choice, without a leading "(" and one
    // trailing ")", ",", "." or ";". A single choice is no list of choices and is dropped.
    static TSetDesc FromLines(const QStringList &HelpLines);

    // The choice whose value (its text before the '=', trimmed) is Value (trimmed,
    // case-sensitive); empty for none or an empty Value.
    QString GetChoiceText(const QString &Value) const;

    QStringList Lines;
    QStringList Choices;
    bool HasLimits = false;
    bool StartupSettable = false;
    std::int32_t MinValue = 0;
    std::int32_t MaxValue = 0;

private:
    TSetDesc() = default;
    void Parse();
};

// One SET parameter.
class TSetCmd
{
public:
    // From a scan: Value is the first four bytes of RawValue (little-endian, missing bytes 0),
    // the value text decoded by type: number decimal; on/off and trigger "ON" or "OFF" by the
    // first byte, which becomes Value; ticks TicksToText; blocks the bytes (Value x 512); time
    // "<d> Days <h> Hours <m> Min <s> Sec "; string the text up to its zero byte; any other
    // type an empty text. Flags is not kept: hidden parameters never get this far.
    TSetCmd(const QString &Name, const QByteArray &RawValue, std::uint32_t Flags,
            std::uint8_t ParamType);
    ~TSetCmd();
    TSetCmd(const TSetCmd &) = delete;
    TSetCmd &operator=(const TSetCmd &) = delete;

    // Name, type, value and text; not the description.
    static std::unique_ptr<TSetCmd> CreateCopy(const TSetCmd &Source);

    // Takes an edited value. Number: Value := the trimmed text as a decimal integer. Blocks:
    // the text is the byte count shown, Value := bytes / 512, and a count that is no whole
    // number of blocks is refused. On/off and trigger: the text upper-cased, Value 1 for "ON",
    // else 0. Ticks and time: the text must read as an interval with unit words ("0" alone
    // too, as TicksToText writes no interval); Value changes when written. String: the text.
    // Raises EConvertError, changing nothing, for a text that cannot be taken.
    void SetValueText(const QString &Text);

    // Writes the value by Name: number, blocks (Value, in blocks), ticks (the text's ticks;
    // the text then as TicksToText writes it) and time (the text's whole seconds) through the
    // integer setter; on/off and trigger through the text setter as "\x01" (ON) or "" (OFF);
    // string its text. True when the server took it; False when no handle opens, for a type
    // outside 0 to 6, for an interval text that cannot be read (nothing is sent) or when the
    // server refuses (the value out of its limits, say; the server's value stays).
    // WriteError is the server's completion code of the last write (0 when it took the value
    // or nothing was sent).
    bool WriteToServer(nwc::ConnRef ConnRef);

    // The description, made on first use and kept.
    TSetDesc &GetDescription();

    QString ValueText;
    std::int32_t Value = 0;
    QString Name;
    std::uint8_t ParamType = 0;
    std::int32_t WriteError = 0;

private:
    TSetCmd() = default;
    std::unique_ptr<TSetDesc> FDescription;
};

// Parameters by a line (the name, or "name=value"), each owning its TSetCmd. Unsorted lists
// keep the order of their adding; a sorted one keeps its lines in case-insensitive order and
// ignores a line it holds already (the new parameter is dropped).
class TCmdList
{
public:
    explicit TCmdList(bool Sorted = false) : FSorted(Sorted) {}
    TCmdList(const TCmdList &) = delete;
    TCmdList &operator=(const TCmdList &) = delete;

    // The line's index, or of the line already there when a sorted list ignores it.
    int Add(const QString &Line, std::unique_ptr<TSetCmd> Cmd);
    int Count() const { return int(FItems.size()); }
    const QString &Line(int Index) const { return FItems.at(std::size_t(Index)).Line; }
    TSetCmd *Object(int Index) const { return FItems.at(std::size_t(Index)).Cmd.get(); }
    // Case-insensitive; -1 when no line is Line.
    int IndexOf(const QString &Line) const;
    QStringList Lines() const;
    void Clear() { FItems.clear(); }

private:
    struct TItem
    {
        QString Line;
        std::unique_ptr<TSetCmd> Cmd;
    };
    bool FSorted;
    std::vector<TItem> FItems;
};

// Appends the server's category names in the server's order.
void ReadSetCategories(nwc::ConnRef ConnRef, QStringList &Strings);
// The category names, sorted (case-insensitively, each once) when asked.
QStringList GetSetCategories(nwc::ConnRef ConnRef, bool Sorted);
// Clears Strings and lists the parameters of Category (found by its exact name; an empty one
// means every category, one the server does not have none) by name, in the server's order,
// leaving hidden ones out. Strings is left as it was when no handle opens.
void ReadSetCommands(nwc::ConnRef ConnRef, const QString &Category, TCmdList &Strings);
// Appends "name=value" for each parameter of Category whose value text is not empty.
void GetSetCommandLines(nwc::ConnRef ConnRef, const QString &Category, TCmdList &List);
// Appends "name=value", the value trimmed, for each parameter of every category whose value
// text is not empty; shows the hourglass.
void GetAllSetLines(nwc::ConnRef ConnRef, TCmdList &List);

// Whether Text can stand in one line of a command file as the console reads it: a line break
// (or another control character but the tab) would end the line there, and the rest would run
// as a command of its own. The console's SET syntax has no quoting that could carry one.
bool FitsOneCommandLine(const QString &Text);

// The clock of the stored file's first line; tests fix it. Answers the one it replaces.
using SetFileClock = std::function<QDateTime()>;
SetFileClock SetSetFileClock(SetFileClock Clock);
// The lines of the stored SET command file: "# Commands stored by Nodewarden " and the date
// (the locale's short format) and time (its long format), "# Server: " and the server's name,
// "# " and 57 hyphens, then per category "#", "# <category>", "#" and "SET <name> = <value>"
// per parameter with a value text. Only the three header lines when no handle opens. A value
// that does not fit one command line raises EConvertError naming its parameter: the file
// would run what follows the line break as a command.
QStringList SetCommandFileLines(nwc::ConnRef ConnRef);
// Writes those lines, each ended by CR LF, in UTF-8, to FileName, replacing a file there in
// one step; shows the hourglass. Raises EInOutError when the file cannot be written, and the
// EConvertError of the lines before anything is written.
void SaveSetCommandFile(nwc::ConnRef ConnRef, const QString &FileName);

// Help entries by key. The data is lines ended by "\n" (or a zero byte, a CR before either
// dropped): an empty line is skipped; "." begins a group heading, which ends the entry being
// read; a line beginning with a blank or tab is a help line of the entry being read (trimmed;
// none before the first entry); any other line names a new entry. An entry is stored under
// the SetNameKey of its name when it ends, the last one when the data ends; of two with one
// key the first is kept.
class THelpList
{
public:
    void Parse(const QByteArray &Data);
    // Clears Strings, then copies the help lines of Name's entry into it; False for none.
    bool GetLines(const QString &Name, QStringList &Strings) const;
    int Count() const { return int(FEntries.size()); }
    QStringList Keys() const;

private:
    std::map<QString, QStringList> FEntries;
};

// Fills List from the program's resource ResourceName; a missing resource leaves it empty.
void ParseHelpResource(THelpList &List, const QString &ResourceName);
// Loads the SET and statistics help texts once per process; the first lookup does it too.
void LoadHelpTexts();
// The help lines of a SET parameter, respectively a statistics field; empty without one.
void GetSetHelpLines(const QString &Name, QStringList &Strings);
void GetHelpText(const QString &Name, QStringList &Strings);

} // namespace nw

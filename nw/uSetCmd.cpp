/*
 * Reads a server's SET parameters, turns their raw values into editable text and back, writes
 * changed ones, and stores them all as a command file. Category and parameter scans feed TSetCmd
 * objects, which a TCmdList owns together with their display lines. An edit goes through
 * SetValueText, which changes the object alone, and reaches the server with WriteToServer. A
 * parameter's category is a number, the position of its name in the unsorted category scan, and
 * the filters here depend on that. Help texts are parsed once into shared lists, from which
 * TSetDesc derives limits and choices.
 */
#include "nw/uSetCmd.h"

#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nwclient/ServerManagement.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>
#include <QtCore/QtEndian>
#include <algorithm>
#include <limits>

namespace nw {

namespace {

Q_LOGGING_CATEGORY(lcSet, "nw.set")

THook<SetFileClock> gClock;

QString Tr(const char *Text)
{
    return QCoreApplication::translate("SetCmd", Text);
}

// The name the server reports, up to a zero byte should it carry one.
QString ServerText(const QByteArray &Oem)
{
    const qsizetype end = Oem.indexOf('\0');
    return OemToAnsiStr(end < 0 ? Oem : Oem.left(end));
}

// Either of the two flags is enough to hide a parameter from all lists built here.
bool IsHidden(std::uint32_t Flags)
{
    return (Flags & (nwc::SetFlagHidden | nwc::SetFlagHidden2)) != 0;
}

// Whether a scan may ask for Next after Sequence: not when the server points back or in place
// (it would answer the same entries for ever) or after MaxSetScanSteps answers.
bool ScanMayGoOn(std::uint32_t Sequence, std::uint32_t Next, int Steps, const char *What)
{
    if (Next <= Sequence) {
        qCWarning(lcSet) << What << "scan: the server's next sequence" << Next << "does not follow"
                         << Sequence << "- ended there";
        return false;
    }
    // Strictly rising sequences alone could still go on for billions of answers, hence the second
    // limit on their number.
    if (Steps >= MaxSetScanSteps) {
        qCWarning(lcSet) << What << "scan still going after" << Steps << "answers: ended there";
        return false;
    }
    return true;
}

QStringList ScanCategories(nwc::ConnHandle Handle)
{
    QStringList names;
    nwc::ServerManagement &server = NWClient().serverManagement();
    std::uint32_t sequence = 0;
    for (int steps = 1;; ++steps) {
        nwc::SetCategoryInfo info;
        if (server.scanSetCategories(Handle, sequence, info) != 0)
            break;
        // Empty or repeated names must be kept: a name's position in this list is the category
        // number that parameters refer to.
        names.append(ServerText(info.name));
        // The regular ends are tested first, so a normal scan logs no warning. Sequences count
        // from 0 here: with 3 categories a next sequence of 3 is past the last one.
        if (info.nextSequence == 0 || info.nextSequence == info.numberOfCategories ||
            !ScanMayGoOn(sequence, info.nextSequence, steps, "SET category"))
            break;
        sequence = info.nextSequence;
    }
    return names;
}

// Every parameter the server lists but the hidden ones, in the server's order.
template <typename Visit> void ScanParameters(nwc::ConnHandle Handle, Visit &&Take)
{
    nwc::ServerManagement &server = NWClient().serverManagement();
    std::uint32_t sequence = 0;
    for (int steps = 1;; ++steps) {
        nwc::SetParameterInfo info;
        if (server.scanSetParameters(Handle, sequence, info) != 0)
            break;
        // A hidden parameter is withheld from Take, yet its answer still supplies the next
        // sequence, so the scan passes over it.
        if (!IsHidden(info.flags))
            Take(info);
        // Unlike in the category scan, a next sequence equal to the count is still asked for: with
        // 10 parameters 10 goes on and 11 ends.
        if (info.nextSequence == 0 || info.nextSequence > info.numberOfParameters ||
            !ScanMayGoOn(sequence, info.nextSequence, steps, "SET parameter"))
            break;
        sequence = info.nextSequence;
    }
}

std::unique_ptr<TSetCmd> MakeCmd(const nwc::SetParameterInfo &Info)
{
    // The type is reduced to its low byte, the width of ParamType; SetCommandFileLines does the
    // same.
    return std::make_unique<TSetCmd>(ServerText(Info.name), Info.rawValue, Info.flags,
                                     std::uint8_t(Info.type & 0xFF));
}

// The parts of an interval text (days, hours, minutes, whole seconds), found by their unit
// words as TextToTicks finds them; a missing part is 0, tenths are checked and dropped. False
// when a number cannot be read or the text has no unit word at all: such a text would read as
// 0, whatever its number said. "0" alone is 0, as TicksToText writes a zero interval.
bool ReadIntervalParts(const QString &Text, std::int64_t (&Parts)[4])
{
    std::fill(std::begin(Parts), std::end(Parts), 0);
    const QString upper = Text.toUpper();
    if (upper.trimmed() == QLatin1String("0"))
        return true;
    // A view into upper, which must therefore outlive the loop.
    QStringView s = upper;
    // Each unit is searched for in what the previous one left, so the order is fixed. In "30 Sec 2
    // Min" the minutes' number would be "30 SEC 2", which is no number, and the text is refused.
    const QStringView words[4] = {u"DAYS", u"HOURS", u"MIN", u"SEC"};
    bool hasUnit = false;
    for (int unit = 0; unit < 4; ++unit) {
        const qsizetype at = s.indexOf(words[unit]);
        if (at < 0)
            continue;
        hasUnit = true;
        qsizetype numberEnd = at;
        // A dot counts for this unit when it stands before the unit's word. "1.5 SEC" reads 1 and
        // checks that "5" is a number; a dot further on belongs to a later part.
        const qsizetype dot = s.indexOf(u'.');
        if (dot >= 0 && dot < at) {
            const QStringView tenths = s.mid(dot + 1, at - dot - 1).trimmed();
            bool ok = tenths.isEmpty();
            if (!ok)
                (void)tenths.toInt(&ok, 10);
            if (!ok)
                return false;
            numberEnd = dot;
        }
        const QStringView number = s.left(numberEnd).trimmed();
        // A unit word without a number leaves its part at 0 and still counts as a unit.
        if (!number.isEmpty()) {
            bool ok = false;
            Parts[unit] = number.toInt(&ok, 10);
            if (!ok)
                return false;
        }
        // Skips the unit word and one character after it: "1 DAYS 2 HOURS" leaves "2 HOURS". The
        // minimum keeps the position inside the text when the word ends it.
        s = s.mid(std::min(s.size(), at + words[unit].size() + 1));
    }
    return hasUnit;
}

// The parts serve as a check here, while the value itself comes from TextToTicks. Ticks is left
// untouched when the result is false.
bool ReadTicks(const QString &Text, std::int32_t &Ticks)
{
    std::int64_t parts[4];
    if (!ReadIntervalParts(Text, parts))
        return false;
    try {
        Ticks = TextToTicks(Text);
    } catch (const Exception &) {
        return false;
    }
    return true;
}

bool ReadSeconds(const QString &Text, std::int32_t &Seconds)
{
    std::int64_t parts[4];
    if (!ReadIntervalParts(Text, parts))
        return false;
    // "1 Days 2 Hours 3 Min 4 Sec" gives 86400 + 7200 + 180 + 4 = 93784. The parts are 64-bit, so
    // the sum cannot overflow before the range check against 32 bits.
    const std::int64_t seconds = 86400 * parts[0] + 3600 * parts[1] + 60 * parts[2] + parts[3];
    if (seconds < 0 || seconds > std::numeric_limits<std::int32_t>::max())
        return false;
    Seconds = std::int32_t(seconds);
    return true;
}

// 93784 seconds become "1 Days 2 Hours 3 Min 4 Sec " with a trailing blank. The unit words have to
// remain ones ReadIntervalParts finds, or a shown value could not be entered again.
QString TimeText(std::uint32_t Seconds)
{
    const std::uint32_t days = Seconds / 86400;
    const std::uint32_t hours = Seconds % 86400 / 3600;
    const std::uint32_t minutes = Seconds % 3600 / 60;
    return QStringLiteral("%1 Days %2 Hours %3 Min %4 Sec ")
        .arg(days)
        .arg(hours)
        .arg(minutes)
        .arg(Seconds % 60);
}

[[noreturn]] void RaiseNotInteger(const QString &Text)
{
    throw EConvertError(Tr("'%1' is not a valid integer value").arg(Text));
}

[[noreturn]] void RaiseNotInterval(const QString &Text)
{
    throw EConvertError(
        Tr("'%1' is not a valid interval: give each number its unit, as in \"2 Min 30 Sec\"")
            .arg(Text));
}

// Strips the punctuation of a list from one choice: "(0 = off," becomes "0 = off". At most one
// character is taken from each end.
QString ChoiceOf(const QString &Line)
{
    QString choice = Line.trimmed();
    if (choice.isEmpty())
        return choice;
    if (choice.startsWith(QLatin1Char('(')))
        choice.remove(0, 1);
    // Checked for empty again because a line holding just "(" has nothing left, and back() needs a
    // character.
    if (!choice.isEmpty() && QStringLiteral("),.;").contains(choice.back()))
        choice.chop(1);
    return choice;
}

struct THelpTexts
{
    THelpList Set;
    THelpList Stat;
};

// Made on first use, once, however many threads ask together.
const THelpTexts &HelpTexts()
{
    // C++ initialises a local static once, with other threads waiting. A resource that cannot be
    // opened leaves its list empty for the rest of the run.
    static const THelpTexts texts = [] {
        THelpTexts loaded;
        ParseHelpResource(loaded.Set, QLatin1String(SetHelpResource));
        ParseHelpResource(loaded.Stat, QLatin1String(StatHelpResource));
        return loaded;
    }();
    return texts;
}

} // namespace

// Help entries are both stored and looked up under this key, so case and spacing do not matter: "
// Maximum  Packet Size" gives "MAXIMUMPACKETSIZE". Control characters go at the ends; inside the
// name just blanks are removed.
QString SetNameKey(const QString &Name)
{
    qsizetype first = 0;
    qsizetype last = Name.size();
    while (first < last && Name.at(first).unicode() <= u' ')
        ++first;
    while (last > first && Name.at(last - 1).unicode() <= u' ')
        --last;
    QString key = Name.mid(first, last - first).toUpper();
    key.remove(QLatin1Char(' '));
    return key;
}

// TSetDesc

TSetDesc::TSetDesc(const QString &Name)
{
    // An unknown name leaves Lines empty, and Parse then finds neither limits nor choices.
    GetSetHelpLines(Name, Lines);
    Parse();
}

TSetDesc TSetDesc::FromLines(const QStringList &HelpLines)
{
    TSetDesc desc;
    desc.Lines = HelpLines;
    desc.Parse();
    return desc;
}

// Meant to run once on a new object: Choices is appended to and StartupSettable is not reset. If
// several lines carry limits, the last one counts.
void TSetDesc::Parse()
{
    static const QString limits = QStringLiteral("Limits:");
    for (const QString &line : std::as_const(Lines)) {
        const qsizetype at = line.indexOf(limits);
        if (at >= 0) {
            const QString bounds = line.mid(at + limits.size());
            const qsizetype to = bounds.indexOf(QLatin1String("to"));
            // "Limits: 1 to 100" gives MinValue 1 and MaxValue 100. Without a "to" there is no
            // range, and values from an earlier limits line are dropped as well.
            HasLimits = to >= 0;
            MinValue = MaxValue = 0;
            if (HasLimits) {
                const QString low = bounds.left(to).trimmed();
                const QString high = bounds.mid(to + 2).trimmed();
                bool lowOk = false;
                bool highOk = false;
                const int lowValue = low.toInt(&lowOk, 10);
                const int highValue = high.toInt(&highOk, 10);
                // Both bounds must be plain numbers; if either is not, both are read again as
                // intervals and the limits are then in ticks.
                if (lowOk && highOk) {
                    MinValue = lowValue;
                    MaxValue = highValue;
                } else {
                    // Intervals, or numbers past 32 bits, which read as 0 without unit words.
                    try {
                        MinValue = TextToTicks(low);
                        MaxValue = TextToTicks(high);
                    } catch (const Exception &) {
                        // The lower bound may already be stored when the upper one fails, so both
                        // are reset.
                        HasLimits = false;
                        MinValue = MaxValue = 0;
                    }
                }
            }
        }
        if (line.contains(QLatin1String("STARTUP.NCF")))
            StartupSettable = true;
        // Any line with an equals sign is taken as a choice at first, whatever else it contains.
        if (line.contains(QLatin1Char('='))) {
            const QString choice = ChoiceOf(line);
            if (!choice.isEmpty())
                Choices.append(choice);
        }
    }
    // A single such line offers nothing to choose between, so it is not treated as a choice list.
    if (Choices.size() == 1)
        Choices.clear();
}

QString TSetDesc::GetChoiceText(const QString &Value) const
{
    // Without this test an empty value would match a choice that has nothing before its equals
    // sign.
    if (Value.isEmpty())
        return {};
    // A choice names its value before the '=': the value 1 is the choice "1 = ...", never
    // "10 = ..." that happens to come first.
    for (const QString &choice : Choices)
        if (choice.section(QLatin1Char('='), 0, 0).trimmed() == Value.trimmed())
            return choice;
    return {};
}

// TSetCmd

TSetCmd::TSetCmd(const QString &AName, const QByteArray &RawValue, std::uint32_t,
                 std::uint8_t AParamType)
    : Name(AName), ParamType(AParamType)
{
    // Missing bytes count as 0, so a raw value shorter than four bytes is still read within
    // bounds: the single byte 05 gives 5. The low byte comes first on every host.
    char bytes[4] = {};
    std::copy_n(RawValue.constData(), std::min<qsizetype>(RawValue.size(), 4), bytes);
    Value = qFromLittleEndian<std::int32_t>(bytes);
    switch (ParamType) {
    case nwc::SetTypeNumber:
        // The server's numbers are unsigned: a limit of 4294967295 is a real one.
        ValueText = QString::number(std::uint32_t(Value));
        break;
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
        // The first byte alone decides; the other three are dropped from Value, which
        // WriteToServer later sends byte by byte.
        Value = std::uint8_t(bytes[0]);
        ValueText = Value != 0 ? QStringLiteral("ON") : QStringLiteral("OFF");
        break;
    case nwc::SetTypeTicks:
        ValueText = TicksToText(Value);
        break;
    case nwc::SetTypeBlocks:
        // Widened before multiplying, because a 32-bit block count times the block size can exceed
        // 32 bits.
        ValueText = QString::number(std::int64_t(Value) * SetBlockBytes);
        break;
    case nwc::SetTypeTime:
        ValueText = TimeText(std::uint32_t(Value));
        break;
    case nwc::SetTypeString:
        ValueText = ServerText(RawValue);
        break;
    // A type not handled above keeps an empty ValueText, and the functions that build SET lines
    // leave such parameters out.
    default:
        break;
    }
}

TSetCmd::~TSetCmd() = default;

// Copies name, type and value. The help description is not shared: the copy builds its own when
// GetDescription is first called on it.
std::unique_ptr<TSetCmd> TSetCmd::CreateCopy(const TSetCmd &Source)
{
    std::unique_ptr<TSetCmd> copy(new TSetCmd);
    copy->Name = Source.Name;
    copy->ParamType = Source.ParamType;
    copy->Value = Source.Value;
    copy->ValueText = Source.ValueText;
    return copy;
}

// Changes this object and not the server. Text that is refused raises before Value or ValueText is
// assigned, so the earlier setting survives a failed edit.
void TSetCmd::SetValueText(const QString &Text)
{
    switch (ParamType) {
    case nwc::SetTypeNumber: {
        // Up to 4294967295, which the server's unsigned numbers reach; a negative number is
        // still taken as the 32-bit value it has always stood for.
        bool ok = false;
        const qint64 value = Text.trimmed().toLongLong(&ok, 10);
        if (!ok || value > qint64(std::numeric_limits<std::uint32_t>::max()) ||
            value < qint64(std::numeric_limits<std::int32_t>::min()))
            RaiseNotInteger(Text);
        // Keeps the low 32 bits: 4294967295 and -1 are both stored as -1 and are both sent as
        // 4294967295.
        Value = std::int32_t(std::uint32_t(value));
        ValueText = Text;
        break;
    }
    case nwc::SetTypeBlocks: {
        // The text is in bytes, as shown; the server counts blocks.
        bool ok = false;
        const qint64 bytes = Text.trimmed().toLongLong(&ok, 10);
        // The range applies to the number of blocks, not to the bytes entered, so byte values well
        // past 32 bits are accepted.
        if (!ok || bytes / SetBlockBytes > std::numeric_limits<std::int32_t>::max() ||
            bytes / SetBlockBytes < std::numeric_limits<std::int32_t>::min())
            RaiseNotInteger(Text);
        if (bytes % SetBlockBytes != 0)
            throw EConvertError(
                Tr("'%1' is not a whole number of %2-byte blocks").arg(Text).arg(SetBlockBytes));
        Value = std::int32_t(bytes / SetBlockBytes);
        ValueText = Text;
        break;
    }
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger:
        ValueText = Text.toUpper();
        // ON in any letter case gives 1; every other text gives 0.
        Value = ValueText == QLatin1String("ON") ? 1 : 0;
        break;
    case nwc::SetTypeTicks: {
        std::int32_t ticks = 0;
        // The text is merely checked here. Value keeps its old number until WriteToServer reads
        // the text again; the same holds for SetTypeTime below.
        if (!ReadTicks(Text, ticks))
            RaiseNotInterval(Text);
        ValueText = Text;
        break;
    }
    case nwc::SetTypeTime: {
        std::int32_t seconds = 0;
        if (!ReadSeconds(Text, seconds))
            RaiseNotInterval(Text);
        ValueText = Text;
        break;
    }
    case nwc::SetTypeString:
        ValueText = Text;
        break;
    default:
        break;
    }
}

bool TSetCmd::WriteToServer(nwc::ConnRef ConnRef)
{
    // False with WriteError still 0 means that the server was not asked: the type cannot be
    // written, no handle opened, or the text could not be read. Otherwise WriteError holds the
    // server's refusal.
    WriteError = 0;
    if (ParamType > nwc::SetTypeTrigger)
        return false;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    nwc::ServerManagement &server = NWClient().serverManagement();
    const QByteArray name = AnsiToOemStr(Name);
    const auto took = [this](nwc::Completion Code) {
        WriteError = std::int32_t(Code);
        return Code == 0;
    };
    switch (ParamType) {
    case nwc::SetTypeNumber:
    case nwc::SetTypeBlocks:
        // Value is already in the server's unit, blocks rather than bytes for SetTypeBlocks, and
        // goes out as its unsigned bit pattern.
        return took(server.setSetValueInteger(handle.Handle(), name, std::uint32_t(Value)));
    case nwc::SetTypeTicks: {
        std::int32_t ticks = 0;
        if (!ReadTicks(ValueText, ticks))
            return false;
        Value = ticks;
        if (!took(server.setSetValueInteger(handle.Handle(), name, std::uint32_t(Value))))
            return false;
        // Replaced by the standard spelling after the server has accepted the value; a refused
        // text stays as it was entered.
        ValueText = TicksToText(Value);
        return true;
    }
    case nwc::SetTypeTime: {
        std::int32_t seconds = 0;
        if (!ReadSeconds(ValueText, seconds))
            return false;
        Value = seconds;
        return took(server.setSetValueInteger(handle.Handle(), name, std::uint32_t(Value)));
    }
    case nwc::SetTypeOnOff:
    case nwc::SetTypeTrigger: {
        // The value's four bytes as a zero-terminated string: "\x01" for ON, "" for OFF.
        char bytes[4];
        qToLittleEndian(Value, bytes);
        // Searching within the four bytes bounds the length: if none of them is zero, all four are
        // sent and nothing beyond them is read.
        const QByteArray text(bytes, qsizetype(std::find(bytes, bytes + 4, '\0') - bytes));
        return took(server.setSetValueString(handle.Handle(), name, text));
    }
    case nwc::SetTypeString:
        return took(server.setSetValueString(handle.Handle(), name, AnsiToOemStr(ValueText)));
    default:
        return false;
    }
}

TSetDesc &TSetCmd::GetDescription()
{
    // Built on first request from the name held at that time. The object belongs to this command,
    // so the reference ends with it.
    if (!FDescription)
        FDescription = std::make_unique<TSetDesc>(Name);
    return *FDescription;
}

// TCmdList

int TCmdList::Add(const QString &Line, std::unique_ptr<TSetCmd> Cmd)
{
    // An unsorted list keeps repeated lines and the order of arrival, and the new item's index is
    // the last.
    if (!FSorted) {
        FItems.push_back({Line, std::move(Cmd)});
        return Count() - 1;
    }
    // The binary search needs items already in case-insensitive order, which sorted insertion
    // maintains.
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), Line,
                                     [](const TItem &Item, const QString &Key) {
                                         return Item.Line.compare(Key, Qt::CaseInsensitive) < 0;
                                     });
    // A line already present wins: its index is returned, and the command passed in is destroyed
    // with the parameter.
    if (at != FItems.end() && at->Line.compare(Line, Qt::CaseInsensitive) == 0)
        return int(at - FItems.begin());
    return int(FItems.insert(at, {Line, std::move(Cmd)}) - FItems.begin());
}

int TCmdList::IndexOf(const QString &Line) const
{
    // Searches from the front, so it works for sorted and unsorted lists alike and finds the first
    // of several equal lines.
    for (int i = 0; i < Count(); ++i)
        if (FItems[std::size_t(i)].Line.compare(Line, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList TCmdList::Lines() const
{
    QStringList lines;
    for (const TItem &item : FItems)
        lines.append(item.Line);
    return lines;
}

// Scans

void ReadSetCategories(nwc::ConnRef ConnRef, QStringList &Strings)
{
    ConnHandleScope handle(ConnRef);
    if (handle.IsOpen())
        Strings.append(ScanCategories(handle.Handle()));
}

QStringList GetSetCategories(nwc::ConnRef ConnRef, bool Sorted)
{
    QStringList names;
    ReadSetCategories(ConnRef, names);
    if (Sorted) {
        names.sort(Qt::CaseInsensitive);
        // unique removes neighbours only, so it has to follow the sort and ignore case as the sort
        // does. Unsorted names keep their repeats and thereby their category numbers.
        names.erase(std::unique(names.begin(), names.end(),
                                [](const QString &a, const QString &b) {
                                    return a.compare(b, Qt::CaseInsensitive) == 0;
                                }),
                    names.end());
    }
    return names;
}

void ReadSetCommands(nwc::ConnRef ConnRef, const QString &Category, TCmdList &Strings)
{
    ConnHandleScope handle(ConnRef);
    // Returns before the list is cleared: without a handle the caller keeps the old contents,
    // whereas an unknown category leaves the list empty.
    if (!handle.IsOpen())
        return;
    Strings.Clear();
    const bool all = Category.isEmpty();
    // The exact name: categories differing in case are different categories to the server.
    const qsizetype position = all ? -1 : ScanCategories(handle.Handle()).indexOf(Category, 0);
    if (!all && position < 0)
        return;
    ScanParameters(handle.Handle(), [&](const nwc::SetParameterInfo &Info) {
        // The category name was turned into its position in the scan because parameters carry the
        // number, not the name.
        if (all || qsizetype(Info.category) == position)
            Strings.Add(ServerText(Info.name), MakeCmd(Info));
    });
}

void GetSetCommandLines(nwc::ConnRef ConnRef, const QString &Category, TCmdList &List)
{
    TCmdList commands;
    ReadSetCommands(ConnRef, Category, commands);
    for (int i = 0; i < commands.Count(); ++i) {
        TSetCmd &cmd = *commands.Object(i);
        // The command is copied because the temporary list owns the one it came from. List itself
        // is not cleared, so lines from several categories can be collected.
        if (!cmd.ValueText.isEmpty())
            List.Add(cmd.Name + QLatin1Char('=') + cmd.ValueText, TSetCmd::CreateCopy(cmd));
    }
}

void GetAllSetLines(nwc::ConnRef ConnRef, TCmdList &List)
{
    THourglass hourglass;
    TCmdList commands;
    ReadSetCommands(ConnRef, QString(), commands);
    for (int i = 0; i < commands.Count(); ++i) {
        TSetCmd &cmd = *commands.Object(i);
        // Trimmed here, unlike in GetSetCommandLines, so a time value loses the blank that
        // TimeText puts after "Sec".
        if (!cmd.ValueText.isEmpty())
            List.Add(cmd.Name + QLatin1Char('=') + cmd.ValueText.trimmed(),
                     TSetCmd::CreateCopy(cmd));
    }
}

// The stored command file

SetFileClock SetSetFileClock(SetFileClock Clock)
{
    return gClock.Set(std::move(Clock));
}

bool FitsOneCommandLine(const QString &Text)
{
    // Refuses CR, LF, zero bytes and the other control characters, but allows a tab. The Unicode
    // line and paragraph separators are named because they do not belong to the control category.
    return std::none_of(Text.cbegin(), Text.cend(), [](QChar c) {
        return (c.category() == QChar::Other_Control && c != u'\t') || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

QStringList SetCommandFileLines(nwc::ConnRef ConnRef)
{
    const SetFileClock clock = gClock.Get();
    // A clock set through SetSetFileClock replaces the system's, which makes the heading's date
    // predictable.
    const QDateTime now = clock ? clock() : QDateTime::currentDateTime();
    const QLocale locale;
    QStringList lines;
    lines << QStringLiteral("# Commands stored by Nodewarden ") +
                 locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                 locale.toString(now, locale.timeFormat(QLocale::LongFormat));
    lines << QStringLiteral("# Server: ") + OemToAnsiStr(GetServerName(ConnRef));
    lines << QStringLiteral("# ") + QString(57, QLatin1Char('-'));

    ConnHandleScope handle(ConnRef);
    // Without a handle the result is the three heading lines alone, not an error.
    if (!handle.IsOpen())
        return lines;
    // One pass over the parameters, sorted into their categories in the server's order.
    const QStringList categories = ScanCategories(handle.Handle());
    std::vector<QStringList> sets(std::size_t(categories.size()));
    QString unfit;
    ScanParameters(handle.Handle(), [&](const nwc::SetParameterInfo &Info) {
        // Guards the index into sets: a parameter whose category number has no name in the scan is
        // left out.
        if (Info.category >= sets.size())
            return;
        const TSetCmd cmd(ServerText(Info.name), Info.rawValue, Info.flags,
                          std::uint8_t(Info.type & 0xFF));
        if (cmd.ValueText.isEmpty())
            return;
        // The first unfit name is remembered while the scan runs on. The exception follows after
        // the loop, so no partial list is returned.
        if (!FitsOneCommandLine(cmd.Name + cmd.ValueText)) {
            if (unfit.isEmpty())
                unfit = cmd.Name;
            return;
        }
        sets[Info.category].append(QStringLiteral("SET ") + cmd.Name + QStringLiteral(" = ") +
                                   cmd.ValueText);
    });
    if (!unfit.isEmpty())
        throw EConvertError(Tr("The SET parameter \"%1\" has a line break or another control "
                               "character in its value, which a command file cannot carry")
                                .arg(unfit));
    // Both lists share the category number as index. A category without usable parameters still
    // gets its three heading lines.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        lines << QStringLiteral("#") << QStringLiteral("# ") + categories.at(i)
              << QStringLiteral("#");
        lines << sets[std::size_t(i)];
    }
    return lines;
}

void SaveSetCommandFile(nwc::ConnRef ConnRef, const QString &FileName)
{
    THourglass hourglass;
    QByteArray text;
    // The lines are complete before the file is opened, so an exception from reading them leaves
    // the disk untouched.
    for (const QString &line : SetCommandFileLines(ConnRef))
        text += line.toUtf8() + "\r\n";
    QSaveFile file(FileName);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw EInOutError(Tr("Cannot write %1: %2").arg(FileName, file.errorString()));
}

// Help texts

void THelpList::Parse(const QByteArray &Data)
{
    // A line starting in the first column names an entry, indented lines below it are its text,
    // and a line starting with a dot closes it. Entries are added to those already held.
    QString name;
    QStringList lines;
    bool open = false;
    const auto close = [&] {
        // try_emplace keeps the first entry when two names reduce to the same key. Clearing open
        // lets close run again without storing anything twice.
        if (open)
            FEntries.try_emplace(SetNameKey(name), lines);
        open = false;
        lines.clear();
    };
    qsizetype start = 0;
    while (start < Data.size()) {
        qsizetype end = start;
        // A zero byte ends a line just as a newline does.
        while (end < Data.size() && Data.at(end) != '\n' && Data.at(end) != '\0')
            ++end;
        QByteArray bytes = Data.mid(start, end - start);
        start = end + 1;
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        // Blank lines are skipped without closing the entry, so its text may continue after them.
        if (bytes.isEmpty())
            continue;
        const QString line = QString::fromUtf8(bytes);
        if (line.startsWith(QLatin1Char('.'))) {
            close();
        } else if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
            // Indented text outside an entry, such as after a dot line, is dropped.
            if (open)
                lines.append(line.trimmed());
        } else {
            close();
            name = line;
            open = true;
        }
    }
    // The entry still open when the data ends is an entry like any other.
    close();
}

bool THelpList::GetLines(const QString &Name, QStringList &Strings) const
{
    // Cleared before the lookup, so an unknown name does not leave the previous entry's text in
    // place.
    Strings.clear();
    const auto it = FEntries.find(SetNameKey(Name));
    if (it == FEntries.end())
        return false;
    Strings = it->second;
    return true;
}

QStringList THelpList::Keys() const
{
    QStringList keys;
    // These are the reduced keys, upper-case and without blanks, not the names as written in the
    // help data.
    for (const auto &entry : FEntries)
        keys.append(entry.first);
    return keys;
}

void ParseHelpResource(THelpList &List, const QString &ResourceName)
{
    QFile file(ResourceName);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSet) << "no help texts in" << ResourceName;
        return;
    }
    List.Parse(file.readAll());
}

void LoadHelpTexts()
{
    // Calling this early moves the cost of parsing away from the first help lookup; later calls do
    // nothing more.
    HelpTexts();
}

void GetSetHelpLines(const QString &Name, QStringList &Strings)
{
    HelpTexts().Set.GetLines(Name, Strings);
}

void GetHelpText(const QString &Name, QStringList &Strings)
{
    HelpTexts().Stat.GetLines(Name, Strings);
}

} // namespace nw

/*
 * Keeps named statistics rows and turns them into display text, and creates the right list for a
 * category name. Values enter through the typed setters, which meet in SetCounter; there a row is
 * found by name, or added, and marked when its value differs. The getters go through Data, so an
 * index outside the list and a row without a value end in the same empty answer. AgeCounters has
 * to run once per read, before the new values are stored, for the change marks to last the
 * announced number of reads.
 */
#include "nw/uPerfCounters.h"

#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nwclient/Bytes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>

namespace nw {

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("PerfCounters", text);
}

// "###,###,###,##0" of an unsigned value.
QString UnsignedText(std::uint32_t Value)
{
    QString digits = QString::number(Value);
    const QString separator = QLocale().groupSeparator();
    // Works from the right, so an insertion never shifts the positions still to come: "1234567"
    // becomes "1234,567" at 4, then "1,234,567" at 1. Three digits or fewer skip the loop.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

} // namespace

TCustomCountersList::TCustomCountersList() : FCategory(QStringLiteral("Unknown")) {}

TCustomCountersList::TCustomCountersList(const QString &Category) : FCategory(Category) {}

TCustomCountersList::~TCustomCountersList() = default;

void TCustomCountersList::Clear()
{
    // The change marks and value types go with the rows, so values stored afterwards start as new,
    // unmarked rows.
    FRows.clear();
}

void TCustomCountersList::Delete(int Index)
{
    // An index outside the list is ignored. Later rows move down by one, so a loop that deletes as
    // it goes should run from the end.
    if (Index >= 0 && Index < Count())
        FRows.erase(FRows.begin() + Index);
}

int TCustomCountersList::IndexOf(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        if (FRows[static_cast<std::size_t>(i)].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TCustomCountersList::SetCounter(const QString &Name, std::uint8_t Type, std::uint32_t Value,
                                     const QString &Text)
{
    const int index = IndexOf(Name);
    if (index < 0) {
        auto data = std::make_unique<TStatData>();
        data->ValueType = Type;
        data->IntValue = Value;
        data->TextValue = Text;
        // The countdown stays 0, so a first value does not count as a change.
        FRows.push_back(TRow{Name, std::move(data)});
        return;
    }
    TStatData *data = FRows[static_cast<std::size_t>(index)].Data.get();
    // A row added without a value stays that way: storing under its name does nothing until the
    // row is deleted.
    if (data == nullptr)
        return;
    // A row keeps the type it got when it was added; a value of another kind is taken in the
    // field that type reads.
    if (data->ValueType == StatText) {
        if (data->TextValue != Text) {
            data->TextValue = Text;
            data->ChangeCountdown = ChangeMarkReads;
        }
    } else if (data->IntValue != Value) {
        data->IntValue = Value;
        data->ChangeCountdown = ChangeMarkReads;
    }
}

void TCustomCountersList::SetIntCounter(const QString &Name, std::uint32_t Value)
{
    SetCounter(Name, StatInteger, Value, QString());
}

void TCustomCountersList::SetTextCounter(const QString &Name, const QString &Text)
{
    SetCounter(Name, StatText, 0, Text);
}

void TCustomCountersList::SetTicksCounter(const QString &Name, std::uint32_t Ticks)
{
    SetCounter(Name, StatTicks, Ticks, QString());
}

void TCustomCountersList::AddValuelessRow(const QString &Name)
{
    if (IndexOf(Name) < 0)
        FRows.push_back(TRow{Name, nullptr});
}

void TCustomCountersList::AgeCounters()
{
    for (TRow &row : FRows) {
        // A value stored as changed starts at 5; the next four reads bring it to 1 and the fifth
        // to 0, where it stays.
        if (row.Data && row.Data->ChangeCountdown > 0)
            --row.Data->ChangeCountdown;
    }
}

const TStatData *TCustomCountersList::Data(int Index) const
{
    if (Index < 0 || Index >= Count())
        return nullptr;
    // The value is held by pointer, so its address survives rows being added or moved, but not the
    // deletion of its own row or Clear.
    return FRows[static_cast<std::size_t>(Index)].Data.get();
}

TStatData *TCustomCountersList::GetStatData(int Index)
{
    return const_cast<TStatData *>(Data(Index));
}

QString TCustomCountersList::GetCounterName(int Index) const
{
    if (Index < 0 || Index >= Count())
        return QString();
    return FRows[static_cast<std::size_t>(Index)].Name;
}

QString TCustomCountersList::GetValueText(int Index) const
{
    const TStatData *data = Data(Index);
    if (data == nullptr)
        return QString();
    switch (data->ValueType) {
    case StatInteger:
        return UnsignedText(data->IntValue);
    case StatText:
        return data->TextValue;
    case StatTicks:
        return TicksToText(static_cast<std::int32_t>(data->IntValue));
    default:
        throw Exception(Tr("Invalid stat data"));
    }
}

QString TCustomCountersList::GetLine(int Index) const
{
    return GetCounterName(Index) + QLatin1Char('|') + GetValueText(Index);
}

std::uint32_t TCustomCountersList::GetValue(int Index) const
{
    const TStatData *data = Data(Index);
    if (data == nullptr)
        return 0;
    switch (data->ValueType) {
    case StatInteger:
    case StatTicks:
        return data->IntValue;
    case StatText:
        return 0;
    default:
        throw Exception(Tr("Invalid stat data"));
    }
}

int TCustomCountersList::GetValueType(const QString &Name) const
{
    const int index = IndexOf(Name);
    if (index < 0)
        throw Exception(Tr("Invalid counter name"));
    // The index was just found, so a null here can only mean a row without a value.
    const TStatData *data = Data(index);
    return data == nullptr ? StatNoValue : data->ValueType;
}

bool TCustomCountersList::IsChanged(int Index) const
{
    const TStatData *data = Data(Index);
    return data != nullptr && data->ChangeCountdown != 0;
}

bool TCustomCountersList::IsChanging(int Index) const
{
    const TStatData *data = Data(Index);
    // Ends one read before IsChanged does: at countdown 1 a row is still changed but no longer
    // changing.
    return data != nullptr && data->ChangeCountdown > 1;
}

std::unique_ptr<TCustomCountersList> CreateCountersList(const QString &Category)
{
    // These names must equal the ones the constructors pass to the base class. Unlike row names,
    // they are compared with case.
    if (Category == QLatin1String("Cache"))
        return std::make_unique<TCacheStats>();
    if (Category == QLatin1String("DirCache"))
        return std::make_unique<TDirCacheStats>();
    if (Category == QLatin1String("Server"))
        return std::make_unique<TServerStats>();
    if (Category == QLatin1String("CPU"))
        return std::make_unique<TCPUStats>();
    if (Category == QLatin1String("Garbage"))
        return std::make_unique<TGarbageStats>();
    if (Category == QLatin1String("IPXSPX"))
        return std::make_unique<TIPXStats>();
    if (Category == QLatin1String("LAN"))
        return std::make_unique<TLANStats>();
    if (Category == QLatin1String("LSL"))
        return std::make_unique<TLSLStats>();
    if (Category == QLatin1String("PacketBurst"))
        return std::make_unique<TPacketBurstStats>();
    if (Category == QLatin1String("NCP"))
        return std::make_unique<TNCPStats>();
    if (Category == QLatin1String("Protocol"))
        return std::make_unique<TProtocolStats>();
    return nullptr;
}

QString CpuTypeText(std::uint32_t Type)
{
    static const char *const Names[] = {"80386", "80486", "Pentium", "Pentium II", "Pentium III"};
    // Type 2 gives "Pentium"; a number past the table, such as 5, is shown as the digit itself.
    if (Type < std::size(Names))
        return QString::fromLatin1(Names[Type]);
    return QString::number(Type);
}

QString BusTypeText(std::uint32_t Flags)
{
    static const char *const Names[] = {"micro channel,", "EISA,", "PCI,", "PCMCIA,", "ISA,"};
    QString text;
    for (std::size_t bit = 0; bit < std::size(Names); ++bit) {
        // Bit 0 belongs to the first name, so flags 6 (bits 1 and 2) give "EISA,PCI," before the
        // last comma is cut. Unnamed bits are dropped once a named one is set.
        if (Flags & (1u << bit))
            text += QString::fromLatin1(Names[bit]);
    }
    // With no named bit the raw flags appear as eight hex digits: 0x20 gives "00000020".
    if (text.isEmpty())
        return QStringLiteral("%1").arg(Flags, 8, 16, QLatin1Char('0')).toUpper();
    text.chop(1);
    return text;
}

QString CoprocessorText(std::uint32_t Flag)
{
    if (Flag == 0)
        return QStringLiteral("False");
    if (Flag == 1)
        return QStringLiteral("True");
    return QString();
}

int ParseCustomCounters(TCustomCountersList &List, const QByteArray &Entries, int Count)
{
    // Each entry is a 32-bit value, a length byte and the name; an entry that does not fit
    // whole in the bytes received ends the page, whatever the count announced.
    nwc::ByteReader reader(Entries);
    int read = 0;
    while (read < Count) {
        const std::uint32_t value = reader.u32();
        const QByteArray name = reader.text8();
        // Checked after both fields are read and before storing, so a value whose name was cut off
        // never reaches the list.
        if (!reader.ok())
            break;
        List.SetIntCounter(OemToAnsiStr(name), value);
        // Counts entries, not rows: a name that occurs twice updates one row but adds two here.
        ++read;
    }
    return read;
}

} // namespace nw

#pragma once
// The server's statistics as lists of named counters: eleven lists, one per group of
// statistics, each read again and again through the client on one handle. A row keeps its
// place between reads and counts down the reads since its value last changed, so that a viewer
// can mark the rows that move and a chart can plot a moving counter as a rate. The category
// names and row names are fixed vocabulary: stored chart state and the statistics help texts
// are keyed by them. A list is used by one thread at a time and has no lock.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace nw {

// Value types of a row.
constexpr std::uint8_t StatInteger = 0;
constexpr std::uint8_t StatText = 1;
constexpr std::uint8_t StatTicks = 2;
// What GetValueType answers for a row without a value (the NCP list's failure row).
constexpr int StatNoValue = -1;

// A value that changed in a read stays marked as changed for this many reads, that one
// included.
constexpr std::uint8_t ChangeMarkReads = 5;

// Bounds of the paged reads, so that a server answering pages that do not move on ends the
// read rather than keeping it for ever.
constexpr int MaxNcpExtensionPages = 256;
constexpr int MaxCustomCounterPages = 256;

// The value of one row.
struct TStatData
{
    std::uint8_t ChangeCountdown = 0; // reads left during which the row counts as changed
    std::uint8_t ValueType = StatInteger;
    std::uint32_t IntValue = 0; // integer and tick rows
    QString TextValue;          // text rows
};

// Rows in the order they were first added; names are looked up without regard to case.
class TCustomCountersList
{
public:
    TCustomCountersList();
    virtual ~TCustomCountersList();
    TCustomCountersList(const TCustomCountersList &) = delete;
    TCustomCountersList &operator=(const TCustomCountersList &) = delete;

    // Reads the group through the client on Handle. Param is the LAN board or protocol stack
    // number where the list needs one. A failing call is not raised: the list is emptied (or,
    // for the NCP list, holds a failure row) and the next read fills it again.
    virtual void Retrieve(nwc::ConnHandle Handle, int Param) = 0;

    const QString &Category() const { return FCategory; }
    int Count() const { return static_cast<int>(FRows.size()); }
    void Clear();
    void Delete(int Index);
    // The row's index, or -1.
    int IndexOf(const QString &Name) const;

    // Adds a row at the end (countdown 0), or stores a value that differs from the row's and
    // marks the row as changed. Texts are compared exactly, case included.
    void SetIntCounter(const QString &Name, std::uint32_t Value);
    void SetTextCounter(const QString &Name, const QString &Text);
    void SetTicksCounter(const QString &Name, std::uint32_t Ticks);
    // Adds a row without a value, which never changes and cannot be charted.
    void AddValuelessRow(const QString &Name);
    // Lowers every row's countdown by one, down to 0.
    void AgeCounters();

    QString GetCounterName(int Index) const;
    // Integers as unsigned numbers with the locale's thousands separator, texts as they are,
    // ticks as an interval; "" for a row without a value. Raises nw::Exception
    // "Invalid stat data" for a value type it does not know.
    QString GetValueText(int Index) const;
    // Name, "|", value text.
    QString GetLine(int Index) const;
    // Integer and tick rows their value, text rows and rows without a value 0, an index
    // outside the list 0. Raises "Invalid stat data" for a value type it does not know.
    std::uint32_t GetValue(int Index) const;
    // StatInteger, StatText, StatTicks or StatNoValue. Raises nw::Exception
    // "Invalid counter name" when no row has the name.
    int GetValueType(const QString &Name) const;
    // The value changed in this read or one of the four before.
    bool IsChanged(int Index) const;
    // The value changed in this read or one of the three before.
    bool IsChanging(int Index) const;
    // The row's value, nullptr for a row without one or an index outside the list.
    TStatData *GetStatData(int Index);

protected:
    explicit TCustomCountersList(const QString &Category);

private:
    struct TRow
    {
        QString Name;
        std::unique_ptr<TStatData> Data; // none for a failure row
    };
    void SetCounter(const QString &Name, std::uint8_t Type, std::uint32_t Value,
                    const QString &Text);
    const TStatData *Data(int Index) const;

    QString FCategory;
    std::vector<TRow> FRows;
};

class TCacheStats : public TCustomCountersList
{
public:
    TCacheStats() : TCustomCountersList(QStringLiteral("Cache")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TCPUStats : public TCustomCountersList
{
public:
    TCPUStats() : TCustomCountersList(QStringLiteral("CPU")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TDirCacheStats : public TCustomCountersList
{
public:
    TDirCacheStats() : TCustomCountersList(QStringLiteral("DirCache")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TServerStats : public TCustomCountersList
{
public:
    TServerStats() : TCustomCountersList(QStringLiteral("Server")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TGarbageStats : public TCustomCountersList
{
public:
    TGarbageStats() : TCustomCountersList(QStringLiteral("Garbage")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TIPXStats : public TCustomCountersList
{
public:
    TIPXStats() : TCustomCountersList(QStringLiteral("IPXSPX")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

// Param: the LAN board number.
class TLANStats : public TCustomCountersList
{
public:
    TLANStats() : TCustomCountersList(QStringLiteral("LAN")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TLSLStats : public TCustomCountersList
{
public:
    TLSLStats() : TCustomCountersList(QStringLiteral("LSL")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

class TPacketBurstStats : public TCustomCountersList
{
public:
    TPacketBurstStats() : TCustomCountersList(QStringLiteral("PacketBurst")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

// One text row per registered NCP extension, its version as the value, followed through every
// reply of the server. A listing that fails ends with a row without a value,
// "NWGetNCPExtensionsList Failed" and the code; extensions that cannot be asked share the row
// "NWGetNCPExtensionsInfo Failed". Rows that a read does not give again go.
class TNCPStats : public TCustomCountersList
{
public:
    TNCPStats() : TCustomCountersList(QStringLiteral("NCP")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

// Param: the protocol stack number.
class TProtocolStats : public TCustomCountersList
{
public:
    TProtocolStats() : TCustomCountersList(QStringLiteral("Protocol")) {}
    void Retrieve(nwc::ConnHandle Handle, int Param) override;
};

// A new list of the class whose category is exactly Category (case counts), else nullptr.
std::unique_ptr<TCustomCountersList> CreateCountersList(const QString &Category);

// The CPU list's texts of the processor type, the bus flags and the coprocessor flag (empty:
// no row).
QString CpuTypeText(std::uint32_t Type);
QString BusTypeText(std::uint32_t Flags);
QString CoprocessorText(std::uint32_t Flag);
// The custom counters of one page packed as the server sends them (a 32-bit value, a length
// byte, the name), read within the bytes given: a truncated entry ends the page. Answers the
// whole entries read.
int ParseCustomCounters(TCustomCountersList &List, const QByteArray &Entries, int Count);

} // namespace nw

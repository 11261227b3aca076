#pragma once
// The criteria by which file searches, directory statistics and listings select entries. A
// plain value: each holder has its own copy, lists included.

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <cstdint>

namespace nw {

// Values that switch a test off.
constexpr std::uint8_t NoIdTest = 255;
constexpr std::uint8_t NoDateTest = 255;
constexpr std::uint8_t NoSizeTest = 255;

struct TSearchCtrl
{
    QByteArray Path;          // root of the search, volume path (OEM)
    QByteArray Text;          // to find in the contents, as stored; empty: no content test
    QByteArray IdName;        // full name of the object the identifier test compares with
    QStringList Masks;        // include masks; empty: every name
    QStringList ExcludeMasks; // exclude masks
    bool SubDirs = false;
    bool ListingFlag1 = false;  // plain directory listings; for the agent only
    bool ListingFlag2 = false;  // plain directory listings; for the agent only
    std::uint8_t EntryKind = 0; // 2: subdirectories only
    bool CaseSensitive = false;
    std::uint8_t Spare = 0;
    std::uint8_t IdKind = 0;   // 0 creator, 1 modifier, 2 archiver, NoIdTest
    std::uint8_t IdRel = 0;    // 0 equal, 1 not equal, 2 names no object
    std::uint8_t DateKind = 0; // 0 modified, 1 created, 2 archived, 3 accessed, NoDateTest
    std::uint32_t AttrValues = 0;
    std::uint32_t AttrMask = 0; // bits examined; 0: no attribute test
    std::uint8_t AttrRel = 0;   // 0 any examined bit as wanted, else all of them
    std::uint8_t DateRel = 0;   // 0 equal, 1 before, 2 after, 3 between (inclusive)
    std::uint32_t DateFrom = 0; // DOS date word in the low 16 bits
    std::uint32_t DateTo = 0;
    std::uint8_t SizeRel = 0; // 0 equal, 1 less, 2 greater, 3 between (exclusive), NoSizeTest
    std::uint32_t SizeFrom = 0;
    std::uint32_t SizeTo = 0;
};

// Empties the record: no masks, no text, and the identifier, size and date tests off. A zero
// IdKind would ask for entries whose creator is named by an empty IdName, which no entry with
// an owner passes.
void InitSearchCtrl(TSearchCtrl &ctrl);

} // namespace nw

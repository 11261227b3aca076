/*
 * Turns file headers and the self-extract trailer into fixed byte images and back, and converts
 * file stamps between Unix seconds and day counts held in a double. Integers are built byte by
 * byte, so their order does not depend on the machine, while the date's double is copied as it
 * lies in memory. Encode starts from the bytes that Decode kept, so rewriting a header touches
 * just its known fields.
 */
#include "setup/SetupArchiveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace setup {

namespace {

// The field takes max + 1 bytes: a length byte, then the text, cut at max and padded with zeros so
// that no older text stays behind it. With max 100 at offset 20 it covers bytes 20 to 120. max has
// to fit the length byte.
void PutShort(std::uint8_t *p, const std::string &s, std::size_t max)
{
    const std::size_t n = std::min(s.size(), max);
    p[0] = static_cast<std::uint8_t>(n);
    std::memcpy(p + 1, s.data(), n);
    std::memset(p + 1 + n, 0, max - n);
}

std::string GetShort(const std::uint8_t *p, std::size_t max)
{
    // The length byte comes from the archive and is capped: a stored 255 in a field of 100 reads
    // 100 characters instead of running into the next fields.
    return std::string(reinterpret_cast<const char *>(p + 1), std::min<std::size_t>(p[0], max));
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count to the year before, which puts the leap day at the end of the
    // shifted year.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are moved by 399 first: year -1 gives
    // -400 / 400 = -1, and yoe becomes 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Months count from March: 1 March gives 2 / 5 + 0 = 0, and 1 April gives 155 / 5 + 0 = 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int &y, unsigned &m, unsigned &d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before the division by 365, which keeps the last day of a leap
    // year from spilling into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // Shifted months 10 and 11 are January and February, so the year below moves on by one for
    // them.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t DateTimeEpochDays = -25569; // 1899-12-30 counted from 1970-01-01

} // namespace

void WriteInt32(std::uint8_t *p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t ReadInt32(const std::uint8_t *p)
{
    // Unsigned, because a byte of 128 or more shifted by 24 does not fit a signed int.
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t(p[i]) << (8 * i);
    return static_cast<std::int32_t>(u);
}

std::array<std::uint8_t, FileHeaderSize> TFileHeader::Encode() const
{
    // Carries over the gap bytes 13-15, 121-123, 141-143 and 169-171, which no field below writes.
    std::array<std::uint8_t, FileHeaderSize> b = Raw;
    WriteInt32(&b[0], Index);
    std::memcpy(&b[4], &FileDate, 8);
    b[12] = LastDisk;
    WriteInt32(&b[16], LastDataByte);
    PutShort(&b[20], SourceName, MaxSourceName);
    WriteInt32(&b[124], NextHeader);
    WriteInt32(&b[128], UncompressedSize);
    WriteInt32(&b[132], DataStart);
    WriteInt32(&b[136], CompressedSize);
    b[140] = FirstDisk;
    WriteInt32(&b[144], UniqueID);
    PutShort(&b[148], FileVersion, MaxFileVersion);
    return b;
}

TFileHeader TFileHeader::Decode(const std::uint8_t *p)
{
    TFileHeader h;
    std::memcpy(h.Raw.data(), p, FileHeaderSize);
    h.Index = ReadInt32(p);
    std::memcpy(&h.FileDate, p + 4, 8);
    h.LastDisk = p[12];
    h.LastDataByte = ReadInt32(p + 16);
    h.SourceName = GetShort(p + 20, MaxSourceName);
    h.NextHeader = ReadInt32(p + 124);
    h.UncompressedSize = ReadInt32(p + 128);
    h.DataStart = ReadInt32(p + 132);
    h.CompressedSize = ReadInt32(p + 136);
    h.FirstDisk = p[140];
    h.UniqueID = ReadInt32(p + 144);
    h.FileVersion = GetShort(p + 148, MaxFileVersion);
    // Decode judges no value; Damaged keeps its default, and testing sizes and positions is left
    // to the caller.
    h.Loaded = true;
    return h;
}

std::array<std::uint8_t, SelfExtractTrailerSize> TSelfExtractTrailer::Encode() const
{
    std::array<std::uint8_t, SelfExtractTrailerSize> b{};
    // Length byte and 14 characters fill bytes 0 to 14; the positions start at 16, and bytes 32 to
    // 55 stay zero.
    PutShort(&b[0], "SELFEXTRACTING", 14);
    WriteInt32(&b[16], SetupFirst);
    WriteInt32(&b[20], SetupLast);
    WriteInt32(&b[24], FilesFirst);
    WriteInt32(&b[28], FilesLast);
    return b;
}

TSelfExtractTrailer TSelfExtractTrailer::Read(const std::string &program)
{
    std::FILE *f = std::fopen(program.c_str(), "rb");
    if (!f)
        throw ETrvlCompress(ArchiveText("Cannot open the file " + program));
    std::array<std::uint8_t, SelfExtractTrailerSize> b{};
    // In a file shorter than 56 bytes the seek would land before its start and fails, which counts
    // as no archive.
    const bool ok = fseeko(f, -SelfExtractTrailerSize, SEEK_END) == 0 &&
                    std::fread(b.data(), 1, b.size(), f) == b.size();
    std::fclose(f);
    if (!ok)
        throw ETrvlCompress(ArchiveText("The program " + program + " carries no archive"));
    TSelfExtractTrailer t;
    t.SetupFirst = ReadInt32(&b[16]);
    t.SetupLast = ReadInt32(&b[20]);
    t.FilesFirst = ReadInt32(&b[24]);
    t.FilesLast = ReadInt32(&b[28]);
    // Positions that point outside the program would have extraction read whatever lies there.
    if (t.SetupFirst < 0 || t.FilesFirst < 0)
        throw ETrvlCompress(ArchiveText("The program " + program + " carries no archive"));
    return t;
}

double FileTimeToDateTime(std::int64_t unixSeconds)
{
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    // DOS stamps begin in 1980, so an earlier time becomes midnight of 1 January 1980.
    if (tm.tm_year < 80) {
        tm = std::tm{};
        tm.tm_mday = 1;
        tm.tm_year = 80;
    }
    const std::int64_t days =
        DaysFromCivil(tm.tm_year + 1900, unsigned(tm.tm_mon + 1), unsigned(tm.tm_mday)) -
        DateTimeEpochDays;
    // Clearing the lowest bit drops odd seconds: 12:00:01 gives 43200 seconds, hence a fraction of
    // 0.5.
    const int seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + (tm.tm_sec & ~1);
    return double(days) + seconds / 86400.0;
}

std::int64_t DateTimeToFileTime(double dateTime)
{
    // NaN, infinities and values out of range become day 0, which keeps the integer conversions
    // below defined.
    if (!std::isfinite(dateTime) || dateTime < 0 || dateTime > 3e6)
        dateTime = 0;
    const double whole = std::floor(dateTime);
    // The whole time of day goes into tm_sec, and mktime carries it over: 0.5 gives 43200, which
    // becomes 12:00. A fraction that rounds up to 86400 moves on to the next day.
    const int seconds = static_cast<int>(std::lround((dateTime - whole) * 86400.0));
    int y = 0;
    unsigned m = 0, d = 0;
    CivilFromDays(static_cast<std::int64_t>(whole) + DateTimeEpochDays, y, m, d);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = int(m) - 1;
    tm.tm_mday = int(d);
    tm.tm_sec = seconds;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

} // namespace setup

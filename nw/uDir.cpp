/*
 * Reads single directory entries and converts DOS date-times and code pages. Functions that take a
 * connection reference open a handle for the length of the call and pass it to the handle-based
 * ones. The entry reads mostly split a path into directory and name, open a directory handle on
 * the first part and ask for the second in the path's name space. Failures become return values
 * here, so a caller must test for them. The one piece of shared state is the atomic scan option.
 */
#include "nw/uDir.h"

#include "nw/NwClient.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "platform/CodePage.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QTime>
#include <algorithm>
#include <atomic>

namespace nw {
namespace {

std::atomic<bool> gDirScan{true};

// Lies below every possible rights word (0 to 0xFFFF), so "no rights" and "could not be read" stay
// distinct and a test for >= 0 separates them.
constexpr std::int32_t Unreadable = -65536;

// Where the entry's name begins: after the last '\' or ':'.
qsizetype NameStart(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('\\');
    const qsizetype colon = Path.lastIndexOf(':');
    // lastIndexOf gives -1 for a missing separator, so a bare name starts at 0. "SYS:PUBLIC\X" has
    // its colon at 3 and its backslash at 10, so the name starts at 11.
    return std::max(slash, colon) + 1;
}

// The directory to open a handle of: a volume keeps its colon, a directory loses the
// backslash that separates it from the name.
QByteArray DirectoryPart(const QByteArray &Path)
{
    const qsizetype start = NameStart(Path);
    if (start == 0)
        return {};
    // "SYS:PUBLIC" gives "SYS:", while "SYS:PUBLIC\X" gives "SYS:PUBLIC".
    return Path.at(start - 1) == ':' ? Path.left(start) : Path.left(start - 1);
}

// The long time format without its time zone: entry times are the server's wall-clock times,
// which carry no zone, and the workstation's zone would misstate them.
QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // Quoted parts of a Qt time format are literal text, so a t inside them must stay. The
        // quotes are copied too, or the literal would be read as format letters. A doubled quote
        // toggles twice and leaves the state as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        result += c;
    }
    // Dropping the zone leaves its blank behind: "HH:mm:ss t" becomes "HH:mm:ss " and is trimmed
    // here.
    return result.simplified();
}

} // namespace

bool RP_DirScan()
{
    return gDirScan.load();
}

bool SetRP_DirScan(bool on)
{
    // The swap and the read of the old value are one atomic step, so a caller can restore exactly
    // what it replaced.
    return gDirScan.exchange(on);
}

// --- Entry information ----------------------------------------------------------------------

std::int32_t ReadEntryInfo(nwc::ConnHandle Handle, const QByteArray &Path, nwc::EntryInfo &Info,
                           std::uint16_t SearchAttrs)
{
    Info = nwc::EntryInfo{};
    nwc::Entries &entries = NWClient().entries();
    // A volume root has no parent directory to open and no name below one, so it is asked for by
    // its full path without a directory handle.
    if (Path.endsWith(':'))
        return entries.getNSEntryInfo(Handle, 0, Path, nwc::NsDos, nwc::NsDos, SearchAttrs,
                                      nwc::IM_ALL, Info);
    nwc::DirHandle dirHandle = 0;
    try {
        // Only TNWException turns into -1; other exceptions pass to the caller.
        dirHandle = AllocDirHandle(Handle, DirectoryPart(Path));
    } catch (const TNWException &) {
        return -1;
    }
    DirHandleScope scope(Handle, dirHandle);
    const std::uint8_t nameSpace = GetPathNameSpace(Handle, Path);
    // The name is relative to the directory handle: for "SYS:PUBLIC\X" the handle stands on
    // "SYS:PUBLIC" and the request names "X".
    return entries.getNSEntryInfo(Handle, dirHandle, Path.mid(NameStart(Path)), nameSpace,
                                  nameSpace, SearchAttrs, nwc::IM_ALL, Info);
}

std::int32_t ReadEntryInfoIn(nwc::ConnHandle Handle, const QByteArray &Path, std::uint8_t NameSpace,
                             nwc::EntryInfo &Info, std::uint16_t SearchAttrs)
{
    Info = nwc::EntryInfo{};
    return NWClient().entries().getNSEntryInfo(Handle, 0, Path, NameSpace, NameSpace, SearchAttrs,
                                               nwc::IM_ALL, Info);
}

bool ReadEntryInfoByRef(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::EntryInfo &Info,
                        std::uint16_t SearchAttrs)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    return ReadEntryInfo(handle.Handle(), Path, Info, SearchAttrs) == 0;
}

bool GetEntryInfoH(nwc::ConnHandle Handle, const QByteArray &Dir, const QByteArray &Name,
                   nwc::EntryInfo &Info)
{
    // A separate Name restricts the search to files. A file given whole in Dir is looked up with
    // SA_ALL, the same as a directory.
    if (!Name.isEmpty())
        return ReadEntryInfo(Handle, JoinPath(Dir, Name), Info, nwc::SA_FILES_ALL) == 0;
    return ReadEntryInfo(Handle, Dir, Info, nwc::SA_ALL) == 0;
}

bool GetEntryInfo(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Name,
                  nwc::EntryInfo &Info)
{
    // The comparison is exact: another spelling in case, or one without the backslash, still goes
    // to the server.
    if (Dir == "SYS:_NETWARE\\")
        return false;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    return GetEntryInfoH(handle.Handle(), Dir, Name, Info);
}

std::optional<std::uint32_t> TryReadEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path,
                                                    std::uint16_t SearchAttrs)
{
    // Unlike ReadEntryInfo, this has no branch for a volume root, for which the name part would be
    // empty. GetEntryAttributes therefore sends roots through GetEntryInfoH.
    nwc::DirHandle dirHandle = 0;
    try {
        dirHandle = AllocDirHandle(Handle, DirectoryPart(Path));
    } catch (const TNWException &) {
        return std::nullopt;
    }
    DirHandleScope scope(Handle, dirHandle);
    const std::uint8_t nameSpace = GetPathNameSpace(Handle, Path);
    nwc::EntryInfo info;
    if (NWClient().entries().getNSEntryInfo(Handle, dirHandle, Path.mid(NameStart(Path)), nameSpace,
                                            nameSpace, SearchAttrs, nwc::IM_ATTRIBUTES, info) != 0)
        return std::nullopt;
    return info.attributes;
}

std::uint32_t ReadEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path,
                                  std::uint16_t SearchAttrs)
{
    // 0 is also the word of an entry without attributes. Where the difference matters, use
    // TryReadEntryAttributes.
    return TryReadEntryAttributes(Handle, Path, SearchAttrs).value_or(0);
}

std::uint32_t GetNWFileAttributes(nwc::ConnHandle Handle, const QByteArray &Path)
{
    return ReadEntryAttributes(Handle, Path, nwc::SA_FILES_ALL);
}

std::int64_t GetEntryAttributes(nwc::ConnHandle Handle, const QByteArray &Path)
{
    // The 64-bit result leaves room for -1 beside every 32-bit attribute word.
    if (!Path.endsWith(':'))
        return ReadEntryAttributes(Handle, Path, nwc::SA_ALL);
    nwc::EntryInfo info;
    if (!GetEntryInfoH(Handle, Path, {}, info))
        return -1;
    return info.attributes;
}

std::uint16_t GetInheritedRightsMask(nwc::ConnRef ConnRef, const QByteArray &Path, bool IsFile)
{
    nwc::EntryInfo info;
    bool read = false;
    if (IsFile) {
        // The directory part keeps its separator, so a file in "SYS:_NETWARE\" also meets the
        // early refusal in GetEntryInfo.
        const qsizetype start = NameStart(Path);
        read = GetEntryInfo(ConnRef, Path.left(start), Path.mid(start), info);
    } else {
        read = GetEntryInfo(ConnRef, Path, {}, info);
    }
    return read ? info.inheritedRightsMask : 0;
}

// --- Rights and existence -------------------------------------------------------------------

std::int32_t GetEffectiveRightsH(nwc::ConnHandle Handle, const QByteArray &Path)
{
    try {
        std::uint16_t rights = 0;
        if (NWClient().entries().getEffectiveRights(Handle, 0, Path, rights) != 0)
            return Unreadable;
        // The unsigned 16-bit word widens without a sign: 0xFFFF becomes 65535, not -1.
        return rights;
    } catch (...) {
        return Unreadable;
    }
}

std::int32_t GetEffectiveRightsOf(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return Unreadable;
    return GetEffectiveRightsH(handle.Handle(), Path);
}

bool IsPathAccessibleH(nwc::ConnHandle Handle, const QByteArray &Path)
{
    // Rights of 0 count as accessible, because the server did answer. NWPathExists is stricter and
    // asks again in that case.
    return GetEffectiveRightsH(Handle, Path) >= 0;
}

bool IsPathAccessible(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    return GetEffectiveRightsOf(ConnRef, Path) >= 0;
}

bool CanModifyEntry(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    const std::int32_t rights = GetEffectiveRightsOf(ConnRef, Path);
    return rights >= 0 && (rights & nwc::TR_MODIFY) != 0;
}

bool NWPathExists(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    try {
        if (GetEffectiveRightsOf(ConnRef, Path) > 0)
            return true;
        // A path without rights of the user may still exist; the entry read tells.
        nwc::EntryInfo info;
        return GetEntryInfo(ConnRef, Path, {}, info);
    } catch (...) {
        return false;
    }
}

// --- Space limit ----------------------------------------------------------------------------

void GetDirSpaceLimit(nwc::ConnRef ConnRef, const QByteArray &Path, std::uint32_t &Limit,
                      std::uint32_t &Current)
{
    // Cleared first, so that each early return below answers 0 and 0.
    Limit = 0;
    Current = 0;
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    nwc::DirHandle dirHandle = 0;
    try {
        dirHandle = AllocDirHandle(handle.Handle(), Path);
    } catch (const TNWException &) {
        // A reader answers "nothing known" rather than raising, like every other read here.
        return;
    }
    DirHandleScope scope(handle.Handle(), dirHandle);
    QList<nwc::SpaceLimit> limits;
    if (NWClient().entries().getDirSpaceLimits(handle.Handle(), dirHandle, limits) != 0 ||
        limits.isEmpty())
        return;
    const nwc::SpaceLimit &own = limits.first();
    // The "no limit" marker becomes 0, the value with which SetDirSpaceLimit removes a limit, so a
    // limit read here can be written back unchanged.
    Limit = own.max == nwc::NoSpaceLimit ? 0 : own.max;
    Current = own.current;
}

// --- Conversions ----------------------------------------------------------------------------

QString OemToAnsiStr(const QByteArray &S)
{
    return S.isEmpty() ? QString() : platform::oemToUnicode(S);
}

QByteArray AnsiToOemStr(const QString &S)
{
    return S.isEmpty() ? QByteArray() : platform::unicodeToOem(S);
}

std::uint32_t PackDosDateTime(std::uint16_t Date, std::uint16_t Time)
{
    // The cast comes before the shift because a 16-bit value would otherwise be promoted to signed
    // int, and a date word from 0x8000 up would not fit. Date 0x5821 and time 0x6000 give
    // 0x58216000.
    return (std::uint32_t(Date) << 16) | Time;
}

void UnpackDosDateTime(std::uint32_t DateTime, std::uint16_t &Date, std::uint16_t &Time)
{
    Date = std::uint16_t(DateTime >> 16);
    Time = std::uint16_t(DateTime & 0xFFFF);
}

QString DosDateTimeToStr(std::uint32_t DosDateTime, const QString &Default)
{
    constexpr std::uint16_t DateOnlyTime = 0x0C5E;
    if (DosDateTime == 0)
        return Default;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    UnpackDosDateTime(DosDateTime, date, time);
    // Must precede the validity check, which would reject second 60 and lose the date as well.
    if (time == DateOnlyTime)
        time = 0;
    // Years count from 1980 in the top seven bits, then four bits of month and five of day: 0x5821
    // is 44, 1, 1, so 1 January 2024. Seconds are stored halved: 0x6000 is 12:00:00.
    const QDate day(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F);
    const int hour = time >> 11;
    const int minute = (time >> 5) & 0x3F;
    const int second = (time & 0x1F) * 2;
    if (!day.isValid() || !QTime::isValid(hour, minute, second))
        return Default;
    const QLocale locale;
    QString text = locale.toString(day, QLocale::ShortFormat);
    if (time != 0)
        text += QLatin1Char(' ') +
                locale.toString(QTime(hour, minute, second), LongTimeFormatWithoutZone(locale));
    return text;
}

} // namespace nw

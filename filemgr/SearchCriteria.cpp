/*
 * Turns the values of the search form into a search record, keeps them in an INI section, and
 * formats result lines and the status text. PackSearchCtrl starts from a record with the criteria
 * off and switches on those the form asks for, using PeriodStart for relative dates and the DOS
 * date word for absolute ones. WriteSearchParams and ReadSearchParams share TIniFile, which holds
 * a file as lines so that other sections survive a rewrite; the Entry and Read helpers must agree
 * on key names and number formats. After a read the caller has to find the picked object again
 * before packing.
 */
#include "filemgr/SearchCriteria.h"

#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QLocale>
#include <QtCore/QSaveFile>
#include <QtCore/QTimeZone>
#include <cmath>
#include <limits>

namespace filemgr {

// The array's size is fixed at 17: an entry removed without changing it would leave a last box
// with null texts and bit 0.
const std::array<TSearchAttrBox, 17> SearchAttrBoxes = {{
    {"af_EO", 0x8, "Execute Only"},
    {"af_A", 0x20, "Archive Needed"},
    {"af_RO", 0x1, "Read-only"},
    {"af_IC", 0x2000000, "Immediate Compression"},
    {"af_PI", 0x10000, "Purge Immediate"},
    {"af_S", 0x80, "Shareable"},
    {"af_T", 0x1000, "Transactional"},
    {"af_H", 0x2, "Hidden"},
    {"af_SS", 0x4, "System"},
    {"af_RI", 0x20000, "Rename Inhibit"},
    {"af_DI", 0x40000, "Delete Inhibit"},
    {"af_DM", 0x800000, "Don't Migrate"},
    {"af_DS", 0x800, "Don't Suballocate"},
    {"af_DC", 0x8000000, "Don't Compress"},
    {"af_CC", 0x20000000, "Can't compress"},
    {"af_CO", 0x4000000, "Compressed"},
    {"af_MI", 0x400000, "Migrated"},
}};

namespace {

// Relations as the form numbers them. Older and newer exist in the form alone; PackSearchCtrl
// turns them into 1 (before) and 2 (after).
constexpr int RelOlder = 4;
constexpr int RelNewer = 5;
constexpr int RelBetween = 3;

// Day 0 of the day numbers in the parameter files. It is built on first use, and callers take its
// date and time from it.
const QDateTime &DayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

// The DOS date word of a date-time: years from 1980, month, day.
std::uint32_t DosDateWord(const QDateTime &Value)
{
    // The time of day is dropped, and a year that does not fit the seven bits counted from 1980
    // gives 0.
    const QDate d = Value.date();
    if (!d.isValid() || d.year() < 1980 || d.year() > 2107)
        return 0;
    return std::uint32_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
}

// 255 is the record's mark for a criterion that is off, so the form's -1 and anything too large
// for a byte both end there.
std::uint8_t IndexByte(int Index)
{
    return Index < 0 || Index > 254 ? 255 : std::uint8_t(Index);
}

} // namespace

std::uint32_t SearchAttrAllBits()
{
    std::uint32_t all = 0;
    for (const TSearchAttrBox &box : SearchAttrBoxes)
        all |= box.Bit;
    return all;
}

// An unknown PeriodType counts as days. One month before 31 March 2024 is 29 February 2024. The
// products are made in 64 bits so that a large NDays does not overflow.
QDateTime PeriodStart(const QDateTime &Now, int NDays, int PeriodType)
{
    switch (PeriodType) {
    case 1:
        return Now.addDays(-7 * qint64(NDays));
    case 2:
        return Now.addMonths(-NDays); // the day clamped to the month's end
    default:
        return Now.addDays(-qint64(NDays));
    }
}

double DateTimeToDays(const QDateTime &Value)
{
    const QDateTime zero(DayZero().date(), DayZero().time(), Value.timeZone());
    return double(zero.msecsTo(Value)) / 86400000.0;
}

QDateTime DaysToDateTime(double Days)
{
    // Rounding down keeps the fraction positive for days before the start: -0.25 becomes day -1
    // plus 0.75, which is 29 December 1899, 18:00.
    const double whole = std::floor(Days);
    const qint64 ms = std::llround((Days - whole) * 86400000.0);
    // The time is added as milliseconds and not set as a QTime, so a fraction that rounds up to a
    // full day carries into the next date.
    return QDateTime(DayZero().date().addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

nw::TSearchCtrl PackSearchCtrl(const TSearchFormState &State, const QByteArray &RootPath,
                               const QDateTime &Now, const TIdFullName &FullName)
{
    nw::TSearchCtrl ctrl;
    nw::InitSearchCtrl(ctrl);
    ctrl.Path = RootPath;
    ctrl.Masks = nw::MakeMaskList(State.Mask, false);
    ctrl.ExcludeMasks = nw::MakeMaskList(State.XMask, true);
    ctrl.SubDirs = State.SubDirs;
    // Each criterion gets its "off" value before Advanced is looked at, so a simple search can
    // return the record as it stands.
    ctrl.AttrValues = 0;
    ctrl.AttrMask = 0;
    ctrl.AttrRel = 255;
    ctrl.IdKind = nw::NoIdTest;
    ctrl.IdRel = 0;
    ctrl.DateKind = nw::NoDateTest;
    ctrl.SizeRel = nw::NoSizeTest;
    ctrl.CaseSensitive = false;
    if (!State.Advanced)
        return ctrl;

    ctrl.AttrRel = IndexByte(State.AttrRel);
    // A kind chosen without a picked object leaves the criterion off, unless the relation is "bad
    // or unknown", which needs no name.
    if (State.IdKind >= 0 && (State.PickedId != 0 || State.IdRel == IdRelBadOrUnknown)) {
        ctrl.IdKind = IndexByte(State.IdKind);
        ctrl.IdRel = IndexByte(State.IdRel);
        if (State.PickedId != 0) {
            // An empty FullName is treated like a name that was not found, so it ends in the
            // exception as well.
            const std::optional<QByteArray> name =
                FullName ? FullName(State.PickedId) : std::nullopt;
            if (!name)
                throw nw::TNWException(
                    QStringLiteral("Cannot name the identifier %1").arg(State.IdName),
                    nwc::cc::NoSuchObject);
            ctrl.IdName = *name;
        }
    }
    if (ctrl.AttrRel != 255) {
        // Bits that belong to no box are removed, so a mask read from a file cannot bring in
        // attributes the panel does not show.
        std::uint32_t set = State.AttrSet & SearchAttrAllBits();
        std::uint32_t mask = State.AttrMask & SearchAttrAllBits();
        // Read-only brings rename and delete inhibit with it.
        if (set & mask & SearchAttrReadOnly) {
            set |= SearchAttrRenameInhibit | SearchAttrDeleteInhibit;
            mask |= SearchAttrRenameInhibit | SearchAttrDeleteInhibit;
        }
        // A ticked box that is grayed is dropped here, so AttrValues never has a bit outside
        // AttrMask.
        ctrl.AttrValues = set & mask;
        ctrl.AttrMask = mask;
    }
    if (State.FileDateType >= 0) {
        ctrl.DateKind = IndexByte(State.FileDateType);
        int rel = State.FileDateRelation;
        QDateTime from = State.DateFrom;
        // Example: "older" with 2 weeks on 15 March 2024 becomes relation 1 with 1 March 2024, the
        // date word 0x5861. DateFrom of the form is not used in this case.
        if (rel == RelOlder || rel == RelNewer) {
            from = PeriodStart(Now, State.NDays, State.PeriodType);
            rel = rel == RelOlder ? 1 : 2;
        }
        ctrl.DateRel = IndexByte(rel);
        ctrl.DateFrom = DosDateWord(from);
        if (rel == RelBetween)
            ctrl.DateTo = DosDateWord(State.DateTo);
    }
    if (State.SizeRelation >= 0) {
        ctrl.SizeRel = IndexByte(State.SizeRelation);
        ctrl.SizeFrom = std::uint32_t(State.SizeFrom);
        ctrl.SizeTo = std::uint32_t(State.SizeTo);
    }
    ctrl.CaseSensitive = !State.CaseInsensitive;
    // The text is upper-cased while it is still Unicode and converted to the OEM character set
    // afterwards.
    const QString text = State.CaseInsensitive ? State.Contents.toUpper() : State.Contents;
    ctrl.Text = nw::AnsiToOemStr(text);
    return ctrl;
}

namespace {

// An INI file as its lines, with the one section's keys read or replaced.
struct TIniFile
{
    // The lines without their line ends. Comments and blank lines are held too, so they are
    // written back outside the replaced section.
    QList<QByteArray> Lines;

    // Lines are appended to what is there, so Load belongs on a fresh object.
    bool Load(const QString &Path)
    {
        QFile file(Path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (QByteArray line : file.readAll().split('\n')) {
            if (line.endsWith('\r'))
                line.chop(1);
            Lines.append(line);
        }
        // A file ending in a line break yields an empty last line from split; without this loop
        // each rewrite would add another blank line at the end.
        while (!Lines.isEmpty() && Lines.last().trimmed().isEmpty())
            Lines.removeLast();
        return true;
    }

    // A line that only starts with '[' already ends the section before it, even when the closing
    // bracket is missing and IsSection would refuse it.
    static bool IsHeader(const QByteArray &Line) { return Line.trimmed().startsWith('['); }
    static bool IsSection(const QByteArray &Line, const QByteArray &Name)
    {
        const QByteArray t = Line.trimmed();
        return t.startsWith('[') && t.endsWith(']') &&
               t.mid(1, t.size() - 2).trimmed().compare(Name, Qt::CaseInsensitive) == 0;
    }

    // Keys are returned in upper case and values untrimmed, so lookups must use upper case and
    // number readers must trim. For a repeated key the first one wins, also across two sections of
    // the same name.
    QHash<QByteArray, QString> Section(const QByteArray &Name) const
    {
        QHash<QByteArray, QString> keys;
        bool in = false;
        for (const QByteArray &line : Lines) {
            if (IsHeader(line)) {
                in = IsSection(line, Name);
                continue;
            }
            // A position of 0 would mean an empty key; such lines, and lines without '=', are
            // skipped.
            const qsizetype eq = line.indexOf('=');
            if (in && eq > 0) {
                const QByteArray key = line.left(eq).trimmed().toUpper();
                if (!keys.contains(key))
                    keys.insert(key, QString::fromUtf8(line.mid(eq + 1)));
            }
        }
        return keys;
    }

    // The section erased and written anew where it stood (at the end when it was not there).
    void ReplaceSection(const QByteArray &Name, const QList<QByteArray> &Body)
    {
        QList<QByteArray> out;
        bool in = false, written = false;
        for (const QByteArray &line : Lines) {
            if (IsHeader(line)) {
                in = IsSection(line, Name);
                // The body goes in at the first matching header. A second section of the same name
                // finds written set and vanishes with its lines.
                if (in && !written) {
                    out.append('[' + Name + ']');
                    out.append(Body);
                    written = true;
                }
                // The old header is skipped because a new one was just written; another section's
                // header falls through and is copied.
                if (in)
                    continue;
            }
            if (!in)
                out.append(line);
        }
        if (!written) {
            // A blank line separates the new section from what precedes it, but does not open an
            // empty file.
            if (!out.isEmpty())
                out.append(QByteArray());
            out.append('[' + Name + ']');
            out.append(Body);
        }
        Lines = out;
    }
};

QByteArray Entry(const char *Key, const QString &Value)
{
    return QByteArray(Key) + '=' + Value.toUtf8();
}

// Callers cast their integers to qint64, since a plain int would be ambiguous between this
// overload and the one for double.
QByteArray Entry(const char *Key, qint64 Value)
{
    return QByteArray(Key) + '=' + QByteArray::number(Value);
}

// Eight decimals of a day are steps of 0.864 ms, fine enough for DaysToDateTime to round back to
// the same millisecond.
QByteArray Entry(const char *Key, double Value)
{
    // The separator is always '.', whatever the locale says.
    return QByteArray(Key) + '=' + QByteArray::number(Value, 'f', 8);
}

// A missing key reads as an empty text, which fails to convert just as garbage does, so in both
// cases Value keeps what it had.
void ReadInt(const QHash<QByteArray, QString> &Keys, const char *Key, int &Value)
{
    bool ok = false;
    const int v = Keys.value(QByteArray(Key).toUpper()).trimmed().toInt(&ok);
    if (ok)
        Value = v;
}

void ReadInt32(const QHash<QByteArray, QString> &Keys, const char *Key, std::int32_t &Value)
{
    // Goes through an int because ReadInt takes a reference to int, which need not be the same
    // type as std::int32_t.
    int v = Value;
    ReadInt(Keys, Key, v);
    Value = v;
}

// Accepts a mask written as signed or as unsigned: -2147483648 and 2147483648 both give
// 0x80000000. Numbers outside 32 bits leave Value alone.
void ReadMask(const QHash<QByteArray, QString> &Keys, const char *Key, std::uint32_t &Value)
{
    bool ok = false;
    const qlonglong v = Keys.value(QByteArray(Key).toUpper()).trimmed().toLongLong(&ok);
    if (ok && v >= std::numeric_limits<std::int32_t>::min() && v <= 0xFFFFFFFFLL)
        Value = std::uint32_t(v);
}

void ReadString(const QHash<QByteArray, QString> &Keys, const char *Key, QString &Value)
{
    // The key is looked for instead of reading a default, so a key present with no text empties
    // Value while a missing one leaves it.
    const auto it = Keys.constFind(QByteArray(Key).toUpper());
    if (it != Keys.cend())
        Value = *it;
}

void ReadDate(const QHash<QByteArray, QString> &Keys, const char *Key, QDateTime &Value)
{
    QString text = Keys.value(QByteArray(Key).toUpper()).trimmed();
    // Files written where the decimal separator is a comma.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double days = text.toDouble(&ok);
    if (ok && std::isfinite(days) && days > -700000 && days < 3000000)
        Value = DaysToDateTime(days);
}

} // namespace

bool WriteSearchParams(const QString &Path, const TSearchFormState &State)
{
    TIniFile ini;
    // A missing file is fine and starts empty. One that exists but cannot be read stops the write,
    // because going on would lose its other sections.
    if (QFile::exists(Path) && !ini.Load(Path))
        return false;
    QList<QByteArray> body{Entry("EdMask", State.Mask), Entry("EdXMask", State.XMask)};
    if (State.Advanced) {
        body << Entry("Advanced", QStringLiteral("Yes")) << Entry("EdContents", State.Contents)
             << Entry("FileDateTypes", qint64(State.FileDateType))
             << Entry("FileDateRelation", qint64(State.FileDateRelation))
             << Entry("DateFrom", DateTimeToDays(State.DateFrom))
             << Entry("DateTo", DateTimeToDays(State.DateTo)) << Entry("NDays", qint64(State.NDays))
             << Entry("PeriodType", qint64(State.PeriodType))
             << Entry("SizeRelation", qint64(State.SizeRelation))
             << Entry("SizeFrom", qint64(State.SizeFrom)) << Entry("SizeTo", qint64(State.SizeTo))
             << Entry("IdKind", qint64(State.IdKind)) << Entry("IdRel", qint64(State.IdRel))
             << Entry("IdName", State.IdName) << Entry("AttrRel", qint64(State.AttrRel));
        // Without an attribute relation the two masks are left out; ReadSearchParams looks for
        // them under the same condition.
        if (State.AttrRel >= 0)
            body << Entry("SetAttr", qint64(State.AttrSet))
                 << Entry("MaskAttr", qint64(State.AttrMask));
    }
    ini.ReplaceSection("SPA", body);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure leaves
    // the old file whole. A failed write is remembered and makes commit return false, which is why
    // the writes are not checked one by one.
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QByteArray &line : ini.Lines)
        file.write(line + "\r\n");
    return file.commit();
}

bool ReadSearchParams(const QString &Path, TSearchFormState &State)
{
    TIniFile ini;
    if (!ini.Load(Path))
        return false;
    const QHash<QByteArray, QString> keys = ini.Section("SPA");
    ReadString(keys, "EdMask", State.Mask);
    ReadString(keys, "EdXMask", State.XMask);
    const auto advanced = keys.constFind("ADVANCED");
    // The masks are loaded by now; everything else in State stays as the caller passed it.
    if (advanced == keys.cend() || advanced->trimmed() == QLatin1String("SPA"))
        return true;
    State.Advanced = true;
    ReadString(keys, "EdContents", State.Contents);
    ReadInt(keys, "FileDateTypes", State.FileDateType);
    ReadInt(keys, "FileDateRelation", State.FileDateRelation);
    ReadDate(keys, "DateFrom", State.DateFrom);
    ReadDate(keys, "DateTo", State.DateTo);
    ReadInt(keys, "NDays", State.NDays);
    ReadInt(keys, "PeriodType", State.PeriodType);
    ReadInt(keys, "SizeRelation", State.SizeRelation);
    ReadInt32(keys, "SizeFrom", State.SizeFrom);
    ReadInt32(keys, "SizeTo", State.SizeTo);
    // Until the caller sets PickedId again, PackSearchCtrl leaves this criterion out, unless IdRel
    // is "bad or unknown".
    ReadInt(keys, "IdKind", State.IdKind);
    ReadInt(keys, "IdRel", State.IdRel);
    ReadString(keys, "IdName", State.IdName);
    // The text alone names no object: the picked one is the caller's to find again.
    State.PickedId = 0;
    // The relation must be read before the masks, as its value decides whether they are looked at.
    ReadInt(keys, "AttrRel", State.AttrRel);
    if (State.AttrRel >= 0) {
        ReadMask(keys, "SetAttr", State.AttrSet);
        ReadMask(keys, "MaskAttr", State.AttrMask);
    }
    return true;
}

QByteArray SearchResultsText(const QByteArrayList &VolumePaths, const QString &Server, bool Unc,
                             QChar Drive)
{
    const bool unc = Unc || Drive.isNull();
    QByteArray text;
    for (const QByteArray &path : VolumePaths) {
        const qsizetype colon = path.indexOf(':');
        const QString volume = nw::OemToAnsiStr(path.left(colon));
        QString rest = nw::OemToAnsiStr(path.mid(colon + 1));
        rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
        // Both forms below supply their own backslash, so one at the start of the path would be
        // doubled.
        if (rest.startsWith(QLatin1Char('\\')))
            rest.remove(0, 1);
        // "SYS:PUBLIC/A.TXT" on server SRV gives "\\SRV\SYS\PUBLIC\A.TXT", or "X:\PUBLIC\A.TXT" on
        // drive X. The parts go into a single arg call, so a "%2" inside a file name is not taken
        // for a place marker.
        const QString line = unc ? QStringLiteral("\\\\%1\\%2\\%3").arg(Server, volume, rest)
                                 : QStringLiteral("%1:\\%2").arg(Drive.toUpper(), rest);
        text += line.toLocal8Bit() + "\r\n";
    }
    return text;
}

QString SearchStatusText(const TSearchStatus &Status)
{
    if (Status.Busy)
        return QStringLiteral(" Searching...  Found: %1  Searched: %2")
            .arg(Status.Found)
            .arg(Status.Searched);
    const QLocale locale;
    QString text;
    if (Status.Count == 0) {
        text = QStringLiteral(" No files found ");
    } else {
        // Sizes come in bytes and are rounded to the nearest KB, halves upwards: 1536 bytes show
        // as 2 KB.
        text = QStringLiteral(" Total files: %1  (%2 KB)")
                   .arg(Status.Count)
                   .arg(locale.toString(std::round(Status.TotalSize / 1024), 'f', 0));
        if (Status.Selected > 1)
            text += QStringLiteral("   Selected: %1  (%2 KB)")
                        .arg(Status.Selected)
                        .arg(locale.toString(std::round(Status.SelectedSize / 1024), 'f', 0));
    }
    // Added after either text, so a search that was cut short before finding anything says so too.
    if (Status.Incomplete)
        text += QStringLiteral("  Incomplete");
    return text;
}

} // namespace filemgr

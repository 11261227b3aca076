/*
 * Turns server figures about directories, volumes and space limits into printable reports, in two
 * halves joined by the structs handed between them. The Gather functions read through a
 * connection, poll Control between reads and note a failure as a flag or a text in the struct. The
 * Make functions take such a struct, need no connection and lay it out as headings, rows and pies.
 * Space rows are turned into finished texts while gathering, volume figures stay raw until the
 * report is made. Where a Make function pairs values with captions by position, the Gather
 * function must store them in that same order.
 */
#include "filemgr/DiskReports.h"

#include "filemgr/VolumeRules.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <cmath>
#include <exception>

namespace filemgr {

namespace {

// Looks texts up under one fixed context, so all the free functions here share its translations;
// without a translation Qt returns Text itself.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("filemgr::DiskReports", Text);
}

double Nearest(double Value)
{
    return std::nearbyint(Value);
}

// The volume's room for more data, in blocks: its free and salvageable space.
double RoomBlocks(double FreeKB, double PurgeableKB)
{
    // Four KB make a block, so 10 KB of room is 2.5 blocks and rounds to 2. A negative sum counts
    // as no room.
    return std::max(0.0, Nearest((FreeKB + PurgeableKB) / 4));
}

// Prints a code as eight hex digits: 255 becomes 0x000000FF. The cast to unsigned shows a negative
// code by its 32-bit pattern, -1 as 0xFFFFFFFF, and toUpper applies to the digits alone, so the
// prefix stays in lower case.
QString CodeText(std::int32_t Code)
{
    return QStringLiteral("0x") +
           QString::number(std::uint32_t(Code), 16).rightJustified(8, u'0').toUpper();
}

// Shared by the restrictions and the usage report. The order must match SpaceCells, which fills
// the cells by position.
std::vector<nw::TReportColumn> SpaceColumns()
{
    return {{Tr("Object"), 3, nw::TReportAlign::Left, false},
            {Tr("Limit"), 1.4, nw::TReportAlign::Right, false},
            {Tr("Space in use"), 1.4, nw::TReportAlign::Right, false},
            {Tr("Space available"), 1.4, nw::TReportAlign::Right, false}};
}

QStringList SpaceCells(const TSpaceRow &Row)
{
    return {Row.Object, Row.Values.Limit, Row.Values.InUse, Row.Values.Available};
}

} // namespace

// --- Row formulas ---------------------------------------------------------------------------

TSpaceRowTexts RestrictionReportRow(std::optional<std::uint32_t> Limit, std::uint32_t InUse,
                                    double FreeKB, double PurgeableKB)
{
    // The values start as "0", so a failed read or a use at or above the bound leaves zeros, not
    // blanks, in the cells that are skipped.
    TSpaceRowTexts t{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    if (!Limit)
        return t;
    t.Limit = BlocksText(*Limit);
    // The limit is set before this test, so a row whose use is out of range still shows its limit.
    if (InUse >= NoLimitBlocks)
        return t;
    t.InUse = BlocksText(InUse);
    // With a limit of 1000 blocks, 400 in use, 1200 KB free and 400 KB salvageable, the limit
    // leaves 600 blocks but the volume has room for 400, so 400 is shown. A use at or over the
    // limit keeps the "0".
    if (*Limit > InUse) {
        // Free space does not hold what the user takes already: what the limit leaves is
        // limit - use, and no more than the volume has room for.
        const double available =
            std::min(double(*Limit) - double(InUse), RoomBlocks(FreeKB, PurgeableKB));
        t.Available = BlocksText(std::uint64_t(std::max(0.0, available)));
    }
    return t;
}

TSpaceRowTexts UsageReportRow(std::optional<std::uint32_t> Limit, std::uint32_t InUse,
                              double FreeKB, double PurgeableKB)
{
    // The limit starts blank here, unlike in RestrictionReportRow, so a user without a limit gets
    // an empty cell.
    TSpaceRowTexts t{QString(), QStringLiteral("0"), QStringLiteral("0")};
    if (!Limit)
        return t;
    // A limit of 0 is left blank but does not open the volume: it reaches the last branch below,
    // where 0 is not above the use, and the available space stays "0".
    const bool limited = *Limit > 0 && *Limit < NoLimitBlocks;
    if (limited)
        t.Limit = BlocksText(*Limit);
    if (InUse >= NoLimitBlocks)
        return t;
    t.InUse = BlocksText(InUse);
    const double room = RoomBlocks(FreeKB, PurgeableKB);
    // At or above the bound the use plays no part: 1200 KB free and 400 KB salvageable give 400
    // blocks. Below it the smaller value counts, so with the same room a limit of 500 and 200 in
    // use give 300.
    if (*Limit >= NoLimitBlocks)
        t.Available = BlocksText(std::uint64_t(room));
    else if (*Limit > InUse)
        t.Available =
            BlocksText(std::uint64_t(std::max(0.0, std::min(double(*Limit) - InUse, room))));
    return t;
}

QString ReportKBText(double KB)
{
    return GroupedNumber(KB) + QStringLiteral(" KB");
}

QString ReportPercentText(double Ratio)
{
    return QString::number(qint64(Nearest(Ratio))) + QStringLiteral(" %");
}

QString VolumeCompressionRatio(const nw::TVolInfo &Info)
{
    // The zero test guards the division below.
    if (!Info.Extended || Info.PrecompressedKB == 0)
        return ReportPercentText(0);
    // Gives the share saved: 300 KB left of 1000 KB is 30 percent, so the text is "70 %". Data
    // that grew under compression gives a negative ratio.
    return ReportPercentText(100 - Nearest(Info.CompressedKB / Info.PrecompressedKB * 100));
}

QString AverageCompressionRatio(const nw::TVolInfo &Info)
{
    if (!Info.Extended || Info.PrecompressedKB == 0)
        return ReportPercentText(0);
    // Sets the compressed size against the uncompressed data plus the original size of the
    // compressed data: 300 / (2000 + 1000) * 100 gives "10 %".
    return ReportPercentText(Info.CompressedKB / (Info.UsedKB + Info.PrecompressedKB) * 100);
}

QString UsersText(int Selected, bool Nds)
{
    if (Selected > 0)
        return Tr("Selected %1 users").arg(Selected);
    return Nds ? Tr("All users in current context") : Tr("All users");
}

// --- Directory report -----------------------------------------------------------------------

std::vector<TAttributeCaption> DefaultAttributeCaptions()
{
    // The don't-suballocate bit has a caption of its own.
    return {{nwc::FA_READ_ONLY, Tr("Read-only")},
            {nwc::FA_DONT_COMPRESS, Tr("Don't Compress")},
            {nwc::FA_DONT_SUBALLOCATE, Tr("Don't Suballocate")},
            {nwc::FA_IMMEDIATE_COMPRESS, Tr("Immediate Compression")},
            {nwc::FA_PURGE_IMMEDIATE, Tr("Purge Immediate")},
            {nwc::FA_ARCHIVE, Tr("Archive")},
            {nwc::FA_HIDDEN, Tr("Hidden")},
            {nwc::FA_SYSTEM, Tr("System")},
            {nwc::FA_RENAME_INHIBIT, Tr("Rename Inhibit")},
            {nwc::FA_DELETE_INHIBIT, Tr("Delete Inhibit")},
            {nwc::FA_DONT_MIGRATE, Tr("Don't Migrate")}};
}

const std::vector<TRightLetter> &ReportRightLetters()
{
    // A local static is built once, on first use, even when several threads arrive together, and
    // it lives until the program ends, so the returned reference stays valid.
    static const std::vector<TRightLetter> letters = {
        {u'R', nwc::TR_READ},          {u'W', nwc::TR_WRITE},  {u'C', nwc::TR_CREATE},
        {u'E', nwc::TR_ERASE},         {u'M', nwc::TR_MODIFY}, {u'F', nwc::TR_FILE_SCAN},
        {u'A', nwc::TR_ACCESS_CONTROL}};
    return letters;
}

QString RightsLetters(std::uint32_t Rights)
{
    // Adds one character per table entry, so the text has seven characters whatever the rights and
    // the letters line up from row to row. Read and file scan alone give "R----F-"; a bit without
    // an entry in the table leaves no trace.
    QString text;
    for (const TRightLetter &l : ReportRightLetters())
        text += (Rights & l.Mask) ? l.Letter : QChar(u'-');
    return text;
}

// Tests Dir and then, with Inherited, steps up one parent at a time until the parent is empty or
// equals the path itself. An exception from HasTrustees passes to the caller, and the paths found
// so far are lost with it. An empty Dir gives an empty list.
QByteArrayList TrusteePaths(const QByteArray &Dir, bool Inherited,
                            const std::function<bool(const QByteArray &)> &HasTrustees)
{
    QByteArrayList paths;
    QByteArray path = Dir;
    // A walk up ends at the root; the bound keeps a path that never shortens from looping.
    for (int depth = 0; !path.isEmpty() && depth < 256; ++depth) {
        if (HasTrustees(path) && !paths.contains(path))
            paths << path;
        // Stands after the test, so Dir itself is examined even without Inherited.
        if (!Inherited)
            break;
        const QByteArray parent = nw::ExtractParentDir(path);
        if (parent == path)
            break;
        path = parent;
    }
    // The walk collects the deepest path first. Byte order puts a prefix before the longer path,
    // so a parent ends up ahead of its subdirectory: SYS:A before SYS:A/B.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Reads the entry, then its space limit and the owner names, then the trustees path by path. Read
// stays false when the entry failed or the gather was stopped before it. A later stop returns what
// was read so far without setting Failure, so the caller has to check the stop flag itself.
TDirReportData GatherDirReport(nwc::ConnRef Ref, const QByteArray &Dir, bool IncludeInherited,
                               const std::vector<TAttributeCaption> &Captions,
                               const TGatherControl &Control)
{
    // Every field starts empty: nothing of another directory is ever printed under this one.
    TDirReportData d;
    d.Path = nw::OemToAnsiStr(Dir);
    d.IncludeInherited = IncludeInherited;
    if (Control.Stopped())
        return d;
    // The number of paths is not known before the walk has run, so progress goes out with a total
    // of 0 and just the path.
    Control.Report(0, 0, d.Path);
    nwc::EntryInfo info;
    if (!nw::GetEntryInfo(Ref, Dir, {}, info))
        return d;
    d.Read = true;
    const auto date = [](std::uint16_t Date, std::uint16_t Time) {
        return nw::DosDateTimeToStr(nw::PackDosDateTime(Date, Time), QString());
    };
    std::uint32_t limit = 0, current = 0;
    nw::GetDirSpaceLimit(Ref, Dir, limit, current);
    // These seven values stand in the order of the captions in MakeDirReport, which pairs them by
    // index, so a change here needs the same change there. The limit counts 4 KB blocks: 250
    // prints as 1000. It is widened first, because 2^30 blocks times 4 would wrap to 0 in 32 bits.
    d.Info = {nw::OemToAnsiStr(info.name),
              date(info.creationDate, info.creationTime),
              nw::OemToAnsiStr(nw::GetObjectFullNameOf(Ref, info.creatorId)),
              date(info.modifyDate, info.modifyTime),
              date(info.archiveDate, info.archiveTime),
              nw::OemToAnsiStr(nw::GetObjectFullNameOf(Ref, info.archiverId)),
              limit != 0 ? QString::number(std::uint64_t(limit) * 4) : Tr("No limits")};
    // The captions decide both order and content: a set bit that has no caption is not reported.
    for (const TAttributeCaption &a : Captions)
        if (info.attributes & a.Bit)
            d.Attributes << a.Caption;
    d.InheritedMask = info.inheritedRightsMask;
    // An exception from the walk or from a listing ends in the handler below. A path is pushed
    // after its own list is complete, so d.Paths then holds whole lists and Failure marks the
    // report as partial.
    try {
        const QByteArrayList paths =
            TrusteePaths(Dir, IncludeInherited, [&](const QByteArray &Path) {
                // Once stopped, this answers false without asking the server, so the rest of the
                // walk costs no reads.
                return !Control.Stopped() && nw::HasTrustees(Ref, Path);
            });
        for (const QByteArray &path : paths) {
            if (Control.Stopped())
                return d;
            Control.Report(0, 0, nw::OemToAnsiStr(path));
            nw::TTrusteeList list;
            nw::GetTrusteeList(Ref, path, list);
            TReportTrusteePath p{nw::OemToAnsiStr(path), {}};
            std::sort(list.begin(), list.end(), [](const auto &A, const auto &B) {
                return A.Name.compare(B.Name, Qt::CaseInsensitive) < 0;
            });
            for (const nw::TTrusteeItem &t : list)
                p.Trustees.push_back(
                    {nw::OemToAnsiStr(t.Name), t.Object.ObjectKind, t.Object.Rights});
            d.Paths.push_back(std::move(p));
        }
    } catch (const std::exception &e) {
        d.Failure = Tr("The trustees could not be read whole: %1").arg(QString::fromUtf8(e.what()));
    }
    return d;
}

// Lays out captions and values in two unnamed columns, under headings that go from the directory
// to the trustee section to each path. A directory that was not read gets its heading and one
// explaining row, since there are no values to show.
nw::TReport MakeDirReport(const QString &Server, const TDirReportData &Data)
{
    nw::TReport r;
    r.Title = Tr("Directory information");
    r.RepeatHeadings = true;
    r.Columns = {{QString(), 1.2, nw::TReportAlign::Left, false},
                 {QString(), 3, nw::TReportAlign::Left, false}};
    // The trustees stand under their path, the path under the rights heading.
    r.RowIndentMm = 12;
    r.AddHeading(Server.isEmpty() ? Data.Path : Server + u'/' + Data.Path);
    if (!Data.Read) {
        r.AddRow({Tr("The directory's information could not be read."), QString()});
        return r;
    }
    const QStringList names = {Tr("DOS name:"),      Tr("Created:"),       Tr("Created by:"),
                               Tr("Last Modified:"), Tr("Last archived:"), Tr("Archived by:"),
                               Tr("Maximum space:")};
    // value(i) gives an empty string past the end of Info, so a shorter list prints blank cells
    // where operator[] would be out of range.
    for (qsizetype i = 0; i < names.size(); ++i)
        r.AddRow({names[i], Data.Info.value(i)});
    // The captions share one cell, each on a line of its own, so the attributes take a single row.
    r.AddRow({Tr("Attributes:"), Data.Attributes.join(u'\n')});
    // The filter shows the rights that flow down; those it stops are "-".
    r.AddRow({Tr("Inherited rights filter:"), RightsLetters(Data.InheritedMask)});
    r.AddHeading(Data.IncludeInherited ? Tr("Inherited trustee rights:") : Tr("Trustee rights:"),
                 1);
    if (Data.Paths.empty())
        r.AddRow({Tr("No trustees"), QString()});
    for (const TReportTrusteePath &p : Data.Paths) {
        r.AddHeading(p.Path, 2);
        for (const TReportTrustee &t : p.Trustees)
            r.AddRow({t.Name, RightsLetters(t.Rights)});
    }
    // Comes last, so the trustees read before the failure stand above the note.
    if (!Data.Failure.isEmpty())
        r.AddRow({Tr("Incomplete:"), Data.Failure});
    return r;
}

// --- Volume information report --------------------------------------------------------------

std::vector<TVolReportData> GatherVolumeReport(nwc::ConnRef Ref, const QStringList &Volumes,
                                               const TGatherControl &Control)
{
    std::vector<TVolReportData> list;
    for (qsizetype i = 0; i < Volumes.size(); ++i) {
        if (Control.Stopped())
            return list;
        // The first number counts the volumes already finished: of three volumes the first reports
        // 0 of 3, and the call after the loop reports 3 of 3.
        Control.Report(int(i), int(Volumes.size()), Volumes[i]);
        TVolReportData v;
        v.Volume = Volumes[i];
        v.Read = nw::GetVolumeInfo(Ref, nw::AnsiToOemStr(Volumes[i]), v.Info);
        // Drops whatever a failed read may have filled in, which keeps the rule that Info is empty
        // when Read is false.
        if (!v.Read)
            v.Info = {};
        list.push_back(std::move(v));
    }
    Control.Report(int(Volumes.size()), int(Volumes.size()), QString());
    return list;
}

// Gives each volume a page with a capacity pie, a pie of directory entries, a pie of files if the
// extended record exists, and rows of single values. Slices and figures are separate lists, so a
// value of zero can lose its slice and still keep its line of text.
nw::TReport MakeVolumeReport(const QString &Server, const std::vector<TVolReportData> &Volumes)
{
    nw::TReport r;
    r.Title = Tr("Volume information on %1").arg(Server);
    r.Columns = {{QString(), 1.4, nw::TReportAlign::Left, false},
                 {QString(), 3, nw::TReportAlign::Left, false}};
    r.RowIndentMm = 4;
    bool first = true;
    for (const TVolReportData &v : Volumes) {
        // The break goes before each volume but the first, so the report does not begin with an
        // empty page. The flag is cleared ahead of the read check because an unread volume takes a
        // page too.
        if (!first)
            r.AddPageBreak();
        first = false;
        r.AddHeading(v.Volume);
        if (!v.Read) {
            r.AddRow({Tr("The volume's figures could not be read."), QString()});
            continue;
        }
        const nw::TVolInfo &i = v.Info;
        nw::TReportPie capacity{Tr("Capacity"), {}, {}};
        // Free is added even at 0, unlike the slices below, so this pie has at least one slice.
        // The slices are divided down to MB while the figures stay in KB.
        capacity.Slices.push_back({Tr("Free"), i.FreeKB / 1024});
        const auto slice = [](nw::TReportPie &Pie, const QString &Name, double Value) {
            if (Value > 0)
                Pie.Slices.push_back({Name, Value});
        };
        slice(capacity, Tr("Uncompressed"), i.UsedKB / 1024);
        slice(capacity, Tr("Reserved"), i.ReservedKB / 1024);
        slice(capacity, Tr("Compressed"), i.CompressedKB / 1024);
        slice(capacity, Tr("Salvageable"), i.PurgeableKB / 1024);
        // Three lines are derived or overlap: 500 KB free and 100 KB salvageable give 600 KB
        // available, and used adds uncompressed, compressed and reserved data but not the
        // salvageable space.
        capacity.Figures = {
            {Tr("Free:"), ReportKBText(i.FreeKB)},
            {Tr("Uncompressed:"), ReportKBText(i.UsedKB)},
            {Tr("Compressed:"), i.Extended ? ReportKBText(i.CompressedKB) : QString()},
            {Tr("Reserved:"), ReportKBText(i.ReservedKB)},
            {Tr("Salvageable:"), ReportKBText(i.PurgeableKB)},
            {Tr("Available:"), ReportKBText(i.FreeKB + i.PurgeableKB)},
            {Tr("Used:"), ReportKBText(i.UsedKB + i.CompressedKB + i.ReservedKB)},
            {Tr("Total:"), ReportKBText(i.TotalKB), true}};
        r.AddPie(capacity);

        nw::TReportPie entries{Tr("Directory entries"), {}, {}};
        // Worked out in double, so a free count above the total gives a negative number instead of
        // wrapping round, and slice then leaves it out of the pie.
        const double usedEntries = double(i.TotalDirEntries) - i.FreeDirEntries;
        slice(entries, Tr("Available"), i.FreeDirEntries);
        slice(entries, Tr("Used"), usedEntries);
        entries.Figures = {{Tr("Available:"), GroupedNumber(i.FreeDirEntries)},
                           {Tr("Used:"), GroupedNumber(usedEntries)},
                           {Tr("Total:"), GroupedNumber(i.TotalDirEntries), true}};
        r.AddPie(entries);

        // The file counts are figures of the extended record only.
        if (i.Extended) {
            nw::TReportPie files{Tr("Files"), {}, {}};
            files.Slices.push_back({Tr("Uncompressed"), double(i.DataFiles)});
            slice(files, Tr("Compressed"), i.CompressedFiles);
            slice(files, Tr("Erased"), i.ErasedFiles);
            // The total adds uncompressed, erased, migrated and compressed files; the
            // noncompressible count is listed but not added. The sum starts from a double, so
            // large counts do not overflow an integer.
            files.Figures = {{Tr("Uncompressed:"), GroupedNumber(i.DataFiles)},
                             {Tr("Compressed:"), GroupedNumber(i.CompressedFiles)},
                             {Tr("Erased:"), GroupedNumber(i.ErasedFiles)},
                             {Tr("Noncompressible:"), GroupedNumber(i.NonCompressibleFiles)},
                             {Tr("Migrated:"), GroupedNumber(i.MigratedFiles)},
                             {Tr("Total:"),
                              GroupedNumber(double(i.DataFiles) + i.ErasedFiles + i.MigratedFiles +
                                            i.CompressedFiles),
                              true}};
            r.AddPie(files);
        }
        QStringList spaces;
        const QStringList names = NameSpaceNames();
        // Bit n of NameSpaces selects entry n of the names: 0x05 lists entries 0 and 2. The list
        // must hold at least six names, and higher bits are ignored.
        for (int ns = 0; ns < 6; ++ns)
            if (i.NameSpaces & (1u << ns))
                spaces << names[ns];
        r.AddRow({Tr("Block size:"), ReportKBText(i.BlockSizeKB)});
        r.AddRow({Tr("Volume number:"), QString::number(i.VolumeNumber)});
        r.AddRow({Tr("Installed name spaces:"), spaces.join(QStringLiteral(", "))});
        r.AddRow({Tr("Volume compression ratio:"), VolumeCompressionRatio(i)});
        r.AddRow({Tr("Average compression ratio:"), AverageCompressionRatio(i)});
        r.AddRow({Tr("NDS Object name:"), i.Extended ? i.OwnerName : QString()});
    }
    return r;
}

// --- Restrictions and usage reports ---------------------------------------------------------

std::vector<TSpaceReportData> GatherRestrictionsReport(nwc::ConnRef Ref, const QStringList &Volumes,
                                                       const TGatherControl &Control)
{
    std::vector<TSpaceReportData> list;
    // One handle serves the whole loop. If it does not open, the volumes still get their entries,
    // each with a Failure, so the report names them.
    nw::ConnHandleScope handle(Ref);
    for (qsizetype v = 0; v < Volumes.size(); ++v) {
        if (Control.Stopped())
            return list;
        Control.Report(int(v), int(Volumes.size()), Volumes[v]);
        TSpaceReportData d;
        d.Volume = Volumes[v];
        const QByteArray name = nw::AnsiToOemStr(Volumes[v]);
        std::uint32_t number = 0;
        nw::TVolInfo info;
        // The order matters: the number lookup needs an open handle, and the scan needs the
        // number. The first step that fails sets Failure and leaves Rows empty.
        if (!handle.IsOpen()) {
            d.Failure = Tr("The server could not be reached.");
        } else if (const std::int32_t code =
                       nw::NWClient().volumes().getVolumeNumber(handle.Handle(), name, number)) {
            d.Failure = Tr("The volume could not be found (error %1).").arg(CodeText(code));
        } else if (!nw::GetVolumeInfo(Ref, name, info)) {
            d.Failure = Tr("The volume's figures could not be read.");
        } else {
            QList<nwc::VolumeRestriction> entries;
            const std::int32_t scan = nw::ScanVolumeRestrictions(handle.Handle(), number, entries);
            // A scan error does not end the volume: the entries received before it are still
            // listed below, next to the Failure.
            if (scan != 0)
                d.Failure = Tr("The server stopped the list of restrictions with error %1; "
                               "the objects after those listed are missing.")
                                .arg(CodeText(scan));
            const QList<nwc::ObjectId> ids = ListedRestrictionIds(entries);
            for (qsizetype i = 0; i < ids.size(); ++i) {
                // A stopped gather hands back what it read; its caller makes no report of it.
                if (Control.Stopped())
                    break;
                TSpaceRow row;
                const QByteArray object = nw::GetObjectName(handle.Handle(), ids[i]);
                // An object without a readable name is shown by its ID, so its restriction does
                // not drop out of the report.
                row.Object = object.isEmpty() ? IdText(ids[i]) : nw::OemToAnsiStr(object);
                Control.Report(int(v), int(Volumes.size()), row.Object);
                std::uint32_t limit = 0, inUse = 0;
                const bool read =
                    nw::GetObjectVolRestriction(handle.Handle(), number, ids[i], limit, inUse) == 0;
                // An unread limit goes in as nullopt, which RestrictionReportRow turns into "0" in
                // all three cells.
                row.Values = RestrictionReportRow(read ? std::optional(limit) : std::nullopt, inUse,
                                                  info.FreeKB, info.PurgeableKB);
                d.Rows.push_back(std::move(row));
            }
        }
        list.push_back(std::move(d));
    }
    Control.Report(int(Volumes.size()), int(Volumes.size()), QString());
    return list;
}

// Starts from names, so each user must be resolved to an ID before the space can be asked for. A
// failure of the server or the volume ends the gather without rows, while a failure on one user is
// counted and the loop goes on.
TSpaceReportData GatherUsageReport(nwc::ConnRef Ref, const QString &Volume,
                                   const QStringList &Users, const TGatherControl &Control)
{
    TSpaceReportData d;
    d.Volume = Volume;
    QStringList users = Users;
    // Sorts a copy, so the caller's list keeps its order while rows and progress follow the sorted
    // one.
    users.sort(Qt::CaseInsensitive);
    nw::ConnHandleScope handle(Ref);
    const QByteArray name = nw::AnsiToOemStr(Volume);
    std::uint32_t number = 0;
    nw::TVolInfo info;
    if (!handle.IsOpen()) {
        d.Failure = Tr("The server could not be reached.");
        return d;
    }
    if (const std::int32_t code =
            nw::NWClient().volumes().getVolumeNumber(handle.Handle(), name, number)) {
        d.Failure = Tr("The volume could not be found (error %1).").arg(CodeText(code));
        return d;
    }
    if (!nw::GetVolumeInfo(Ref, name, info)) {
        d.Failure = Tr("The volume's figures could not be read.");
        return d;
    }
    const bool nds = nw::IsNDSConnHandle(handle.Handle());
    int unread = 0;
    for (qsizetype i = 0; i < users.size(); ++i) {
        if (Control.Stopped())
            return d;
        Control.Report(int(i), int(users.size()), users[i]);
        TSpaceRow row;
        row.Object = users[i];
        const std::int32_t id = nw::GetObjectID(handle.Handle(), nw::AnsiToOemStr(users[i]));
        std::uint32_t limit = 0, inUse = 0;
        // The ID is tested first, so a name that did not resolve is not used in the restriction
        // query.
        if (id == -1 || nw::GetObjectVolRestriction(handle.Handle(), number, nwc::ObjectId(id),
                                                    limit, inUse) != 0) {
            // A user whose figures cannot be read keeps a row of its own, without values.
            ++unread;
            d.Rows.push_back(std::move(row));
            continue;
        }
        // On an NDS connection the name the server gives for the ID replaces the chosen one; an
        // empty answer keeps the chosen name.
        if (nds) {
            const QByteArray full = nw::GetObjectName(handle.Handle(), nwc::ObjectId(id));
            if (!full.isEmpty())
                row.Object = nw::OemToAnsiStr(full);
        }
        row.Values = UsageReportRow(limit, inUse, info.FreeKB, info.PurgeableKB);
        d.Rows.push_back(std::move(row));
    }
    // With five users of whom two fail, the report has five rows, two of them without values, and
    // a note that counts 2.
    if (unread > 0)
        d.Failure = Tr("The space of %1 of the users could not be read.").arg(unread);
    Control.Report(int(users.size()), int(users.size()), QString());
    return d;
}

nw::TReport MakeRestrictionsReport(const QString &Server,
                                   const std::vector<TSpaceReportData> &Volumes)
{
    nw::TReport r;
    r.Title = Tr("Volume restrictions on %1").arg(Server);
    r.RepeatHeadings = true;
    r.Columns = SpaceColumns();
    r.RowIndentMm = 4;
    for (const TSpaceReportData &v : Volumes) {
        r.AddHeading(Tr("Volume: %1").arg(v.Volume));
        for (const TSpaceRow &row : v.Rows)
            r.AddRow(SpaceCells(row));
        // Needs both an empty list and no failure; otherwise a volume that could not be read would
        // be printed as having no restrictions.
        if (v.Rows.empty() && v.Failure.isEmpty())
            r.AddRow({Tr("No restrictions"), QString(), QString(), QString()});
        if (!v.Failure.isEmpty())
            r.AddRow({Tr("Incomplete: %1").arg(v.Failure), QString(), QString(), QString()});
    }
    return r;
}

// Uses the same columns and failure note as the restrictions report, for a single volume. Without
// rows or a failure it consists of the heading alone.
nw::TReport MakeUsageReport(const QString &Server, const TSpaceReportData &Volume)
{
    nw::TReport r;
    r.Title = Tr("Volume usage on %1").arg(Server);
    r.RepeatHeadings = true;
    r.Columns = SpaceColumns();
    r.RowIndentMm = 4;
    r.AddHeading(Tr("Volume %1").arg(Volume.Volume));
    for (const TSpaceRow &row : Volume.Rows)
        r.AddRow(SpaceCells(row));
    if (!Volume.Failure.isEmpty())
        r.AddRow({Tr("Incomplete: %1").arg(Volume.Failure), QString(), QString(), QString()});
    return r;
}

} // namespace filemgr

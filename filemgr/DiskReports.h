#pragma once
// The disk manager's four reports without a display: what each reads from the server (a
// directory with its trustees, the figures of volumes, the space restrictions of a volume, the
// space the chosen users take on a volume), the row formulas, and the reports made of what was
// read. The reads run on any thread: the printing dialog gathers on a worker, reports progress
// and may stop the gather between two reads; a stopped gather gives no report. A read that fails
// half-way is said on the report itself, never printed as if it were the whole.

#include "nw/Report.h"
#include "nw/uVol.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace filemgr {

// A restriction or a use at or above this many 4 KB blocks stands for "no limit".
inline constexpr std::uint32_t NoLimitBlocks = 1u << 27;

// Progress and stopping of a gather: Progress(Done, Total, What) after each step (Total 0 when
// not known); Stop is read before each read of the server.
struct TGatherControl
{
    std::function<void(int Done, int Total, const QString &What)> Progress;
    const std::atomic_bool *Stop = nullptr;
    bool Stopped() const { return Stop && Stop->load(); }
    void Report(int Done, int Total, const QString &What) const
    {
        if (Progress)
            Progress(Done, Total, What);
    }
};

// --- Row formulas ---------------------------------------------------------------------------

struct TSpaceRowTexts
{
    QString Limit;
    QString InUse;
    QString Available;
};

// The restrictions report's values of one object (blocks; no Limit when the read failed) on a
// volume with FreeKB and PurgeableKB: the limit, the use below the no-limit bound, and what the
// user may still write: what the limit leaves, no more than the volume's room, never below 0.
TSpaceRowTexts RestrictionReportRow(std::optional<std::uint32_t> Limit, std::uint32_t InUse,
                                    double FreeKB, double PurgeableKB);
// The usage report's values: the limit only when above 0 and below the bound; without a limit
// the whole room of the volume is available.
TSpaceRowTexts UsageReportRow(std::optional<std::uint32_t> Limit, std::uint32_t InUse,
                              double FreeKB, double PurgeableKB);

// "###,###,##0" + " KB" of a figure in KB.
QString ReportKBText(double KB);
// A ratio rounded half to even, followed by " %".
QString ReportPercentText(double Ratio);
// The volume's and the average compression ratios; "0 %" each without the extended figures or
// without precompressed data.
QString VolumeCompressionRatio(const nw::TVolInfo &Info);
QString AverageCompressionRatio(const nw::TVolInfo &Info);

// The users text of the dialog: "Selected %d users", else "All users in current context" on an
// NDS connection, "All users" on another.
QString UsersText(int Selected, bool Nds);

// --- Directory report -----------------------------------------------------------------------

// The captions of the directory attributes, in the report's order, with the bit of each; the
// disk manager page passes the captions of its boxes.
struct TAttributeCaption
{
    std::uint32_t Bit = 0;
    QString Caption;
};
std::vector<TAttributeCaption> DefaultAttributeCaptions();

struct TReportTrustee
{
    QString Name;
    int Kind = 0;
    std::uint32_t Rights = 0;
};
struct TReportTrusteePath
{
    QString Path;
    std::vector<TReportTrustee> Trustees;
};

struct TDirReportData
{
    QString Path;
    bool Read = false; // whether the entry could be read; nothing else is filled without it
    QStringList Info;  // the values of the rows "DOS name:" to "Maximum space:"
    QStringList Attributes;
    std::uint16_t InheritedMask = 0;
    bool IncludeInherited = true;
    std::vector<TReportTrusteePath> Paths;
    QString Failure; // a listing that failed: said on the report
};

// The rights letters and their masks, in the report's order.
struct TRightLetter
{
    QChar Letter;
    std::uint16_t Mask;
};
const std::vector<TRightLetter> &ReportRightLetters();
// The letters of the rights in Rights, others as "-": "RW-EMFA".
QString RightsLetters(std::uint32_t Rights);

// The paths whose trustees the report lists: Dir alone, or with Inherited Dir and each parent up
// to the volume's root; HasTrustees tells which qualify; sorted by name.
QByteArrayList TrusteePaths(const QByteArray &Dir, bool Inherited,
                            const std::function<bool(const QByteArray &)> &HasTrustees);

// Reads Dir (a volume path in OEM) from the server.
TDirReportData GatherDirReport(nwc::ConnRef Ref, const QByteArray &Dir, bool IncludeInherited,
                               const std::vector<TAttributeCaption> &Captions,
                               const TGatherControl &Control);
nw::TReport MakeDirReport(const QString &Server, const TDirReportData &Data);

// --- Volume information report --------------------------------------------------------------

struct TVolReportData
{
    QString Volume;
    bool Read = false;
    nw::TVolInfo Info; // empty when not read
};
std::vector<TVolReportData> GatherVolumeReport(nwc::ConnRef Ref, const QStringList &Volumes,
                                               const TGatherControl &Control);
nw::TReport MakeVolumeReport(const QString &Server, const std::vector<TVolReportData> &Volumes);

// --- Restrictions and usage reports ---------------------------------------------------------

struct TSpaceRow
{
    QString Object;
    TSpaceRowTexts Values;
};
struct TSpaceReportData
{
    QString Volume;
    std::vector<TSpaceRow> Rows;
    QString Failure; // the volume or its scan could not be read whole: said on the report
};

// Every volume of Volumes, one group each; the entries of each volume's scan below the no-limit
// bound, in the scan's order.
std::vector<TSpaceReportData> GatherRestrictionsReport(nwc::ConnRef Ref, const QStringList &Volumes,
                                                       const TGatherControl &Control);
// Users (names as the object browser gives them) on Volume, in their sorted order.
TSpaceReportData GatherUsageReport(nwc::ConnRef Ref, const QString &Volume,
                                   const QStringList &Users, const TGatherControl &Control);

nw::TReport MakeRestrictionsReport(const QString &Server,
                                   const std::vector<TSpaceReportData> &Volumes);
nw::TReport MakeUsageReport(const QString &Server, const TSpaceReportData &Volume);

} // namespace filemgr

#pragma once
// The search sheet's rules without a widget: the form's values packed into the search record,
// the parameter files (*.spa) written and read back, and the result files (*.sre) written.
// Pure functions; any thread.

#include "nw/uSearchCtrl.h"
#include "nwclient/Client.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace filemgr {

// The seventeen attribute boxes in the order of the panel, the popup and the masks.
struct TSearchAttrBox
{
    const char *Name; // the box's name
    std::uint32_t Bit;
    const char *Caption;
};
extern const std::array<TSearchAttrBox, 17> SearchAttrBoxes;
constexpr std::uint32_t SearchAttrReadOnly = 0x1;
constexpr std::uint32_t SearchAttrRenameInhibit = 0x20000;
constexpr std::uint32_t SearchAttrDeleteInhibit = 0x40000;
constexpr std::uint32_t SearchAttrImmediateCompress = 0x2000000;
constexpr std::uint32_t SearchAttrDontCompress = 0x8000000;
// Every bit of the boxes.
std::uint32_t SearchAttrAllBits();

// The controls of the search sheet as plain values. Item indexes are -1 for the empty item
// (the criterion off).
struct TSearchFormState
{
    QString Mask;  // EdMask
    QString XMask; // EdXMask
    bool SubDirs = true;
    bool Advanced = false;
    QString Contents; // EdContents
    bool CaseInsensitive = true;
    int FileDateType = -1;    // 0 modification, 1 creation, 2 archived, 3 accessed
    int FileDateRelation = 0; // 0 equal, 1 before, 2 after, 3 between, 4 older, 5 newer
    QDateTime DateFrom, DateTo;
    int NDays = 1;
    int PeriodType = 0;    // 0 days, 1 weeks, 2 months
    int SizeRelation = -1; // 0 equal, 1 less, 2 greater, 3 between
    std::int32_t SizeFrom = 0, SizeTo = 0;
    int IdKind = -1;            // 0 creator, 1 modifier, 2 archiver
    int IdRel = 0;              // 0 equal, 1 not equal, 2 bad or unknown
    QString IdName;             // the identifier box's text
    nwc::ObjectId PickedId = 0; // the object picked for IdName; 0 none
    int AttrRel = -1;           // 0 any selected, 1 all selected
    std::uint32_t AttrSet = 0;  // ticked boxes
    std::uint32_t AttrMask = 0; // boxes not grayed
};

// The relation "bad or unknown" of the identifier criterion.
constexpr int IdRelBadOrUnknown = 2;

// The full name of a picked object id; nullopt when it cannot be named.
using TIdFullName = std::function<std::optional<QByteArray>(nwc::ObjectId Id)>;

// The record a Start fills: masks split at ',' and ';' (an empty text: "*.*"; the exclude
// text: none), the advanced criteria only with Advanced, "older" and "newer" as before and
// after a date Now less the period, dates as DOS date words. The identifier criterion holds
// when a kind is chosen and either an object was picked (named by FullName) or the relation is
// "bad or unknown". An identifier that cannot be named raises nw::TNWException: searching
// without it would list files the user did not ask for.
nw::TSearchCtrl PackSearchCtrl(const TSearchFormState &State, const QByteArray &RootPath,
                               const QDateTime &Now, const TIdFullName &FullName);

// The date Now less N days, weeks or calendar months (the day clamped to the month's end), the
// time of day kept.
QDateTime PeriodStart(const QDateTime &Now, int NDays, int PeriodType);
// A date-time as days since 30 December 1899 with the time as the fraction, and back.
double DateTimeToDays(const QDateTime &Value);
QDateTime DaysToDateTime(double Days);

// Writes the parameters into section "SPA" of the INI file Path, the section written anew and
// the file's other sections kept. False when the file cannot be written.
bool WriteSearchParams(const QString &Path, const TSearchFormState &State);
// Reads them back over State: the masks always, the rest only with a key "Advanced" whose value
// is not "SPA"; a missing or unreadable key leaves its value. A restored identifier text keeps
// no picked object: the caller names it again (ResolveId) or clears it. False when the file
// cannot be read.
bool ReadSearchParams(const QString &Path, TSearchFormState &State);

// The lines of a results file for found files given in volume form ("VOL:DIR\NAME"): UNC
// paths ("\\SERVER\VOL\DIR\NAME") with Unc, else paths on Drive ("X:\DIR\NAME"); without a
// drive mapped to the server (a null Drive) the UNC form, since a guessed letter names another
// server's files. Each line ends with CR LF.
QByteArray SearchResultsText(const QByteArrayList &VolumePaths, const QString &Server, bool Unc,
                             QChar Drive);

// The status panel's text. While Busy: " Searching...  Found: %d  Searched: %d". Otherwise
// " Total files: %d  (%.0n KB)", with "   Selected: %d  (%.0n KB)" when more than one is
// selected, or " No files found "; a search that was stopped or could not read the whole tree
// ends with "  Incomplete", so that a part is never taken for the whole.
struct TSearchStatus
{
    bool Busy = false;
    int Found = 0, Searched = 0;
    int Count = 0;
    double TotalSize = 0;
    int Selected = 0;
    double SelectedSize = 0;
    bool Incomplete = false;
};
QString SearchStatusText(const TSearchStatus &Status);

} // namespace filemgr

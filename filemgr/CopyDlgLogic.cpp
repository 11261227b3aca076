/*
 * Works as plain functions over their arguments, with no state kept between calls. Clicking and
 * reading the attribute boxes go through one helper for the forced ones, so what is shown and what
 * is read agree. A typed destination is first made a full path by ResolveCopyDest; CheckCopyTarget
 * then asks a directory test about it and, where that says no, cuts it with SplitDestPath into a
 * directory and a name or mask. FillPropChange joins the box masks with dates already packed in
 * DOS form and ids already looked up.
 */
#include "filemgr/CopyDlgLogic.h"

#include "nw/NwClient.h"
#include "nw/uVol.h"
#include "nwclient/Client.h"
#include "nwclient/WorkstationFiles.h"

#include <QtCore/QFileInfo>

namespace filemgr {

// The rows stand in the order of TAttrBox, because the enum value is the index into both this
// table and TAttrStates. A row moved alone would give its box another box's bit.
const std::array<TAttrBoxDef, AttrBoxCount> AttrBoxDefs = {{
    {"af_RO", QT_TRANSLATE_NOOP("filemgr", "Read-only"), 0x1},
    {"af_H", QT_TRANSLATE_NOOP("filemgr", "Hidden"), 0x2},
    {"af_SS", QT_TRANSLATE_NOOP("filemgr", "System"), 0x4},
    {"af_A", QT_TRANSLATE_NOOP("filemgr", "Archive Needed"), 0x20},
    {"af_S", QT_TRANSLATE_NOOP("filemgr", "Shareable"), 0x80},
    {"af_DS", QT_TRANSLATE_NOOP("filemgr", "Don't Suballocate"), 0x800},
    {"af_T", QT_TRANSLATE_NOOP("filemgr", "Transactional"), 0x1000},
    {"af_PI", QT_TRANSLATE_NOOP("filemgr", "Purge Immediate"), 0x10000},
    {"af_RI", QT_TRANSLATE_NOOP("filemgr", "Rename Inhibit"), 0x20000},
    {"af_DI", QT_TRANSLATE_NOOP("filemgr", "Delete Inhibit"), 0x40000},
    {"af_DM", QT_TRANSLATE_NOOP("filemgr", "Don't Migrate"), 0x800000},
    {"af_IC", QT_TRANSLATE_NOOP("filemgr", "Immediate Compression"), 0x2000000},
    {"af_DC", QT_TRANSLATE_NOOP("filemgr", "Don't Compress"), 0x8000000},
}};

namespace {

// Changes States in place and only ever forces: when Read-only is not ticked, the two inhibit
// boxes keep what they had. The two rules touch different boxes, so their order does not matter.
void ForceDependentBoxes(TAttrStates &States)
{
    if (States[abReadOnly] == Qt::Checked)
        States[abRenameInhibit] = States[abDeleteInhibit] = Qt::Checked;
    if (States[abDontCompress] == Qt::Checked)
        States[abImmediateCompress] = Qt::Unchecked;
}

// The colon must be the second character, which tells "H:\X" from "SYS:X", where it is the fourth.
// The size test comes first, since at() needs a valid index.
bool StartsWithDrive(const QString &Path)
{
    return Path.size() >= 2 && Path.at(1) == QLatin1Char(':') && Path.at(0).isLetter() &&
           Path.at(0).unicode() < 0x80;
}

} // namespace

// An unticked box goes into neither mask, which is how its bit gets cleared. With Read-only
// ticked, Hidden grayed and the rest unticked, the inhibit boxes are forced first, so Attributes
// is 0x1 + 0x20000 + 0x40000 = 0x60001 and KeepMask is 0x2.
TAttrBits ReadAttrBoxes(TAttrStates &States)
{
    ForceDependentBoxes(States);
    TAttrBits bits;
    for (int i = 0; i < AttrBoxCount; ++i) {
        if (States[i] == Qt::Checked)
            bits.Attributes |= AttrBoxDefs[i].Bit;
        else if (States[i] == Qt::PartiallyChecked)
            bits.KeepMask |= AttrBoxDefs[i].Bit;
    }
    return bits;
}

std::array<bool, AttrBoxCount> AttrBoxesEnabled(const TAttrStates &States, bool DontCompressEnabled)
{
    std::array<bool, AttrBoxCount> enabled;
    enabled.fill(true);
    // A grayed Read-only leaves both boxes open to change, since only a ticked one forces them.
    enabled[abRenameInhibit] = enabled[abDeleteInhibit] = States[abReadOnly] != Qt::Checked;
    enabled[abImmediateCompress] = DontCompressEnabled && States[abDontCompress] != Qt::Checked;
    return enabled;
}

void AttrBoxClicked(TAttrStates &States, bool FollowReadOnly)
{
    if (FollowReadOnly)
        States[abRenameInhibit] = States[abDeleteInhibit] = States[abReadOnly];
    // Comes after the copying above, so that the forced states have the last word in both dialogs.
    ForceDependentBoxes(States);
}

bool IsWorkstationPath(const QString &Path)
{
    return Path.startsWith(QLatin1Char('/'));
}

QString ResolveCopyDest(const QString &Text, const QString &SourceDir, const QString &ServerName,
                        bool ServerPrefix)
{
    const QString text = Text.trimmed();
    // These forms are tested before the others: a UNC path also begins with a single backslash,
    // and a drive path also holds a colon, so later branches would take them for volume paths.
    if (text.startsWith(QLatin1String("\\\\")) || StartsWithDrive(text) || IsWorkstationPath(text))
        return text;
    QString dest;
    const bool bare = !text.contains(QLatin1Char('\\')) && !text.contains(QLatin1Char('/')) &&
                      !text.contains(QLatin1Char(':'));
    if (bare)
        dest = nw::JoinPath(SourceDir, text);
    else if (text.startsWith(QLatin1Char('\\'))) {
        // For "FS1/SYS:A\B" the colon is at 7, so left(8) gives "FS1/SYS:", the root that the
        // typed path is put below. Without a colon the whole SourceDir serves.
        const qsizetype colon = SourceDir.indexOf(QLatin1Char(':'));
        dest = nw::JoinPath(colon >= 0 ? SourceDir.left(colon + 1) : SourceDir, text);
    } else if (!text.contains(QLatin1Char(':')))
        dest = nw::JoinPath(SourceDir, text);
    else
        dest = text;
    // A slash in dest means that a server is named already, as when SourceDir brought "FS1/"
    // along; a second prefix would spoil the path.
    if (ServerPrefix && !dest.contains(QLatin1Char('/')) && !ServerName.isEmpty())
        dest = ServerName + QLatin1Char('/') + dest;
    return dest;
}

// "FS1/SYS:A\B" gives "FS1/SYS:A" and "B"; "SYS:\X" gives "SYS:\" and "X", because the backslash
// right after the colon is the root. A path without any separator is all Name, and one that ends
// in a separator has an empty Name. The cut == 0 test must stay before the look at cut - 1.
TPathSplit SplitDestPath(const QString &Path)
{
    qsizetype cut = -1;
    for (qsizetype i = Path.size() - 1; i >= 0 && cut < 0; --i) {
        const QChar c = Path.at(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            cut = i;
    }
    if (cut < 0)
        return {QString(), Path};
    const QChar c = Path.at(cut);
    // A colon and a root stay with the directory; another separator only separated.
    const bool keep = c == QLatin1Char(':') || cut == 0 ||
                      (c == QLatin1Char('\\') && Path.at(cut - 1) == QLatin1Char(':'));
    return {Path.left(keep ? cut + 1 : cut), Path.mid(cut + 1)};
}

bool IsValidFileName(const QString &Name)
{
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
        return false;
    // Control characters, those below 0x20, are refused along with the listed ones.
    for (const QChar c : Name)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            return false;
    return true;
}

bool DestNameTooLong(const QString &Dest)
{
    return SplitDestPath(Dest).Name.size() > MaxFileNameLength;
}

bool CopyDestDirExists(nwc::ConnRef ConnRef, const QString &Path)
{
    if (Path.isEmpty())
        return false;
    // Tested before the client is asked for, so that the workstation's own directories are found
    // even when there is no client.
    if (IsWorkstationPath(Path))
        return QFileInfo(Path).isDir();
    if (!nw::HasNWClient())
        return false;
    const QString unc = nw::PathToUNC(ConnRef, Path);
    nwc::WsFileInfo info;
    // A failing query counts as no directory, whatever its code, and so does a path that has no
    // UNC form.
    return !unc.isEmpty() && nw::NWClient().workstationFiles().getFileInfo(unc, info) == 0 &&
           info.directory;
}

// With several files, "SYS:A\*.BAK" gives Dest "SYS:A" and RenameMask "*.BAK", while "SYS:A\NEW"
// is refused; with one file, "NEW" is its new name. Dest and RenameMask are filled even on a
// refusal, so test Ok first. DirExists must hold a function, since calling an empty one throws.
TCopyTarget CheckCopyTarget(const QString &Dest, bool SeveralOrStrict, const TDirExists &DirExists)
{
    TCopyTarget target;
    target.Dest = Dest;
    if (DirExists(Dest))
        return target;
    const TPathSplit split = SplitDestPath(Dest);
    target.Dest = split.Dir;
    target.RenameMask = split.Name;
    if (SeveralOrStrict) {
        if (!split.Name.contains(QLatin1Char('*')) && !split.Name.contains(QLatin1Char('?'))) {
            target.Ok = false;
            target.Error = QObject::tr("Destination path does not exist");
        }
    } else if (!IsValidFileName(split.Name)) {
        target.Ok = false;
        target.Error = QObject::tr("Invalid file name");
    }
    return target;
}

QString DirCopyTarget(const QString &Dest, const QString &Source, bool ContentsOnly, bool DestIsDir)
{
    if (ContentsOnly || !DestIsDir)
        return Dest;
    // The later of the two separators counts. For "SYS:A\B" that is 5, which leaves "B"; with
    // neither found, -1 + 1 takes the whole Source. A volume root such as "SYS:" leaves nothing,
    // and Dest is then used unchanged.
    const qsizetype cut =
        qMax(Source.lastIndexOf(QLatin1Char('\\')), Source.lastIndexOf(QLatin1Char(':')));
    const QString last = Source.mid(cut + 1);
    return last.isEmpty() ? Dest : nw::JoinPath(Dest, last);
}

QString CopyMaskOf(const QString &Text)
{
    const QString mask = Text.trimmed();
    return mask.isEmpty() ? QStringLiteral("*.*") : mask;
}

// The text is looked at before Tag, so an emptied box means no change even if an old Tag is still
// there. When Unknown is set, Id stays NoIdChange.
TNameBoxId NameBoxId(const QString &Text, std::int32_t Tag, const TObjectLookup &Lookup)
{
    TNameBoxId result;
    const QString name = Text.trimmed();
    if (name.isEmpty())
        return result;
    if (Tag > 0) {
        result.Id = std::uint32_t(Tag);
        return result;
    }
    // Without a Lookup a typed name counts as unknown.
    const std::int32_t id = Lookup ? Lookup(name) : -1;
    // 0 is no object either: the lookup found no connection to ask.
    if (id <= 0)
        result.Unknown = true;
    else
        result.Id = std::uint32_t(id);
    return result;
}

// The date fills the high word and the time the low one, with seconds halved, so an odd second is
// lost. 2024-03-15 14:30:10 gives 0x586F (44, 3, 15) and 0x73C5 (14, 30, 5), together 0x586F73C5.
// The year has seven bits, 0 to 127, hence 1980 to 2107.
std::uint32_t DosDateTimeOf(const QDateTime &Moment)
{
    const QDate date = Moment.date();
    const QTime time = Moment.time();
    if (!date.isValid() || date.year() < 1980 || date.year() > 2107)
        return 0;
    const std::uint32_t dosDate = std::uint32_t(date.year() - 1980) << 9 |
                                  std::uint32_t(date.month()) << 5 | std::uint32_t(date.day());
    const std::uint32_t dosTime = time.isValid() ? std::uint32_t(time.hour()) << 11 |
                                                       std::uint32_t(time.minute()) << 5 |
                                                       std::uint32_t(time.second() / 2)
                                                 : 0;
    return dosDate << 16 | dosTime;
}

// The reverse of DosDateTimeOf, to two seconds. A value of 0 has month 0 and day 0, so the result
// is an invalid QDateTime.
QDateTime DateTimeOfDos(std::uint32_t DosDateTime)
{
    const std::uint32_t d = DosDateTime >> 16, t = DosDateTime & 0xFFFF;
    return QDateTime(QDate(int(d >> 9) + 1980, int(d >> 5 & 0xF), int(d & 0x1F)),
                     QTime(int(t >> 11), int(t >> 5 & 0x3F), int(t & 0x1F) * 2));
}

// Inputs is taken by value because ReadAttrBoxes changes the states it reads; the caller's boxes
// stay as they were.
bool FillPropChange(TSetAttrInputs Inputs, TFilePropChange &Change)
{
    const TAttrBits bits = ReadAttrBoxes(Inputs.Boxes);
    Change.Attributes = bits.Attributes;
    Change.KeepMask = bits.KeepMask;
    bool changed = false;
    // An unticked box counts as a change too, as it clears its bit. A default-made TSetAttrInputs
    // has all boxes unticked, so a caller wanting no attribute change must gray them.
    for (const Qt::CheckState state : Inputs.Boxes)
        changed = changed || state != Qt::PartiallyChecked;
    Change.ChangeEntryInfo = false;
    Change.ChangeIDs = false;
    // The pointers follow the order of TSetAttrInputs::Dates, and the ids below that of Ids; the
    // loops pair them by index alone.
    std::uint32_t *dates[7] = {&Change.CreationDate,  &Change.CreationTime, &Change.ModifyDate,
                               &Change.ModifyTime,    &Change.ArchiveDate,  &Change.ArchiveTime,
                               &Change.LastAccessDate};
    for (int i = 0; i < 7; ++i) {
        *dates[i] = Inputs.Dates[size_t(i)];
        if (*dates[i] != 0)
            changed = Change.ChangeEntryInfo = true;
    }
    std::uint32_t *ids[3] = {&Change.CreatorID, &Change.ModifierID, &Change.ArchiverID};
    for (int i = 0; i < 3; ++i) {
        *ids[i] = Inputs.Ids[size_t(i)];
        // An id sets ChangeEntryInfo as well as ChangeIDs, while a date sets only the first.
        if (*ids[i] != NoIdChange)
            changed = Change.ChangeEntryInfo = Change.ChangeIDs = true;
    }
    return changed;
}

} // namespace filemgr

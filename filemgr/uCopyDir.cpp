#include "filemgr/uCopyDir.h"

#include "filemgr/CopyTarget.h"
#include "filemgr/FileJob.h"
#include "filemgr/uTrusteesList.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ServerPath.h"
#include "nw/WsFiles.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "nw/uMasks.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Entries.h"

#include <QtCore/QScopeGuard>
#include <QtCore/QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace filemgr {

namespace {

nw::THook<TCopyPromptsFactory> gPrompts;

// With no dialog installed nothing is overwritten unasked and no failure passes unseen: the
// run stops at the first question.
class TAbortingPrompts final : public ICopyPrompts
{
public:
    TCopyAnswer Ask(const QString &, const QString &, bool, bool &ApplyToAll) override
    {
        ApplyToAll = false;
        return TCopyAnswer::Abort;
    }
    TCopyAnswer FileError(const QString &) override { return TCopyAnswer::Abort; }
    bool OkAbort(const QString &) override { return false; }
};

std::unique_ptr<ICopyPrompts> MakePromptsHere()
{
    const TCopyPromptsFactory factory = gPrompts.Get();
    std::unique_ptr<ICopyPrompts> prompts = factory ? factory() : nullptr;
    return prompts ? std::move(prompts) : std::make_unique<TAbortingPrompts>();
}

// The prompts of a copy that runs as a job: the dialogs are made, asked and freed on the main
// thread while the worker waits for each answer.
class TJobPrompts final : public ICopyPrompts
{
public:
    TCopyAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                    bool &ApplyToAll) override
    {
        return FPrompts.Call([&](ICopyPrompts &Prompts) {
            return Prompts.Ask(Message, Path, RetryMode, ApplyToAll);
        });
    }
    TCopyAnswer FileError(const QString &Text) override
    {
        return FPrompts.Call([&](ICopyPrompts &Prompts) { return Prompts.FileError(Text); });
    }
    bool OkAbort(const QString &Text) override
    {
        return FPrompts.Call([&](ICopyPrompts &Prompts) { return Prompts.OkAbort(Text); });
    }

private:
    TMainThreadObject<ICopyPrompts> FPrompts{&MakePromptsHere};
};

std::unique_ptr<ICopyPrompts> MakePrompts()
{
    if (OnMainThread())
        return MakePromptsHere();
    return std::make_unique<TJobPrompts>();
}

// Hidden and system files are copied too.
constexpr std::uint16_t CopySearchAttrs = nwc::SA_FILES_ALL;
// Read-only, transactional and delete inhibit: a target with any of them is asked about, a
// moved source loses them while it is moved.
constexpr std::uint32_t ProtectBits = 0x00041001;
constexpr std::uint8_t LongNameSpace = nwc::NsLong;

// What GetEffectiveRightsH answers for a path it cannot read.
constexpr std::int32_t NoRights = -65536;

bool HasRights(std::int32_t Rights, std::uint16_t Needed)
{
    return Rights >= 0 && (Rights & Needed) == Needed;
}

// The copy question: a fixed answer of an earlier "Apply to all", or the dialog. True: go on.
bool AskCopy(ICopyPrompts &Prompts, const QString &Message, const QString &Path,
             std::uint8_t &State)
{
    if (State == asNoToAll)
        return false;
    if (State == asYesToAll)
        return true;
    bool applyToAll = false;
    const TCopyAnswer answer = Prompts.Ask(Message, Path, false, applyToAll);
    if (answer == TCopyAnswer::Yes) {
        if (applyToAll)
            State = asYesToAll;
        return true;
    }
    if (answer == TCopyAnswer::No) {
        if (applyToAll)
            State = asNoToAll;
        return false;
    }
    throw nw::EAbort();
}

// The box of a failed file shows the text before the first '\' as the sentence, and the path
// that follows on a line of its own.
QString FileErrorText(const QString &Message, const QString &Target)
{
    const qsizetype slash = Message.indexOf(u'\\');
    if (slash < 0)
        return Message + u'\n' + Target;
    return Message.left(slash).trimmed() + u'!' + u'\n' + Message.mid(slash);
}

enum class TFailAnswer { Retry, Ignore };

TFailAnswer AskFailure(ICopyPrompts &Prompts, const QString &Message, const QString &Target)
{
    switch (Prompts.FileError(FileErrorText(Message, Target))) {
    case TCopyAnswer::Retry:
        return TFailAnswer::Retry;
    case TCopyAnswer::Ignore:
    case TCopyAnswer::No:
        return TFailAnswer::Ignore;
    default:
        throw nw::EAbort();
    }
}

// Runs a step that follows a target's arrival until it is done or the user lets it be: its
// failure is the file's, put to the user with Abort, Retry and Ignore. False when ignored.
template <typename Step> bool AfterArrival(ICopyPrompts &Prompts, const QString &Target, Step &&Run)
{
    for (;;) {
        try {
            Run();
            return true;
        } catch (const nw::EAbort &) {
            throw;
        } catch (const nw::Exception &e) {
            if (AskFailure(Prompts, e.Message(), Target) == TFailAnswer::Ignore)
                return false;
        }
    }
}

// One side of a copy: where its paths lead.
struct TSide
{
    std::unique_ptr<nw::TServerPath> Parsed;
    QString Path; // "VOL:DIR" on a server (empty when names are volume paths), else as given

    bool NetWare() const { return Parsed && Parsed->IsNetWare(); }
    nwc::ConnHandle Handle() const { return NetWare() ? Parsed->Handle() : 0; }
    QString Server() const { return NetWare() ? Parsed->Server() : QString(); }
    // A path of this side as the workstation reaches it: "\\SERVER\VOL\DIR" for "VOL:DIR". The
    // server's name is the parse's, so no request is needed per file.
    QString Unc(const QString &P) const
    {
        if (!NetWare())
            return P;
        QString unc = P;
        const qsizetype colon = unc.indexOf(u':');
        if (colon >= 0) {
            if (colon + 1 < unc.size() && unc.at(colon + 1) == u'\\')
                unc.remove(colon, 1);
            else
                unc[colon] = u'\\';
        }
        return QStringLiteral("\\\\") + Server() + u'\\' + unc;
    }
};

// Writes a file's attributes where a step of the engine changed them for a moment, the source's
// before a move or an old target's before it steps aside. A failure leaves them: the step
// that failed is what the user is told.
void PutAttributes(const TSide &Side, const QByteArray &Oem, const QString &Unc,
                   std::uint32_t Attributes)
{
    if (!Side.NetWare()) {
        nw::WsSetFileAttributes(Unc, Attributes);
        return;
    }
    try {
        nw::SetNWFileAttributes(Side.Handle(), Oem, Attributes);
    } catch (const nw::Exception &) {
    }
}

bool IsVolumePathWithoutServer(const QString &Path)
{
    const qsizetype colon = Path.indexOf(u':');
    return colon > 1 && !Path.contains(u'/') && !Path.startsWith(QLatin1String("\\\\"));
}

TSide ParseSide(const QString &Text, nwc::ConnHandle GivenHandle)
{
    TSide side;
    if (Text.endsWith(u'/') && GivenHandle != 0) {
        side.Parsed = std::make_unique<nw::TServerPath>(Text.chopped(1), GivenHandle);
        return side;
    }
    // "SERVER/" without the caller's handle: the names are volume paths of that server.
    if (Text.endsWith(u'/')) {
        side.Parsed = std::make_unique<nw::TServerPath>(Text + QStringLiteral("SYS:"));
        if (side.Parsed->IsNetWare())
            return side;
    }
    side.Parsed = std::make_unique<nw::TServerPath>(Text);
    side.Path = side.Parsed->IsNetWare() ? side.Parsed->VolumePath() : Text;
    return side;
}

// The notifier's bracket of the directories a list changes.
class TNotifyBrackets
{
public:
    void Begin(const QByteArray &Dir)
    {
        if (Dir.isEmpty() || FDirs.contains(Dir))
            return;
        nw::FileNotificator().BeginUpdate(Dir);
        FDirs.append(Dir);
    }
    ~TNotifyBrackets()
    {
        for (const QByteArray &dir : std::as_const(FDirs))
            nw::FileNotificator().EndUpdate(dir);
    }

private:
    QByteArrayList FDirs;
};

QByteArray NotifyPathOf(const TSide &Side, const QString &VolumePath, const QString &Unc)
{
    if (Side.NetWare())
        return nw::AnsiToOemStr(VolumePath);
    return nw::IsLocalPath(Unc) ? QByteArray() : nw::GetNetWarePath(Unc);
}

bool SameTree(nwc::ConnHandle A, nwc::ConnHandle B)
{
    if (!nw::IsNDSConnHandle(A) || !nw::IsNDSConnHandle(B))
        return false;
    const QByteArray tree = nw::GetHandleTreeName(A);
    return !tree.isEmpty() && tree == nw::GetHandleTreeName(B);
}

QString DirPart(const QString &Name)
{
    qsizetype i = Name.size() - 1;
    while (i >= 0 && Name.at(i) != u'\\' && Name.at(i) != u'/')
        --i;
    return i < 0 ? QString() : Name.left(i);
}

QString FilePart(const QString &Name)
{
    qsizetype i = Name.size() - 1;
    while (i >= 0 && Name.at(i) != u'\\' && Name.at(i) != u'/' && Name.at(i) != u':')
        --i;
    return Name.mid(i + 1);
}

// The work of one list of files: Params.Names from Params.Source into Params.Dest.
void CopyFileList(TCopyParams &P, ICopyPrompts &Prompts)
{
    if (P.Attributes == -1)
        P.KeepMask = -1;
    TSide src = ParseSide(P.Source, P.SourceHandle);
    QString destText = P.Dest;
    if (src.NetWare() && IsVolumePathWithoutServer(destText))
        destText = src.Server() + u'/' + destText;
    TSide dst = ParseSide(destText, 0);

    TNotifyBrackets brackets;
    const QString destUnc = dst.Unc(dst.Path);
    brackets.Begin(NotifyPathOf(dst, dst.Path, destUnc));
    if (!src.Path.isEmpty())
        brackets.Begin(NotifyPathOf(src, src.Path, src.Unc(src.Path)));

    const bool bothNetWare = src.NetWare() && dst.NetWare();
    const bool sameServer =
        bothNetWare && src.Server().compare(dst.Server(), Qt::CaseInsensitive) == 0;
    const bool sameIdentity = bothNetWare && (sameServer || SameTree(src.Handle(), dst.Handle()));
    if (bothNetWare && !P.Prepared) {
        P.Prepared = true;
        const QByteArray srcVolume = nw::AnsiToOemStr(src.Parsed->Volume());
        P.LongNames = !srcVolume.isEmpty() &&
                      nw::IsNameSpaceLoaded(src.Handle(), srcVolume, LongNameSpace) &&
                      !nw::IsNameSpaceLoaded(dst.Handle(), nw::AnsiToOemStr(dst.Parsed->Volume()),
                                             LongNameSpace);
    }

    int created = 0;
    const nwc::Completion made = nw::WsForceDirectories(destUnc, created);
    P.CreatedDirs += created;
    if (made != 0) {
        if (!Prompts.OkAbort(CopyText("Error creating destination directory\r%1").arg(destUnc)))
            throw nw::EAbort();
        P.SkippedFiles += int(P.Names.size());
        return;
    }

    // The user's rights in each target folder, read once for the list.
    QHash<QString, std::int32_t> folderRights;
    // The name space of each volume the list reads or writes entries of, asked once: it is the
    // volume's, and an entry's information is then one request by its full path.
    QHash<QByteArray, std::uint8_t> nameSpaces;
    const auto nameSpaceOf = [&](nwc::ConnHandle Handle, const QByteArray &Path) {
        const QByteArray volume = nw::ExtractVolumePart(Path).toUpper();
        const QByteArray key = QByteArray::number(Handle) + '/' + volume;
        auto known = nameSpaces.constFind(key);
        if (known == nameSpaces.constEnd())
            known = nameSpaces.insert(key, nw::GetPathNameSpace(Handle, Path));
        return *known;
    };
    const qsizetype count = P.Names.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString name = P.Names.at(i);
        CheckCopyAbort(P.Progress);
        if (P.Progress && P.ShowFileTotal)
            P.Progress->SetTotalProgress(int(std::lround((i + 1) * 100.0 / double(count))));

        QString relDir = DirPart(name);
        relDir = relDir.mid(relDir.indexOf(u':') + 1);
        const QString sourceFile = src.Path.isEmpty() ? name : nw::JoinPath(src.Path, name);
        const QString sourceUnc = src.Unc(sourceFile);
        QString fileName = FilePart(name);
        // A volume without long names takes the file's DOS name.
        if (P.LongNames && src.NetWare()) {
            const QByteArray dos = nw::GetDosFileName(src.Handle(), nw::AnsiToOemStr(sourceFile));
            if (!dos.isEmpty())
                fileName = FilePart(nw::OemToAnsiStr(dos));
        }
        if (!P.RenameMask.isEmpty())
            fileName = nw::ApplyRenameMask(fileName, P.RenameMask);
        QString targetDir = dst.Path;
        if (!P.Flatten && !relDir.isEmpty())
            targetDir =
                dst.NetWare() ? nw::JoinPath(dst.Path, relDir) : nw::WsJoinPath(dst.Path, relDir);
        QString targetFile =
            dst.NetWare() ? nw::JoinPath(targetDir, fileName) : nw::WsJoinPath(targetDir, fileName);
        QString targetUnc = dst.Unc(targetFile);
        // What holds the target's name is asked once for the first attempt. A directory of the
        // file's name takes the file inside it.
        nwc::WsFileInfo targetInfo;
        bool targetFound = nw::WsGetFileInfo(targetUnc, targetInfo) == 0;
        if (targetFound && targetInfo.directory) {
            targetDir = targetFile;
            targetFile = dst.NetWare() ? nw::JoinPath(targetDir, FilePart(sourceFile))
                                       : nw::WsJoinPath(targetDir, FilePart(sourceFile));
            targetUnc = dst.Unc(targetFile);
            targetFound = nw::WsGetFileInfo(targetUnc, targetInfo) == 0;
        }
        bool targetAsked = true;
        if (P.Progress)
            P.Progress->SetFromTo(sourceUnc, targetUnc);

        // A file copied onto itself would be replaced by nothing: it is passed over.
        if (nw::WsNormalizedPath(sourceUnc) == nw::WsNormalizedPath(targetUnc)) {
            ++P.SkippedFiles;
            continue;
        }

        const QByteArray sourceOem = nw::AnsiToOemStr(sourceFile);
        const QByteArray targetOem = nw::AnsiToOemStr(targetFile);
        nwc::EntryInfo info;
        std::int64_t attributes = 0;
        std::optional<TFileTrustees> trustees;
        bool skipped = false;
        // What became of the file once its target was whole: the source went with its rename,
        // or is to go now (a move by copy); an old target that could neither go nor come back.
        bool movedByRename = false;
        bool deleteSource = false;
        std::optional<QString> stuckAside;
        // The source's own attributes while a move has them cleared, to be given back to it
        // unless it goes.
        std::optional<std::uint32_t> clearedSource;
        for (;;) {
            // The old target's own attributes while this attempt has them cleared, given back
            // unless the new data took its place.
            std::optional<std::uint32_t> clearedTarget;
            bool placed = false;
            const auto undo = [&] {
                if (clearedTarget)
                    PutAttributes(dst, targetOem, targetUnc, *clearedTarget);
                if (clearedSource)
                    PutAttributes(src, sourceOem, sourceUnc, *clearedSource);
                clearedSource.reset();
            };
            try {
                trustees.reset();
                // What the target is to get: the source's attributes, dates and ids.
                std::optional<std::uint32_t> sourceOwn;
                QDateTime sourceModified; // away from two servers: the data's time
                if (bothNetWare) {
                    const std::int32_t read = nw::ReadEntryInfoIn(
                        src.Handle(), sourceOem, nameSpaceOf(src.Handle(), sourceOem), info,
                        CopySearchAttrs);
                    if (read != 0)
                        FailCopy(CopyText("Can not open file %1").arg(sourceUnc),
                                 read < 0 ? nwc::cc::InvalidPath : read);
                    attributes = info.attributes;
                    sourceOwn = info.attributes;
                    if (sameIdentity && !sameServer) {
                        info.creatorId = nwc::ObjectId(
                            nw::TranslateObjectID(src.Handle(), dst.Handle(), info.creatorId));
                        info.modifierId = nwc::ObjectId(
                            nw::TranslateObjectID(src.Handle(), dst.Handle(), info.modifierId));
                        info.archiverId = nwc::ObjectId(
                            nw::TranslateObjectID(src.Handle(), dst.Handle(), info.archiverId));
                    }
                } else {
                    nwc::WsFileInfo fileInfo;
                    if (const nwc::Completion rc = nw::WsGetFileInfo(sourceUnc, fileInfo))
                        FailCopy(CopyText("Can not open file %1").arg(sourceUnc), rc);
                    attributes = fileInfo.attributes;
                    sourceModified = fileInfo.modified;
                    sourceOwn = src.NetWare() ? nw::TryReadEntryAttributes(src.Handle(), sourceOem,
                                                                           CopySearchAttrs)
                                              : std::optional(fileInfo.attributes);
                }
                if (P.Attributes != -1)
                    attributes = (attributes & P.KeepMask) | (P.Attributes & ~P.KeepMask);

                // Names with directories (volume or workstation paths) bring them along.
                if (!P.Flatten && !relDir.isEmpty()) {
                    int made = 0;
                    const nwc::Completion rc =
                        nw::WsForceDirectories(nw::WsExtractFileDir(targetUnc), made);
                    P.CreatedDirs += made;
                    if (rc != 0)
                        FailCopy(CopyText("Error creating destination directory\r%1")
                                     .arg(nw::WsExtractFileDir(targetUnc)),
                                 rc);
                }

                // A retry asks again: the attempt before may have found the name otherwise.
                if (!std::exchange(targetAsked, false))
                    targetFound = nw::WsGetFileInfo(targetUnc, targetInfo) == 0;
                const bool exists = targetFound && (dst.NetWare() || !targetInfo.directory);
                // The user's rights on an old target decide whether it may be replaced.
                const std::int32_t targetRights =
                    exists && dst.NetWare() ? nw::GetEffectiveRightsH(dst.Handle(), targetOem)
                                            : NoRights;
                // The new data takes a name of its own first where the engine may rename and
                // erase what it makes; elsewhere a new target is written under its own name.
                bool swappable = true;
                if (dst.NetWare()) {
                    auto known = folderRights.constFind(targetDir);
                    if (known == folderRights.constEnd())
                        known = folderRights.insert(
                            targetDir,
                            nw::GetEffectiveRightsH(dst.Handle(), nw::AnsiToOemStr(targetDir)));
                    swappable = HasRights(*known, nwc::TR_MODIFY | nwc::TR_ERASE);
                }
                if (exists) {
                    if (!AskCopy(Prompts,
                                 CopyText("File already exists. Do you want to overwrite it?"),
                                 targetUnc, P.OverwriteExisting)) {
                        skipped = true;
                        break;
                    }
                    // An old target is replaced only where it can step aside and then go;
                    // elsewhere it stays as it is.
                    if (dst.NetWare() && !HasRights(targetRights, nwc::TR_ERASE))
                        FailCopy(CopyText("Can not delete file %1").arg(targetUnc),
                                 nwc::cc::NoDeleteRights);
                    if (dst.NetWare() && (!HasRights(targetRights, nwc::TR_MODIFY) || !swappable))
                        FailCopy(CopyText("Can not rename file %1").arg(targetUnc),
                                 nwc::cc::NoRenameRights);
                    const std::uint32_t targetAttributes =
                        dst.NetWare() ? nw::GetNWFileAttributes(dst.Handle(), targetOem)
                                      : targetInfo.attributes;
                    const bool protectedTarget = dst.NetWare()
                                                     ? (targetAttributes & ProtectBits) != 0
                                                     : (targetAttributes & nwc::FA_READ_ONLY) != 0;
                    if (protectedTarget) {
                        if (!AskCopy(
                                Prompts,
                                CopyText("File is marked as read-only or is transactional.\rDo "
                                         "you want to overwrite it?"),
                                targetUnc, P.OverwriteReadOnly)) {
                            skipped = true;
                            break;
                        }
                        clearedTarget = targetAttributes;
                        // A failure shows when the target is replaced.
                        PutAttributes(dst, targetOem, targetUnc,
                                      dst.NetWare() ? 0 : targetAttributes & ~nwc::FA_READ_ONLY);
                    } else if (dst.NetWare() && (targetAttributes & nwc::FA_RENAME_INHIBIT)) {
                        // Rename inhibit guards the name, not the data: it steps aside for a
                        // moment as the old target does.
                        clearedTarget = targetAttributes;
                        PutAttributes(dst, targetOem, targetUnc,
                                      targetAttributes & ~nwc::FA_RENAME_INHIBIT);
                    }
                }

                if (sameIdentity && P.CopyTrustees)
                    trustees.emplace(src.Handle(), sourceOem);

                const bool serverSide = bothNetWare && sameServer;
                if (P.Move && bothNetWare && src.Server() == dst.Server() &&
                    nw::ExtractVolumePart(sourceOem).toUpper() ==
                        nw::ExtractVolumePart(targetOem).toUpper()) {
                    const std::uint32_t original = info.attributes;
                    if (original & ProtectBits) {
                        clearedSource = original;
                        PutAttributes(src, sourceOem, sourceUnc, original & ~ProtectBits);
                    }
                    const auto rename = [&](const QByteArray &From, const QByteArray &To) {
                        return nw::NWClient().entries().renameFile(
                            src.Handle(), 0, From, std::uint8_t(CopySearchAttrs), 0, To);
                    };
                    const TPlacement placement = PlaceOverTarget(
                        targetUnc, exists, [&] { return rename(sourceOem, targetOem); },
                        [&] { return rename(targetOem, sourceOem); });
                    if (placement.PutCode == 0) {
                        placed = movedByRename = true;
                        stuckAside = placement.StuckAside;
                        trustees.reset(); // the file keeps its own
                        // Its attributes are its own again at once, whatever becomes of the
                        // information written below.
                        if (clearedSource)
                            PutAttributes(dst, targetOem, targetUnc, *clearedSource);
                        clearedSource.reset();
                    } else if (clearedSource) {
                        // Refused: the file goes by copy.
                        PutAttributes(src, sourceOem, sourceUnc, *clearedSource);
                        clearedSource.reset();
                    }
                }
                if (!placed) {
                    if (P.Move) {
                        // A source that may not be erased is not moved: nothing is copied.
                        if (src.NetWare() &&
                            !HasRights(nw::GetEffectiveRightsH(src.Handle(), sourceOem),
                                       nwc::TR_ERASE))
                            FailCopy(CopyText("Can not delete file %1").arg(sourceUnc),
                                     nwc::cc::NoDeleteRights);
                        // A source whose attributes cannot be read is neither copied nor deleted.
                        if (!sourceOwn)
                            FailCopy(CopyText("Can not open file %1").arg(sourceUnc),
                                     nwc::cc::InvalidPath);
                        const std::uint32_t guard = src.NetWare() ? ProtectBits : nwc::FA_READ_ONLY;
                        if (*sourceOwn & guard) {
                            clearedSource = *sourceOwn;
                            PutAttributes(src, sourceOem, sourceUnc, *sourceOwn & ~guard);
                        }
                    }
                    // Written straight under its name only where nothing has that name.
                    const bool direct = !targetFound && !swappable;
                    std::optional<TNewData> made;
                    if (direct)
                        made.emplace(targetUnc);
                    else
                        made.emplace(TNewData::TFreeName{nw::WsExtractFileDir(targetUnc)});
                    TNewData &data = *made;
                    // Where both sides are servers the target's dates come with its
                    // information below; elsewhere the data takes the source's time.
                    WriteFileData(sourceUnc, data, targetUnc, serverSide, P.Progress,
                                  bothNetWare ? TDataTime::None : TDataTime::Given, sourceModified);
                    CheckCopyAbort(P.Progress);
                    if (!direct) {
                        const TPlacement placement = PlaceOverTarget(
                            targetUnc, exists,
                            [&] { return nw::WsRenameFile(data.Path(), targetUnc); },
                            [&] { return nw::WsRenameFile(targetUnc, data.Path()); });
                        if (placement.PutCode != 0)
                            FailCopy(CopyText("Can not create file %1").arg(targetUnc),
                                     placement.PutCode);
                        stuckAside = placement.StuckAside;
                    }
                    data.Keep();
                    placed = true;
                    deleteSource = P.Move;
                }
                break;
            } catch (const nw::EAbort &) {
                if (!placed)
                    undo();
                throw;
            } catch (const nw::Exception &e) {
                if (!placed)
                    undo();
                if (AskFailure(Prompts, e.Message(), targetUnc) == TFailAnswer::Ignore) {
                    skipped = true;
                    break;
                }
            }
        }
        if (skipped) {
            ++P.SkippedFiles;
            continue;
        }
        ++P.CopiedFiles;

        const auto notify = [](std::uint8_t Action, const QByteArray &Path) {
            nw::FileNotificator().FileChanged(Action, Path, nullptr);
        };
        if (movedByRename)
            notify(nw::FN_Deleted, NotifyPathOf(src, sourceFile, sourceUnc));
        // The target is told of once its metadata is there (or the step that sets it stopped
        // the run), with its entry read here when a view listens: a listener would otherwise
        // ask the server for it on the main thread, once per file of the run.
        bool told = false;
        const auto tellCreated = [&] {
            if (std::exchange(told, true))
                return;
            const QByteArray path = NotifyPathOf(dst, targetFile, targetUnc);
            nwc::EntryInfo created;
            bool read = false;
            if (dst.NetWare() && nw::FileNotificator().Watched(path)) {
                try {
                    read =
                        nw::ReadEntryInfo(dst.Handle(), targetOem, created, CopySearchAttrs) == 0;
                } catch (...) {
                    // The listener asks for it itself.
                }
            }
            nw::FileNotificator().FileChanged(nw::FN_Created, path, read ? &created : nullptr);
        };
        const auto tellWhenStopped = qScopeGuard(tellCreated);
        // What follows the target's arrival fails as the file's own, put to the user; the
        // target stays whole whatever the answer. The target's attributes, dates, ids and
        // trustees come first: a run stopped at any moment (a kill, a full disk) leaves the
        // file whole, with its metadata, at one place at least.
        AfterArrival(Prompts, targetUnc, [&] {
            if (bothNetWare) {
                nwc::EntryInfo target = info;
                target.attributes = std::uint32_t(attributes);
                nw::SetEntryInfoIn(dst.Handle(), targetOem, nameSpaceOf(dst.Handle(), targetOem),
                                   target, CopySearchAttrs, sameIdentity);
            } else if (const nwc::Completion rc =
                           nw::WsSetFileAttributes(targetUnc, std::uint32_t(attributes))) {
                FailCopy(CopyText("Can not set attributes of %1").arg(targetUnc), rc);
            }
            if (trustees && !trustees->IsEmpty())
                trustees->WriteTo(src.Server() != dst.Server() ? dst.Handle() : src.Handle(),
                                  targetOem, Prompts);
        });
        tellCreated();
        // The source of a move by copy goes only now.
        if (deleteSource) {
            const auto keepSource = [&] {
                if (clearedSource)
                    PutAttributes(src, sourceOem, sourceUnc, *clearedSource);
            };
            bool deleted = false;
            try {
                deleted = AfterArrival(Prompts, targetUnc, [&] {
                    if (const nwc::Completion rc = nw::WsDeleteFile(sourceUnc))
                        FailCopy(CopyText("Can not delete file %1").arg(sourceUnc), rc);
                });
            } catch (...) {
                keepSource();
                throw;
            }
            if (deleted)
                notify(nw::FN_Deleted, NotifyPathOf(src, sourceFile, sourceUnc));
            else
                keepSource();
        }
        if (stuckAside)
            AfterArrival(Prompts, targetUnc, [&] {
                if (const nwc::Completion rc = nw::WsDeleteFile(*stuckAside))
                    FailCopy(CopyText("Can not delete file %1").arg(*stuckAside), rc);
            });
    }
}

// Runs a step of a directory whose failure the run can go on after.
template <typename Step> void OkAbortStep(ICopyPrompts &Prompts, Step &&Run)
{
    try {
        Run();
    } catch (const nw::EAbort &) {
        throw;
    } catch (const nw::Exception &e) {
        if (!Prompts.OkAbort(e.Message()))
            throw nw::EAbort();
    }
}

// The files of one directory (P.Source "SERVER/VOL:DIR") into P.Dest.
void CopyOneDirectory(TCopyParams &P, ICopyPrompts &Prompts)
{
    nw::TServerPath src(P.Source);
    if (!src.IsNetWare())
        FailCopy(CopyText("Can not open file %1").arg(P.Source), nwc::cc::InvalidPath);
    const QByteArray dir = nw::AnsiToOemStr(src.VolumePath());
    const QStringList masks = nw::MakeMaskList(P.Mask, false);
    QByteArrayList files;
    nw::GetDirFileNames(src.Handle(), masks.size() == 1 ? nw::AnsiToOemStr(masks.first()) : "*",
                        dir, false, files);
    QStringList names;
    for (const QByteArray &file : std::as_const(files)) {
        const QString fileName = nw::OemToAnsiStr(file);
        if (masks.size() == 1 || nw::MatchesMaskList(masks, fileName))
            names.append(fileName);
    }
    const std::int64_t dirAttributes = nw::GetEntryAttributes(src.Handle(), dir);

    QString destText = P.Dest;
    if (IsVolumePathWithoutServer(destText))
        destText = src.Server() + u'/' + destText;
    nw::TServerPath dst(destText);
    const QString destPath = dst.IsNetWare() ? dst.VolumePath() : destText;
    const QByteArray destOem = nw::AnsiToOemStr(destPath);
    const QString destUnc = dst.IsNetWare() ? nw::BuildUNCPath(dst.Handle(), destPath) : destText;
    std::int64_t destAttributes = 0;
    if (dst.IsNetWare()) {
        if (nw::GetEffectiveRightsH(dst.Handle(), destOem) != -65536)
            destAttributes = nw::GetEntryAttributes(dst.Handle(), destOem);
    } else {
        nwc::WsFileInfo info;
        if (nw::WsGetFileInfo(destUnc, info) == 0 && info.directory)
            destAttributes = info.attributes;
    }
    if (destAttributes > 0 && (destAttributes & nwc::FA_READ_ONLY) &&
        !AskCopy(Prompts, CopyText("Directory is marked as read-only. Do you want to copy files?"),
                 P.Dest, P.CopyToReadOnlyDir)) {
        P.SkippedFiles += int(names.size());
        return;
    }

    P.Names = names;
    CopyFileList(P, Prompts);
    P.Names.clear();

    const bool sameServer =
        dst.IsNetWare() && src.Server().compare(dst.Server(), Qt::CaseInsensitive) == 0;
    if (P.CopyTrustees && dst.IsNetWare() && (sameServer || SameTree(src.Handle(), dst.Handle()))) {
        OkAbortStep(Prompts, [&] {
            const TFileTrustees trustees(src.Handle(), dir);
            if (!trustees.IsEmpty())
                trustees.WriteTo(src.Server() != dst.Server() ? dst.Handle() : src.Handle(),
                                 destOem, Prompts);
        });
    }
    if (dst.IsNetWare() && dirAttributes >= 0)
        OkAbortStep(Prompts, [&] {
            nw::SetNWDirAttributes(dst.Handle(), destOem, std::uint32_t(dirAttributes));
        });
}

// Every directory below Dir, each once.
void ScanTree(nwc::ConnHandle Handle, const QByteArray &Dir, ICopyProgress *Progress,
              QByteArrayList &Dirs)
{
    QSet<QByteArray> seen;
    QByteArrayList pending{Dir};
    while (!pending.isEmpty()) {
        const QByteArray next = pending.takeFirst();
        if (Progress) {
            Progress->SetScanDir(nw::OemToAnsiStr(next));
            CheckCopyAbort(Progress);
        }
        QByteArrayList subdirs;
        // A folder that cannot be read fails the copy: it is not an empty one.
        nw::GetSubdirNames(Handle, next, subdirs, true, nullptr, true);
        for (const QByteArray &subdir : std::as_const(subdirs)) {
            const QByteArray key = subdir.toUpper();
            if (seen.contains(key))
                continue;
            seen.insert(key);
            Dirs.append(subdir);
            pending.append(subdir);
        }
    }
}

} // namespace

TCopyPromptsFactory SetCopyPromptsFactory(TCopyPromptsFactory Factory)
{
    return gPrompts.Set(std::move(Factory));
}

void InitCopyParams(TCopyParams &Params)
{
    Params = TCopyParams();
}

void CopyFiles(TCopyParams &Params)
{
    const std::unique_ptr<ICopyPrompts> prompts = MakePrompts();
    CopyFileList(Params, *prompts);
}

void CopyDirectory(TCopyParams &Params)
{
    if (Params.Mask.isEmpty())
        Params.Mask = QStringLiteral("*");
    nw::TServerPath src(Params.Source);
    if (!src.IsNetWare())
        FailCopy(CopyText("Can not open file %1").arg(Params.Source), nwc::cc::InvalidPath);
    const QString sourcePath = src.VolumePath();
    QString destText = Params.Dest;
    if (IsVolumePathWithoutServer(destText))
        destText = src.Server() + u'/' + destText;
    QString destRoot = destText;
    {
        nw::TServerPath dst(destText);
        if (dst.IsNetWare()) {
            destRoot = dst.Server() + u'/' + dst.VolumePath();
            const QByteArray volume = nw::AnsiToOemStr(dst.Volume());
            if (!nw::IsNameSpaceLoaded(dst.Handle(), volume, LongNameSpace))
                destRoot = destRoot.toUpper();
            if (!Params.Prepared) {
                Params.Prepared = true;
                Params.LongNames =
                    nw::IsNameSpaceLoaded(src.Handle(), nw::AnsiToOemStr(src.Volume()),
                                          LongNameSpace) &&
                    !nw::IsNameSpaceLoaded(dst.Handle(), volume, LongNameSpace);
            }
        }
    }
    const std::unique_ptr<ICopyPrompts> prompts = MakePrompts();
    const auto removeDir = [&](const QByteArray &Dir) {
        nw::NWClient().entries().removeDirectory(src.Handle(), 0, Dir);
    };
    const QString server = src.Server();

    if (!Params.IncludeSubdirs) {
        Params.Source = server + u'/' + sourcePath;
        Params.Dest = destRoot;
        CopyOneDirectory(Params, *prompts);
        if (Params.Move)
            removeDir(nw::AnsiToOemStr(sourcePath));
        return;
    }

    if (Params.Progress)
        Params.Progress->ShowScanPage();
    const QByteArray root = nw::AnsiToOemStr(sourcePath);
    QByteArrayList dirs;
    ScanTree(src.Handle(), root, Params.Progress, dirs);
    dirs.append(root);
    std::sort(dirs.begin(), dirs.end());
    if (Params.Progress)
        Params.Progress->ShowCopyPage();
    Params.ShowFileTotal = dirs.size() == 1;
    for (qsizetype i = 0; i < dirs.size(); ++i) {
        if (Params.Progress)
            Params.Progress->SetTotalProgress(
                int(std::lround((i + 1) * 100.0 / double(dirs.size()))));
        const QString dir = nw::OemToAnsiStr(dirs.at(i));
        QString relative = dir.mid(sourcePath.size());
        while (relative.startsWith(u'\\'))
            relative.remove(0, 1);
        Params.Source = server + u'/' + dir;
        Params.Dest = relative.isEmpty()           ? destRoot
                      : nw::IsLocalPath(destRoot)  ? nw::WsJoinPath(destRoot, relative)
                      : destRoot.startsWith(u'\\') ? nw::WsJoinPath(destRoot, relative)
                                                   : nw::JoinPath(destRoot, relative);
        CopyOneDirectory(Params, *prompts);
    }
    if (Params.Move) {
        // Deepest first; a directory that still holds skipped files stays, without a word.
        for (qsizetype i = dirs.size() - 1; i >= 0; --i)
            removeDir(dirs.at(i));
    }
}

} // namespace filemgr

#pragma once
// The copy engine: files and directory trees copied or moved between server directories (of
// one server or of two) and between the workstation and a server. A move within one volume of
// one server renames; a copy on one server is done by the server itself; everything else
// streams through the workstation. Existing, read-only and transactional targets and read-only
// target directories are put to the user, with "Apply to all"; the source's attributes, dates,
// ids and, when asked, trustees are carried over. A file takes its target's place only whole
// (see CopyTarget.h), and what the user may not do is refused before anything changes. Every
// changed file is told to the directory-change notifier. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace filemgr {

// The progress dialog of a copy as the engine sees it: a scan page (the directory being
// scanned) and a copy page (from, to, the file's and the whole run's bars), and its Abort
// button.
class ICopyProgress
{
public:
    virtual ~ICopyProgress() = default;
    virtual bool Aborted() const = 0;
    // Lets the window repaint and its Abort button be pressed.
    virtual void ProcessMessages() = 0;
    virtual void ShowScanPage() = 0;
    virtual void ShowCopyPage() = 0;
    virtual void SetScanDir(const QString &Dir) = 0;
    virtual void SetFromTo(const QString &From, const QString &To) = 0;
    // Bytes of the current file done, of Size.
    virtual void SetFileProgress(qint64 Done, qint64 Size) = 0;
    // 0 to 100.
    virtual void SetTotalProgress(int Percent) = 0;
};

// The answers of the copy question and of the error boxes, as modal results.
enum class TCopyAnswer { Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

// The questions and error boxes of one run. Ask is the "Confirm" dialog: a bold message, the
// path, "A&pply to all" (unticked at every question), Yes / No / Abort, or with RetryMode
// Retry in place of Yes. FileError is the box of a failed file (Abort, Retry, Ignore); OkAbort
// the box of a failure the run can go on after (true for OK).
class ICopyPrompts
{
public:
    virtual ~ICopyPrompts() = default;
    virtual TCopyAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                            bool &ApplyToAll) = 0;
    virtual TCopyAnswer FileError(const QString &Text) = 0;
    virtual bool OkAbort(const QString &Text) = 0;
};
// Makes the prompts of a run; the widgets install the dialogs, tests their own. Answers the
// factory it replaces.
using TCopyPromptsFactory = std::function<std::unique_ptr<ICopyPrompts>()>;
TCopyPromptsFactory SetCopyPromptsFactory(TCopyPromptsFactory Factory);

// The answer state of a question for the whole run: ask, or the answer "Apply to all" fixed.
enum TAskState : std::uint8_t { asNoToAll = 0, asAsk = 1, asYesToAll = 2 };

// What a copy is asked to do. InitCopyParams puts it back before every use.
struct TCopyParams
{
    // The source directory "SERVER/VOL:DIR"; only "SERVER/" when Names are volume paths
    // ("VOL:DIR\NAME"); empty when Names are full workstation paths.
    QString Source;
    QString Mask;       // the include masks of a directory copy, split at "," and ";"
    QString RenameMask; // a target name or wildcard mask for each file; empty keeps the name
    // The target directory: "SERVER/VOL:DIR", "VOL:DIR" on the source's server, a UNC path or
    // a workstation path.
    QString Dest;
    nwc::ConnHandle SourceHandle = 0; // the caller's handle when Source is "SERVER/"
    std::int64_t Attributes = -1;     // the targets' attributes; -1: the source's
    std::int64_t KeepMask = -1;       // bits taken from the source although Attributes is set
    std::uint8_t OverwriteExisting = asAsk;
    std::uint8_t OverwriteReadOnly = asAsk; // read-only or transactional targets
    std::uint8_t OverwriteNewer = asAsk;    // stored for the dialog; the engine does not use it
    std::uint8_t CopyToReadOnlyDir = asAsk;
    bool Move = false;
    bool CopyTrustees = false;
    bool CopyProperties = true; // stored for the dialog; the engine does not use it
    bool Flatten = false;       // every file straight into Dest
    bool LongNames = false;     // set by the engine: the source volume has long names, the
                                // target's has not
    bool ShowFileTotal = true;  // the total bar moves per file, else per directory
    bool Prepared = false;      // LongNames is known
    bool IncludeSubdirs = false;
    ICopyProgress *Progress = nullptr;
    // The files: names relative to Source, volume paths, or workstation paths.
    QStringList Names;

    // What the run did: files copied or moved whole, skipped (by an answer or a refusal), and
    // directories made. A file counts as copied once its target is complete, also when the
    // source of a move had to stay after that (its box said so); a skipped file changed
    // nothing, its old target and source whole with their attributes.
    std::int32_t CopiedFiles = 0;
    std::int32_t SkippedFiles = 0;
    std::int32_t CreatedDirs = 0;
};

void InitCopyParams(TCopyParams &Params);

// Bytes of the stream buffer (one read, one write) and of one server-side copy call: a file of
// 100 KB takes two of each.
constexpr int CopyBufferSize = 65536;
constexpr std::uint32_t ServerCopyChunk = 65536;

// Copies or moves Params.Names. Needs Params.Progress. Abort raises EAbort.
void CopyFiles(TCopyParams &Params);
// Copies or moves the directory Params.Source (its files matching Mask, with IncludeSubdirs the
// whole tree) into Params.Dest. Needs Params.Progress. Abort raises EAbort.
void CopyDirectory(TCopyParams &Params);

} // namespace filemgr

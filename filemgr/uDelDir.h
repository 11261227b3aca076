#pragma once
// The delete engine: server files and directory trees deleted for the disk manager and the
// search results. Selected files and, when the agent's remote delete does not run, directory
// trees go through the client, directory by directory; every file that refuses is put to the
// user as a question, whose "Apply to all" answers change the operation's options for the rest
// of it. The engine counts what it deleted and what it left, and tells the directory-change
// notifier of every entry gone. Main thread only.

#include "filemgr/RemoteFileOps.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace filemgr {

// The buttons of the question dialog, as its modal results.
enum class TActionAnswer { Delete = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5 };

// The question dialog of one operation ("Confirm"): a message, the path it is about, and the
// "Apply to all" box. With RetryMode it offers Retry in place of Delete. ApplyToAll comes back
// as the user left the box, which keeps its state from one question of the operation to the
// next.
class IDeleteQuestions
{
public:
    virtual ~IDeleteQuestions() = default;
    virtual TActionAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                              bool &ApplyToAll) = 0;
};
// Makes the question dialog of an operation; the widgets install theirs, tests their own.
// Answers the factory it replaces.
using TDeleteQuestionsFactory = std::function<std::unique_ptr<IDeleteQuestions>()>;
TDeleteQuestionsFactory SetDeleteQuestionsFactory(TDeleteQuestionsFactory Factory);

// The modal progress dialog as long work sees it: two texts, a bar, and its Abort button.
class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual bool Aborted() const = 0;
    // The bold text: the directory or file worked on.
    virtual void SetProgressText(const QString &Text) = 0;
    // The line in place of the bar, once ShowInfo has hidden the bar.
    virtual void ShowInfo() = 0;
    virtual void SetInfoText(const QString &Text) = 0;
    virtual void SetPosition(int Percent) = 0;
    // Lets the window repaint and its Abort button be pressed.
    virtual void ProcessMessages() = 0;
    virtual void Close() = 0;
};

// What a delete is asked to do, and what it did. Zero-filled before each operation.
struct TDeleteCtrl
{
    QString Mask; // with FilesOnly: masks split at "," and ";"
    bool DeleteReadOnly = false;
    bool SkipReadOnly = false;
    bool SkipInUse = false;
    bool ShowStatus = false;
    bool FilesOnly = false;
    bool PurgeImmediately = false;
    std::int32_t SkippedFiles = 0;
    std::int32_t SkippedDirs = 0;
    std::int32_t DeletedFiles = 0;
    std::int32_t DeletedDirs = 0;
    IProgress *Progress = nullptr;
    // The selected files: relative to the directory given, or full paths without one (OEM).
    // Used once, by the first directory, and cleared then.
    QByteArrayList *Names = nullptr;

    TDeleteOptions Options() const;
};

// Milliseconds between two polls of the agent's delete.
constexpr int AgentPollInterval = 300;

// The attribute bits a file loses when its read-only state is cleared.
constexpr std::uint32_t ReadOnlyBits = 0x00041001; // read-only, transactional, delete inhibit

// The tree below Dir (a volume path, OEM), or with FilesOnly its matching files alone: by the
// agent when the "Deleting files" option is on and its delete opens, else through the client.
// Nothing is done when no connection handle can be opened. It returns once the walk is whole;
// a walk stopped by the user (Abort in the progress dialog or a question) raises EAbort, one
// that fails half-way TNWException. On the agent's road the counters are the agent's, read once
// more however the walk ended; counters that cannot be read then fail it too. A file the run
// leaves in place keeps its attributes: Purge Immediate and cleared read-only bits are given to
// a file for its delete only.
void DeleteDirectory(nwc::ConnRef ConnRef, const QByteArray &Dir, TDeleteCtrl &Ctrl);
// The files Ctrl.Names holds, relative to Dir, or full paths when Dir is empty.
void DeleteFiles(nwc::ConnRef ConnRef, const QByteArray &Dir, TDeleteCtrl &Ctrl);
// The work on one directory through the client: its files (or Ctrl.Names), then, unless
// FilesOnly, the directory itself. A refusal the user aborts raises EAbort.
void DeleteDirFiles(nwc::ConnHandle Handle, const QByteArray &Dir, TDeleteCtrl &Ctrl,
                    IDeleteQuestions &Questions);

// "Deleted Files: %d Deleted Dirs: %d Skipped Files: %d Skipped Dirs: %d"
QString DeleteCountersText(const TDeleteCtrl &Ctrl);

} // namespace filemgr

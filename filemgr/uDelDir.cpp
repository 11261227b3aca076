#include "filemgr/uDelDir.h"

#include "filemgr/FileJob.h"
#include "filemgr/rpDelFiles.h"
#include "nw/ExThreads.h"
#include "nw/Hook.h"
#include "nw/LibraryOptions.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uFileNotificator.h"
#include "nw/uMasks.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"

#include <QtCore/QCoreApplication>
#include <algorithm>
#include <cmath>
#include <optional>

namespace filemgr {

namespace {

nw::THook<TDeleteQuestionsFactory> gQuestions;

// With no dialog installed a refusal is never passed over unseen: the operation stops.
class TAbortingQuestions final : public IDeleteQuestions
{
public:
    TActionAnswer Ask(const QString &, const QString &, bool, bool &ApplyToAll) override
    {
        ApplyToAll = false;
        return TActionAnswer::Abort;
    }
};

std::unique_ptr<IDeleteQuestions> MakeQuestionsHere()
{
    const TDeleteQuestionsFactory factory = gQuestions.Get();
    std::unique_ptr<IDeleteQuestions> questions = factory ? factory() : nullptr;
    return questions ? std::move(questions) : std::make_unique<TAbortingQuestions>();
}

// The questions of a delete that runs as a job: the dialog is made, asked and freed on the
// main thread while the worker waits for each answer.
class TJobQuestions final : public IDeleteQuestions
{
public:
    TActionAnswer Ask(const QString &Message, const QString &Path, bool RetryMode,
                      bool &ApplyToAll) override
    {
        return FQuestions.Call([&](IDeleteQuestions &Questions) {
            return Questions.Ask(Message, Path, RetryMode, ApplyToAll);
        });
    }

private:
    TMainThreadObject<IDeleteQuestions> FQuestions{&MakeQuestionsHere};
};

std::unique_ptr<IDeleteQuestions> MakeQuestions()
{
    if (OnMainThread())
        return MakeQuestionsHere();
    return std::make_unique<TJobQuestions>();
}

QString Tr(const char *Text)
{
    return QCoreApplication::translate("filemgr::DeleteEngine", Text);
}

// Search attributes of a delete: hidden and system files are found too.
constexpr std::uint16_t DeleteSearchAttributes = nwc::SA_FILES_ALL;

// Clears the read-only bits of a directory that has any; one whose word cannot be read keeps
// it, since a word not read must not be written back.
void ClearDirReadOnly(nwc::ConnHandle Handle, const QByteArray &Path)
{
    const std::optional<std::uint32_t> attributes =
        nw::TryReadEntryAttributes(Handle, Path, nwc::SA_ALL);
    if (!attributes || (*attributes & ReadOnlyBits) == 0)
        return;
    nw::SetNWDirAttributes(Handle, Path, *attributes & ~ReadOnlyBits);
}

// The attribute word a file is given for its delete, and the word it had: a file the run leaves
// in place gets that back, so that a file skipped keeps no Purge Immediate (which would take it
// past salvage at its next ordinary delete) and loses no read-only bit.
class TDeleteAttributes
{
public:
    TDeleteAttributes(nwc::ConnHandle Handle, const QByteArray &Path) : FHandle(Handle), FPath(Path)
    {
    }
    // Left by an abort, the file is put back as far as the server lets it.
    ~TDeleteAttributes()
    {
        try {
            Restore();
        } catch (const nw::TNWException &) {
            // The abort is what the user hears of.
        }
    }
    TDeleteAttributes(const TDeleteAttributes &) = delete;
    TDeleteAttributes &operator=(const TDeleteAttributes &) = delete;

    // Writes Change of the current word when that differs; a word that cannot be read is never
    // written back.
    void Change(const std::function<std::uint32_t(std::uint32_t)> &Change)
    {
        const std::optional<std::uint32_t> current =
            nw::TryReadEntryAttributes(FHandle, FPath, DeleteSearchAttributes);
        if (!current)
            return;
        const std::uint32_t wanted = Change(*current);
        if (wanted == *current)
            return;
        if (!FOriginal)
            FOriginal = *current;
        nw::SetNWFileAttributes(FHandle, FPath, wanted);
    }
    // The file is gone: nothing goes back.
    void Deleted() { FOriginal.reset(); }
    // The word the file had, back on it; nothing for a file gone meanwhile.
    void Restore()
    {
        if (!FOriginal)
            return;
        const std::uint32_t original = *FOriginal;
        FOriginal.reset();
        const std::optional<std::uint32_t> current =
            nw::TryReadEntryAttributes(FHandle, FPath, DeleteSearchAttributes);
        if (current && *current != original)
            nw::SetNWFileAttributes(FHandle, FPath, original);
    }

private:
    nwc::ConnHandle FHandle;
    QByteArray FPath;
    std::optional<std::uint32_t> FOriginal;
};

// The notifier's update bracket of one directory at a time.
class TUpdateBracket
{
public:
    ~TUpdateBracket() { Switch({}); }
    void Switch(const QByteArray &Dir)
    {
        // An empty directory (every directory) is one too: it is told from none by null.
        if (FOpen && !Dir.isNull() && FDir == Dir)
            return;
        if (FOpen)
            nw::FileNotificator().EndUpdate(FDir);
        FOpen = !Dir.isNull();
        FDir = Dir;
        if (FOpen)
            nw::FileNotificator().BeginUpdate(FDir);
    }

private:
    QByteArray FDir;
    bool FOpen = false;
};

// Closes the operation's progress dialog however the operation ends.
struct TProgressCloser
{
    TDeleteCtrl &Ctrl;
    ~TProgressCloser()
    {
        if (Ctrl.Progress)
            Ctrl.Progress->Close();
    }
};

enum class TNext { GoOn, Again };

// What a refused delete of Path leads to: a question, an "Apply to all" option, a count.
TNext AfterRefusal(nwc::Completion Code, nwc::ConnHandle Handle, const QByteArray &Dir,
                   const QByteArray &Name, const QByteArray &Path, TDeleteCtrl &Ctrl,
                   IDeleteQuestions &Questions, TDeleteAttributes &Attributes)
{
    const QString shown = nw::OemToAnsiStr(Path);
    bool applyToAll = false;
    const auto abortOn = [](TActionAnswer Answer) {
        if (Answer == TActionAnswer::Abort || Answer == TActionAnswer::Cancel)
            throw nw::EAbort();
    };
    if (Code == nwc::cc::ReadOnly) {
        if (Ctrl.SkipReadOnly) {
            ++Ctrl.SkippedFiles;
            return TNext::GoOn;
        }
        const TActionAnswer answer =
            Questions.Ask(Tr("Unable to delelete \"read-only\" file"), shown, false, applyToAll);
        abortOn(answer);
        if (answer == TActionAnswer::Delete) {
            Attributes.Change([](std::uint32_t Word) { return Word & ~ReadOnlyBits; });
            if (applyToAll)
                Ctrl.DeleteReadOnly = true;
            return TNext::Again;
        }
        if (answer == TActionAnswer::Ignore) {
            ++Ctrl.SkippedFiles;
            if (applyToAll)
                Ctrl.SkipReadOnly = true;
        }
        return TNext::GoOn;
    }
    if (Code == nwc::cc::FileInUse || Code == nwc::cc::NoMoreOrHardware) {
        // A file gone since the directory was listed is passed over, and counted nowhere.
        if (Code == nwc::cc::NoMoreOrHardware && !nw::FileExistsInDir(Handle, Dir, Name))
            return TNext::GoOn;
        if (Ctrl.SkipInUse) {
            ++Ctrl.SkippedFiles;
            return TNext::GoOn;
        }
        const TActionAnswer answer = Questions.Ask(
            Tr("Unable to delete file because file is in use"), shown, true, applyToAll);
        abortOn(answer);
        if (answer == TActionAnswer::Retry)
            return TNext::Again;
        if (answer == TActionAnswer::Ignore) {
            ++Ctrl.SkippedFiles;
            if (applyToAll)
                Ctrl.SkipInUse = true;
        }
        return TNext::GoOn;
    }
    const TActionAnswer answer = Questions.Ask(
        Tr("Error deleting file: %1").arg(QString::number(std::uint32_t(Code), 16).toUpper()),
        shown, true, applyToAll);
    abortOn(answer);
    return answer == TActionAnswer::Retry ? TNext::Again : TNext::GoOn;
}

// Removes Dir; a directory that stays counts as not erased.
void RemoveDirectory(nwc::ConnHandle Handle, const QByteArray &Dir, TDeleteCtrl &Ctrl)
{
    if (Ctrl.DeleteReadOnly) {
        try {
            ClearDirReadOnly(Handle, Dir);
        } catch (const nw::TNWException &) {
            // The removal says what the attributes still refuse.
        }
    }
    bool attributesCleared = false;
    for (;;) {
        const nwc::Completion code = nw::NWClient().entries().removeDirectory(Handle, 0, Dir);
        if (code == nwc::cc::Success) {
            ++Ctrl.DeletedDirs;
            nw::FileNotificator().FileChanged(nw::FN_DirRemoved, Dir, nullptr);
            return;
        }
        // Files left in it: it stays, and that is no error.
        if (code == nwc::cc::DirectoryNotEmpty) {
            ++Ctrl.SkippedDirs;
            return;
        }
        // Read-only: its attributes go once; refused again, it is an error like any other.
        if (code == nwc::cc::ReadOnly && !attributesCleared) {
            attributesCleared = true;
            nw::SetNWDirAttributes(Handle, Dir, 0);
            continue;
        }
        ++Ctrl.SkippedDirs;
        nw::CheckNWError(Tr("Error deleting directory\r%1").arg(nw::OemToAnsiStr(Dir)), code);
        return;
    }
}

} // namespace

TDeleteQuestionsFactory SetDeleteQuestionsFactory(TDeleteQuestionsFactory Factory)
{
    return gQuestions.Set(std::move(Factory));
}

TDeleteOptions TDeleteCtrl::Options() const
{
    return {DeleteReadOnly, SkipReadOnly, SkipInUse, PurgeImmediately, FilesOnly};
}

QString DeleteCountersText(const TDeleteCtrl &Ctrl)
{
    return Tr("Deleted Files: %1 Deleted Dirs: %2 Skipped Files: %3 Skipped Dirs: %4")
        .arg(Ctrl.DeletedFiles)
        .arg(Ctrl.DeletedDirs)
        .arg(Ctrl.SkippedFiles)
        .arg(Ctrl.SkippedDirs);
}

void DeleteDirFiles(nwc::ConnHandle Handle, const QByteArray &Dir, TDeleteCtrl &Ctrl,
                    IDeleteQuestions &Questions)
{
    std::optional<nw::DirHandleScope> dirHandle;
    std::uint8_t nameSpace = nwc::NsDos;
    if (!Dir.isEmpty()) {
        dirHandle.emplace(Handle, nw::AllocDirHandle(Handle, Dir));
        nameSpace = nw::GetPathNameSpace(Handle, Dir);
    }
    TUpdateBracket dirBracket;
    dirBracket.Switch(Dir.isEmpty() ? QByteArray("") : Dir);
    if (Ctrl.Progress) {
        Ctrl.Progress->SetProgressText(nw::OemToAnsiStr(Dir));
        Ctrl.Progress->SetPosition(0);
    }
    const QStringList masks = nw::MakeMaskList(Ctrl.Mask, false);

    // The entries: the selected names, used once, else the directory's files.
    struct TItem
    {
        QByteArray Dir; // without Dir: the entry's own directory
        QByteArray Name;
    };
    QList<TItem> items;
    if (Ctrl.Names) {
        QByteArrayList names = *Ctrl.Names;
        Ctrl.Names = nullptr;
        std::stable_sort(names.begin(), names.end(), [](const QByteArray &a, const QByteArray &b) {
            return nw::OemToAnsiStr(a).compare(nw::OemToAnsiStr(b), Qt::CaseInsensitive) < 0;
        });
        for (const QByteArray &name : std::as_const(names)) {
            if (!Dir.isEmpty()) {
                items.append({Dir, name});
                continue;
            }
            const qsizetype cut = std::max(name.lastIndexOf('\\'), name.lastIndexOf(':')) + 1;
            items.append({name.left(cut), name.mid(cut)});
        }
    } else {
        QByteArrayList names;
        nw::GetDirFileNames(Handle, "*", Dir, false, names);
        for (const QByteArray &name : std::as_const(names))
            items.append({Dir, name});
    }

    TUpdateBracket entryBracket;
    nwc::Entries &entries = nw::NWClient().entries();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const TItem &item = items[i];
        if (Dir.isEmpty())
            entryBracket.Switch(item.Dir);
        if (Ctrl.Progress) {
            if (Ctrl.Progress->Aborted())
                throw nw::EAbort();
            Ctrl.Progress->ProcessMessages();
            Ctrl.Progress->SetPosition(int(std::lround(double(i) / double(items.size()) * 100)));
        }
        if (Ctrl.FilesOnly && !nw::MatchesMaskList(masks, nw::OemToAnsiStr(item.Name)))
            continue;
        const QByteArray path = nw::JoinPath(item.Dir, item.Name);
        // What the delete needs of the attributes; the file gets its own back if it stays.
        TDeleteAttributes attributes(Handle, path);
        if (Ctrl.DeleteReadOnly || Ctrl.PurgeImmediately) {
            try {
                attributes.Change([&Ctrl](std::uint32_t Word) {
                    if (Ctrl.DeleteReadOnly)
                        Word &= ~ReadOnlyBits;
                    if (Ctrl.PurgeImmediately)
                        Word |= nwc::FA_PURGE_IMMEDIATE;
                    return Word;
                });
            } catch (const nw::TNWException &) {
                // The delete says what the attributes still refuse.
            }
        }
        // Without Dir each entry is deleted from a handle of its own directory.
        std::optional<nw::DirHandleScope> ownHandle;
        nwc::DirHandle handle = dirHandle ? dirHandle->Get() : 0;
        std::uint8_t space = nameSpace;
        if (!dirHandle) {
            ownHandle.emplace(Handle, nw::AllocDirHandle(Handle, item.Dir));
            handle = ownHandle->Get();
            space = nw::GetPathNameSpace(Handle, item.Dir);
        }
        for (;;) {
            nwc::Completion code =
                entries.deleteNSEntry(Handle, handle, item.Name, space, DeleteSearchAttributes);
            if (code == nwc::cc::NameSpaceNotLoaded && space != nwc::NsDos)
                code = entries.deleteNSEntry(Handle, handle, item.Name, nwc::NsDos,
                                             DeleteSearchAttributes);
            if (code == nwc::cc::Success) {
                attributes.Deleted();
                ++Ctrl.DeletedFiles;
                nw::FileNotificator().FileChanged(nw::FN_Deleted, path, nullptr);
                break;
            }
            if (AfterRefusal(code, Handle, item.Dir, item.Name, path, Ctrl, Questions,
                             attributes) == TNext::GoOn)
                break;
        }
        attributes.Restore();
    }
    entryBracket.Switch({});

    if (!Ctrl.FilesOnly && !Dir.isEmpty()) {
        dirHandle.reset();
        RemoveDirectory(Handle, Dir, Ctrl);
    }
}

void DeleteFiles(nwc::ConnRef ConnRef, const QByteArray &Dir, TDeleteCtrl &Ctrl)
{
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    const std::unique_ptr<IDeleteQuestions> questions = MakeQuestions();
    const TProgressCloser close{Ctrl};
    DeleteDirFiles(handle.Handle(), Dir, Ctrl, *questions);
}

namespace {

// The agent's counters as the operation's.
void TakeCounters(const TDelRProc &Remover, TDeleteCtrl &Ctrl)
{
    const TDeleteCounters &c = Remover.Counters();
    Ctrl.DeletedFiles = std::int32_t(c.DeletedFiles);
    Ctrl.SkippedFiles = std::int32_t(c.SkippedFiles);
    Ctrl.SkippedDirs = std::int32_t(c.SkippedDirs);
    Ctrl.DeletedDirs = std::int32_t(c.DeletedDirs);
}

// The code a failed call left, never Success: a walk cut short must not read as ended.
nwc::Completion CutShort(std::int32_t Code)
{
    return Code != 0 ? Code : nwc::cc::RequesterFailure;
}

// The agent's question put to the user and answered. Its status is read once more first: the
// agent names the file, and takes an answer, only once two readings of its status have shown
// the question. The code of a call that failed on the way, else Success.
nwc::Completion AskAgentQuestion(TDelFilesProcess &Search, IDeleteQuestions &Questions)
{
    if (!Search.PollStatus())
        return CutShort(Search.LastError());
    const std::int32_t question = Search.QuestionCode();
    // Answered meanwhile, or the walk is over: nothing is asked.
    if (question == 0 || Search.Done())
        return nwc::cc::Success;
    const QByteArray dir = Search.GetCurrentDir();
    if (Search.LastError() != 0)
        return Search.LastError();
    TDelRProc &remover = Search.Delete();
    const std::optional<QByteArray> name = remover.GetFileName();
    if (!name)
        return CutShort(remover.LastError());
    const QByteArray path = nw::GetLongFileName(Search.ConnHandle(), nw::JoinPath(dir, *name));
    bool applyToAll = false;
    const TActionAnswer answer = Questions.Ask(
        question == QuestionReadOnly ? Tr("Unable to delelete file")
                                     : Tr("Unable to delete file because file is in use"),
        nw::OemToAnsiStr(path), false, applyToAll);
    std::uint8_t code = 0;
    if (answer == TActionAnswer::Delete)
        code = applyToAll ? AnswerDeleteAll : AnswerDelete;
    else if (answer == TActionAnswer::Ignore)
        code = applyToAll ? AnswerIgnoreAll : AnswerIgnore;
    else if (answer == TActionAnswer::Abort || answer == TActionAnswer::Cancel)
        throw nw::EAbort();
    else
        // No answer the agent knows: the walk cannot go on past the file.
        return nwc::cc::InvalidParameter;
    if (!Search.Answer(code, false))
        return CutShort(Search.LastError());
    return nwc::cc::Success;
}

// The agent's walk polled until it is over. The code of the call that failed it, else Success;
// Stopped is set when the user stopped it by the progress dialog.
nwc::Completion FollowAgentWalk(TDelFilesProcess &Search, TDeleteCtrl &Ctrl,
                                IDeleteQuestions &Questions, bool &Stopped)
{
    TDelRProc &remover = Search.Delete();
    while (!Search.Done()) {
        if (!Search.PollStatus())
            return CutShort(Search.LastError());
        if (Ctrl.Progress) {
            if (Ctrl.Progress->Aborted()) {
                Stopped = true;
                return nwc::cc::Success;
            }
            const QByteArray dir = Search.GetCurrentDir();
            if (Search.LastError() != 0)
                return Search.LastError();
            Ctrl.Progress->SetProgressText(nw::OemToAnsiStr(dir));
        }
        if (Search.Done())
            break;
        if (Search.QuestionCode() != 0) {
            if (const nwc::Completion failed = AskAgentQuestion(Search, Questions))
                return failed;
        }
        // The counters shown on the way are only shown: one reading that fails costs nothing,
        // the last one, after the walk, decides.
        if (Ctrl.Progress && remover.ReadCounters()) {
            TDeleteCtrl shown;
            TakeCounters(remover, shown);
            Ctrl.Progress->SetInfoText(DeleteCountersText(shown));
        }
        nw::Sleep(std::chrono::milliseconds(AgentPollInterval));
    }
    return nwc::cc::Success;
}

// The remote road: the agent walks the tree and deletes; its questions come back through the
// search's status. False when the search did not open, and nothing was done. However the walk
// ends, the counters are the agent's, read once more; a walk that failed half-way (or whose
// last counters cannot be read) raises TNWException, one the user stopped EAbort.
bool DeleteByAgent(nwc::ConnRef ConnRef, const QByteArray &Dir, TDeleteCtrl &Ctrl,
                   IDeleteQuestions &Questions)
{
    TDelFilesProcess search(ConnRef, Ctrl, Dir);
    if (!search.IsOpen())
        return false;
    TDelRProc &remover = search.Delete();
    if (Ctrl.Progress)
        Ctrl.Progress->ShowInfo();
    bool stopped = false;
    nwc::Completion failed = nwc::cc::Success;
    try {
        failed = FollowAgentWalk(search, Ctrl, Questions, stopped);
    } catch (...) {
        remover.ReadCounters();
        TakeCounters(remover, Ctrl);
        throw;
    }
    if (!remover.ReadCounters() && failed == nwc::cc::Success)
        failed = CutShort(remover.LastError());
    TakeCounters(remover, Ctrl);
    if (failed != nwc::cc::Success)
        nw::CheckNWError(Tr("Error deleting directory\r%1").arg(nw::OemToAnsiStr(Dir)), failed);
    if (stopped)
        throw nw::EAbort();
    return true;
}

} // namespace

void DeleteDirectory(nwc::ConnRef ConnRef, const QByteArray &Dir, TDeleteCtrl &Ctrl)
{
    const std::unique_ptr<IDeleteQuestions> questions = MakeQuestions();
    const TProgressCloser close{Ctrl};
    if (nw::RP_DeleteFiles() && DeleteByAgent(ConnRef, Dir, Ctrl, *questions))
        return;
    nw::ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    nw::ForEachDirInTree(handle.Handle(), Dir, [&](nwc::ConnHandle Handle, const QByteArray &Each) {
        DeleteDirFiles(Handle, Each, Ctrl, *questions);
    });
}

} // namespace filemgr

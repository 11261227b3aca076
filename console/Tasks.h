#pragma once
// Tasks: work the console hands to the task executor kordtask (console/KordTaskMain.cpp) to run
// on one or more servers: console commands, a module update, or a copy of a directory tree to
// the server followed by console commands. A task is kept as a task file (".tsk") in one of two
// stores in the user's data folder: TASKS for the named quick tasks and WORK for one-off runs.
//
// The task file, little-endian: int32 signature 0x56711239, int32 kind (0 command, 1 module,
// 2 software), the server names (int32 count, then the strings), the bytes Active, Temporary
// and CloseWindow, then the kind's own fields in the order of its class below. A string is a
// uint16 length and that many bytes of UTF-8 text. A task file is read whole with every length
// checked against what is left; a file that is not one, or a damaged one, raises ETaskFileError
// naming the file.
//
// The stores and the task objects belong to the thread that uses them (the main thread in the
// console); Execute runs on the executor's main thread.

#include "nw/uNWError.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace console {

inline constexpr std::uint32_t TaskSignature = 0x56711239;
inline constexpr const char *TaskExtension = ".tsk";
inline constexpr const char *TaskStoreFolder = "TASKS";
inline constexpr const char *WorkStoreFolder = "WORK";
inline constexpr const char *WorkTaskBaseName = "WorkTask";
// The executor, a program beside kord.
inline constexpr const char *TaskExecutorName = "kordtask";
// A task file holds far less; a larger one is no task file.
inline constexpr qint64 MaxTaskFileSize = 16 * 1024 * 1024;
// Task names are file names: kept well within what a file system takes.
inline constexpr int MaxTaskNameLength = 120;

enum class TTaskKind : std::int32_t { Command = 0, NLM = 1, Software = 2 };

// A task file that cannot be read, or a task that cannot be stored; the message names the file.
class ETaskFileError : public nw::Exception
{
public:
    using nw::Exception::Exception;
};

// Progress and error lines of Execute.
using TTaskReport = std::function<void(const QString &Text)>;

class TTaskWriter;
class TTaskReader;

class TTaskObject
{
public:
    virtual ~TTaskObject();
    virtual TTaskKind Kind() const = 0;
    // The kind's display text: "Command", "NLM Update", "Software".
    virtual QString Description() const = 0;
    // The base fields, then the kind's own. SaveToStream raises ETaskFileError for a text too
    // long for the file (more than 65535 bytes), before anything is written.
    virtual void SaveToStream(TTaskWriter &Out) const;
    virtual void LoadFromStream(TTaskReader &In);
    void Abort() { FAborted = true; }
    bool Aborted() const { return FAborted; }
    // Runs the task on one server; every message goes to Report. True when the work was done,
    // false when a step failed (its message reported).
    virtual bool Execute(nwc::ConnRef ConnRef, const TTaskReport &Report) = 0;

    QStringList Servers;
    QString Name;
    bool Active = true;
    bool Temporary = false;
    bool CloseWindow = false;

protected:
    std::atomic<bool> FAborted{false};
};

class TTaskCommand final : public TTaskObject
{
public:
    TTaskKind Kind() const override { return TTaskKind::Command; }
    QString Description() const override;
    void SaveToStream(TTaskWriter &Out) const override;
    void LoadFromStream(TTaskReader &In) override;
    bool Execute(nwc::ConnRef ConnRef, const TTaskReport &Report) override;

    QStringList Commands;
};

class TTaskNLM final : public TTaskObject
{
public:
    TTaskKind Kind() const override { return TTaskKind::NLM; }
    QString Description() const override;
    void SaveToStream(TTaskWriter &Out) const override;
    void LoadFromStream(TTaskReader &In) override;
    bool Execute(nwc::ConnRef ConnRef, const TTaskReport &Report) override;

    QString Source;      // the module file on this workstation
    QString Destination; // the server directory, a NetWare path ("SYS:SYSTEM")
    bool Reload = false;
    bool AddToAutoexec = false;
};

class TTaskSoftware final : public TTaskObject
{
public:
    TTaskKind Kind() const override { return TTaskKind::Software; }
    QString Description() const override;
    void SaveToStream(TTaskWriter &Out) const override;
    void LoadFromStream(TTaskReader &In) override;
    bool Execute(nwc::ConnRef ConnRef, const TTaskReport &Report) override;
    // Copies the tree from Source (a folder of this machine) to Target (a server folder, UNC);
    // raises ETaskFileError when a target folder cannot be made. A file that cannot be copied
    // is reported and counted in Failed; a read-only, hidden or system target file is
    // overwritten and keeps those attributes, also when its copy fails.
    void CopyTree(const QString &Source, const QString &Target);

    QStringList Commands;
    QString Source;
    QString Destination;
    QString Masks = QStringLiteral("*.*");
    bool IncludeSubdirectories = true;
    bool CreateDestination = true;
    int Copied = 0;
    int Failed = 0;

private:
    void CopyFiles(const QString &Source, const QString &Target);
    TTaskReport FReport;
};

// A new task of the kind; none for a code that names no kind.
std::unique_ptr<TTaskObject> NewTask(std::int32_t KindCode);

// The whole file for a task, and the task from a file's bytes; FileName names the file in the
// messages ("Task file "X.tsk" is damaged: ...").
QByteArray TaskFileBytes(const TTaskObject &Task);
std::unique_ptr<TTaskObject> TaskFromBytes(const QByteArray &Bytes, const QString &FileName);

// Why Name cannot name a task ("" when it can): empty, too long, a path separator, ':', "..",
// a leading or trailing blank or dot, or a control character.
QString TaskNameError(const QString &Name);

// A folder of task files.
class TTaskBase
{
public:
    TTaskBase(const QString &Folder, bool WorkStore);
    const QString &Folder() const { return FFolder; }
    bool IsWorkStore() const { return FWorkStore; }
    QString FilePath(const QString &Name) const;
    // The names of the folder's task files, sorted without regard to case; none when the
    // folder does not exist.
    QStringList ListTasks() const;
    bool TaskExists(const QString &Name) const;
    // Raises ETaskFileError when the file cannot be read or is no task file.
    std::unique_ptr<TTaskObject> LoadTask(const QString &Name) const;
    // Writes the task's file whole (a failed write leaves the old file), making the folder when
    // it is missing. Raises ETaskFileError for a name TaskNameError refuses or a failed write.
    void SaveTask(const TTaskObject &Task) const;
    // Both raise ETaskFileError when the file cannot be deleted or renamed; a rename onto a name
    // that is taken or refused is refused.
    void DeleteTask(const QString &Name) const;
    void RenameTask(const QString &OldName, const QString &NewName) const;
    // "WorkTask", else "WorkTask1", "WorkTask2", ... : the first whose file does not exist.
    QString UniqueWorkName() const;
    // Starts the executor on the task, not waiting for it; raises ETaskFileError "Can't run task
    // executor" when it does not start.
    void Run(const QString &ServerName, const QString &Name) const;

private:
    QString FFolder;
    bool FWorkStore;
};

// The executor's arguments: the server, "/W" for a task of the work store, the task name, each
// one argument (a name with blanks stays one).
QStringList TaskExecutorArguments(const QString &ServerName, bool WorkStore, const QString &Name);
QString TaskExecutorProgram();
// How Run starts the executor: detached from the console by default; tests run it to its end.
// True when it started. Answers the starter it replaces.
using TTaskStarter = std::function<bool(const QString &Program, const QStringList &Arguments,
                                        const QString &WorkingFolder)>;
TTaskStarter SetTaskStarter(TTaskStarter Starter);

// The user's data folder of the suite ($XDG_DATA_HOME/nodewarden, usually
// ~/.local/share/nodewarden) unless one was set; SetTaskDataFolder answers the one it replaces.
QString SetTaskDataFolder(const QString &Folder);
QString TaskDataFolder();
TTaskBase TaskStore();
TTaskBase WorkStore();

// The servers a task names, as the quick-task list shows them: "<active>", "<all connected>",
// else each name followed by ",", ending after the name that takes the text past 80 characters.
QString TaskServersText(const TTaskObject &Task);

} // namespace console

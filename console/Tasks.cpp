/*
 * Turns tasks into task files and back, keeps those files in a folder, and carries tasks out
 * against a server. Saving runs from TTaskBase through TaskFileBytes into a TTaskWriter; loading
 * runs back through TaskFromBytes, which reads the kind, makes the matching object with NewTask
 * and lets it read its own fields from a TTaskReader. Each SaveToStream and its LoadFromStream
 * must handle the same fields in the same order, because the file carries no field names. Execute
 * reports progress as text and answers a bool, while the store functions throw ETaskFileError. The
 * data folder and the starter are process-wide settings that the stores and Run look up when
 * called.
 */
#include "console/Tasks.h"

#include "console/NcfSetLines.h"
#include "nw/WsFiles.h"
#include "nw/uMasks.h"
#include "nw/uServ.h"
#include "nw/uVol.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QtEndian>
#include <mutex>

namespace console {

namespace {

QString Tr(const char *Text)
{
    // The fixed context is what a translation must be filed under; without a matching translation
    // Qt gives Text back unchanged.
    return QCoreApplication::translate("console::Tasks", Text);
}

constexpr std::uint32_t ProtectAttributes = 0x1 | 0x2 | 0x4; // read-only, hidden, system
// Bytes read and written per step, so that copying a large file needs only one block of memory.
constexpr qint64 CopyBlock = 64 * 1024;

// Guards gDataFolder.
std::mutex gFolderLock;
// Empty means that no folder was set and TaskDataFolder falls back to the user's standard
// location.
QString gDataFolder;
// Empty means that Run starts the executor detached through QProcess.
TTaskStarter gStarter;

} // namespace

// The task file's writer: refuses a text that its 16-bit length cannot hold.
class TTaskWriter
{
public:
    explicit TTaskWriter(const QString &FileName) : FFileName(FileName) {}
    void Int32(std::int32_t Value)
    {
        char bytes[4];
        // The byte order is fixed here rather than taken from the machine, so a task file reads
        // the same on every platform.
        qToLittleEndian(Value, bytes);
        FBytes.append(bytes, 4);
    }
    void Bool(bool Value) { FBytes.append(Value ? '\1' : '\0'); }
    void String(const QString &Text)
    {
        // The length counts UTF-8 bytes, not characters: "SYS" is stored as 03 00 53 59 53, and a
        // text of 40000 two-byte characters takes 80000 bytes and is refused.
        const QByteArray bytes = Text.toUtf8();
        if (bytes.size() > 0xFFFF)
            throw ETaskFileError(Tr("Task file \"%1\" cannot be saved: a text of %2 bytes is "
                                    "longer than the 65535 bytes a task file holds.")
                                     .arg(FFileName)
                                     .arg(bytes.size()));
        char length[2];
        qToLittleEndian(static_cast<std::uint16_t>(bytes.size()), length);
        FBytes.append(length, 2);
        FBytes.append(bytes);
    }
    void List(const QStringList &Lines)
    {
        // The count comes first because the strings have no end mark; an empty list is four zero
        // bytes.
        Int32(static_cast<std::int32_t>(Lines.size()));
        for (const QString &line : Lines)
            String(line);
    }
    const QByteArray &Bytes() const { return FBytes; }

private:
    // Used only in the error message; it is not written into the file.
    QString FFileName;
    QByteArray FBytes;
};

// The task file's reader: every read checked against what is left.
class TTaskReader
{
public:
    TTaskReader(const QByteArray &Bytes, const QString &FileName)
        : FBytes(Bytes), FFileName(FileName)
    {
    }
    // Never returns, so the checks that call it need no else branch and the code after them can
    // rely on what was checked.
    [[noreturn]] void Damaged(const QString &What) const
    {
        throw ETaskFileError(Tr("Task file \"%1\" is damaged: %2.").arg(FFileName, What));
    }
    void Need(qsizetype Count, const char *What) const
    {
        // Compares with the bytes left instead of adding Count to FPos, so the sum cannot
        // overflow. It must run before each access, since the reads below take raw bytes at FPos.
        if (Count > FBytes.size() - FPos)
            Damaged(Tr("it ends inside %1").arg(QString::fromLatin1(What)));
    }
    std::int32_t Int32(const char *What)
    {
        Need(4, What);
        const auto value = qFromLittleEndian<std::int32_t>(FBytes.constData() + FPos);
        FPos += 4;
        return value;
    }
    bool Bool(const char *What)
    {
        Need(1, What);
        const char value = FBytes.at(FPos++);
        // A flag is written as 0 or 1, so another value shows that the file is damaged or that the
        // fields are read out of step.
        if (value != 0 && value != 1)
            Damaged(Tr("%1 is neither 0 nor 1").arg(QString::fromLatin1(What)));
        return value == 1;
    }
    QString String(const char *What)
    {
        Need(2, What);
        const auto length = qFromLittleEndian<std::uint16_t>(FBytes.constData() + FPos);
        FPos += 2;
        // The second check is needed because the length itself comes from the file: a length of
        // 500 with 20 bytes left ends here as damage, not as a read past the buffer.
        Need(length, What);
        const QString text = QString::fromUtf8(FBytes.constData() + FPos, length);
        FPos += length;
        return text;
    }
    QStringList List(const char *What)
    {
        // The count is checked before reserve, so a damaged file cannot ask for a huge allocation:
        // with 10 bytes left at most 5 strings are possible, and a count of 6 is refused.
        const std::int32_t count = Int32(What);
        // Every string takes its two length bytes at least.
        if (count < 0 || count > (FBytes.size() - FPos) / 2)
            Damaged(Tr("%1 counts %2 lines").arg(QString::fromLatin1(What)).arg(count));
        QStringList lines;
        lines.reserve(count);
        for (std::int32_t i = 0; i < count; ++i)
            lines.append(String(What));
        return lines;
    }
    bool AtEnd() const { return FPos == FBytes.size(); }
    const QString &FileName() const { return FFileName; }

private:
    // A reference, not a copy: the byte array must outlive the reader.
    const QByteArray &FBytes;
    QString FFileName;
    // Stays between 0 and the size of FBytes; it moves forward only after Need has passed.
    qsizetype FPos = 0;
};

TTaskObject::~TTaskObject() = default;

// These fields come first for each kind, so the overrides call this before writing their own. Name
// is not written: the file's name carries it, and LoadTask sets it again.
void TTaskObject::SaveToStream(TTaskWriter &Out) const
{
    Out.List(Servers);
    Out.Bool(Active);
    Out.Bool(Temporary);
    Out.Bool(CloseWindow);
}

// Fields are assigned as they are read, so after an exception the object is partly filled;
// TaskFromBytes then drops it instead of handing it out.
void TTaskObject::LoadFromStream(TTaskReader &In)
{
    Servers = In.List("the server list");
    Active = In.Bool("the Active flag");
    Temporary = In.Bool("the Temporary flag");
    CloseWindow = In.Bool("the CloseWindow flag");
}

QString TTaskCommand::Description() const
{
    return Tr("Command");
}

void TTaskCommand::SaveToStream(TTaskWriter &Out) const
{
    TTaskObject::SaveToStream(Out);
    Out.List(Commands);
}

void TTaskCommand::LoadFromStream(TTaskReader &In)
{
    TTaskObject::LoadFromStream(In);
    Commands = In.List("the commands");
}

namespace {

// Shared by the command task and the software task. The result is shown as unsigned hex, so -1
// appears as ffffffff rather than with a minus sign.
bool RunCommands(nwc::ConnRef ConnRef, const QStringList &Commands, const TTaskReport &Report)
{
    const std::int32_t result = nw::ExecuteConsoleCommands(ConnRef, Commands);
    if (result != 0) {
        Report(Tr("Error executing commands (%1)")
                   .arg(QString::number(static_cast<std::uint32_t>(result), 16)));
        return false;
    }
    Report(Tr("Console command(s) executed"));
    return true;
}

// Copies a file of this machine to a server path over what is there.
void CopyToServer(const QString &From, const QString &To)
{
    QFile source(From);
    if (!source.open(QIODevice::ReadOnly))
        throw ETaskFileError(Tr("Can't read %1: %2").arg(From, source.errorString()));
    nw::TWsFile target;
    nwc::Completion result =
        target.Open(To, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyWrite);
    // A file of 150000 bytes goes in blocks of 65536, 65536 and 18928 bytes at offsets 0, 65536
    // and 131072. An empty file skips the loop and still leaves an empty target, since Open has
    // created it.
    for (qint64 offset = 0; result == 0 && !source.atEnd();) {
        const QByteArray block = source.read(CopyBlock);
        // An empty block alone does not tell a read error from the end of the file, so the error
        // state is asked as well.
        if (block.isEmpty() && source.error() != QFileDevice::NoError)
            throw ETaskFileError(Tr("Can't read %1: %2").arg(From, source.errorString()));
        result = target.WriteAt(offset, block);
        offset += block.size();
    }
    // The close counts as part of the copy: a failure there is raised like a failed write.
    if (result == 0)
        result = target.Close();
    if (result != 0)
        throw ETaskFileError(Tr("Can't copy file: %1 (%2)")
                                 .arg(QFileInfo(From).fileName())
                                 .arg(QString::number(static_cast<std::uint32_t>(result), 16)));
}

} // namespace

bool TTaskCommand::Execute(nwc::ConnRef ConnRef, const TTaskReport &Report)
{
    return RunCommands(ConnRef, Commands, Report);
}

QString TTaskNLM::Description() const
{
    return Tr("NLM Update");
}

void TTaskNLM::SaveToStream(TTaskWriter &Out) const
{
    TTaskObject::SaveToStream(Out);
    Out.String(Source);
    Out.String(Destination);
    Out.Bool(Reload);
    Out.Bool(AddToAutoexec);
}

void TTaskNLM::LoadFromStream(TTaskReader &In)
{
    TTaskObject::LoadFromStream(In);
    Source = In.String("the source");
    Destination = In.String("the destination");
    Reload = In.Bool("the Reload flag");
    AddToAutoexec = In.Bool("the AddToAutoexec flag");
}

// Copies the module first, then does the optional reload and the optional AUTOEXEC.NCF line, both
// of which use the path of the new copy. A failed unload or load only sets the answer to false,
// while an exception ends the remaining steps and is reported.
bool TTaskNLM::Execute(nwc::ConnRef ConnRef, const TTaskReport &Report)
{
    const QFileInfo source(Source);
    if (!source.isFile()) {
        Report(Tr("Can't find source file."));
        // The source lies on this machine, so its absence does not depend on the server; the abort
        // flag tells the caller so through Aborted, beyond the plain false.
        Abort();
        return false;
    }
    bool ok = true;
    try {
        const QString target = nw::PathToUNC(ConnRef, Destination);
        if (!nw::WsDirectoryExists(target)) {
            Report(Tr("Creating destination directory"));
            int created = 0;
            nw::WsForceDirectories(target, created);
        }
        // The server copy gets an upper-case name, "mymod.nlm" becoming "MYMOD.NLM", and the same
        // spelling is used to look for the loaded module.
        const QString copy = nw::WsJoinPath(target, source.fileName().toUpper());
        CopyToServer(source.absoluteFilePath(), copy);
        const QByteArray module = source.fileName().toUpper().toLatin1();
        const QByteArray netwarePath = nw::GetNetWarePath(copy);
        // Reload replaces a running module only; one that is not loaded is copied and left
        // unloaded.
        if (Reload && nw::IsNLMLoaded(ConnRef, module)) {
            Report(Tr("Reloading module"));
            std::int32_t result = nw::UnloadNLM(ConnRef, module);
            if (result != 0) {
                Report(Tr("Error unloading module (%1)")
                           .arg(QString::number(static_cast<std::uint32_t>(result), 16)));
                ok = false;
            }
            result = nw::LoadNLM(ConnRef, netwarePath);
            if (result != 0) {
                Report(Tr("Error loading module (%1)")
                           .arg(QString::number(static_cast<std::uint32_t>(result), 16)));
                ok = false;
            }
        }
        if (AddToAutoexec)
            StoreFileLine(nw::PathToUNC(ConnRef, QStringLiteral("SYS:SYSTEM\\AUTOEXEC.NCF")), {},
                          QStringLiteral("LOAD ") + QString::fromLatin1(netwarePath));
    } catch (const std::exception &e) {
        // Errors of this program carry their text as a QString, ETaskFileError from CopyToServer
        // included; other exceptions offer only what(), taken as local 8-bit text.
        const auto *own = dynamic_cast<const nw::Exception *>(&e);
        Report(own ? own->Message() : QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    return ok;
}

QString TTaskSoftware::Description() const
{
    return Tr("Software");
}

void TTaskSoftware::SaveToStream(TTaskWriter &Out) const
{
    TTaskObject::SaveToStream(Out);
    Out.List(Commands);
    Out.String(Source);
    Out.String(Destination);
    Out.String(Masks);
    Out.Bool(IncludeSubdirectories);
    Out.Bool(CreateDestination);
}

void TTaskSoftware::LoadFromStream(TTaskReader &In)
{
    TTaskObject::LoadFromStream(In);
    Commands = In.List("the commands");
    Source = In.String("the source");
    Destination = In.String("the destination");
    Masks = In.String("the masks");
    IncludeSubdirectories = In.Bool("the IncludeSubdirectories flag");
    CreateDestination = In.Bool("the CreateDestination flag");
}

// Copies the matching files of one folder, without going into its subfolders. A file that fails is
// reported and counted and the loop goes on, so the caller must look at Failed to learn of it.
void TTaskSoftware::CopyFiles(const QString &Source, const QString &Target)
{
    const QStringList masks = nw::MakeMaskList(Masks, false);
    const QFileInfoList files =
        QDir(Source).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &file : files) {
        if (Aborted())
            return;
        if (!nw::MatchesMaskList(masks, file.fileName()))
            continue;
        const QString target = nw::WsJoinPath(Target, file.fileName());
        FReport(Tr("Copying: %1").arg(file.absoluteFilePath()));
        nwc::WsFileInfo info;
        // Holds the target's full attributes while they are changed, 0 meaning there is nothing to
        // put back. A target with 0x21 is set to 0x20 for the copy and then back to 0x21.
        std::uint32_t kept = 0;
        if (nw::WsGetFileInfo(target, info) == 0 && (info.attributes & ProtectAttributes) != 0) {
            kept = info.attributes;
            nw::WsSetFileAttributes(target, kept & ~ProtectAttributes);
        }
        try {
            CopyToServer(file.absoluteFilePath(), target);
            ++Copied;
        } catch (const ETaskFileError &) {
            FReport(Tr("Can't copy file: %1").arg(file.fileName()));
            ++Failed;
        }
        // The target's protection goes back whether the copy went or not.
        if (kept != 0)
            nw::WsSetFileAttributes(target, kept);
    }
}

// Makes the target folder before its files and then calls itself for each subfolder. Masks apply
// to files only, so a subfolder without a matching file is still created. A folder that cannot be
// made ends the whole walk by exception, unlike a file that cannot be copied.
void TTaskSoftware::CopyTree(const QString &Source, const QString &Target)
{
    if (!nw::WsDirectoryExists(Target)) {
        int created = 0;
        if (nw::WsForceDirectories(Target, created) != 0)
            throw ETaskFileError(Tr("Can't create directory: %1").arg(Target));
    }
    CopyFiles(Source, Target);
    if (!IncludeSubdirectories)
        return;
    // The "." and ".." entries must stay out, or the recursion would not end.
    const QStringList folders = QDir(Source).entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &folder : folders) {
        if (Aborted())
            return;
        CopyTree(Source + QLatin1Char('/') + folder, nw::WsJoinPath(Target, folder));
    }
}

bool TTaskSoftware::Execute(nwc::ConnRef ConnRef, const TTaskReport &Report)
{
    // CopyFiles reports through this member, so it must be set before CopyTree is called; calling
    // an empty std::function throws.
    FReport = Report;
    // The counts belong to one run, so a task executed again, for another server say, starts from
    // zero.
    Copied = 0;
    Failed = 0;
    if (!QFileInfo(Source).isDir()) {
        Report(Tr("Can't find source directory."));
        return false;
    }
    bool ok = true;
    try {
        const QString target = nw::PathToUNC(ConnRef, Destination);
        if (!nw::WsDirectoryExists(target)) {
            // CreateDestination governs the top folder only; subfolders are made by CopyTree
            // regardless. The top folder is also made there, after the message below.
            if (!CreateDestination) {
                Report(Tr("Destination directory %1 does not exist").arg(Destination));
                return false;
            }
            Report(Tr("Creating destination directory"));
        }
        CopyTree(Source, target);
        Report(Tr("%1 files copied.").arg(Copied));
        ok = Failed == 0 && !Aborted();
        // RunCommands stands left of && so that the commands run even when some files failed; the
        // answer is true only when both parts went well.
        if (!Commands.isEmpty())
            ok = RunCommands(ConnRef, Commands, Report) && ok;
    } catch (const std::exception &e) {
        const auto *own = dynamic_cast<const nw::Exception *>(&e);
        Report(own ? own->Message() : QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    return ok;
}

// The code comes from a file and may hold any number, so it is compared as an integer and an
// unknown one gives null, which TaskFromBytes turns into an error.
std::unique_ptr<TTaskObject> NewTask(std::int32_t KindCode)
{
    switch (KindCode) {
    case static_cast<std::int32_t>(TTaskKind::Command):
        return std::make_unique<TTaskCommand>();
    case static_cast<std::int32_t>(TTaskKind::NLM):
        return std::make_unique<TTaskNLM>();
    case static_cast<std::int32_t>(TTaskKind::Software):
        return std::make_unique<TTaskSoftware>();
    default:
        return nullptr;
    }
}

QByteArray TaskFileBytes(const TTaskObject &Task)
{
    // The name serves only for the message about a text that is too long.
    TTaskWriter out(Task.Name + QLatin1String(TaskExtension));
    out.Int32(static_cast<std::int32_t>(TaskSignature));
    out.Int32(static_cast<std::int32_t>(Task.Kind()));
    Task.SaveToStream(out);
    return out.Bytes();
}

std::unique_ptr<TTaskObject> TaskFromBytes(const QByteArray &Bytes, const QString &FileName)
{
    TTaskReader in(Bytes, FileName);
    // The size is tested first so that a file shorter than four bytes is refused for its
    // signature, not as a damaged task file. The value is stored little-endian, as the bytes 39 12
    // 71 56.
    if (Bytes.size() < 4 || static_cast<std::uint32_t>(in.Int32("the signature")) != TaskSignature)
        throw ETaskFileError(Tr("Task file \"%1\": Invalid task file signature").arg(FileName));
    std::unique_ptr<TTaskObject> task = NewTask(in.Int32("the kind"));
    if (!task)
        throw ETaskFileError(Tr("Task file \"%1\": Invalid task type").arg(FileName));
    task->LoadFromStream(in);
    // Leftover bytes mean the contents do not fit the kind read above, so the task is refused
    // although its fields could all be read.
    if (!in.AtEnd())
        in.Damaged(Tr("bytes follow the task"));
    return task;
}

// Names become file names through FilePath, which checks nothing itself; refusing separators and
// ".." here keeps the file inside the store's folder. The empty test must come first, because
// front and back below need at least one character.
QString TaskNameError(const QString &Name)
{
    if (Name.isEmpty())
        return Tr("A task needs a name.");
    // Counts UTF-16 units and leaves out the extension.
    if (Name.size() > MaxTaskNameLength)
        return Tr("A task name has at most %1 characters.").arg(MaxTaskNameLength);
    for (const QChar c : Name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return Tr("A task name cannot hold \"/\", \"\\\", \":\" or control characters.");
    if (Name.contains(QLatin1String("..")))
        return Tr("A task name cannot hold \"..\".");
    if (Name.front().isSpace() || Name.back().isSpace() || Name.front() == QLatin1Char('.') ||
        Name.back() == QLatin1Char('.'))
        return Tr("A task name cannot begin or end with a blank or a dot.");
    return {};
}

TTaskBase::TTaskBase(const QString &Folder, bool WorkStore) : FFolder(Folder), FWorkStore(WorkStore)
{
}

QString TTaskBase::FilePath(const QString &Name) const
{
    return FFolder + QLatin1Char('/') + Name + QLatin1String(TaskExtension);
}

QStringList TTaskBase::ListTasks() const
{
    QStringList names;
    const QFileInfoList files = QDir(FFolder).entryInfoList(
        {QStringLiteral("*") + QLatin1String(TaskExtension)}, QDir::Files, QDir::NoSort);
    // Files whose names the other methods would refuse are left out. completeBaseName cuts only
    // the last extension, so "a.b.tsk" is listed as "a.b".
    for (const QFileInfo &file : files)
        if (TaskNameError(file.completeBaseName()).isEmpty())
            names.append(file.completeBaseName());
    names.sort(Qt::CaseInsensitive);
    return names;
}

bool TTaskBase::TaskExists(const QString &Name) const
{
    // The name is checked before the disk is asked, so a refused name counts as not existing.
    return TaskNameError(Name).isEmpty() && QFileInfo::exists(FilePath(Name));
}

std::unique_ptr<TTaskObject> TTaskBase::LoadTask(const QString &Name) const
{
    const QString error = TaskNameError(Name);
    if (!error.isEmpty())
        throw ETaskFileError(error);
    const QString fileName = Name + QLatin1String(TaskExtension);
    QFile file(FilePath(Name));
    if (!file.open(QIODevice::ReadOnly))
        throw ETaskFileError(
            Tr("Task file \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    // Checked before readAll, so an oversized file is not brought into memory.
    if (file.size() > MaxTaskFileSize)
        throw ETaskFileError(Tr("Task file \"%1\" is damaged: it is too large.").arg(fileName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ETaskFileError(
            Tr("Task file \"%1\" cannot be read: %2").arg(fileName, file.errorString()));
    std::unique_ptr<TTaskObject> task = TaskFromBytes(bytes, fileName);
    // The file does not hold the name; without this the loaded task could not be saved again, as
    // SaveTask refuses an empty name.
    task->Name = Name;
    return task;
}

void TTaskBase::SaveTask(const TTaskObject &Task) const
{
    const QString error = TaskNameError(Task.Name);
    if (!error.isEmpty())
        throw ETaskFileError(error);
    // The bytes are complete before the disk is touched, so a text too long for the format throws
    // while the old file is still whole.
    const QByteArray bytes = TaskFileBytes(Task);
    QDir().mkpath(FFolder);
    QSaveFile file(FilePath(Task.Name));
    // QSaveFile writes to a temporary file and puts it in place only at commit; a failed open, a
    // short write or a failed commit all end in the same exception.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ETaskFileError(
            Tr("Task file \"%1\" cannot be written: %2")
                .arg(Task.Name + QLatin1String(TaskExtension), file.errorString()));
}

void TTaskBase::DeleteTask(const QString &Name) const
{
    QFile file(FilePath(Name));
    // Making the QFile above does not touch the disk, and the name test stands first so that
    // remove is not tried for a refused name.
    if (!TaskNameError(Name).isEmpty() || !file.remove())
        throw ETaskFileError(Tr("Task \"%1\" cannot be deleted: %2").arg(Name, file.errorString()));
}

void TTaskBase::RenameTask(const QString &OldName, const QString &NewName) const
{
    const QString error = TaskNameError(NewName);
    if (!error.isEmpty())
        throw ETaskFileError(error);
    if (!TaskNameError(OldName).isEmpty() || !QFileInfo::exists(FilePath(OldName)))
        throw ETaskFileError(Tr("There is no task \"%1\".").arg(OldName));
    // Renaming a task to its own name passes this test and skips the rename below, so it succeeds
    // as long as the task exists.
    if (OldName != NewName && QFileInfo::exists(FilePath(NewName)))
        throw ETaskFileError(Tr("A task \"%1\" exists already.").arg(NewName));
    QFile file(FilePath(OldName));
    if (OldName != NewName && !file.rename(FilePath(NewName)))
        throw ETaskFileError(Tr("Task \"%1\" cannot be renamed to \"%2\": %3")
                                 .arg(OldName, NewName, file.errorString()));
}

QString TTaskBase::UniqueWorkName() const
{
    QString name = QLatin1String(WorkTaskBaseName);
    // With WorkTask and WorkTask1 present, the loop tries both and answers WorkTask2. Nothing is
    // created, so two calls without a save between them give the same name.
    for (int i = 1; QFileInfo::exists(FilePath(name)); ++i)
        name = QLatin1String(WorkTaskBaseName) + QString::number(i);
    return name;
}

void TTaskBase::Run(const QString &ServerName, const QString &Name) const
{
    // Only the name is handed over, not the task object, so changes must be saved before Run to
    // reach the executor.
    const QStringList arguments = TaskExecutorArguments(ServerName, FWorkStore, Name);
    const bool started =
        gStarter
            ? gStarter(TaskExecutorProgram(), arguments, platform::programFolder())
            : QProcess::startDetached(TaskExecutorProgram(), arguments, platform::programFolder());
    if (!started)
        throw ETaskFileError(Tr("Can't run task executor"));
}

QStringList TaskExecutorArguments(const QString &ServerName, bool WorkStore, const QString &Name)
{
    // The order is fixed: a work task WorkTask1 for server FS1 gives "FS1", "/W", "WorkTask1", and
    // a quick task gives just the server and the name.
    QStringList arguments{ServerName};
    if (WorkStore)
        arguments.append(QStringLiteral("/W"));
    arguments.append(Name);
    return arguments;
}

QString TaskExecutorProgram()
{
    return platform::programFile(QLatin1String(TaskExecutorName));
}

TTaskStarter SetTaskStarter(TTaskStarter Starter)
{
    // Moved out before the new one is stored, so a caller can put the earlier starter back
    // afterwards.
    TTaskStarter previous = std::move(gStarter);
    gStarter = std::move(Starter);
    return previous;
}

// An empty Folder brings back the standard location; the answer may itself be empty when none was
// set.
QString SetTaskDataFolder(const QString &Folder)
{
    std::lock_guard lock(gFolderLock);
    QString previous = gDataFolder;
    gDataFolder = Folder;
    return previous;
}

QString TaskDataFolder()
{
    {
        // The lock covers the test and the copy of the text together, and the inner block ends it
        // before the standard location is looked up.
        std::lock_guard lock(gFolderLock);
        if (!gDataFolder.isEmpty())
            return gDataFolder;
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1String("/nodewarden");
}

TTaskBase TaskStore()
{
    // The store is made anew with the folder in force now; one made earlier keeps its folder when
    // SetTaskDataFolder is called later.
    return TTaskBase(TaskDataFolder() + QLatin1Char('/') + QLatin1String(TaskStoreFolder), false);
}

TTaskBase WorkStore()
{
    // The true flag makes Run add "/W", so that the executor is told which store holds the task.
    return TTaskBase(TaskDataFolder() + QLatin1Char('/') + QLatin1String(WorkStoreFolder), true);
}

QString TaskServersText(const TTaskObject &Task)
{
    if (Task.Servers.isEmpty())
        return Task.Active ? Tr("<active>") : Tr("<all connected>");
    QString text;
    for (const QString &server : Task.Servers) {
        text += server + QLatin1Char(',');
        // Tested after the whole name is added, so names are not cut: with names of 30 characters
        // the text grows to 31, 62 and 93, and the loop stops after the third.
        if (text.size() > 80)
            break;
    }
    return text;
}

} // namespace console

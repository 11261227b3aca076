/*
 * Installs one file of a product, and also copies it, compresses it into the archive or reads its
 * details. An install runs in a fixed order: handlers may cancel, the overwrite rule decides, the
 * log entry is written, an in-use target is worked around, the archive is extracted and the result
 * is registered. A target that will not go makes the file take a spare name for the run, while its
 * lasting name is kept for the log and the registry. Process-wide state sits in function-local
 * statics: the table of ids, the replacer, the disk question and the list of registrations to
 * repeat.
 */
#include "setup/InstallFile.h"

#include "nw/ExThreads.h"
#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/SetupArchive.h"
#include "setup/UninstallLog.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTextStream>
#include <array>
#include <dlfcn.h>
#include <filesystem>
#include <utility>

namespace setup {

namespace fs = std::filesystem;

namespace {

const QString BlankDestination = QStringLiteral(
    "Cannot compress,copy, or install the following file because it's destination directory is "
    "blank. File is :%s");
const QString BlankArchive =
    QStringLiteral("Cannot either compress or decompress the following file because it's archive "
                   "file property is blank. File is :%s");
const QString HelpKey = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\Help");
const QString SharedDllsKey =
    QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs");
const QString RunOnceKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
const QString BatchRunOnceName = QStringLiteral("TarvinelBatFile");
// Bounds of the searches for a free name; past them something else is wrong.
constexpr int MaxInUseNames = 10000;
constexpr int MaxRunOnceNames = 1000;

// Taken[n] is true while id n is held by a file. ClearedByLoad belongs to the process, not to one
// script, so the table is emptied by a load once at most.
struct TUniqueIDs
{
    std::array<bool, UniqueIDCount> Taken{};
    bool ClearedByLoad = false;
};

// A function-local static is built on first use, so a file constructed early in the process still
// finds the table ready.
TUniqueIDs &UniqueIDs()
{
    static TUniqueIDs ids;
    return ids;
}

TFileReplacer &SystemReplacer()
{
    static TFileReplacer replacer;
    return replacer;
}

// Gives a reference to the pointer itself, so that the setter can exchange it. Null stands for the
// system's replacer. An installed one is not owned here and has to outlive its use.
TFileReplacer *&InstalledReplacer()
{
    static TFileReplacer *replacer = nullptr;
    return replacer;
}

TDiskQuestion &DiskQuestion()
{
    static TDiskQuestion question;
    return question;
}

// QPointer turns null when its file is destroyed, so an entry cannot dangle even if the file goes
// before the list is worked through.
QList<QPointer<TInstallFile>> &DeferredActiveX()
{
    static QList<QPointer<TInstallFile>> files;
    return files;
}

// Looks at the name itself and does not follow a link, so a link whose target is gone still counts
// as occupying the name. The error code overload keeps a failed lookup from throwing.
bool Exists(const QString &path)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(path.toStdString(), ec));
}

QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Appends "key=value" to section of an INI file, the section made when missing.
bool AddIniEntry(const QString &file, const QString &section, const QString &key,
                 const QString &value)
{
    // The whole file is read, changed in memory and written back. A missing file simply starts
    // with no lines, while one that exists but cannot be read ends the call before anything is
    // overwritten.
    QStringList lines;
    QFile in(file);
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
            return false;
        lines = QString::fromLocal8Bit(in.readAll()).split(u'\n');
        in.close();
        // Text that ends in a newline splits into a last empty piece. Dropping it keeps the
        // newline added on writing from leaving one more blank line at each call.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    }
    const QString header = u'[' + section + u']';
    qsizetype at = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).trimmed().compare(header, Qt::CaseInsensitive) == 0) {
            // Walks to the next section header or the end, so the entry becomes the last of its
            // section. With the lines "[A]", "x=1", "[B]" and section A, the position goes from 1
            // to 2, just before "[B]".
            at = i + 1;
            while (at < lines.size() && !lines.at(at).trimmed().startsWith(u'['))
                ++at;
            break;
        }
    }
    const QString entry = key + u'=' + value;
    if (at < 0)
        lines << header << entry;
    else
        lines.insert(at, entry);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    // The flush is part of the answer because a buffered write can fail only when it reaches the
    // disk.
    return out.write((lines.join(u'\n') + u'\n').toLocal8Bit()) >= 0 && out.flush();
}

QDateTime DateOf(double dateTime)
{
    return QDateTime::fromSecsSinceEpoch(DateTimeToFileTime(dateTime), Qt::UTC);
}

} // namespace

// ---- the system's replacer ----

// The new copy is written beside the target and renamed over it (TTrvlCompress::PutInPlace):
// a running program keeps the old file's inode, and the target's name never stands empty. So
// no target is ever in the way.
bool TFileReplacer::ClearTarget(const QString &)
{
    return true;
}

// Never asked of the system's replacer, whose targets are never in the way; the copy is put in
// place at once where one is.
bool TFileReplacer::ReplaceAtRestart(const QString &newCopy, const QString &target)
{
    std::error_code ec;
    fs::rename(newCopy.toStdString(), target.toStdString(), ec);
    return !ec;
}

int TFileReplacer::PlatformClass() const
{
    // The namespace has to be spelled out: the bare name would find this method and call it
    // without end.
    return setup::PlatformClass();
}

TFileReplacer &FileReplacer()
{
    TFileReplacer *replacer = InstalledReplacer();
    return replacer ? *replacer : SystemReplacer();
}

TFileReplacer *SetFileReplacer(TFileReplacer *replacer)
{
    // The answer may be null, which means the system's replacer was in use. Handing that answer
    // back later restores the earlier state in either case.
    return std::exchange(InstalledReplacer(), replacer);
}

TDiskQuestion SetDiskQuestion(TDiskQuestion question)
{
    return std::exchange(DiskQuestion(), std::move(question));
}

bool AskDiskQuestion(const QString &text)
{
    // An empty std::function tests false, so with no question installed the answer is Cancel and
    // nothing is called.
    const TDiskQuestion &question = DiskQuestion();
    return question && question(text);
}

// ---- TInstallFile ----

TInstallFile::TInstallFile(QObject *owner) : TCustomInstallFile(owner)
{
    // Takes the lowest free id: with 0 and 2 held, the next file gets 1. FHasID records that the
    // id is marked in the table, which the destructor needs to know before it releases it.
    auto &taken = UniqueIDs().Taken;
    for (int id = 0; id < UniqueIDCount; ++id) {
        if (!taken[std::size_t(id)]) {
            taken[std::size_t(id)] = true;
            UniqueID = id;
            FHasID = true;
            return;
        }
    }
    // A file without an id of its own would read another file's data from the archive.
    throw IECustomInstallFile(
        QStringLiteral("No unique id is free for another file: a setup holds at most %d files"),
        {QString::number(UniqueIDCount)});
}

TInstallFile::~TInstallFile()
{
    if (FHasID && UniqueID >= 0 && UniqueID < UniqueIDCount)
        UniqueIDs().Taken[std::size_t(UniqueID)] = false;
    // The list is cleaned here, while its pointers still compare equal to this file.
    DeferredActiveX().removeAll(this);
}

void TInstallFile::LoadUniqueID(int id)
{
    TUniqueIDs &ids = UniqueIDs();
    // The first load empties the whole table, since ids given out by constructors mean nothing
    // beside those stored in a script. Later loads give back only the id this file held.
    if (!ids.ClearedByLoad) {
        ids.Taken.fill(false);
        ids.ClearedByLoad = true;
    } else if (FHasID && UniqueID >= 0 && UniqueID < UniqueIDCount) {
        ids.Taken[std::size_t(UniqueID)] = false;
    }
    UniqueID = id;
    // An id outside 0 to 1999 stays in UniqueID but is not counted as held, so neither a later
    // load nor the destructor uses it as an index into the table.
    FHasID = id >= 0 && id < UniqueIDCount;
    if (FHasID)
        ids.Taken[std::size_t(id)] = true;
}

QString TInstallFile::FinalPath()
{
    // FFinalName is filled only while DestName carries the spare name of an in-use target, so the
    // path comes out the same before and after that swap.
    return GetDestinationDir() + u'/' + (FFinalName.isEmpty() ? DestName : FFinalName);
}

QString TInstallFile::SourcePath() const
{
    return IncludeFromDir + u'/' + FileName;
}

bool TInstallFile::NeedsOwnArchive() const
{
    return NetLocation || OverwriteMode == owVersion || OverwriteMode == owDate ||
           OverwriteMode == owVersionDate;
}

void TInstallFile::CheckDestination(const QString &folder)
{
    // An empty folder would make the target "/name", at the root of the file system. A folder of
    // blanks only is refused as well.
    if (folder.trimmed().isEmpty())
        throw IECustomInstallFile(BlankDestination, {Name()});
}

void TInstallFile::InstallContents()
{
    // A previous run in this process left the in-use copy's name: the file's own comes back.
    if (!FFinalName.isEmpty())
        DestName = std::exchange(FFinalName, QString());
    FInUse = false;
    FInstall = false;
    // Takes over the note that the entry was logged ahead and clears it, so the note covers this
    // run alone and WriteUninstallLog does not write the entry twice.
    FLogged = std::exchange(FLoggedAhead, false);
    try {
        // An EAbort from the event or the handler cancels this file alone: the walk goes on, and
        // nothing has been logged, extracted or registered for it yet.
        SendFileEvent(fevent::FileInstalling);
        if (OnBeforeInstall)
            OnBeforeInstall(this);
    } catch (const nw::EAbort &) {
        SendFileEvent(fevent::FileCancelled);
        return;
    }
    // Checked after the handlers, which may still change the folder.
    CheckDestination(GetDestinationDir());
    // A comparison that cannot tell counts as a yes, so the file is kept back only on a definite
    // answer against replacing it.
    const std::uint8_t answer =
        IsFileNewerByInfo(Version, DestinationPath(), OverwriteMode, DateOf(Date));
    FInstall = answer == OverwriteCannotTell || answer == OverwriteReplace;

    // The log knows the file before anything of it is on the disk, so that an install stopped
    // at any point leaves nothing the uninstaller does not know of.
    if (TCustomInstall *engine = Engine(); engine && Uninstall)
        WriteUninstallLog(UninstallKey(engine->Information.ProductName));

    if (FInstall) {
        try {
            // An EAbort here turns the install into a kept file rather than a cancelled one, so
            // the steps for a kept file below still run.
            ReplaceInUse();
        } catch (const nw::EAbort &) {
            FInstall = false;
        }
    }
    if (FInstall) {
        const QString local = LocalFileOf();
        if (!local.isEmpty())
            LocalArchive = local;
        TCustomInstall *engine = Engine();
        // A local copy, once found, wins over the archive path. The shared archive object serves
        // only the engine's own archive; another archive gets an object of its own, which leaves
        // the shared one set to its file.
        const QString path = LocalArchive.isEmpty() ? GetArchivePath() : LocalArchive;
        if (LocalArchive.isEmpty() && engine &&
            path.compare(engine->GetArchivePath(), Qt::CaseInsensitive) == 0) {
            ExtractFromArchive(SharedArchive());
        } else {
            TTrvlCompress own;
            ExtractFromArchive(own);
        }
        // ExtractFromArchive has already done the registration, the events and the base class's
        // part. Going on would do them a second time and count the shared library twice.
        return;
    }
    // A kept file is still used by this product, so it gets its help entry, its shared count and
    // its registration just as a new one does.
    SendFileEvent(fevent::FileKept);
    AfterFileInstalled();
    if (OnAfterInstall)
        OnAfterInstall(this);
    SendFileEvent(fevent::FileInstalled);
    TCustomInstallFile::InstallContents();
}

void TInstallFile::WriteUninstallLog(const QString &key)
{
    if (FLogged)
        return;
    WriteLogEntry(key);
    // Set only after the write, so an entry whose write threw is tried again at the next call.
    FLogged = true;
}

QString TInstallFile::LogAheadPath()
{
    // Each of these handlers could cancel the file or change its name or folder, which would make
    // a path logged in advance wrong. An empty answer leaves the entry to be written during the
    // install.
    const bool handled =
        OnBeforeProcess || BeforeInstallHook || OnBeforeInstall || !FFinalName.isEmpty();
    if (!Engine() || !Uninstall || ActiveX || handled || !IsSelected() || DestName.isEmpty() ||
        GetDestinationDir().trimmed().isEmpty())
        return QString();
    return FinalPath();
}

void TInstallFile::WriteLogEntry(const QString &key)
{
    // The entry names the lasting path, not the spare one, as that is where the file stands by the
    // time it is uninstalled. A plug-in server is also marked as program or library by its
    // extension.
    if (ActiveX) {
        const bool program = QFileInfo(FileName).suffix().compare(u"exe", Qt::CaseInsensitive) == 0;
        RecordUninstallActiveX(key, FinalPath(), program);
    } else {
        RecordUninstallFile(key, FinalPath());
    }
}

QString TInstallFile::FreeInUseName() const
{
    QString base = DestName;
    // Only a dot after the last slash starts an extension. "shell.dll" gives "shell.1", then
    // "shell.2" if that is taken, while "v1.2/readme" keeps its whole text and gives
    // "v1.2/readme.1".
    const qsizetype dot = base.lastIndexOf(u'.');
    if (dot >= 0 && base.indexOf(u'/', dot) < 0)
        base.truncate(dot);
    const QString folder = const_cast<TInstallFile *>(this)->GetDestinationDir();
    for (int n = 1; n <= MaxInUseNames; ++n) {
        const QString name = base + u'.' + QString::number(n);
        if (!Exists(folder + u'/' + name))
            return name;
    }
    throw IECustomInstallFile(QStringLiteral("No free name is left beside the file %s in use"),
                              {folder + u'/' + DestName});
}

void TInstallFile::ReplaceInUse()
{
    // The handlers run before any name is changed, so one that raises EAbort leaves the old file
    // and DestName as they were.
    if (OnReplacing)
        OnReplacing(this);
    Broadcast(ncode::ReplacingFile, this);
    SendFileEvent(fevent::FileReplacing);
    FInstall = true;
    const QString target = DestinationPath();
    // With no target there, or one that makes room, the file is extracted under its own name and
    // the rest is not needed.
    if (!Exists(target) || FileReplacer().ClearTarget(target))
        return;
    FInUse = true;
    // The order matters: the spare name is built from DestName, which is then saved and replaced.
    // "shell.dll" ends up in FFinalName and "shell.1" in DestName, where the extraction picks it
    // up.
    const QString newName = FreeInUseName();
    FFinalName = DestName;
    DestName = newName;
    WorkAroundInUse(target, newName);
}

void TInstallFile::WorkAroundInUse(const QString &target, const QString &newName)
{
    // This runs before the extraction, so the new copy is only a name here and a replacer must not
    // expect to find the file yet.
    TCustomInstall *engine = Engine();
    const QString shortTarget = ShortPathName(target);
    // Built from the target's short folder, since no file stands under the new name yet.
    const QString shortNew = FolderOf(shortTarget) + u'/' + newName;
    const QString newCopy = GetDestinationDir() + u'/' + newName;
    if (FileReplacer().PlatformClass() == PlatformWin9x) {
        const QString wininit = WindowsFolder() + QStringLiteral("/WININIT.INI");
        // Entries of the Rename section read destination=source, so the target is the key and the
        // new copy the value.
        if (!AddIniEntry(wininit, QStringLiteral("Rename"), shortTarget, shortNew)) {
            throw IECustomInstallFile(
                QStringLiteral("%s cannot register a routine in the register to move the files "
                               "after the computer is reboot"),
                {Name()});
        }
        if (engine)
            engine->Reboot = true;
        return;
    }
    if (engine)
        engine->Reboot = true;
    if (FileReplacer().ReplaceAtRestart(newCopy, target) || !engine)
        return;

    // Nothing replaces the file at the restart: a batch left for the resumed run does.
    QString batch = TempFileName(true);
    // The extension is what makes the system run the file as a batch. If the rename fails, the
    // first name stays in use.
    if (QFile::rename(batch, batch + QStringLiteral(".bat")))
        batch += QStringLiteral(".bat");
    QFile file(batch);
    // The old file is erased first so that the move finds its name free. For the target
    // "shell.dll" the lines erase "shell.dll" and then move "shell.1" to "shell.dll".
    const QString lines = QStringLiteral("erase ") + shortTarget + QStringLiteral("\r\nmove ") +
                          shortNew + u' ' + shortTarget + QStringLiteral("\r\n");
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                   file.write(lines.toLocal8Bit()) == lines.toLocal8Bit().size() && file.flush();
    file.close();
    // Noted with the engine before the outcome is known, so the batch file is on record even when
    // the registration below fails.
    engine->AddUnfinished(batch, 1);
    if (written) {
        written = false;
        platform::RegKey runOnce(platform::Hive::LocalMachine, RunOnceKey,
                                 platform::RegKey::Create);
        // Uses the plain name first, then the name with 1, 2 and so on up to 999. Names already
        // present are passed over, because writing over one would drop the batch of another in-use
        // file.
        for (int n = 0; n < MaxRunOnceNames && !written; ++n) {
            const QString name = n == 0 ? BatchRunOnceName : BatchRunOnceName + QString::number(n);
            if (runOnce.valueExists(name))
                continue;
            written = runOnce.writeString(name, batch);
            break;
        }
    }
    if (!written) {
        throw IECustomInstallFile(
            QStringLiteral("%s cannot register a routine in the register to move the files after "
                           "the computer is reboot"),
            {Name()});
    }
}

void TInstallFile::AbortInstall()
{
    throw EAIUserAbort();
}

void TInstallFile::ExtractFromArchive(TTrvlCompress &archive)
{
    AppendInstallOrderTrace(
        FormatKitText(QStringLiteral("CompName: %s, File: %s"), {Name(), FileName}));
    // Clears the callbacks however the extraction ends. They hold a pointer to this file, and the
    // shared archive lives on after the call.
    struct TEnd
    {
        TInstallFile *File;
        TTrvlCompress &Archive;
        ~TEnd()
        {
            Archive.OnNewDisk = nullptr;
            Archive.OnStatus = nullptr;
            Archive.OnAborted = nullptr;
            // An archive object of the caller's own is gone after the call, so its abort is
            // carried over to the shared one, where it outlives this file.
            if (Archive.Abort)
                SharedArchive().Abort = true;
            File->FState = ifsNone;
        }
    } end{this, archive};

    FState = ifsInstall;
    const QString folder = GetDestinationDir();
    // The folders are in the log before they are on the disk.
    if (TCustomInstall *engine = Engine(); engine && Uninstall)
        RecordUninstallFolders(UninstallKey(engine->Information.ProductName), folder);
    QDir().mkpath(folder);
    const QString archivePath = LocalArchive.isEmpty() ? GetArchivePath() : LocalArchive;
    if (archivePath.trimmed().isEmpty())
        throw IECustomInstallFile(BlankArchive, {FileName});
    archive.SetCompressedFile(archivePath.toStdString());
    archive.ExtractDirectory = folder.toStdString();
    // During an in-use run this is the spare name, so the copy lands beside the target and leaves
    // it alone.
    archive.ExtractName = DestName.toStdString();
    // The overwrite rule has decided already; the archive's copy goes beside the target and is
    // renamed over it whatever stands there.
    archive.Overwrite = owAlways;
    archive.OnAborted = [this](TTrvlCompress &) { AbortInstall(); };
    archive.OnNewDisk = [this](TTrvlCompress &a, int disk, std::string &path) {
        NewDisk(a, disk, path);
    };
    archive.OnStatus = [this](TTrvlCompress &, const TlzhFileStats &stats) { Progress(stats); };
    archive.SetFilesToProcess({SourcePath().toStdString()});
    archive.ExtractFiles();

    // Comes after the extraction because registration loads or starts the file from the disk.
    AfterFileInstalled();
    if (OnAfterInstall)
        OnAfterInstall(this);
    SendFileEvent(fevent::FileInstalled);
    TCustomInstallFile::InstallContents();
    try {
        Broadcast(ncode::OperationEnd);
    } catch (...) {
        // An exception from the receivers of this message also counts as an abort, which the scope
        // guard then passes to the shared archive.
        archive.Abort = true;
        throw;
    }
}

void TInstallFile::NewDisk(TTrvlCompress &archive, int disk, std::string &path)
{
    // Starts from the folder the archive proposes. The handler and the event may each change it,
    // and what they leave goes back through path.
    TDiskParameter parameter(disk, QString::fromStdString(path));
    if (OnNewDisk)
        OnNewDisk(this, disk, parameter.Folder);
    TParameterList list{this, &parameter};
    SendFileEvent(fevent::NewDisk, &list);
    // The user is asked only if there is no handler and no receiver of the event has answered.
    // Cancel, or no installed question, aborts the archive.
    if (!OnNewDisk && !parameter.Answered) {
        const QString text =
            FormatKitText(TranslateExceptionText(QStringLiteral("Please insert disk #%d")),
                          {QString::number(disk)});
        const TDiskQuestion &question = DiskQuestion();
        if (!question || !question(text))
            archive.Abort = true;
    }
    QString folder = parameter.Folder;
    // "/mnt/disk2//" becomes "/mnt/disk2", while a lone "/" is kept because cutting it would leave
    // nothing.
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    path = folder.toStdString();
}

void TInstallFile::Progress(const TlzhFileStats &stats)
{
    // The record lives on this call's stack, so a receiver has to copy what it wants to keep.
    TFileStatusParameter status;
    status.FileBytesDone = stats.FileBytesDone;
    status.FilePercentDone = stats.FilePercent;
    status.FileName = FileName;
    status.Stats.FileBytesDone = stats.FileBytesDone;
    status.Stats.UncompressedSize = stats.UncompressedSize;
    status.Stats.FileDone = stats.FileDone;
    status.TotalBytesDone = stats.TotalBytesDone;
    status.TotalPercentDone = stats.TotalPercent;
    if (OnStatus)
        OnStatus(this, stats.FilePercent, stats.TotalPercent);
    const int code = FState == ifsCompress  ? fevent::CompressProgress
                     : FState == ifsCopying ? fevent::CopyProgress
                                            : fevent::InstallProgress;
    TParameterList list{this, &status};
    SendFileEvent(code, &list);
}

void TInstallFile::AfterFileInstalled()
{
    if (RegisterAsHelp) {
        // The lasting name is registered, since the spare one is gone after the restart.
        const QString name = FFinalName.isEmpty() ? DestName : FFinalName;
        WriteMachineText(HelpKey, name.toUpper(), GetDestinationDir());
    }
    if (UpdateDLLCounter && !AddSharedReference()) {
        throw IECustomInstallFile(QStringLiteral("Cannot update the DLL count for the following "
                                                 "file :%s:"),
                                  {FileName});
    }
    TCustomInstall *engine = Engine();
    // The file under the lasting name is still the old one, so registering now would reach the
    // wrong copy. The engine notes the file, and Finish registers it in the resumed run.
    if (FInUse && engine) {
        engine->AddUnfinished(Name(), 0);
        return;
    }
    if (!ActiveX)
        return;
    try {
        RegisterActiveX();
    } catch (const nw::EAbort &) {
        throw;
    } catch (const EAIUserAbort &) {
        throw;
    } catch (const std::exception &) {
        // During a run a failed registration is put off until the walk is over, when files this
        // one depends on may have arrived. Outside a run no later pass can be counted on, so the
        // failure goes to the caller. Aborts are passed on in both cases.
        if (OutsideRun())
            throw;
        if (!DeferredActiveX().contains(this))
            DeferredActiveX().append(this);
    }
}

bool TInstallFile::AddSharedReference()
{
    platform::RegKey key(platform::Hive::LocalMachine, SharedDllsKey, platform::RegKey::Create);
    if (!key.exists()) {
        throw IECustomInstallFile(QStringLiteral("Could not open the key SharedDLLs key in the "
                                                 "registry. File component %s. GetLastError "
                                                 "return: %d"),
                                  {Name(), QStringLiteral("0")});
    }
    const QString path = FinalPath();
    const QString shortName = ShortPathName(path);
    // An existing count under the short path goes on there, so one file does not get two counts: 2
    // becomes 3. Without one the long path is used, where a missing or non-integer value counts as
    // 0 and becomes 1.
    if (key.valueType(shortName) == platform::RegValueType::Integer &&
        key.writeInteger(shortName, key.readInteger(shortName) + 1))
        return true;
    const qint32 count =
        key.valueType(path) == platform::RegValueType::Integer ? key.readInteger(path) : 0;
    return key.writeInteger(path, count + 1);
}

void TInstallFile::RegisterActiveX()
{
    // Decided by FileName and not DestName, because the spare name of an in-use target has lost
    // its extension.
    if (QFileInfo(FileName).suffix().compare(u"exe", Qt::CaseInsensitive) == 0)
        RegisterServerExe();
    else
        RegisterServerDll();
}

namespace {

// The current folder for a scope, put back however the scope ends.
class TFolderScope
{
public:
    // The old folder is saved in the initialiser, before the body changes it. The current folder
    // belongs to the whole process, so other code sees the change while the scope lasts.
    explicit TFolderScope(const QString &folder) : FSaved(QDir::currentPath())
    {
        QDir::setCurrent(folder);
    }
    ~TFolderScope() { QDir::setCurrent(FSaved); }
    TFolderScope(const TFolderScope &) = delete;
    TFolderScope &operator=(const TFolderScope &) = delete;

private:
    QString FSaved;
};

} // namespace

// A plug-in server is a shared library that exports "DllRegisterServer" (int, no arguments, 0
// for success), which records the plug-in where its host finds it.
void TInstallFile::RegisterServerDll()
{
    const QString folder = GetDestinationDir();
    const QString path = DestinationPath();
    if (folder.trimmed().isEmpty() || DestName.isEmpty() || !Exists(path))
        throw IECustomInstallFile(BlankDestination, {Name()});
    TFolderScope scope(folder);
    // RTLD_NOW resolves the library's functions at loading, so a missing one is reported here and
    // not in the middle of the registration. RTLD_LOCAL keeps its symbols from serving libraries
    // loaded later.
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char *why = dlerror();
        throw IECustomInstallFile(
            QStringLiteral("Could not register the ActiveX component, %s, because the "
                           "LoadLibrary(%s) procedure returned a value of 0. The file component is "
                           "%s. The following value is the value of the GetLastError function: %d"),
            {path, path, Name(), QString::fromLocal8Bit(why ? why : "")});
    }
    // Declared after the folder scope, so it ends first: the library is unloaded while its own
    // folder is still the current one.
    struct TClose
    {
        void *Library;
        ~TClose() { dlclose(Library); }
    } close{library};
    // Clears any older message, so the text read after a failed lookup belongs to that lookup.
    dlerror();
    void *symbol = dlsym(library, "DllRegisterServer");
    if (!symbol) {
        const char *why = dlerror();
        throw IECustomInstallFile(
            QStringLiteral("Could not register the ActiveX component, %s, because the "
                           "DllRegisterServer function could not be found. The file component is "
                           "%s. The following value is the value of the GetLastError function: %d"),
            {path, Name(), QString::fromLocal8Bit(why ? why : "")});
    }
    using TRegister = int (*)();
    const int result = reinterpret_cast<TRegister>(symbol)();
    if (result != 0) {
        throw IECustomInstallFile(
            QStringLiteral("Could not register the ActiveX component, %s, because the "
                           "DllRegisterServer function returned a value of %d. The file component "
                           "is %s"),
            {path, QString::number(result), Name()});
    }
}

// A program server registers itself when started with "--regserver"; it is not waited for. The
// path goes as the program of an argument vector, so blanks in it start no other program.
void TInstallFile::RegisterServerExe()
{
    const QString folder = GetDestinationDir();
    const QString path = DestinationPath();
    if (folder.trimmed().isEmpty() || DestName.isEmpty() || !Exists(path))
        throw IECustomInstallFile(BlankDestination, {Name()});
    TFolderScope scope(folder);
    // Success means only that the program was started. Its own result is not seen here.
    if (!InstallHost().StartProgram(path, {QStringLiteral("--regserver")}, false)) {
        throw IECustomInstallFile(
            QStringLiteral("Could not register the ActiveX component, %s, because the "
                           "WinExec(%s,SW_HIDE) function returned a value < 32. The file component "
                           "is %s. The following value is the value of the GetLastError function: "
                           "%d"),
            {path, path, Name(), QStringLiteral("0")});
    }
}

void TInstallFile::Finish()
{
    // Nothing is put off at this point: a failure goes straight to the caller.
    if (ActiveX)
        RegisterActiveX();
}

void TInstallFile::ReadArchiveInfo()
{
    // Within a run the details are read once and then reused. Outside a run the archive may have
    // been rebuilt, so they are read afresh.
    if (!OutsideRun() && InformationRead)
        return;
    QString local = LocalFileOf();
    if (local.isEmpty() && IsNetworkFile()) {
        // A network file's archive is on the server until the run fetches it; the remote list
        // of files tells its size, date and version meanwhile.
        if (LocalArchive.isEmpty())
            return;
        local = LocalArchive;
    }
    const QString path = local.isEmpty() ? GetArchivePath() : local;
    if (path.trimmed().isEmpty())
        throw IECustomInstallFile(BlankArchive, {FileName});
    // One reader serves both the shared archive and a private one, so the two ways cannot drift
    // apart.
    auto read = [&](TTrvlCompress &archive) {
        archive.SetCompressedFile(path.toStdString());
        const int index = archive.IndexOfUniqueID(UniqueID);
        // With no entry under this id the fields keep their values and InformationRead stays as it
        // was, so an archive filled later can still be read.
        if (index < 0)
            return;
        const TlzhFileStats stats = archive.GetFileStats(index);
        CompressedSize = stats.Header.CompressedSize;
        Date = stats.Header.FileDate;
        UncompressedSize = stats.Header.UncompressedSize;
        Version = QString::fromStdString(stats.Header.FileVersion).left(20);
        InformationRead = true;
    };
    TCustomInstall *engine = Engine();
    if (local.isEmpty() && engine &&
        path.compare(engine->GetArchivePath(), Qt::CaseInsensitive) == 0) {
        read(SharedArchive());
    } else {
        TTrvlCompress own;
        read(own);
    }
}

void TInstallFile::ReadSourceInfo()
{
    const QString path = SourcePath();
    const QFileInfo info(path);
    QFile file(path);
    // The size and date come from the file's metadata. Opening it proves that the content can be
    // read too, before any field is changed.
    if (!file.open(QIODevice::ReadOnly)) {
        throw IECustomInstallFile(QStringLiteral("Could not open or find the following file when "
                                                 "trying to read the Size, Date, and Version :%s"),
                                  {path});
    }
    Date = FileTimeToDateTime(info.lastModified().toSecsSinceEpoch());
    UncompressedSize = info.size();
    // The version reader is shared, so the name has to be set right before the version is taken.
    // It is cut to 20 characters, as in ReadArchiveInfo, which keeps the two comparable.
    SharedVersionResource().SetFileName(path);
    Version = SharedVersionResource().VersionInfo().FileVersion.left(20);
}

void TInstallFile::CopyFile()
{
    struct TEnd
    {
        TInstallFile *File;
        ~TEnd()
        {
            SharedArchive().OnStatus = nullptr;
            File->FState = ifsNone;
        }
    } end{this};
    FState = ifsCopying;
    // An EAbort from a handler or a receiver ends the copy quietly, and the end of the operation
    // is still announced. Other exceptions leave the method, with the guard above clearing the
    // callback and the state.
    try {
        if (OnBeforeCopy)
            OnBeforeCopy(this);
        SendFileEvent(fevent::CopyStart);
        if (!Include)
            return;
        const QString folder = GetDestinationDir();
        CheckDestination(folder);
        QDir().mkpath(folder);
        SharedArchive().OnStatus = [this](TTrvlCompress &, const TlzhFileStats &stats) {
            Progress(stats);
        };
        SharedArchive().CopyPlainFile(SourcePath().toStdString(),
                                      QString(folder + u'/' + DestName).toStdString());
        if (OnAfterCopy)
            OnAfterCopy(this);
        SendFileEvent(fevent::CopyEnd);
    } catch (const nw::EAbort &) {
    }
    Broadcast(ncode::OperationEnd);
}

void TInstallFile::Compress()
{
    // The shared archive outlives this call, so its callbacks to this file are removed on each way
    // out, and the end of the operation is announced even for an excluded or failed file.
    struct TEnd
    {
        TInstallFile *File;
        ~TEnd()
        {
            SharedArchive().OnStatus = nullptr;
            SharedArchive().OnAborted = nullptr;
            File->FState = ifsNone;
            File->Broadcast(ncode::OperationEnd);
        }
    } end{this};
    FState = ifsCompress;
    SendFileEvent(fevent::CompressStart);
    const QString path = GetArchivePath();
    if (path.trimmed().isEmpty())
        throw IECustomInstallFile(BlankArchive, {FileName});
    if (!Include)
        return;
    QDir().mkpath(QFileInfo(path).path());
    TTrvlCompress &archive = SharedArchive();
    archive.SetCompressedFile(path.toStdString());
    archive.OnAborted = [this](TTrvlCompress &) { AbortInstall(); };
    archive.OnStatus = [this](TTrvlCompress &, const TlzhFileStats &stats) { Progress(stats); };
    archive.SetFilesToProcess({SourcePath().toStdString()});
    try {
        // The id stored here is the one ReadArchiveInfo looks the entry up by, so it must not
        // change between a build and a later read.
        archive.CompressFiles(AddToArchive == AddOverwrite ? lzcOverwrite : lzcOnlyAdd, UniqueID);
    } catch (...) {
        archive.Abort = true;
        throw;
    }
    AppendCompressTrace(QStringLiteral("CompName: %1, File: %2").arg(Name(), FileName));
    // Reached only when the compression did not throw, so a failed file is not marked as
    // compressed. LocalArchive then points later reads and installs at the archive just written.
    ArchiveState = ArchiveStateCompressed;
    LocalArchive = path;
    SendFileEvent(fevent::CompressEnd);
}

void RegisterDeferredActiveX()
{
    // The list is emptied before the loop, so a later call does not repeat these files. The first
    // failure leaves the loop, and the files after it are not tried again.
    const QList<QPointer<TInstallFile>> files = std::exchange(DeferredActiveX(), {});
    for (const QPointer<TInstallFile> &file : files) {
        if (file)
            file->RegisterActiveX();
    }
}

} // namespace setup

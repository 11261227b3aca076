/*
 * Runs an installation from start-up to the last clean-up, for the one engine object a process may
 * hold. Loaded reads the switches and then builds, copies to disks, resumes after a restart, or
 * waits for the form's activation, which can start Process. Process opens a run record in the
 * registry, reads file information, fetches network archives and installs the objects, then asks
 * for a restart or goes to the endings. Finish takes up the unfinished entries of that record and
 * joins the same endings. The record's key and the run's start time are process-wide.
 */
#include "setup/InstallEngine.h"

#include "nw/ExThreads.h"
#include "platform/Registry.h"
#include "setup/DistributionBuild.h"
#include "setup/InstallFile.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/NetLocation.h"
#include "setup/SetupArchive.h"
#include "setup/ShellFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryFile>
#include <QtCore/QTimeZone>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace setup {

Q_LOGGING_CATEGORY(lcEngine, "setup.engine")

namespace {

using platform::Hive;
using platform::RegKey;

const QString RecordRoot = QStringLiteral("\\SOFTWARE\\Tarvinel\\Install");
const QString VendorRoot = QStringLiteral("\\Software\\Tarvinel");
const QString RunOnceKey =
    QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce");
// Names both the RunOnce value and the autostart entry. RegisterRestart appends a number when the
// name is taken, and RemoveOwnRestartEntries searches by this text as a prefix.
const QString RunOnceName = QStringLiteral("TarvinelUnfinished");
const QString UnfinishedKey = QStringLiteral("Unfinished");

// Same build of the setup program: stamps apart by less than this many days.
constexpr double SameStampDays = 1e-7;

const char *const InvalidParameter =
    "Invalid parameter <%s>. Valid command line parameters are: -b (Build), -d (Debug), -f "
    "(Transfer to floppies), -e (Called by self-extractor), -r (After reboot)";

// Engine is not owned: the constructor sets it and the destructor clears it. RunStartTime stays 0
// until the first Process, an empty RunRecordKey means that no record is open, and an empty
// AutostartFolder means the desktop's own folder.
struct ProcessState
{
    TCustomInstall *Engine = nullptr;
    QString RunRecordKey;
    double RunStartTime = 0;
    bool OutsideRun = true;
    QString AutostartFolder;
};

// A local static is built at the first call, so the state is ready whatever the order in which
// static objects are initialised.
ProcessState &State()
{
    static ProcessState state;
    return state;
}

QString NoRecordText()
{
    return QStringLiteral("The TInstall could not either write or read unfinished business from "
                          "the registry");
}

QString ExceptionMessage(const std::exception &e)
{
    if (const auto *kit = dynamic_cast<const nw::Exception *>(&e))
        return kit->Message();
    return QString::fromLocal8Bit(e.what());
}

// Copies the bits of the double in the machine's byte order, so a stamp read back from the
// registry equals the one written, without rounding through text.
QByteArray DateTimeBytes(double value)
{
    QByteArray bytes(8, '\0');
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// Bytes of another length or a value that is not finite give nothing, which lets OpenRunRecord
// pass over a damaged record and not compare against NaN.
std::optional<double> DateTimeFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 8)
        return std::nullopt;
    double value = 0;
    std::memcpy(&value, bytes.constData(), 8);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

// Cuts the text and does not ask the file system: /opt/app/setup gives /opt/app, /setup gives /
// and a bare setup gives an empty text.
QString FolderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash <= 0 ? (slash == 0 ? QStringLiteral("/") : QString()) : path.left(slash);
}

// Without a '/' lastIndexOf answers -1, so the cut starts at 0 and the whole text is the name. A
// path that ends in '/' has an empty name.
QString NameOf(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

// A desktop entry's Exec value: every argument quoted, with the characters the entry format
// reserves escaped inside the quotes, then the value's own escapes.
QString DesktopExec(const QStringList &argv)
{
    QStringList quoted;
    for (const QString &arg : argv) {
        QString q;
        for (const QChar c : arg) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                q += u'\\';
            q += c;
        }
        quoted << u'"' + q + u'"';
    }
    QString exec = quoted.join(u' ');
    // The second layer of escapes: backslashes, including those added above, are doubled for the
    // entry file's string values. One backslash in an argument becomes two inside the quotes and
    // four in the file.
    exec.replace(u'\\', QStringLiteral("\\\\"));
    // A single percent sign starts a field code in an Exec value, so a literal one has to be
    // doubled.
    exec.replace(u'%', QStringLiteral("%%"));
    return exec;
}

QString AutostartFolder()
{
    const QString &folder = State().AutostartFolder;
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart");
}

} // namespace

// ---- process-wide values ----

TCustomInstall *Engine()
{
    return State().Engine;
}

QString RunRecordKey()
{
    return State().RunRecordKey;
}

double RunStartTime()
{
    return State().RunStartTime;
}

bool OutsideRun()
{
    return State().OutsideRun;
}

// The engine, the install walk's abort flag and the copy to disks work on this one object, so an
// Offset or handler set on it holds for later users too.
TTrvlCompress &SharedArchive()
{
    static TTrvlCompress archive;
    return archive;
}

// Answers the former folder, so that a caller can put it back afterwards.
QString SetAutostartFolder(QString folder)
{
    return std::exchange(State().AutostartFolder, std::move(folder));
}

double DateTimeValue(const QDateTime &moment)
{
    // Days since 1899-12-30 in local time, as the stamps of the setup's files are kept.
    const QDateTime local = moment.toLocalTime();
    // Adding the zone's offset turns the UTC count into local clock time, and 25569 is the number
    // of days from 1899-12-30 to 1970-01-01. Noon on 1970-01-02 local time gives 25569 + 1.5 =
    // 25570.5.
    const qint64 localMs = local.toMSecsSinceEpoch() + qint64(local.offsetFromUtc()) * 1000;
    return 25569.0 + double(localMs) / 86400000.0;
}

// ---- command line ----

TSetupCommandLine TSetupCommandLine::Parse(const QStringList &arguments)
{
    static const QByteArray letters = QByteArrayLiteral("bfdersc");
    TSetupCommandLine line;
    for (const QString &arg : arguments) {
        const bool star = arg.startsWith(u'*');
        if (arg.size() < 2 || (!star && !arg.startsWith(u'-')))
            throw IException(QString::fromLatin1(InvalidParameter), {arg});
        // The letter's case does not matter, while the value behind it is kept as given:
        // -S/opt/Build sets 's' to /opt/Build.
        const QChar letter = arg.at(1).toLower();
        // The range test comes first because the cast to char would cut a character above 0x7f
        // down to some other one. An unknown letter raises after '-' but is passed over after '*':
        // *TODISK has the letter t, which is not in the list, and so sets nothing.
        if (letter.unicode() > 0x7f || !letters.contains(char(letter.unicode()))) {
            if (star)
                continue;
            throw IException(QString::fromLatin1(InvalidParameter), {arg});
        }
        line.FValues.insert(char(letter.unicode()), arg.mid(2));
    }
    return line;
}

// ---- construction ----

TCustomInstall::TCustomInstall(QObject *owner) : TFileContainer(owner)
{
    // Raising before the pointer is set leaves the first engine registered.
    if (State().Engine) {
        throw IEInstall(QStringLiteral("The TInstall component does not currently support the "
                                       "use of 2 TInstall components in the same project"));
    }
    State().Engine = this;
    delete PathSpecifier();
    // The files lie in the main archive and install below program files unless the script
    // says otherwise; the specifiers are those the form got when this object was made.
    if (auto *archive = StandardPathSpecifiers().Find<TpsMainArchiveFile>())
        SetArchiveFileType(archive);
    if (auto *programFiles = StandardPathSpecifiers().Find<TpsProgramFiles>())
        SetDestDirType(programFiles);
    SetDestDir(QStringLiteral("\\MyApplication"));
    SetInstallTypes({itFull});
    FireAfterInstallObjects = false;
}

// The installed activation handler holds this object's pointer, so the form's own handler has to
// go back before the object is gone. The folder that Cleanup noted is removed last.
TCustomInstall::~TCustomInstall()
{
    if (FActivateInstalled)
        InstallHost().SwapActivateHandler(std::move(FRememberedActivate));
    if (State().Engine == this)
        State().Engine = nullptr;
    RemovePending();
}

// Once loading is over, turning on this flag turns off FHideMainForm, and SetHideMainForm does the
// reverse. During loading both are stored as they come, so the order of the properties does not
// change them.
void TCustomInstall::SetAutoMaximizeWindow(bool value)
{
    FAutoMaximizeWindow = value;
    if (value && !FLoading)
        FHideMainForm = false;
}

void TCustomInstall::SetHideMainForm(bool value)
{
    FHideMainForm = value;
    if (value && !FLoading)
        FAutoMaximizeWindow = false;
}

// The kind can change only while the form is loading, and NetLocation has to be set before a
// network kind is.
void TCustomInstall::SetDistributeType(TDistributeType type)
{
    if (!FLoading)
        throw IEInstall(QStringLiteral("DistributeType can only be set at design-time"));
    if (type != dtTraditional && !NetLocation) {
        throw IEInstallNetLocNil(QStringLiteral("Must assign a net location via the "
                                                "NetLocation property before you can set the "
                                                "distribute type"));
    }
    FDistributeType = type;
}

// Blank lines are dropped here, so the build never tries to add a file without a name to setup.1.
void TCustomInstall::SetPresetupFiles(const QStringList &files)
{
    FPresetupFiles.clear();
    for (const QString &file : files) {
        if (!file.trimmed().isEmpty())
            FPresetupFiles << file;
    }
}

QString TCustomInstall::ProgramFile() const
{
    return InstallHost().ProgramFile();
}

QString TCustomInstall::DistributionFile() const
{
    // With the source folder /media/cd and -esetup.exe this gives /media/cd/setup.exe. Further
    // down, a missing second argument leaves a path that ends in '/', from which RestartArguments
    // still cuts the right folder.
    if (FSwitches.Has('e'))
        return FSourceDir + u'/' + FSwitches.Value('e').trimmed();
    if (UseLoadingProgram) {
        // The loader's file lies in the distribution folder; only the name part of the
        // program's second argument names it, so the folder is always the source folder.
        const QStringList args = InstallHost().Arguments();
        return FSourceDir + u'/' + (args.size() >= 2 ? NameOf(args.at(1)) : QString());
    }
    return ProgramFile();
}

// ---- start-up ----

void TCustomInstall::ParseCommandLine()
{
    // Clearing first means that no switches of an earlier parse remain when Parse raises.
    FSwitches.Clear();
    FSwitches = TSetupCommandLine::Parse(InstallHost().Arguments());
}

void TCustomInstall::Loaded()
{
    // From here on the setters follow their rules for a finished form, so SetDistributeType
    // raises.
    FLoading = false;
    // The desktop's folders, once per store; the folder functions read them from there.
    SeedShellFolders();
    ParseCommandLine();
    if (FSwitches.Has('d') && FSwitches.Value('s').trimmed().isEmpty()) {
        throw IEInstall(QStringLiteral("You forgot to pass in the build directory. In Run | "
                                       "Parameters, follow this format: -d \"-sC:\\My Build\""));
    }
    // A setup program started by the loader runs from a temporary folder, so the folder of the
    // distribution has to come from -s; the program's own folder serves only when -s is absent.
    FSourceDir = FSwitches.Has('s') ? FSwitches.Value('s') : FolderOf(ProgramFile());
    // Paths are formed as folder, '/' and name, so a '/' at the end is cut. The root folder "/"
    // keeps its only character.
    if (FSourceDir.size() > 1 && FSourceDir.endsWith(u'/'))
        FSourceDir.chop(1);
    // This only looks for a record; a first start gets an empty key, and Process creates the
    // record later.
    State().RunRecordKey = OpenRunRecord(false);
    if (const QString local = LocalFileOf(); !local.isEmpty())
        LocalArchive = local;
    IInstallHost &host = InstallHost();
    if (!host.HasHostForm() && RunAutomatic) {
        throw IEInstall(QStringLiteral("Application.MainForm is undefined and the TInstall is "
                                       "not on a form. Therefore, therefore the TInstall can't "
                                       "run the installation automatically"));
    }
    SetCurrentInstallType(itFull);
    const TInstallTypeSet types = InstallTypes();
    // The order of choice is default, compact, full: a script that offers compact and full starts
    // with compact, and one that offers full alone starts with full.
    SetCurrentInstallType(types.Contains(itDefault)   ? itDefault
                          : types.Contains(itCompact) ? itCompact
                                                      : itFull);
    // Building a distribution and copying one onto disks end the program when done.
    if (FSwitches.Has('b')) {
        BuildFromInfoFile(*this);
        return;
    }
    if (FSwitches.Has('f')) {
        TransferToFloppies(*this);
        return;
    }
    if (FSwitches.Has('r')) {
        // A resumed run starts here at once and does not wait for the form's activation. Its
        // errors take the same way as those of Process.
        try {
            Finish();
        } catch (const std::exception &e) {
            HandleInstallException(e);
        }
        return;
    }
    if (host.HasHostForm()) {
        // The swap answers the handler that was installed before. It is kept so that
        // StartOnActivate can call it and hand it back.
        FRememberedActivate = host.SwapActivateHandler([this] { StartOnActivate(); });
        FActivateInstalled = true;
        if (FHideMainForm)
            host.MoveHostFormOffScreen();
    }
}

void TCustomInstall::StartOnActivate()
{
    // A form can be activated many times, but the install starts at most once.
    if (FStarted)
        return;
    IInstallHost &host = InstallHost();
    if (FRememberedActivate)
        FRememberedActivate();
    FStarted = true;
    if (host.HasHostForm() && FAutoMaximizeWindow)
        host.MaximizeHostForm();
    if (!RunAutomatic)
        return;
    // The form's own handler goes back before the run, so activations during the install no longer
    // come here. Clearing the flag keeps the destructor from handing it back again.
    if (FActivateInstalled) {
        host.SwapActivateHandler(std::move(FRememberedActivate));
        FRememberedActivate = nullptr;
        FActivateInstalled = false;
    }
    try {
        Process();
    } catch (const std::exception &e) {
        HandleInstallException(e);
    }
}

// ---- the run record ----

QString TCustomInstall::OpenRunRecord(bool create)
{
    // The record is found by the program's date and size and not by its path, so the same setup
    // program started from another folder meets its old record, whose Path is then brought up to
    // date.
    const QFileInfo program(ProgramFile());
    const qint64 size = program.size();
    const double stamp = DateTimeValue(program.lastModified());
    // Outside a run the lookup stamps the record with the present moment.
    const double lastRun = State().RunStartTime != 0 ? State().RunStartTime
                                                     : DateTimeValue(QDateTime::currentDateTime());

    RegKey root(Hive::LocalMachine, RecordRoot, RegKey::Create);
    if (!root.exists())
        return {};
    const QStringList names = root.subKeyNames();
    for (const QString &name : names) {
        RegKey record = root.subKey(name);
        // A key that lacks these values or holds them in another type is no usable record and is
        // passed over.
        if (record.valueType(QStringLiteral("Path")) != platform::RegValueType::String ||
            record.valueType(QStringLiteral("Size")) != platform::RegValueType::Integer)
            continue;
        const std::optional<double> created =
            DateTimeFromBytes(record.readBinary(QStringLiteral("CreationDate")));
        if (!created)
            continue;
        // The tolerance of 1e-7 days is about 8.6 milliseconds and absorbs rounding of the stamp.
        // Sizes are compared in 32 bits because the registry integer holds no more.
        if (std::abs(*created - stamp) >= SameStampDays ||
            quint32(record.readInteger(QStringLiteral("Size"))) != quint32(size))
            continue;
        if (!record.writeBinary(QStringLiteral("LastRunDate"), DateTimeBytes(lastRun)) ||
            !record.writeString(QStringLiteral("Path"), program.absoluteFilePath()))
            return {};
        return RecordRoot + u'\\' + name;
    }
    if (!create)
        return {};
    QString name;
    // Takes the smallest free number: beside Install0 and Install2 the new record becomes
    // Install1. Case is ignored, as the registry does for key names.
    for (int n = 0;; ++n) {
        name = QStringLiteral("Install%1").arg(n);
        if (!names.contains(name, Qt::CaseInsensitive))
            break;
    }
    RegKey record = root.subKey(name, RegKey::Create);
    // The chain stops at the first write that fails, and the caller gets an empty key. In Process
    // the ClearUnfinished that follows raises on it, so no install runs without a record.
    const bool written =
        record.writeString(QStringLiteral("Path"), program.absoluteFilePath()) &&
        record.writeBinary(QStringLiteral("LastRunDate"), DateTimeBytes(lastRun)) &&
        record.writeBinary(QStringLiteral("CreationDate"), DateTimeBytes(stamp)) &&
        record.writeInteger(QStringLiteral("Size"), qint32(quint32(size))) &&
        (!FSwitches.Has('e') || record.writeString(QStringLiteral("SelfExtract"),
                                                   FSourceDir + u'/' + FSwitches.Value('e')));
    return written ? RecordRoot + u'\\' + name : QString();
}

void TCustomInstall::DeleteRunRecord()
{
    // A copy is needed because the state is cleared below while the path is still in use.
    const QString path = State().RunRecordKey;
    if (path.isEmpty())
        return;
    RegKey record(Hive::LocalMachine, path);
    if (!record.exists())
        return;
    for (const QString &sub : record.subKeyNames()) {
        // The subkey notes where a fetched archive lies on this machine, so the file is removed
        // before the note about it is lost.
        const QString local = record.subKey(sub).readString(QStringLiteral("LocalFile"));
        if (!local.trimmed().isEmpty())
            QFile::remove(local);
        record.deleteKey(sub);
    }
    platform::deleteKey(Hive::LocalMachine, path);
    State().RunRecordKey.clear();
    // The inner key comes first, since the vendor key can be empty only after Install has gone. A
    // parent that still has subkeys, such as the record of another setup program, stays.
    for (const QString &parent : {RecordRoot, VendorRoot}) {
        const RegKey key(Hive::LocalMachine, parent);
        if (key.exists() && key.subKeyNames().isEmpty())
            platform::deleteKey(Hive::LocalMachine, parent);
    }
}

QStringList TCustomInstall::ReadUnfinished()
{
    if (State().RunRecordKey.isEmpty())
        throw IEInstall(NoRecordText());
    const RegKey key(Hive::LocalMachine, State().RunRecordKey + u'\\' + UnfinishedKey);
    // Each item is the value's name, ';' and its text, for example /opt/app/old.so;1, which Finish
    // takes apart again.
    QStringList items;
    for (const QString &name : key.valueNames())
        items << name + u';' + key.readString(name);
    return items;
}

void TCustomInstall::ClearUnfinished()
{
    if (State().RunRecordKey.isEmpty())
        throw IEInstall(NoRecordText());
    platform::deleteKey(Hive::LocalMachine, State().RunRecordKey + u'\\' + UnfinishedKey);
}

// Notes work for the run after a restart. Kind 1 makes Finish delete the file called name, and
// kind 0 makes it call Finish on the install objects of that name. Process compares the count with
// 0 to see whether a restart has to be registered.
void TCustomInstall::AddUnfinished(const QString &name, int kind)
{
    if (State().RunRecordKey.isEmpty())
        throw IEInstall(NoRecordText());
    ++FUnfinishedCount;
    RegKey key(Hive::LocalMachine, State().RunRecordKey + u'\\' + UnfinishedKey, RegKey::Create);
    if (!key.writeString(name, QString::number(kind))) {
        throw EIRCannotWriteValue(FormatKitText(
            QStringLiteral("Cannot install into registry. Key: %s Ident: %s Value %s"),
            {key.path(), name, QString::number(kind)}));
    }
}

// Without a handler the answer is yes; a handler can set quit to false to go on.
bool TCustomInstall::QueryUserAbort()
{
    bool quit = true;
    if (OnUserAbort)
        OnUserAbort(this, quit);
    return quit;
}

void TCustomInstall::SaveLanguage()
{
    if (!Translator)
        return;
    RegKey record(Hive::LocalMachine, State().RunRecordKey);
    // The empty key is tested first, so nothing is written through a key that names no record.
    if (State().RunRecordKey.isEmpty() ||
        !record.writeInteger(QStringLiteral("Language"), Translator->TranslateIntoLanguage()))
        throw EIRCannotWriteValue(State().RunRecordKey);
}

void TCustomInstall::LoadLanguage()
{
    if (!Translator)
        return;
    // The translator's present language serves when there is no record or it holds no language, so
    // a resumed run can always set one.
    int language = Translator->TranslateIntoLanguage();
    if (!State().RunRecordKey.isEmpty()) {
        const RegKey record(Hive::LocalMachine, State().RunRecordKey);
        if (record.valueType(QStringLiteral("Language")) == platform::RegValueType::Integer)
            language = record.readInteger(QStringLiteral("Language"));
    }
    Translator->SetTranslateIntoLanguage(language);
}

// ---- the run ----

void TCustomInstall::ReadTrailerOffset()
{
    // The shared archive then starts reading at FilesFirst inside the self-extracting file.
    // Process calls this before ReadArchiveInfo, which would otherwise begin with the bytes of the
    // loader.
    const QString archive = FSourceDir + u'/' + FSwitches.Value('e').trimmed();
    try {
        SharedArchive().Offset = TSelfExtractTrailer::Read(archive.toStdString()).FilesFirst;
    } catch (const ETrvlCompress &) {
        throw IEInstall(QStringLiteral("Could not read the extraction info from the archive "
                                       "file %s when trying to find the correct offset into "
                                       "the self extracting file"),
                        {archive});
    }
}

void TCustomInstall::ReadArchiveInfo()
{
    // The flag is set only after a full reading, so a reading that raised can be tried again,
    // while a second call after success does nothing.
    if (InformationRead)
        return;
    if (OnBeforeReadArchiveInfo)
        OnBeforeReadArchiveInfo(this);
    Broadcast(ncode::BeforeReadArchiveInfo);
    {
        TBusyScope busy;
        ShowStatus(QStringLiteral("Reading file information..."));
        TFileContainer::ReadArchiveInfo();
        // The remote records come after the base class's reading and overwrite size, date and
        // version of the files they name.
        if (FDistributeType != dtTraditional)
            ReadRemoteFileList();
    }
    ClearStatus();
    InformationRead = true;
    if (OnAfterReadArchiveInfo)
        OnAfterReadArchiveInfo(this);
    Broadcast(ncode::AfterReadArchiveInfo);
}

void TCustomInstall::ReadRemoteFileList()
{
    TCustomNetInstallLocation *location = FindNetLocation();
    if (!location) {
        throw IEInstallNetLocNil(QStringLiteral("Must assign a net location via the NetLocation "
                                                "property before you can set the distribute "
                                                "type"));
    }
    // The temporary file reserves a unique name. It is closed so that the download can write to
    // that path, and its object still deletes the file at the end.
    QTemporaryFile temporary(QDir::temp().filePath(QStringLiteral("nwsetup-XXXXXX.lst")));
    if (!temporary.open())
        throw IEInstall(QStringLiteral("Cannot read the remote list of files: %s"),
                        {temporary.fileName()});
    const QString local = temporary.fileName();
    temporary.close();
    // Removes a partial download of that name on every way out, also when the user stops or the
    // list is damaged.
    struct TPart
    {
        QString Path;
        ~TPart() { QFile::remove(Path); }
    } part{local + QStringLiteral(".part")};
    location->LoadInternetLibrary();
    // True means that the user stopped the download. The exception's type matters:
    // HandleInstallException ends such a run without an error box.
    if (location->Download(QString::fromLatin1(FileListName), local))
        throw EAIUserAbort();
    std::vector<TFileListRecord> records;
    try {
        records = ReadFileList(local);
    } catch (const IEInstall &) {
        throw IEInstall(QStringLiteral("Cannot read the remote list of files: %s"), {local});
    }
    for (TCustomInstallFile *file : InstallFiles()) {
        const std::optional<TFileListRecord> record = FindFileListRecord(records, file->Name());
        // A file without a record is no error yet. DownloadNetworkArchives raises for it only if
        // it is a network file that will be installed.
        if (!record)
            continue;
        file->UncompressedSize = record->Size;
        file->Date = record->Date;
        file->Version = record->Version;
        file->InformationRead = true;
    }
}

namespace {

// Whether the walk installs file: it and every container above it are selected.
bool WillBeWalked(TCustomInstallFile *file)
{
    // Climbs from the file through its containers and ends at the first one that is not a
    // TInstallObject. One unselected container on the way rules the file out.
    for (TInstallContainer *object = file; object;
         object = dynamic_cast<TInstallObject *>(object)
                      ? static_cast<TInstallObject *>(object)->Container()
                      : nullptr) {
        if (!object->IsSelected())
            return false;
    }
    return true;
}

// Raises unless the archive at path holds every file of files whole, with the size and date
// that the list of files gave it (a date within two seconds: archives keep whole seconds).
void CheckDownloadedArchive(const QString &path, const TFileRelated &owner,
                            const QList<TCustomInstallFile *> &files)
{
    // An archive object of its own keeps the Offset and handlers of SharedArchive() out of this
    // check.
    TTrvlCompress archive;
    const qint64 bytes = QFileInfo(path).size();
    try {
        archive.SetCompressedFile(path.toStdString());
        for (TCustomInstallFile *file : files) {
            const int index = archive.IndexOfUniqueID(file->UniqueID);
            if (index < 0) {
                throw IEInstall(QStringLiteral("The archive %s fetched for %s does not hold "
                                               "the file %s"),
                                {owner.NetArchiveName(), owner.Name(), file->FileName});
            }
            const TFileHeader header = archive.GetFileStats(index).Header;
            // LastDataByte is an index, so in a file of 1000 bytes it may be 999 at most; 1000
            // shows that the end is missing.
            if (header.Damaged || qint64(header.LastDataByte) >= bytes) {
                throw IEInstall(QStringLiteral("The archive %s fetched for %s is damaged or "
                                               "short"),
                                {owner.NetArchiveName(), owner.Name()});
            }
            // The dates are in days, and 86400 turns their difference into seconds: 0.00002 days
            // are 1.7 seconds and pass, 0.00003 days are 2.6 seconds and do not.
            if (header.UncompressedSize != file->UncompressedSize ||
                std::abs(header.FileDate - file->Date) * 86400.0 > 2.0) {
                throw IEInstall(
                    QStringLiteral("The archive %s fetched for %s holds the file %s with %s "
                                   "bytes, where the list of files has %s bytes of another "
                                   "date: the archive and the list of files do not belong "
                                   "together"),
                    {owner.NetArchiveName(), owner.Name(), file->FileName,
                     QString::number(header.UncompressedSize),
                     QString::number(file->UncompressedSize)});
            }
        }
    } catch (const ETrvlCompress &e) {
        throw IEInstall(QStringLiteral("The archive %s fetched for %s cannot be read: %s"),
                        {owner.NetArchiveName(), owner.Name(), QString::fromLocal8Bit(e.what())});
    }
}

} // namespace

void TCustomInstall::DownloadNetworkArchives()
{
    if (FDistributeType == dtTraditional)
        return;
    // The list keeps the order in which owners first appear, which the hash does not, and each
    // owner's archive is fetched once for all its files. The loop below finishes its checks on
    // every file before any download starts.
    QList<TFileRelated *> owners;
    QHash<TFileRelated *, QList<TCustomInstallFile *>> filesOf;
    for (TCustomInstallFile *file : InstallFiles()) {
        if (!file->IsNetworkFile() || !WillBeWalked(file))
            continue;
        if (!file->InformationRead) {
            throw IEInstall(QStringLiteral("The remote list of files has no record of %s"),
                            {file->Name()});
        }
        TFileRelated *owner = file->NetArchiveOwner();
        if (!owner) {
            throw IEFileRelated(QStringLiteral("%s has no container whose archive holds it"),
                                {file->Name()});
        }
        if (!filesOf.contains(owner))
            owners << owner;
        filesOf[owner] << file;
    }
    for (TFileRelated *owner : std::as_const(owners)) {
        const QString path = owner->DownloadArchive();
        try {
            CheckDownloadedArchive(path, *owner, filesOf.value(owner));
        } catch (...) {
            // A wrong archive is never taken again by a resumed run.
            QFile::remove(path);
            owner->LocalArchive.clear();
            throw;
        }
        // The files learn their archive's path only after it has passed the check.
        for (TCustomInstallFile *file : filesOf.value(owner))
            file->LocalArchive = path;
    }
}

void TCustomInstall::ProcessPass(int classId, const QString &status)
{
    bool shown = false;
    // Clears the status line also when an object raises, but only if this pass has shown one.
    struct Clear
    {
        TCustomInstall *self;
        bool &shown;
        ~Clear()
        {
            if (shown)
                self->ClearStatus();
        }
    } clear{this, shown};
    // The loop walks a copy and asks again whether each object is still listed, because the work
    // of one object may remove others.
    const QList<TInstallContainer *> objects = InstallObjects();
    for (TInstallContainer *object : objects) {
        if (!InstallObjects().contains(object) || object == this || object->ClassID() != classId)
            continue;
        // The text appears with the first object of the class, so a pass without objects shows
        // nothing.
        if (!shown && !status.trimmed().isEmpty()) {
            ShowStatus(status);
            shown = true;
        }
        object->Process();
    }
}

void TCustomInstall::Process()
{
    // The marks of an earlier run are reset first, so objects that were already processed are
    // installed again.
    FAborted = false;
    State().RunStartTime = DateTimeValue(QDateTime::currentDateTime());
    State().OutsideRun = false;
    FUnfinishedCount = 0;
    FPendingRemovals.clear();
    for (TInstallContainer *object : InstallObjects())
        object->Processed = false;
    FRunning = true;
    // Ends the inside-a-run state on every return and exception.
    struct Outside
    {
        ~Outside() { State().OutsideRun = true; }
    } outside;

    if (UseLoadingProgram && !FSwitches.Has('s')) {
        throw IEInstall(QStringLiteral(
            "The path of the loading program was not passed correctly. If you are running your "
            "install project in the IDE, then you need to add two command line parameters. In "
            "Run | Parameters | \"Run Parameters\", type in: -d \"-sBUILDPATH\" where BUILDPATH is "
            "the path into which you built the distributables. Example: -d \"-sC:\\My Build\"."));
    }
    State().RunRecordKey = OpenRunRecord(true);
    // Entries left by an earlier run of the same setup program would be carried out after this
    // run's restart, so they are deleted before new ones can be added.
    ClearUnfinished();
    if (FSwitches.Has('e'))
        ReadTrailerOffset();
    ReadArchiveInfo();
    if (OnAfterInitialized)
        OnAfterInitialized(this);
    for (const int code : {ncode::BeforeWizard1, ncode::BeforeWizard2, ncode::BeforeWizard3,
                           ncode::BeforeWizard4, ncode::BeforeWizard5, ncode::BeforeWizard6})
        Broadcast(code);
    Broadcast(ncode::ShowWizard);
    // Nothing has been fetched or installed at this point, so an abort during the wizard can
    // simply return.
    if (FAborted)
        return;

    DownloadNetworkArchives();
    try {
        TFileContainer::Process();
        // Plug-in servers that failed to register during the walk have one more try.
        RegisterDeferredActiveX();
        // Each entry is one sweep over all install objects, so the objects of one class are
        // finished before those of the next begin, whatever their order in the script. Link groups
        // therefore come before the links.
        static const std::pair<int, const char *> passes[] = {
            {2750, "Installing ODBC drivers..."},
            {2875, "Installing ODBC sources..."},
            {3000, "Installing Borland Database Engine aliases..."},
            {ClassIdLinkGroup, "Installing shell links..."},
            {ClassIdLink, "Installing shell links..."},
            {4000, "Installing INI files..."},
            {ClassIdRegistryItem, "Installing registry keys..."},
            {8700, ""}};
        for (const auto &[id, text] : passes)
            ProcessPass(id, QString::fromLatin1(text));
    } catch (...) {
        // The event is raised on both ways out. The bare throw keeps the exception's type, by
        // which HandleInstallException tells a user's abort from an error.
        if (OnAfterInstallObjects)
            OnAfterInstallObjects(this, SharedArchive().Abort);
        throw;
    }
    if (OnAfterInstallObjects)
        OnAfterInstallObjects(this, SharedArchive().Abort);

    if (FUnfinishedCount > 0 || Reboot)
        RegisterRestart();
    // The wish is remembered because OnBeforeReboot may take Reboot back. The program then ends
    // without a restart and without the endings, as the remaining work still waits for one.
    const bool restartAsked = Reboot;
    if (restartAsked)
        Broadcast(ncode::RestartNeeded);
    if (Reboot && OnBeforeReboot)
        OnBeforeReboot(this, Reboot);
    if (Reboot) {
        SaveLanguage();
        RestartWindows();
        InstallHost().Terminate();
    }
    if (restartAsked) {
        // The run record stays for the run that the restart resumes.
        InstallHost().Terminate();
        return;
    }
    RunEndings(false);
}

// The common end of Process and Finish. FRunning stays true until the last step, so an exception
// raised here is still handled as a failed install.
void TCustomInstall::RunEndings(bool)
{
    NotifyGoodInstall();
    Cleanup();
    DeleteRunRecord();
    if (RunAutomatic)
        Shutdown();
    RunFilesAfterInstall();
    FRunning = false;
}

void TCustomInstall::Finish()
{
    // Set first, so that an error in any later step gets the endings of a failed install and not
    // just a box.
    FRunning = true;
    State().RunRecordKey = OpenRunRecord(false);
    // The entries go before the work starts, so a resumed run that fails is not started again at
    // the next login.
    RemoveOwnRestartEntries();
    LoadLanguage();
    // The items are held in memory before their key is deleted, and the loop works from that copy.
    const QStringList items = ReadUnfinished();
    ClearUnfinished();
    for (const QString &item : items) {
        // The kind follows the last ';': a file's path may hold the separator itself.
        const qsizetype split = item.lastIndexOf(u';');
        // With /opt/a;b.so;1 the name is /opt/a;b.so and the kind is 1.
        const QString name = item.left(split);
        bool isNumber = false;
        const int kind = item.mid(split + 1).trimmed().toInt(&isNumber);
        if (!isNumber) {
            throw IEInstall(QStringLiteral("There is an invalid entry for the unfinished install "
                                           "list %s"),
                            {item});
        }
        // Kind 1 is a file to delete; any number other than 0 and 1 is passed over.
        if (kind == 1) {
            QFile::remove(name);
        } else if (kind == 0) {
            const QList<TInstallContainer *> objects = InstallObjects();
            for (TInstallContainer *object : objects) {
                if (InstallObjects().contains(object) &&
                    object->Name().compare(name, Qt::CaseInsensitive) == 0)
                    object->Finish();
            }
        }
    }
    RunEndings(false);
}

void TCustomInstall::NotifyGoodInstall()
{
    if (OnBeforeNotifyGoodInstall)
        OnBeforeNotifyGoodInstall(this);
    Broadcast(ncode::GoodInstall);
    Broadcast(ncode::GoodInstallPage);
    if (OnAfterNotifyGoodInstall)
        OnAfterNotifyGoodInstall(this);
}

void TCustomInstall::NotifyBadInstall()
{
    if (OnBeforeNotifyBadInstall)
        OnBeforeNotifyBadInstall(this);
    Broadcast(ncode::BadInstall);
    Broadcast(ncode::BadInstallPage);
    if (OnAfterNotifyBadInstall)
        OnAfterNotifyBadInstall(this);
}

// Answers true when the program stays: OnBeforeShutdown has set quit to false, and the host was
// not asked to end.
bool TCustomInstall::Shutdown()
{
    bool quit = true;
    if (OnBeforeShutdown)
        OnBeforeShutdown(this, quit);
    if (quit)
        InstallHost().Terminate();
    return !quit;
}

void TCustomInstall::HandleInstallException(const std::exception &e)
{
    IInstallHost &host = InstallHost();
    // Outside a run there is nothing to end, so the error is only shown.
    if (!FRunning) {
        host.ShowException(ExceptionMessage(e));
        return;
    }
    // The flags change before the endings, so an error raised inside them does not count as
    // another failed run.
    FRunning = false;
    FAborted = true;
    try {
        // A user's abort shows no box and deletes the run record. Any other error is shown and
        // leaves the record in place, along with the files that Cleanup would remove.
        if (dynamic_cast<const EAIUserAbort *>(&e)) {
            NotifyBadInstall();
            Cleanup();
            DeleteRunRecord();
            if (RunAutomatic)
                Shutdown();
        } else {
            NotifyBadInstall();
            host.ShowException(ExceptionMessage(e));
            Shutdown();
        }
    } catch (const std::exception &inner) {
        // An exception from the endings is logged and goes no further, because the callers are
        // already inside a catch of their own.
        qCWarning(lcEngine) << "the end of a failed install failed too:" << ExceptionMessage(inner);
        if (RunAutomatic)
            host.Terminate();
    }
}

// ---- restart ----

QStringList TCustomInstall::RestartArguments() const
{
    // For the program /tmp/x/setup, the source folder /media/cd and -esetup.exe the result is
    // /tmp/x/setup, -r, -esetup.exe, -s/media/cd. Carrying -c over leaves the clean-up to the
    // resumed run.
    const QString distribution = DistributionFile();
    QStringList args{ProgramFile(), QStringLiteral("-r")};
    if (FSwitches.Has('e'))
        args << QStringLiteral("-e") + NameOf(distribution);
    args << QStringLiteral("-s") + FolderOf(distribution);
    if (FSwitches.Has('c'))
        args << QStringLiteral("-c");
    return args;
}

// The text also serves as an identity: RemoveOwnRestartEntries compares it whole, so the first run
// and the resumed one have to build it in the same way.
QString TCustomInstall::RestartCommand() const
{
    const QStringList args = RestartArguments();
    QStringList parts;
    for (const QString &arg : args)
        parts << (arg == QLatin1String("-r") || arg == QLatin1String("-c") ? arg
                                                                           : u'"' + arg + u'"');
    return parts.join(u' ');
}

void TCustomInstall::RegisterRestart()
{
    const QString command = RestartCommand();
    RegKey runOnce(Hive::LocalMachine, RunOnceKey, RegKey::Create);
    // Another install may be waiting for the same restart, so its value is not overwritten: after
    // TarvinelUnfinished comes TarvinelUnfinished1, then TarvinelUnfinished2.
    QString name = RunOnceName;
    for (int n = 1; runOnce.valueExists(name); ++n)
        name = RunOnceName + QString::number(n);
    const QString entry = AutostartFolder() + u'/' + name + QStringLiteral(".desktop");
    // The desktop starts the entry at the next login; the resumed run removes it.
    const QByteArray desktop =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=Finish the installation\n"
                       "Exec=%1\nNoDisplay=true\nX-Nodewarden-RunOnce=%2\n")
            .arg(DesktopExec(RestartArguments()), name)
            .toUtf8();
    QSaveFile file(entry);
    const bool written = runOnce.writeString(name, command) && QDir().mkpath(AutostartFolder()) &&
                         file.open(QIODevice::WriteOnly) && file.write(desktop) == desktop.size() &&
                         file.commit();
    if (!written) {
        // When a later step fails the RunOnce value is taken back, and QSaveFile leaves no entry
        // without its commit, so no half registration remains.
        runOnce.deleteValue(name);
        throw IEInstall(QStringLiteral("Cannot register the install to be run on reboot in the "
                                       "RunOnce key in the registry"));
    }
}

void TCustomInstall::RemoveOwnRestartEntries()
{
    RegKey runOnce(Hive::LocalMachine, RunOnceKey);
    if (!runOnce.exists())
        return;
    const QString command = RestartCommand();
    for (const QString &name : runOnce.valueNames()) {
        // The prefix alone would also match entries of other installs; only those with this run's
        // exact command are removed.
        if (!name.startsWith(RunOnceName, Qt::CaseInsensitive) ||
            runOnce.readString(name) != command)
            continue;
        runOnce.deleteValue(name);
        QFile::remove(AutostartFolder() + u'/' + name + QStringLiteral(".desktop"));
    }
}

void TCustomInstall::RestartWindows()
{
    // When the system cannot be restarted from here, the user has to do it: OnFailedReboot takes
    // over the telling if it is set.
    if (PlatformClass() == PlatformNT && InstallHost().RestartSystem())
        return;
    if (OnFailedReboot)
        OnFailedReboot(this);
    else
        InstallHost().ShowMessage(
            TranslateExceptionText(QStringLiteral("Could not reboot windows. Please manually "
                                                  "reboot windows.")));
}

// ---- the end ----

void TCustomInstall::Cleanup()
{
    // Files are removed only for a program started through the loader with -c, and not in a debug
    // run, where the folder is the developer's own.
    if (!UseLoadingProgram || FSwitches.Has('d') || !FSwitches.Has('c'))
        return;
    bool proceed = true;
    if (OnBeforeCleanup)
        OnBeforeCleanup(this, proceed);
    if (!proceed)
        return;
    const QString folder = FolderOf(ProgramFile());
    for (const QString &line : std::as_const(FPresetupFiles)) {
        // The presetup files lie beside the setup program under their bare names, so the folder in
        // the script's line is cut off.
        const QString name = NameOf(QString(line).replace(u'\\', u'/'));
        if (!name.isEmpty())
            QFile::remove(folder + u'/' + name);
    }
    if (InstallHost().RunsAsLibrary())
        return;
    // The loader's folder goes when the program ends. Only a folder inside the temporary
    // folder is the loader's: a -c given to a setup program anywhere else removes nothing.
    const QString temp = QDir(QDir::tempPath()).canonicalPath();
    const QString canonical = QDir(folder).canonicalPath();
    // Canonical paths have links resolved, so real folders are compared, and a missing folder
    // gives an empty text. The added '/' keeps /tmp2/x from counting as inside /tmp and the
    // temporary folder itself from being removed.
    if (temp.isEmpty() || canonical.isEmpty() || !canonical.startsWith(temp + u'/')) {
        qCWarning(lcEngine) << "not removing" << folder << "outside the temporary folder";
        return;
    }
    FPendingRemovals = {ProgramFile(), canonical};
}

void TCustomInstall::RemovePending()
{
    for (const QString &path : std::as_const(FPendingRemovals)) {
        std::error_code error;
        // This form reports through error and does not raise for a file it cannot remove, which
        // matters because the destructor calls it.
        std::filesystem::remove_all(std::filesystem::path(path.toStdString()), error);
        if (error)
            qCWarning(lcEngine) << "could not remove" << path << error.message().c_str();
    }
    FPendingRemovals.clear();
}

void TCustomInstall::RunFilesAfterInstall()
{
    const QList<TCustomInstallFile *> files = InstallFiles();
    for (TCustomInstallFile *file : files) {
        // The file is looked up again because a handler called for an earlier one may have removed
        // it from the list.
        if (!InstallFiles().contains(file) || !file->RunAfterInstall)
            continue;
        bool run = true;
        if (OnBeforeRunFile)
            OnBeforeRunFile(this, file, run);
        // The install has already succeeded, so a program that does not start is logged and the
        // next one gets its turn.
        if (run && !InstallHost().StartProgram(file->DestinationPath(), {}, true))
            qCInfo(lcEngine) << "could not start" << file->DestinationPath();
    }
}

} // namespace setup

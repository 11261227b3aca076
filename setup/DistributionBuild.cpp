// The build of a distribution and its copy onto removable disks.
#include "setup/DistributionBuild.h"

#include "setup/InstallFile.h"
#include "setup/InstallHost.h"
#include "setup/Kit.h"
#include "setup/KitExceptions.h"
#include "setup/PathSpecifier.h"
#include "setup/SelfExtractor.h"
#include "setup/SetupArchive.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>

namespace setup {

namespace {

// CopyRange moves at most this many bytes between two calls of ProcessMessages, so the host gets
// its turn during a long copy. A range of 20000 bytes goes over in pieces of 8192, 8192 and 3616.
constexpr qint64 FloppyBlock = 8192;

QString Message(const std::exception &e)
{
    if (const auto *kit = dynamic_cast<const nw::Exception *>(&e))
        return kit->Message();
    return QString::fromLocal8Bit(e.what());
}

QString FolderOfFile(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// Adds one file (the setup program or a presetup file) to setup.1.
void AddToSetupArchive(const QString &file, const QString &archive, TlzhAddCommand command)
{
    TInstallFile entry(nullptr);
    entry.FileName = QFileInfo(file).fileName();
    entry.IncludeFromDir = FolderOfFile(file);
    entry.AddToArchive = command;
    entry.SetArchiveFileType(nullptr);
    entry.SetArchiveFile(archive);
    entry.Compress();
}

// Copies the bytes [first, first + count) of in to a new file at target; false on a short
// read or write.
bool CopyRange(QFile &in, qint64 first, qint64 count, const QString &target)
{
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || !in.seek(first))
        return false;
    qint64 done = 0;
    while (done < count) {
        // The read is cut to what remains, so bytes that follow the range, such as the next
        // archive, are not copied. An empty block before count is reached means that the source
        // ended early, and that is a failure.
        const QByteArray block = in.read(std::min(FloppyBlock, count - done));
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
        done += block.size();
        InstallHost().ProcessMessages();
    }
    // flush hands the buffered rest to the system while the result can still be reported; left to
    // the destructor, a full disk would go unnoticed.
    return out.flush();
}

} // namespace

QString ReadBuildInfo(const QString &folder)
{
    QFile info(QDir(folder).filePath(QStringLiteral("BUILD.INF")));
    if (!info.exists() || !info.open(QIODevice::ReadOnly | QIODevice::Text)) {
        throw IEInstall(QStringLiteral("Need to have a BUILD.INF file in this directory with the "
                                       "first line specifying the build directory"));
    }
    // readLine answers an empty array for a file without lines, so that case and a blank first
    // line are both caught by the test below. Trimming also takes off the line end.
    const QString first = QString::fromUtf8(info.readLine()).trimmed();
    // A first line that is blank names no folder: the build would go into the current one.
    if (first.isEmpty()) {
        throw IEInstall(QStringLiteral("Must be 1 line in BUILD.INF. This line should specify "
                                       "the build directory"));
    }
    return first;
}

// All kinds share coContainerArchive and coIncludeAll. The web kind adds coForceFilesNet, the
// traditional kind adds coForceNetFilesLocal, and dtTraditionalNet adds neither; a value that
// matches no case gets the traditional set.
TCompressOptions CompressOptionsOf(TDistributeType type)
{
    switch (type) {
    case dtWeb:
        return {coContainerArchive, coForceFilesNet, coIncludeAll};
    case dtTraditionalNet:
        return {coContainerArchive, coIncludeAll};
    case dtTraditional:
        break;
    }
    return {coContainerArchive, coForceNetFilesLocal, coIncludeAll};
}

// Relies on the ArchiveState marks of the last Compress. BuildDistribution sets them all to
// ArchiveStateNone beforehand, so a file compressed by an earlier build in the same process does
// not slip into the list.
std::vector<TFileListRecord> CompressedFileRecords()
{
    std::vector<TFileListRecord> records;
    for (TCustomInstallFile *file : InstallFiles()) {
        if (file->ArchiveState != ArchiveStateCompressed)
            continue;
        // The component name is stored, not the file name, because ReadRemoteFileList looks each
        // record up by Name().
        records.push_back(
            {std::int32_t(file->UncompressedSize), file->Date, file->Name(), file->Version});
    }
    return records;
}

// Takes its folder from the engine's current archive, so it has to run while that still points
// into the build, before the old one is put back. An archive path of /out/files.1 and the remote
// folder "net" give /out/net/filelist.lst.
void WriteFileList(TCustomInstall &engine)
{
    // The list lies beside the network archives, in the location's remote folder.
    const QString folder = FolderOfFile(engine.GetArchivePath()) + u'/' + engine.RemoteFolder();
    // Encoding comes before the file is opened, so a record that does not fit raises while an
    // older list is still untouched. QSaveFile then replaces that list only at commit.
    const QByteArray bytes = EncodeFileList(CompressedFileRecords());
    QSaveFile out(QDir(folder).filePath(QString::fromLatin1(FileListName)));
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) ||
        out.write(bytes) != bytes.size() || !out.commit()) {
        throw IEInstall(QStringLiteral("Cannot write the file list %s"), {out.fileName()});
    }
}

namespace {

void BuildSetupArchive(TCustomInstall &engine, const QString &build, const QString &program)
{
    if (program.trimmed().isEmpty())
        throw IEInstall(QStringLiteral("Cannot create setup file. Executable is blank"));
    if (!QFileInfo::exists(program))
        throw IEInstall(QStringLiteral("TInstall: Cannot find the executable file %s"), {program});
    const QString archive = QDir(build).filePath(QString::fromLatin1(SetupArchiveName));
    AddToSetupArchive(program, archive, AddOverwrite);
    // Presetup lines may be written with backslashes. AddToSetupArchive splits at '/', so
    // tools\a.dll has to become tools/a.dll before its folder and name can be told apart.
    for (const QString &line : engine.PresetupFiles())
        AddToSetupArchive(QString(line).replace(u'\\', u'/'), archive, AddOnlyAdd);
}

void CopyLoader(TCustomInstall &engine, const QString &build, const QString &program)
{
    if (!engine.UseLoadingProgram) {
        const QString target = QDir(build).filePath(QFileInfo(program).fileName());
        // QFile::copy refuses to write over an existing file, so the result of an earlier build
        // has to go first.
        QFile::remove(target);
        if (!QDir().mkpath(build) || !QFile::copy(program, target)) {
            throw IEInstall(
                QStringLiteral("Cannot copy the installation application from %s to %s"),
                {program, target});
        }
        return;
    }
    try {
        BuildSetupArchive(engine, build, program);
    } catch (const EtcDiskFull &) {
        throw IEInstall(QStringLiteral(
            "The disk that you have specified has been determined to be either too full or is "
            "corrupt while trying to copy the SETUP.1 archive file. You should probably clear "
            "all files off of the drive. Minimally, you should leave enough space on the drive "
            "for the SETUP.1 archive file."));
    }
    // The loader is built beside the setup program.
    const QString loader =
        QDir(FolderOfFile(program)).filePath(QString::fromLatin1(LoaderProgramName));
    if (!QFileInfo::exists(loader))
        throw IEInstall(QStringLiteral("The loader program %s was not found"), {loader});
    const QString target = QDir(build).filePath(QString::fromLatin1(SelfExtractorName));
    QFile::remove(target);
    // The copy is made writable because MakeSelfExtractor appends to it later, and QFile::copy
    // carries over the loader's permissions, which may be read-only.
    if (!QFile::copy(loader, target) ||
        !QFile::setPermissions(target, QFile::permissions(loader) | QFileDevice::WriteOwner)) {
        throw IEInstall(QStringLiteral("Cannot copy the loading program from %s to %s"),
                        {loader, target});
    }
}

} // namespace

void BuildDistribution(TCustomInstall &engine, const QString &program, const QString &buildFolder,
                       bool standAlone)
{
    if (standAlone && !engine.UseLoadingProgram) {
        throw IEInstall(QStringLiteral("Cannot build a stand alone executable if the "
                                       "UseLoadingProgram property of the TInstall is set to "
                                       "False"));
    }
    const QDir build(buildFolder);
    if (!QDir().mkpath(buildFolder))
        throw IEInstall(QStringLiteral("Cannot create the build folder %s"), {buildFolder});
    const QString exe = build.filePath(QString::fromLatin1(SelfExtractorName));
    const QString setupArchive = build.filePath(QString::fromLatin1(SetupArchiveName));
    const QString mainArchive = build.filePath(QString::fromLatin1(MainArchiveName));
    const QString trace = build.filePath(QString::fromLatin1(CompressTraceName));
    // Removing the old trace leaves the new file with this build alone, and TTrace puts the former
    // trace path back however the function is left.
    QFile::remove(trace);
    struct TTrace
    {
        QString Old;
        ~TTrace() { SetCompressOrderTracePath(Old); }
    } keepTrace{SetCompressOrderTracePath(trace)};

    CopyLoader(engine, buildFolder, program);
    {
        // Puts the archive settings back at the end of the block, also after an exception. The
        // type is held in a QPointer, so a specifier deleted during the build is restored as null
        // and not as a dangling pointer.
        struct TSaved
        {
            TCustomInstall &Engine;
            QPointer<TCustomPathSpecifier> Type = Engine.ArchiveFileType();
            QString File = Engine.ArchiveFile();
            ~TSaved()
            {
                Engine.SetArchiveFileType(Type);
                Engine.SetArchiveFile(File);
            }
        } saved{engine};
        engine.SetArchiveFileType(nullptr);
        engine.SetArchiveFile(mainArchive);
        for (TCustomInstallFile *file : InstallFiles())
            file->ArchiveState = ArchiveStateNone;
        engine.Compress(CompressOptionsOf(engine.DistributeType()));
        // The list picks its files by the mark that Compress leaves on them, so it can only be
        // written afterwards.
        if (engine.DistributeType() != dtTraditional)
            WriteFileList(engine);
    }
    if (standAlone)
        MakeSelfExtractor(exe, setupArchive, mainArchive);
}

void BuildFromInfoFile(TCustomInstall &engine)
{
    IInstallHost &host = InstallHost();
    try {
        const QString program = engine.ProgramFile();
        BuildDistribution(engine, program, ReadBuildInfo(FolderOfFile(program)), true);
    } catch (const std::exception &e) {
        host.ShowException(Message(e));
    }
    host.Terminate();
}

void TransferToFloppies(TCustomInstall &engine)
{
    IInstallHost &host = InstallHost();
    TTrvlCompress &archive = SharedArchive();
    // The handlers sit on the process-wide archive, so they are taken off on every way out;
    // otherwise later work with SharedArchive() would still ask for disks.
    struct TEnd
    {
        TTrvlCompress &Archive;
        ~TEnd()
        {
            Archive.OnNewDisk = nullptr;
            Archive.OnStatus = nullptr;
        }
    } end{archive};
    try {
        TBusyScope busy;
        const TSetupCommandLine &line = engine.Switches();
        if (!line.Has('e')) {
            throw IEInstall(QStringLiteral("Sorry... You can only transfer this installation to "
                                           "floppies through the self-extracting file. Usage "
                                           "example: setup.exe *TODISK"));
        }
        // The folder given with -f stands for the floppy drive (a removable disk's mount
        // point, or any folder).
        const QString disk = line.Value('f').trimmed();
        if (disk.isEmpty()) {
            throw IEInstall(QStringLiteral("Name the folder of the disk to copy the installation "
                                           "to after -f, for example -f/media/floppy"));
        }
        // The check for -e above makes DistributionFile() name the file given with -e, in the
        // source folder, and not the running program.
        const QString program = engine.DistributionFile();
        const TSelfExtractTrailer trailer = ReadSelfExtractor(program);
        engine.ShowStatus(QStringLiteral("Transferring this installation to floppies. Please "
                                         "wait..."));
        QFile in(program);
        if (!in.open(QIODevice::ReadOnly))
            throw IEInstall(QStringLiteral("Cannot open the file %s"), {program});
        const QDir target(disk);
        const QString exe = target.filePath(QString::fromLatin1(SelfExtractorName));
        // The bytes before SetupFirst are the bare loader. A newly written file has no execute
        // permission, so it is added for owner, group and others.
        if (!QDir().mkpath(disk) || !CopyRange(in, 0, trailer.SetupFirst, exe) ||
            !QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther)) {
            throw IEInstall(QStringLiteral("Cannot create setup.exe in %s. Probably not enough "
                                           "room"),
                            {disk});
        }
        // SetupLast is the index of the last byte, hence the + 1: with SetupFirst 50000 and
        // SetupLast 79999, setup.exe gets bytes 0 to 49999 and setup.1 the next 30000.
        if (!CopyRange(in, trailer.SetupFirst, qint64(trailer.SetupLast) - trailer.SetupFirst + 1,
                       target.filePath(QString::fromLatin1(SetupArchiveName)))) {
            throw IEInstall(QStringLiteral("Cannot create setup.1 in %s. Probably not enough "
                                           "room"),
                            {disk});
        }
        engine.ClearStatus();
        if (trailer.FilesFirst > 0) {
            archive.OnNewDisk = [](TTrvlCompress &, int number, std::string &) {
                const QString text =
                    FormatKitText(TranslateExceptionText(QStringLiteral("Please insert disk %d")),
                                  {QString::number(number)});
                if (!AskDiskQuestion(text))
                    throw IEInstall(QStringLiteral("Aborted by user"));
            };
            archive.OnStatus = [](TTrvlCompress &, const TlzhFileStats &) {
                InstallHost().ProcessMessages();
            };
            // The main archive is read in place inside the self-extracting file: FilesFirst is
            // where it begins, so no files.1 has to be unpacked first.
            archive.SetCompressedFile(program.toStdString());
            archive.Offset = trailer.FilesFirst;
            std::string destination = disk.toStdString();
            archive.SplitToDisks(destination, MainArchiveName);
        }
    } catch (const std::exception &e) {
        host.ShowException(Message(e));
    }
    host.Terminate();
}

} // namespace setup

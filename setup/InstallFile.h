#pragma once
// One file of the product, TInstallFile: when its container's walk reaches it, it decides by the
// overwrite rule whether to install, makes room for a target that is in use, extracts itself from
// the setup archive (written beside the target and renamed over it, so a program that runs from
// the old file keeps running and never finds half a file), reports progress upwards, records
// itself in the uninstall log before it counts as done, and registers itself as a help file, as
// a shared library or as a plug-in server. What the system does with a file in use stands behind
// TFileReplacer, so that a test can have a target refuse to go. Main thread only.

#include "setup/InstallTree.h"
#include "setup/VersionResource.h"

#include <QtCore/QString>
#include <functional>

namespace setup {

class TTrvlCompress;

enum TInstallFileType {
    iftNormal,
    iftJustADLL,
    iftApplicationSpecificDLL,
    iftVendorSharedDLL,
    iftSystemWideDLL
};
enum TInstallFileState { ifsNone, ifsCompress, ifsInstall, ifsCopying };

// What the system does with a target that is in use. On Linux a file in use is replaced at once:
// the new copy is written beside it and renamed over it, so the old target never has to go first
// and nothing waits for a restart.
class TFileReplacer
{
public:
    virtual ~TFileReplacer() = default;
    // Makes room for a new copy at target: false when the target is in use and stays.
    virtual bool ClearTarget(const QString &target);
    // Has newCopy replace target (an existing target replaced) at the next start, or at once
    // where the system can; false when it cannot be arranged.
    virtual bool ReplaceAtRestart(const QString &newCopy, const QString &target);
    // The platform class (Kit.h) that decides how an in-use target is worked around.
    virtual int PlatformClass() const;
};

// The installed replacer (the system's own until one is installed), and the setter that answers
// the one it replaces.
TFileReplacer &FileReplacer();
TFileReplacer *SetFileReplacer(TFileReplacer *replacer);

// The question "Please insert disk #%d" with OK and Cancel; true for OK. Until one is installed
// the answer is Cancel. Answers the one it replaces.
using TDiskQuestion = std::function<bool(const QString &text)>;
TDiskQuestion SetDiskQuestion(TDiskQuestion question);
// Asks the installed question (false when none is installed).
bool AskDiskQuestion(const QString &text);

// How many files can have an id of their own in one archive.
inline constexpr int UniqueIDCount = 2000;

class TInstallFile : public TCustomInstallFile
{
public:
    using TInstallFileNotifyEvent = std::function<void(TInstallFile *file)>;
    using TInstallFileStatusEvent =
        std::function<void(TInstallFile *file, int filePercent, int totalPercent)>;
    using TInstallFileNewDiskEvent =
        std::function<void(TInstallFile *file, int disk, QString &folder)>;

    // Takes the first free unique id; raises IECustomInstallFile when all are taken.
    explicit TInstallFile(QObject *owner);
    ~TInstallFile() override;

    TOverwriteType OverwriteMode = owAlways;
    TInstallFileType FileType = iftNormal;
    bool RegisterAsHelp = false;
    bool UpdateDLLCounter = false;
    bool ActiveX = false;
    TInstallFileState State() const { return FState; }

    TInstallFileNotifyEvent OnBeforeInstall, OnAfterInstall, OnBeforeCopy, OnAfterCopy, OnReplacing;
    TInstallFileStatusEvent OnStatus;
    TInstallFileNewDiskEvent OnNewDisk;

    // The id this file was stored with in a script being loaded: the first such call of the
    // process forgets the ids handed out so far; the id is then this file's.
    void LoadUniqueID(int id);

    // Set when this run decided to install the file, and when its target was in use.
    bool WillInstall() const { return FInstall; }
    bool InUse() const { return FInUse; }
    // The path the file has once the install is complete: the target's own name even while the
    // new copy waits under another one for a restart.
    QString FinalPath();
    QString SourcePath() const;
    bool NeedsOwnArchive() const override;

    void InstallContents() override;
    // The resumed run: registers the plug-in server that the in-use target kept from it.
    void Finish() override;
    void WriteUninstallLog(const QString &key) override;
    // A plain file of a selected object that no handler of the script can turn away or rename.
    QString LogAheadPath() override;
    void SetLoggedAhead() override { FLoggedAhead = true; }
    void ReadArchiveInfo() override;
    void ReadSourceInfo() override;
    void CopyFile() override;
    // Adds the source to the archive (overwriting it or appending, as AddToArchive says) under
    // the file's unique id and marks the file compressed in this build; an excluded file is
    // skipped.
    void Compress() override;

    virtual void AbortInstall();
    virtual void ReplaceInUse();
    virtual void RegisterServerDll();
    virtual void RegisterServerExe();
    void RegisterActiveX();
    void AfterFileInstalled();
    void ExtractFromArchive(TTrvlCompress &archive);
    // Adds one to the file's shared-library count.
    bool AddSharedReference();

protected:
    // Writes this file's entry into the log at key; once per run (InstallFile records it before
    // the file counts as installed, the walk asks again afterwards).
    virtual void WriteLogEntry(const QString &key);

private:
    // The new name of an in-use target's copy: DestName's extension replaced by ".N".
    QString FreeInUseName() const;
    void WorkAroundInUse(const QString &target, const QString &newName);
    void NewDisk(TTrvlCompress &archive, int disk, std::string &path);
    void Progress(const struct TlzhFileStats &stats);
    void CheckDestination(const QString &path);

    TInstallFileState FState = ifsNone;
    bool FInstall = false;
    bool FInUse = false;
    bool FLogged = false;
    bool FLoggedAhead = false;
    bool FHasID = false;
    // DestName as the script gave it; DestName itself takes the in-use copy's name for the run.
    QString FFinalName;
};

// The files whose plug-in registration failed during the run; the engine registers each again,
// once, after the walk, and a failure then ends the install.
void RegisterDeferredActiveX();

} // namespace setup

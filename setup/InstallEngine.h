#pragma once
// The install engine TInstall: the root of the install tree and the run of the setup program.
// It reads its command line, keeps a record of each setup program run on this machine in the
// registry store, walks the tree so that every selected object installs itself, runs the
// passes for links and registry items, and ends with a restart that resumes the setup, the
// good-install page, or the bad-install page; then it cleans up after the loading program,
// deletes its run record and starts the files marked to run after the install. The pages are
// reached by the broadcast codes of the tree. One engine per process; main thread only.

#include "setup/InstallTree.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <exception>

namespace setup {

class TTrvlCompress;

enum TDistributeType { dtTraditional, dtWeb, dtTraditionalNet };

struct TInstallInformation
{
    QString CompanyName = QStringLiteral("My Company");
    QString ProductName = QStringLiteral("My product");
    QString Version = QStringLiteral("1.0");
};

// The command line of the setup program: every argument is '-' or '*', a switch letter in
// either case and the switch's value. Letters: b build, f copy onto floppies, d debug run,
// e started by the self-extracting program (value: its file name), r resume after a restart,
// s the distribution's folder (value), c clean up the loader's folder at the end.
class TSetupCommandLine
{
public:
    // Raises IException "Invalid parameter <%s>..." for an argument of fewer than two
    // characters, one that starts with neither '-' nor '*', or '-' with an unknown letter; '*'
    // with an unknown letter is ignored; a switch given twice keeps the last value.
    static TSetupCommandLine Parse(const QStringList &arguments);

    bool Has(char letter) const { return FValues.contains(letter); }
    QString Value(char letter) const { return FValues.value(letter); }
    void Clear() { FValues.clear(); }

private:
    QHash<char, QString> FValues;
};

// The translator's language as the engine saves it before a restart and takes it back after.
class ILanguageSetting
{
public:
    virtual ~ILanguageSetting() = default;
    virtual int TranslateIntoLanguage() const = 0;
    virtual void SetTranslateIntoLanguage(int language) = 0;
};

// Process-wide values of the run.
// The key path of the current run record ("\SOFTWARE\Tarvinel\Install\Install<n>"), empty when
// there is none.
QString RunRecordKey();
// When the install run started (a date-time value, days since 1899-12-30); 0 before.
double RunStartTime();
// False while the install run is active.
bool OutsideRun();
// The archive shared by the files of the main archive; its Abort flag tells a cancelled run.
TTrvlCompress &SharedArchive();
// The folder where the restart entries are written for the desktop to start at the next login
// ($XDG_CONFIG_HOME/autostart unless replaced); answers the one it replaces.
QString SetAutostartFolder(QString folder);

// A date-time value (days since 1899-12-30, time as fraction) of a moment, and back.
double DateTimeValue(const QDateTime &moment);

class TCustomInstall : public TFileContainer
{
public:
    using TEngineEvent = std::function<void(TCustomInstall *install)>;
    using TContinueEvent = std::function<void(TCustomInstall *install, bool &proceed)>;
    using TBeforeRunFileEvent =
        std::function<void(TCustomInstall *install, TCustomInstallFile *file, bool &run)>;

    // Raises IEInstall when an engine exists already.
    explicit TCustomInstall(QObject *owner);
    ~TCustomInstall() override;

    // Published properties.
    bool AutoMaximizeWindow() const { return FAutoMaximizeWindow; }
    void SetAutoMaximizeWindow(bool value);
    bool HideMainForm() const { return FHideMainForm; }
    void SetHideMainForm(bool value);
    TDistributeType DistributeType() const { return FDistributeType; }
    // Only while the script is being built; the network kinds need a network location
    // (NetLocation, set first).
    void SetDistributeType(TDistributeType type);
    TInstallInformation Information;
    const QStringList &PresetupFiles() const { return FPresetupFiles; }
    // Lines blank after trimming are dropped.
    void SetPresetupFiles(const QStringList &files);
    bool Reboot = false;
    bool RunAutomatic = true;
    bool UseLoadingProgram = true;
    ILanguageSetting *Translator = nullptr;

    // Published events, in the order the run fires them.
    TEngineEvent OnBeforeReadArchiveInfo, OnAfterReadArchiveInfo, OnAfterInitialized;
    TContinueEvent OnBeforeReboot;
    TEngineEvent OnFailedReboot;
    TEngineEvent OnBeforeNotifyGoodInstall, OnAfterNotifyGoodInstall;
    TEngineEvent OnBeforeNotifyBadInstall, OnAfterNotifyBadInstall;
    TContinueEvent OnBeforeCleanup, OnBeforeShutdown;
    TBeforeRunFileEvent OnBeforeRunFile;
    TContinueEvent OnUserAbort;

    // Run-time state.
    const TSetupCommandLine &Switches() const { return FSwitches; }
    const QString &SourceDir() const { return FSourceDir; }
    bool Running() const { return FRunning; }
    bool Aborted() const { return FAborted; }
    int UnfinishedCount() const { return FUnfinishedCount; }
    // The files that the end of the program removes after a clean-up (empty when none).
    const QStringList &PendingRemovals() const { return FPendingRemovals; }

    bool OwnsPathSpecifier() const override { return false; }
    // The script is built: read the command line and the run record, then build, copy, resume
    // or wait for the host window's first activation, as the command line says.
    void Loaded();
    // The host window's activation while the engine waits: starts the run once.
    void StartOnActivate();
    // The install run.
    void Process() override;
    // The run resumed after a restart: finishes what the previous run left.
    void Finish() override;
    // The archive headers, and in a network distribution the remote list of files: each
    // record that names a file gives its size, date and version.
    void ReadArchiveInfo() override;
    // A network distribution: fetches the network archive of every selected network file
    // before anything is installed, and checks that each archive holds each of its files with
    // the size and date that the list of files gave it; a failed, stopped or wrong download
    // raises (the run ends as a bad install with nothing installed).
    void DownloadNetworkArchives();

    virtual void DeleteRunRecord();
    virtual void NotifyBadInstall();
    virtual void NotifyGoodInstall();
    virtual QString OpenRunRecord(bool create);
    virtual void ProcessPass(int classId, const QString &status);
    virtual void ParseCommandLine();
    virtual void RunFilesAfterInstall();
    virtual void RegisterRestart();
    // Every failure that ends a run comes here.
    virtual void HandleInstallException(const std::exception &e);
    virtual void Cleanup();
    // Entries left for the resumed run: "name;kind".
    virtual QStringList ReadUnfinished();
    virtual bool QueryUserAbort();
    virtual void ClearUnfinished();
    // Leaves name for the resumed run: kind 0 makes the object of that name finish, kind 1
    // deletes the file of that name.
    virtual void AddUnfinished(const QString &name, int kind);

    // Answers whether the program goes on.
    bool Shutdown();
    void RestartWindows();
    void LoadLanguage();
    void SaveLanguage();
    void ReadTrailerOffset();
    // The file the user started: the self-extracting program, the loader's distribution file,
    // or this program.
    QString DistributionFile() const;
    QString ProgramFile() const;
    // The restart command as the RunOnce entry holds it, and as an argument vector.
    QString RestartCommand() const;
    QStringList RestartArguments() const;

private:
    void ReadRemoteFileList();
    void RunEndings(bool needsRestartCheck);
    void RemoveOwnRestartEntries();
    void RemovePending();

    bool FAutoMaximizeWindow = true;
    bool FHideMainForm = false;
    TDistributeType FDistributeType = dtTraditional;
    QStringList FPresetupFiles;
    bool FLoading = true;

    TSetupCommandLine FSwitches;
    QString FSourceDir;
    std::function<void()> FRememberedActivate;
    bool FActivateInstalled = false;
    bool FStarted = false;
    bool FRunning = false;
    bool FAborted = false;
    int FUnfinishedCount = 0;
    QStringList FPendingRemovals;
};
using TInstall = TCustomInstall;

} // namespace setup

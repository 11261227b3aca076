#pragma once
// Starting a program or opening a file, optionally waiting for the program to end. What is
// tried in which order lives in TExecFile; how a program starts, how the desktop opens a file
// and how the wait is done is the launcher's, which tests replace. Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace nw {

enum TProcessPriority { pcNormal, pcIdle, pcHigh, pcRealTime };
enum TWaitStyle { wRegular, wSuspend };
// How the started program's window should first appear; a hint the desktop may not take.
enum TExecWindowStyle { wsNorm, wsMinimize, wsMaximize, wsHide, wsMinNoActivate, wsShowNoActivate };

struct TExecStart
{
    QString Program; // one path, blanks and all
    QStringList Arguments;
    QString Folder; // the folder it starts in; empty: the caller's
    TProcessPriority Priority = pcNormal;
    TExecWindowStyle WindowStyle = wsNorm;
};

class TExecLauncher
{
public:
    virtual ~TExecLauncher() = default;
    // Starts the program as a process of its own; false with a system error code when it
    // cannot. The launcher keeps what it needs to wait for the last program it started.
    virtual bool Start(const TExecStart &Start, std::uint32_t &Error) = 0;
    // Opens Target with the desktop's default application; false with an error code.
    virtual bool Open(const QString &Target, const QStringList &Arguments, const QString &Folder,
                      std::uint32_t &Error) = 0;
    // Waits for the last started program. wSuspend blocks; wRegular keeps the program's events
    // served and also ends when the application is told to quit meanwhile, so that the quit
    // goes on through the main window's own shutdown.
    virtual void WaitForEnd(TWaitStyle Style) = 0;
};

// Starts programs as detached processes (so that they outlive the console) and hands files to
// Opener, the desktop's way of opening a file; without an opener nothing opens.
class TProcessLauncher : public TExecLauncher
{
public:
    using TOpener = std::function<bool(const QString &Target, const QString &Folder)>;
    explicit TProcessLauncher(TOpener Opener = {});

    bool Start(const TExecStart &Start, std::uint32_t &Error) override;
    bool Open(const QString &Target, const QStringList &Arguments, const QString &Folder,
              std::uint32_t &Error) override;
    void WaitForEnd(TWaitStyle Style) override;
    // The process id of the last start; 0 before one.
    std::int64_t ProcessId() const { return FProcessId; }

private:
    bool Running() const;

    TOpener FOpener;
    std::int64_t FProcessId = 0;
};

class TExecFile
{
public:
    explicit TExecFile(std::shared_ptr<TExecLauncher> Launcher);

    // Whether the program was started or the file opened. A start that fails both ways sets
    // LastError and calls OnFail; nothing is raised.
    bool Execute();

    bool Associate = false; // open CommandLine with its application, never wait
    QString CommandLine;    // the program or file, one path
    QString Parameters;     // split as a shell would, quotes keeping blanks
    TProcessPriority Priority = pcNormal;
    bool Wait = false;
    TWaitStyle WaitStyle = wRegular;
    TExecWindowStyle WindowStyle = wsNorm;
    std::function<void()> OnFail;

    std::uint32_t LastError() const { return FLastError; }
    // The system's text of LastError.
    QString LastErrorText() const;
    bool Waiting() const { return FWaiting; }
    TExecLauncher &Launcher() const { return *FLauncher; }

private:
    std::shared_ptr<TExecLauncher> FLauncher;
    std::uint32_t FLastError = 0;
    bool FWaiting = false;
};

} // namespace nw

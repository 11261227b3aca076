#pragma once
// What the install engine needs of the program around it: the application (its message loop,
// its boxes, its end), the host window the engine starts from, starting other programs and
// restarting the machine. The setup program installs a host for its lifetime; tests install a
// recording one. Main thread only.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace setup {

class IInstallHost
{
public:
    virtual ~IInstallHost() = default;

    // The program's own path and its arguments (the program's name left out).
    virtual QString ProgramFile() const = 0;
    virtual QStringList Arguments() const = 0;
    // The setup runs inside another program rather than as its own.
    virtual bool RunsAsLibrary() const { return false; }

    // Nested: the wait cursor shows until every busy(true) has had its busy(false).
    virtual void SetBusy(bool busy) = 0;
    // Lets the windows paint and their buttons react during long work.
    virtual void ProcessMessages() = 0;
    // Ends the message loop; the caller goes on and returns.
    virtual void Terminate() = 0;
    // The application's box for an exception that ended an operation.
    virtual void ShowException(const QString &message) = 0;
    virtual void ShowMessage(const QString &text) = 0;

    // Starts program with arguments (never through a shell); false when it could not start.
    virtual bool StartProgram(const QString &program, const QStringList &arguments, bool shown) = 0;
    // Asks the system to restart; false when it refused.
    virtual bool RestartSystem() = 0;

    // The window the engine starts from; without one the engine cannot start by itself.
    virtual bool HasHostForm() const = 0;
    virtual void MaximizeHostForm() = 0;
    // Moves the host window out of sight (left and top at minus twice its size).
    virtual void MoveHostFormOffScreen() = 0;
    // Puts handler in place of the host window's activation handler, answering the one it
    // had (empty: none).
    virtual std::function<void()> SwapActivateHandler(std::function<void()> handler) = 0;
};

// The installed host (a plain application host with no window until one is installed), and
// the setter that answers the one it replaces.
IInstallHost &InstallHost();
IInstallHost *SetInstallHost(IInstallHost *host);

// A host over a QCoreApplication without a window: boxes go to the log, programs start
// detached, a restart asks the service manager.
class TCoreInstallHost : public IInstallHost
{
public:
    QString ProgramFile() const override;
    QStringList Arguments() const override;
    void SetBusy(bool) override {}
    void ProcessMessages() override;
    void Terminate() override;
    void ShowException(const QString &message) override;
    void ShowMessage(const QString &text) override;
    bool StartProgram(const QString &program, const QStringList &arguments, bool shown) override;
    bool RestartSystem() override;
    bool HasHostForm() const override { return false; }
    void MaximizeHostForm() override {}
    void MoveHostFormOffScreen() override {}
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override;

private:
    std::function<void()> FActivate;
};

// The wait cursor for a scope.
class TBusyScope
{
public:
    TBusyScope() { InstallHost().SetBusy(true); }
    ~TBusyScope() { InstallHost().SetBusy(false); }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;
};

} // namespace setup

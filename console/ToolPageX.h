#pragma once
// The console's side of one tool-page control: it loads the plug-in library, checks that it is a
// tool-page plug-in of the console's interface version, lends it the console's services, creates
// the control of a class id inside a parent widget, listens to its events and wraps the calls the
// console makes. A failed result raises EToolPageError with the plug-in's text; whatever a
// plug-in lets escape from a call is caught at the call, so that it never unwinds through the
// console, and raised as an EToolPageError in its place. Main thread only.

#include "nw/uNWError.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <cstdint>
#include <exception>
#include <functional>

class QPluginLoader;
class QWidget;

namespace console {

// A tool page failed: a library that cannot be used, or a failed result of the control.
class EToolPageError : public nw::Exception
{
public:
    explicit EToolPageError(const QString &Message, std::int32_t Code = -1)
        : nw::Exception(Message), FCode(Code)
    {
    }
    std::int32_t Code() const noexcept { return FCode; }

private:
    std::int32_t FCode;
};

class TToolPageX final : private toolpage::IToolEvents
{
public:
    // Loads LibraryPath and creates the control of ClassIdText in Parent. Raises EToolPageError
    // with the reason: "Can't load component <path>" and the loader's reason for a library that
    // cannot be loaded, "Can't find proc <entry> in component module" for one that is no
    // tool-page plug-in, a library built against another interface version with both versions,
    // or the plug-in's own text for a failed Initialize or CreateToolPage.
    TToolPageX(const QString &ClassIdText, const QString &LibraryPath, QWidget *Parent);
    // Frees the control: its event sink is disconnected first. What fails meanwhile is lost;
    // Close reports it.
    ~TToolPageX() override;
    TToolPageX(const TToolPageX &) = delete;
    TToolPageX &operator=(const TToolPageX &) = delete;

    // Disconnects the sink and frees the control; raises EToolPageError when the plug-in failed
    // meanwhile (the control is gone all the same). Nothing after the first call.
    void Close();

    // The control's widget; null once it is closed.
    QWidget *Widget() const { return FWidget; }
    // The control, for what the console does not wrap.
    toolpage::IToolPage *Page() const { return FPage; }
    const QString &LibraryPath() const { return FLibraryPath; }

    // Each calls the control and raises EToolPageError for a failed result.
    void SetCurrRef(std::uint32_t ConnRef);
    void Refresh(bool Timed);
    std::uint8_t isPrintAvail();
    void PrintClick();
    void Deactivate();

    // The control's events. An exception a handler raises is handed to OnError and does not
    // reach the plug-in.
    std::function<void()> OnGetCurrRef;
    std::function<void(int Context)> OnShowHelp;
    std::function<void(std::exception_ptr)> OnError;

private:
    void GetCurrRef() override;
    void ShowHelp(std::int32_t Context) override;
    // Runs a call of the control: a failed result, or what escaped the plug-in, raised.
    template <typename F> void Call(F &&Operation);

    QString FLibraryPath;
    toolpage::IToolPage *FPage = nullptr;
    QPointer<QWidget> FWidget;
};

// The services the console lends every plug-in: its client, its message boxes and help, each
// reached at the time of the call.
toolpage::TToolHostServices HostServices(const QString &LibraryPath);

} // namespace console

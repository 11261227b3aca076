#pragma once
// What the console's connection and open-file pages ask of the main window, and what the main
// window asks of them beyond the operations of every page. A page holds no connection and no
// option: it asks the host at each use. Main thread only.

#include "console/Options.h"
#include "nw/widgets/FBaseForm.h"
#include "nwclient/Types.h"

#include <QtCore/QString>
#include <exception>
#include <functional>

namespace nw {
class TNWConnRefBox;
}

namespace console {

class TSendMsgBox;

struct TServerPageHost
{
    // The current server; 0 for none.
    std::function<nwc::ConnRef()> CurrentConnRef;
    // The main window's server box, which the connection trees follow; may be null in tests.
    nw::TNWConnRefBox *Connections = nullptr;
    // A fresh console-privilege check of the current server.
    std::function<bool()> HasConsoleRights;
    // The current server is 4.02 or later.
    std::function<bool()> Version402;
    // The main window brings its commands in line (its Clear button follows the page's
    // CanClearSelection).
    std::function<void()> UpdateCommands;
    // Whether the main window's Clear button is visible and enabled.
    std::function<bool()> ClearButtonEnabled;
    // The main window's Message button clicked: it asks the page for its selected target.
    std::function<void()> MessageClick;
    // The send-message box the console made once and reuses.
    std::function<TSendMsgBox *()> SendMsgBox;
    // The console's options as they are now.
    std::function<TOptions()> Options;
    // The application's exception box.
    std::function<void(std::exception_ptr)> ShowException;
    // The main window takes commands (true) or holds them while a page reads the server.
    std::function<void(bool)> SetWindowEnabled;
    // The main window's Load/Execute command, on its module sheet.
    std::function<void()> LoadModule;
};

class TServerPage : public nw::TBasePage
{
public:
    explicit TServerPage(TServerPageHost Host, QWidget *Parent = nullptr)
        : nw::TBasePage(Parent), FHost(std::move(Host))
    {
    }

    // The target of the main window's Message button: a node's text and kind (nw::tkUser,
    // tkConnection, tkFile...); an empty text when nothing is selected.
    virtual void GetSelectedTarget(QString &Text, int &Kind) = 0;
    // Whether the main window's Clear button is enabled on this page.
    virtual bool CanClearSelection() = 0;
    // The page's clear command (the Clear button runs it): asks, then clears.
    virtual void ClearSelection() = 0;

    const TServerPageHost &Host() const { return FHost; }

protected:
    nwc::ConnRef CurrentRef() const { return FHost.CurrentConnRef ? FHost.CurrentConnRef() : 0; }

    TServerPageHost FHost;
};

} // namespace console

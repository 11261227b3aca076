#pragma once
// The tool-page contract between the console (the host) and a tool-page plug-in: a Qt plug-in
// library ("<name>.tpx") whose instance object implements IToolPageFactory. The host loads the
// library, hands it its services, asks it for the control of a class id, and then talks to the
// control only through IToolPage; the control talks back only through IToolEvents.
//
// Every method of IToolPage and IToolPageFactory answers a TToolResult: a failure inside a
// plug-in comes back as a failed result carrying its text and never as an exception. Host and
// plug-in each keep their own copy of the library (nw, platform): what the plug-in needs of the
// host's process-wide state (the client, the message boxes, help) it gets in TToolHostServices.
//
// Main thread only, both ways: the host calls on its main thread and the plug-in fires its
// events from within those calls or from its own widgets' handlers.

#include <QtCore/QString>
#include <QtCore/QtPlugin>
#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace nwc {
class Client;
}

namespace toolpage {

// A class id: the 16 bytes of a GUID in memory order (first three groups little-endian).
using TGuid = std::array<std::uint8_t, 16>;

// The result of a contract call, as an HRESULT would carry it: 0 or more is success.
struct TToolResult
{
    std::int32_t Code = 0;
    QString Message; // the failure's text; empty on success

    bool Ok() const { return Code >= 0; }
    static TToolResult Success() { return {}; }
    static TToolResult Failure(const QString &Text, std::int32_t Code = -1)
    {
        return {Code < 0 ? Code : -1, Text};
    }
};

// The failure a factory answers for a class id it does not serve.
constexpr std::int32_t ToolClassNotRegistered = -2;
// A failure that escaped a plug-in as an exception, caught by the side that saw it.
constexpr std::int32_t ToolUnexpectedException = -3;

// The events a control fires (its event sink, held by the host).
class IToolEvents
{
public:
    virtual ~IToolEvents() = default;
    // DISPID 1: the host answers before returning by calling SetCurrRef on the same control.
    virtual void GetCurrRef() = 0;
    // DISPID 2: the host shows its help for Context.
    virtual void ShowHelp(std::int32_t Context) = 0;
};

// A tool-page control. The host owns it: deleting it (virtual destructor) frees the control
// and its widget.
class IToolPage
{
public:
    virtual ~IToolPage() = default;
    // The control's widget, which the host places inside its tool panel.
    virtual QWidget *Widget() = 0;
    // The sink the host connects; nullptr disconnects it.
    virtual void EventSinkChanged(IToolEvents *Sink) = 0;

    // In interface order, DISPIDs 1 to 7.
    virtual TToolResult SetCurrRef(std::uint32_t ConnRef) = 0;
    virtual TToolResult Refresh(bool Timed) = 0;
    virtual TToolResult isPrintAvail(std::uint8_t &Value) = 0;
    virtual TToolResult PrintClick() = 0;
    virtual TToolResult Activate() = 0;
    virtual TToolResult Deactivate() = 0;
    virtual TToolResult ControlFunc(std::int32_t Code) = 0;
};

// What the host lends a plug-in. Each function forwards to the host's current one when called.
struct TToolHostServices
{
    nwc::Client *Client = nullptr;
    // The full path of the plug-in's library as the host loaded it.
    QString LibraryPath;
    // platform::showMessage of the host: kind and buttons as the integers of platform's
    // MessageKind and MessageButtons, the answer as MessageAnswer's.
    std::function<int(int Kind, const QString &Text, int Buttons)> ShowMessage;
    // The caption of the host's boxes (platform::messageCaption).
    QString MessageCaption;
    // platform::showHelp of the host: a help file and a context.
    std::function<void(const QString &HelpFile, int Context)> ShowHelp;
};

// The plug-in library's instance object.
class IToolPageFactory
{
public:
    virtual ~IToolPageFactory() = default;
    // ToolPageInterfaceVersion of the contract the library was built against.
    virtual std::uint32_t InterfaceVersion() const = 0;
    // Called by the host before every CreateToolPage: the plug-in installs the services in its
    // own copy of the library.
    virtual TToolResult Initialize(const TToolHostServices &Host) = 0;
    // The control of ClassId, made as a child of Parent; ToolClassNotRegistered for a class id
    // the library does not serve. On success *Page is the new control, owned by the caller.
    virtual TToolResult CreateToolPage(const TGuid &ClassId, QWidget *Parent, IToolPage **Page) = 0;
};

constexpr std::uint32_t ToolPageInterfaceVersion = 1;

// Keys of the plug-in's metadata (the JSON of Q_PLUGIN_METADATA, read without loading it):
// "Caption" (the tool's caption), "ClassId" (its class id as text), "InterfaceVersion".
inline constexpr const char *MetaCaption = "Caption";
inline constexpr const char *MetaClassId = "ClassId";
inline constexpr const char *MetaInterfaceVersion = "InterfaceVersion";

} // namespace toolpage

// The interface id carries the contract's version: a library built against another version
// is told apart before its instance is used.
#define NW_TOOLPAGE_FACTORY_IID "org.orvek.nodewarden.ToolPageFactory/1"
Q_DECLARE_INTERFACE(toolpage::IToolPageFactory, NW_TOOLPAGE_FACTORY_IID)

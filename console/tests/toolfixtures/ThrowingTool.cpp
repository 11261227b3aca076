// A tool page that lets an exception escape its Refresh, as a page without the frame's guard
// would.
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QObject>
#include <QtWidgets/QWidget>
#include <stdexcept>

namespace {

using toolpage::TToolResult;

// The page is its own widget: Widget returns this, and the QWidget parent passed to the
// constructor owns the page and deletes it.
class TThrowingPage final : public QWidget, public toolpage::IToolPage
{
public:
    explicit TThrowingPage(QWidget *Parent) : QWidget(Parent) {}
    QWidget *Widget() override { return this; }
    void EventSinkChanged(toolpage::IToolEvents *) override {}
    TToolResult SetCurrRef(std::uint32_t) override { return {}; }
    // Throws for either value of the flag. The other calls return a default result, so a failure
    // seen with this page comes from Refresh.
    TToolResult Refresh(bool) override { throw std::runtime_error("the throwing tool's refresh"); }
    TToolResult isPrintAvail(std::uint8_t &Value) override
    {
        Value = 0;
        return {};
    }
    TToolResult PrintClick() override { return {}; }
    TToolResult Activate() override { return {}; }
    TToolResult Deactivate() override { return {}; }
    TToolResult ControlFunc(std::int32_t) override { return {}; }
};

} // namespace

class TThrowingToolPlugin final : public QObject, public toolpage::IToolPageFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "ThrowingTool.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
public:
    std::uint32_t InterfaceVersion() const override { return toolpage::ToolPageInterfaceVersion; }
    TToolResult Initialize(const toolpage::TToolHostServices &) override { return {}; }
    // Page must point to valid storage, since it is written unconditionally. The assignment
    // converts to the second base class, so the stored address differs from that of the QWidget; a
    // caller gets the widget through Widget, not by a cast of the raw address.
    TToolResult CreateToolPage(const toolpage::TGuid &, QWidget *Parent,
                               toolpage::IToolPage **Page) override
    {
        *Page = new TThrowingPage(Parent);
        return {};
    }
};

#include "ThrowingTool.moc"

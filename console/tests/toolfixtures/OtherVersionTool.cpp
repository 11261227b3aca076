// A tool-page library built against the next version of the tool-page interface.
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QObject>

namespace fixture {
// Adds no members, so a plug-in implements the same methods as for the base; the separate type
// exists so that an interface id of its own can be attached to it.
class IToolPageFactory2 : public toolpage::IToolPageFactory
{
};
} // namespace fixture
// Stands outside the namespace because the macro specialises a Qt template at global scope, and
// before the plug-in class because Q_INTERFACES there needs the id.
Q_DECLARE_INTERFACE(fixture::IToolPageFactory2, "org.orvek.nodewarden.ToolPageFactory/2")

class TOtherVersionPlugin final : public QObject, public fixture::IToolPageFactory2
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.orvek.nodewarden.ToolPageFactory/2" FILE "OtherVersionTool.json")
    Q_INTERFACES(fixture::IToolPageFactory2)
public:
    // A literal instead of toolpage::ToolPageInterfaceVersion, so the answer stays 2 whatever the
    // shared header says.
    std::uint32_t InterfaceVersion() const override { return 2; }
    toolpage::TToolResult Initialize(const toolpage::TToolHostServices &) override { return {}; }
    toolpage::TToolResult CreateToolPage(const toolpage::TGuid &, QWidget *,
                                         toolpage::IToolPage **) override
    {
        return toolpage::TToolResult::Failure(QStringLiteral("unreachable"));
    }
};

#include "OtherVersionTool.moc"

// The scheduler plug-in library: its instance object serves the class id of the scheduler's
// tool page.

#include "plugins/scheduler/RiboPage.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QObject>

namespace ribo {

// Placeholder: the page's work.
class TRiboPlugin final : public QObject, public toolpage::IToolPageFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "ribo.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
public:
    std::uint32_t InterfaceVersion() const override { return toolpage::ToolPageInterfaceVersion; }
    toolpage::TToolResult Initialize(const toolpage::TToolHostServices &) override { return {}; }
    toolpage::TToolResult CreateToolPage(const toolpage::TGuid &, QWidget *,
                                         toolpage::IToolPage **) override
    {
        return toolpage::TToolResult::Failure(QStringLiteral("not built yet"),
                                              toolpage::ToolClassNotRegistered);
    }
};

} // namespace ribo

#include "RiboPlugin.moc"

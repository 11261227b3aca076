// A tool-page library that needs a function nothing defines: the loader cannot bind it.
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QObject>

// C linkage leaves the name unmangled, so a loader that reports the unresolved symbol reports it
// exactly as spelled here.
extern "C" void nw_fixture_function_nowhere_defined();

class TMissingSymbolPlugin final : public QObject, public toolpage::IToolPageFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "MissingSymbolTool.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
public:
    std::uint32_t InterfaceVersion() const override { return toolpage::ToolPageInterfaceVersion; }
    toolpage::TToolResult Initialize(const toolpage::TToolHostServices &) override
    {
        // This call is what puts the undefined reference into the library. The declaration alone
        // leaves nothing in the object file, so without the call there would be no symbol for the
        // loader to miss.
        nw_fixture_function_nowhere_defined();
        return {};
    }
    toolpage::TToolResult CreateToolPage(const toolpage::TGuid &, QWidget *,
                                         toolpage::IToolPage **) override
    {
        return toolpage::TToolResult::Failure(QStringLiteral("unreachable"));
    }
};

#include "MissingSymbolTool.moc"

// The scheduler plug-in library: its instance object serves the class id of the scheduler's
// tool page. Nothing it raises leaves the library: every failure is a failed result.

#include "plugins/scheduler/RiboPage.h"
#include "plugins/toolpage/ToolPageFactory.h"

#include <QtCore/QObject>

namespace ribo {

class TRiboPlugin final : public QObject,
                          public toolpage::TToolPageFactory<TRiboPage, toolpage::TPluginKind::Ribo>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "ribo.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
};

} // namespace ribo

#include "RiboPlugin.moc"

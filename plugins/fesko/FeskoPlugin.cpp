// The console extender plug-in library: its instance object serves the class id of the console
// extender's tool page. Nothing it raises leaves the library: every failure is a failed result.

#include "plugins/fesko/FeskoPage.h"
#include "plugins/toolpage/ToolPageFactory.h"

#include <QtCore/QObject>

namespace fesko {

class TFeskoPlugin final
    : public QObject,
      public toolpage::TToolPageFactory<TFeskoPage, toolpage::TPluginKind::Fesko>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "fesko.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
};

} // namespace fesko

#include "FeskoPlugin.moc"

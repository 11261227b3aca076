// The antivirus blocker plug-in library: its instance object serves the class id of the blocker's
// tool page. Nothing it raises leaves the library: every failure is a failed result.

#include "plugins/antivirus/MulaPage.h"
#include "plugins/toolpage/ToolPageFactory.h"

#include <QtCore/QObject>

namespace mula {

class TMulaPlugin final : public QObject,
                          public toolpage::TToolPageFactory<TMulaPage, toolpage::TPluginKind::Mula>
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "mula.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
};

} // namespace mula

#include "MulaPlugin.moc"

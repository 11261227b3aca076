// The antivirus blocker plug-in library: its instance object serves the class id of the blocker's
// tool page. Nothing it raises leaves the library: every failure is a failed result.

#include "plugins/antivirus/MulaPage.h"
#include "plugins/toolpage/ToolGuid.h"
#include "plugins/toolpage/ToolPageFrame.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QFileInfo>
#include <QtCore/QObject>
#include <memory>

namespace mula {

class TMulaPlugin final : public QObject, public toolpage::IToolPageFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "mula.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
public:
    std::uint32_t InterfaceVersion() const override { return toolpage::ToolPageInterfaceVersion; }

    toolpage::TToolResult Initialize(const toolpage::TToolHostServices &Host) override
    {
        try {
            toolpage::InstallHostServices(Host);
            FLibraryPath = Host.LibraryPath;
            return toolpage::TToolResult::Success();
        } catch (...) {
            return Failed();
        }
    }

    toolpage::TToolResult CreateToolPage(const toolpage::TGuid &ClassId, QWidget *Parent,
                                         toolpage::IToolPage **Page) override
    {
        try {
            if (!Page)
                return toolpage::TToolResult::Failure(QStringLiteral("No place for the page"));
            *Page = nullptr;
            const auto served =
                toolpage::TagToGuid(toolpage::PluginConstants(toolpage::TPluginKind::Mula).ClassId);
            if (!served || *served != ClassId)
                return toolpage::TToolResult::Failure(
                    QStringLiteral("Class %1 is not registered").arg(toolpage::GuidToText(ClassId)),
                    toolpage::ToolClassNotRegistered);
            auto page = std::make_unique<TMulaPage>(Parent);
            if (!FLibraryPath.isEmpty())
                page->SetLibraryFolder(QFileInfo(FLibraryPath).absolutePath());
            *Page = page.release();
            return toolpage::TToolResult::Success();
        } catch (...) {
            return Failed();
        }
    }

private:
    static toolpage::TToolResult Failed()
    {
        return toolpage::TToolResult::Failure(toolpage::ExceptionText(std::current_exception()),
                                              toolpage::ToolUnexpectedException);
    }

    QString FLibraryPath;
};

} // namespace mula

#include "MulaPlugin.moc"

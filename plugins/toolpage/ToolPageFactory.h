#pragma once
// What every tool-page plug-in library's instance object does: it takes the host's services,
// and makes its one page for the class id its kind registers. TPage is the page (a
// toolpage::IToolPage widget with SetLibraryFolder, told the folder the library was loaded
// from). Nothing raised leaves the library: every failure is a failed result. A library
// declares its instance as
//
//   class TMyPlugin final : public QObject, public toolpage::TToolPageFactory<TMyPage, Kind>
//   {
//       Q_OBJECT
//       Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "my.json")
//       Q_INTERFACES(toolpage::IToolPageFactory)
//   };

#include "plugins/toolpage/ToolGuid.h"
#include "plugins/toolpage/ToolPageFrame.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QFileInfo>
#include <memory>

namespace toolpage {

template <class TPage, TPluginKind Kind> class TToolPageFactory : public IToolPageFactory
{
public:
    std::uint32_t InterfaceVersion() const override { return ToolPageInterfaceVersion; }

    TToolResult Initialize(const TToolHostServices &Host) override
    {
        try {
            InstallHostServices(Host);
            FLibraryPath = Host.LibraryPath;
            return TToolResult::Success();
        } catch (...) {
            return Failed();
        }
    }

    TToolResult CreateToolPage(const TGuid &ClassId, QWidget *Parent, IToolPage **Page) override
    {
        try {
            if (!Page)
                return TToolResult::Failure(QStringLiteral("No place for the page"));
            *Page = nullptr;
            const auto served = TagToGuid(PluginConstants(Kind).ClassId);
            if (!served || *served != ClassId)
                return TToolResult::Failure(
                    QStringLiteral("Class %1 is not registered").arg(GuidToText(ClassId)),
                    ToolClassNotRegistered);
            auto page = std::make_unique<TPage>(Parent);
            if (!FLibraryPath.isEmpty())
                page->SetLibraryFolder(QFileInfo(FLibraryPath).absolutePath());
            *Page = page.release();
            return TToolResult::Success();
        } catch (...) {
            return Failed();
        }
    }

private:
    static TToolResult Failed()
    {
        return TToolResult::Failure(ExceptionText(std::current_exception()),
                                    ToolUnexpectedException);
    }

    QString FLibraryPath;
};

} // namespace toolpage

#include "plugins/toolpage/ToolPageFrame.h"

// Placeholder: the frame's work.

namespace toolpage {

const TPluginConstants &PluginConstants(TPluginKind)
{
    static const TPluginConstants none;
    return none;
}

bool PassesVersionGate(TPluginKind, int, int)
{
    return false;
}

QString ToolRegistryKey(TPluginKind)
{
    return {};
}

QString GetToolPath(TPluginKind)
{
    return {};
}

TToolPage::TToolPage(TPluginKind Kind, QWidget *Parent) : QWidget(Parent), FKind(Kind)
{
    CtrlSheet = new QWidget(this);
}

TToolPage::~TToolPage() = default;

void TToolPage::EventSinkChanged(IToolEvents *Sink)
{
    FSink = Sink;
}

TToolResult TToolPage::SetCurrRef(std::uint32_t ConnRef)
{
    FConnRef = ConnRef;
    return {};
}

TToolResult TToolPage::Refresh(bool)
{
    return TToolResult::Failure(QStringLiteral("not built yet"));
}

TToolResult TToolPage::isPrintAvail(std::uint8_t &Value)
{
    Value = 0;
    return {};
}

TToolResult TToolPage::PrintClick()
{
    return {};
}

TToolResult TToolPage::Activate()
{
    return {};
}

TToolResult TToolPage::Deactivate()
{
    return {};
}

TToolResult TToolPage::ControlFunc(std::int32_t)
{
    return {};
}

TToolSheet TToolPage::CurrentSheet() const
{
    return TToolSheet::None;
}

nwc::ConnRef TToolPage::GetConnRef()
{
    return FConnRef;
}

bool TToolPage::IsAgentLoaded()
{
    return false;
}

QString TToolPage::AgentSourceFolder()
{
    return FLibraryFolder;
}

void TToolPage::InstallAgent() {}
void TToolPage::LoadAgent() {}
void TToolPage::UnloadAgent() {}
void TToolPage::ShowAbout() {}

QString TToolPage::AgentAboutLine()
{
    return {};
}

void TToolPage::RefreshUntimed() {}
void TToolPage::ShowSheet(TToolSheet) {}

QString ExceptionText(std::exception_ptr)
{
    return {};
}

void InstallHostServices(const TToolHostServices &) {}

} // namespace toolpage

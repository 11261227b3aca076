#include "plugins/scheduler/RiboPage.h"

// Placeholder: the scheduler page's work.

namespace ribo {

TRiboPage::TRiboPage(QWidget *Parent) : toolpage::TToolPage(toolpage::TPluginKind::Ribo, Parent) {}

TRiboPage::~TRiboPage() = default;

bool TRiboPage::RequestReload()
{
    return false;
}

bool TRiboPage::AgentFileChanged()
{
    return false;
}

void TRiboPage::LoadEventList() {}
void TRiboPage::SaveEventList() {}
void TRiboPage::ShowEvents() {}
void TRiboPage::SelectEventByName(const QString &) {}
void TRiboPage::AddEventExecute() {}
void TRiboPage::APropertiesExecute() {}
void TRiboPage::DelEventExecute() {}
void TRiboPage::ALogExecute() {}
void TRiboPage::TimedRefresh() {}
void TRiboPage::LoadPageData() {}
void TRiboPage::UpdateAgentActions() {}

} // namespace ribo

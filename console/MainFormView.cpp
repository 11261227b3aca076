// The main window as its controller sees it: the page host, the install view, the status bar,
// the context display and the state of the commands.

#include "console/BusyAnimator.h"
#include "console/ConsoleImages.h"
#include "console/FConnsPage.h"
#include "console/FInfoPage.h"
#include "console/FOpenFilesPage.h"
#include "console/FServerInfoPage.h"
#include "console/main.h"
#include "console/uInstallNLMForm.h"
#include "filemgr/uAddRight.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uServ.h"
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/FBaseForm.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/NWConnList.h"
#include "nw/widgets/NWConnRefBox.h"
#include "nw/widgets/uMultiConnect.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

namespace console {

nwc::ConnRef TMainForm::GetCurrentConnRef()
{
    if (FController->Destroying())
        return 0;
    return Connections->GetConnRef();
}

QString TMainForm::GetCurrentServerName() const
{
    if (FController->Destroying())
        return {};
    return Connections->currentText();
}

void TMainForm::SelectPage(int Index)
{
    FController->SelectPage(Index);
}

void TMainForm::ShowServerPages()
{
    FController->ShowServerPages();
}

void TMainForm::CheckAgentModules()
{
    FController->CheckAgentModules();
}

void TMainForm::SetPage(int Index, nw::TBasePage *Page)
{
    if (Index < 0 || Index >= PageCount)
        return;
    FPages[std::size_t(Index)] = Page;
    if (Page)
        Page->hide();
    // A page's own menu stands between the server's and the help while the page is docked.
    if (QMenu *menu = Page ? Page->PageMenu() : nullptr) {
        nw::SetMenuGroupIndex(menu, 4);
        nw::TFormExtras &extras = nw::TFormExtras::Of(Page);
        if (!extras.Menu.contains(menu))
            extras.Menu.append(menu);
    }
    UpdateCommandState();
}

nwc::ConnRef TMainForm::CurrentConnRef()
{
    return GetCurrentConnRef();
}

bool TMainForm::PageExists(int Index) const
{
    return Index >= 0 && Index < PageCount && FPages[std::size_t(Index)];
}

int TMainForm::DockPage(int Index)
{
    nw::TBasePage *page = PageExists(Index) ? FPages[std::size_t(Index)].data() : nullptr;
    // The server page's tree follows the rights and the server of the moment it is shown.
    if (auto *server = qobject_cast<TServerInfoForm *>(page))
        server->RebuildTree();
    if (!PagePanel->SetActive(page)) {
        // The page shown refused to go (its edits are not saved).
        for (int i = 0; i < PageCount; ++i)
            if (FPages[std::size_t(i)] && PagePanel->Active() == FPages[std::size_t(i)])
                return i;
        return NoPage;
    }
    PagePanel->setVisible(page != nullptr);
    NoPagePanel->setVisible(page == nullptr);
    if (page)
        ApplySingleExpand(Index);
    return page ? Index : NoPage;
}

void TMainForm::ApplySingleExpand(int Index)
{
    // The connection trees open one node at a time unless the options allow more.
    nw::TNWConnList *tree = nullptr;
    if (auto *conns =
            qobject_cast<TConnsForm *>(PageExists(Index) ? FPages[std::size_t(Index)] : nullptr))
        tree = &conns->ConnectedTree();
    else if (auto *files = qobject_cast<TOpenFilesForm *>(
                 PageExists(Index) ? FPages[std::size_t(Index)] : nullptr))
        tree = &files->Tree();
    if (tree && tree->SingleExpandOnly() != FSingleExpand)
        tree->SetSingleExpandOnly(FSingleExpand);
}

void TMainForm::PageMarked(int Index)
{
    for (int i = 0; i < PageCount; ++i) {
        PageButtons[std::size_t(i)]->setChecked(i == Index);
        PageItems[std::size_t(i)]->setChecked(i == Index);
    }
    if (PageExists(Index))
        FPages[std::size_t(Index)]->setFocus();
}

void TMainForm::PageActivate(int Index)
{
    if (PageExists(Index))
        FPages[std::size_t(Index)]->Activate();
}

void TMainForm::PageRefresh(int Index, bool Timed)
{
    if (PageExists(Index))
        FPages[std::size_t(Index)]->Refresh(Timed);
}

bool TMainForm::PageCanClose(int Index)
{
    return !PageExists(Index) || FPages[std::size_t(Index)]->CanClose();
}

void TMainForm::PageStop(int Index)
{
    if (PageExists(Index))
        FPages[std::size_t(Index)]->Stop();
}

bool TMainForm::WindowShowing() const
{
    return isVisible();
}

void TMainForm::SetWindowEnabled(bool On)
{
    setEnabled(On);
}

void TMainForm::ShowInstallView(bool On)
{
    ClientPanel->setVisible(!On);
    ClientViewer->setVisible(On);
    if (On && ClientViewer->Active() != InstallForm)
        ClientViewer->SetActive(InstallForm);
    // Of the menus only File and Help stay: nothing else has a server to work on meanwhile.
    // The menu bar's buttons follow their items.
    const QList<QAction *> menuItems = MainMenu1->actions();
    for (int i = 1; i + 1 < menuItems.size(); ++i)
        menuItems[i]->setEnabled(!On);
    MainBar->setEnabled(!On);
    NavigationBar->setEnabled(!On);
    APrint->setEnabled(false);
    UpdateCommandState();
}

bool TMainForm::PagesVisible() const
{
    return !ClientPanel->isHidden();
}

void TMainForm::ServerChanged(bool Rights, bool Version402)
{
    const QString server = GetCurrentServerName();
    setWindowTitle(server.isEmpty() ? tr("Orvek Nodewarden")
                                    : tr("Orvek Nodewarden - %1").arg(server));
    const nwc::ConnRef ref = GetCurrentConnRef();
    // The server that went down is back and chosen again: the status line's news of it is old.
    if (ref != 0 && !FWentAway.isEmpty() && server.compare(FWentAway, Qt::CaseInsensitive) == 0) {
        if (statusBar()->currentMessage() == FWentAwayText)
            statusBar()->clearMessage();
        FWentAway.clear();
        FWentAwayText.clear();
    }
    const bool nds = ref != 0 && nw::IsNDSConnection(ref);
    spbContext->setEnabled(nds);
    mm_CTX->setEnabled(nds);

    // What the page area says while no page is open: the server and what it is.
    FNoPageTitle->setText(server.isEmpty() ? tr("No server") : server);
    QStringList facts;
    if (ref != 0) {
        const double version = nw::GetServerVersion(ref);
        if (version > 0)
            facts.append(tr("NetWare %1").arg(version, 0, 'f', 2));
        const QString tree = nw::OemToAnsiStr(nw::GetTreeName(ref));
        facts.append(tree.isEmpty() ? tr("bindery") : tr("NDS tree %1").arg(tree));
        facts.append(Rights ? tr("console operator") : tr("no console rights"));
    }
    FNoPageText->setText(facts.join(QStringLiteral("  \u00b7  ")) + QStringLiteral("\n\n") +
                         tr("The server pages are not available in this version of the "
                            "console."));
    Q_UNUSED(Version402);
    // The charts start again on the new server.
    InfoForm->ResetCharts();
    InfoForm->SetConnection(ref);
    if (auto *server = qobject_cast<TServerInfoForm *>(
            PageExists(pgServerInfo) ? FPages[pgServerInfo].data() : nullptr))
        server->RebuildTree();
}

void TMainForm::ClearStatus()
{
    SetStatusValues(-1, -1, -1);
}

void TMainForm::UpdateUtilization(bool Version402)
{
    // The figures come from the utilization panel's monitor; on a server before 4.02, and
    // without a monitor, they stay empty.
    InfoForm->UpdateValues(GetCurrentConnRef() != 0, Version402);
}

void TMainForm::SetContextEnabled(bool On)
{
    spbContext->setEnabled(On && GetCurrentConnRef() != 0 &&
                           nw::IsNDSConnection(GetCurrentConnRef()));
    mm_CTX->setEnabled(spbContext->isEnabled());
    lbContext->setEnabled(On);
}

void TMainForm::ShowContext()
{
    ShowContext(QString());
}

void TMainForm::ShowContext(const QString &Context)
{
    auto kindOf = [](const QString &Name) {
        std::int32_t error = 0;
        const QByteArray className =
            nw::GetObjectClassName(QByteArray(".") + nw::AnsiToOemStr(Name), &error);
        return error != 0 ? -1 : nw::ObjectKindOfClass(className);
    };
    QString context = Context;
    int kind = 0;
    const nwc::ConnRef ref = GetCurrentConnRef();
    if (!context.isEmpty()) {
        kind = context.compare(QLatin1String("[ROOT]"), Qt::CaseInsensitive) == 0 ? 1
                                                                                  : kindOf(context);
    } else if (ref != 0 && nw::IsNDSConnection(ref)) {
        try {
            QByteArray name;
            nw::GetConnNameContext(ref, name);
            context = nw::OemToAnsiStr(name);
            kind = context.compare(QLatin1String("[ROOT]"), Qt::CaseInsensitive) == 0
                       ? 1
                       : kindOf(context);
        } catch (const std::exception &) {
            kind = -1;
        }
    } else {
        context = QStringLiteral("BINDERY");
        kind = BinderyKind;
    }
    lbContext->setText(context);
    lbContext->setToolTip(context);
    spbContext->setIcon(ObjectImage(kind));
    PlaceContext();
}

void TMainForm::UpdateCommandState()
{
    if (FController->Destroying())
        return;
    const int page = FController->CurrentPage();
    const bool install = FController->InstallViewShown();
    mm_UpdateSpeed->setEnabled(page == pgActiveConns || page == pgOpenFiles || page == pgDiskMan);
    for (int i = 0; i < PageCount; ++i) {
        bool enabled = !install && PageExists(i);
        if (i == pgLoadedNLM)
            enabled = enabled && FController->Version402() && FController->ConsoleRights();
        PageItems[std::size_t(i)]->setEnabled(enabled);
        PageButtons[std::size_t(i)]->setEnabled(enabled);
    }
    ARefresh->setEnabled(!install && page != NoPage);
    UpdateConnectionCommands();
}

void TMainForm::UpdatePrintState()
{
    // Printing comes with the pages' reports; a page that cannot print leaves it off.
    const int page = FController->CurrentPage();
    APrint->setEnabled(!FController->InstallViewShown() && PageExists(page) &&
                       FPages[std::size_t(page)]->CanPrint());
}

void TMainForm::SpeedChosen(TSpeedItem Item)
{
    QAction *items[] = {mm_UpdateLow, mm_UpdateNormal, mm_UpdateFast, mm_UpdateCustom,
                        mm_UpdatePaused};
    items[int(Item)]->setChecked(true);
    mm_UpdateCustom->setText(Item == TSpeedItem::Custom
                                 ? tr("Custom (%1 s)").arg(FController->Speed() / 1000.0)
                                 : tr("Custom"));
}

void TMainForm::SetBusyAnimation(bool Running)
{
    Animator->SetActive(Running);
}

void TMainForm::SaveServerHistory()
{
    FHistory.Add(ConnectTo->currentText());
}

void TMainForm::HidePages()
{
    ClientPanel->hide();
}

void TMainForm::HideBars()
{
    menuWidget()->hide();
    // The object browsers of the NDS drop-down and of the program's add-trustee dialog keep
    // scanner threads for as long as they live, and the close waits for every thread to end.
    delete NDSDropDown;
    NDSDropDown = nullptr;
    delete filemgr::AddRightDlg();
    // So does the utilization panel's server monitor.
    if (InfoForm)
        InfoForm->StopMonitor();
}

void TMainForm::HideWindow()
{
    hide();
}

void TMainForm::Close()
{
    close();
}

} // namespace console

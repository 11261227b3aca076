#include "filemgr/DiskManViewers.h"

#include "filemgr/FFileManPage.h"
#include "filemgr/uEditor.h"
#include "nw/uVol.h"
#include "nw/widgets/NWDisksView.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QTabWidget>

namespace filemgr {

TDiskManViewers::TDiskManViewers(TDiskManForm &Page, QTabWidget &Sheets)
    : QObject(&Page), FPage(Page), FSheets(Sheets)
{
    // Floating, the windows stand over the console's; they go with the page.
    FEditor = new TEditFileForm(&Page);
    FEditor->setWindowFlag(Qt::Window, true);
    FEditor->hide();
    FEditorDock.Form = FEditor;
    FEditorDock.SetDocked = [this](bool On) { FEditor->SetDocked(On); };
    FEditorDock.Caption = tr("Editor");
    connect(FEditor, &TEditFileForm::DockRequested, this, [this] { DockEditor(); });
}

TDiskManViewers::~TDiskManViewers() = default;

bool TDiskManViewers::Docked(const TDockable &Item) const
{
    return FSheets.indexOf(Item.Form) >= 0;
}

void TDiskManViewers::Dock(TDockable &Item)
{
    if (Docked(Item))
        return;
    if (Item.Form->isVisible())
        Item.FloatRect = Item.Form->geometry();
    Item.Form->hide();
    Item.Form->setWindowFlag(Qt::Window, false);
    FSheets.addTab(Item.Form, Item.Form->windowIcon(), Item.Caption);
    Item.SetDocked(true);
    FPage.ShowPropertiesPanel(true);
    FSheets.setCurrentWidget(Item.Form);
    Item.Form->show();
}

void TDiskManViewers::Float(TDockable &Item)
{
    const int index = FSheets.indexOf(Item.Form);
    if (index < 0)
        return;
    QRect bounds = Item.FloatRect;
    if (!bounds.isValid()) {
        // Never floated yet: where the sheet stood, at least a usable size.
        const QPoint at = Item.Form->mapToGlobal(QPoint(0, 0));
        bounds = QRect(at, Item.Form->size().expandedTo(QSize(480, 320)));
    }
    FSheets.removeTab(index);
    Item.Form->setParent(&FPage, Qt::Window);
    Item.SetDocked(false);
    if (const QScreen *screen = QGuiApplication::screenAt(bounds.center()); !screen)
        bounds.moveCenter(FPage.window()->geometry().center());
    Item.Form->setGeometry(bounds);
    Item.Form->show();
    Item.Form->raise();
    Item.Form->activateWindow();
}

void TDiskManViewers::ShowForm(TDockable &Item)
{
    if (Docked(Item)) {
        FPage.ShowPropertiesPanel(true);
        FSheets.setCurrentWidget(Item.Form);
    } else if (Item.Form->isVisible()) {
        Item.Form->raise();
        Item.Form->activateWindow();
    }
}

void TDiskManViewers::Edit(const QByteArray &Path)
{
    const QString unc = nw::VolPathToUNC(FPage.DiskView().ConnRef(), Path);
    if (Docked(FEditorDock))
        FPage.ShowPropertiesPanel(true);
    FEditor->OpenFile(unc);
    ShowForm(FEditorDock);
}

void TDiskManViewers::DockEditor()
{
    Dock(FEditorDock);
}

void TDiskManViewers::FloatEditor()
{
    Float(FEditorDock);
}

bool TDiskManViewers::EditorDocked() const
{
    return Docked(FEditorDock);
}

bool TDiskManViewers::CanClose()
{
    return FEditor->AskSave();
}

} // namespace filemgr

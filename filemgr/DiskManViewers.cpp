/*
 * Keeps one editor and one viewer form for the page and moves each between a floating window and a
 * tab of the property sheets. Both forms go through the same docking code, which works on a small
 * record holding the form, its caption and icon, and its last floating rectangle. Requests to edit
 * or view a volume path are turned into a UNC path, loaded into the form, and then the form is
 * brought forward where it stands. Whether a form is docked is read from the tab widget each time,
 * so no separate flag can disagree with it.
 */
#include "filemgr/DiskManViewers.h"

#include "filemgr/FFileManPage.h"
#include "filemgr/uEditor.h"
#include "filemgr/uViewer.h"
#include "nw/uVol.h"
#include "nw/widgets/NWDisksView.h"

#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QTabWidget>

namespace filemgr {

TDiskManViewers::TDiskManViewers(TDiskManForm &Page, QTabWidget &Sheets)
    : QObject(&Page), FPage(Page), FSheets(Sheets)
{
    // Floating, the windows stand over the console's; they go with the page.
    FEditor = new TEditFileForm(&Page);
    // A widget with a parent would be embedded in it; this flag makes it a top-level window that
    // the page still owns.
    FEditor->setWindowFlag(Qt::Window, true);
    FEditor->hide();
    FEditorDock.Form = FEditor;
    FEditorDock.SetDocked = [this](bool On) { FEditor->SetDocked(On); };
    FEditorDock.Caption = tr("Editor");
    FEditorDock.Icon = QStringLiteral("accessories-text-editor");
    connect(FEditor, &TEditFileForm::DockRequested, this, [this] { DockEditor(); });
    connect(FEditor, &TEditFileForm::UnDockRequested, this, [this] { FloatEditor(); });

    FViewer = new TViewFileForm(&Page);
    FViewer->setWindowFlag(Qt::Window, true);
    FViewer->hide();
    FViewerDock.Form = FViewer;
    FViewerDock.SetDocked = [this](bool On) { FViewer->SetDocked(On); };
    FViewerDock.Caption = tr("Viewer");
    FViewerDock.Icon = QStringLiteral("document-preview");
    connect(FViewer, &TViewFileForm::DockRequested, this, [this] { DockViewer(); });
    connect(FViewer, &TViewFileForm::UnDockRequested, this, [this] { FloatViewer(); });
    // Closing the viewer's window ends the quick view.
    connect(FViewer, &TViewFileForm::Closed, this, [this] {
        // The action is null until SetQuickViewAction is called, so it is tested first.
        if (FQuickView && FQuickView->isChecked())
            FQuickView->setChecked(false);
    });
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
    // Must come before the hiding and the flag change: only a visible window's geometry is a
    // screen position worth going back to. A hidden form keeps the rectangle stored earlier.
    if (Item.Form->isVisible())
        Item.FloatRect = Item.Form->geometry();
    Item.Form->hide();
    Item.Form->setWindowFlag(Qt::Window, false);
    FSheets.addTab(Item.Form, QIcon::fromTheme(Item.Icon), Item.Caption);
    Item.SetDocked(true);
    FPage.ShowPropertiesPanel(true);
    FSheets.setCurrentWidget(Item.Form);
    Item.Form->show();
}

void TDiskManViewers::Float(TDockable &Item, bool Show)
{
    const int index = FSheets.indexOf(Item.Form);
    if (index < 0)
        return;
    QRect bounds = Item.FloatRect;
    // A default QRect is invalid, which marks a form without a stored position. The sheet's place
    // is read before removeTab, while it still has one; a 300x600 sheet becomes a 480x600 window.
    if (!bounds.isValid()) {
        // Never floated yet: where the sheet stood, at least a usable size.
        const QPoint at = Item.Form->mapToGlobal(QPoint(0, 0));
        bounds = QRect(at, Item.Form->size().expandedTo(QSize(480, 320)));
    }
    FSheets.removeTab(index);
    // removeTab does not delete the form, and setParent hands it back to the page as a window.
    // setParent also hides it, hence the show() below.
    Item.Form->setParent(&FPage, Qt::Window);
    Item.SetDocked(false);
    // The screen it stood on may be gone; the window then keeps its size and is centred on the
    // page's window.
    if (const QScreen *screen = QGuiApplication::screenAt(bounds.center()); !screen)
        bounds.moveCenter(FPage.window()->geometry().center());
    Item.Form->setGeometry(bounds);
    if (!Show)
        return;
    Item.Form->show();
    Item.Form->raise();
    Item.Form->activateWindow();
}

void TDiskManViewers::ShowForm(TDockable &Item)
{
    // A floating form that is hidden stays hidden here.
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
    EditUnc(nw::VolPathToUNC(FPage.DiskView().ConnRef(), Path));
}

void TDiskManViewers::EditUnc(const QString &UncPath)
{
    if (Docked(FEditorDock))
        FPage.ShowPropertiesPanel(true);
    FEditor->OpenFile(UncPath);
    ShowForm(FEditorDock);
}

void TDiskManViewers::View(const QByteArray &Path)
{
    ViewUnc(nw::VolPathToUNC(FPage.DiskView().ConnRef(), Path));
}

void TDiskManViewers::ViewUnc(const QString &UncPath)
{
    if (Docked(FViewerDock))
        FPage.ShowPropertiesPanel(true);
    FViewer->ViewFile(UncPath);
    ShowForm(FViewerDock);
}

void TDiskManViewers::DockViewer()
{
    Dock(FViewerDock);
}

void TDiskManViewers::FloatViewer()
{
    Float(FViewerDock);
}

bool TDiskManViewers::ViewerDocked() const
{
    return Docked(FViewerDock);
}

bool TDiskManViewers::QuickViewOn() const
{
    return FQuickView && FQuickView->isChecked();
}

void TDiskManViewers::QuickViewToggled(bool On, const QByteArray &SelectedFile)
{
    if (!On) {
        // Float returns at once for a form that is not docked, so a floating viewer is hidden by
        // this call.
        FViewer->hide();
        Float(FViewerDock, false);
        return;
    }
    // A viewer already on the screen stays where it is; otherwise it comes as a sheet.
    if (!FViewer->isVisible())
        Dock(FViewerDock);
    if (!SelectedFile.isEmpty())
        View(SelectedFile);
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

void TDiskManViewers::HideWindows()
{
    // A docked form is not a window and is skipped.
    for (QWidget *form : {static_cast<QWidget *>(FEditor), static_cast<QWidget *>(FViewer)})
        if (form->isWindow())
            form->hide();
}

} // namespace filemgr

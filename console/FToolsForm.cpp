#include "console/FToolsForm.h"

#include "console/ConsoleImages.h"
#include "console/KordStartUp.h"
#include "console/PageHeader.h"
#include "console/ToolPageX.h"
#include "nw/rpRequester.h"
#include "nw/widgets/FormViewer.h"
#include "platform/MessageBox.h"

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QShowEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// The room of an item of the list: its icon and two lines of caption.
constexpr int ItemSpacing = 2;
constexpr int ItemHeight = 66;

// The icon of a tool: its own file when it can be read, else the default tool picture.
QIcon ToolIcon(const QString &Path)
{
    if (!Path.isEmpty()) {
        QImageReader reader(Path);
        const QImage image = reader.read();
        if (!image.isNull())
            return QIcon(QPixmap::fromImage(image));
    }
    return ThemeIcon("preferences-plugin", QStyle::SP_DesktopIcon);
}

} // namespace

TToolsForm::TToolsForm(TToolsHost Host, QWidget *Parent)
    : nw::TBasePage(Parent), FHost(std::move(Host))
{
    setObjectName(QStringLiteral("ToolsForm"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const TPageHeader header = NewPageHeader(this, QStringLiteral("PageHeader"), tr(" Vakstrel"));
    FHeader = header.Text;
    header.Layout->addWidget(FHeader, 1);
    header.Strip->setMinimumHeight(21);
    outer->addWidget(header.Strip);
    outer->addSpacing(4);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(3);
    outer->addLayout(body, 1);

    FToolsView = new QListWidget(this);
    FToolsView->setObjectName(QStringLiteral("ToolsView"));
    FToolsView->setViewMode(QListView::IconMode);
    FToolsView->setFlow(QListView::TopToBottom);
    FToolsView->setWrapping(false);
    FToolsView->setMovement(QListView::Static);
    FToolsView->setResizeMode(QListView::Adjust);
    FToolsView->setIconSize({32, 32});
    FToolsView->setSpacing(ItemSpacing);
    FToolsView->setWordWrap(true);
    FToolsView->setTextElideMode(Qt::ElideNone);
    FToolsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FToolsView->setSelectionMode(QAbstractItemView::SingleSelection);
    FToolsView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FToolsView->setSortingEnabled(true);
    FToolsView->setFixedWidth(ListWidth);
    FToolsView->setProperty("HelpContext", ListHelpContext);
    body->addWidget(FToolsView);

    FToolPanel = new QFrame(this);
    FToolPanel->setObjectName(QStringLiteral("ToolPanel"));
    FToolPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    FToolPanel->setProperty("HelpContext", PanelHelpContext);
    FToolPanel->installEventFilter(this);
    body->addWidget(FToolPanel, 1);

    // What the panel shows without a control: a faded tool picture over a line that says why.
    FEmptyPanel = new QWidget(FToolPanel);
    FEmptyPanel->setObjectName(QStringLiteral("EmptyPanel"));
    auto *empty = new QVBoxLayout(FEmptyPanel);
    empty->setSpacing(10);
    empty->addStretch(3);
    auto *picture = new QLabel(FEmptyPanel);
    picture->setPixmap(
        ThemeIcon("preferences-plugin", QStyle::SP_DesktopIcon).pixmap(48, 48, QIcon::Disabled));
    picture->setAlignment(Qt::AlignCenter);
    empty->addWidget(picture);
    FEmptyNote = new QLabel(FEmptyPanel);
    FEmptyNote->setObjectName(QStringLiteral("EmptyNote"));
    FEmptyNote->setAlignment(Qt::AlignCenter);
    FEmptyNote->setWordWrap(true);
    FEmptyNote->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(FEmptyNote);
    empty->addStretch(4);

    // Any change of the current item, and a click on the item shown already (which opens it
    // again once the application was in the background), is the list's change notification.
    connect(FToolsView, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *Current) { ToolsViewChange(Current); });
    connect(FToolsView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *Item) { ToolsViewChange(Item); });

    nw::TFormExtras::Of(this).OnCloseQuery = [this] { return CloseQuery(); };
    UpdateEmptyNote();
}

TToolsForm::~TToolsForm()
{
    // The control lives in the panel, which goes with the page: it is freed first, while
    // everything it may call back is whole.
    if (FToolControl) {
        FToolControl->OnGetCurrRef = nullptr;
        FToolControl->OnShowHelp = nullptr;
        FToolControl->OnError = nullptr;
        FToolControl.reset();
    }
}

int TToolsForm::LoadToolList()
{
    FToolItem = nullptr;
    FFailedItem = nullptr;
    {
        // Emptying the list notifies changes that open nothing.
        const QSignalBlocker blocker(FToolsView);
        FToolsView->clear();
    }
    for (const TToolEntry &tool : FindTools())
        AddTool(tool);
    if (FToolsView->count() > 0)
        FToolsView->setCurrentRow(0);
    UpdateEmptyNote();
    UpdatePrintState();
    return FToolsView->count();
}

void TToolsForm::AddTool(const TToolEntry &Entry)
{
    auto *item = new QListWidgetItem(ToolIcon(Entry.IconPath), Entry.Caption);
    item->setData(SubItemsRole, Entry.SubItems);
    item->setToolTip(Entry.Caption);
    item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Every item as wide as the column, so that icons and captions stand on its middle.
    item->setSizeHint({ListWidth - 2 * FToolsView->frameWidth() - 2 * ItemSpacing, ItemHeight});
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    // Sorted by caption as it goes in; the notifications of the insertion open nothing.
    const QSignalBlocker blocker(FToolsView);
    FToolsView->addItem(item);
}

void TToolsForm::ReadToolDescriptor(const QString &Path)
{
    if (const std::optional<TToolEntry> tool = console::ReadToolDescriptor(Path))
        AddTool(*tool);
}

void TToolsForm::ReadToolDescriptor(QIODevice &Device, const QString &Path)
{
    if (const std::optional<TToolEntry> tool = console::ReadToolDescriptor(Device, Path))
        AddTool(*tool);
}

void TToolsForm::ToolsViewChange(QListWidgetItem *Item)
{
    if (FToolsView->selectedItems().isEmpty())
        return;
    if (!Item || Item == FToolItem) {
        FToolItem = Item;
        return;
    }
    CloseToolPage();
    // The item is the one opened last from now on, also when it cannot be opened, so that
    // choosing the previous tool again opens that one.
    FToolItem = Item;
    FFailedItem = nullptr;
    const QStringList subItems = Item->data(SubItemsRole).toStringList();
    if (subItems.size() < 2) {
        UpdateEmptyNote();
        return;
    }
    OpenToolPage(Item);
}

void TToolsForm::OpenToolPage(QListWidgetItem *Item)
{
    const QStringList subItems = Item->data(SubItemsRole).toStringList();
    try {
        nw::THourglass wait;
        FToolModule = subItems.at(1);
        FToolControl = std::make_unique<TToolPageX>(subItems.at(0), FToolModule, FToolPanel);
        UpdatePrintState();
        FToolControl->OnGetCurrRef = [this] { ToolGetCurrRef(); };
        FToolControl->OnShowHelp = [this](int Context) { ToolShowHelp(Context); };
        FToolControl->OnError = [this](std::exception_ptr Error) { ShowException(Error); };
        PlaceToolPage();
        if (QWidget *control = FToolControl->Widget())
            control->show();
        UpdateEmptyNote();
        RefreshControl(false);
    } catch (...) {
        FFailedItem = Item;
        platform::showMessage(
            platform::MessageKind::Error,
            tr("Error opening tool page\r%1").arg(FatalText(std::current_exception())),
            platform::MessageButtons::Ok);
        CloseToolPage();
    }
}

void TToolsForm::CloseToolPage()
{
    if (!FToolControl) {
        UpdateEmptyNote();
        return;
    }
    std::unique_ptr<TToolPageX> control = std::move(FToolControl);
    control->OnGetCurrRef = nullptr;
    control->OnShowHelp = nullptr;
    try {
        control->Close();
    } catch (...) {
        // The page is closed all the same; what failed is told and nothing else stops.
        ShowException(std::current_exception());
    }
    control.reset();
    UpdateEmptyNote();
    UpdatePrintState();
}

void TToolsForm::PlaceToolPage()
{
    if (!FToolControl || !FToolControl->Widget())
        return;
    QWidget *control = FToolControl->Widget();
    if (control->parentWidget() != FToolPanel)
        control->setParent(FToolPanel);
    control->setGeometry(PanelMargin, PanelMargin, FToolPanel->width() - 2 * PanelMargin,
                         FToolPanel->height() - 2 * PanelMargin);
}

void TToolsForm::DeactivateTool()
{
    FToolItem = nullptr;
    if (!FToolControl)
        return;
    try {
        FToolControl->Deactivate();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TToolsForm::ToolGetCurrRef()
{
    if (!FToolControl)
        return;
    FToolControl->SetCurrRef(FHost.CurrentConnRef ? FHost.CurrentConnRef() : 0);
}

void TToolsForm::ToolShowHelp(int Context)
{
    if (FHost.ShowHelp)
        FHost.ShowHelp(Context);
}

void TToolsForm::Activate()
{
    if (!FToolsView->currentItem() && FToolsView->count() > 0)
        FToolsView->setCurrentRow(0);
    if (isVisible())
        FToolsView->setFocus();
    if (!FToolControl)
        return;
    try {
        FToolControl->SetCurrRef(FHost.CurrentConnRef ? FHost.CurrentConnRef() : 0);
        FToolControl->Refresh(false);
    } catch (...) {
        ShowException(std::current_exception());
    }
}

void TToolsForm::Refresh(bool Timed)
{
    try {
        RefreshControl(Timed);
    } catch (...) {
        ShowException(std::current_exception());
    }
    // What the tool can print may have changed with what it shows.
    if (FToolControl)
        UpdatePrintState();
}

void TToolsForm::RefreshControl(bool Timed)
{
    if (!FToolControl)
        return;
    // A control hidden meanwhile is shown again before it is asked to draw itself anew.
    if (QWidget *control = FToolControl->Widget();
        control && !control->isVisible() && isVisible()) {
        control->hide();
        control->show();
    }
    FToolControl->Refresh(Timed);
}

bool TToolsForm::CanPrint()
{
    if (!FToolControl)
        return false;
    try {
        return FToolControl->isPrintAvail() != 0;
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

void TToolsForm::Print(QObject *Sender)
{
    Q_UNUSED(Sender);
    if (!FToolControl)
        return;
    try {
        FToolControl->PrintClick();
    } catch (...) {
        ShowException(std::current_exception());
    }
}

bool TToolsForm::CloseQuery()
{
    if (isVisible())
        FToolsView->setFocus();
    CloseToolPage();
    return true;
}

void TToolsForm::showEvent(QShowEvent *Event)
{
    nw::TBasePage::showEvent(Event);
    // Only when the page is docked: the window coming back from the task bar changes nothing.
    if (Event->spontaneous())
        return;
    LoadToolList();
    FToolsView->setFocus();
    // The layout is settled once the page stands; the control follows the panel then.
    QTimer::singleShot(0, this, [this] { PlaceToolPage(); });
}

bool TToolsForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FToolPanel && Event->type() == QEvent::Resize) {
        PlaceToolPage();
        FEmptyPanel->setGeometry(FToolPanel->contentsRect().adjusted(12, 12, -12, -12));
    }
    return nw::TBasePage::eventFilter(Watched, Event);
}

void TToolsForm::UpdateEmptyNote()
{
    FEmptyPanel->setVisible(!FToolControl);
    if (FToolControl)
        return;
    const QListWidgetItem *current = FToolsView->currentItem();
    if (FToolsView->count() == 0)
        FEmptyNote->setText(tr("No tool pages are installed."));
    else if (!current)
        FEmptyNote->setText(tr("Choose a tool from the list."));
    else if (current->data(SubItemsRole).toStringList().size() < 2)
        FEmptyNote->setText(tr("The description of %1 could not be read.").arg(current->text()));
    else if (current == FFailedItem)
        FEmptyNote->setText(tr("%1 could not be opened.").arg(current->text()));
    else
        FEmptyNote->setText(tr("Choose a tool from the list."));
}

void TToolsForm::ShowException(std::exception_ptr Error)
{
    if (FHost.ShowException)
        FHost.ShowException(Error);
    else
        platform::showMessage(platform::MessageKind::Error, FatalText(Error),
                              platform::MessageButtons::Ok);
}

void TToolsForm::UpdatePrintState()
{
    if (FHost.UpdatePrintState)
        FHost.UpdatePrintState();
}

} // namespace console

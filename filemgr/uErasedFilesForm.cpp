/*
 * Builds the sheet that lists a directory's deleted files and drives salvage and purge on them.
 * ShowDirectory hands a connection and a path to the view; the view's callbacks then refill the
 * rows, and UpdateInfo brings the info line and the buttons into step. Purge and salvage both
 * reach the walk through RunSelected, which works on selected rows, so the "all" commands first
 * select by mask and then take the ordinary path. Sort state and column widths are read at
 * construction and written at destruction.
 */
#include "filemgr/uErasedFilesForm.h"

#include "filemgr/ErasedListWidget.h"
#include "filemgr/SelectByMask.h"
#include "filemgr/uPurRest.h"
#include "filemgr/uRenDlg.h"
#include "nw/ExThreads.h"
#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/widgets/NWFileListWidget.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <cmath>

namespace filemgr {

namespace {

// RestoreState and SaveState both open this section; with another text the widths and sort state
// kept so far would no longer be found.
const QString Section = QStringLiteral("Disk Manager\\Erased View");

// Whole kilobytes, digits grouped as the locale groups them.
QString Kilobytes(double Bytes)
{
    // Rounds to the nearest kilobyte, a negative total counting as zero: 1536 bytes are 1.5 and
    // show as 2, 500 bytes are 0.49 and show as 0.
    return QLocale().toString(qlonglong(std::llround(std::max(Bytes, 0.0) / 1024.0)));
}

// The button belongs to Parent, which deletes it; callers keep a plain pointer.
QToolButton *SpeedButton(const QString &Text, const QString &Hint, QWidget *Parent)
{
    auto *button = new QToolButton(Parent);
    button->setText(Text);
    button->setToolTip(Hint);
    button->setAutoRaise(true);
    return button;
}

// The select buttons of the bottom panel look like those under the page's file list.
QToolButton *SelectButton(const QString &Text, const QString &Hint, QWidget *Parent)
{
    QToolButton *button = SpeedButton(Text, Hint, Parent);
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    QPalette palette = button->palette();
    // The disabled colour group is left alone, so a button that UpdateButtons turns off still
    // looks greyed instead of blue.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, QColor(0, 0, 255));
    button->setPalette(palette);
    return button;
}

// The salvage walk's questions and progress, on this sheet's bar and info line.
class TSheetUi final : public IPurRestUi
{
public:
    // Borrows its three widgets: RunSelected makes one of these on the stack for a single walk,
    // and the sheet outlives it.
    TSheetUi(QWidget *Owner, QLabel *Info, QProgressBar *Bar)
        : FOwner(Owner), FInfo(Info), FBar(Bar)
    {
    }
    void ShowProgress(const QString &Text, int Percent) override
    {
        // The repaints below draw at once. A changed text alone only schedules a paint, which
        // would wait for the event loop while the walk holds this thread.
        FInfo->setText(Text);
        FBar->setValue(Percent);
        FInfo->repaint();
        FBar->repaint();
    }
    bool AbortOnError(const QString &Message) override
    {
        // Only the Abort answer gives true; every other answer, OK included, gives false.
        return platform::showMessage(platform::MessageKind::Error, Message,
                                     platform::MessageButtons::OkAbort) ==
               platform::MessageAnswer::Abort;
    }
    TRenAnswer AskNewName(QString &Name) override
    {
        TRenDlg dialog(FOwner);
        return dialog.Ask(Name);
    }
    // Handles pending events in the middle of the walk, so handlers of this sheet and of other
    // windows can run before RunSelected has returned.
    void ProcessMessages() override { QCoreApplication::processEvents(); }

private:
    QWidget *FOwner;
    QLabel *FInfo;
    QProgressBar *FBar;
};

} // namespace

// The order matters in three places: the view exists before the widget built on it, the callbacks
// are attached after the labels and buttons that UpdateInfo writes to, and RestoreState runs once
// there is a header to size.
TErasedFilesForm::TErasedFilesForm(TConnRefSource CurrentConnRef, QWidget *Parent)
    : QWidget(Parent), FCurrentConnRef(std::move(CurrentConnRef)),
      FView(new TNWErasedListView(this))
{
    setObjectName(QStringLiteral("ErasedFilesForm"));
    FDirLabel = new QLabel(this);
    FDirLabel->setObjectName(QStringLiteral("ErasedFilesDirLabel"));
    FDirLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FDirLabel->setFrameShape(QFrame::StyledPanel);
    FDirLabel->setFrameShadow(QFrame::Sunken);
    FDirLabel->setContentsMargins(4, 1, 4, 1);
    FListWidget = new TErasedListWidget(*FView, this);
    FListWidget->setObjectName(QStringLiteral("ErasedView"));
    // Lets eventFilter see the list's key presses before the list does.
    FListWidget->installEventFilter(this);

    FInfo = new QLabel(this);
    FInfo->setObjectName(QStringLiteral("ErasedFilesInfo"));
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ErasedProgress"));
    FProgress->setRange(0, 100);
    FProgress->setTextVisible(false);
    // Taken from the info line's own size hint, so the bar is no taller than the text it shows
    // beside.
    FProgress->setMaximumHeight(FInfo->sizeHint().height());
    FProgress->hide();
    auto *selectBtn = SelectButton(QStringLiteral("+"), tr("Select file(s)"), this);
    auto *unselectBtn = SelectButton(QStringLiteral("-"), tr("Unselect file(s)"), this);
    auto *invertBtn = SelectButton(QStringLiteral("*"), tr("Invert selection"), this);
    selectBtn->setObjectName(QStringLiteral("SelectBtn"));
    unselectBtn->setObjectName(QStringLiteral("UnselectBtn"));
    invertBtn->setObjectName(QStringLiteral("InvertBtn"));
    connect(selectBtn, &QToolButton::clicked, this, [this] { SelectByMask(true); });
    connect(unselectBtn, &QToolButton::clicked, this, [this] { SelectByMask(false); });
    connect(invertBtn, &QToolButton::clicked, this, [this] { InvertSelection(); });
    FSelectButtons = {selectBtn, unselectBtn, invertBtn};

    FPurgeBtn = SpeedButton(tr("Purge"), tr("Purge files"), this);
    FPurgeBtn->setObjectName(QStringLiteral("spb_Purge"));
    // The desktop theme's icon is preferred; the style's standard one stands in where the theme
    // has none.
    FPurgeBtn->setIcon(QIcon::fromTheme(QStringLiteral("edit-delete"),
                                        style()->standardIcon(QStyle::SP_TrashIcon)));
    FSalvageBtn = SpeedButton(tr("Salvage"), tr("Salvage files"), this);
    FSalvageBtn->setObjectName(QStringLiteral("spb_Salvage"));
    FSalvageBtn->setIcon(
        QIcon::fromTheme(QStringLiteral("edit-undo"), style()->standardIcon(QStyle::SP_ArrowBack)));
    for (QToolButton *button : {FPurgeBtn, FSalvageBtn}) {
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    connect(FPurgeBtn, &QToolButton::clicked, this, [this] { PurgeClick(); });
    connect(FSalvageBtn, &QToolButton::clicked, this, [this] { SalvageClick(); });

    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("ErasedPopup"));
    FPurgeItem = FPopup->addAction(tr("Purge"), this, [this] { PurgeClick(); });
    FSalvageItem = FPopup->addAction(tr("Salvage"), this, [this] { SalvageClick(); });
    FPopup->addSeparator();
    FPurgeAllItem = FPopup->addAction(tr("Purge All"), this, [this] { PurgeAllClick(); });
    FSalvageAllItem = FPopup->addAction(tr("Salvage All"), this, [this] { SalvageAllClick(); });
    FListWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this point in viewport coordinates. Mapped through the widget itself,
    // the menu would open too high by the height of the header.
    connect(FListWidget, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &At) { FPopup->popup(FListWidget->viewport()->mapToGlobal(At)); });

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->setSpacing(4);
    // Line and bar have the same stretch and share the width while the bar shows; hidden, the bar
    // takes no room and the line gets it.
    bottom->addWidget(FInfo, 1);
    bottom->addWidget(FProgress, 1);
    auto *selectRow = new QHBoxLayout;
    selectRow->setSpacing(0);
    for (QToolButton *button : FSelectButtons)
        selectRow->addWidget(button);
    bottom->addLayout(selectRow);
    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(FDirLabel);
    left->addWidget(FListWidget, 1);
    left->addLayout(bottom);
    auto *side = new QVBoxLayout;
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(FPurgeBtn);
    side->addWidget(FSalvageBtn);
    side->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(left, 1);
    layout->addLayout(side);

    // The number passed in is not needed, as UpdateInfo reads counts and totals afresh from the
    // view.
    FView->OnChange = [this](int) { UpdateInfo(); };
    FView->OnTerminateScanning = [this] { UpdateInfo(); };
    // The rows are refilled first, because UpdateInfo then reads the count and the total from the
    // view.
    FView->OnUpdateList = [this] {
        FView->FillItems(false);
        UpdateInfo();
    };
    // A click may change the selection, on which the selected total and the menu items depend.
    connect(FListWidget, &QAbstractItemView::clicked, this, [this] { UpdateInfo(); });

    RestoreState();
    UpdateInfo();
}

// SaveState comes first, as it reads the header of the widget deleted below. The callbacks capture
// this form and are cleared before the thread is freed, so a late report cannot reach labels and
// buttons that are about to go.
TErasedFilesForm::~TErasedFilesForm()
{
    SaveState();
    FView->OnChange = nullptr;
    FView->OnTerminateScanning = nullptr;
    FView->OnUpdateList = nullptr;
    FView->FreeThread();
    // The widget speaks to the list as it goes; the list is a child of this form made before
    // it, and so would go first.
    delete FListWidget;
    // A deleted child takes itself off the form's child list, so the base destructor does not
    // delete it a second time.
    FListWidget = nullptr;
}

void TErasedFilesForm::RestoreState()
{
    const platform::FormState state(Section);
    // With nothing kept, the view's present sort state is read back as the default and so stays as
    // it is.
    FView->SetSortState(
        std::uint16_t(state.readInteger(QStringLiteral("ErasedView.Tag"), FView->GetSortState())));
    // Widths only: the columns keep their order. Until the user sets them, room for a long
    // name, a date and time, and a deletor's name.
    QHeaderView *header = FListWidget->horizontalHeader();
    // The default widths follow the font: at 7 pixels for an average character the first column
    // starts at 22 * 7 = 154 pixels.
    const int em = fontMetrics().averageCharWidth();
    const int defaults[TNWErasedListView::ColumnCount] = {22 * em, 9 * em, 26 * em, 20 * em,
                                                          6 * em};
    for (int column = 0; column < TNWErasedListView::ColumnCount; ++column) {
        // A missing key reads as 0 and takes the default; so does a kept width of 0, which would
        // otherwise leave the column out of sight.
        const int width =
            state.readInteger(QStringLiteral("ErasedView.Column%1.Width").arg(column), 0);
        header->resizeSection(column, width > 0 ? width : defaults[column]);
    }
}

// Writes the very keys RestoreState reads, the column number standing for %1, so the two must be
// changed together.
void TErasedFilesForm::SaveState() const
{
    platform::FormState state(Section);
    state.writeInteger(QStringLiteral("ErasedView.Tag"), FView->GetSortState());
    const QHeaderView *header = FListWidget->horizontalHeader();
    for (int column = 0; column < TNWErasedListView::ColumnCount; ++column)
        state.writeInteger(QStringLiteral("ErasedView.Column%1.Width").arg(column),
                           header->sectionSize(column));
}

// Points the view at Path and shows what is there so far. The scan may still be running on return;
// later rows arrive through OnUpdateList.
void TErasedFilesForm::ShowDirectory(const QByteArray &Path)
{
    // RunSelected passes this path on, so it has to name the directory whose rows the view holds.
    // It keeps the server's bytes; only the label gets converted text.
    FDirectory = Path;
    FDirLabel->setText(nw::OemToAnsiStr(Path));
    // Read while the window takes input: the server chooser of a disabled window answers no
    // connection.
    const nwc::ConnRef ref = FCurrentConnRef ? FCurrentConnRef() : 0;
    QWidget *mainWindow = window();
    mainWindow->setEnabled(false);
    // Gives the window back on every way out, an exception included; otherwise it would stay
    // closed to input.
    const auto enable = qScopeGuard([mainWindow] { mainWindow->setEnabled(true); });
    // The active colour marks a read in progress; UpdateInfo puts the form's own colour back once
    // the view no longer scans.
    QPalette palette = FInfo->palette();
    palette.setColor(QPalette::WindowText, nw::ToQColor(nw::ActiveStatusColor()));
    FInfo->setPalette(palette);
    FInfo->setText(tr("Reading list..."));
    FInfo->repaint();
    // The connection goes in first, so the view already has it when it is given the path.
    FView->SetConnRef(ref);
    FView->SetDirectory(Path);
    // An empty list has no row 0 and is left without a current row.
    if (FView->GetItemCount() > 0)
        FListWidget->setCurrentIndex(FView->Model()->index(0, 0));
    // With no rows this writes "No files found" even during a scan, which is why the text may be
    // replaced again below.
    UpdateInfo();
    // Until the first entries come the line says they are on their way.
    if (FView->IsScanning() && FView->GetItemCount() == 0)
        FInfo->setText(tr("Reading list..."));
}

void TErasedFilesForm::FreeScanThread()
{
    FView->FreeThread();
}

// Counts fully selected rows; a row with only some of its cells selected is left out.
int TErasedFilesForm::SelectedCount() const
{
    return int(FView->Selection().selectedRows().size());
}

QString TErasedFilesForm::InfoText() const
{
    return FInfo->text();
}

// Rebuilds the whole line from the view's present state, so callers need not say what changed.
// Whatever text stood there is overwritten, and the buttons are brought up to date with it.
void TErasedFilesForm::UpdateInfo()
{
    const bool scanning = FView->IsScanning();
    QPalette palette = FInfo->palette();
    palette.setColor(QPalette::WindowText, scanning ? nw::ToQColor(nw::ActiveStatusColor())
                                                    : this->palette().color(QPalette::WindowText));
    FInfo->setPalette(palette);
    const int count = FView->GetItemCount();
    QString text;
    if (count > 0) {
        // Three files with 5120 bytes in all read as "Total files: 3  (5 KB)".
        text = tr(" Total files: %1  (%2 KB)").arg(count).arg(Kilobytes(FView->TotalSize()));
        const int selected = SelectedCount();
        // The second part appears from two selected rows on; with one the line keeps to the
        // directory's totals.
        if (selected > 1)
            text += QStringLiteral("  ") +
                    tr(" Selected: %1  (%2 KB)").arg(selected).arg(Kilobytes(FView->SelSize()));
    } else {
        text = tr(" No files found ");
    }
    // A listing the server cut short must not pass for the directory's whole list.
    if (!scanning && FView->LastScanError() != 0)
        text += tr("  Incomplete list (error %1)")
                    .arg(QString::number(std::uint32_t(FView->LastScanError()), 16));
    // By now the text may end in the scan's code, in hexadecimal digits: 255 would show as ff.
    FInfo->setText(text);
    UpdateButtons();
}

// The menu items need a selection, the buttons only a row, because PurgeClick and SalvageClick
// offer to take all files when nothing is selected.
void TErasedFilesForm::UpdateButtons()
{
    const bool selected = SelectedCount() > 0;
    for (QAction *item : {FPurgeItem, FSalvageItem, FPurgeAllItem, FSalvageAllItem})
        item->setEnabled(selected);
    const bool any = FView->GetItemCount() > 0;
    FPurgeBtn->setEnabled(any);
    FSalvageBtn->setEnabled(any);
    for (QToolButton *button : FSelectButtons)
        button->setEnabled(any);
    // Called last, so that the page finds the new states; an unset callback is skipped.
    if (OnCommandsChanged)
        OnCommandsChanged();
}

// The same test that enables the two buttons: rows are enough, a selection is not needed.
bool TErasedFilesForm::CanPurgeOrSalvage() const
{
    return FView->GetItemCount() > 0;
}

void TErasedFilesForm::SelectByMask(bool Select)
{
    // The select buttons are off for an empty list, but the keypad keys still lead here and to
    // InvertSelection, so both check for themselves.
    if (FView->GetItemCount() == 0)
        return;
    AskSelectByMask(*FView, Select, this);
    UpdateInfo();
}

void TErasedFilesForm::InvertSelection()
{
    if (FView->GetItemCount() == 0)
        return;
    FView->InvertSelection();
    UpdateInfo();
}

bool TErasedFilesForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FListWidget && Event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(Event);
        // The same characters typed on the main keyboard do not carry this modifier and go on to
        // the list.
        if (key->modifiers() & Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Plus:
                SelectByMask(true);
                // True ends the event here, so the list does not act on the key as well.
                return true;
            case Qt::Key_Minus:
                SelectByMask(false);
                return true;
            case Qt::Key_Asterisk:
                InvertSelection();
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

// Runs one walk over the selected rows and puts the info line back however it ends. That text
// dates from before the walk, so both callers follow with UpdateInfo to count again.
void TErasedFilesForm::RunSelected(bool Purge)
{
    const QString saved = FInfo->text();
    // The bar still holds the last walk's value and is reset before it is seen.
    FProgress->setValue(0);
    FProgress->show();
    const auto restore = qScopeGuard([this, saved] {
        FInfo->setText(saved);
        FProgress->hide();
    });
    TSheetUi ui(this, FInfo, FProgress);
    // The connection is asked for at each run, not kept from ShowDirectory; without a source it is
    // 0.
    PurgeOrRestoreSelected(FCurrentConnRef ? FCurrentConnRef() : 0, FDirectory, *FView, Purge, ui);
}

// Selected rows are purged with no question asked here. With none selected it offers to purge all,
// and a Yes goes through PurgeAllClick, which selects the rows and calls this method again, this
// time with a selection.
void TErasedFilesForm::PurgeClick()
{
    if (FView->GetItemCount() == 0)
        return;
    if (SelectedCount() > 0) {
        RunSelected(true);
        UpdateInfo();
        return;
    }
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("Do you want to purge all erased files ?"),
                              platform::MessageButtons::YesNo) == platform::MessageAnswer::Yes)
        PurgeAllClick();
}

void TErasedFilesForm::SalvageClick()
{
    if (FView->GetItemCount() == 0)
        return;
    // Unlike PurgeClick, this selects the rows itself after a Yes and falls through to the one
    // RunSelected call.
    if (SelectedCount() == 0) {
        if (platform::showMessage(platform::MessageKind::Confirmation,
                                  tr("Do you want to salvage all files ?"),
                                  platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
            return;
        FView->SelectByMask(QStringLiteral("*.*"), true);
    }
    RunSelected(false);
    UpdateInfo();
}

void TErasedFilesForm::PurgeAllClick()
{
    FView->SelectByMask(QStringLiteral("*.*"), true);
    // Without this check an empty selection would make PurgeClick ask its question and come back
    // here, again and again for as long as the answer is Yes.
    if (SelectedCount() > 0)
        PurgeClick();
}

void TErasedFilesForm::SalvageAllClick()
{
    FView->SelectByMask(QStringLiteral("*.*"), true);
    // With nothing selected SalvageClick would ask about salvaging all and try the same mask once
    // more.
    if (SelectedCount() > 0)
        SalvageClick();
}

// Gives the view an empty path in place of the directory and does not return while the view still
// reports a scan.
void TErasedFilesForm::CloseQuery()
{
    FView->SetDirectory({});
    // The scan hands its rows over on this thread: it is served while it winds down.
    nw::ServeHandOversUntil([this] { return !FView->IsScanning(); });
}

} // namespace filemgr

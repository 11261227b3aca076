/*
 * Shows the stored configurations in a tree and lets the user save, delete and rename them. FSets
 * does the file work; a row keeps its file's name under NameRole beside the caption, and the
 * handlers address the file by that copy. Saving refills the whole tree through Reload, while
 * deleting and renaming touch just the one row. FFilling is raised while code writes to rows, so
 * that ItemChanged takes only the user's edits for renames.
 */
#include "console/uStoredConfigDlg.h"

#include "console/ConsoleImages.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

constexpr int FileColumn = 0;
constexpr int DescriptionColumn = 1;
constexpr int VersionColumn = 2;
// The name a row's file has, kept beside its caption while the caption is edited.
constexpr int NameRole = Qt::UserRole + 1;

void ShowError(const QString &Text)
{
    platform::showMessage(platform::MessageKind::Error, Text);
}

} // namespace

TStoredConfigDlg::TStoredConfigDlg(std::function<nwc::ConnRef()> CurrentConnRef, QWidget *Parent)
    : QDialog(Parent), FCurrentConnRef(std::move(CurrentConnRef))
{
    setObjectName(QStringLiteral("StoredConfigDlg"));
    setWindowTitle(tr("Stored configurations"));
    resize(620, 340);

    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("ToolBar"));
    FBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    AAdd = new QAction(ThemeIcon("document-save", QStyle::SP_DialogSaveButton),
                       tr("Save Configuration"), this);
    AAdd->setObjectName(QStringLiteral("AAdd"));
    AAdd->setToolTip(tr("Save current configuration (Insert)"));
    AAdd->setShortcut(QKeySequence(Qt::Key_Insert));
    AAdd->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(AAdd, &QAction::triggered, this, &TStoredConfigDlg::AddClick);
    ADel = new QAction(ThemeIcon("edit-delete", QStyle::SP_TrashIcon), tr("Delete"), this);
    ADel->setObjectName(QStringLiteral("ADel"));
    ADel->setToolTip(tr("Delete stored configuration (Delete)"));
    ADel->setShortcut(QKeySequence(QKeySequence::Delete));
    ADel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ADel, &QAction::triggered, this, &TStoredConfigDlg::DelClick);
    FBar->addAction(AAdd);
    FBar->addAction(ADel);
    // WidgetWithChildrenShortcut listens only within the widgets that hold the action. Adding both
    // to the dialog itself makes Insert and Delete work wherever the focus is in it, not just in
    // the toolbar.
    addAction(AAdd);
    addAction(ADel);

    CfgList = new QTreeWidget(this);
    CfgList->setObjectName(QStringLiteral("CfgList"));
    CfgList->setHeaderLabels({tr("File"), tr("Description"), tr("Version")});
    CfgList->headerItem()->setTextAlignment(VersionColumn, Qt::AlignRight | Qt::AlignVCenter);
    CfgList->setRootIsDecorated(false);
    CfgList->setUniformRowHeights(true);
    CfgList->setAllColumnsShowFocus(true);
    CfgList->setSortingEnabled(true);
    CfgList->sortByColumn(FileColumn, Qt::AscendingOrder);
    CfgList->setEditTriggers(QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::SelectedClicked);
    CfgList->setContextMenuPolicy(Qt::ActionsContextMenu);
    CfgList->addAction(AAdd);
    CfgList->addAction(ADel);
    CfgList->setColumnWidth(FileColumn, 150);
    CfgList->setColumnWidth(DescriptionColumn, 330);
    connect(CfgList, &QTreeWidget::itemChanged, this, &TStoredConfigDlg::ItemChanged);
    connect(CfgList, &QTreeWidget::currentItemChanged, this, &TStoredConfigDlg::UpdateActions);

    EmptyNote = new QLabel(
        tr("No configuration is stored yet. Save Configuration (Insert) stores the current "
           "server's modules and SET values."),
        this);
    EmptyNote->setObjectName(QStringLiteral("EmptyNote"));
    EmptyNote->setWordWrap(true);
    FolderNote = new QLabel(this);
    FolderNote->setObjectName(QStringLiteral("FolderNote"));
    FolderNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FolderNote->setWordWrap(true);

    auto *buttons = new QDialogButtonBox(this);
    CancelBtn = buttons->addButton(tr("Close"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // A push button in a dialog is auto-default unless told otherwise, so Return could close the
    // dialog while the user works in the list.
    CancelBtn->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FBar);
    layout->addWidget(EmptyNote);
    layout->addWidget(CfgList, 1);
    layout->addWidget(FolderNote);
    layout->addWidget(buttons);

    auto *keeper = new platform::FormStateKeeper(this, QStringLiteral("Dialogs\\StoredConfigsDlg"));
    // The list, not the dialog: the keeper saves while the dialog's base hides it at its end.
    keeper->onRestore([List = CfgList](platform::FormState &State) {
        const QStringList widths = State.readList(QStringLiteral("Columns"));
        // Widths are applied by position and surplus ones are ignored. Text that is no number
        // reads as 0 and is skipped: from "200", "0", "60" the first and third columns become 200
        // and 60 wide, and the second keeps its 330.
        for (int column = 0; column < widths.size() && column < List->columnCount(); ++column)
            if (widths.at(column).toInt() > 0)
                List->setColumnWidth(column, widths.at(column).toInt());
    });
    keeper->onSave([List = CfgList](platform::FormState &State) {
        QStringList widths;
        for (int column = 0; column < List->columnCount(); ++column)
            widths << QString::number(List->columnWidth(column));
        State.writeList(QStringLiteral("Columns"), widths);
    });

    Reload();
    CfgList->setFocus();
}

// Destroys all the old items, so no QTreeWidgetItem pointer may be kept across this call. When no
// row matches Select, the first one becomes current.
void TStoredConfigDlg::Reload(const QString &Select)
{
    FFilling = true;
    // With sorting on, a row could move while its texts are still being set; the rows are sorted
    // once at the end instead.
    CfgList->setSortingEnabled(false);
    CfgList->clear();
    for (const QString &name : FSets.ListNames()) {
        int version = 0;
        QString comment;
        FSets.ReadHeader(name, version, comment);
        auto *item = new QTreeWidgetItem(CfgList);
        item->setText(FileColumn, name);
        item->setData(FileColumn, NameRole, name);
        item->setText(DescriptionColumn, comment);
        // The version is a whole number of hundredths: 512 is shown as 5.12, or as 5,12 where the
        // locale has a decimal comma.
        item->setText(VersionColumn, QLocale().toString(version / 100.0, 'f', 2));
        item->setTextAlignment(VersionColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (FSets.IsWritable(name))
            item->setFlags(item->flags() | Qt::ItemIsEditable);
        if (name == Select)
            CfgList->setCurrentItem(item);
    }
    CfgList->setSortingEnabled(true);
    // Sorting is on again by now, so item 0 is the first row the user sees, not the first name
    // FSets listed.
    if (!CfgList->currentItem() && CfgList->topLevelItemCount() > 0)
        CfgList->setCurrentItem(CfgList->topLevelItem(0));
    EmptyNote->setVisible(CfgList->topLevelItemCount() == 0);
    FolderNote->setText(tr("Stored in %1").arg(QDir::toNativeSeparators(FSets.Folder())));
    FFilling = false;
    UpdateActions();
}

// Runs when the current row changes and after a fill or a deletion. A server gained or lost in
// between goes unnoticed here, so AddClick asks FCurrentConnRef again.
void TStoredConfigDlg::UpdateActions()
{
    ADel->setEnabled(CfgList->currentItem() != nullptr);
    AAdd->setEnabled(FCurrentConnRef && FCurrentConnRef() != 0);
}

// With the input box, Name carries the suggestion in and the answer out; on cancel it stays as it
// came.
bool TStoredConfigDlg::AskName(QString &Name)
{
    if (FPrompt)
        return FPrompt(Name);
    bool ok = false;
    const QString typed = QInputDialog::getText(this, tr("Save current configuration"),
                                                tr("Configuration:"), QLineEdit::Normal, Name, &ok);
    if (ok)
        Name = typed;
    return ok;
}

void TStoredConfigDlg::AddClick()
{
    const nwc::ConnRef ref = FCurrentConnRef ? FCurrentConnRef() : 0;
    if (ref == 0)
        return;
    // SaveCurrent gets AskName as its way to ask for the name. An empty result leaves the list
    // alone; a name makes Reload fill it again with that row current.
    try {
        const QString saved =
            FSets.SaveCurrent(ref, [this](QString &Name) { return AskName(Name); });
        if (!saved.isEmpty())
            Reload(saved);
    } catch (const nw::Exception &e) {
        ShowError(e.Message());
    }
    CfgList->setFocus();
}

void TStoredConfigDlg::DelClick()
{
    QTreeWidgetItem *item = CfgList->currentItem();
    if (!item)
        return;
    const QString name = item->data(FileColumn, NameRole).toString();
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("Do you want to delete saved configuration file?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    if (!FSets.DeleteSet(name)) {
        ShowError(tr("Can't delete configuration %1.").arg(name));
        return;
    }
    // Deleting the item takes its row out of the tree. After the last one there is no current
    // item, so the note appears and UpdateActions disables Delete.
    delete item;
    EmptyNote->setVisible(CfgList->topLevelItemCount() == 0);
    UpdateActions();
}

// The caption already holds the new text when this runs, so NameRole is where the old name
// survives. The first reason put into why stops the later steps: the name rules, then a clash,
// then the rename itself.
void TStoredConfigDlg::ItemChanged(QTreeWidgetItem *Item, int Column)
{
    if (FFilling || Column != FileColumn)
        return;
    const QString oldName = Item->data(FileColumn, NameRole).toString();
    const QString newName = Item->text(FileColumn).trimmed();
    if (newName == oldName)
        return;
    QString why = nw::ConfigNameError(newName);
    // A name that differs from the old one only in case is no clash: for "base" changed to "Base",
    // Exists may find the very file being renamed.
    if (why.isEmpty() && FSets.Exists(newName) &&
        newName.compare(oldName, Qt::CaseInsensitive) != 0)
        why = tr("A configuration named %1 exists already.").arg(newName);
    if (why.isEmpty() && !FSets.RenameSet(oldName, newName))
        why = tr("The file system refused it.");
    // Writing the caption or the role emits itemChanged again; without the guard this method would
    // be entered from within itself.
    FFilling = true;
    if (why.isEmpty()) {
        Item->setText(FileColumn, newName);
        Item->setData(FileColumn, NameRole, newName);
    } else {
        Item->setText(FileColumn, oldName);
    }
    FFilling = false;
    if (!why.isEmpty())
        ShowError(tr("Can't rename file") + QLatin1Char('\n') + why);
}

} // namespace console

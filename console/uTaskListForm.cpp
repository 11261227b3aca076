/*
 * Lists the tasks of a task store and runs their creation, editing, renaming and deletion. A row
 * keeps its task's name in column 0 under Qt::UserRole, and store calls for the row use that copy,
 * since the caption can be edited. Changes go to FStore first and reach the row's stored name and
 * details only if the store did not throw, so the list follows the files. FFilling marks writes
 * made by code, which ItemChanged must not take for renames.
 */
#include "console/uTaskListForm.h"

#include "console/DialogButtons.h"
#include "console/uDistributeCommand.h"
#include "platform/MessageBox.h"

#include <QtGui/QAction>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>

namespace console {

namespace {

constexpr int HelpContext = 100062;

void ShowError(const QString &Text)
{
    platform::showMessage(platform::MessageKind::Error, Text);
}

} // namespace

TTaskListForm::TTaskListForm(const TTaskBase &Store, QWidget *parent)
    : QDialog(parent), FStore(Store)
{
    setObjectName(QStringLiteral("TaskListForm"));
    setWindowTitle(tr("Quick Tasks List"));
    auto *layout = new QVBoxLayout(this);

    auto *tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *addTask = new QAction(tr("&Create"), this);
    addTask->setObjectName(QStringLiteral("AddTask"));
    addTask->setToolTip(tr("Create new task"));
    addTask->setShortcut(Qt::Key_Insert);
    addTask->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto *delTask = new QAction(tr("&Delete"), this);
    delTask->setObjectName(QStringLiteral("DelTask"));
    delTask->setToolTip(tr("Delete the selected task"));
    delTask->setShortcut(Qt::Key_Delete);
    delTask->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto *editTask = new QAction(tr("&Edit"), this);
    editTask->setObjectName(QStringLiteral("EditTask"));
    editTask->setToolTip(tr("Edit the selected task"));
    auto *renameTask = new QAction(tr("&Rename"), this);
    renameTask->setObjectName(QStringLiteral("RenameTask"));
    renameTask->setShortcut(Qt::Key_F2);
    renameTask->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    for (QAction *action : {addTask, editTask, renameTask, delTask}) {
        tools->addAction(action);
        addAction(action);
    }
    layout->addWidget(tools);

    TaskView = new QTreeWidget(this);
    TaskView->setObjectName(QStringLiteral("TaskView"));
    TaskView->setHeaderLabels({tr("Description"), tr("Operation"), tr("Servers")});
    TaskView->setRootIsDecorated(false);
    TaskView->setSelectionMode(QAbstractItemView::SingleSelection);
    // In-place editing starts only from the Rename action, through editItem. That leaves a double
    // click or Return free to open the task by way of itemActivated.
    TaskView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TaskView->setContextMenuPolicy(Qt::ActionsContextMenu);
    TaskView->addActions({addTask, editTask, renameTask, delTask});
    TaskView->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    TaskView->setColumnWidth(0, fontMetrics().averageCharWidth() * 24);
    TaskView->setColumnWidth(1, fontMetrics().averageCharWidth() * 16);
    layout->addWidget(TaskView, 1);
    auto *empty = new QLabel(tr("No quick tasks yet: Create (Insert) makes one."), this);
    empty->setObjectName(QStringLiteral("EmptyNote"));
    layout->addWidget(empty);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    CloseBtn = new QPushButton(tr("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);

    auto current = [this] { return TaskView->currentItem(); };
    connect(addTask, &QAction::triggered, this, [this] { CreateTask(); });
    connect(editTask, &QAction::triggered, this, [this, current] { EditTask(current()); });
    connect(delTask, &QAction::triggered, this, [this, current] { DeleteTask(current()); });
    connect(renameTask, &QAction::triggered, this, [this, current] {
        if (QTreeWidgetItem *item = current())
            TaskView->editItem(item, 0);
    });
    connect(TaskView, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem *item) { EditTask(item); });
    connect(TaskView, &QTreeWidget::itemChanged, this, &TTaskListForm::ItemChanged);
    // The actions follow whether there are rows at all, not whether one is current, so EditTask
    // and DeleteTask can still be handed a null item and check for it.
    auto updateEmpty = [this, empty, editTask, delTask, renameTask] {
        const bool none = TaskView->topLevelItemCount() == 0;
        empty->setVisible(none);
        for (QAction *action : {editTask, delTask, renameTask})
            action->setEnabled(!none);
    };
    // Watching the model covers Fill, CreateTask and DeleteTask alike, so none of them has to
    // update the note itself.
    connect(TaskView->model(), &QAbstractItemModel::rowsInserted, this, updateEmpty);
    connect(TaskView->model(), &QAbstractItemModel::rowsRemoved, this, updateEmpty);
    connect(TaskView->model(), &QAbstractItemModel::modelReset, this, updateEmpty);

    // Cancel gives no value and an emptied box gives an empty string; CreateTask ends on both.
    FNamePrompt = [](QWidget *Parent) -> std::optional<QString> {
        bool ok = false;
        const QString name = QInputDialog::getText(Parent, tr("New Task"), tr("Enter task name:"),
                                                   QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return std::nullopt;
        return name;
    };
    FFormRunner = [](TDistributeCommandForm &Form) { return Form.exec() == QDialog::Accepted; };
    AddHelpKey(this, HelpContext);
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 20);
    Fill();
    updateEmpty();
}

TTaskListForm::~TTaskListForm()
{
    // The rows go with the view after this object: nothing of it may hear of them.
    TaskView->model()->disconnect(this);
    TaskView->disconnect(this);
}

// The lists are only kept here and handed to each distribution form before it is run; a form
// already open does not change.
void TTaskListForm::SetServers(const QStringList &Attached, const QStringList &Known)
{
    FAttached = Attached;
    FKnown = Known;
}

// Reads each listed task once, through Refresh, and ends with the first row current. The old items
// are destroyed by clear, so no item pointer may be kept across this call.
void TTaskListForm::Fill()
{
    FFilling = true;
    TaskView->clear();
    for (const QString &name : FStore.ListTasks()) {
        auto *item = new QTreeWidgetItem(TaskView, {name});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(0, Qt::UserRole, name);
        Refresh(item, nullptr);
    }
    FFilling = false;
    if (TaskView->topLevelItemCount() > 0)
        TaskView->setCurrentItem(TaskView->topLevelItem(0));
}

// With a Task given, its data is shown as it is; with null the task is loaded from the store by
// the row's name. CreateTask and EditTask pass the object they have just saved and so spare a
// second read.
void TTaskListForm::Refresh(QTreeWidgetItem *Item, const TTaskObject *Task)
{
    // The previous value is put back at the end rather than false: during Fill the flag must stay
    // up, or setData on the next row would get through ItemChanged.
    const bool filling = FFilling;
    FFilling = true;
    std::unique_ptr<TTaskObject> loaded;
    QString operation;
    QString servers;
    if (!Task) {
        try {
            loaded = FStore.LoadTask(Item->data(0, Qt::UserRole).toString());
            // Task only borrows from loaded, which is declared outside the try block so that the
            // object outlives it.
            Task = loaded.get();
        } catch (const ETaskFileError &e) {
            // A damaged file keeps its row, so that it can be deleted; the row says why.
            operation = tr("Damaged");
            servers = e.Message();
        }
    }
    if (Task) {
        operation = Task->Description();
        servers = TaskServersText(*Task);
    }
    Item->setText(1, operation);
    Item->setText(2, servers);
    Item->setToolTip(2, servers);
    FFilling = filling;
}

// Compares the stored names exactly, case included, and gives null when no row has the name.
QTreeWidgetItem *TTaskListForm::Row(const QString &Name) const
{
    for (int i = 0; i < TaskView->topLevelItemCount(); ++i)
        if (TaskView->topLevelItem(i)->data(0, Qt::UserRole).toString() == Name)
            return TaskView->topLevelItem(i);
    return nullptr;
}

// Nothing is written before SaveTask, so agreeing to replace a task and then cancelling the form
// leaves the old one as it was.
void TTaskListForm::CreateTask()
{
    QString name;
    // Asks until a name can be used: "  Nightly " is trimmed to "Nightly", checked by
    // TaskNameError and then looked up in the store. For an existing name Yes goes on, No asks
    // again and Cancel gives up.
    for (;;) {
        const std::optional<QString> answer = FNamePrompt(this);
        if (!answer || answer->trimmed().isEmpty())
            return;
        name = answer->trimmed();
        const QString error = TaskNameError(name);
        if (!error.isEmpty()) {
            ShowError(error);
            continue;
        }
        if (FStore.TaskExists(name)) {
            const platform::MessageAnswer overwrite = platform::showMessage(
                platform::MessageKind::Confirmation,
                tr("A task \"%1\" exists already.\nDo you want to replace it?").arg(name),
                platform::MessageButtons::YesNoCancel);
            if (overwrite == platform::MessageAnswer::Cancel)
                return;
            if (overwrite == platform::MessageAnswer::No)
                continue;
        }
        break;
    }
    TDistributeCommandForm form(this);
    form.SetServers(FAttached, FKnown);
    form.PrepareNew();
    form.SetTaskName(name);
    form.SetQuickTaskBoxVisible(false);
    if (!FFormRunner(form))
        return;
    std::unique_ptr<TTaskObject> task = form.MakeTask();
    if (!task)
        return;
    try {
        FStore.SaveTask(*task);
    } catch (const ETaskFileError &e) {
        ShowError(e.Message());
        return;
    }
    // A replaced task normally has a row already; it is reused so that the name is not listed
    // twice.
    QTreeWidgetItem *item = Row(name);
    if (!item) {
        // The row is in the view from its construction on, so setting its flags and role signals
        // changes that the guard has to hold back.
        FFilling = true;
        item = new QTreeWidgetItem(TaskView, {name});
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(0, Qt::UserRole, name);
        FFilling = false;
    }
    Refresh(item, task.get());
    TaskView->setCurrentItem(item);
}

// Works on the task as the store loads it now, not on what the row shows. A damaged file ends the
// edit here with its error.
void TTaskListForm::EditTask(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    const QString name = Item->data(0, Qt::UserRole).toString();
    std::unique_ptr<TTaskObject> task;
    try {
        task = FStore.LoadTask(name);
    } catch (const ETaskFileError &e) {
        ShowError(e.Message());
        return;
    }
    TDistributeCommandForm form(this);
    form.SetServers(FAttached, FKnown);
    form.PrepareNew();
    form.LoadFromTask(task.get());
    form.SetQuickTaskBoxVisible(false);
    if (!FFormRunner(form))
        return;
    // The form writes into the object that was loaded. The row is refreshed from it only once
    // SaveTask has succeeded, so after a failed save it still shows what it did before.
    form.SaveToTask(task.get());
    try {
        FStore.SaveTask(*task);
    } catch (const ETaskFileError &e) {
        ShowError(e.Message());
        return;
    }
    Refresh(Item, task.get());
}

void TTaskListForm::DeleteTask(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    const QString name = Item->data(0, Qt::UserRole).toString();
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              tr("%1\nDo you want to delete task?").arg(name),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    try {
        FStore.DeleteTask(name);
    } catch (const ETaskFileError &e) {
        ShowError(e.Message());
        return;
    }
    // Deleting the item takes its row out of the tree; the model's rowsRemoved signal then brings
    // the empty note back after the last one.
    delete Item;
}

// Coming from ItemChanged, the caption already shows the typed text, so it is written again
// whatever the outcome: the trimmed name after success, the old one otherwise. Typing " Nightly "
// over "Nightly" makes no store call and just drops the spaces. A refusal is known by the
// ETaskFileError the store throws.
void TTaskListForm::RenameTask(QTreeWidgetItem *Item, const QString &NewName)
{
    if (!Item)
        return;
    const QString oldName = Item->data(0, Qt::UserRole).toString();
    const QString name = NewName.trimmed();
    bool renamed = false;
    if (name != oldName) {
        try {
            FStore.RenameTask(oldName, name);
            renamed = true;
        } catch (const ETaskFileError &e) {
            ShowError(e.Message());
        }
    }
    FFilling = true;
    Item->setText(0, renamed ? name : oldName);
    // The stored name moves on only together with the file; changed after a failure, it would make
    // later edits and deletions act on the wrong name.
    if (renamed)
        Item->setData(0, Qt::UserRole, name);
    FFilling = false;
}

// itemChanged fires for roles as well as text, and in any column. What remains after this test is
// a caption the user has edited.
void TTaskListForm::ItemChanged(QTreeWidgetItem *Item, int Column)
{
    if (FFilling || Column != 0)
        return;
    RenameTask(Item, Item->text(0));
}

} // namespace console

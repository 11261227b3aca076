#pragma once
// The quick-task list ("Quick Tasks List"): the tasks of the quick-task store with what they do
// and on which servers; creating (Insert), editing (Return or a double click), renaming (F2, the
// row's caption) and deleting (Delete, after a question) them. A name is checked before it is
// used; an existing task is overwritten only after a question; a rename or delete that fails
// says so and the row stays as the file is. Main thread.

#include "console/Tasks.h"

#include <QtWidgets/QDialog>
#include <functional>
#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace console {

class TDistributeCommandForm;

class TTaskListForm : public QDialog
{
    Q_OBJECT
public:
    // Asks for a new task's name: the text, or none when the user gave up.
    using TNamePrompt = std::function<std::optional<QString>(QWidget *Parent)>;
    // Shows the distribution dialog; true when the user confirmed it.
    using TFormRunner = std::function<bool(TDistributeCommandForm &Form)>;

    TTaskListForm(const TTaskBase &Store, QWidget *parent = nullptr);
    ~TTaskListForm() override;

    // The servers the distribution dialog offers (TDistributeCommandForm::SetServers).
    void SetServers(const QStringList &Attached, const QStringList &Known);
    void SetNamePrompt(TNamePrompt Prompt) { FNamePrompt = std::move(Prompt); }
    void SetFormRunner(TFormRunner Runner) { FFormRunner = std::move(Runner); }

    // The rows again from the store.
    void Fill();
    void CreateTask();
    void EditTask(QTreeWidgetItem *Item);
    void DeleteTask(QTreeWidgetItem *Item);
    // Renames the row's task to NewName; a refused or failed rename says why and the row keeps
    // its old caption.
    void RenameTask(QTreeWidgetItem *Item, const QString &NewName);

    QTreeWidget *View() const { return TaskView; }

private:
    void Refresh(QTreeWidgetItem *Item, const TTaskObject *Task);
    QTreeWidgetItem *Row(const QString &Name) const;
    void ItemChanged(QTreeWidgetItem *Item, int Column);

    TTaskBase FStore;
    QTreeWidget *TaskView = nullptr;
    QPushButton *CloseBtn = nullptr;
    QStringList FAttached;
    QStringList FKnown;
    TNamePrompt FNamePrompt;
    TFormRunner FFormRunner;
    bool FFilling = false;
};

} // namespace console

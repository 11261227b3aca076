#pragma once
// The distribution dialog ("Multiserver Distribution"): one task (console/Tasks.h) to edit, what
// it does (console commands, a module update, a copy of files) and on which servers (the active
// one, all connected, or the ticked ones of a list: the attached servers, then, greyed, the
// servers the current server knows that are not attached). The main window's "Distribute"
// command uses it for a one-off run or a new quick task; the quick-task list
// (console/uTaskListForm.h) to create and edit quick tasks. Main thread.

#include "console/Tasks.h"

#include <QtWidgets/QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QStackedWidget;

namespace console {

class TDistributeCommandForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDistributeCommandForm(QWidget *parent = nullptr);

    // The servers the list offers: the attached ones, and the known ones that are not attached
    // (shown greyed; a name of Attached is left out of Known).
    void SetServers(const QStringList &Attached, const QStringList &Known);
    // Empty fields, "*.*", Active, "Console Commands" to choose, the quick-task box offered.
    void PrepareNew();
    // The task's fields into the controls; its kind cannot be changed. Nothing for none.
    void LoadFromTask(const TTaskObject *Task);
    // The controls into the task (its kind's fields); Temporary cleared. Nothing for none.
    void SaveToTask(TTaskObject *Task) const;
    // A new task of the chosen kind filled by SaveToTask.
    std::unique_ptr<TTaskObject> MakeTask() const;
    // What keeps the dialog from making a task ("" when nothing does): a kind without its
    // fields, or "Selected" with no server ticked.
    QString Problem() const;

    void SetTaskName(const QString &Name);
    QString TaskName() const { return FTaskName; }
    // Whether the task is also kept as a quick task (the box is offered by the main window's
    // command only).
    bool AddToQuickTasks() const;
    void SetQuickTaskBoxVisible(bool Visible);

    void accept() override;

private:
    void FillServers(const QStringList &Ticked);
    void UpdateVisibility();

    QComboBox *OperationBox = nullptr;
    QStackedWidget *PageControl1 = nullptr;
    QPlainTextEdit *CmdMemo = nullptr;
    QLineEdit *edNLMSrc = nullptr;
    QLineEdit *edNLMDst = nullptr;
    QCheckBox *cb_ReloadNLM = nullptr;
    QCheckBox *cb_AddToAutoexec = nullptr;
    QLineEdit *edSoftSrc = nullptr;
    QComboBox *edSoftMask = nullptr;
    QLineEdit *edSoftDst = nullptr;
    QCheckBox *cb_IncludeSubs = nullptr;
    QCheckBox *cb_CreateDest = nullptr;
    QPlainTextEdit *edSoftCmd = nullptr;
    QRadioButton *rbActive = nullptr;
    QRadioButton *rbConnected = nullptr;
    QRadioButton *rbSelected = nullptr;
    QListWidget *ServersView = nullptr;
    QCheckBox *cb_CloseWin = nullptr;
    QCheckBox *cb_AddToQuickTasks = nullptr;
    QStringList FAttached;
    QStringList FKnown;
    QString FTaskName;
};

} // namespace console

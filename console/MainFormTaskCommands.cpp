// The main window's task commands at the end of the Server menu: "Distribute..." describes a task
// in the distribution dialog and starts the task executor on it for the current server (a
// one-off task goes to the work store under a new work name; one kept as a quick task goes to
// the quick-task store under the name the user gives); "Quick Tasks" runs a quick task;
// "Edit Quick Tasks..." opens the quick-task list.

#include "console/Tasks.h"
#include "console/main.h"
#include "console/uDistributeCommand.h"
#include "console/uTaskListForm.h"
#include "nw/UConn.h"
#include "nw/uServ.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMenu>

namespace console {

namespace {

void ShowTaskError(const QString &Text)
{
    platform::showMessage(platform::MessageKind::Error, Text);
}

// A name for a new quick task: checked, and an existing task replaced only when the user says
// so. None when the user gave up.
std::optional<QString> AskQuickTaskName(QWidget *Parent, const TTaskBase &Store)
{
    QString name;
    for (;;) {
        bool ok = false;
        name =
            QInputDialog::getText(Parent, TMainForm::tr("New Task"),
                                  TMainForm::tr("Enter task name:"), QLineEdit::Normal, name, &ok)
                .trimmed();
        if (!ok || name.isEmpty())
            return std::nullopt;
        const QString error = TaskNameError(name);
        if (!error.isEmpty()) {
            ShowTaskError(error);
            continue;
        }
        if (!Store.TaskExists(name))
            return name;
        const platform::MessageAnswer answer = platform::showMessage(
            platform::MessageKind::Confirmation,
            TMainForm::tr("A task \"%1\" exists already.\nDo you want to replace it?").arg(name),
            platform::MessageButtons::YesNoCancel);
        if (answer == platform::MessageAnswer::Yes)
            return name;
        if (answer == platform::MessageAnswer::Cancel)
            return std::nullopt;
    }
}

} // namespace

void TMainForm::BuildTaskCommands(QMenu *Server)
{
    Server->addSeparator();
    mm_Distribute = new QAction(tr("Dis&tribute..."), this);
    mm_Distribute->setObjectName(QStringLiteral("mm_Distribute"));
    mm_Distribute->setStatusTip(tr("Run console commands, a module update or a copy of files on "
                                   "several servers"));
    connect(mm_Distribute, &QAction::triggered, this, &TMainForm::DistributeClick);
    Server->addAction(mm_Distribute);

    mm_QuickTasks = Server->addMenu(tr("&Quick Tasks"));
    mm_QuickTasks->setObjectName(QStringLiteral("mm_QuickTasks"));
    connect(mm_QuickTasks, &QMenu::aboutToShow, this, [this] {
        mm_QuickTasks->clear();
        const QStringList names = TaskStore().ListTasks();
        for (const QString &name : names) {
            QAction *run = mm_QuickTasks->addAction(name);
            run->setObjectName(QStringLiteral("QuickTask"));
            connect(run, &QAction::triggered, this, [this, name] { RunQuickTask(name); });
        }
        if (names.isEmpty())
            mm_QuickTasks->addAction(tr("(no quick tasks)"))->setEnabled(false);
        mm_QuickTasks->addSeparator();
        mm_QuickTasks->addAction(mm_EditQuickTasks);
    });
    mm_EditQuickTasks = new QAction(tr("&Edit Quick Tasks..."), this);
    mm_EditQuickTasks->setObjectName(QStringLiteral("mm_EditQuickTasks"));
    connect(mm_EditQuickTasks, &QAction::triggered, this, &TMainForm::EditQuickTasksClick);
    mm_QuickTasks->addAction(mm_EditQuickTasks);

    connect(Server, &QMenu::aboutToShow, this, [this] {
        const bool server = !GetCurrentServerName().isEmpty();
        mm_Distribute->setEnabled(server);
        mm_QuickTasks->setEnabled(server);
    });
}

void TMainForm::TaskServers(QStringList &Attached, QStringList &Known)
{
    Attached.clear();
    Known.clear();
    nw::TConnInfoList infos;
    try {
        nw::ScanConnInfos(infos);
    } catch (const nw::Exception &) {
        // The list offers what could be read: a failed scan leaves it empty.
    }
    for (const nwc::ClientConnInfo &info : infos)
        Attached.append(QString::fromLatin1(info.serverName));
    const nwc::ConnRef current = GetCurrentConnRef();
    if (current != 0)
        nw::GetServerList(current, Known);
}

void TMainForm::DistributeClick()
{
    const QString server = GetCurrentServerName();
    if (server.isEmpty())
        return;
    TDistributeCommandForm form(this);
    QStringList attached, known;
    TaskServers(attached, known);
    form.SetServers(attached, known);
    form.PrepareNew();
    if (form.exec() != QDialog::Accepted)
        return;
    std::unique_ptr<TTaskObject> task = form.MakeTask();
    if (!task)
        return;
    const bool quick = form.AddToQuickTasks();
    const TTaskBase store = quick ? TaskStore() : WorkStore();
    if (quick) {
        const std::optional<QString> name = AskQuickTaskName(this, store);
        if (!name)
            return;
        task->Name = *name;
    } else {
        task->Name = store.UniqueWorkName();
        task->Temporary = true;
    }
    try {
        store.SaveTask(*task);
        store.Run(server, task->Name);
    } catch (const ETaskFileError &e) {
        ShowTaskError(e.Message());
    }
}

void TMainForm::RunQuickTask(const QString &Name)
{
    const QString server = GetCurrentServerName();
    if (server.isEmpty())
        return;
    try {
        TaskStore().Run(server, Name);
    } catch (const ETaskFileError &e) {
        ShowTaskError(e.Message());
    }
}

void TMainForm::EditQuickTasksClick()
{
    TTaskListForm list(TaskStore(), this);
    QStringList attached, known;
    TaskServers(attached, known);
    list.SetServers(attached, known);
    list.exec();
}

} // namespace console

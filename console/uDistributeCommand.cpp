/*
 * Edits a distribution task in one form: console commands, a module to copy, or a folder of files,
 * together with the servers to run it on. The operation box's index ties the parts together,
 * selecting the page shown, the check made in Problem and the kind of task MakeTask creates. A
 * caller either starts from the blank state of PrepareNew or loads an existing task, and reads the
 * form back through SaveToTask or MakeTask. The server choice is kept in a task as its Active flag
 * and its list of names, not as a value of its own.
 */
#include "console/uDistributeCommand.h"

#include "console/DialogButtons.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

namespace console {

namespace {

constexpr int HelpContext = 100067;
// Item data marking rows that are not attached. What SaveToTask stores depends on a row's tick and
// not on this mark.
constexpr int KnownOnlyRole = Qt::UserRole + 1;

// Returns the widget with its own type, so that making, naming and assigning it fit in one
// expression.
template <typename T> T *Named(T *Widget, const char *Name)
{
    Widget->setObjectName(QString::fromLatin1(Name));
    return Widget;
}

// Drops blank lines at the end and keeps those in between: "A", "", "B", " " gives three lines. An
// empty memo splits into one empty text, which is dropped as well, so an empty list means nothing
// was entered; Problem relies on that.
QStringList Lines(const QPlainTextEdit *Memo)
{
    QStringList lines = Memo->toPlainText().split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty())
        lines.removeLast();
    return lines;
}

// A line edit with a button that opens the desktop's file or folder dialog.
QWidget *Browsed(QLineEdit *Edit, bool Folder, QWidget *Parent)
{
    // The layout moves Edit into this row widget, whatever parent it was made with.
    auto *row = new QWidget(Parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Edit, 1);
    auto *button = new QToolButton(row);
    button->setText(QStringLiteral("..."));
    // Edit must have its object name before this, as the button's name is built from it: edNLMSrc
    // gives edNLMSrcBrowse.
    button->setObjectName(Edit->objectName() + QStringLiteral("Browse"));
    button->setToolTip(Folder ? TDistributeCommandForm::tr("Choose a folder")
                              : TDistributeCommandForm::tr("Choose a file"));
    layout->addWidget(button);
    // Edit is the connection's context, so the connection ends with it and the captured pointer is
    // not used after that.
    QObject::connect(button, &QToolButton::clicked, Edit, [Edit, Folder, Parent] {
        const QString chosen =
            Folder ? QFileDialog::getExistingDirectory(Parent, QString(), Edit->text())
                   : QFileDialog::getOpenFileName(
                         Parent, QString(), Edit->text(),
                         TDistributeCommandForm::tr("Modules (*.nlm *.NLM);;All files (*)"));
        // A cancelled dialog returns an empty text, and the path already entered stays.
        if (!chosen.isEmpty())
            Edit->setText(chosen);
    });
    return row;
}

} // namespace

TDistributeCommandForm::TDistributeCommandForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DistributeCommandForm"));
    setWindowTitle(tr("Multiserver Distribution"));
    auto *layout = new QVBoxLayout(this);

    auto *what = new QHBoxLayout;
    auto *operationLabel = new QLabel(tr("&Distribute:"), this);
    OperationBox = Named(new QComboBox(this), "OperationBox");
    // The order is shared with the pages added below, the cases in Problem, the index given to
    // NewTask and the task kinds that LoadFromTask casts to an index. A new operation has to take
    // the same place in each.
    OperationBox->addItems({tr("Console Commands"), tr("NLM Module"), tr("Files/Software")});
    operationLabel->setBuddy(OperationBox);
    what->addWidget(operationLabel);
    what->addWidget(OperationBox, 1);
    layout->addLayout(what);

    PageControl1 = Named(new QStackedWidget(this), "PageControl1");
    // Commands.
    auto *commands = new QWidget(PageControl1);
    auto *commandsLayout = new QVBoxLayout(commands);
    commandsLayout->setContentsMargins(0, 0, 0, 0);
    CmdMemo = Named(new QPlainTextEdit(commands), "CmdMemo");
    CmdMemo->setToolTip(tr("Enter server console commands you want to execute"));
    // Tab moves on to the next control instead of entering a tab character into the commands.
    CmdMemo->setTabChangesFocus(true);
    auto *cmdLabel = new QLabel(tr("&Console commands to execute:"), commands);
    cmdLabel->setBuddy(CmdMemo);
    commandsLayout->addWidget(cmdLabel);
    commandsLayout->addWidget(CmdMemo, 1);
    PageControl1->addWidget(commands);
    // Module.
    auto *module = new QWidget(PageControl1);
    auto *moduleLayout = new QFormLayout(module);
    moduleLayout->setContentsMargins(0, 0, 0, 0);
    edNLMSrc = Named(new QLineEdit(module), "edNLMSrc");
    edNLMSrc->setToolTip(tr("Location of source module."));
    edNLMDst = Named(new QLineEdit(module), "edNLMDst");
    edNLMDst->setPlaceholderText(QStringLiteral("SYS:SYSTEM"));
    cb_ReloadNLM = Named(new QCheckBox(tr("&Reload module if loaded"), module), "cb_ReloadNLM");
    cb_AddToAutoexec =
        Named(new QCheckBox(tr("&Add load statement to autoexec.ncf"), module), "cb_AddToAutoexec");
    moduleLayout->addRow(tr("&Path to source module:"), Browsed(edNLMSrc, false, this));
    moduleLayout->addRow(tr("Common destinatio&n directory:"), edNLMDst);
    moduleLayout->addRow(cb_ReloadNLM);
    moduleLayout->addRow(cb_AddToAutoexec);
    PageControl1->addWidget(module);
    // Software.
    auto *software = new QWidget(PageControl1);
    auto *softwareLayout = new QFormLayout(software);
    softwareLayout->setContentsMargins(0, 0, 0, 0);
    edSoftSrc = Named(new QLineEdit(software), "edSoftSrc");
    edSoftMask = Named(new QComboBox(software), "edSoftMask");
    // The masks offered are suggestions; any text can be typed, and SaveToTask stores it trimmed.
    edSoftMask->setEditable(true);
    edSoftMask->addItems(
        {QStringLiteral("*.*"), QStringLiteral("*.NLM"), QStringLiteral("*.EXE;*.DLL")});
    edSoftDst = Named(new QLineEdit(software), "edSoftDst");
    cb_IncludeSubs =
        Named(new QCheckBox(tr("&Include subdirectories"), software), "cb_IncludeSubs");
    cb_CreateDest = Named(new QCheckBox(tr("Create destination if it doesn't &exist"), software),
                          "cb_CreateDest");
    edSoftCmd = Named(new QPlainTextEdit(software), "edSoftCmd");
    edSoftCmd->setTabChangesFocus(true);
    softwareLayout->addRow(tr("&Source path:"), Browsed(edSoftSrc, true, this));
    softwareLayout->addRow(tr("File &masks:"), edSoftMask);
    softwareLayout->addRow(tr("Destinatio&n path:"), edSoftDst);
    softwareLayout->addRow(cb_IncludeSubs);
    softwareLayout->addRow(cb_CreateDest);
    softwareLayout->addRow(new QLabel(tr("Console commands to execute after copying:"), software));
    softwareLayout->addRow(edSoftCmd);
    PageControl1->addWidget(software);
    layout->addWidget(PageControl1, 1);
    // Connected after the pages exist, as UpdateVisibility works on PageControl1.
    connect(OperationBox, &QComboBox::currentIndexChanged, this, [this] { UpdateVisibility(); });

    auto *servers = new QGroupBox(tr("Run on servers:"), this);
    auto *serversLayout = new QHBoxLayout(servers);
    auto *radios = new QVBoxLayout;
    rbActive = Named(new QRadioButton(tr("Ac&tive"), servers), "rbActive");
    rbActive->setToolTip(tr("Run operation only on active server"));
    rbConnected = Named(new QRadioButton(tr("All C&onnected"), servers), "rbConnected");
    rbConnected->setToolTip(tr("All connected servers"));
    rbSelected = Named(new QRadioButton(tr("Se&lected"), servers), "rbSelected");
    rbSelected->setToolTip(tr("Selected servers"));
    auto *group = new QButtonGroup(servers);
    // None of the three is checked yet, so no toggle reaches UpdateVisibility before ServersView
    // is made further down. Checking one here would break that.
    for (QRadioButton *radio : {rbActive, rbConnected, rbSelected}) {
        group->addButton(radio);
        radios->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, [this] { UpdateVisibility(); });
    }
    radios->addStretch(1);
    serversLayout->addLayout(radios);
    ServersView = Named(new QListWidget(servers), "ServersView");
    ServersView->setMinimumHeight(fontMetrics().height() * 5);
    serversLayout->addWidget(ServersView, 1);
    layout->addWidget(servers);

    cb_CloseWin =
        Named(new QCheckBox(tr("Close task &window after terminate"), this), "cb_CloseWin");
    layout->addWidget(cb_CloseWin);
    auto *bottom = new QHBoxLayout;
    cb_AddToQuickTasks =
        Named(new QCheckBox(tr("Add to &Quick Tasks"), this), "cb_AddToQuickTasks");
    bottom->addWidget(cb_AddToQuickTasks);
    const TDialogButtons buttons = MakeDialogButtons(this);
    // accept is virtual, so the click lands in this class's version, which checks the entries
    // first.
    connect(buttons.OK, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(buttons.Box, 1);
    layout->addLayout(bottom);
    AddHelpKey(this, HelpContext);
    // The memos take what room the window gives them: they start at a few lines.
    for (QPlainTextEdit *memo : {CmdMemo, edSoftCmd})
        memo->setMinimumHeight(fontMetrics().height() * 4);
    resize(fontMetrics().averageCharWidth() * 72, fontMetrics().height() * 30);
    // Gives the form its starting state, including the first checked radio button, so it has to
    // come after every control is made.
    PrepareNew();
}

// Known names that are attached, or repeated in another case, are left out: attached FS1 with
// known fs1, FS2 and fs2 leaves FS2 alone in FKnown. The list is refilled without ticks, so call
// this before LoadFromTask, or the task's servers lose theirs.
void TDistributeCommandForm::SetServers(const QStringList &Attached, const QStringList &Known)
{
    FAttached = Attached;
    FKnown.clear();
    for (const QString &name : Known)
        if (!FAttached.contains(name, Qt::CaseInsensitive) &&
            !FKnown.contains(name, Qt::CaseInsensitive))
            FKnown.append(name);
    FillServers({});
}

// The name appears only in the window title; SaveToTask writes it to the task.
void TDistributeCommandForm::SetTaskName(const QString &Name)
{
    FTaskName = Name;
    setWindowTitle(Name.isEmpty() ? tr("Multiserver Distribution")
                                  : tr("Multiserver Distribution - %1").arg(Name));
}

// Lists attached servers first, then the known ones in grey. Ticked names match in any case, but
// the row shows the spelling of the list: a ticked fs1 with FS1 attached becomes FS1, and is saved
// so.
void TDistributeCommandForm::FillServers(const QStringList &Ticked)
{
    ServersView->clear();
    const QColor grey = palette().color(QPalette::Disabled, QPalette::WindowText);
    auto add = [&](const QString &name, bool knownOnly) {
        auto *item = new QListWidgetItem(name, ServersView);
        // Grey rows are enabled like the others, so a server can be chosen before it is attached.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Ticked.contains(name, Qt::CaseInsensitive) ? Qt::Checked
                                                                       : Qt::Unchecked);
        item->setData(KnownOnlyRole, knownOnly);
        if (knownOnly) {
            item->setForeground(grey);
            item->setToolTip(tr("Not attached: the task runs there only once the workstation "
                                "is logged in to it"));
        }
    };
    for (const QString &name : FAttached)
        add(name, false);
    for (const QString &name : FKnown)
        add(name, true);
    // A chosen server that is in neither list keeps its row.
    for (const QString &name : Ticked)
        if (!FAttached.contains(name, Qt::CaseInsensitive) &&
            !FKnown.contains(name, Qt::CaseInsensitive))
            add(name, true);
}

// Hiding the servers list leaves its ticks alone, so they are back when the user returns to
// Selected; SaveToTask ignores them meanwhile. An operation index of -1 shows the first page.
void TDistributeCommandForm::UpdateVisibility()
{
    PageControl1->setCurrentIndex(qMax(0, OperationBox->currentIndex()));
    ServersView->setVisible(rbSelected->isChecked());
}

// Resets every page and not just the one shown, as entries on the others stay in the form while
// hidden. It also frees the operation box, which LoadFromTask locks.
void TDistributeCommandForm::PrepareNew()
{
    for (QPlainTextEdit *memo : {CmdMemo, edSoftCmd})
        memo->clear();
    for (QLineEdit *edit : {edNLMSrc, edNLMDst, edSoftSrc, edSoftDst})
        edit->clear();
    edSoftMask->setCurrentText(QStringLiteral("*.*"));
    cb_ReloadNLM->setChecked(false);
    cb_AddToAutoexec->setChecked(false);
    cb_IncludeSubs->setChecked(true);
    cb_CreateDest->setChecked(true);
    cb_CloseWin->setChecked(false);
    cb_AddToQuickTasks->setChecked(false);
    cb_AddToQuickTasks->setVisible(true);
    rbActive->setChecked(true);
    OperationBox->setEnabled(true);
    OperationBox->setCurrentIndex(0);
    FillServers({});
    UpdateVisibility();
}

// Fills the page of the task's own kind and leaves the fields of the other two as they were. A
// null task changes nothing.
void TDistributeCommandForm::LoadFromTask(const TTaskObject *Task)
{
    if (!Task)
        return;
    // The kind of an existing task is fixed: SaveToTask goes by the object's type, so another page
    // chosen here would be checked by Problem but not be the one saved.
    OperationBox->setEnabled(false);
    SetTaskName(Task->Name);
    if (const auto *command = dynamic_cast<const TTaskCommand *>(Task)) {
        CmdMemo->setPlainText(command->Commands.join(QLatin1Char('\n')));
    } else if (const auto *module = dynamic_cast<const TTaskNLM *>(Task)) {
        edNLMSrc->setText(module->Source);
        edNLMDst->setText(module->Destination);
        cb_ReloadNLM->setChecked(module->Reload);
        cb_AddToAutoexec->setChecked(module->AddToAutoexec);
    } else if (const auto *software = dynamic_cast<const TTaskSoftware *>(Task)) {
        edSoftCmd->setPlainText(software->Commands.join(QLatin1Char('\n')));
        edSoftSrc->setText(software->Source);
        edSoftDst->setText(software->Destination);
        edSoftMask->setCurrentText(software->Masks);
        cb_IncludeSubs->setChecked(software->IncludeSubdirectories);
        cb_CreateDest->setChecked(software->CreateDestination);
    }
    OperationBox->setCurrentIndex(static_cast<int>(Task->Kind()));
    // A list of servers wins over the Active flag: a task with both loads as Selected. With
    // neither it loads as All Connected.
    if (!Task->Servers.isEmpty())
        rbSelected->setChecked(true);
    else if (Task->Active)
        rbActive->setChecked(true);
    else
        rbConnected->setChecked(true);
    cb_CloseWin->setChecked(Task->CloseWindow);
    FillServers(Task->Servers);
    UpdateVisibility();
}

// Reads the page that fits the object's type, whatever the operation box shows. Paths and masks
// are trimmed, while command lines keep their spaces.
void TDistributeCommandForm::SaveToTask(TTaskObject *Task) const
{
    if (!Task)
        return;
    Task->Name = FTaskName;
    if (auto *command = dynamic_cast<TTaskCommand *>(Task)) {
        command->Commands = Lines(CmdMemo);
    } else if (auto *module = dynamic_cast<TTaskNLM *>(Task)) {
        module->Source = edNLMSrc->text().trimmed();
        module->Destination = edNLMDst->text().trimmed();
        module->Reload = cb_ReloadNLM->isChecked();
        module->AddToAutoexec = cb_AddToAutoexec->isChecked();
    } else if (auto *software = dynamic_cast<TTaskSoftware *>(Task)) {
        software->Commands = Lines(edSoftCmd);
        software->Source = edSoftSrc->text().trimmed();
        software->Destination = edSoftDst->text().trimmed();
        software->Masks = edSoftMask->currentText().trimmed();
        software->IncludeSubdirectories = cb_IncludeSubs->isChecked();
        software->CreateDestination = cb_CreateDest->isChecked();
    }
    Task->Temporary = false;
    Task->CloseWindow = cb_CloseWin->isChecked();
    Task->Active = rbActive->isChecked();
    // The old names are always cleared, so a task changed from Selected to Active keeps none.
    // Selected without a tick would be stored just like All Connected, which is why Problem
    // refuses it.
    Task->Servers.clear();
    if (rbSelected->isChecked())
        for (int i = 0; i < ServersView->count(); ++i)
            if (ServersView->item(i)->checkState() == Qt::Checked)
                Task->Servers.append(ServersView->item(i)->text());
}

// The caller owns the task. SaveToTask accepts null, so should NewTask give none, null is
// returned.
std::unique_ptr<TTaskObject> TDistributeCommandForm::MakeTask() const
{
    std::unique_ptr<TTaskObject> task = NewTask(OperationBox->currentIndex());
    SaveToTask(task.get());
    return task;
}

// An empty text means the form can be accepted. The fields of the chosen operation are checked
// before the servers, and the first problem found is the one told.
QString TDistributeCommandForm::Problem() const
{
    switch (OperationBox->currentIndex()) {
    case 0:
        if (Lines(CmdMemo).isEmpty())
            return tr("Enter the console commands to run.");
        break;
    case 1:
        // Trimmed as in SaveToTask, so a path of blanks counts as missing and is not stored as an
        // empty one.
        if (edNLMSrc->text().trimmed().isEmpty() || edNLMDst->text().trimmed().isEmpty())
            return tr("Enter the module file and the server directory it goes to.");
        break;
    case 2:
        if (edSoftSrc->text().trimmed().isEmpty() || edSoftDst->text().trimmed().isEmpty())
            return tr("Enter the folder to copy and the server directory it goes to.");
        break;
    default:
        return tr("Choose what to distribute.");
    }
    if (rbSelected->isChecked()) {
        // One tick is enough, so the search ends at the first.
        for (int i = 0; i < ServersView->count(); ++i)
            if (ServersView->item(i)->checkState() == Qt::Checked)
                return {};
        return tr("Tick the servers to run on.");
    }
    return {};
}

// isHidden() tells whether the box itself was hidden. isVisible() would also be false once the
// dialog has closed, and the answer would be lost for a caller asking after OK.
bool TDistributeCommandForm::AddToQuickTasks() const
{
    return !cb_AddToQuickTasks->isHidden() && cb_AddToQuickTasks->isChecked();
}

// Hiding the box unticks it too, so it comes back unticked when shown again.
void TDistributeCommandForm::SetQuickTaskBoxVisible(bool Visible)
{
    cb_AddToQuickTasks->setVisible(Visible);
    if (!Visible)
        cb_AddToQuickTasks->setChecked(false);
}

// With a problem the dialog stays open and keeps its entries; the base class, which closes it with
// the accepted result, is reached only without one.
void TDistributeCommandForm::accept()
{
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        platform::showMessage(platform::MessageKind::Warning, problem);
        return;
    }
    QDialog::accept();
}

} // namespace console

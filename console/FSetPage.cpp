/*
 * Shows a server's SET parameters in an editable list, with help for the selected one, and writes
 * changes to the server and to its two NCF files. ShowNode fills the list through ShowCategory,
 * and each selection runs ParamListClick, which sets the help text and the commands. An edit is
 * tried on a copy of the command: when the server accepts it, the copy replaces the row and
 * ParamChanged stores it in the files that apply, otherwise WriteRefused reads the value back and
 * tells why. FSelectedName links the selection to the remove commands, so changes to a file end in
 * RefreshAfterStore, which brings both up to date.
 */
#include "console/FSetPage.h"

#include "console/NcfSetLines.h"
#include "console/uSetDlg.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// The tree leaf with this name stands for no single category; ShowCategory hands the list an empty
// name for it.
constexpr const char *AllCategories = "All";
// The first width of the name column, and the default when none is stored.
constexpr int NameMinimum = 200;
// The least width of either column, also applied to a stored width and when the page gets narrow.
constexpr int ValueMinimum = 100;

QAction *MenuAction(QMenu *Menu, const char *Name, const QString &Text)
{
    QAction *action = Menu->addAction(Text);
    action->setObjectName(QString::fromLatin1(Name));
    return action;
}

// The button itself can be clicked while its arrow opens Menu. It starts disabled, as there is no
// selected parameter to act on yet.
QToolButton *DropDownButton(QWidget *Parent, const char *Name, const QString &Text,
                            const QString &Hint, const QIcon &Icon, QMenu *Menu)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(QString::fromLatin1(Name));
    button->setText(Text);
    button->setToolTip(Hint);
    button->setStatusTip(Hint);
    button->setIcon(Icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(Menu);
    button->setAutoRaise(true);
    button->setEnabled(false);
    return button;
}

// Enter on the list starts the edit of the selected parameter.
class TEnterStartsEdit : public QObject
{
public:
    // Being a child of List, the filter is freed with it, which is why the page creates it without
    // keeping a pointer.
    TEnterStartsEdit(TSetList *List, std::function<void()> Start)
        : QObject(List), FStart(std::move(Start))
    {
        List->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *Event) override
    {
        if (Event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // F2 works like both Enter keys. These keys are consumed, other events go on to the list.
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_F2)
            return false;
        FStart();
        return true;
    }

private:
    std::function<void()> FStart;
};

} // namespace

TSetForm::TSetForm(TSetPageHost Host, QWidget *Parent)
    : TServerSubPage(Parent), FHost(std::move(Host))
{
    setObjectName(QStringLiteral("SetForm"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar1"));
    auto *saveMenu = new QMenu(this);
    pm_SaveToAutoexec = MenuAction(saveMenu, "pm_SaveToAutoexec", tr("Save to autoexec.ncf"));
    pm_SaveToStartup = MenuAction(saveMenu, "pm_SaveToStartup", tr("Save to startup.ncf"));
    // Matches what a click on the button itself does: it saves to autoexec.ncf.
    saveMenu->setDefaultAction(pm_SaveToAutoexec);
    auto *removeMenu = new QMenu(this);
    pm_RemoveFromAutoexec =
        MenuAction(removeMenu, "pm_RemoveFromAutoexec", tr("Remove from autoexec.ncf"));
    pm_RemoveFromStartup =
        MenuAction(removeMenu, "pm_RemoveFromStartup", tr("Remove from startup.ncf"));
    removeMenu->setDefaultAction(pm_RemoveFromAutoexec);
    tb_SaveTo = DropDownButton(tools, "tb_SaveTo", tr("&Save to..."),
                               tr("Save parameter value to configuration file"),
                               style()->standardIcon(QStyle::SP_DialogSaveButton), saveMenu);
    tb_RemoveFrom = DropDownButton(tools, "tb_RemoveFrom", tr("&Remove from..."),
                                   tr("Remove parameter changes from configuration file(s)"),
                                   style()->standardIcon(QStyle::SP_TrashIcon), removeMenu);
    cb_SaveChanges = new QCheckBox(tr("&Autosave"), tools);
    cb_SaveChanges->setObjectName(QStringLiteral("cb_SaveChanges"));
    cb_SaveChanges->setToolTip(tr("Automatically save changes\nto AUTOEXEC.NCF"));
    tools->addWidget(tb_SaveTo);
    tools->addWidget(tb_RemoveFrom);
    tools->addSeparator();
    tools->addWidget(cb_SaveChanges);
    layout->addWidget(tools);

    SetInfoSplitter = new QSplitter(Qt::Vertical, this);
    SetInfoSplitter->setObjectName(QStringLiteral("SetInfoSplitter"));
    SetInfoSplitter->setChildrenCollapsible(false);
    auto *listPanel = new QWidget(SetInfoSplitter);
    auto *listLayout = new QVBoxLayout(listPanel);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    ParamHeader = new QHeaderView(Qt::Horizontal, listPanel);
    ParamHeader->setObjectName(QStringLiteral("ParamHeader"));
    FHeaderModel = new QStandardItemModel(0, 2, this);
    FHeaderModel->setHorizontalHeaderLabels({tr("Parameter"), tr("Value")});
    ParamHeader->setModel(FHeaderModel);
    ParamHeader->setMinimumSectionSize(ValueMinimum);
    ParamHeader->setStretchLastSection(true);
    ParamHeader->setSectionsClickable(false);
    ParamHeader->resizeSection(0, NameMinimum);
    // The header keeps one line's height (a header without a view of its own would take the
    // height of an empty table's); the list takes the rest.
    ParamHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ParamHeader->setFixedHeight(ParamHeader->fontMetrics().height() + 8);
    ParamList = new TSetList(listPanel);
    ParamList->setObjectName(QStringLiteral("ParamList"));
    ParamList->setFrameShape(QFrame::NoFrame);
    ParamList->SetHeader(ParamHeader);
    listLayout->addWidget(ParamHeader);
    listLayout->addWidget(ParamList, 1);
    SetInfo = new QPlainTextEdit(SetInfoSplitter);
    SetInfo->setObjectName(QStringLiteral("SetInfo"));
    SetInfo->setReadOnly(true);
    SetInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetInfo->setMinimumHeight(10);
    SetInfo->hide();
    SetInfoSplitter->addWidget(listPanel);
    SetInfoSplitter->addWidget(SetInfo);
    SetInfoSplitter->setStretchFactor(0, 3);
    SetInfoSplitter->setStretchFactor(1, 1);
    layout->addWidget(SetInfoSplitter, 1);
    setFocusProxy(ParamList);

    // Keeps the name column's width for SaveState, also when resizeEvent changed it. An open edit
    // is ended because the columns move under it.
    connect(ParamHeader, &QHeaderView::sectionResized, this, [this](int Section, int, int Size) {
        if (Section == 0)
            FHeaderTag = Size;
        ParamList->SetEditing(false);
        ParamList->viewport()->update();
    });
    // Moving to another row forgets the earlier click, so a click on a new row selects and does
    // not edit. The help and commands are left alone while an edit is open.
    connect(ParamList, &QListWidget::currentRowChanged, this, [this](int Row) {
        if (Row != FLastClickIndex)
            FLastClickIndex = -1;
        if (!ParamList->IsEditing())
            ParamListClick();
    });
    // The first click on row 3 stores 3 and the next one on it finds 3 and starts the edit. A
    // click on row 5 in between changes the row, which resets the value to -1, and then stores 5.
    connect(ParamList, &QListWidget::itemClicked, this, [this](QListWidgetItem *Item) {
        const int row = ParamList->row(Item);
        if (row == FLastClickIndex) {
            // A second click on the selected parameter edits it.
            FLastClickIndex = -1;
            ParamList->SetEditing(true);
            UpdateRemoveCommands();
            return;
        }
        FLastClickIndex = row;
    });
    // Forgets the row, so a click reported after the double click is not taken for the second
    // click that starts an edit.
    connect(ParamList, &QListWidget::itemDoubleClicked, this, [this] { FLastClickIndex = -1; });
    new TEnterStartsEdit(ParamList, [this] {
        FLastClickIndex = -1;
        ParamList->SetEditing(true);
    });
    connect(ParamList, &TSetList::Edited, this, [this] { Guard([this] { ParamListEdited(); }); });
    connect(ParamList, &TSetList::ElipsisButton, this,
            [this] { Guard([this] { ParamListElipsisButton(); }); });

    // Used by the button and both menu actions. Cmd gives null when no parameter is selected, and
    // then nothing is saved.
    const auto save = [this](bool ToStartup) {
        Guard([this, ToStartup] {
            if (nw::TSetCmd *cmd = ParamList->Cmd(ParamList->currentRow()))
                SaveParam(*cmd, ToStartup, true);
        });
    };
    connect(tb_SaveTo, &QToolButton::clicked, this, [save] { save(false); });
    connect(pm_SaveToAutoexec, &QAction::triggered, this, [save] { save(false); });
    connect(pm_SaveToStartup, &QAction::triggered, this, [save] { save(true); });
    connect(pm_RemoveFromAutoexec, &QAction::triggered, this,
            [this] { Guard([this] { RemoveFrom(false); }); });
    connect(pm_RemoveFromStartup, &QAction::triggered, this,
            [this] { Guard([this] { RemoveFrom(true); }); });
    connect(tb_RemoveFrom, &QToolButton::clicked, this, [this] {
        Guard([this] {
            // Read before the first removal, since RemoveFrom ends by setting the enabled state of
            // both actions anew.
            const bool startup = pm_RemoveFromStartup->isEnabled();
            if (pm_RemoveFromAutoexec->isEnabled())
                RemoveFrom(false);
            if (startup)
                RemoveFrom(true);
        });
    });
    // No name is selected yet, so the checks stop before either file is asked and the commands are
    // just disabled.
    UpdateRemoveCommands();
}

// A page that was never shown has not loaded its state, and saving would replace the stored
// settings with defaults.
TSetForm::~TSetForm()
{
    if (!FFirstShow)
        SaveState();
    ClearParams();
}

// The host's answer comes first, so a change of server is seen at once; the connection of the last
// ShowNode serves only when the host gives no function.
nwc::ConnRef TSetForm::Server() const
{
    return FHost.CurrentConnRef ? FHost.CurrentConnRef() : FShownRef;
}

QString TSetForm::AutoexecPath() const
{
    return nw::VolPathToUNC(Server(), QByteArrayLiteral("SYS:SYSTEM\\AUTOEXEC.NCF"));
}

// Runs Work from a signal handler and hands what it throws to the host, or throws it on when the
// host has no handler. After a handled exception the caller carries on behind Guard, so what
// follows must not count on Work having finished.
void TSetForm::Guard(const std::function<void()> &Work)
{
    try {
        Work();
    } catch (...) {
        if (FHost.ShowException)
            FHost.ShowException(std::current_exception());
        else
            throw;
    }
}

// A timed refresh is ignored: reading the list again would replace the rows while the user may be
// editing one.
void TSetForm::ShowNode(const TServerSubPageNode &Node, bool Timed)
{
    if (Timed)
        return;
    FShownRef = Node.Ref;
    ShowCategory(Server(), Node.Leaf);
}

// Reads the list anew but keeps the user's place. The selected name is copied and the scroll
// position taken beforehand, because the reload replaces the commands that the pointer refers to.
void TSetForm::ShowCategory(nwc::ConnRef ConnRef, const QString &Category)
{
    FCategory = Category;
    const nw::TSetCmd *selected = ParamList->Cmd(ParamList->currentRow());
    const QString name = selected ? selected->Name : QString();
    const int top = ParamList->verticalScrollBar()->value();
    ParamList->ShowCategory(ConnRef,
                            Category == QLatin1String(AllCategories) ? QString() : Category);
    FLastClickIndex = -1;
    if (!name.isEmpty()) {
        ParamList->verticalScrollBar()->setValue(top);
        ParamList->setCurrentRow(ParamList->IndexOfName(name));
    }
    FSelectedName.clear();
    SetInfo->hide();
    // Called directly, as the row signal does not come when the row number stays the same, even
    // though the parameter in that row may be another.
    ParamListClick();
}

void TSetForm::ClearParams()
{
    ParamList->ClearItems();
    FLastClickIndex = -1;
}

// Brings help, save and remove commands in line with the current row. With no command in the row
// the name is cleared first, so that UpdateRemoveCommands disables both removals.
void TSetForm::ParamListClick()
{
    const int row = ParamList->currentRow();
    nw::TSetCmd *cmd = ParamList->Cmd(row);
    tb_SaveTo->setEnabled(cmd != nullptr);
    if (!cmd) {
        FSelectedName.clear();
        SetInfo->hide();
        UpdateRemoveCommands();
        return;
    }
    FSelectedName = cmd->Name;
    const nw::TSetDesc &desc = cmd->GetDescription();
    SetInfo->setPlainText(desc.Lines.isEmpty() ? tr("No help is available for %1.").arg(cmd->Name)
                                               : desc.Lines.join(u'\n'));
    SetInfo->show();
    UpdateRemoveCommands();
    // Saving to startup.ncf is offered only for a parameter whose description says it can be set
    // there.
    pm_SaveToStartup->setEnabled(desc.StartupSettable);
}

// A removal is offered only for a file that holds the selected parameter. The files are asked
// inside Guard; if that fails and the host takes the exception, an action not yet reached keeps
// its state and the button still follows the two actions.
void TSetForm::UpdateRemoveCommands()
{
    const nwc::ConnRef ref = Server();
    const bool named = !FSelectedName.isEmpty() && ref != 0;
    Guard([&] {
        pm_RemoveFromAutoexec->setEnabled(named && IsSetInAutoexec(ref, FSelectedName));
        pm_RemoveFromStartup->setEnabled(named && IsSetInStartup(ref, FSelectedName));
    });
    tb_RemoveFrom->setEnabled(pm_RemoveFromAutoexec->isEnabled() ||
                              pm_RemoveFromStartup->isEnabled());
}

// Handles the end of an edit; one that was not committed changes nothing.
void TSetForm::ParamListEdited()
{
    if (!ParamList->Committed())
        return;
    const int index = ParamList->EditIndex();
    nw::TSetCmd *cmd = ParamList->Cmd(index);
    if (!cmd)
        return;
    // The server already has this value, so nothing is written to it, but ParamChanged still runs
    // and can store the value in the files.
    if (cmd->ValueText == ParamList->NewValue()) {
        ParamChanged(*cmd);
        return;
    }
    // The write is tried on a copy, so a refusal leaves the listed command as it was, and the copy
    // carries the error code to WriteRefused.
    std::unique_ptr<nw::TSetCmd> copy = nw::TSetCmd::CreateCopy(*cmd);
    copy->SetValueText(ParamList->NewValue());
    if (!copy->WriteToServer(Server())) {
        WriteRefused(index, *copy);
        return;
    }
    ParamList->ReplaceCmd(index, nw::TSetCmd::CreateCopy(*copy));
    // Fetched again by index, because ReplaceCmd has put another object in the row and cmd must
    // not be used after it.
    ParamChanged(*ParamList->Cmd(index));
}

void TSetForm::WriteRefused(int Index, const nw::TSetCmd &Tried)
{
    // The list shows what the server holds, read again: a refused value never stays on show.
    nw::TCmdList fresh(true);
    nw::ReadSetCommands(Server(), QString(), fresh);
    // The row is matched by name, since its place in the fresh list differs from Index. If the
    // name is gone, the row keeps the command it had.
    if (const int at = fresh.IndexOf(Tried.Name); at >= 0)
        ParamList->ReplaceCmd(Index, nw::TSetCmd::CreateCopy(*fresh.Object(at)));
    QString why;
    switch (Tried.WriteError) {
    case nwc::cc::NoConsoleRights:
        why = tr("You have no console rights on this server.");
        break;
    case nwc::cc::AccessDenied:
        why = tr("The server takes this parameter only from STARTUP.NCF.");
        break;
    case nwc::cc::NoSuchObject:
        why = tr("The server has no such parameter.");
        break;
    case nwc::cc::InvalidParameter: {
        nw::TSetDesc &desc = ParamList->Cmd(Index)->GetDescription();
        // The range is named only when there is a real one: limits 10 and 300 appear in the
        // message, while equal limits such as 0 and 0 give the short text.
        why = desc.HasLimits && desc.MinValue != desc.MaxValue
                  ? tr("The server does not take \"%1\": the value must lie between %2 and %3.")
                        .arg(Tried.ValueText)
                        .arg(desc.MinValue)
                        .arg(desc.MaxValue)
                  : tr("The server does not take \"%1\".").arg(Tried.ValueText);
        break;
    }
    // No error code came back although the write failed, which is reported as no contact with the
    // server.
    case 0:
        why = tr("The server could not be reached.");
        break;
    default:
        why = nw::GetNWErrorText(Tried.WriteError);
        break;
    }
    ParamList->viewport()->update();
    platform::showMessage(platform::MessageKind::Error,
                          tr("Unable to change this parameter") + QChar(13) + why,
                          platform::MessageButtons::Cancel);
}

// Opens the dialog for the parameter being edited. Index and command are fetched before the edit
// is ended, as both come from the state of that edit.
void TSetForm::ParamListElipsisButton()
{
    const int index = ParamList->EditIndex();
    nw::TSetCmd *cmd = ParamList->Cmd(index);
    ParamList->SetEditing(false);
    if (!cmd)
        return;
    // This parameter is left to the host's own way of changing it; nothing is written or stored
    // here.
    if (cmd->Name.toUpper() == QLatin1String("BINDERY CONTEXT")) {
        if (FHost.ChangeBinderyContext)
            FHost.ChangeBinderyContext();
        return;
    }
    TSetDlg dialog(this);
    std::unique_ptr<nw::TSetCmd> copy = nw::TSetCmd::CreateCopy(*cmd);
    bool changed = false;
    if (dialog.EditParam(cmd->Name, *copy, changed)) {
        if (changed && !copy->WriteToServer(Server())) {
            WriteRefused(index, *copy);
            return;
        }
        if (changed)
            ParamList->ReplaceCmd(index, nw::TSetCmd::CreateCopy(*copy));
        // Runs after a confirmed dialog even when the value is the same, just as for an edit in
        // the list, so the files can still receive it.
        ParamChanged(*copy);
    }
    ParamList->viewport()->update();
}

// ChangeSaveTargets picks the files from the Autosave box and from whether each file already sets
// the parameter. The line goes without its value: for "Reply To Get Nearest Server" set to ON,
// StoreSetLine gets "set Reply To Get Nearest Server" and, separately, "ON".
void TSetForm::ParamChanged(const nw::TSetCmd &Cmd)
{
    const nwc::ConnRef ref = Server();
    const TSaveTargets targets = ChangeSaveTargets(
        cb_SaveChanges->isChecked(), IsSetInAutoexec(ref, Cmd.Name), IsSetInStartup(ref, Cmd.Name));
    const QString line = QStringLiteral("set ") + Cmd.Name;
    if (targets.Startup)
        StoreSetLine(ref, QString::fromLatin1(StartupNcfPath), line, true, Cmd.ValueText);
    if (targets.Autoexec)
        StoreSetLine(ref, AutoexecPath(), line, false, Cmd.ValueText);
    RefreshAfterStore();
}

// An explicit save follows the chosen command and whether the parameter can be set at startup,
// without regard to Autosave. Otherwise it is handled as an ordinary change.
void TSetForm::SaveParam(const nw::TSetCmd &Cmd, bool ToStartup, bool Explicit)
{
    if (!Explicit) {
        ParamChanged(Cmd);
        return;
    }
    const nwc::ConnRef ref = Server();
    const TSaveTargets targets =
        CommandSaveTargets(ToStartup, nw::TSetDesc(Cmd.Name).StartupSettable);
    const QString line = QStringLiteral("set ") + Cmd.Name;
    if (targets.Startup)
        StoreSetLine(ref, QString::fromLatin1(StartupNcfPath), line, true, Cmd.ValueText);
    if (targets.Autoexec)
        StoreSetLine(ref, AutoexecPath(), line, false, Cmd.ValueText);
    RefreshAfterStore();
}

// Works on FSelectedName, which ParamListClick keeps equal to the selected parameter, and does
// nothing when that is empty. The server's current value is not touched.
void TSetForm::RemoveFrom(bool Startup)
{
    if (FSelectedName.isEmpty())
        return;
    const QString line = QStringLiteral("SET ") + FSelectedName;
    if (Startup)
        DeleteSetLine(Server(), QString::fromLatin1(StartupNcfPath), line, true);
    else
        DeleteSetLine(Server(), AutoexecPath(), line, false);
    RefreshAfterStore();
}

// The files may now hold other lines, so the selection is handled again to correct the remove
// commands. The remembered click is dropped, so the next click does not open an edit.
void TSetForm::RefreshAfterStore()
{
    ParamList->viewport()->update();
    FLastClickIndex = -1;
    ParamListClick();
}

void TSetForm::showEvent(QShowEvent *Event)
{
    // Done at every show, not just the first, so names cached before the page was hidden are not
    // used again.
    ResetSetNamesCache();
    if (FFirstShow) {
        FFirstShow = false;
        LoadState();
    }
    TServerSubPage::showEvent(Event);
}

// Only ever narrows the name column, to leave the value its 100. With a column of 200, a list 250
// wide brings it to 150 and one 180 wide to 100, while 300 or more changes nothing. A width of 0
// or less is passed over.
void TSetForm::resizeEvent(QResizeEvent *Event)
{
    TServerSubPage::resizeEvent(Event);
    const int width = ParamList->viewport()->width();
    if (width > 0 && width < ParamHeader->sectionSize(0) + ValueMinimum)
        ParamHeader->resizeSection(0, std::max(ValueMinimum, width - ValueMinimum));
}

void TSetForm::LoadState()
{
    const platform::FormState state(Section());
    // A stored width below 100 is raised to it, the same limit the header sets for its sections.
    FHeaderTag = std::max(ValueMinimum,
                          int(state.readInteger(QStringLiteral("ParamHeader.Tag"), NameMinimum)));
    cb_SaveChanges->setChecked(state.readBool(QStringLiteral("cb_SaveChanges.Checked"), false));
    const QByteArray sizes = QByteArray::fromBase64(
        state.readString(QStringLiteral("SetInfoSplitter.State")).toLatin1());
    // With nothing stored the splitter keeps the 3 to 1 stretch from the constructor.
    if (!sizes.isEmpty())
        SetInfoSplitter->restoreState(sizes);
    ParamHeader->resizeSection(0, FHeaderTag);
}

void TSetForm::SaveState()
{
    platform::FormState state(Section());
    state.writeInteger(QStringLiteral("ParamHeader.Tag"), FHeaderTag);
    state.writeBool(QStringLiteral("cb_SaveChanges.Checked"), cb_SaveChanges->isChecked());
    // The splitter's state is binary, so it is stored as Base64 text, which LoadState decodes.
    state.writeString(QStringLiteral("SetInfoSplitter.State"),
                      QString::fromLatin1(SetInfoSplitter->saveState().toBase64()));
}

// Adds the maker that TServerInfoForm calls for a SET category. Host is copied into it, and each
// page gets a copy of its own. Call it before SubPages is passed to that form, which keeps its own
// set of makers.
void AddSetSubPage(TServerSubPages &SubPages, TSetPageHost Host)
{
    SubPages.SetCategory = [Host](QWidget *Parent) -> TServerSubPage * {
        return new TSetForm(Host, Parent);
    };
}

} // namespace console

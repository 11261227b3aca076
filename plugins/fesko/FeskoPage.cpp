/*
 * Builds the console extender's page and carries out its commands on the scripts in SYS:SYSTEM.
 * Selecting a script leads to UpdateScriptCommands, which sets the buttons and either loads a
 * plain script into the grid or, for an encoded one, empties and hides the grid. The grid writes
 * its edits under the name it loaded, so renaming, playing and encoding save it first. FListing
 * and FRenaming mute the list's signals while code itself changes the list. Encode and decode send
 * a console line, wait a set time and list the scripts again to pick up the result.
 */
#include "plugins/fesko/FeskoPage.h"

#include "nw/NwClient.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"
#include "nw/uServ.h"
#include "nw/uVol.h"
#include "nwclient/Client.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace fesko {

namespace {

QString Text(const char *text)
{
    return QCoreApplication::translate("Fesko", text);
}

constexpr int EncodedRole = Qt::UserRole + 1;
// Holds the name the file has on the server. An in-place edit changes only the item's text, so the
// two can be compared, and the old name put back.
constexpr int NameRole = Qt::UserRole;

} // namespace

QString PlayLine(const QString &Name)
{
    return QStringLiteral("!play ") + Name;
}

QString EncodeLine(const QString &Name)
{
    return QStringLiteral("!encode SYS:SYSTEM\\") + Name;
}

QString DecodeLine(const QString &Name)
{
    return QStringLiteral("!decode SYS:SYSTEM\\") + Name;
}

TFeskoPage::TFeskoPage(QWidget *Parent) : TToolPage(toolpage::TPluginKind::Fesko, Parent)
{
    auto *layout = new QVBoxLayout(CtrlSheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QStyle *style = this->style();

    FToolBar = new QToolBar(CtrlSheet);
    FToolBar->setIconSize(QSize(16, 16));
    // Makes one toolbar button and ties it to a member function. Slot is captured by value because
    // this lambda and its arguments are gone when the button is pressed. The order of the calls
    // below is the order on the toolbar.
    auto action = [&](QAction *&Target, const QString &Name, QStyle::StandardPixmap Icon,
                      const QString &Hint, auto Slot) {
        Target = FToolBar->addAction(style->standardIcon(Icon), Hint);
        Target->setObjectName(Name);
        Target->setToolTip(Hint);
        connect(Target, &QAction::triggered, this,
                [this, Slot] { RunCommand([=, this] { (this->*Slot)(); }); });
    };
    action(ALoad, QStringLiteral("ALoad"), QStyle::SP_MediaPlay, Text("Load FESKO.NLM"),
           &TFeskoPage::LoadAgent);
    action(AUnload, QStringLiteral("AUnload"), QStyle::SP_MediaStop, Text("Unload FESKO.NLM"),
           &TFeskoPage::UnloadAgent);
    FToolBar->addSeparator();
    action(ANew, QStringLiteral("ANew"), QStyle::SP_FileIcon, Text("Create new keyboard script"),
           &TFeskoPage::ANewExecute);
    action(ASave, QStringLiteral("ASave"), QStyle::SP_DialogSaveButton, Text("Save"),
           &TFeskoPage::ASaveExecute);
    action(ARemove, QStringLiteral("ARemove"), QStyle::SP_TrashIcon, Text("Remove keyboard script"),
           &TFeskoPage::ARemoveExecute);
    action(APlay, QStringLiteral("APlay"), QStyle::SP_MediaSeekForward, Text("Play script"),
           &TFeskoPage::APlayExecute);
    FToolBar->addSeparator();
    action(AEncode, QStringLiteral("tbLock"), QStyle::SP_DialogNoButton, Text("Encode script"),
           &TFeskoPage::AEncodeExecute);
    action(ADecode, QStringLiteral("tbUnlock"), QStyle::SP_DialogYesButton, Text("Decode script"),
           &TFeskoPage::ADecodeExecute);
    FToolBar->addSeparator();
    action(AAbout, QStringLiteral("AAbout"), QStyle::SP_MessageBoxInformation,
           Text("About console extender"), &TFeskoPage::ShowAbout);
    // These need a selected script, or in the case of Save an edited one, and there is neither
    // yet.
    for (QAction *a : {ASave, ARemove, APlay, AEncode, ADecode})
        a->setEnabled(false);
    layout->addWidget(FToolBar);

    auto *splitter = new QSplitter(Qt::Horizontal, CtrlSheet);
    FScripts = new QListWidget(splitter);
    FScripts->setObjectName(QStringLiteral("ScrList"));
    // With sorting on, changing an item's text can move it to another row, so a row number must
    // not be kept across a rename or a new listing.
    FScripts->setSortingEnabled(true);
    FScripts->setIconSize(QSize(16, 16));
    FScripts->setEditTriggers(QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::SelectedClicked);
    // The context menu shows the very same actions as the toolbar, so enabling or disabling one
    // affects both places.
    FScripts->setContextMenuPolicy(Qt::ActionsContextMenu);
    FScripts->addActions({ANew, ARemove, APlay});
    FScripts->installEventFilter(this);
    FScripts->setMinimumWidth(120);
    connect(FScripts, &QListWidget::itemSelectionChanged, this,
            [this] { RunCommand([this] { UpdateScriptCommands(); }); });
    // Qt sends itemChanged for changes made by code as well as by the user; OnItemChanged sorts
    // them out.
    connect(FScripts, &QListWidget::itemChanged, this, &TFeskoPage::OnItemChanged);

    FMacroPanel = new QWidget(splitter);
    FMacroPanel->setObjectName(QStringLiteral("MacroPanel"));
    auto *macro = new QVBoxLayout(FMacroPanel);
    macro->setContentsMargins(0, 0, 0, 0);
    macro->setSpacing(0);
    auto *gridBar = new QToolBar(FMacroPanel);
    gridBar->setIconSize(QSize(16, 16));
    gridBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One menu serves both the Screen button and the Insert key in the grid.
    FAddMenu = new QMenu(this);
    // Makes a menu entry that adds a grid line of the given kind. Unlike the toolbar buttons these
    // get no object name, so Action finds them by caption only.
    auto add = [&](QAction *&Target, const QString &Caption, const QString &Hint,
                   std::uint8_t Kind) {
        Target = FAddMenu->addAction(Caption);
        Target->setToolTip(Hint);
        Target->setStatusTip(Hint);
        connect(Target, &QAction::triggered, this,
                [this, Kind] { RunCommand([this, Kind] { AddGridItem(Kind); }); });
    };
    add(AAddText, Text("&Text"), Text("Add plain text"), scText);
    add(AAddKey, Text("&Function Key"), Text("Add function key"), scKey);
    add(AAddDelay, Text("&Delay"), Text("Add delay in seconds"), scDelay);
    add(AAddScreen, Text("&Screen"), Text("Add screen name"), scScreen);
    FScreenButton = new QToolButton(gridBar);
    FScreenButton->setObjectName(QStringLiteral("tbNewLine"));
    FScreenButton->setText(Text("Screen"));
    FScreenButton->setToolTip(Text("Add Console Screen Name"));
    FScreenButton->setIcon(style->standardIcon(QStyle::SP_FileDialogNewFolder));
    FScreenButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FScreenButton->setMenu(FAddMenu);
    FScreenButton->setPopupMode(QToolButton::InstantPopup);
    gridBar->addWidget(FScreenButton);
    ADel = gridBar->addAction(style->standardIcon(QStyle::SP_DialogDiscardButton), Text("Delete"));
    ADel->setObjectName(QStringLiteral("ADel"));
    ADel->setToolTip(Text("Delete line"));
    ADel->setEnabled(false);
    connect(ADel, &QAction::triggered, this, [this] { RunCommand([this] { AdelExecute(); }); });
    macro->addWidget(gridBar);
    FGrid = new TScrList(FMacroPanel);
    FGrid->setObjectName(QStringLiteral("IList"));
    FGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *separator = new QAction(FGrid);
    separator->setSeparator(true);
    FGrid->addActions({AAddText, AAddKey, AAddDelay, AAddScreen, separator, ADel});
    FGrid->installEventFilter(this);
    macro->addWidget(FGrid, 1);
    connect(FGrid, &TScrList::OnEditing, this, [this] { GridEditing(true); });
    connect(FGrid, &TScrList::OnEdited, this, [this] { GridEditing(false); });
    // Save follows the grid's modified state from here on, whatever caused the change.
    connect(FGrid, &TScrList::ModifiedChanged, this,
            [this] { ASave->setEnabled(FGrid->Modified()); });
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ADel->setEnabled(FGrid->Count() > 0); });
    splitter->addWidget(FScripts);
    splitter->addWidget(FMacroPanel);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({160, 400});
    // Stays hidden until a script that is not encoded is selected.
    FMacroPanel->hide();
    layout->addWidget(splitter, 1);

    FDownPanel = new QLabel(Text("The NLM is not currently loaded..."), CtrlSheet);
    FDownPanel->setObjectName(QStringLiteral("DownPanel"));
    QFont bold = FDownPanel->font();
    bold.setBold(true);
    FDownPanel->setFont(bold);
    QPalette blue = FDownPanel->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    FDownPanel->setPalette(blue);
    FDownPanel->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(FDownPanel);

    // The known screen names are one string with a line feed between names, as the destructor
    // writes it. Skipping empty parts matters for an empty value, which would otherwise split into
    // one empty name.
    const platform::RegKey key(platform::Hive::CurrentUser, QString::fromLatin1(ScreensKey));
    if (key.exists())
        for (const QString &name :
             key.readString(QString::fromLatin1(ScreensValue)).split(u'\n', Qt::SkipEmptyParts))
            FGrid->AddScreen(name);
}

TFeskoPage::~TFeskoPage()
{
    // An exception leaving a destructor would end the program, so a failed save stops here. The
    // screen names below are written in either case.
    try {
        SaveCurrentScript();
        FGrid->EditItem(false);
        FGrid->Clear();
    } catch (...) {
        // Told in SaveCurrentScript; a grid that cannot be written keeps nothing more to do.
    }
    platform::RegKey(platform::Hive::CurrentUser, QString::fromLatin1(ScreensKey),
                     platform::RegKey::Create)
        .writeString(QString::fromLatin1(ScreensValue), FGrid->Screens.join(u'\n'));
}

// Looks for an object name or a caption, first match in the order listed. Captions are compared as
// they are set, with the ampersand and in the current translation. Gives null when nothing
// matches.
QAction *TFeskoPage::Action(const QString &Name) const
{
    for (QAction *a : {ALoad, AUnload, ANew, ASave, ARemove, APlay, AEncode, ADecode, AAbout,
                       AAddText, AAddKey, AAddDelay, AAddScreen, ADel})
        if (a->objectName() == Name || a->text() == Name)
            return a;
    return nullptr;
}

// A row outside the list has no item and gives an empty name, so -1 may be passed; RowEncoded
// gives false in the same case.
QString TFeskoPage::RowName(int Row) const
{
    const QListWidgetItem *item = FScripts->item(Row);
    return item ? item->text() : QString();
}

bool TFeskoPage::RowEncoded(int Row) const
{
    const QListWidgetItem *item = FScripts->item(Row);
    return item && item->data(EncodedRole).toBool();
}

// Goes by the selection and not by the current row, because clearing the selection in SelectRow
// leaves the current row as it was.
int TFeskoPage::SelectedRow() const
{
    const QList<QListWidgetItem *> selected = FScripts->selectedItems();
    return selected.isEmpty() ? -1 : FScripts->row(selected.first());
}

int TFeskoPage::RowOf(const QString &Name) const
{
    for (int row = 0; row < FScripts->count(); ++row)
        if (RowName(row).compare(Name, Qt::CaseInsensitive) == 0)
            return row;
    return -1;
}

// Any negative row clears the selection, so the result of RowOf can be passed on without a check.
void TFeskoPage::SelectRow(int Row)
{
    if (Row < 0) {
        FScripts->clearSelection();
        return;
    }
    FScripts->setCurrentRow(Row, QItemSelectionModel::ClearAndSelect);
}

void TFeskoPage::LoadPageData()
{
    FGrid->Clear();
    FMacroPanel->hide();
    // The list is about to be filled again without a selection, so what acts on a selected script
    // goes off.
    for (QAction *a : {ARemove, APlay, AEncode, ADecode})
        a->setEnabled(false);
    if (CurrentSheet() == toolpage::TToolSheet::Control)
        ListScripts();
}

void TFeskoPage::UpdateAgentActions()
{
    const nwc::ConnRef ref = GetConnRef();
    nwc::ClientConnInfo info;
    // The order of the tests counts: no query is made without a connection, and info is read only
    // after the query succeeded.
    const bool recent = ref != 0 &&
                        nw::NWClient().connections().getConnInfo(ref, nwc::InfoLevel2, info) == 0 &&
                        toolpage::PassesVersionGate(Kind(), info.majorVersion, info.minorVersion);
    // On a server that fails the gate the agent is no option, so the notice that it is not loaded
    // is hidden as well.
    if (!recent) {
        ALoad->setEnabled(false);
        AUnload->setEnabled(false);
        FDownPanel->hide();
        return;
    }
    const bool loaded = IsAgentLoaded();
    // The enabled state of Unload is also what UpdateScriptCommands reads to learn whether the
    // agent is loaded.
    AUnload->setEnabled(loaded);
    ALoad->setEnabled(!loaded);
    FDownPanel->setVisible(!loaded);
}

// Fills the list anew and leaves nothing selected. Callers that want the selection back must find
// the script by name and then call UpdateScriptCommands, since the selection change caused by
// clearing the list is ignored here. When no handle can be opened the old list stays.
void TFeskoPage::ListScripts()
{
    const nwc::ConnRef ref = GetConnRef();
    nw::ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return;
    nw::THourglass hourglass;
    // Set before the list is cleared, because clearing can change the selection and would
    // otherwise start a save or load halfway through.
    FListing = true;
    FScripts->setUpdatesEnabled(false);
    // Turns drawing and signals on again on every way out, an exception included; otherwise the
    // list would stay frozen and deaf to selections.
    struct TEnd
    {
        TFeskoPage *Page;
        ~TEnd()
        {
            Page->FScripts->setUpdatesEnabled(true);
            Page->FListing = false;
        }
    } end{this};
    QByteArrayList names;
    FScripts->clear();
    nw::GetDirFileNames(handle.Handle(), "*.ZSC", "SYS:SYSTEM", false, names);
    const QIcon encoded = style()->standardIcon(QStyle::SP_DialogNoButton);
    for (const QByteArray &name : names) {
        const QString text = nw::OemToAnsiStr(name);
        // The item gets its flags, data and icon before it joins the list, so none of these raises
        // itemChanged.
        auto *item = new QListWidgetItem(text);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setData(NameRole, text);
        // Opens each script's file to look at its start, so listing time grows with the number of
        // scripts.
        const bool isEncoded = IsScriptEncoded(ref, text);
        item->setData(EncodedRole, isEncoded);
        if (isEncoded)
            item->setIcon(encoded);
        FScripts->addItem(item);
    }
}

// Brings buttons and grid in line with the selected row. For example, with the agent loaded and an
// encoded script selected, Remove, Play and Decode are on, Encode is off and the grid is emptied
// and hidden. Without the agent both Encode and Decode are off.
void TFeskoPage::UpdateScriptCommands()
{
    if (FListing || FRenaming)
        return;
    const int row = SelectedRow();
    const bool selected = row >= 0;
    const bool encoded = selected && RowEncoded(row);
    const bool agent = AUnload->isEnabled();
    ARemove->setEnabled(selected);
    APlay->setEnabled(selected);
    AEncode->setEnabled(agent && selected && !encoded);
    ADecode->setEnabled(agent && selected && encoded);
    if (selected && !encoded) {
        FMacroPanel->show();
        try {
            // When loading fails the exception goes on to the caller, but Save and Delete are
            // first matched to what the grid now holds.
            FGrid->LoadScript(GetConnRef(), RowName(row));
        } catch (...) {
            ASave->setEnabled(FGrid->Modified());
            ADel->setEnabled(FGrid->Count() > 0);
            throw;
        }
        FGrid->Select(0);
    } else {
        // Saving comes before clearing: if the save throws, Clear is not reached and the edits are
        // still in the grid.
        SaveCurrentScript();
        FGrid->Clear();
        FMacroPanel->hide();
    }
    ASave->setEnabled(FGrid->Modified());
    ADel->setEnabled(FGrid->Count() > 0);
}

// Tells the user which script could not be written, then throws again so that the caller stops. A
// script whose edits were not saved is therefore neither played nor encoded.
void TFeskoPage::SaveCurrentScript()
{
    try {
        FGrid->SaveScript();
    } catch (...) {
        platform::showMessage(platform::MessageKind::Error,
                              Text("Cant write script %1").arg(FGrid->ScriptName()) +
                                  QStringLiteral("\r") +
                                  toolpage::ExceptionText(std::current_exception()),
                              platform::MessageButtons::Ok);
        throw;
    }
}

// Only a result of -1 is raised as an error, and the message names the temporary command file.
// Success says nothing about whether the agent has finished, which is why encoding and decoding
// wait afterwards.
void TFeskoPage::RunConsoleLine(const QString &Line)
{
    const std::int32_t result = nw::ExecuteConsoleCommands(GetConnRef(), {Line});
    if (result == -1)
        throw nw::Exception(
            Text("Cannot create file %1")
                .arg(ScriptPath(GetConnRef(), QString::fromLatin1(nw::TempNcfFileName))));
}

// Runs a nested event loop, so the window keeps painting and other events are handled meanwhile.
// The list may thus have changed on return; callers take the name before and look the row up
// after. Zero or less returns at once.
void TFeskoPage::Wait(int Ms)
{
    if (Ms <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The file is created on the server first, under a free name, and only then opened for editing in
// the list. Ending that edit with another name goes through OnItemChanged to RenameScript.
void TFeskoPage::ANewExecute()
{
    const QString name = CreateNewScript(GetConnRef());
    RefreshUntimed();
    const int row = RowOf(name);
    if (row < 0)
        return;
    SelectRow(row);
    FScripts->editItem(FScripts->item(row));
}

void TFeskoPage::OnItemChanged(QListWidgetItem *Item)
{
    // Renaming writes the item's text and data itself, and without this check each of those writes
    // would start another rename.
    if (FListing || FRenaming || !Item)
        return;
    const QString old = Item->data(NameRole).toString();
    // Also catches item changes that are no rename, such as a new icon.
    if (Item->text() == old)
        return;
    RunCommand([&] { RenameScript(FScripts->row(Item), Item->text()); });
}

// Works out the final name, renames the file on the server and only then takes the new name into
// the item and the grid.
void TFeskoPage::RenameScript(int Row, const QString &NewName)
{
    QListWidgetItem *item = FScripts->item(Row);
    if (!item)
        return;
    const QString old = item->data(NameRole).toString();
    const nwc::ConnRef ref = GetConnRef();
    QString name = NewName.trimmed();
    // Without name space 4 on SYS: the name is put in upper case. The added extension follows the
    // case of the name: BOOT becomes BOOT.ZSC, while Boot, where its case is kept, becomes
    // Boot.zsc.
    if (!nw::IsNameSpaceLoadedByRef(ref, "SYS:", 4))
        name = name.toUpper();
    // An empty name counts as no change, and ends in the comparison with the old name below.
    if (name.isEmpty())
        name = old;
    // A script is a .ZSC file: a name without the extension would drop it from the list.
    if (!name.endsWith(QStringLiteral(".ZSC"), Qt::CaseInsensitive))
        name += name.toUpper() == name ? QStringLiteral(".ZSC") : QStringLiteral(".zsc");
    // Covers all writes to the item below; the guard object resets it on each return and on an
    // exception.
    FRenaming = true;
    struct TEnd
    {
        TFeskoPage *Page;
        ~TEnd() { Page->FRenaming = false; }
    } end{this};
    // The in-place editor has already put the new text into the item, so a rename that did not
    // happen has to undo it.
    auto keepOld = [&] { item->setText(old); };
    // The comparison is case-sensitive, so changing only the case of a name is a real rename.
    if (name == old) {
        keepOld();
        return;
    }
    // The grid writes its edits under the name it loaded: they go to the old file first.
    const bool loaded = FGrid->ScriptName() == old;
    if (loaded)
        SaveCurrentScript();
    // The rename can fail by returning false or by throwing, and the old name is put back in both
    // cases. Only the first shows the message here.
    try {
        if (!nw::RenameNWFile(ref, nw::AnsiToOemStr(QStringLiteral("SYS:SYSTEM\\") + old),
                              nw::AnsiToOemStr(QStringLiteral("SYS:SYSTEM\\") + name))) {
            keepOld();
            platform::showMessage(platform::MessageKind::Error, Text("Unable to rename file"),
                                  platform::MessageButtons::Cancel);
            return;
        }
    } catch (...) {
        keepOld();
        throw;
    }
    // The text may move the item to another row, so the item pointer is used from here and not
    // Row.
    item->setText(name);
    item->setData(NameRole, name);
    if (loaded)
        FGrid->ScriptRenamed(name);
}

void TFeskoPage::ARemoveExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const QString name = RowName(row);
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              Text("Do you want to erase script %1?").arg(name),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // The grid's edits are the erased script's: nothing of them is written back.
    if (FGrid->ScriptName() == name)
        FGrid->Discard();
    // Borrowed to mute the selection signal: taking the row out can select a neighbour, whose
    // script would be loaded before this one is erased. The update at the end does that work
    // instead. takeItem hands the item over, so it is deleted here.
    FRenaming = true;
    delete FScripts->takeItem(row);
    FRenaming = false;
    EraseScript(GetConnRef(), nw::AnsiToOemStr(name));
    if (FScripts->count() == 0) {
        FGrid->Clear();
        FMacroPanel->hide();
        ADel->setEnabled(false);
    }
    UpdateScriptCommands();
}

void TFeskoPage::APlayExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // The agent plays the file on the server and not the grid, so an open cell editor is closed
    // and the edits are saved before the command goes out.
    FGrid->EditItem(false);
    SaveCurrentScript();
    RunConsoleLine(PlayLine(RowName(row)));
}

void TFeskoPage::AEncodeExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Must come before the command, as the agent encodes what is in the file.
    SaveCurrentScript();
    const QString name = RowName(row);
    nw::THourglass hourglass;
    RunConsoleLine(EncodeLine(name));
    Wait(EncodeWait);
    // Listing again reads the mark from the file, so the row shows what the agent has really done
    // in the time given.
    ListScripts();
    SelectRow(RowOf(name));
    // Needed even though selecting a row sends a signal: if the script is gone, nothing is
    // selected, no signal comes and the buttons would keep their old state.
    UpdateScriptCommands();
}

void TFeskoPage::ADecodeExecute()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    // Nothing is saved first, because selecting an encoded script has already saved and emptied
    // the grid.
    const QString name = RowName(row);
    nw::THourglass hourglass;
    RunConsoleLine(DecodeLine(name));
    Wait(DecodeWait);
    ListScripts();
    SelectRow(RowOf(name));
    UpdateScriptCommands();
}

void TFeskoPage::ASaveExecute()
{
    SaveCurrentScript();
    ASave->setEnabled(FGrid->Modified());
}

void TFeskoPage::AdelExecute()
{
    const int row = FGrid->Selected();
    if (row < 0)
        return;
    FGrid->DeleteItem(row);
    // Keeps the selection at the same place, or on the new last line. With three lines, deleting
    // row 0 selects row 0 again, and deleting row 2 selects min(2, 1) = 1.
    if (FGrid->Count() > 0)
        FGrid->Select(std::min(row, FGrid->Count() - 1));
    ADel->setEnabled(FGrid->Count() > 0);
}

void TFeskoPage::AddGridItem(std::uint8_t Kind)
{
    // Passes the selected row, or the last one when none is selected: 2 for three lines, and -1
    // for an empty grid.
    FGrid->AddItem(FGrid->Selected() < 0 ? FGrid->Count() - 1 : FGrid->Selected(), Kind, true);
    ADel->setEnabled(FGrid->Count() > 0);
}

// While a cell editor is open, lines can be neither added nor deleted. When it closes, Save is set
// again, as the edit may have changed the script.
void TFeskoPage::GridEditing(bool Open)
{
    for (QAction *a : {AAddText, AAddKey, AAddDelay, AAddScreen})
        a->setEnabled(!Open);
    FScreenButton->setEnabled(!Open);
    ADel->setEnabled(!Open && FGrid->Count() > 0);
    if (!Open)
        ASave->setEnabled(FGrid->Modified());
}

void TFeskoPage::DeactivatePage()
{
    FGrid->EditItem(false);
}

// Handles keys for the list and the grid before they see them; returning true keeps the key from
// going further. Keys not handled here go to the base class.
bool TFeskoPage::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        // While a name is edited the key goes to its editor, not to the list.
        if (Watched == FScripts) {
            if (key == Qt::Key_Insert) {
                RunCommand([this] { ANewExecute(); });
                return true;
            }
            if (key == Qt::Key_Delete) {
                RunCommand([this] { ARemoveExecute(); });
                return true;
            }
        }
        // During an edit, Delete, Return and Insert belong to the cell editor.
        if (Watched == FGrid && !FGrid->Editing()) {
            if (key == Qt::Key_Delete) {
                RunCommand([this] { AdelExecute(); });
                return true;
            }
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FGrid->Selected() >= 0) {
                FGrid->EditItem(true);
                return true;
            }
            if (key == Qt::Key_Insert) {
                // Opens the add menu at the height of the selected line, or of row 0 when none is
                // selected. The position is turned into screen coordinates, which popup expects.
                const QRect row =
                    FGrid->visualRect(FGrid->model()->index(std::max(0, FGrid->Selected()), 0));
                FAddMenu->popup(FGrid->viewport()->mapToGlobal(QPoint(20, row.center().y())));
                return true;
            }
        }
    }
    return TToolPage::eventFilter(Watched, Event);
}

} // namespace fesko

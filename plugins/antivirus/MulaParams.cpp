/*
 * Shows and edits the protected masks and excepted files of a parameter file on a server, as a
 * tree with two groups. LoadParams creates the two group items, so it must run before anything is
 * added, edited or removed; Params later reads the tree back and SaveParams writes the result
 * through a temporary file. New entries, whether loaded or typed, are made by NewChild, which
 * remembers the accepted text so that a later change can be checked and undone. Exceptions pass
 * through ToServerPath before they are taken from the user, while masks are compared with their
 * neighbours. Code that changes the tree itself blocks the tree's signals, so that its own changes
 * do not count as edits.
 */
#include "plugins/antivirus/MulaParams.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace mula {

namespace {

// Both numbers are stored on the group items under Qt::UserRole, which is why the accepted text of
// an entry uses the next role up.
constexpr int ProtectedImage = 2;
constexpr int ExceptionsImage = 3;
// The text an entry had before an in-place edit began: the text it was last given.
constexpr int AcceptedTextRole = Qt::UserRole + 1;

// Only items made here get ItemIsEditable; the two groups are built without it, so their captions
// cannot be edited in place. The group takes ownership of the new item.
QTreeWidgetItem *NewChild(QTreeWidgetItem *Group, const QString &Text)
{
    auto *item = new QTreeWidgetItem({Text});
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    // Set while the item is still outside the tree, so no itemChanged is sent. Without this value
    // the first edit would have an empty old text, and a refused edit would leave the entry blank.
    item->setData(0, AcceptedTextRole, Text);
    Group->addChild(item);
    return item;
}

QString Tr(const char *Text)
{
    return QCoreApplication::translate("mula::TParamsDlg", Text);
}

// Called with nonzero codes only. SaveServerFile has no return after these calls and relies on the
// exception to stop it before the next step.
void Fail(const QString &Text, nwc::Completion Code)
{
    nw::CheckNWError(Text, Code);
}

} // namespace

// The client's parser turns the path into a connection handle and a volume path; the server behind
// that handle is then compared by name with the server of Ref. With Ref on FS1,
// \\fs1\SYS\PUBLIC\X.EXE becomes SYS:PUBLIC\X.EXE, while the same path on FS2 is refused.
bool ToServerPath(nwc::ConnRef Ref, QString &Path)
{
    nwc::ConnHandle handle = 0;
    nwc::OemString volumePath;
    if (Path.trimmed().isEmpty() || nw::NWClient().workstationFiles().parseNetWarePath(
                                        Path, handle, volumePath) != nwc::cc::Success)
        return false;
    nwc::ClientConnInfo info;
    const bool known =
        nw::NWClient().connections().getConnHandleInfo(handle, nwc::InfoLevel1, info) == 0;
    // The handle came from the parser and is closed before the results are judged, so that the
    // early returns below cannot leak it.
    nw::NWClient().connections().closeConnHandle(handle);
    if (!known || info.connRef == 0)
        return false;
    const QString server = nw::OemToAnsiStr(nw::GetServerName(Ref));
    // An empty name for Ref is refused before the comparison, because it would otherwise match an
    // equally empty name in info.
    if (server.isEmpty() ||
        nw::OemToAnsiStr(info.serverName).compare(server, Qt::CaseInsensitive) != 0)
        return false;
    // Path is written only after the last check, which is what keeps it unchanged on every False.
    Path = nw::OemToAnsiStr(volumePath);
    return true;
}

// The helper names replace what follows the last dot: for \\FS1\SYS\SYSTEM\MULA.DAT they are
// MULA.$$$ and MULA.BAK in the same folder. The new contents are written in full before the old
// file is touched, so a failed write costs nothing but the temporary file.
void SaveServerFile(const QString &FileName, const QByteArray &Contents)
{
    nwc::WorkstationFiles &files = nw::NWClient().workstationFiles();
    const QString base = FileName.left(FileName.lastIndexOf(u'.'));
    const QString temp = base + QStringLiteral(".$$$");
    const QString backup = base + QStringLiteral(".BAK");
    files.deleteFile(temp); // a temporary file an earlier save left
    if (const nwc::Completion rc = files.writeFile(temp, Contents, true))
        Fail(Tr("Cannot write file %1").arg(temp), rc);
    // The old file becomes the backup, and goes back when the new one cannot take its place.
    nwc::WsFileInfo info;
    // Any answer other than Success counts as no old file. The backup steps are then skipped, and
    // a first save is just a write and one rename.
    const bool existed = files.getFileInfo(FileName, info) == nwc::cc::Success;
    if (existed) {
        files.deleteFile(backup);
        if (const nwc::Completion rc = files.renameFile(FileName, backup)) {
            // The old file still has its own name at this point, so dropping the temporary file is
            // all the undoing needed.
            files.deleteFile(temp);
            Fail(Tr("Cannot rename file %1").arg(FileName), rc);
        }
    }
    if (const nwc::Completion rc = files.renameFile(temp, FileName)) {
        // Undo comes before Fail, since Fail raises and nothing after it would run. The old file
        // is renamed back only if it was moved away above.
        if (existed)
            files.renameFile(backup, FileName);
        files.deleteFile(temp);
        Fail(Tr("Cannot rename file %1").arg(temp), rc);
    }
}

// The path dialog.

TPathDlg::TPathDlg(const QString &InitialFolder, QWidget *Parent)
    : QDialog(Parent), FInitialFolder(InitialFolder)
{
    setObjectName(QStringLiteral("PathDlg"));
    setWindowTitle(Tr("Enter path to file"));
    auto *label = new QLabel(Tr("File path:"), this);
    EdPath = new QLineEdit(this);
    EdPath->setObjectName(QStringLiteral("EdPath"));
    EdPath->setMinimumWidth(320);
    label->setBuddy(EdPath);
    auto *browse = new QToolButton(this);
    browse->setText(QStringLiteral("..."));
    browse->setToolTip(Tr("Browse"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkBtn = buttons->button(QDialogButtonBox::Ok);
    // textChanged is sent only when the text changes, so the button has to start disabled to match
    // the empty line.
    OkBtn->setEnabled(false);
    // The text is tested untrimmed, so blanks alone enable OK. Path then trims them to nothing and
    // AddException answers False without a message.
    connect(EdPath, &QLineEdit::textChanged, this,
            [this](const QString &Text) { OkBtn->setEnabled(!Text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, Tr("Enter path to file"), FInitialFolder);
        // A cancelled file dialog gives an empty name, and the path typed so far is kept. A chosen
        // name goes through setText, whose textChanged also enables OK.
        if (!file.isEmpty())
            EdPath->setText(file);
        EdPath->setFocus();
        raise();
        activateWindow();
    });
    auto *row = new QHBoxLayout;
    row->addWidget(EdPath, 1);
    row->addWidget(browse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

QString TPathDlg::Path() const
{
    return EdPath->text().trimmed();
}

// The parameter dialog.

TParamsDlg::TParamsDlg(nwc::ConnRef Ref, QWidget *Parent) : QDialog(Parent), FRef(Ref)
{
    setObjectName(QStringLiteral("ParamsDlg"));
    setWindowTitle(Tr("Antivirus options"));
    ParamTree = new QTreeWidget(this);
    ParamTree->setObjectName(QStringLiteral("ParamTree"));
    ParamTree->setHeaderHidden(true);
    ParamTree->setFrameShape(QFrame::NoFrame);
    ParamTree->setEditTriggers(QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::SelectedClicked);
    ParamTree->setContextMenuPolicy(Qt::ActionsContextMenu);
    ParamTree->setMinimumSize(360, 260);
    auto *add = new QAction(Tr("Add"), this);
    add->setToolTip(Tr("Add mask or file"));
    add->setShortcut(Qt::Key_Insert);
    // The actions are added to the tree below, so Insert and Delete work while the tree or one of
    // its children has the focus, and not while a button of the dialog has it.
    add->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    auto *remove = new QAction(Tr("Remove"), this);
    remove->setToolTip(Tr("Remove mask or file"));
    remove->setShortcut(Qt::Key_Delete);
    remove->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    ParamTree->addAction(add);
    ParamTree->addAction(remove);
    connect(add, &QAction::triggered, this, &TParamsDlg::AddExecute);
    connect(remove, &QAction::triggered, this, &TParamsDlg::RemoveSelected);
    // Add needs a current item to know which group is meant. Remove is for entries, which are told
    // from the groups by having a parent.
    connect(ParamTree, &QTreeWidget::currentItemChanged, this, [=](QTreeWidgetItem *Current) {
        add->setEnabled(Current != nullptr);
        remove->setEnabled(Current && Current->parent());
    });
    // Double-click is not among the edit triggers set above, so it is handled here for entries; on
    // a group it keeps its usual expanding and collapsing.
    connect(ParamTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *Item) {
        if (Item->parent())
            ParamTree->editItem(Item);
    });
    // itemChanged comes for a change of any role, not just the text, so the text is compared with
    // the accepted one. When *.EXE is edited to *.BAT, the role still holds *.EXE and is passed on
    // as the text to go back to.
    connect(ParamTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *Item) {
        const QString old = Item->data(0, AcceptedTextRole).toString();
        if (Item->parent() && Item->text(0) != old)
            EditEnded(Item, old);
    });

    auto *addBtn = new QPushButton(Tr("&Add"), this);
    auto *removeBtn = new QPushButton(Tr("&Remove"), this);
    // The buttons trigger the actions instead of calling the slots, so that button, key and
    // context menu share one path.
    connect(addBtn, &QPushButton::clicked, add, &QAction::trigger);
    connect(removeBtn, &QPushButton::clicked, remove, &QAction::trigger);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(addBtn);
    row->addWidget(removeBtn);
    row->addStretch();
    row->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ParamTree, 1);
    layout->addLayout(row);
    setTabOrder(ParamTree, addBtn);
    setTabOrder(addBtn, removeBtn);
}

QString TParamsDlg::ServerName() const
{
    return nw::OemToAnsiStr(nw::GetServerName(FRef));
}

void TParamsDlg::LoadParams(const QString &FileName)
{
    // Filling the tree would otherwise run the currentItemChanged and itemChanged handlers on
    // half-built contents.
    const QSignalBlocker quiet(ParamTree);
    // This deletes the items of an earlier load, so Protected and Exceptions point at nothing
    // valid until they are assigned again below.
    ParamTree->clear();
    const QIcon protectedIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon exceptionsIcon = style()->standardIcon(QStyle::SP_DirIcon);
    Protected = new QTreeWidgetItem(ParamTree, {Tr("Protected")});
    Protected->setIcon(0, protectedIcon);
    Protected->setData(0, Qt::UserRole, ProtectedImage);
    Exceptions = new QTreeWidgetItem(ParamTree, {Tr("Exceptions")});
    Exceptions->setIcon(0, exceptionsIcon);
    Exceptions->setData(0, Qt::UserRole, ExceptionsImage);
    QByteArray bytes;
    // The result is not checked: bytes starts empty, so a missing file is parsed as an empty one
    // and gives two empty groups.
    nw::NWClient().workstationFiles().readFile(FileName, bytes);
    const nwc::mula::Params params = nwc::mula::parseParams(bytes);
    FState = params.state;
    // Latin-1 maps each byte to one character and back, so an entry the user does not touch
    // returns from Params with the bytes it was parsed from.
    for (const QByteArray &m : params.masks)
        NewChild(Protected, QString::fromLatin1(m));
    for (const QByteArray &e : params.exceptions)
        NewChild(Exceptions, QString::fromLatin1(e));
    ParamTree->expandAll();
    // AddExecute does nothing without a current item; with Protected selected, Add asks for a mask
    // straight away.
    ParamTree->setCurrentItem(Protected);
    // Shown once the tree is complete. Only the first bad line is named, however many there are,
    // together with the state that the next save will write.
    if (!params.badStateLines.isEmpty())
        platform::showMessage(
            platform::MessageKind::Warning,
            Tr("Line %1 of %2 gives the state as no number; it was skipped. Saving writes the "
               "state %3.")
                .arg(params.badStateLines.first())
                .arg(FileName)
                .arg(FState),
            platform::MessageButtons::Ok);
}

// The entries keep their order in the tree. Before LoadParams both groups are null, and the answer
// is two empty lists with state 0.
nwc::mula::Params TParamsDlg::Params() const
{
    nwc::mula::Params p;
    p.state = FState;
    for (int i = 0; Protected && i < Protected->childCount(); ++i)
        p.masks.append(Protected->child(i)->text(0).toLatin1());
    for (int i = 0; Exceptions && i < Exceptions->childCount(); ++i)
        p.exceptions.append(Exceptions->child(i)->text(0).toLatin1());
    return p;
}

void TParamsDlg::SaveParams(const QString &FileName)
{
    SaveServerFile(FileName, nwc::mula::writeParams(Params()));
}

// Only nw::Exception is turned into a message; an exception of another type passes through to the
// caller.
bool TParamsDlg::AcceptParams(const QString &FileName)
{
    try {
        SaveParams(FileName);
    } catch (const nw::Exception &e) {
        platform::showMessage(platform::MessageKind::Error, e.Message(),
                              platform::MessageButtons::Ok);
        return false;
    }
    // Calling an empty std::function would throw, and a dialog may be used without a reload
    // request.
    if (RequestReload)
        RequestReload();
    return true;
}

bool TParamsDlg::ShowParams(const QString &FileName)
{
    // Loading stays outside the loop: inside it, a retry after a failed save would replace the
    // user's edits with the file's contents.
    LoadParams(FileName);
    // A failed save keeps the dialog open with the edits, to try again or cancel.
    while (exec() == QDialog::Accepted)
        if (AcceptParams(FileName))
            return true;
    return false;
}

// A hit also makes the found item current, so that the user sees the duplicate; a caller that
// wants another selection must set it afterwards. Except leaves out the entry being edited, which
// would otherwise match itself. Group must not be null.
bool TParamsDlg::FindMask(QTreeWidgetItem *Group, const QString &Text, QTreeWidgetItem *Except)
{
    for (int i = 0; i < Group->childCount(); ++i) {
        QTreeWidgetItem *item = Group->child(i);
        if (item != Except && item->text(0).compare(Text, Qt::CaseInsensitive) == 0) {
            ParamTree->setCurrentItem(item);
            return true;
        }
    }
    return false;
}

// A blank mask is refused without a message. The trimmed text is stored in the case it was typed
// in; case is ignored only in the comparison.
bool TParamsDlg::AddMask(const QString &Mask)
{
    const QString text = Mask.trimmed();
    if (text.isEmpty())
        return false;
    if (FindMask(Protected, text)) {
        platform::showMessage(platform::MessageKind::Error, Tr("Mask allready exists"),
                              platform::MessageButtons::Ok);
        return false;
    }
    const QSignalBlocker quiet(ParamTree);
    ParamTree->setCurrentItem(NewChild(Protected, text));
    return true;
}

bool TParamsDlg::AddException(const QString &Path)
{
    QString path = Path.trimmed();
    if (path.isEmpty())
        return false;
    if (!ToServerPath(FRef, path)) {
        platform::showMessage(
            platform::MessageKind::Error,
            Tr("The path is invalid. File must be placed on server %1").arg(ServerName()),
            platform::MessageButtons::Ok);
        return false;
    }
    const QSignalBlocker quiet(ParamTree);
    // The entry holds the converted path, not the typed one: \\FS1\SYS\PUBLIC\X.EXE is listed as
    // SYS:PUBLIC\X.EXE.
    ParamTree->setCurrentItem(NewChild(Exceptions, path));
    return true;
}

void TParamsDlg::AddExecute()
{
    QTreeWidgetItem *current = ParamTree->currentItem();
    if (!current)
        return;
    // An entry stands for its group, so Add on a mask adds another mask and Add on an exception
    // opens the path dialog.
    QTreeWidgetItem *group = current->parent() ? current->parent() : current;
    if (group == Protected) {
        bool ok = false;
        const QString mask = QInputDialog::getText(this, Tr("Enter mask of files to be protected"),
                                                   Tr("Mask:"), QLineEdit::Normal, {}, &ok);
        // ok tells a cancelled prompt from an empty answer. The result of AddMask is not needed,
        // since it reports a duplicate itself.
        if (ok)
            AddMask(mask);
        return;
    }
    // For server FS1 browsing starts in \\FS1\SYS.
    TPathDlg dlg(QStringLiteral("\\\\%1\\SYS").arg(ServerName()), this);
    if (dlg.exec() == QDialog::Accepted)
        AddException(dlg.Path());
}

void TParamsDlg::RemoveSelected()
{
    QTreeWidgetItem *current = ParamTree->currentItem();
    // The test is repeated here because the action's enabled state follows a signal that is
    // blocked while the code itself moves the selection. Deleting the item also takes it out of
    // the tree.
    if (current && current->parent())
        delete current;
}

// Runs when the new text is already in the item, so refusing means writing OldText back.
bool TParamsDlg::EditEnded(QTreeWidgetItem *Item, const QString &OldText)
{
    // The setText calls below would otherwise send itemChanged and start this method again from
    // inside itself.
    const QSignalBlocker quiet(ParamTree);
    const QString text = Item->text(0).trimmed();
    // The accepted-text role is left alone, as it is replaced only when an edit is accepted.
    const auto restore = [&] {
        Item->setText(0, OldText);
        return false;
    };
    // An empty entry would write an "Inc=" or "Exc=" line that protects or excepts nothing.
    if (text.isEmpty())
        return restore();
    if (Item->parent() != Exceptions) {
        // Passing Item as the exception lets *.EXE be changed to *.exe, which would otherwise be
        // refused as a duplicate of itself.
        if (FindMask(Item->parent(), text, Item)) {
            platform::showMessage(platform::MessageKind::Error, Tr("Mask allready exists"),
                                  platform::MessageButtons::Ok);
            // FindMask has moved the selection to the duplicate; this brings it back to the entry
            // that was edited.
            ParamTree->setCurrentItem(Item);
            return restore();
        }
        Item->setText(0, text);
        Item->setData(0, AcceptedTextRole, text);
        return true;
    }
    QString path = text;
    if (!ToServerPath(FRef, path)) {
        platform::showMessage(
            platform::MessageKind::Error,
            Tr("The path is invalid. File must be placed on server %1").arg(ServerName()),
            platform::MessageButtons::Ok);
        return restore();
    }
    Item->setText(0, path);
    // The role must get the converted path, the same as the text. With the typed path in it, the
    // next itemChanged would see a difference and treat it as a new edit.
    Item->setData(0, AcceptedTextRole, path);
    return true;
}

} // namespace mula

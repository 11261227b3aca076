/*
 * Lets the user name a server and attaches it. ShowTree fills the trees box and points the object
 * tree at one tree; choosing another tree comes back to ShowTree, and selecting a server node
 * copies its name into the server box. That box is the single source for Attach, whichever way the
 * name got there. OK stores the name in the history, hides the dialog, attaches and closes; the
 * attached name goes out through FOnAttached. FState restores the history when the dialog is built
 * and saves it later through the two handlers set in the constructor.
 */
#include "console/uAttachDlg.h"

#include "console/DialogButtons.h"
#include "nw/NdsBrowse.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uServ.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWObjectsTree.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace console {

namespace {

const QString ItemsValue = QStringLiteral("ServerBox.Items");

int KindOf(const QTreeWidgetItem *Node)
{
    // A null node counts as kind 0, so callers can pass the tree's current item without checking
    // it first.
    return Node ? Node->data(0, nw::TNWObjectsTree::KindRole).toInt() : 0;
}

} // namespace

TAttachDlg::TAttachDlg(std::function<nwc::ConnRef()> CurrentRef,
                       std::function<void(QObject *, const QString &)> OnAttached, QWidget *parent)
    : QDialog(parent), FCurrentRef(std::move(CurrentRef)), FOnAttached(std::move(OnAttached))
{
    setObjectName(QStringLiteral("AttachDlg"));
    setWindowTitle(tr("Attach to..."));

    TreeBox = new nw::TOrvekComboBox(this);
    TreeBox->setObjectName(QStringLiteral("TreeBox"));
    TreeBox->setEditable(false);
    TreeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbTree = new QLabel(tr("&Tree:"), this);
    lbTree->setBuddy(TreeBox);

    ServerBox = new nw::TOrvekComboBox(this);
    ServerBox->setObjectName(QStringLiteral("ServerBox"));
    ServerBox->SetHistoryLen(HistoryLen);
    ServerBox->lineEdit()->setMaxLength(48);
    ServerBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lbServer = new QLabel(tr("&Server:"), this);
    lbServer->setBuddy(ServerBox);

    ServersTree = new nw::TNWObjectsTree(this);
    ServersTree->setObjectName(QStringLiteral("ServersTree"));
    ServersTree->setHeaderHidden(true);
    ServersTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ServersTree->setRootIsDecorated(true);
    ServersTree->setMinimumSize(300, 260);
    ServersTree->SetShowTree(true);
    ServersTree->SetShowAll(true);
    ServersTree->SetObjectKinds(nw::ObjectKinds({2, 3, nw::NcpServerKind}));
    // Lets an entry through by class name, whatever its case, or by kind 2 or 3. Other classes
    // stay out of the tree even though SetShowAll is on.
    ServersTree->OnFilter = [](const QByteArray &, const QByteArray &ObjClass, int) {
        const int kind = nw::ObjectKindOfClass(ObjClass);
        return ObjClass.toUpper() == "NCP SERVER" || kind == 2 || kind == 3;
    };
    ServersTree->OnCompare = [](QTreeWidgetItem *A, QTreeWidgetItem *B) {
        return nw::CompareBrowseNodes(KindOf(A), A->text(0), KindOf(B), B->text(0));
    };
    // Tree nodes cannot be collapsed, so their contents stay in view.
    ServersTree->CanCollapse = [](QTreeWidgetItem *Node) { return KindOf(Node) != nw::okTree; };
    connect(ServersTree, &nw::TNWObjectsTree::SelectionChange, this, &TAttachDlg::NodeSelected);
    connect(TreeBox, &QComboBox::activated, this, [this] {
        if (!FFillingTrees)
            ShowTree(TreeBox->currentText());
    });

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &TAttachDlg::OKBtnClick);

    auto *rows = new QGridLayout;
    rows->setHorizontalSpacing(8);
    rows->addWidget(lbTree, 0, 0);
    rows->addWidget(TreeBox, 0, 1);
    rows->addWidget(lbServer, 1, 0);
    rows->addWidget(ServerBox, 1, 1);
    rows->setColumnStretch(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rows);
    layout->addWidget(ServersTree, 1);
    layout->addWidget(buttons.Box);
    setTabOrder(TreeBox, ServerBox);
    setTabOrder(ServerBox, ServersTree);
    setTabOrder(ServersTree, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    resize(380, 440);

    // Created after the widgets because the handlers use ServerBox; restore comes last, once both
    // handlers are registered.
    FState = new platform::FormStateKeeper(this, Section());
    FState->onRestore([this](platform::FormState &State) {
        QStringList items;
        // Cleans the stored history: empty entries and repeats that differ just in case are
        // dropped, and at most 15 are kept. "FS1", "", "fs1" becomes "FS1".
        for (const QString &item : State.readList(ItemsValue))
            if (!item.isEmpty() && !items.contains(item, Qt::CaseInsensitive) &&
                items.size() < HistoryLen)
                items.append(item);
        // The servers the current server hears of come with the history.
        QStringList known;
        // The server list is a convenience, so a failure or a zero connection leaves just the
        // history and the dialog still opens.
        try {
            if (const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0)
                nw::GetServerList(ref, known);
        } catch (const std::exception &) {
            known.clear();
        }
        for (const QString &server : known)
            if (!items.contains(server, Qt::CaseInsensitive))
                items.append(server);
        // Signals are blocked while the box is refilled, and index and text are cleared afterwards
        // so that no server is preselected.
        const QSignalBlocker blocker(ServerBox);
        ServerBox->clear();
        ServerBox->addItems(items);
        ServerBox->setCurrentIndex(-1);
        ServerBox->clearEditText();
    });
    FState->onSave([this](platform::FormState &State) {
        QStringList items;
        // Known servers follow the history in the box without a limit, so the cap is applied again
        // here. With 10 history entries and 20 other known servers the box holds 30, and the first
        // 15 are saved.
        for (int i = 0; i < ServerBox->count() && i < HistoryLen; ++i)
            items.append(ServerBox->itemText(i));
        State.writeList(ItemsValue, items);
    });
    FState->restore();
}

TAttachDlg::~TAttachDlg() = default;

void TAttachDlg::ShowTree(const QString &TreeName)
{
    // Filled while the box is empty, so later calls keep the list. If the query failed or found
    // nothing, the next call asks again.
    if (TreeBox->count() == 0) {
        QStringList trees;
        try {
            if (const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0)
                nw::GetTreeList(ref, trees);
        } catch (const std::exception &) {
            trees.clear();
        }
        // Upper-casing must come before removeDuplicates, which compares case-sensitively: "Acme"
        // and "ACME" would otherwise both stay.
        for (QString &tree : trees)
            tree = tree.toUpper();
        trees.removeDuplicates();
        trees.sort();
        // Makes the activated handler ignore the box while it is filled, so ShowTree is not
        // entered again from within itself.
        FFillingTrees = true;
        TreeBox->addItems(trees);
        FFillingTrees = false;
    }
    // A tree the bindery does not advertise is still shown, with nothing in the box chosen.
    TreeBox->setCurrentIndex(TreeBox->findText(TreeName, Qt::MatchFixedString));

    const QByteArray tree = nw::AnsiToOemStr(TreeName);
    ServersTree->SetConnRef(-1);
    ServersTree->SetTreeName(tree);
    try {
        const QByteArray start = nw::BrowseStartContext(tree);
        if (!start.isEmpty())
            ServersTree->SelectPath(start);
    } catch (const std::exception &) {
        // The tree then opens at its top.
    }
    if (QTreeWidgetItem *selected = ServersTree->currentItem())
        ServersTree->ExpandNode(selected);
}

void TAttachDlg::NodeSelected()
{
    QTreeWidgetItem *node = ServersTree->currentItem();
    // Selecting a container leaves the server box alone, so a typed name survives browsing.
    if (KindOf(node) == nw::NcpServerKind)
        ServerBox->setEditText(node->text(0));
}

void TAttachDlg::Attach()
{
    const QString text = ServerBox->currentText().trimmed();
    if (text.isEmpty())
        return;
    ServerBox->AddToHistory(text);
    ServerBox->setEditText(text);
    QByteArray attached;
    nw::BeginWaitCursor();
    // The wait cursor has to be ended on both paths; a failure ends it here and passes on
    // unchanged to the caller.
    try {
        nw::AttachServer(FCurrentRef ? FCurrentRef() : 0, nw::AnsiToOemStr(text), false, attached);
    } catch (...) {
        nw::EndWaitCursor();
        throw;
    }
    nw::EndWaitCursor();
    // Reports the name the attach call returned, not the typed text. An empty one means the
    // callback is not called.
    const QString name = nw::OemToAnsiStr(attached);
    if (!name.isEmpty() && FOnAttached)
        FOnAttached(this, name);
}

void TAttachDlg::OKBtnClick()
{
    // Into the history before the dialog hides, which is when its state is kept.
    const QString text = ServerBox->currentText().trimmed();
    ServerBox->AddToHistory(text);
    ServerBox->setEditText(text);
    // Hidden before the attach, so the dialog is out of the way while the call blocks.
    hide();
    try {
        Attach();
    } catch (const std::exception &e) {
        // A failed attach also closes the dialog as accepted, and the message appears after that.
        // The exec result therefore does not show whether a server was attached; the callback
        // does.
        accept();
        nw::DisplayException(e);
        return;
    }
    accept();
}

void TAttachDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ServerBox->setFocus(Qt::OtherFocusReason);
}

} // namespace console

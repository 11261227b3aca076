/*
 * Shows one server's module search path as a numbered list and keeps the SEARCH ADD lines of its
 * AUTOEXEC.NCF in step with it. FillSearchPaths stores the connection that later reads, additions
 * and deletions use, so it has to run before them. Each change goes to the server first, and the
 * file is edited only once the server has taken it. A row's position in the list doubles as the
 * entry's number on the server, so rows must stay in the order the server gave. The dialog
 * completes and remembers the typed path, while the page checks and sends it.
 */
#include "console/FSearchPathForm.h"

#include "console/NcfSetLines.h"
#include "console/SearchPathRules.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nw/widgets/NWPathComboBox.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

// A free function with a fixed translation context: the dialog's texts are looked up under
// TSearchPathForm too, so new strings of either class belong in that context.
QString Tr(const char *Text)
{
    return QCoreApplication::translate("TSearchPathForm", Text);
}

// Column 2 displays the text SearchPathShownText makes of a path; this role keeps the converted
// path itself, which deletion needs to find the matching lines in AUTOEXEC.NCF.
constexpr int RawPathRole = Qt::UserRole + 1;
// The dialog's constructor reads this section and OKBtnClick writes it, so the key names in both
// places have to agree.
constexpr const char *DialogSection = "Dialogs\\AddServerSearchPathDlg";

void Warn(const QString &Text)
{
    platform::showMessage(platform::MessageKind::Warning, Text);
}

// The file edits report their own write failures; what raises (a file that cannot be read) is
// told here, since the search path itself did change.
void EditAutoexec(nwc::ConnRef ConnRef, const std::function<void(const QString &)> &Edit)
{
    // PathToUNC stands inside the try as well, so a failure to form the file's name is reported
    // like a failure to read the file. Other exception types pass through.
    try {
        Edit(nw::PathToUNC(ConnRef, QString::fromLatin1(AutoexecNcfPath)));
    } catch (const nw::Exception &e) {
        platform::showMessage(platform::MessageKind::Error,
                              Tr("AUTOEXEC.NCF was not changed:\r%1").arg(e.Message()));
    }
}

} // namespace

TSearchPathForm::TSearchPathForm(QWidget *Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("SearchPathForm"));
    aAddPath = new QAction(Tr("Add path"), this);
    aAddPath->setObjectName(QStringLiteral("aAddPath"));
    aAddPath->setToolTip(Tr("Add path to search path"));
    aAddPath->setShortcut(Qt::Key_Insert);
    // Insert and Delete act only while the focus is in this widget or one of its children, which
    // leaves both keys free for the rest of the window.
    aAddPath->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    aAddPath->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    aDelSearchPath = new QAction(Tr("Delete"), this);
    aDelSearchPath->setObjectName(QStringLiteral("aDelSearchPath"));
    aDelSearchPath->setToolTip(Tr("Remove path from search path"));
    aDelSearchPath->setShortcut(Qt::Key_Delete);
    aDelSearchPath->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    aDelSearchPath->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    // A shortcut works only when its action is attached to a widget; the toolbar button and the
    // context menu would not be enough for the keys to work over the whole page.
    addAction(aAddPath);
    addAction(aDelSearchPath);
    connect(aAddPath, &QAction::triggered, this, &TSearchPathForm::AddPath);
    connect(aDelSearchPath, &QAction::triggered, this, &TSearchPathForm::DeleteSelectedPath);

    auto *bar = new QToolBar(this);
    bar->setIconSize(QSize(16, 16));
    tb_AddPath = new QToolButton(bar);
    tb_AddPath->setObjectName(QStringLiteral("tb_AddPath"));
    tb_AddPath->setDefaultAction(aAddPath);
    tb_AddPath->setAutoRaise(true);
    bar->addWidget(tb_AddPath);
    // The button follows the selection; the action stays for the key and the menu.
    tb_DelPath = new QToolButton(bar);
    tb_DelPath->setObjectName(QStringLiteral("tb_DelPath"));
    // With no default action set, the button takes nothing from aDelSearchPath, so icon, tip and
    // click are wired by hand. A default action would also tie the button's enabled state to the
    // action's.
    tb_DelPath->setIcon(aDelSearchPath->icon());
    tb_DelPath->setToolTip(aDelSearchPath->toolTip());
    tb_DelPath->setAutoRaise(true);
    connect(tb_DelPath, &QToolButton::clicked, this, &TSearchPathForm::DeleteSelectedPath);
    bar->addWidget(tb_DelPath);

    PathView = new QTreeWidget(this);
    PathView->setObjectName(QStringLiteral("PathView"));
    PathView->setRootIsDecorated(false);
    PathView->setSelectionMode(QAbstractItemView::SingleSelection);
    PathView->setSelectionBehavior(QAbstractItemView::SelectRows);
    PathView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PathView->setHeaderLabels({Tr("No"), Tr("Type"), Tr("Path")});
    PathView->header()->setStretchLastSection(true);
    PathView->header()->setMinimumSectionSize(40);
    // The number and the kind take what their texts need ("Server Path" the longest kind).
    const QFontMetrics metrics = fontMetrics();
    PathView->setColumnWidth(0, metrics.horizontalAdvance(QStringLiteral("No 999")) + 16);
    PathView->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("Server Path")) + 24);
    // The first two columns are fixed and the last one stretches, so the path gets all the
    // remaining width when the page is resized.
    PathView->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    PathView->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    PathView->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu lives only for this call, but the actions belong to the page and outlive it. The
    // position arrives in viewport coordinates, hence the mapping through the viewport and not
    // through the view, whose origin includes the header.
    connect(PathView, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu menu(this);
        menu.addAction(aAddPath);
        menu.addAction(aDelSearchPath);
        menu.exec(PathView->viewport()->mapToGlobal(At));
    });
    connect(PathView, &QTreeWidget::itemSelectionChanged, this, &TSearchPathForm::UpdateButtons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(PathView);
    UpdateButtons();
}

TSearchPathForm::~TSearchPathForm() = default;

void TSearchPathForm::FillSearchPaths(nwc::ConnRef ConnRef)
{
    FConnRef = ConnRef;
    Fill();
}

// Clears the list before reading, so a zero connection or a failed read leaves it empty and does
// not keep another server's rows. Nothing is reported here; AddPath makes its own check for that.
void TSearchPathForm::Fill()
{
    nw::THourglass hourglass;
    PathView->clear();
    const std::optional<QList<nw::TSearchPath>> paths =
        FConnRef ? nw::GetServerSearchPaths(FConnRef) : std::nullopt;
    if (paths) {
        QList<QTreeWidgetItem *> rows;
        for (const nw::TSearchPath &path : *paths) {
            const QString text = nw::OemToAnsiStr(path.Path);
            // The number column starts blank because Renumber fills it once the rows are in the
            // tree. addTopLevelItems then hands ownership of the rows to the tree.
            auto *row = new QTreeWidgetItem(
                {QString(), SearchPathTypeText(path.Kind), SearchPathShownText(text)});
            row->setData(2, RawPathRole, text);
            rows.append(row);
        }
        PathView->addTopLevelItems(rows);
    }
    Renumber();
    UpdateButtons();
}

// Numbers follow the row positions from 1. After row 2 of 4 is deleted, the former rows 3 and 4
// become 2 and 3, matching the numbers DeleteSelectedPath sends.
void TSearchPathForm::Renumber()
{
    for (int i = 0; i < PathView->topLevelItemCount(); ++i)
        PathView->topLevelItem(i)->setText(0, QString::number(i + 1));
}

void TSearchPathForm::UpdateButtons()
{
    tb_DelPath->setEnabled(PathView->topLevelItemCount() > 0 &&
                           !PathView->selectedItems().isEmpty());
}

// Repeats the dialog until a path is added or the user gives up. The same dialog object serves
// each round, so a refused path is still in the box to be corrected.
void TSearchPathForm::AddPath()
{
    TAddSearchPathDlg dialog(FConnRef, this);
    while (dialog.exec() == QDialog::Accepted) {
        const QString path = dialog.Path();
        switch (CheckSearchPath(path)) {
        case TSearchPathCheck::NoVolume:
            Warn(Tr("Path should contain volume name or can be local server dos path"));
            // Inside the switch, continue goes on with the while loop and opens the dialog again,
            // whereas the break of the Ok case leaves only the switch and lets the path go on to
            // the server.
            continue;
        case TSearchPathCheck::TooLong:
            Warn(Tr("The server keeps at most %1 characters of a search path; this path has %2")
                     .arg(MaxSearchPathLength())
                     .arg(path.size()));
            continue;
        case TSearchPathCheck::Ok:
            break;
        }
        if (!nw::AddSearchPath(FConnRef, nw::AnsiToOemStr(path))) {
            // OK brings the dialog back for another try; any other answer ends the command with
            // the list untouched.
            if (platform::showMessage(
                    platform::MessageKind::Warning, Tr("Can't add element to search path"),
                    platform::MessageButtons::OkCancel) == platform::MessageAnswer::Ok)
                continue;
            break;
        }
        if (dialog.AddToAutoexec())
            EditAutoexec(FConnRef, [&path](const QString &File) {
                StoreFileLine(File, QString(), SearchAddLine(path));
            });
        // The path is on the server now: a list that cannot be read again is told as such,
        // never by asking for the path once more.
        Fill();
        // Fill shows a failed read and an empty search path alike, as no rows, so the path is read
        // once more just to tell the two apart.
        if (!nw::GetServerSearchPaths(FConnRef))
            Warn(Tr("The path was added, but the search path cannot be read again"));
        break;
    }
    UpdateButtons();
}

void TSearchPathForm::DeleteSelectedPath()
{
    const QList<QTreeWidgetItem *> selected = PathView->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem *row = selected.first();
    if (platform::showMessage(platform::MessageKind::Confirmation,
                              Tr("Are you sure you want to delete element?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    // The server counts entries from 1 and the tree from 0, so the top row, index 0, is sent as 1.
    // The path is copied out now because the row is deleted before the file is edited.
    const int index = PathView->indexOfTopLevelItem(row);
    const QString path = row->data(2, RawPathRole).toString();
    if (nw::DeleteSearchPath(FConnRef, index + 1)) {
        // Deleting the item also takes it out of the tree, so the list needs no second read, only
        // new numbers.
        delete row;
        Renumber();
        // The server keeps a path without its closing backslash, while the line added with
        // it carries the text as typed, with one: both forms go.
        if (!path.isEmpty())
            EditAutoexec(FConnRef, [&path](const QString &File) {
                QString bare = path;
                while (bare.endsWith(u'\\'))
                    bare.chop(1);
                DeleteFileLine(File, SearchAddLine(bare));
                DeleteFileLine(File, SearchAddLine(WithTrailingBackslash(bare)));
            });
    } else {
        Warn(Tr("Can't delete path element"));
        // A refusal may mean the list no longer matches the server, so it is read again.
        Fill();
    }
    UpdateButtons();
}

TAddSearchPathDlg::TAddSearchPathDlg(nwc::ConnRef ConnRef, QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("AddSearchPathDlg"));
    setWindowTitle(Tr("Add server search path"));
    PathBox = new nw::TNWPathComboBox(this);
    PathBox->setObjectName(QStringLiteral("PathBox"));
    PathBox->SetConnRef(ConnRef);
    PathBox->SetMinLengthComplete(3);
    PathBox->SetHistoryLen(HistoryLen);
    PathBox->setMinimumContentsLength(40);
    cb_AddToAutoexec = new QCheckBox(Tr("&Add to autoexec.ncf"), this);
    cb_AddToAutoexec->setObjectName(QStringLiteral("cb_AddToAutoexec"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    // OK runs OKBtnClick and not accept directly, so the path is completed and the state saved
    // before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &TAddSearchPathDlg::OKBtnClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *label = new QLabel(Tr("&Path:"), this);
    label->setBuddy(PathBox);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(PathBox);
    layout->addWidget(cb_AddToAutoexec);
    layout->addWidget(buttons);

    const platform::FormState state(QString::fromLatin1(DialogSection));
    const QStringList history = state.readList(QStringLiteral("PathBox"));
    // At most HistoryLen entries are taken, even if the saved list is longer.
    for (const QString &item : history.mid(0, HistoryLen))
        PathBox->addItem(item);
    // A combo box selects the first item added to it, so the text is cleared to open the dialog
    // with an empty path.
    PathBox->setCurrentText(QString());
    cb_AddToAutoexec->setChecked(state.readBool(QStringLiteral("AddToAutoexec"), false));
}

TAddSearchPathDlg::~TAddSearchPathDlg() = default;

QString TAddSearchPathDlg::Path() const
{
    return PathBox->currentText();
}

bool TAddSearchPathDlg::AddToAutoexec() const
{
    return cb_AddToAutoexec->isChecked();
}

// Completes the path, then saves the history and the check box. This happens before AddPath checks
// the path, so a path refused later is remembered too; Cancel saves nothing.
void TAddSearchPathDlg::OKBtnClick()
{
    const QString path = WithTrailingBackslash(PathBox->currentText().trimmed());
    PathBox->setCurrentText(path);
    PathBox->AddToHistory(path);
    // Set again after the history update, so that Path() returns the completed path whatever the
    // update did to the edit text.
    PathBox->setCurrentText(path);
    platform::FormState state(QString::fromLatin1(DialogSection));
    QStringList history;
    for (int i = 0; i < PathBox->count(); ++i)
        history.append(PathBox->itemText(i));
    state.writeList(QStringLiteral("PathBox"), history);
    state.writeBool(QStringLiteral("AddToAutoexec"), cb_AddToAutoexec->isChecked());
    accept();
}

} // namespace console

/*
 * Runs a modal folder browser in which the tree's selection and the typed path follow each other,
 * and hands back the confirmed folder. A new selection goes through SelectionChanged, which fills
 * the path edit; typing goes through PathEdited, which moves the tree to the nearest existing
 * folder and leaves the text alone. Both end in UpdateState, which judges the text again and sets
 * the buttons and the note. Folders made by the create button or by OK gather in FMade, and done
 * takes them back unless the browse was accepted.
 */
#include "setup/widgets/OpenFolderDialog.h"

#include "setup/widgets/FolderBrowseRules.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtGui/QFileSystemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace setup {

namespace {

QString Text(const char *english)
{
    return QCoreApplication::translate("TOpenFolderDialog", english);
}

// The slash makes a prefix test stop at a whole folder name: "/home/user" starts with "/home/us"
// but not with "/home/us/". The root stays "/" and does not become "//".
QString AddSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

QString MakeNewFolderText()
{
    return Text("&Make New Folder");
}

QString NewFolderQuestionText()
{
    return Text("Type the name of a new folder:");
}

QString ChooseFolderText()
{
    return Text("Choose a folder:");
}

TOpenFolderDialog::TOpenFolderDialog(QObject *parent) : QObject(parent) {}

bool TOpenFolderDialog::Execute(QWidget *parent)
{
    // The browser keeps a reference to this component and lives only for this call. SelectedFolder
    // is written after acceptance alone, so a cancelled browse leaves the caller's value as it
    // was.
    TOFDBrowser browser(*this, parent ? parent : QApplication::activeWindow());
    if (browser.exec() != QDialog::Accepted)
        return false;
    SelectedFolder = browser.Chosen();
    return true;
}

TOFDBrowser::TOFDBrowser(TOpenFolderDialog &settings, QWidget *parent)
    : QDialog(parent), FSettings(settings)
{
    setWindowTitle(Text("Browse for Folder"));
    setObjectName(QStringLiteral("OpenFolderDialog"));

    auto *title = new QLabel(ChooseFolderText(), this);

    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    FModel->setReadOnly(true);
    FModel->setRootPath(QStringLiteral("/"));

    FTree = new QTreeView(this);
    FTree->setObjectName(QStringLiteral("FolderTree"));
    FTree->setModel(FModel);
    for (int column = 1; column < FModel->columnCount(); ++column)
        FTree->hideColumn(column);
    FTree->setHeaderHidden(true);
    FTree->setSelectionMode(QAbstractItemView::SingleSelection);
    FTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    title->setBuddy(FTree);
    // Folders are read in the background: as the levels above the selection fill in, the
    // selection is kept in sight.
    connect(FModel, &QFileSystemModel::directoryLoaded, this, [this](const QString &folder) {
        const QString current = TreePath();
        if (!current.isEmpty() && (current == folder || current.startsWith(AddSlash(folder))))
            FTree->scrollTo(FTree->currentIndex(), QAbstractItemView::PositionAtCenter);
    });
    // setModel gives the tree a new selection model, so this connection has to come after it. The
    // handler uses the note and the OK button, so nothing may be selected before both exist
    // further down.
    connect(FTree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { SelectionChanged(current); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(FTree, 1);

    if (FSettings.ShowPathEdit) {
        auto *folderLabel = new QLabel(Text("&Folder:"), this);
        FPathEdit = new TOFDPathEdit(this);
        FPathEdit->setObjectName(QStringLiteral("PathEdit"));
        FPathEdit->setClearButtonEnabled(true);
        folderLabel->setBuddy(FPathEdit);
        connect(FPathEdit, &QLineEdit::textEdited, this,
                [this](const QString &text) { PathEdited(text); });
        auto *row = new QHBoxLayout;
        row->addWidget(folderLabel);
        row->addWidget(FPathEdit, 1);
        layout->addLayout(row);
    }
    FNote = new QLabel(this);
    FNote->setObjectName(QStringLiteral("Note"));
    FNote->setWordWrap(true);
    layout->addWidget(FNote);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    FOkButton = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *bottom = new QHBoxLayout;
    if (FSettings.ShowCreateButton) {
        FCreateButton = new TOFDCreateButton(MakeNewFolderText(), this);
        FCreateButton->setObjectName(QStringLiteral("CreateButton"));
        // Push buttons in a dialog are auto-default, so Enter could press this one while it has
        // the focus; switched off, Enter goes to OK.
        FCreateButton->setAutoDefault(false);
        connect(FCreateButton, &QPushButton::clicked, this, [this] { CreateClicked(); });
        bottom->addWidget(FCreateButton);
    }
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // Tab goes down the window: the tree, the path, then the buttons from the left.
    QWidget *previous = FTree;
    // The path edit and the create button are null when the settings leave them out; previous then
    // stays put, and the chain closes over the gap.
    for (QWidget *next : {static_cast<QWidget *>(FPathEdit), static_cast<QWidget *>(FCreateButton),
                          static_cast<QWidget *>(FOkButton),
                          static_cast<QWidget *>(buttons->button(QDialogButtonBox::Cancel))}) {
        if (!next)
            continue;
        setTabOrder(previous, next);
        previous = next;
    }
    FOkButton->setDefault(true);
    FTree->setFocus();
    resize(440, 480);

    // The home folder is opened first, whatever is selected.
    const QString home = NormaliseFolder(QDir::homePath());
    for (QModelIndex level = FModel->index(home); level.isValid(); level = level.parent())
        FTree->expand(level);
    // This first selection also fills the path edit through SelectionChanged. If "/home/u/old" is
    // asked for but only "/home/u" exists, the edit opens with "/home/u".
    SelectFolder(FSettings.SelectedFolder.trimmed().isEmpty() ? home : FSettings.SelectedFolder);
    UpdateState();
}

void TOFDBrowser::SelectFolder(const QString &folder)
{
    const QString path = NormaliseFolder(NearestExistingFolder(ExpandTypedPath(folder)));
    if (path.isEmpty())
        return;
    // The earlier value is put back at the end, so a nested call does not clear the flag for the
    // outer one.
    const bool wasSelecting = FSelecting;
    FSelecting = true;
    const QModelIndex index = FModel->index(path);
    for (QModelIndex level = index.parent(); level.isValid(); level = level.parent())
        FTree->expand(level);
    FTree->setCurrentIndex(index);
    FTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    FSelecting = wasSelecting;
}

QString TOFDBrowser::TreePath() const
{
    const QModelIndex current = FTree->currentIndex();
    return current.isValid() ? NormaliseFolder(FModel->filePath(current)) : QString();
}

QString TOFDBrowser::CurrentPath() const
{
    return FCurrentPath;
}

void TOFDBrowser::SelectionChanged(const QModelIndex &current)
{
    FCurrentPath = current.isValid() ? NormaliseFolder(FModel->filePath(current)) : QString();
    // While the user types, the text must stay as typed: at "/home/u/ne" the tree selects
    // "/home/u", and writing that back would wipe out "ne". setText does not emit textEdited, so
    // filling the edit here does not call PathEdited.
    if (FPathEdit && !FTyping)
        FPathEdit->setText(FCurrentPath);
    FError.clear();
    UpdateState();
}

void TOFDBrowser::PathEdited(const QString &text)
{
    if (FSelecting)
        return;
    // FTyping has to be set before the tree moves, since the selection signal arrives inside
    // SelectFolder. That signal sets FCurrentPath to the nearest existing folder, so the typed
    // path is stored afterwards.
    FTyping = true;
    SelectFolder(text);
    // A cleared edit stands for the tree's selection rather than for no folder at all.
    const QString typed = ExpandTypedPath(text);
    FCurrentPath = typed.isEmpty() ? TreePath() : typed;
    FTyping = false;
    FError.clear();
    // Needed even after SelectFolder: when the nearest folder is already selected, no signal comes
    // and the note and buttons would keep their old state.
    UpdateState();
}

void TOFDBrowser::UpdateState()
{
    bool usable = FTree->currentIndex().isValid();
    TTypedPath kind = TTypedPath::Existing;
    if (FPathEdit) {
        // A blank text leaves the decision to the tree's selection; other text overrules it, so a
        // relative path disables OK although a folder is selected. Without a path edit, kind stays
        // Existing and gives no note.
        kind = ClassifyTypedPath(FPathEdit->text());
        if (kind != TTypedPath::Blank)
            usable = kind == TTypedPath::Existing || kind == TTypedPath::ToBeMade;
    }
    FOkButton->setEnabled(usable);
    // The create button stands only where a folder can be confirmed.
    if (FCreateButton)
        FCreateButton->setVisible(usable);
    const bool failed = !FError.isEmpty();
    FNote->setText(failed ? FError : TypedPathNote(kind));
    FNote->setStyleSheet(failed || !usable ? QStringLiteral("color: #b00020;") : QString());
    FNote->setVisible(!FNote->text().isEmpty());
}

void TOFDBrowser::ShowError(const QString &text)
{
    // The error takes the place of the usual note until a new selection, an edit or a successful
    // create clears it.
    FError = text;
    UpdateState();
}

void TOFDBrowser::CreateClicked()
{
    bool allow = true;
    // The handler is asked before the name question and before the disk is touched, so a refusal
    // leaves nothing to undo.
    if (FSettings.OnCreateFolder)
        FSettings.OnCreateFolder(FCreateButton, allow);
    if (!allow)
        return;
    QString target;
    const TTypedPath kind = FPathEdit ? ClassifyTypedPath(FPathEdit->text()) : TTypedPath::Blank;
    if (kind == TTypedPath::ToBeMade) {
        // The typed path is the new folder; nothing to ask.
        target = ExpandTypedPath(FPathEdit->text());
    } else {
        const QString base =
            kind == TTypedPath::Existing ? ExpandTypedPath(FPathEdit->text()) : TreePath();
        if (base.isEmpty())
            return;
        bool ok = false;
        const QString name =
            QInputDialog::getText(this, MakeNewFolderText().remove(u'&'), NewFolderQuestionText(),
                                  QLineEdit::Normal, QString(), &ok)
                .trimmed();
        if (!ok || name.isEmpty())
            return;
        // The name must stay one level directly below base: "a/b" would name two levels, ".." the
        // parent, and filePath returns a name starting with "/" unchanged.
        if (name.contains(u'/') || name == u'.' || name == QLatin1String("..")) {
            ShowError(Text("A folder name cannot be \".\", \"..\" or contain \"/\"."));
            return;
        }
        target = QDir(base).filePath(name);
    }
    // The name of an existing folder is no error: nothing is made or added to FMade, and that
    // folder is simply selected. On failure, levels already made stay in FMade for done to take
    // back.
    if (const QString error = MakeFolders(target, FMade); !error.isEmpty()) {
        ShowError(error);
        return;
    }
    // The new folder selected, as the browser shows it when opened on it.
    FTyping = false;
    SelectFolder(target);
    // Set directly as well, because SelectionChanged does not run when the target is already the
    // current folder.
    if (FPathEdit)
        FPathEdit->setText(NormaliseFolder(target));
    FCurrentPath = NormaliseFolder(target);
    FError.clear();
    UpdateState();
}

void TOFDBrowser::accept()
{
    QString path = TreePath();
    if (FPathEdit) {
        // Judged again here, because the disk may have changed since UpdateState last ran. A text
        // that cannot be used leaves the dialog open.
        switch (ClassifyTypedPath(FPathEdit->text())) {
        case TTypedPath::Blank:
            break;
        case TTypedPath::Relative:
        case TTypedPath::NotFolder:
            return;
        case TTypedPath::Existing:
        case TTypedPath::ToBeMade:
            path = ExpandTypedPath(FPathEdit->text());
            break;
        }
    }
    path = NormaliseFolder(path);
    if (path.isEmpty())
        return;
    if (const QString error = MakeFolders(path, FMade); !error.isEmpty()) {
        ShowError(error);
        return;
    }
    // Set only once the folder exists, so Chosen stays empty after a failed attempt.
    FChosen = path;
    QDialog::accept();
}

void TOFDBrowser::done(int result)
{
    // A cancelled browse leaves the disk as it found it.
    if (result != QDialog::Accepted) {
        // Cancel, Escape and closing the window all arrive here with a result other than Accepted.
        // The list is then cleared, so a second call has nothing to remove.
        RemoveMadeFolders(FMade);
        FMade.clear();
    }
    QDialog::done(result);
}

} // namespace setup

#pragma once
// The folder browse dialog of the setup program: a tree of the folders from the root "/" down
// (the home folder opened first), a path edit kept in step with the tree's selection in which a
// path may be typed that does not exist yet, and a button that makes a new folder. The
// destination page and the change-disk window ask it for a folder through TOpenFolderDialog.
// Main thread only.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <functional>

class QFileSystemModel;
class QLabel;
class QModelIndex;
class QTreeView;

namespace setup {

class TOFDBrowser;

// The component the pages hold: the settings, the answer, and Execute, which shows the
// browser modally.
class TOpenFolderDialog : public QObject
{
    Q_OBJECT

public:
    explicit TOpenFolderDialog(QObject *parent = nullptr);

    // Show the button that makes a new folder.
    bool ShowCreateButton = true;
    // Show the path edit; the answer is then the typed or selected path, made when missing.
    bool ShowPathEdit = true;
    // In: the folder selected when the dialog opens (its nearest existing folder, or the home
    // folder when empty). Out: the folder chosen.
    QString SelectedFolder;
    // Asked before the create button makes a folder; setting allow false stops it.
    std::function<void(QObject *sender, bool &allow)> OnCreateFolder;

    // Shows the browser over parent (the active window when none). True when the user confirmed
    // a folder, which is then in SelectedFolder and exists; false when cancelled, and the
    // folders the browser made are taken back.
    bool Execute(QWidget *parent = nullptr);
};

// The create-folder button and the path edit, named as the dialog's own controls.
class TOFDCreateButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;
};

class TOFDPathEdit : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;
};

// The browser window Execute shows. A cancelled browser removes the folders it made (those
// still empty), the last made first.
class TOFDBrowser : public QDialog
{
    Q_OBJECT

public:
    TOFDBrowser(TOpenFolderDialog &settings, QWidget *parent = nullptr);

    // Selects the nearest existing folder of folder in the tree, opening the levels above it.
    void SelectFolder(const QString &folder);
    // The path of the current selection, or the text typed in the path edit.
    QString CurrentPath() const;
    // The folder confirmed by OK.
    const QString &Chosen() const { return FChosen; }
    // The folders made while the browser was open, from the first made.
    const QStringList &MadeFolders() const { return FMade; }

    QTreeView *Tree() const { return FTree; }
    TOFDPathEdit *PathEdit() const { return FPathEdit; }
    TOFDCreateButton *CreateButton() const { return FCreateButton; }
    QPushButton *OkButton() const { return FOkButton; }
    QLabel *NoteLabel() const { return FNote; }

    void accept() override;
    void done(int result) override;

private:
    void SelectionChanged(const QModelIndex &current);
    void PathEdited(const QString &text);
    void CreateClicked();
    void UpdateState();
    void ShowError(const QString &text);
    QString TreePath() const;

    TOpenFolderDialog &FSettings;
    QFileSystemModel *FModel = nullptr;
    QTreeView *FTree = nullptr;
    TOFDPathEdit *FPathEdit = nullptr;
    TOFDCreateButton *FCreateButton = nullptr;
    QPushButton *FOkButton = nullptr;
    QLabel *FNote = nullptr;
    QString FCurrentPath;
    QString FChosen;
    QStringList FMade;
    QString FError;
    bool FSelecting = false;
    bool FTyping = false;
};

// The dialog's own texts (translated).
QString MakeNewFolderText();
QString NewFolderQuestionText();
QString ChooseFolderText();

} // namespace setup

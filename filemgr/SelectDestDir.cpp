/*
 * Lets the user pick a directory, either in the desktop's own folder dialog or in a modal tree of
 * a server's volumes. The tree gets its connection first and is then moved to the current path.
 * Its selection drives the OK button and is read once the dialog has closed.
 */
#include "filemgr/SelectDestDir.h"

#include "filemgr/CopyDlgLogic.h"
#include "nw/uDir.h"
#include "nw/widgets/NWDisksView.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QDialog>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace filemgr {

QString BrowseDestination(QWidget *Parent, nwc::ConnRef ConnRef, const QString &Current)
{
    const QString caption = QObject::tr("Select destination path");
    // Without a connection there is no tree to fill, so a ConnRef of 0 leads here even for a
    // server path.
    if (ConnRef == 0 || IsWorkstationPath(Current))
        return QFileDialog::getExistingDirectory(Parent, caption, Current);

    QDialog dialog(Parent);
    dialog.setWindowTitle(caption);
    dialog.setObjectName(QStringLiteral("SelectDestDirDlg"));
    auto *status = new QLabel(QObject::tr("Select destination directory"), &dialog);
    auto *tree = new nw::TNWDisksView(&dialog);
    tree->setObjectName(QStringLiteral("DestTree"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(tree, &nw::TNWDisksView::Change, &dialog, [&](nw::TTreeNodeId Node) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(Node != 0);
    });
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(status);
    layout->addWidget(tree, 1);
    layout->addWidget(buttons);
    dialog.resize(360, 420);
    tree->SetConnRef(ConnRef);
    tree->Tree().WaitForUpdate();
    // Where the box points, as far as the tree has it.
    const qsizetype slash = Current.indexOf(QLatin1Char('/'));
    // Everything up to the first slash is dropped: "SRV/SYS:PUBLIC" goes in as "SYS:PUBLIC", a
    // text without a slash goes in whole.
    if (!Current.isEmpty())
        tree->GoToPath(slash >= 0 ? Current.mid(slash + 1) : Current);
    // Sets the button's first state directly, so that it does not depend on a Change signal having
    // come.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(!tree->GetSelectedPath().isEmpty());
    const bool picked = dialog.exec() == QDialog::Accepted;
    const QString path = picked ? nw::OemToAnsiStr(tree->GetSelectedPath()) : QString();
    tree->FreeUpdateThread();
    return path;
}

} // namespace filemgr

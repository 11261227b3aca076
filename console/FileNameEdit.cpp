/*
 * Pairs an editable line with a button that opens a file dialog; the line's text is the only
 * state, so typed, set and chosen names all end up there and are handed back as they stand.
 */
#include "console/FileNameEdit.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace console {

TFileNameEdit::TFileNameEdit(QWidget *parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FBrowse(new QToolButton(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(FEdit, 1);
    layout->addWidget(FBrowse);
    FBrowse->setText(QStringLiteral("..."));
    FBrowse->setToolTip(tr("Browse"));
    // The edit takes the focus for the pair, so that a label's buddy lands in the text.
    setFocusProxy(FEdit);
    connect(FBrowse, &QToolButton::clicked, this, &TFileNameEdit::Browse);
}

QString TFileNameEdit::FileName() const
{
    return FEdit->text();
}

void TFileNameEdit::SetFileName(const QString &FileName)
{
    FEdit->setText(FileName);
}

void TFileNameEdit::Browse()
{
    const QFileInfo current(FileName());
    // A relative or empty name gives no folder, and the dialog then picks its own starting
    // directory.
    const QString folder = current.isAbsolute() ? current.absolutePath() : QString();
    const QString chosen = QFileDialog::getOpenFileName(this, tr("Select program"), folder);
    // A cancelled dialog returns an empty string, which must not wipe the present name.
    if (!chosen.isEmpty())
        SetFileName(chosen);
}

} // namespace console

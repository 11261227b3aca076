/*
 * Lets the user type or pick a file mask, with the choices carried from one dialog to the next
 * through a stored section. The constructor fills the box from the section, done puts an accepted
 * mask into the history, and the destructor writes list and text back. The text is therefore
 * stored after Cancel too, while the history gains an entry only on OK. A caller reads Mask after
 * the dialog has run and before it is destroyed.
 */
#include "filemgr/uFileMaskDlg.h"

#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

const QString Section = QStringLiteral("Dialogs\\FileMaskDlg");
const QString AllFiles = QStringLiteral("*.*");

} // namespace

TFileMaskDlg::TFileMaskDlg(QWidget *Parent)
    : QDialog(Parent), FMask(new nw::TOrvekComboBox(this)), FAll(new QToolButton(this))
{
    setObjectName(QStringLiteral("FileMaskDlg"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    FMask->setObjectName(QStringLiteral("FileMask"));
    FMask->SetHistoryLen(HistoryLen);
    // The masks are typed as they are meant: completing "*.E" to "*.EXE" would change them.
    FMask->SetComplete(false);
    // The width follows twenty characters and not the longest entry, so a long mask in the history
    // can't widen the dialog, which the layout holds at its size hint.
    FMask->setMinimumContentsLength(20);
    FMask->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *label = new QLabel(tr("&Mask:"), this);
    label->setBuddy(FMask);
    FAll->setObjectName(QStringLiteral("SpeedButton1"));
    FAll->setText(QStringLiteral("*"));
    FAll->setToolTip(tr("All files"));
    // A click leaves the cursor in the mask box, so the user can go on typing.
    FAll->setFocusPolicy(Qt::NoFocus);
    connect(FAll, &QToolButton::clicked, this, [this] { FMask->setEditText(AllFiles); });

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(FMask, 1);
    row->addWidget(FAll);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addSpacing(layout->spacing());
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const platform::FormState state(Section);
    QStringList items = state.readList(QStringLiteral("FileMask.Items"));
    // The starter masks stand in only when the section doesn't exist; a section with an empty list
    // stays empty.
    if (!state.exists())
        items = {AllFiles, QStringLiteral("*.EXE"), QStringLiteral("*.BAT")};
    for (const QString &item : items)
        if (!item.isEmpty() && FMask->count() < HistoryLen)
            FMask->addItem(item);
    // Comes after the items, because the first item added to an empty combo box becomes current
    // and would replace the text.
    FMask->setEditText(state.readString(QStringLiteral("FileMask.Text"), AllFiles));
}

TFileMaskDlg::~TFileMaskDlg()
{
    // The box still exists here, since child widgets are deleted by the base class destructor,
    // after this body.
    platform::FormState state(Section);
    QStringList items;
    for (int i = 0; i < FMask->count(); ++i)
        items.append(FMask->itemText(i));
    state.writeList(QStringLiteral("FileMask.Items"), items);
    state.writeString(QStringLiteral("FileMask.Text"), FMask->currentText());
}

QString TFileMaskDlg::Mask() const
{
    return FMask->currentText();
}

void TFileMaskDlg::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // The text is taken first and put back afterwards, so Mask returns what was typed whatever
        // AddToHistory does to the edit field.
        const QString typed = FMask->currentText();
        FMask->AddToHistory(typed);
        FMask->setEditText(typed);
    }
    QDialog::done(Result);
}

void TFileMaskDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FMask->setFocus(Qt::OtherFocusReason);
    FMask->lineEdit()->selectAll();
}

} // namespace filemgr

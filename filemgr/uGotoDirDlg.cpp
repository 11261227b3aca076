/*
 * Asks for a directory path in an editable combo box and remembers the directories that were left.
 * The constructor fills the box from the stored state, Execute runs the dialog modally, and done
 * saves the state for OK and Cancel alike. Because accept calls done before exec returns, Execute
 * reads the path only after the history has been updated.
 */
#include "filemgr/uGotoDirDlg.h"

#include "nw/widgets/NWPathComboBox.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace filemgr {

namespace {

const QString Section = QStringLiteral("Disk Manager\\Change Directory");

} // namespace

TGotoDirDlg::TGotoDirDlg(nwc::ConnRef ConnRef, QWidget *Parent)
    : QDialog(Parent), FPath(new nw::TNWPathComboBox(this))
{
    setObjectName(QStringLiteral("GotoDirDlg"));
    setWindowTitle(tr("Change directory to..."));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    FPath->setObjectName(QStringLiteral("EdPath"));
    FPath->SetHistoryLen(HistoryLen);
    FPath->SetConnRef(ConnRef);
    FPath->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FPath->setMinimumContentsLength(40);
    auto *label = new QLabel(tr("&New path:"), this);
    label->setBuddy(FPath);

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(FPath);
    layout->addSpacing(layout->spacing());
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const platform::FormState state(Section);
    // Empty entries are skipped and a longer stored list is cut at HistoryLen, so at most ten
    // items are loaded.
    for (const QString &item : state.readList(QStringLiteral("EdPath.Items")))
        if (!item.isEmpty() && FPath->count() < HistoryLen)
            FPath->addItem(item);
    // This has to follow the filling: adding the first item to an empty combo box makes it current
    // and shows its text.
    FPath->setEditText(state.readString(QStringLiteral("EdPath.Text")));
}

bool TGotoDirDlg::Execute(const QString &Current, QString &Path)
{
    FCurrent = Current;
    Path.clear();
    if (exec() != QDialog::Accepted)
        return false;
    // An empty field can be accepted too: the answer is then true with an empty Path, which the
    // caller has to handle.
    Path = FPath->currentText().trimmed();
    return true;
}

void TGotoDirDlg::done(int Result)
{
    if (Result == QDialog::Accepted) {
        // The way back is what the history keeps: the directory being left, not the one
        // typed, which is where the user is about to be anyway.
        const QString typed = FPath->currentText();
        FPath->AddToHistory(FCurrent);
        // Execute reads the edit field after this, so the typed text is put back whatever the
        // history call left there.
        FPath->setEditText(typed);
    }
    platform::FormState state(Section);
    QStringList items;
    for (int i = 0; i < FPath->count(); ++i)
        items.append(FPath->itemText(i));
    state.writeList(QStringLiteral("EdPath.Items"), items);
    // Going from SYS:A to SYS:B stores SYS:A, which the next dialog then offers; after Cancel the
    // text left in the field is stored.
    state.writeString(QStringLiteral("EdPath.Text"),
                      Result == QDialog::Accepted ? FCurrent : FPath->currentText());
    QDialog::done(Result);
}

void TGotoDirDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FPath->setFocus(Qt::OtherFocusReason);
    FPath->lineEdit()->selectAll();
}

} // namespace filemgr

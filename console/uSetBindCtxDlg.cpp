/*
 * Turns tick marks in a container tree into a bindery-context text and back. SetCurrent splits the
 * present text, ticks the containers it finds in the tree and remembers the rest; Rebuild then
 * makes the text from the ticks and those remembered names. After that each tick the user changes
 * runs Rebuild again, so the read-only field always holds the result that Execute returns. The
 * tree must be filled before SetCurrent, or no name can be found in it.
 */
#include "console/uSetBindCtxDlg.h"

#include "console/BindCtxText.h"
#include "console/DialogButtons.h"
#include "nw/ExThreads.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWObjectsTree.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeWidgetItemIterator>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace console {

TSetBindCtxDlg::TSetBindCtxDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SetBindCtxDlg"));
    setWindowTitle(tr("Change bindery context"));

    NWObjects = new nw::TNWObjectsTree(this);
    NWObjects->setObjectName(QStringLiteral("NWObjects"));
    NWObjects->setHeaderHidden(true);
    NWObjects->setEditTriggers(QAbstractItemView::NoEditTriggers);
    NWObjects->SetCheckBoxes(true);
    NWObjects->SetShowOnlyCx(true);
    NWObjects->SetShowOnlyOu(true);
    NWObjects->SetShowAll(false);
    NWObjects->SetShowRootCx(false);
    NWObjects->SetShowTree(false);
    // Refuses to collapse any node, so a ticked container cannot disappear under a closed parent.
    NWObjects->CanCollapse = [](QTreeWidgetItem *) { return false; };
    NWObjects->setMinimumSize(320, 240);
    lbContainers = new QLabel(tr("Select &containers included in bindery context:"), this);
    lbContainers->setBuddy(NWObjects);
    // itemChanged reports ticks set by code as well as by the user, which is why SetCurrent blocks
    // it.
    connect(NWObjects, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *, int) { Rebuild(); });

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    CB_SaveInAutoexec = new QCheckBox(tr("Save in &autoexec.ncf"), this);
    CB_SaveInAutoexec->setObjectName(QStringLiteral("CB_SaveInAutoexec"));
    CB_SaveInAutoexec->setChecked(true);

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    AddHelpKey(this, HelpContext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lbContainers);
    layout->addWidget(NWObjects, 1);
    layout->addWidget(Edit1);
    layout->addWidget(CB_SaveInAutoexec);
    layout->addSpacing(4);
    layout->addWidget(buttons.Box);
    setTabOrder(NWObjects, Edit1);
    setTabOrder(Edit1, CB_SaveInAutoexec);
    setTabOrder(CB_SaveInAutoexec, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
}

TSetBindCtxDlg::~TSetBindCtxDlg() = default;

// Counts the ticks in the whole tree; SetCurrent compares the number before and after a CheckPath
// to learn whether the name was found.
int TSetBindCtxDlg::TickedCount() const
{
    int ticked = 0;
    for (QTreeWidgetItemIterator it(NWObjects); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked)
            ++ticked;
    return ticked;
}

void TSetBindCtxDlg::SetCurrent(const QString &Current)
{
    FCurrent = Current;
    FUnseen.clear();
    {
        // Without the blocker each tick would run Rebuild while FUnseen is still incomplete. Only
        // the widget's own signals are held back, so the view still draws the ticks; the single
        // Rebuild after the block catches up.
        const QSignalBlocker blocker(NWObjects);
        for (const QString &part : SplitBinderyContext(Current)) {
            // The server holds full names; a shortened one is tried when the full one is not
            // in the tree.
            const QByteArray written = nw::AnsiToOemStr(part);
            // With two containers ticked, before is 2: a count of 3 after CheckPath means the name
            // was found, and a count still at 2 after both spellings sends it to FUnseen.
            const int before = TickedCount();
            NWObjects->CheckPath(written);
            if (TickedCount() > before)
                continue;
            QByteArray shortened = written;
            // A failed abbreviation leaves shortened equal to written, so the second search is
            // skipped and the name is judged by the first one alone.
            try {
                shortened = nw::AbbreviateName(written);
            } catch (const std::exception &) {
                // Only the name as the server wrote it.
            }
            if (shortened != written)
                NWObjects->CheckPath(shortened);
            // A container the tree does not show cannot be unticked: it stays as it was.
            if (TickedCount() == before)
                FUnseen.append(part);
        }
    }
    Rebuild();
}

void TSetBindCtxDlg::Rebuild()
{
    QStringList ticked;
    for (QTreeWidgetItemIterator it(NWObjects); *it; ++it)
        if ((*it)->checkState(0) == Qt::Checked) {
            // Node names are OEM bytes and may start with a dot, which is cut: ".SALES.ORVEK"
            // becomes "SALES.ORVEK".
            QString name = nw::OemToAnsiStr(NWObjects->GetNodeName(*it));
            if (name.startsWith(QLatin1Char('.')))
                name.remove(0, 1);
            ticked.append(name);
        }
    // Starts from FCurrent each time and not from the text in the field, so unticking a container
    // and ticking it again gives the same text as before.
    Edit1->setText(BuildBinderyContext(FCurrent, ticked + FUnseen));
}

QString TSetBindCtxDlg::Text() const
{
    return Edit1->text();
}

void TSetBindCtxDlg::Execute(const QString &Current, QString &Result)
{
    SetCurrent(Current);
    // Result is assigned only after OK, so the caller's string keeps its old value when the
    // exception leaves here.
    if (exec() != QDialog::Accepted)
        throw nw::EAbort();
    Result = Text();
}

} // namespace console

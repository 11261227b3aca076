/*
 * Lets the user type or browse to a new name, mask or directory and turns it into the parameters
 * of a move. The constructor builds the controls and loads the history; Execute prepares the box
 * for one selection, runs the dialog, resolves the text against the source directory and checks
 * the target. The caller starts the move itself, and does so on true alone, because Params is
 * already partly rewritten when the check fails. The history is written back in done, whichever
 * way the dialog closes.
 */
#include "filemgr/uRenameDlg.h"

#include "filemgr/DialogSupport.h"
#include "filemgr/SelectDestDir.h"
#include "nw/widgets/NWPathComboBox.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

// The constructor reads the history from this section and done writes it there, both under
// "EdPath.Items".
const QString RenameDlgSection = QStringLiteral("Dialogs\\RenameDlg");

} // namespace

TRenameDlg::TRenameDlg(nwc::ConnRef ConnRef, QWidget *Parent)
    : QDialog(Parent), FConnRef(ConnRef), FPath(new nw::TNWPathComboBox(this)),
      FBrowse(new QToolButton(this)), FOkBtn(new QPushButton(tr("OK"), this)),
      FCancelBtn(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("RenameDlg"));
    setWindowTitle(tr("Rename or move"));
    // A replaceable function, so that the check in Execute can run without a server; it reads
    // FConnRef at the time of the call.
    DirExists = [this](const QString &Path) { return CopyDestDirExists(FConnRef, Path); };
    FPath->setObjectName(QStringLiteral("EdPath"));
    FPath->SetConnRef(ConnRef);
    FPath->SetHistoryLen(HistoryLen);
    FPath->lineEdit()->setMaxLength(512);
    FPath->setMinimumWidth(360);
    FPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FBrowse->setObjectName(QStringLiteral("BrowseBtn"));
    FBrowse->setText(QStringLiteral("..."));
    FBrowse->setToolTip(tr("Select destination path"));
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setDefault(true);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(FBrowse, &QToolButton::clicked, this, [this] {
        const QString picked = BrowseDestination(this, FConnRef, FPath->currentText());
        // An empty answer means that nothing was picked, and the typed text stays.
        if (!picked.isEmpty())
            FPath->setEditText(picked);
    });
    connect(FPath, &QComboBox::editTextChanged, this,
            [this](const QString &Text) { FOkBtn->setEnabled(!Text.trimmed().isEmpty()); });
    connect(FOkBtn, &QPushButton::clicked, this, [this] {
        // The entry must join the history before accept, since accept leads to done, which saves
        // the list as it then stands.
        FPath->AddToHistory(FPath->currentText().trimmed());
        accept();
    });
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto *label = new QLabel(tr("&Rename:"), this);
    label->setBuddy(FPath);
    auto *row = new QHBoxLayout;
    row->addWidget(FPath, 1);
    row->addWidget(FBrowse);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOkBtn);
    buttons->addWidget(FCancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    const platform::FormState state(RenameDlgSection);
    for (const QString &item : state.readList(QStringLiteral("EdPath.Items")))
        if (!item.isEmpty() && FPath->count() < HistoryLen)
            FPath->addItem(item);
    // Adding the first item to an empty editable combo box also puts it into the edit field; this
    // clears it again.
    FPath->setEditText(QString());
}

TRenameDlg::~TRenameDlg() = default;

void TRenameDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FPath->setFocus(Qt::OtherFocusReason);
    FPath->lineEdit()->selectAll();
}

bool TRenameDlg::Execute(TCopyParams &Params)
{
    // The default directory is what follows the first slash: "A/B/C" gives "B/C", and a source
    // without a slash is taken whole.
    const qsizetype slash = Params.Source.indexOf(QLatin1Char('/'));
    FPath->SetDefaultDir(slash >= 0 ? Params.Source.mid(slash + 1) : Params.Source);
    FPath->setEditText(Params.Names.size() == 1 ? Params.Names.first() : QString());
    // The box may already have held this text, in which case editTextChanged does not fire, so the
    // button is set here as well.
    FOkBtn->setEnabled(!FPath->currentText().trimmed().isEmpty());
    if (exec() != QDialog::Accepted)
        return false;
    // The fields a move does not offer in this dialog are reset, so that nothing from an earlier
    // copy remains in Params.
    Params.RenameMask.clear();
    Params.Dest = ResolveCopyDest(FPath->currentText(), Params.Source, QString(), false);
    Params.Attributes = -1;
    Params.KeepMask = -1;
    Params.OverwriteExisting = asAsk;
    Params.OverwriteReadOnly = asAsk;
    Params.Move = true;
    Params.CopyTrustees = false;
    // The second argument tells the check whether several files are to go to the one target.
    const TCopyTarget target = CheckCopyTarget(Params.Dest, Params.Names.size() > 1, DirExists);
    if (!target.Ok) {
        platform::showMessage(platform::MessageKind::Error, target.Error);
        return false;
    }
    Params.Dest = target.Dest;
    Params.RenameMask = target.RenameMask;
    return true;
}

// Both accept and reject pass through here, so a cancelled dialog saves its history too.
void TRenameDlg::done(int Result)
{
    platform::FormState state(RenameDlgSection);
    QStringList items;
    for (int i = 0; i < FPath->count(); ++i)
        items << FPath->itemText(i);
    state.writeList(QStringLiteral("EdPath.Items"), items);
    QDialog::done(Result);
}

} // namespace filemgr

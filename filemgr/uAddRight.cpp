/*
 * Collects trustee objects and a rights mask in a modal dialog and hands both to the caller on OK.
 * PickTrustees goes to the installed dialog, or to a temporary one, and calls Execute, which
 * points the browser at the connection, runs the modal loop, stops the scans and reads out the
 * selection. Function-local statics hold the installed dialog and the two browser options; Execute
 * reads the options at each call, so they have to be set before it. The rights mask lives in the
 * button widget and is not reset between calls.
 */
#include "filemgr/uAddRight.h"

#include "nw/NWRightsModel.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NWRightsList.h"
#include "nw/widgets/NetGradient.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QPointer>
#include <QtGui/QAction>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <utility>

namespace filemgr {

namespace {

const QString Section = QStringLiteral("Dialogs\\TrusteesDlg");
const QString ShowAllValue = QStringLiteral("cb_ShowAll.Checked");

// Three states: true asks for the tree mode, false for the directory mode, and no value makes
// Execute leave the browser's mode alone.
std::optional<bool> &SingleTree()
{
    static std::optional<bool> choice;
    return choice;
}

bool &MultipleContainers()
{
    static bool allowed = false;
    return allowed;
}

// A QPointer turns null when the dialog is destroyed, so PickTrustees then falls back to a
// temporary dialog instead of using a dead pointer.
QPointer<TAddRightDlg> &Installed()
{
    static QPointer<TAddRightDlg> dialog;
    return dialog;
}

} // namespace

QStringList TAddRightDlg::TrusteeClasses()
{
    // "User Group" is what a bindery's groups are; a directory's groups are "Group", and
    // groups are the trustees most often given: both are offered.
    return {QStringLiteral("User"),       QStringLiteral("User Group"),
            QStringLiteral("Group"),      QStringLiteral("Organizational Unit"),
            QStringLiteral("Country"),    QStringLiteral("Organization"),
            QStringLiteral("NCP Server"), QStringLiteral("Server")};
}

// Returning the previous value lets a caller change the option for a while and put it back
// afterwards.
std::optional<bool> TAddRightDlg::SetSingleTreeChoice(std::optional<bool> Choice)
{
    return std::exchange(SingleTree(), Choice);
}

bool TAddRightDlg::SetMultipleContainers(bool Allowed)
{
    return std::exchange(MultipleContainers(), Allowed);
}

TAddRightDlg::TAddRightDlg(QWidget *Parent)
    : QDialog(Parent), FBrowser(new nw::TNDSObjectwin(this)),
      FRights(new nw::TNWRightsButtons(this)),
      FShowAll(new QCheckBox(tr("&Show all NDS objects"), this)), FPath(new QLabel(this))
{
    setObjectName(QStringLiteral("AddRightDlg"));
    setWindowTitle(tr("Add trustee right"));
    resize(560, 460);
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });

    auto *caption = new nw::TNetGradient(this);
    caption->setObjectName(QStringLiteral("Gradient"));
    caption->SetBeginColor(palette().color(QPalette::Dark));
    caption->SetEndColor(palette().color(QPalette::Button));
    caption->SetCaption(tr("Add trustee right"));
    caption->setFixedHeight(fontMetrics().height() * 2);
    FPath->setObjectName(QStringLiteral("LPath"));
    FPath->setTextFormat(Qt::PlainText);
    FPath->setWordWrap(true);

    FBrowser->setObjectName(QStringLiteral("DSObjects"));
    FBrowser->SetMultiSelect(true);
    FBrowser->SetSelectContainers(true);
    FBrowser->SetClassFilter(TrusteeClasses());
    FBrowser->SetExcludeObjects({QStringLiteral("[Supervisor]")});
    FBrowser->SetShowStatusLine(true);

    FRights->setObjectName(QStringLiteral("Rights"));
    FRights->setToolTip(tr("Rights"));
    // Set in the constructor and not in Execute: a reused dialog keeps the mask it had when last
    // closed, even after Cancel.
    FRights->SetRights(DefaultRights);
    auto *rightsLabel = new QLabel(tr("Select rights:"), this);
    auto *all = new QPushButton(tr("All..."), this);
    auto *none = new QPushButton(tr("None..."), this);
    // 0x00FB is the sum of the seven bits in the key table below; bit 0x04 has no key there and is
    // left out here too.
    connect(all, &QPushButton::clicked, this, [this] { SetRights(0x00FB); });
    connect(none, &QPushButton::clicked, this, [this] { SetRights(0); });
    FShowAll->setObjectName(QStringLiteral("cb_ShowAll"));
    // The signal fires for a click and for setChecked alike, so restoring the stored state also
    // reaches the browser through SetShowAll.
    connect(FShowAll, &QCheckBox::toggled, this, [this](bool On) { SetShowAll(On); });

    // Alt and a right's letter toggle it, as in the rights list.
    const struct
    {
        const char *text;
        Qt::Key key;
        std::uint16_t bit;
    } keys[] = {{"Read", Qt::Key_R, 0x01},   {"Write", Qt::Key_W, 0x02},
                {"Create", Qt::Key_C, 0x08}, {"Erase", Qt::Key_E, 0x10},
                {"Modify", Qt::Key_M, 0x80}, {"File Scan", Qt::Key_F, 0x40},
                {"Access", Qt::Key_A, 0x20}};
    for (const auto &k : keys) {
        auto *action = new QAction(tr(k.text), this);
        action->setShortcut(QKeySequence(Qt::ALT | k.key));
        action->setShortcutContext(Qt::WindowShortcut);
        // The lambda captures this copy by value, because the table is a local that is gone once
        // the constructor returns.
        const std::uint16_t bit = k.bit;
        // The exclusive or flips one bit and keeps the rest: 0x41 with Write (0x02) becomes 0x43,
        // and a second press gives 0x41 again.
        connect(action, &QAction::triggered, this, [this, bit] { SetRights(Rights() ^ bit); });
        // A QAction's shortcut works only once the action belongs to a widget; creating it with a
        // parent is not enough.
        addAction(action);
    }

    auto *ok = new QPushButton(tr("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *rightsRow = new QHBoxLayout;
    rightsRow->addWidget(rightsLabel);
    rightsRow->addWidget(FRights);
    rightsRow->addWidget(all);
    rightsRow->addWidget(none);
    rightsRow->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(FShowAll);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *body = new QVBoxLayout;
    body->addWidget(FPath);
    body->addWidget(FBrowser, 1);
    body->addLayout(rightsRow);
    body->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    // The outer layout has no margins so that the gradient caption reaches the dialog's edges; the
    // style's margin goes to the inner body layout instead.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(caption);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    body->setContentsMargins(margin, margin, margin, margin);
    layout->addLayout(body, 1);
    setTabOrder(FBrowser, all);
    setTabOrder(all, none);
    setTabOrder(none, FShowAll);
    setTabOrder(FShowAll, ok);
    setTabOrder(ok, cancel);

    FState = new platform::FormStateKeeper(this, Section);
    // setChecked emits toggled only on a change. A stored true therefore switches the browser
    // over, while a stored false leaves the class filter set above in force.
    FState->onRestore(
        [this](platform::FormState &State) { FShowAll->setChecked(State.readBool(ShowAllValue)); });
    FState->onSave([this](platform::FormState &State) {
        State.writeBool(ShowAllValue, FShowAll->isChecked());
    });
}

TAddRightDlg::~TAddRightDlg() = default;

std::uint16_t TAddRightDlg::Rights() const
{
    return FRights->Rights();
}

void TAddRightDlg::SetRights(std::uint16_t Rights)
{
    FRights->SetRights(Rights);
}

void TAddRightDlg::SetShowAll(bool On)
{
    // Keeps box and browser in step whichever side starts. SetShowAll(true) on a clear box checks
    // it, the signal re-enters with the values now equal, and that inner call updates the browser;
    // the return stops the outer call from doing so twice.
    if (FShowAll->isChecked() != On) {
        FShowAll->setChecked(On); // comes back here through the box's signal
        return;
    }
    FBrowser->SetShowAllObjects(On);
    FBrowser->SetClassFilter(On ? QStringList() : TrusteeClasses());
}

// Names is emptied at the start, so it comes back empty after Cancel; Rights is written on OK
// alone and otherwise keeps the caller's value.
bool TAddRightDlg::Execute(const QString &PathText, nwc::ConnRef ConnRef, QList<QByteArray> &Names,
                           std::uint16_t &Rights)
{
    Names.clear();
    FPath->setText(PathText);
    if (SingleTree())
        FBrowser->SetPrefDisplayMode(*SingleTree() ? nw::TDSDisplayMode::dsdmTree
                                                   : nw::TDSDisplayMode::dsdmDirectory);
    FBrowser->SetMultiContainer(MultipleContainers());
    FBrowser->SetConnRef(ConnRef);
    // A reused dialog may still hold the selection of its last showing, which must not carry over
    // to this entry.
    FBrowser->ClearSelection();
    const int answer = exec();
    // Comes before the answer is tested, so that the scans are stopped after Cancel as well as
    // after OK.
    FBrowser->StopScans();
    if (answer != QDialog::Accepted)
        return false;
    for (const nw::TSelectedObject &object : FBrowser->GetSelectedObjects())
        Names.append(object.FullName());
    // The parameter hides the method of the same name, hence the explicit this.
    Rights = this->Rights();
    return true;
}

void TAddRightDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Decided at each showing, since Execute may have moved the browser to another kind of
    // connection since the last one.
    FShowAll->setVisible(FBrowser->IsNDS());
    FBrowser->setFocus();
}

// The replaced dialog is returned and not deleted; it stays with whoever owns it.
TAddRightDlg *SetAddRightDlg(TAddRightDlg *Dialog)
{
    return std::exchange(Installed(), Dialog);
}

TAddRightDlg *AddRightDlg()
{
    return Installed();
}

bool PickTrustees(const QString &PathText, nwc::ConnRef ConnRef, QList<QByteArray> &Names,
                  std::uint16_t &Rights)
{
    if (TAddRightDlg *dialog = AddRightDlg())
        return dialog->Execute(PathText, ConnRef, Names, Rights);
    // Lives for this call alone, so its rights start from DefaultRights each time.
    TAddRightDlg dialog;
    return dialog.Execute(PathText, ConnRef, Names, Rights);
}

} // namespace filemgr

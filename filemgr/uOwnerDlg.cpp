/*
 * Lets the user pick one object in the browser and turns it into a name and a server id. Execute
 * prepares the browser, runs the dialog and looks up the picked name; Select wraps it for callers
 * that need one call and no subdirectory box. The display mode comes from the stored state unless
 * the program-wide choice overrides it, and the state keeper saves the browser's settings for the
 * next dialog.
 */
#include "filemgr/uOwnerDlg.h"

#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <utility>

namespace filemgr {

namespace {

const QString DisplayModeValue = QStringLiteral("DisplayMode");
const QString SplitterPosValue = QStringLiteral("SplitterPos");

// One value for the whole program, shared by every dialog; unset means that the stored mode
// decides.
std::optional<bool> &SingleTreeChoice()
{
    static std::optional<bool> choice;
    return choice;
}

nw::TDSDisplayMode StoredMode(qint32 Value)
{
    // Any stored number other than the tree's gives the directory mode, so an unknown value never
    // reaches the browser.
    return Value == int(nw::TDSDisplayMode::dsdmTree) ? nw::TDSDisplayMode::dsdmTree
                                                      : nw::TDSDisplayMode::dsdmDirectory;
}

} // namespace

QString OwnerDlgSection()
{
    return QStringLiteral("Dialogs\\SelectObjectDlg");
}

std::optional<bool> TGetOwnerDlg::SetSingleTreeChoice(std::optional<bool> SingleTree)
{
    return std::exchange(SingleTreeChoice(), SingleTree);
}

TGetOwnerDlg::TGetOwnerDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("GetOwnerDlg"));
    resize(520, 420);

    FPath = new QLabel(this);
    FPath->setObjectName(QStringLiteral("FPath"));
    // Plain text keeps the label from reading a path with markup characters as rich text.
    FPath->setTextFormat(Qt::PlainText);
    FPath->hide();

    FBrowser = new nw::TNDSObjectwin(this);
    FBrowser->setObjectName(QStringLiteral("ObjectWin"));
    FBrowser->SetMultiSelect(false);
    FBrowser->SetExcludeObjects({QStringLiteral("[Public]"), QStringLiteral("[Root]")});
    FBrowser->SetShowStatusLine(true);
    connect(FBrowser, &nw::TNDSObjectwin::ObjectActivated, this, &QDialog::accept);

    FSubdirs = new QCheckBox(tr("Set for all subdirectories and files"), this);
    FSubdirs->setObjectName(QStringLiteral("PerformOnSubdirs"));

    auto *buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("HelpBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, &TGetOwnerDlg::ShowHelp);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TGetOwnerDlg::ShowHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FPath);
    layout->addWidget(FBrowser, 1);
    layout->addWidget(FSubdirs);
    layout->addWidget(buttons);

    FState = new platform::FormStateKeeper(this, OwnerDlgSection());
    // The browser's settings are added to what the keeper saves. The mode written is the browser's
    // preferred one at that moment, which SetSingleTreeChoice may have decided.
    FState->onSave([this](platform::FormState &State) {
        State.writeInteger(DisplayModeValue, int(FBrowser->PrefDisplayMode()));
        State.writeInteger(SplitterPosValue, FBrowser->SplitterPos());
    });
}

TGetOwnerDlg::~TGetOwnerDlg() = default;

std::int32_t TGetOwnerDlg::Execute(nwc::ConnRef ConnRef, const QString &Caption, bool HideSubdirBox,
                                   const QByteArray &CurrentName, const QString &Path)
{
    setWindowTitle(Caption);
    FSubdirs->setVisible(!HideSubdirBox);
    FPath->setVisible(!Path.isEmpty());
    FPath->setText(Path);
    // Cleared first, so that a cancelled run cannot give the name picked in an earlier one.
    FSelectedName.clear();

    // The mode is known before the browser is filled, so that it is filled once.
    const platform::FormState &state = FState->state();
    nw::TDSDisplayMode mode =
        StoredMode(state.readInteger(DisplayModeValue, int(nw::TDSDisplayMode::dsdmDirectory)));
    if (SingleTreeChoice())
        mode =
            *SingleTreeChoice() ? nw::TDSDisplayMode::dsdmTree : nw::TDSDisplayMode::dsdmDirectory;
    FBrowser->SetPrefDisplayMode(mode);
    FBrowser->SetSplitterPos(state.readInteger(SplitterPosValue, -1));
    FBrowser->SetConnRef(ConnRef);

    QByteArray context;
    QByteArray name;
    // A bracketed name such as [Root] has no container to open, so it is treated like no name at
    // all.
    if (!CurrentName.isEmpty() && !CurrentName.startsWith('[')) {
        // The lookup by id turns the given name into the full one. When the id is 0 or -1, or no
        // full name comes back, the name is used as given.
        const std::int32_t id = nw::GetObjectIDByRef(ConnRef, CurrentName);
        QByteArray full = id != -1 && id != 0 ? nw::GetObjectFullNameOf(ConnRef, nwc::ObjectId(id))
                                              : QByteArray();
        if (full.isEmpty())
            full = CurrentName;
        if (full.startsWith('.'))
            full.remove(0, 1);
        // The first dot parts the object from its container: .ADMIN.SALES.HQ, its leading dot
        // removed above, gives the name ADMIN and the context SALES.HQ. A name without dots, such
        // as ADMIN, leaves the context empty.
        const qsizetype dot = full.indexOf('.');
        name = dot < 0 ? full : full.left(dot);
        context = dot < 0 ? QByteArray() : full.mid(dot + 1);
    } else if (FBrowser->IsNDS()) {
        try {
            context = nw::GetCurrentNameContext();
        } catch (const std::exception &) {
            // No context to start from: the browser keeps its first container.
        }
    }
    FBrowser->SelectContext(context, name);

    const int answer = exec();
    // Stopped before the answer is looked at, so that it happens for Cancel as well as OK.
    FBrowser->StopScans();
    if (answer != QDialog::Accepted)
        return -1;
    const QList<nw::TSelectedObject> picked = FBrowser->GetSelectedObjects();
    if (picked.isEmpty())
        return -1;
    // The name is kept even when the id lookup below fails, so SelectedName can be set while
    // Execute answers -1.
    FSelectedName = picked.first().FullName();
    const std::int32_t id = nw::GetObjectIDByRef(ConnRef, FSelectedName);
    // 0 is no object's id: the server could not be asked.
    return id == 0 ? -1 : id;
}

bool TGetOwnerDlg::Select(nwc::ConnRef ConnRef, const QString &Caption, QByteArray &Name,
                          std::int32_t &ID, const QByteArray &CurrentName, QWidget *Parent)
{
    TGetOwnerDlg dialog(Parent);
    ID = dialog.Execute(ConnRef, Caption, true, CurrentName);
    // The test is on the name, not the id: a picked object whose id could not be had still counts
    // as picked, with -1 in ID.
    const bool picked = dialog.result() == QDialog::Accepted && !dialog.SelectedName().isEmpty();
    // Name is written last, so the caller may pass the same variable as Name and CurrentName.
    Name = picked ? dialog.SelectedName() : CurrentName;
    return picked;
}

bool TGetOwnerDlg::PerformOnSubdirs() const
{
    // Asked after the dialog has closed, when isVisible would be false for every child; isHidden
    // still tells only whether Execute hid the box.
    return !FSubdirs->isHidden() && FSubdirs->isChecked();
}

void TGetOwnerDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    FBrowser->setFocus();
}

void TGetOwnerDlg::ShowHelp()
{
    platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
}

} // namespace filemgr

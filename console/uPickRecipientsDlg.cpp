/*
 * Runs a directory browser as a modal dialog and passes on the users and groups picked in it. The
 * constructor sets what the browser may show and how its view is saved. Execute applies the saved
 * view, connects the browser to Ref, opens a starting container and filters the picks after OK.
 * The view has to be in place before the connection, so Execute reads it itself and no restore
 * handler is set.
 */
#include "console/uPickRecipientsDlg.h"

#include "nw/uNDS.h"
#include "nw/udsScanner.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "platform/FormState.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {

const QString DisplayModeValue = QStringLiteral("DisplayMode");
const QString SplitterPosValue = QStringLiteral("SplitterPos");

} // namespace

TPickRecipientsDlg::TPickRecipientsDlg(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("PickRecipientsDlg"));
    setWindowTitle(tr("Select recipients"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto *hint = new QLabel(tr("Pick users and groups, in as many containers as you need:"), this);
    Browser = new nw::TNDSObjectwin(this);
    Browser->setObjectName(QStringLiteral("ObjectWin"));
    Browser->SetMultiSelect(true);
    Browser->SetMultiContainer(true);
    // A bindery names its groups by a class of their own.
    Browser->SetClassFilter({QStringLiteral("User"), QStringLiteral("Group"),
                             QString::fromLatin1(nw::BinderyGroupClass)});
    Browser->SetExcludeObjects({QStringLiteral("[Public]"), QStringLiteral("[Root]")});
    Browser->SetShowStatusLine(true);
    Browser->SetShowDisplayBar(true);
    Browser->setMinimumSize(520, 320);

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(Browser, 1);
    layout->addWidget(buttons);

    FState = new platform::FormStateKeeper(this, Section());
    FState->onSave([this](platform::FormState &State) {
        State.writeInteger(DisplayModeValue, int(Browser->PrefDisplayMode()));
        State.writeInteger(SplitterPosValue, Browser->SplitterPos());
    });
    FState->restore();
}

TPickRecipientsDlg::~TPickRecipientsDlg() = default;

// Picked is emptied first, so it holds nothing whenever the answer is false, whatever the caller
// passed in.
bool TPickRecipientsDlg::Execute(nwc::ConnRef Ref, QList<nw::TSelectedObject> &Picked)
{
    Picked.clear();
    // The view chosen last, known before the browser is filled so that it is filled once.
    const platform::FormState &state = FState->state();
    const int mode = state.readInteger(DisplayModeValue, int(nw::TDSDisplayMode::dsdmDirectory));
    // A stored number other than dsdmTree's falls back to the directory view, so an unknown value
    // does not reach the browser.
    Browser->SetPrefDisplayMode(mode == int(nw::TDSDisplayMode::dsdmTree)
                                    ? nw::TDSDisplayMode::dsdmTree
                                    : nw::TDSDisplayMode::dsdmDirectory);
    Browser->SetSplitterPos(state.readInteger(SplitterPosValue, -1));
    Browser->SetConnRef(Ref);
    QByteArray context;
    // Asked after SetConnRef, as the answer is about the connection just set. Without NDS the
    // context stays empty, and SelectContext is still called with it.
    if (Browser->IsNDS()) {
        try {
            context = nw::GetCurrentNameContext();
        } catch (const std::exception &) {
            // No context to start from: the browser keeps its first container.
        }
    }
    Browser->SelectContext(context, {});
    const int answer = exec();
    // The scans are stopped after either answer, before the picks are read.
    Browser->StopScans();
    if (answer != QDialog::Accepted)
        return false;
    // Picks of other kinds are dropped: kinds 5, 4 and 7 give two entries, and kind 7 alone gives
    // false even after OK.
    for (nw::TSelectedObject object : Browser->GetSelectedObjects()) {
        if (object.Kind != UserKind && object.Kind != GroupKind)
            continue;
        Picked.append(object);
    }
    return !Picked.isEmpty();
}

} // namespace console

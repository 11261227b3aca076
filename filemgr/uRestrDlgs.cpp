/*
 * Holds two modal dialogs that collect input for space restrictions and leave applying it to the
 * caller. The first shows a directory browser and returns the picked names with one KB amount for
 * each of them; the second returns an operation, a unit and a number. Their static Run methods
 * build a dialog for one use and hand over the results on OK. The browser also follows two
 * program-wide options kept in function-local statics, which are read anew at each Execute. In
 * both dialogs the positions of the combo box items carry the meaning, so their order must match
 * the code that reads them.
 */
#include "filemgr/uRestrDlgs.h"

#include "nw/NwClient.h"
#include "nw/uNameCache.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/NetGradient.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <utility>

namespace filemgr {

namespace {

const QString AddSection = QStringLiteral("Dialogs\\AddRestrDlg");

// Three states: unset leaves the browser's display mode alone, true asks for the tree and false
// for the directory view. As a function-local static it is built at first use, so start-up code
// may set it early.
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

// Binds the platform's help key to the dialog. Both the shortcut and the connection belong to
// Dialog and go away with it; Context is captured by value because it is a parameter.
void AddHelp(QDialog *Dialog, int Context)
{
    auto *help = new QShortcut(QKeySequence::HelpContents, Dialog);
    QObject::connect(help, &QShortcut::activated, Dialog, [Context] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), Context);
    });
}

// The object names are set by hand because the button box creates its buttons without them. The
// box is a child of Dialog, which deletes it.
QDialogButtonBox *OkCancel(QDialog *Dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Dialog);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, Dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, Dialog, &QDialog::reject);
    return buttons;
}

} // namespace

// Takes effect at the next Execute; a dialog already open keeps its mode. The returned value lets
// a caller put the former choice back.
std::optional<bool> TAddRestrDlg::SetSingleTreeChoice(std::optional<bool> Choice)
{
    return std::exchange(SingleTree(), Choice);
}

bool TAddRestrDlg::SetMultipleContainers(bool Allowed)
{
    return std::exchange(MultipleContainers(), Allowed);
}

TAddRestrDlg::TAddRestrDlg(QWidget *Parent)
    : QDialog(Parent), FBrowser(new nw::TNDSObjectwin(this)), FOpBox(new QComboBox(this)),
      FValue(new QSpinBox(this))
{
    setObjectName(QStringLiteral("AddRestrDlg"));
    setWindowTitle(tr("Add space restriction"));
    resize(560, 460);
    AddHelp(this, HelpContext);

    FBrowser->setObjectName(QStringLiteral("NObjects"));
    FBrowser->SetMultiSelect(true);
    FBrowser->SetSelectContainers(false);
    // Execute relies on this filter: it hides the users that are already listed, by name, while
    // aliases stay on offer.
    FBrowser->SetClassFilter({QStringLiteral("User"), QStringLiteral("Alias")});
    FBrowser->SetShowStatusLine(true);
    FBrowser->SetSplitterPos(150);

    FOpBox->setObjectName(QStringLiteral("OpBox"));
    FOpBox->addItems({tr("Set restrictions"), tr("Assign pool of")});
    FValue->setObjectName(QStringLiteral("SpaceRestrEdit"));
    FValue->setRange(0, MaxRestrictionKB);
    FValue->setSingleStep(RestrictionStepKB);
    FValue->setSuffix(QStringLiteral(" Kb"));
    FValue->setAlignment(Qt::AlignRight);
    FValue->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000000 Kb")));

    auto *row = new QHBoxLayout;
    row->addWidget(FOpBox);
    row->addWidget(FValue);
    row->addStretch();
    auto *buttons = OkCancel(this);
    row->addWidget(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FBrowser, 1);
    layout->addLayout(row);
    setTabOrder(FBrowser, FOpBox);
    setTabOrder(FOpBox, FValue);
    setTabOrder(FValue, buttons);

    // Created after the browser, which both callbacks use. The value names must be the same in the
    // two callbacks; on the first run the browser's present settings serve as defaults and so stay
    // as they are.
    FState = new platform::FormStateKeeper(this, AddSection);
    FState->onRestore([this](platform::FormState &State) {
        FBrowser->SetPrefDisplayMode(nw::TDSDisplayMode(State.readInteger(
            QStringLiteral("NObjects.PrefDisplayMode"), int(FBrowser->PrefDisplayMode()))));
        FBrowser->SetSplitterPos(
            State.readInteger(QStringLiteral("NObjects.SplitterPos"), FBrowser->SplitterPos()));
    });
    FState->onSave([this](platform::FormState &State) {
        State.writeInteger(QStringLiteral("NObjects.PrefDisplayMode"),
                           int(FBrowser->PrefDisplayMode()));
        State.writeInteger(QStringLiteral("NObjects.SplitterPos"), FBrowser->SplitterPos());
    });
}

TAddRestrDlg::~TAddRestrDlg() = default;

// The dialog can be run again: the selection and the operation start afresh, while the amount
// keeps its last value. KB and Names are written on OK alone.
bool TAddRestrDlg::Execute(nwc::ConnRef ConnRef, const QList<nwc::ObjectId> &Existing, qint64 &KB,
                           QList<QByteArray> &Names)
{
    // Users listed already are not offered again; aliases always are.
    QStringList hidden;
    {
        // The handle is held for the name lookups only and released at the end of this block,
        // before the dialog runs. If it does not open, nothing is hidden and the dialog still
        // appears.
        nw::ConnHandleScope handle(ConnRef);
        if (handle.IsOpen())
            for (const nwc::ObjectId id : Existing) {
                QByteArray name;
                try {
                    nw::NameCache().GetName(handle.Handle(), id, name, true);
                } catch (const std::exception &) {
                    // An id whose name cannot be found is passed over, so one bad entry does not
                    // keep the dialog from opening; that user is then not hidden.
                    continue;
                }
                if (!name.isEmpty())
                    hidden << QString::fromLatin1(name);
            }
    }
    FBrowser->SetExcludeObjects(hidden);
    if (SingleTree())
        FBrowser->SetPrefDisplayMode(*SingleTree() ? nw::TDSDisplayMode::dsdmTree
                                                   : nw::TDSDisplayMode::dsdmDirectory);
    FBrowser->SetMultiContainer(MultipleContainers());
    FBrowser->SetConnRef(ConnRef);
    FBrowser->ClearSelection();
    FOpBox->setCurrentIndex(0);
    FBrowser->setFocus();
    const int answer = exec();
    // Stands before the test of the answer so that the browser's scans end after Cancel as well.
    FBrowser->StopScans();
    if (answer != QDialog::Accepted)
        return false;
    // Names is appended to, not cleared, and its size is the count used below. Pass it empty, or
    // older entries would be counted as picked objects. OK with nothing picked gives true and a
    // count of 0.
    for (const nw::TSelectedObject &object : FBrowser->GetSelectedObjects())
        Names.append(object.FullName());
    KB = AddedKB(FOpBox->currentIndex() == 0 ? TAddRestrOp::Set : TAddRestrOp::Pool,
                 FValue->value(), int(Names.size()));
    return true;
}

bool TAddRestrDlg::Run(QWidget *Parent, nwc::ConnRef ConnRef, const QList<nwc::ObjectId> &Existing,
                       qint64 &KB, QList<QByteArray> &Names)
{
    TAddRestrDlg dialog(Parent);
    return dialog.Execute(ConnRef, Existing, KB, Names);
}

TChangeRestrDlg::TChangeRestrDlg(int Selected, QWidget *Parent)
    : QDialog(Parent), FInfo(new QLabel(this)), FOpBox(new QComboBox(this)),
      FUnitsBox(new QComboBox(this)), FValue(new QDoubleSpinBox(this))
{
    setObjectName(QStringLiteral("ChangeRestrDlg"));
    setWindowTitle(tr("Change restrictions"));
    AddHelp(this, HelpContext);
    FInfo->setObjectName(QStringLiteral("InfoLabel"));
    FInfo->setText(tr("%1 users selected").arg(Selected));
    FOpBox->setObjectName(QStringLiteral("OpBox"));
    // Op() casts the index straight to TChangeRestrOp, so these texts must stand in the order of
    // that enumeration.
    FOpBox->addItems({tr("Increase by"), tr("Decrease by"), tr("Set"), tr("Assign pool of")});
    FUnitsBox->setObjectName(QStringLiteral("UnitsBox"));
    // The same holds here for Units() and TRestrUnits.
    FUnitsBox->addItems({tr("KB"), tr("MB"), QStringLiteral("%")});
    FValue->setObjectName(QStringLiteral("EdValue"));
    FValue->setAlignment(Qt::AlignRight);
    FValue->setGroupSeparatorShown(true);
    FValue->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0,000,000.00")) * 3 /
                            2);
    // No signal has fired yet for the initial unit, so the decimals and the range are set by a
    // direct call.
    UnitsChanged();
    // Moving from "Increase by" with % to "Set" puts the unit back to KB. The user may then choose
    // another unit, which the units handler below tests with UnitsAllowed alone.
    connect(FOpBox, &QComboBox::currentIndexChanged, this, [this] {
        // "Set" and "Assign pool of" are amounts: back to KB.
        if (!UnitsAllowed(Op(), Units()) || Op() == TChangeRestrOp::Set ||
            Op() == TChangeRestrOp::Pool)
            SetUnits(TRestrUnits::KB);
    });
    connect(FUnitsBox, &QComboBox::currentIndexChanged, this, [this] {
        // SetUnits changes the index and so runs this handler once more inside itself; the outer
        // call then merely sets the same limits again.
        if (!UnitsAllowed(Op(), Units()))
            SetUnits(TRestrUnits::KB);
        UnitsChanged();
    });

    auto *form = new QFormLayout;
    form->addRow(FInfo);
    auto *valueRow = new QHBoxLayout;
    valueRow->addWidget(FValue, 1);
    valueRow->addWidget(FUnitsBox);
    form->addRow(FOpBox, valueRow);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(OkCancel(this));
    setTabOrder(FOpBox, FValue);
    setTabOrder(FValue, FUnitsBox);
}

TChangeRestrOp TChangeRestrDlg::Op() const
{
    return TChangeRestrOp(FOpBox->currentIndex());
}

TRestrUnits TChangeRestrDlg::Units() const
{
    return TRestrUnits(FUnitsBox->currentIndex());
}

double TChangeRestrDlg::Value() const
{
    return FValue->value();
}

void TChangeRestrDlg::SetOp(TChangeRestrOp Op)
{
    FOpBox->setCurrentIndex(int(Op));
}

void TChangeRestrDlg::SetUnits(TRestrUnits Units)
{
    FUnitsBox->setCurrentIndex(int(Units));
}

// The decimals must be set before the range, because the spin box rounds its bounds to the
// decimals in force: with none, 999999.99 would become 1000000. The number is not converted
// between units: 12.75 MB turns into 13 KB.
void TChangeRestrDlg::UnitsChanged()
{
    switch (Units()) {
    case TRestrUnits::KB:
        FValue->setDecimals(0);
        FValue->setRange(0, 999999);
        break;
    case TRestrUnits::MB:
        FValue->setDecimals(2);
        FValue->setRange(0, 999999.99);
        break;
    case TRestrUnits::Percent:
        FValue->setDecimals(0);
        FValue->setRange(0, 999999);
        break;
    }
}

// Op, Units and Value are results only: the dialog starts at its first items whatever they hold,
// and Cancel leaves them untouched.
bool TChangeRestrDlg::Run(QWidget *Parent, int Selected, TChangeRestrOp &Op, TRestrUnits &Units,
                          double &Value)
{
    TChangeRestrDlg dialog(Selected, Parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    Op = dialog.Op();
    Units = dialog.Units();
    Value = dialog.Value();
    return true;
}

} // namespace filemgr

/*
 * Asks for a text to search for, with its options and direction, and carries them over to the next
 * search. Construction has two steps: the protected constructor builds the controls and
 * FinishCreate loads the stored values and sizes the window, so a derived dialog can add its own
 * controls in between. RestoreState and SaveState are virtual and move the values between the
 * controls and one section, which done writes when the result isn't a rejection. The window's
 * place takes a separate path, through a FormStateKeeper.
 */
#include "filemgr/uFindTextDlg.h"

#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"
#include "platform/widgets/FormStateKeeper.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace filemgr {

namespace {

// The values are named after the controls and the property they keep.
const QString CaseSensitiveValue = QStringLiteral("CB_CaseSensitive.Checked");
const QString GlobalSearchValue = QStringLiteral("CB_GlobalSearch.Checked");
// Only the backward button is stored; the forward one follows from it.
const QString BackwardValue = QStringLiteral("RB_Backward.Checked");
const QString TextValue = QStringLiteral("EdFindText.Text");
const QString ItemsValue = QStringLiteral("EdFindText.Items");

} // namespace

QString FindTextSection()
{
    return QStringLiteral("Dialogs\\FindTextDlg");
}

// Nothing is added here, so the dialog finishes at once. A derived constructor starts from the
// protected one and calls FinishCreate in its own body, where its override of RestoreState is
// already in force; during a base constructor the call would reach only the base version.
TFindTextDlg::TFindTextDlg(QWidget *parent) : TFindTextDlg(parent, HelpContext)
{
    FinishCreate();
}

TFindTextDlg::TFindTextDlg(QWidget *parent, int Context) : QDialog(parent), FHelpContext(Context)
{
    setObjectName(QStringLiteral("FindTextDlg"));
    setWindowTitle(tr("Find Text"));

    EdFindText = HistoryBox("EdFindText");
    LbFindText = new QLabel(tr("&Text to find:"), this);
    LbFindText->setBuddy(EdFindText);

    CB_CaseSensitive = new QCheckBox(tr("&Case sensitive"), this);
    CB_CaseSensitive->setObjectName(QStringLiteral("CB_CaseSensitive"));
    CB_GlobalSearch = new QCheckBox(tr("&Global Search"), this);
    CB_GlobalSearch->setObjectName(QStringLiteral("CB_GlobalSearch"));
    RB_Forward = new QRadioButton(tr("&Forward"), this);
    RB_Forward->setObjectName(QStringLiteral("RB_Forward"));
    // Gives the direction used when nothing is stored, because RestoreState takes the buttons'
    // present state as its default.
    RB_Forward->setChecked(true);
    RB_Backward = new QRadioButton(tr("&Backward"), this);
    RB_Backward->setObjectName(QStringLiteral("RB_Backward"));

    Buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    OKBtn = Buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = Buttons->button(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    HelpBtn = Buttons->button(QDialogButtonBox::Help);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &TFindTextDlg::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TFindTextDlg::reject);
    connect(Buttons, &QDialogButtonBox::helpRequested, this, &TFindTextDlg::ShowHelp);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TFindTextDlg::ShowHelp);

    FTextRows = new QGridLayout;
    FTextRows->setHorizontalSpacing(8);
    FTextRows->addWidget(LbFindText, 0, 0);
    FTextRows->addWidget(EdFindText, 0, 1);
    FTextRows->setColumnStretch(1, 1);

    GB_Options = new QGroupBox(tr("Options"), this);
    FOptionRows = new QVBoxLayout(GB_Options);
    FOptionRows->addWidget(CB_CaseSensitive);
    FOptionRows->addWidget(CB_GlobalSearch);
    // The stretch is the last item, so a box appended with addWidget lands below it; inserting
    // before it keeps the boxes together.
    FOptionRows->addStretch(1);

    GB_Direction = new QGroupBox(tr("Direction"), this);
    auto *directions = new QVBoxLayout(GB_Direction);
    // The layout makes GB_Direction the parent of both buttons. Radio buttons with the same parent
    // exclude each other, so checking one clears the other.
    directions->addWidget(RB_Forward);
    directions->addWidget(RB_Backward);
    directions->addStretch(1);

    auto *groups = new QHBoxLayout;
    // The width is shared three to two: of 450 pixels the options get 270 and the direction 180,
    // as far as their minimum sizes allow.
    groups->addWidget(GB_Options, 3);
    groups->addWidget(GB_Direction, 2);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(FTextRows);
    layout->addSpacing(4);
    layout->addLayout(groups);
    layout->addSpacing(4);
    layout->addWidget(Buttons);
}

TFindTextDlg::~TFindTextDlg() = default;

nw::TOrvekComboBox *TFindTextDlg::HistoryBox(const char *Name)
{
    auto *box = new nw::TOrvekComboBox(this);
    box->setObjectName(QString::fromLatin1(Name));
    box->SetHistoryLen(HistoryLen);
    // The line edit also cuts text set from code: SetFindText with 300 characters keeps the first
    // 255. List items don't pass through it, so RestoreHistory shortens them itself.
    box->lineEdit()->setMaxLength(MaxTextLength);
    box->setMinimumWidth(280);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

void TFindTextDlg::FinishCreate()
{
    RestoreState(platform::FormState(FindTextSection()));
    // The width is at least 460: a hint of 400 gives 460, a hint of 520 stays 520.
    resize(qMax(460, sizeHint().width()), sizeHint().height());
    // The place and size come back when the dialog shows and go to the store however it ends,
    // Cancel too; the options and texts only with a search (done).
    auto *keeper = new platform::FormStateKeeper(this, FindTextSection());
    keeper->onRestore([this](platform::FormState &) {
        // A store of an older, taller layout gives no height: the layout holds it.
        resize(width(), sizeHint().height());
    });
}

QString TFindTextDlg::FindText() const
{
    return EdFindText->currentText();
}

// Replaces the text restored by the constructor, so a preset belongs after construction; showing
// the dialog then selects it.
void TFindTextDlg::SetFindText(const QString &Text)
{
    EdFindText->setEditText(Text);
}

bool TFindTextDlg::CaseSensitive() const
{
    return CB_CaseSensitive->isChecked();
}

bool TFindTextDlg::GlobalSearch() const
{
    return CB_GlobalSearch->isChecked();
}

bool TFindTextDlg::Forward() const
{
    return RB_Forward->isChecked();
}

void TFindTextDlg::RestoreHistory(nw::TOrvekComboBox *Box, const platform::FormState &State,
                                  const QString &ItemsName, const QString &TextName)
{
    // The store is a text file a user may have edited: hold it to what the box would keep.
    Box->clear();
    const QStringList items = State.readList(ItemsName);
    for (const QString &item : items) {
        // Counts what is in the box and not the entries read, so empty entries take no place:
        // twelve entries with two empty ones still give ten items.
        if (Box->count() >= Box->HistoryLen())
            break;
        if (!item.isEmpty())
            Box->addItem(item.left(MaxTextLength));
    }
    // The text goes in last, since the first item added to the cleared box becomes current and
    // shows in the edit field.
    Box->setEditText(State.readString(TextName));
}

void TFindTextDlg::SaveHistory(const nw::TOrvekComboBox *Box, platform::FormState &State,
                               const QString &ItemsName, const QString &TextName)
{
    QStringList items;
    for (int i = 0; i < Box->count(); ++i)
        items.append(Box->itemText(i));
    State.writeList(ItemsName, items);
    // Kept apart from the list, because the edit field may hold a text that matches no item.
    State.writeString(TextName, Box->currentText());
}

void TFindTextDlg::RestoreState(const platform::FormState &State)
{
    CB_CaseSensitive->setChecked(State.readBool(CaseSensitiveValue, CB_CaseSensitive->isChecked()));
    CB_GlobalSearch->setChecked(State.readBool(GlobalSearchValue, CB_GlobalSearch->isChecked()));
    // Checks the wanted button instead of clearing the other: the checked button of an exclusive
    // group ignores setChecked(false), while checking its sibling clears it.
    const bool backward = State.readBool(BackwardValue, RB_Backward->isChecked());
    (backward ? RB_Backward : RB_Forward)->setChecked(true);
    RestoreHistory(EdFindText, State, ItemsValue, TextValue);
}

// Mirrors RestoreState name for name, so a value added to one belongs in the other. An override
// replaces the whole body and must call this one for the shared values to be written.
void TFindTextDlg::SaveState(platform::FormState &State) const
{
    State.writeBool(CaseSensitiveValue, CB_CaseSensitive->isChecked());
    State.writeBool(GlobalSearchValue, CB_GlobalSearch->isChecked());
    State.writeBool(BackwardValue, RB_Backward->isChecked());
    SaveHistory(EdFindText, State, ItemsValue, TextValue);
}

void TFindTextDlg::AddToHistories()
{
    EdFindText->AddToHistory(EdFindText->currentText());
}

void TFindTextDlg::done(int Result)
{
    // Tests for anything but Rejected, so a dialog that ends with a result code of its own also
    // counts as a search.
    if (Result != QDialog::Rejected) {
        // Comes before SaveState, which copies the list out of the box; the other way round the
        // newest text would be missing from the stored history.
        AddToHistories();
        platform::FormState state(FindTextSection());
        SaveState(state);
    }
    // Last, because it hides the dialog and emits finished: whoever reacts to that finds the
    // values already written.
    QDialog::done(Result);
}

void TFindTextDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The height is fixed once, at the first show, when the constructors of derived dialogs have
    // run too and the size hint covers their rows.
    if (!FShown) {
        FShown = true;
        // Growing taller gives the controls nothing; wider shows more of a long text.
        setFixedHeight(sizeHint().height());
    }
    // Repeated at every show: the old text is selected whole, so typing replaces it and Enter
    // searches for it again.
    EdFindText->setFocus(Qt::OtherFocusReason);
    EdFindText->lineEdit()->selectAll();
}

// Serves both the Help button and F1. The context is the one given to the constructor, so a
// derived dialog opens its own page.
void TFindTextDlg::ShowHelp()
{
    platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), FHelpContext);
}

} // namespace filemgr

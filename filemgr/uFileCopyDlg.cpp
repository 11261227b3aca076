/*
 * Asks for the destination, mask and options of a copy or move and turns the answers into
 * TCopyParams. ExecuteForDir and ExecuteForFiles each prepare the controls, run the dialog modally
 * and, once it is accepted, call FillCommon before they add what is special to their case. The
 * prepare step has to set FSourceDir, since both the default directory of the destination box and
 * the resolving of what was typed use it. Histories and a few of the check boxes are kept from one
 * dialog to the next.
 */
#include "filemgr/uFileCopyDlg.h"

#include "filemgr/DialogSupport.h"
#include "filemgr/FileAttrBoxes.h"
#include "filemgr/SelectDestDir.h"
#include "nw/widgets/NWPathComboBox.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

// The constructor reads this section and SaveState writes it; the key names have to match in both.
const QString CopyDlgSection = QStringLiteral("Dialogs\\CopyDlg");

// Keeps the order of the box, so RestoreHistory brings the entries back as they stood.
QStringList Items(const QComboBox &Box)
{
    QStringList items;
    for (int i = 0; i < Box.count(); ++i)
        items << Box.itemText(i);
    return items;
}

// Empty entries are skipped and do not count towards Length: with a Length of 2 the list "", "a",
// "b", "c" gives "a" and "b".
void RestoreHistory(QComboBox &Box, const QStringList &Items, int Length)
{
    Box.clear();
    for (const QString &item : Items)
        if (!item.isEmpty() && Box.count() < Length)
            Box.addItem(item);
}

// The volume path of a server path, for completion on the box's server.
QString WithoutServer(const QString &Path)
{
    // Cuts only at a slash that stands before the first colon. "srv/vol:dir" has them at 3 and 7
    // and gives "vol:dir"; "vol:a/b" has the colon first and stays whole, as does a path without a
    // slash.
    const qsizetype slash = Path.indexOf(QLatin1Char('/'));
    const qsizetype colon = Path.indexOf(QLatin1Char(':'));
    return slash >= 0 && (colon < 0 || slash < colon) ? Path.mid(slash + 1) : Path;
}

} // namespace

// The signals are connected before the kept state is loaded, so the rules between the controls
// hold for loaded values too.
TFileCopyDlg::TFileCopyDlg(nwc::ConnRef ConnRef, const QString &ServerName, QWidget *Parent)
    : QDialog(Parent), FConnRef(ConnRef), FServerName(ServerName), FSource(new QLineEdit(this)),
      FDestPath(new nw::TNWPathComboBox(this)), FCopyMask(new nw::TOrvekComboBox(this)),
      FBrowse(new QToolButton(this)), FMaskRow(new QWidget(this)),
      CB_IncludeSubdirs(new QCheckBox(tr("&Include subdirectories"), this)),
      CB_Contents(new QCheckBox(tr("Co&ntents only"), this)),
      CB_OverwriteExisting(new QCheckBox(tr("&Overwrite existing files"), this)),
      CB_OverwriteRO(new QCheckBox(tr("Overwrite \"read-only\""), this)),
      CB_CopyAttr(new QCheckBox(tr("Copy &attributes"), this)),
      CB_SetAttr(new QCheckBox(tr("&Set attributes"), this)),
      CB_CopyTrustees(new QCheckBox(tr("Copy trustee &rights"), this)),
      CB_CopyProperties(new QCheckBox(tr("Copy properties"), this)),
      CB_PreservePaths(new QCheckBox(tr("Preserve file paths"), this)),
      FAttrBoxes(new TFileAttrBoxes(true, false, this)), FOkBtn(new QPushButton(tr("&Copy"), this)),
      FCancelBtn(new QPushButton(tr("Cancel"), this))
{
    setObjectName(QStringLiteral("FileCopyDlg"));
    HelpOnF1(this, HelpContext);
    // Both Execute methods look up directories through this function; ExecuteForFiles hands it on
    // to CheckCopyTarget.
    DirExists = [this](const QString &Path) { return CopyDestDirExists(FConnRef, Path); };

    FSource->setObjectName(QStringLiteral("EdSource"));
    MakeShowOnly(FSource);
    FDestPath->setObjectName(QStringLiteral("EdDestPath"));
    FDestPath->SetConnRef(ConnRef);
    FDestPath->SetHistoryLen(HistoryLen);
    FDestPath->lineEdit()->setMaxLength(MaxDestLength);
    FDestPath->setMinimumWidth(320);
    FDestPath->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FBrowse->setObjectName(QStringLiteral("BrowseBtn"));
    FBrowse->setText(QStringLiteral("..."));
    FBrowse->setToolTip(tr("Select destination path"));
    FCopyMask->setObjectName(QStringLiteral("EdCopyMask"));
    FCopyMask->SetHistoryLen(HistoryLen);
    FCopyMask->setEditable(true);
    // The translation is looked up with the text as written, "\r\n" included; only then is the
    // carriage return dropped, leaving the newline to break the line in the tip.
    FCopyMask->setToolTip(tr("Enter masks of files to be copied\r\nYou can separate different "
                             "masks with ',' or ';'")
                              .replace(QLatin1Char('\r'), QString()));
    FCopyMask->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    FCopyMask->setMinimumWidth(20 * fontMetrics().averageCharWidth());
    CB_IncludeSubdirs->setObjectName(QStringLiteral("CB_IncludeSubdirs"));
    CB_Contents->setObjectName(QStringLiteral("CB_Contents"));
    CB_OverwriteExisting->setObjectName(QStringLiteral("CB_OverwriteExisting"));
    CB_OverwriteRO->setObjectName(QStringLiteral("CB_OverwriteRO"));
    CB_CopyAttr->setObjectName(QStringLiteral("CB_CopyAttr"));
    CB_SetAttr->setObjectName(QStringLiteral("CB_SetAttr"));
    CB_CopyTrustees->setObjectName(QStringLiteral("CB_CopyTrustees"));
    CB_CopyProperties->setObjectName(QStringLiteral("CB_CopyProperties"));
    CB_PreservePaths->setObjectName(QStringLiteral("CB_PreservePaths"));
    // These defaults are set before any signal is connected. Copy attributes on and Set attributes
    // off already fit the rule that one of the two is on.
    CB_IncludeSubdirs->setChecked(true);
    CB_OverwriteExisting->setChecked(true);
    CB_CopyAttr->setChecked(true);
    CB_CopyProperties->setChecked(true);
    // Shown by PrepareForFiles for a strict copy only.
    CB_PreservePaths->setVisible(false);
    FAttrBoxes->setVisible(false);
    FOkBtn->setObjectName(QStringLiteral("OkBtn"));
    FOkBtn->setDefault(true);
    FCancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    // Follows typing as well as text set by code, so a destination of blanks alone cannot be
    // confirmed with the button.
    connect(FDestPath, &QComboBox::editTextChanged, this,
            [this](const QString &Text) { FOkBtn->setEnabled(!Text.trimmed().isEmpty()); });
    connect(FBrowse, &QToolButton::clicked, this, [this] {
        const QString picked = BrowseDestination(this, FConnRef, FDestPath->currentText());
        // An empty result leaves the typed path as it was.
        if (!picked.isEmpty())
            FDestPath->setEditText(picked);
    });
    // Overwriting read-only files implies overwriting at all: clearing this box clears the other,
    // and ticking the other ticks this one. The signal comes only on a real change, so the two
    // handlers settle at once.
    connect(CB_OverwriteExisting, &QCheckBox::toggled, this, [this](bool On) {
        if (!On)
            CB_OverwriteRO->setChecked(false);
    });
    connect(CB_OverwriteRO, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            CB_OverwriteExisting->setChecked(true);
    });
    // The two attribute boxes are opposites. Together with SetAttrToggled, ticking either clears
    // the other and clearing either ticks the other.
    connect(CB_CopyAttr, &QCheckBox::toggled, this,
            [this](bool On) { CB_SetAttr->setChecked(!On); });
    connect(CB_SetAttr, &QCheckBox::toggled, this, &TFileCopyDlg::SetAttrToggled);
    connect(FOkBtn, &QPushButton::clicked, this, &TFileCopyDlg::OkClicked);
    connect(FCancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Paths above, options below, the attribute boxes under them when asked for.
    auto *paths = new QGridLayout;
    auto *sourceLabel = new QLabel(tr("Source:"), this);
    auto *destLabel = new QLabel(tr("&Destination path:"), this);
    destLabel->setBuddy(FDestPath);
    FMaskLabel = new QLabel(tr("Cop&y mask:"), this);
    // Alt+C belongs to the Copy button.
    FMaskLabel->setBuddy(FCopyMask);
    paths->addWidget(sourceLabel, 0, 0);
    paths->addWidget(FSource, 0, 1, 1, 2);
    paths->addWidget(destLabel, 1, 0);
    paths->addWidget(FDestPath, 1, 1);
    paths->addWidget(FBrowse, 1, 2);
    paths->setColumnStretch(1, 1);
    // The mask and its two check boxes sit in a widget of their own, so Prepare can hide them in
    // one step when files are copied.
    auto *maskRow = new QHBoxLayout(FMaskRow);
    maskRow->setContentsMargins(0, 0, 0, 0);
    maskRow->addWidget(FCopyMask, 1);
    maskRow->addSpacing(12);
    maskRow->addWidget(CB_IncludeSubdirs);
    maskRow->addWidget(CB_Contents);
    paths->addWidget(FMaskLabel, 2, 0);
    paths->addWidget(FMaskRow, 2, 1, 1, 2);
    FMaskRow->setObjectName(QStringLiteral("MaskRow"));

    auto *options = new QGroupBox(tr("Options"), this);
    auto *grid = new QGridLayout(options);
    grid->setHorizontalSpacing(24);
    grid->addWidget(CB_OverwriteExisting, 0, 0);
    grid->addWidget(CB_OverwriteRO, 1, 0);
    grid->addWidget(CB_CopyTrustees, 2, 0);
    grid->addWidget(CB_CopyAttr, 0, 1);
    grid->addWidget(CB_SetAttr, 1, 1);
    grid->addWidget(CB_CopyProperties, 2, 1);
    grid->addWidget(CB_PreservePaths, 3, 0);
    // An empty third column takes the spare width and keeps the two columns of boxes together on
    // the left.
    grid->setColumnStretch(2, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FOkBtn);
    buttons->addWidget(FCancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(paths);
    layout->addWidget(options);
    layout->addWidget(FAttrBoxes);
    layout->addLayout(buttons);
    // The window takes its size from the layout, so it grows and shrinks as the attribute boxes or
    // the mask row come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each call puts the second widget right after the first, so the chain has to be built link by
    // link in this order; the source field comes last.
    setTabOrder(FDestPath, FBrowse);
    setTabOrder(FBrowse, FCopyMask);
    setTabOrder(FCopyMask, CB_IncludeSubdirs);
    setTabOrder(CB_IncludeSubdirs, CB_Contents);
    setTabOrder(CB_Contents, CB_OverwriteExisting);
    setTabOrder(CB_OverwriteExisting, CB_OverwriteRO);
    setTabOrder(CB_OverwriteRO, CB_CopyTrustees);
    setTabOrder(CB_CopyTrustees, CB_PreservePaths);
    setTabOrder(CB_PreservePaths, CB_CopyAttr);
    setTabOrder(CB_CopyAttr, CB_SetAttr);
    setTabOrder(CB_SetAttr, CB_CopyProperties);
    setTabOrder(CB_CopyProperties, FAttrBoxes);
    setTabOrder(FAttrBoxes, FOkBtn);
    setTabOrder(FOkBtn, FCancelBtn);
    setTabOrder(FCancelBtn, FSource);

    const platform::FormState state(CopyDlgSection);
    RestoreHistory(*FDestPath, state.readList(QStringLiteral("EdDestPath.Items")), HistoryLen);
    // Set after the history, because filling an empty box makes its first entry the current text.
    FDestPath->setEditText(state.readString(QStringLiteral("EdDestPath.Text")));
    const QStringList masks = state.readList(QStringLiteral("EdCopyMask.Items"));
    // With no masks kept, the drop-down list still offers "*.*".
    RestoreHistory(*FCopyMask, masks.isEmpty() ? QStringList{QStringLiteral("*.*")} : masks,
                   HistoryLen);
    // The mask starts at "*.*" each time, whatever was used last; earlier masks are only a choice
    // in the list.
    FCopyMask->setEditText(QStringLiteral("*.*"));
    // These three boxes are the ones kept between dialogs; the others start from the defaults set
    // above.
    CB_CopyProperties->setChecked(
        state.readBool(QStringLiteral("CB_CopyProperties.Checked"), true));
    CB_CopyTrustees->setChecked(state.readBool(QStringLiteral("CB_CopyTrustees.Checked"), false));
    CB_IncludeSubdirs->setChecked(
        state.readBool(QStringLiteral("CB_IncludeSubdirs.Checked"), true));
    // Text that was empty and stays empty sends no signal, so the button's first state is set by
    // hand.
    FOkBtn->setEnabled(!FDestPath->currentText().trimmed().isEmpty());
}

TFileCopyDlg::~TFileCopyDlg() = default;

// The common last step of PrepareForDir and PrepareForFiles, which must have set FSourceDir by
// then. ForDir decides whether the mask row shows.
void TFileCopyDlg::Prepare(const QString &Source, const QString &Dest, bool Move, bool ForDir)
{
    FOkBtn->setText(Move ? tr("&Move") : tr("&Copy"));
    FMaskRow->setVisible(ForDir);
    FMaskLabel->setVisible(ForDir);
    // A move starts with properties and trustee rights ticked, whatever was kept; a copy leaves
    // the kept choice. The user can still clear both.
    if (Move) {
        CB_CopyProperties->setChecked(true);
        CB_CopyTrustees->setChecked(true);
    }
    // If Set attributes was on from an earlier use, the connected handlers clear it and hide its
    // boxes.
    CB_CopyAttr->setChecked(true);
    FSource->setText(Source);
    FDestPath->SetDefaultDir(WithoutServer(FSourceDir));
    // A destination the caller presets wins over the one kept.
    if (!Dest.isEmpty())
        FDestPath->setEditText(Dest);
    // Covers a text that was not changed above and so sent no signal.
    FOkBtn->setEnabled(!FDestPath->currentText().trimmed().isEmpty());
}

void TFileCopyDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Focus and selection together let the first key typed replace the whole path.
    FDestPath->setFocus(Qt::OtherFocusReason);
    FDestPath->lineEdit()->selectAll();
}

// Runs for both directions of the box, whether the user or the Copy attributes handler changed it.
void TFileCopyDlg::SetAttrToggled(bool On)
{
    CB_CopyAttr->setChecked(!On);
    // Each time the boxes open they start from the partly checked state, so picks from an earlier
    // opening are dropped.
    if (On)
        FAttrBoxes->SetAll(Qt::PartiallyChecked);
    FAttrBoxes->setVisible(On);
}

void TFileCopyDlg::OkClicked()
{
    const QString text = FDestPath->currentText().trimmed();
    // Holds the same rule as the button's enabled state, before the history is touched.
    if (text.isEmpty())
        return;
    FDestPath->AddToHistory(text);
    // Puts the trimmed text into the box, where FillCommon and SaveState read it later.
    FDestPath->setEditText(text);
    // For files the row is hidden and its mask has no part in the copy, so it is not remembered.
    if (FMaskRow->isVisibleTo(this))
        FCopyMask->AddToHistory(FCopyMask->currentText().trimmed());
    // The histories are already updated here, so a name refused for its length can still be picked
    // from the list and shortened.
    if (DestNameTooLong(text)) {
        // OK to correct it here, Cancel to give up the copy.
        if (platform::showMessage(platform::MessageKind::Error, tr("Destination name is too long"),
                                  platform::MessageButtons::OkCancel) ==
            platform::MessageAnswer::Cancel)
            reject();
        else
            FDestPath->setFocus(Qt::OtherFocusReason);
        // Neither answer accepts: the dialog is closed by reject or stays open for another try.
        return;
    }
    accept();
}

// Fills the fields that directory and file copies share; call it only after the dialog was
// accepted. RenameMask is cleared so that no mask from an earlier use of Params stays, and
// ExecuteForFiles sets a new one later.
void TFileCopyDlg::FillCommon(TCopyParams &Params, bool Move)
{
    Params.RenameMask.clear();
    Params.Dest = ResolveCopyDest(FDestPath->currentText(), FSourceDir, FServerName);
    if (CB_SetAttr->isChecked()) {
        const TAttrBits bits = FAttrBoxes->Read();
        Params.Attributes = bits.Attributes;
        Params.KeepMask = bits.KeepMask;
    } else {
        // With Set attributes off both fields hold -1 in place of bits from the boxes.
        Params.Attributes = -1;
        Params.KeepMask = -1;
    }
    // A clear box becomes asAsk, so leaving it clear does not amount to a no.
    Params.OverwriteExisting = CB_OverwriteExisting->isChecked() ? asYesToAll : asAsk;
    Params.OverwriteReadOnly = CB_OverwriteRO->isChecked() ? asYesToAll : asAsk;
    Params.Move = Move;
    Params.CopyTrustees = CB_CopyTrustees->isChecked();
    Params.CopyProperties = CB_CopyProperties->isChecked();
}

void TFileCopyDlg::PrepareForDir(const TCopyParams &Params, bool Move)
{
    setWindowTitle(Move ? tr("Move directories...") : tr("Copy directories..."));
    // A bare name is a sibling of the directory copied, not a place inside it.
    const qsizetype cut = qMax(Params.Source.lastIndexOf(QLatin1Char('\\')),
                               Params.Source.lastIndexOf(QLatin1Char(':')));
    // The parent of the source. "VOL:A\B" is cut at 5 and gives "VOL:A"; "VOL:A" is cut at the
    // colon, which is kept, and gives "VOL:". With neither separator cut is -1 and the result is
    // empty.
    FSourceDir = Params.Source.left(
        cut >= 0 && Params.Source.at(cut) == QLatin1Char(':') ? cut + 1 : qMax<qsizetype>(cut, 0));
    CB_PreservePaths->setVisible(false);
    Prepare(Params.Source, Params.Dest, Move, true);
}

// On cancel it returns false with Params untouched. Source is not changed here, so it still names
// the directory when the target is worked out.
bool TFileCopyDlg::ExecuteForDir(TCopyParams &Params, bool Move)
{
    PrepareForDir(Params, Move);
    if (exec() != QDialog::Accepted)
        return false;
    FillCommon(Params, Move);
    Params.Mask = CopyMaskOf(FCopyMask->currentText());
    // Starts from the Dest that FillCommon has just resolved. With Contents only ticked the &&
    // stops early and no directory lookup is made.
    Params.Dest = DirCopyTarget(Params.Dest, Params.Source, CB_Contents->isChecked(),
                                !CB_Contents->isChecked() && DirExists(Params.Dest));
    Params.IncludeSubdirs = CB_IncludeSubdirs->isChecked();
    return true;
}

void TFileCopyDlg::PrepareForFiles(const TCopyParams &Params, bool Move, bool Strict)
{
    setWindowTitle(Move ? tr("Move files...") : tr("Copy files..."));
    // Source is the directory that holds the files, so it is taken whole, where PrepareForDir cuts
    // off the last name.
    FSourceDir = Params.Source;
    CB_PreservePaths->setVisible(Strict);
    // A single name is shown as it is; three names read "3 selected files".
    const QString source = Params.Names.size() == 1
                               ? Params.Names.first()
                               : tr("%1 selected files").arg(Params.Names.size());
    Prepare(source, Params.Dest, Move, false);
}

// False means a cancelled dialog or a refused destination. In the second case FillCommon has
// already written to Params, so the caller must not go by them.
bool TFileCopyDlg::ExecuteForFiles(TCopyParams &Params, bool Move, bool Strict)
{
    PrepareForFiles(Params, Move, Strict);
    if (exec() != QDialog::Accepted)
        return false;
    FillCommon(Params, Move);
    // Without Strict the box is hidden and Flatten keeps the caller's value.
    if (Strict)
        Params.Flatten = !CB_PreservePaths->isChecked();
    const TCopyTarget target =
        CheckCopyTarget(Params.Dest, Params.Names.size() > 1 || Strict, DirExists);
    // The dialog has closed by now, so a refused target ends the run instead of leading back to
    // the entry.
    if (!target.Ok) {
        platform::showMessage(platform::MessageKind::Error, target.Error);
        return false;
    }
    // The checked destination takes the place of the resolved one.
    Params.Dest = target.Dest;
    Params.RenameMask = target.RenameMask;
    return true;
}

// The text is kept apart from the history, as a path typed before a cancel may not be in the list.
void TFileCopyDlg::SaveState()
{
    platform::FormState state(CopyDlgSection);
    state.writeList(QStringLiteral("EdDestPath.Items"), Items(*FDestPath));
    state.writeString(QStringLiteral("EdDestPath.Text"), FDestPath->currentText());
    state.writeList(QStringLiteral("EdCopyMask.Items"), Items(*FCopyMask));
    state.writeBool(QStringLiteral("CB_CopyProperties.Checked"), CB_CopyProperties->isChecked());
    state.writeBool(QStringLiteral("CB_CopyTrustees.Checked"), CB_CopyTrustees->isChecked());
    state.writeBool(QStringLiteral("CB_IncludeSubdirs.Checked"), CB_IncludeSubdirs->isChecked());
}

// Both accept and reject end here, so a cancelled dialog keeps its entries as well.
void TFileCopyDlg::done(int Result)
{
    SaveState();
    QDialog::done(Result);
}

} // namespace filemgr

/*
 * Asks about deletes and shows their outcome, in three modal dialogs. TConfirmActionDlg puts a
 * question during a delete and passes the answer out as the dialog's result code; the engine gets
 * it through the factory that InstallDeleteQuestions sets. AskDeleteOptions runs TConfirmDelDlg
 * before a directory delete and fills a TDeleteCtrl from its boxes. ShowDeleteStatus shows the
 * counts from such a TDeleteCtrl afterwards. Only the confirmation keeps settings: its mask list
 * and whether its advanced panel was open.
 */
#include "filemgr/DeleteDialogs.h"

#include "nw/uDir.h"
#include "nw/widgets/ComboBox98.h"
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QShortcut>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>

namespace filemgr {

namespace {

// The constructor of TConfirmDelDlg reads this section and its done() writes it, so both must use
// the same name.
const QString DeleteDlgSection = QStringLiteral("Dialogs\\DeleteDlg");

// The size comes from the style's message box metric, so the picture matches the system's own
// boxes. Parent must not be null: its style is asked, and it owns the label.
QLabel *Picture(QStyle::StandardPixmap Which, QWidget *Parent)
{
    auto *label = new QLabel(Parent);
    const int size = Parent->style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    label->setPixmap(Parent->style()->standardIcon(Which).pixmap(size, size));
    label->setAlignment(Qt::AlignTop);
    return label;
}

// F1 opens the dialog's topic of the console's help.
void HelpOnF1(QDialog *Dialog, int Context)
{
    auto *help = new QShortcut(QKeySequence::HelpContents, Dialog);
    // Context is captured by value, because the lambda runs long after this call has returned.
    QObject::connect(help, &QShortcut::activated, Dialog, [Context] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), Context);
    });
}

// Takes a copy of the label's own font, so that the face and size stay and only the weight
// changes.
QFont Bold(QFont Font)
{
    Font.setBold(true);
    return Font;
}

} // namespace

// --- The question -----------------------------------------------------------------------------

TConfirmActionDlg::TConfirmActionDlg(QWidget *Parent)
    : QDialog(Parent), FMsgLabel(new QLabel(this)), FPathLabel(new QLabel(this)),
      FSaveResultCB(new QCheckBox(tr("A&pply to all"), this)),
      FOkBtn(new QPushButton(tr("&Delete"), this)), FRetryBtn(new QPushButton(tr("Retry"), this)),
      FIgnoreBtn(new QPushButton(tr("&Ignore"), this)),
      FAbortBtn(new QPushButton(tr("&Abort"), this))
{
    setWindowTitle(tr("Confirm"));
    setObjectName(QStringLiteral("ConfirmActionDlg"));
    HelpOnF1(this, HelpContext);
    FMsgLabel->setFont(Bold(FMsgLabel->font()));
    // Long paths wrap instead of widening the dialog, and the text can be selected for copying.
    FPathLabel->setWordWrap(true);
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FSaveResultCB->setToolTip(tr("Perform the same action on another files of this type"));
    // Pairs each button with the answer it gives. The answer is passed to done(), comes back from
    // exec() and is cast to TActionAnswer in Ask, so a new button needs only a row here and a
    // place in the button row.
    const struct
    {
        QPushButton *button;
        TActionAnswer answer;
    } buttons[] = {{FOkBtn, TActionAnswer::Delete},
                   {FRetryBtn, TActionAnswer::Retry},
                   {FIgnoreBtn, TActionAnswer::Ignore},
                   {FAbortBtn, TActionAnswer::Abort}};
    // The answer is copied into the lambda, since the table is gone by the time a button is
    // clicked.
    for (const auto &b : buttons)
        connect(b.button, &QPushButton::clicked, this,
                [this, answer = b.answer] { done(int(answer)); });

    auto *text = new QVBoxLayout;
    text->addWidget(FMsgLabel);
    text->addWidget(FPathLabel);
    text->addSpacing(6);
    text->addWidget(FSaveResultCB);
    auto *top = new QHBoxLayout;
    top->addWidget(Picture(QStyle::SP_MessageBoxQuestion, this));
    top->addLayout(text, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    // Retry stands where Delete stands; only one of them shows.
    for (QPushButton *button : {FOkBtn, FRetryBtn, FIgnoreBtn, FAbortBtn})
        row->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(row);
    setMinimumWidth(420);
}

// The dialog may ask several times: the texts, the visible buttons and the default are set anew
// for each question, while the box keeps its last state. ApplyToAll is written whatever the answer
// was, so the caller decides for which answers it counts.
TActionAnswer TConfirmActionDlg::Ask(const QString &Message, const QString &Path, bool RetryMode,
                                     bool &ApplyToAll)
{
    FMsgLabel->setText(Message);
    FPathLabel->setText(Path);
    // Exactly one of the two is shown, and that one becomes the default, so Enter means Delete in
    // one mode and Retry in the other.
    FOkBtn->setVisible(!RetryMode);
    FRetryBtn->setVisible(RetryMode);
    (RetryMode ? FRetryBtn : FOkBtn)->setDefault(true);
    const int result = exec();
    ApplyToAll = FSaveResultCB->isChecked();
    return TActionAnswer(result);
}

// Escape is caught before QDialog sees it, as the base class would turn it into reject() and so
// into Cancel. Here it only passes over the item asked about.
void TConfirmActionDlg::keyPressEvent(QKeyEvent *Event)
{
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        done(int(TActionAnswer::Ignore));
        return;
    }
    QDialog::keyPressEvent(Event);
}

// Reached when the window is closed by its frame. The base version would end with 0, which Ask
// would read as whichever answer has that value.
void TConfirmActionDlg::reject()
{
    done(int(TActionAnswer::Cancel));
}

// The owner window is worked out when a question object is made, not at installation, so with a
// null Parent it is the window active at that moment. A Parent given here is kept as a bare
// pointer and must outlive the factory's use. The unique_ptr owns the dialog although it also has
// a Qt parent, so it must be released before that parent is destroyed.
void InstallDeleteQuestions(QWidget *Parent)
{
    SetDeleteQuestionsFactory([Parent]() -> std::unique_ptr<IDeleteQuestions> {
        QWidget *owner = Parent ? Parent->window() : QApplication::activeWindow();
        return std::make_unique<TConfirmActionDlg>(owner);
    });
}

// --- The confirmation of a directory delete ------------------------------------------------

TConfirmDelDlg::TConfirmDelDlg(const QByteArray &Path, QWidget *Parent)
    : QDialog(Parent), FAdvanced(new QWidget(this)),
      FAdvancedBtn(new QPushButton(tr("&Advanced options"), this)),
      FFilesOnly(new QCheckBox(tr("Delete files only"), FAdvanced)),
      FDeleteReadOnly(new QCheckBox(tr("Automatic deletion of \"read-only\" files"), FAdvanced)),
      FSkipReadOnly(new QCheckBox(tr("Skip \"read-only\" files"), FAdvanced)),
      FSkipOpened(new QCheckBox(tr("Skip opened files"), FAdvanced)),
      FPurge(new QCheckBox(tr("Immediate purge of deleted files"), FAdvanced)),
      FFileTypes(new nw::TOrvekComboBox(FAdvanced))
{
    setWindowTitle(tr("Confirm"));
    setObjectName(QStringLiteral("ConfirmDelDlg"));
    HelpOnF1(this, HelpContext);
    auto *question = new QLabel(tr("Are you sure you want to delete this directory ?"), this);
    // The path comes as bytes in the OEM character set and is converted for display only.
    auto *path = new QLabel(nw::OemToAnsiStr(Path), this);
    path->setFont(Bold(path->font()));
    path->setWordWrap(true);
    FFilesOnly->setToolTip(tr("Perform only deletion of files leaving directory structure"));
    FFileTypes->setObjectName(QStringLiteral("FileTypesCombo"));
    // The same limit is applied again when the saved list is read below.
    FFileTypes->SetHistoryLen(HistoryLen);
    FFileTypes->setEditable(true);
    FFileTypes->lineEdit()->setMaxLength(255);
    // These masks are just the starting list; a saved one replaces them altogether.
    FFileTypes->addItems({QStringLiteral("*.*"), QStringLiteral("$T*."),
                          QStringLiteral("*.BAK, *.{*, *.~*"),
                          QStringLiteral("read*., read.me, readme.txt")});
    FFileTypes->setEditText(QStringLiteral("*.*"));
    // The mask box is seen only while "Delete files only" is ticked, as FillCtrl uses its text
    // only then.
    FFileTypes->setVisible(false);
    FFileTypes->setMinimumWidth(200);
    connect(FFilesOnly, &QCheckBox::toggled, FFileTypes, &QWidget::setVisible);
    // The two read-only boxes exclude each other.
    connect(FDeleteReadOnly, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            FSkipReadOnly->setChecked(false);
    });
    connect(FSkipReadOnly, &QCheckBox::toggled, this, [this](bool On) {
        if (On)
            FDeleteReadOnly->setChecked(false);
    });
    FAdvancedBtn->setCheckable(true);
    // Connected before the saved state is restored at the end, so that pressing the button there
    // opens the panel too.
    connect(FAdvancedBtn, &QPushButton::toggled, this, [this](bool On) { SetAdvancedShown(On); });

    auto *advanced = new QVBoxLayout(FAdvanced);
    advanced->setContentsMargins(0, 0, 0, 0);
    auto *filesOnly = new QHBoxLayout;
    filesOnly->addWidget(FFilesOnly);
    filesOnly->addWidget(FFileTypes, 1);
    advanced->addLayout(filesOnly);
    for (QCheckBox *box : {FDeleteReadOnly, FSkipReadOnly, FSkipOpened, FPurge})
        advanced->addWidget(box);
    // Needed because restoring a saved "not pressed" changes nothing on the button, sends no
    // signal and so would never hide the panel.
    FAdvanced->setVisible(false);

    auto *text = new QVBoxLayout;
    text->addWidget(question);
    text->addWidget(path);
    auto *top = new QHBoxLayout;
    top->addWidget(Picture(QStyle::SP_MessageBoxWarning, this));
    top->addLayout(text, 1);
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    ok->setToolTip(tr("Start deleting"));
    FDefault = ok;
    auto *cancel = new QPushButton(tr("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(FAdvancedBtn);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(FAdvanced);
    layout->addLayout(row);
    // Ties the window to its layout's size, so that it grows when the panel opens and shrinks
    // again when it closes.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(440);

    const platform::FormState state(DeleteDlgSection);
    const QStringList history = state.readList(QStringLiteral("FileTypesCombo.Items"));
    // Without a saved list the built-in masks stay. Otherwise empty entries are skipped, the count
    // stops at HistoryLen and each entry is cut to 255 characters, the limit of the edit line.
    if (!history.isEmpty()) {
        FFileTypes->clear();
        for (const QString &item : history)
            if (!item.isEmpty() && FFileTypes->count() < HistoryLen)
                FFileTypes->addItem(item.left(255));
        FFileTypes->setEditText(FFileTypes->itemText(0));
    }
    // Only the panel's state comes back; the options in it start unticked at each opening, so none
    // carries over from an earlier delete.
    FAdvancedBtn->setChecked(state.readBool(QStringLiteral("sbt_Advanced.Down"), false));
}

void TConfirmDelDlg::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Set after the base class has handled the showing, so that OK has the focus each time the
    // dialog appears, whatever comes first in the tab order.
    FDefault->setFocus(Qt::OtherFocusReason);
}

bool TConfirmDelDlg::AdvancedShown() const
{
    return FAdvancedBtn->isChecked();
}

// Serves both the button's signal and direct calls. A direct call with a new state makes
// setChecked send toggled, which enters here once more; there the button already has that state,
// sends nothing, and the recursion ends. Closing the panel also unticks "Delete files only", which
// hides the mask box through its own connection.
void TConfirmDelDlg::SetAdvancedShown(bool Shown)
{
    FAdvancedBtn->setChecked(Shown);
    FAdvanced->setVisible(Shown);
    // Options out of sight never apply.
    if (!Shown)
        for (QCheckBox *box : {FFilesOnly, FDeleteReadOnly, FSkipReadOnly, FSkipOpened, FPurge})
            box->setChecked(false);
}

// Starts from a fresh TDeleteCtrl, so nothing the caller had in it survives, counters included.
// With the panel closed the boxes are all unticked, and the result is a plain delete: mask "*.*",
// no option set and no status wanted.
void TConfirmDelDlg::FillCtrl(TDeleteCtrl &Ctrl) const
{
    Ctrl = TDeleteCtrl{};
    Ctrl.Mask = QStringLiteral("*.*");
    Ctrl.DeleteReadOnly = FDeleteReadOnly->isChecked();
    Ctrl.SkipReadOnly = FSkipReadOnly->isChecked();
    Ctrl.SkipInUse = FSkipOpened->isChecked();
    Ctrl.FilesOnly = FFilesOnly->isChecked();
    Ctrl.PurgeImmediately = FPurge->isChecked();
    Ctrl.ShowStatus = AdvancedShown();
    // A mask narrows the delete only when directories stay; otherwise the text in the hidden box
    // is ignored and "*.*" holds.
    if (Ctrl.FilesOnly)
        Ctrl.Mask = FFileTypes->currentText().left(255);
}

// OK and Cancel both end here, so the panel's state and the list are saved either way. The typed
// mask joins the list only on OK with the panel open. A first Cancel therefore stores the built-in
// masks as the list.
void TConfirmDelDlg::done(int Result)
{
    platform::FormState state(DeleteDlgSection);
    if (Result == QDialog::Accepted && AdvancedShown())
        FFileTypes->AddToHistory(FFileTypes->currentText());
    QStringList items;
    for (int i = 0; i < FFileTypes->count(); ++i)
        items.append(FFileTypes->itemText(i));
    // Written after AddToHistory, so that the mask just used is in the saved list.
    state.writeList(QStringLiteral("FileTypesCombo.Items"), items);
    state.writeBool(QStringLiteral("sbt_Advanced.Down"), AdvancedShown());
    QDialog::done(Result);
}

// Ctrl is filled on Cancel too, so only the returned value tells whether to go on. The boxes can
// still be read after exec(), because the dialog lives until the end of this function.
bool AskDeleteOptions(const QByteArray &Path, TDeleteCtrl &Ctrl, QWidget *Parent)
{
    TConfirmDelDlg dialog(Path, Parent);
    const bool ok = dialog.exec() == QDialog::Accepted;
    dialog.FillCtrl(Ctrl);
    return ok;
}

// --- The result --------------------------------------------------------------------------------

TDirDelStatusDlg::TDirDelStatusDlg(const TDeleteCtrl &Ctrl, QWidget *Parent) : QDialog(Parent)
{
    setWindowTitle(tr("Status of operation"));
    setObjectName(QStringLiteral("DirDelStatusDlg"));
    auto *form = new QFormLayout;
    // The numbers are read once, while the dialog is built, so the delete must be over by then.
    // Files and directories are counted apart, each as deleted and left.
    const std::pair<QString, std::int32_t> rows[] = {
        {tr("Deleted directories:"), Ctrl.DeletedDirs},
        {tr("Nonerased directories:"), Ctrl.SkippedDirs},
        {tr("Deleted files:"), Ctrl.DeletedFiles},
        {tr("Skipped files:"), Ctrl.SkippedFiles}};
    for (const auto &[caption, value] : rows) {
        auto *shown = new QLabel(QString::number(value), this);
        shown->setFont(Bold(shown->font()));
        form->addRow(caption, shown);
    }
    auto *ok = new QPushButton(tr("OK"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Blocks until the user closes the dialog. Ctrl.ShowStatus is not looked at here, so whether to
// call this is the caller's decision.
void ShowDeleteStatus(const TDeleteCtrl &Ctrl, QWidget *Parent)
{
    TDirDelStatusDlg dialog(Ctrl, Parent);
    dialog.exec();
}

} // namespace filemgr

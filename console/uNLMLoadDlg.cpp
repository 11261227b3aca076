/*
 * Builds a three-sheet dialog that collects console commands, a module with its parameters, or an
 * NCF file name; it runs nothing itself. A change of sheet goes through CmdPagesChange, which
 * moves the help topic to the dialog and, on the two name sheets, refills the box from the server.
 * The caller learns the choice from Sheet and the text getters. Sheet indexes and TSheet values
 * are used interchangeably, so their order must agree.
 */
#include "console/uNLMLoadDlg.h"

#include "console/ConsoleImages.h"
#include "console/DialogButtons.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtGui/QValidator>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace console {

namespace {

// Qt lets a validator rewrite the text through the reference it passes, which is how letters
// become capitals while they are entered. Everything is accepted, an empty text included, so
// checking the name is left to the reader of it.
class TUpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &Input, int &) const override
    {
        Input = Input.toUpper();
        return Acceptable;
    }
};

nw::TOrvekComboBox *NameBox(QWidget *Parent, const char *Name)
{
    auto *box = new nw::TOrvekComboBox(Parent);
    box->setObjectName(QLatin1String(Name));
    // The box is the validator's parent and deletes it along with itself.
    box->setValidator(new TUpperCaseValidator(box));
    box->setMinimumWidth(260);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QToolButton *BrowseButton(QWidget *Parent, const char *Name)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(QLatin1String(Name));
    button->setText(QStringLiteral("..."));
    button->setIcon(ThemeIcon("document-open", QStyle::SP_DialogOpenButton));
    // The workstation's open dialog sees the workstation's files, not the server's folders.
    button->setEnabled(false);
    // The %1 is left open here; the constructor fills it with the module folder.
    button->setToolTip(QObject::tr("The server's folders cannot be browsed from here: the list "
                                   "offers the files of %1"));
    return button;
}

} // namespace

TNLMLoadDlg::TNLMLoadDlg(nwc::ConnRef Ref, const QString &ModuleDir, const QString &BrowseDir,
                         QWidget *parent)
    : QDialog(parent), FRef(Ref), FModuleDir(ModuleDir), FBrowseDir(BrowseDir),
      FDefaultBrowseDir(BrowseDir)
{
    setObjectName(QStringLiteral("NLMLoadDlg"));
    setWindowTitle(tr("Load/Execute"));

    CmdPages = new QTabWidget(this);
    CmdPages->setObjectName(QStringLiteral("CmdPages"));

    auto *cmd = new QWidget(CmdPages);
    cmd->setObjectName(QStringLiteral("CMDSheet"));
    // Each sheet carries its own topic as a property; CmdPagesChange copies it to the dialog,
    // where ShowHelp reads it.
    cmd->setProperty("HelpContext", CmdHelpContext);
    auto *cmdLayout = new QVBoxLayout(cmd);
    CmdMemo = new QPlainTextEdit(cmd);
    CmdMemo->setObjectName(QStringLiteral("CmdMemo"));
    // Tab moves the focus on, so no tab characters get into the command lines from that key.
    CmdMemo->setTabChangesFocus(true);
    // Lets eventFilter see the memo's keys before the memo does.
    CmdMemo->installEventFilter(this);
    auto *cmdLabel = new QLabel(tr("&Console commands to execute:"), cmd);
    cmdLabel->setBuddy(CmdMemo);
    cmdLayout->addWidget(cmdLabel);
    cmdLayout->addWidget(CmdMemo, 1);
    // The tabs are added in the order of TSheet: CMD is 0, NLM 1, NCF 2. A new sheet must be
    // entered at the same place in both.
    CmdPages->addTab(cmd, tr("CMD"));

    auto *nlm = new QWidget(CmdPages);
    nlm->setObjectName(QStringLiteral("NLMSheet"));
    nlm->setProperty("HelpContext", NlmHelpContext);
    auto *nlmLayout = new QGridLayout(nlm);
    EdNLMName = NameBox(nlm, "EdNLMName");
    BrowseNLMBtn = BrowseButton(nlm, "BrowseNLMBtn");
    BrowseNLMBtn->setToolTip(BrowseNLMBtn->toolTip().arg(ModuleDir));
    EdNLmParams = new QLineEdit(nlm);
    EdNLmParams->setObjectName(QStringLiteral("EdNLmParams"));
    auto *nlmLabel = new QLabel(tr("&Module to load"), nlm);
    nlmLabel->setBuddy(EdNLMName);
    auto *paramsLabel = new QLabel(tr("&Parameters"), nlm);
    paramsLabel->setBuddy(EdNLmParams);
    nlmLayout->addWidget(nlmLabel, 0, 0, 1, 2);
    nlmLayout->addWidget(EdNLMName, 1, 0);
    nlmLayout->addWidget(BrowseNLMBtn, 1, 1);
    nlmLayout->addWidget(paramsLabel, 2, 0, 1, 2);
    nlmLayout->addWidget(EdNLmParams, 3, 0, 1, 2);
    nlmLayout->setRowStretch(4, 1);
    CmdPages->addTab(nlm, tr("NLM"));

    auto *ncf = new QWidget(CmdPages);
    ncf->setObjectName(QStringLiteral("NCFSheet"));
    ncf->setProperty("HelpContext", NcfHelpContext);
    auto *ncfLayout = new QGridLayout(ncf);
    EdNCFName = NameBox(ncf, "EdNCFName");
    BrowseNCFBtn = BrowseButton(ncf, "BrowseNCFBtn");
    BrowseNCFBtn->setToolTip(BrowseNCFBtn->toolTip().arg(ModuleDir));
    auto *ncfLabel = new QLabel(tr("&NCF Name"), ncf);
    ncfLabel->setBuddy(EdNCFName);
    ncfLayout->addWidget(ncfLabel, 0, 0, 1, 2);
    ncfLayout->addWidget(EdNCFName, 1, 0);
    ncfLayout->addWidget(BrowseNCFBtn, 1, 1);
    ncfLayout->setRowStretch(2, 1);
    CmdPages->addTab(ncf, tr("NCF"));

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Connected after the tabs are added: the first addTab makes its page current and emits
    // currentChanged, which would run the handler in a half-built dialog.
    connect(CmdPages, &QTabWidget::currentChanged, this, &TNLMLoadDlg::CmdPagesChange);
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TNLMLoadDlg::ShowHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(CmdPages, 1);
    layout->addWidget(buttons.Box);
    resize(420, 260);
    // The handler has not run yet for the sheet shown first, so its topic is set by hand.
    setProperty("HelpContext", CmdHelpContext);
}

void TNLMLoadDlg::ShowSheet(TSheet Sheet)
{
    // QTabWidget emits currentChanged only when the index really changes. For the sheet already in
    // view the handler is called directly, so its file list is still read again.
    if (CmdPages->currentIndex() == Sheet)
        CmdPagesChange(Sheet);
    else
        CmdPages->setCurrentIndex(Sheet);
    // Comes after the switch because CmdPagesChange gives the focus to the memo only, not to the
    // name boxes.
    switch (Sheet) {
    case shCMD:
        CmdMemo->setFocus();
        break;
    case shNLM:
        EdNLMName->setFocus();
        break;
    case shNCF:
        EdNCFName->setFocus();
        break;
    }
}

TNLMLoadDlg::TSheet TNLMLoadDlg::Sheet() const
{
    return TSheet(CmdPages->currentIndex());
}

// Runs at each change of sheet, so the name lists follow the server's folder as it is at that
// moment. On any failure the box keeps its old list, and a name can still be typed.
void TNLMLoadDlg::CmdPagesChange(int Index)
{
    setProperty("HelpContext", CmdPages->widget(Index)->property("HelpContext"));
    if (Index == shCMD) {
        CmdMemo->setFocus();
        return;
    }
    nw::TOrvekComboBox *box = Index == shNLM ? EdNLMName : EdNCFName;
    const QByteArray mask = Index == shNLM ? "*.NLM" : "*.NCF";
    // The handle is needed for this one listing, so it is opened here from FRef and not kept in
    // the dialog.
    nw::ConnHandleScope handle(FRef);
    if (!handle.IsOpen())
        return;
    QByteArrayList files;
    bool read = false;
    try {
        nw::BeginWaitCursor();
        // The wait cursor is ended on both ways out, here after the listing and in the handler
        // below; otherwise an exception would leave it showing.
        read =
            nw::GetDirFileNames(handle.Handle(), mask, nw::AnsiToOemStr(FModuleDir), false, files);
        nw::EndWaitCursor();
    } catch (...) {
        // A folder that cannot be listed leaves the box's list as it was.
        nw::EndWaitCursor();
        return;
    }
    if (!read)
        return;
    QStringList names;
    // Upper-cased before the sort, because QString compares by character code and would put
    // lower-case names after all capitals. It also matches what the validator makes of typed
    // names.
    for (const QByteArray &file : std::as_const(files))
        names << nw::OemToAnsiStr(file).toUpper();
    std::sort(names.begin(), names.end());
    // Clearing and refilling an editable box changes its edit line, so the typed text is set aside
    // and put back; otherwise returning to the sheet would replace the user's name.
    const QString text = box->currentText();
    box->clear();
    box->addItems(names);
    box->setEditText(text);
}

QStringList TNLMLoadDlg::CommandLines() const
{
    // Blank lines are kept: an empty line between two commands gives three entries, and an empty
    // memo gives one empty string. Callers must expect them.
    return CmdMemo->toPlainText().split(QLatin1Char('\n'));
}

QString TNLMLoadDlg::ModuleName() const
{
    // The validator lets spaces through, so they are cut off here; a box with only spaces gives an
    // empty name.
    return EdNLMName->currentText().trimmed();
}

QString TNLMLoadDlg::ModuleParameters() const
{
    // Unlike the names, parameters keep the case they were typed in, as their field has no
    // validator.
    return EdNLmParams->text().trimmed();
}

QString TNLMLoadDlg::NcfName() const
{
    return EdNCFName->currentText().trimmed();
}

bool TNLMLoadDlg::eventFilter(QObject *Watched, QEvent *Event)
{
    // Esc in the memo cancels the dialog, as everywhere else in it.
    if (Watched == CmdMemo && Event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(Event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(Watched, Event);
}

void TNLMLoadDlg::ShowHelp()
{
    // The topic is read when F1 is pressed, so help follows the sheet in view.
    platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")),
                       property("HelpContext").toInt());
}

} // namespace console

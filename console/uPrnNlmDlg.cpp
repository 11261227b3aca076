/*
 * Prints or previews one of two reports about the page's modules. The constructor takes the
 * selection and the module count from the page once, to decide which choices are open.
 * ChosenReport reads the page again when a button is pressed, so the page must outlive the dialog.
 * The choice is read from storage in the constructor and written back in the destructor.
 */
#include "console/uPrnNlmDlg.h"

#include "console/DialogButtons.h"
#include "console/FNLMPage.h"
#include "console/NlmReport.h"
#include "nw/widgets/ReportPreview.h"
#include "nw/widgets/ReportPrinter.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {
const char *const StateSection = "Print\\NLM";
}

TPrnNlmDlg::TPrnNlmDlg(TNlmListForm &Page, const QString &Server, QWidget *Parent)
    : QDialog(Parent), FPage(Page), FServer(Server)
{
    setObjectName(QStringLiteral("PrnNlmDlg"));
    setWindowTitle(tr("Loaded NLM's"));
    auto *frame = new QGroupBox(tr("Print:"), this);
    const QString selected = Page.SelectedModule();
    rbNLM = new QRadioButton(NlmModuleReportTitle(selected), frame);
    rbNLM->setObjectName(QStringLiteral("rbNLM"));
    rbAllNlms = new QRadioButton(tr("&List of loaded modules"), frame);
    rbAllNlms->setObjectName(QStringLiteral("rbAllNlms"));
    auto *choices = new QVBoxLayout(frame);
    choices->addWidget(rbNLM);
    choices->addWidget(rbAllNlms);

    TDialogButtons buttons = MakeDialogButtons(this, tr("&Print"));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    btnPreview = buttons.Box->addButton(tr("Pre&view"), QDialogButtonBox::ActionRole);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addStretch();
    layout->addWidget(buttons.Box);
    setMinimumWidth(360);

    const platform::FormState state{QString::fromLatin1(StateSection)};
    const bool all = state.readBool(QStringLiteral("rbAllNlms.Checked"), false);
    (all ? rbAllNlms : rbNLM)->setChecked(true);
    // Without a selected module only the list can be printed; without modules nothing.
    if (selected.isEmpty()) {
        // The caption was made from an empty name, so a general one replaces it. Checking the list
        // button also unchecks this one, which overrides the stored choice.
        rbNLM->setText(tr("About module"));
        rbNLM->setEnabled(false);
        rbAllNlms->setChecked(true);
    }
    const bool any = Page.ModuleCount() > 0;
    rbAllNlms->setEnabled(any);
    OKBtn->setEnabled(any);
    btnPreview->setEnabled(any);

    connect(btnPreview, &QPushButton::clicked, this, &TPrnNlmDlg::PreviewClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPrnNlmDlg::PrintClick);
    AddHelpKey(this, HelpContext);
}

// Runs after Cancel as well as after printing, so the choice is kept either way. The radio buttons
// still exist here, since the base class deletes child widgets after this body.
TPrnNlmDlg::~TPrnNlmDlg()
{
    platform::FormState state{QString::fromLatin1(StateSection)};
    state.writeBool(QStringLiteral("rbAllNlms.Checked"), rbAllNlms->isChecked());
    state.writeBool(QStringLiteral("rbNLM.Checked"), rbNLM->isChecked());
}

// When the details of the selected module cannot be had, the report is empty and does not fall
// back to the list; PreviewClick then returns without a message. A disabled rbNLM counts as not
// chosen.
nw::TReport TPrnNlmDlg::ChosenReport() const
{
    if (rbNLM->isChecked() && rbNLM->isEnabled()) {
        TNlmReportDetails details;
        if (NlmReportDetailsOf(FPage, details))
            return MakeNlmModuleReport(details);
        return {};
    }
    return MakeNlmListReport(FServer, NlmReportModulesOf(FPage));
}

void TPrnNlmDlg::PreviewClick()
{
    // The report has to be built before the controls are turned off: ChosenReport would take a
    // disabled rbNLM as not chosen and give the list.
    const nw::TReport report = ChosenReport();
    if (report.IsEmpty())
        return;
    // The preview is modal over the dialog, whose controls rest until it is closed.
    QPointer<nw::TfrmNetScapePreview> preview = new nw::TfrmNetScapePreview(report, this);
    const QList<QWidget *> controls = {rbNLM, rbAllNlms, btnPreview, OKBtn, CancelBtn};
    // The earlier states are kept because some controls may already be off: with no module
    // selected, rbNLM is disabled and must stay so afterwards.
    QList<bool> enabled;
    for (QWidget *control : controls) {
        enabled << control->isEnabled();
        control->setEnabled(false);
    }
    // Events are served here until the preview is destroyed; merely hiding it would not end the
    // loop.
    QEventLoop loop;
    connect(preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    preview->setWindowModality(Qt::ApplicationModal);
    preview->show();
    loop.exec();
    for (qsizetype i = 0; i < controls.size(); ++i)
        controls[i]->setEnabled(enabled[i]);
    btnPreview->setFocus();
}

void TPrnNlmDlg::PrintClick()
{
    switch (nw::PrintReportWithSetup(this, ChosenReport())) {
    case nw::TPrintOutcome::Printed:
        accept();
        break;
    case nw::TPrintOutcome::Failed:
        platform::showMessage(platform::MessageKind::Error, tr("The report could not be printed."));
        break;
    case nw::TPrintOutcome::Empty:
    case nw::TPrintOutcome::Cancelled:
        // The dialog stays for another try.
        break;
    }
}

} // namespace console

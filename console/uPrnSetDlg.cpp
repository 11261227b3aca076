/*
 * Gathers a server's SET parameters and prints or previews them, for one category or for all. Both
 * buttons share FLines: PreparedLines fills it when it is empty, and a change of C_Sections or
 * CBAll empties it, so the next report follows the new choice. AllClick keeps the box's state in
 * step with the check box. PrintSetParameters wraps one run of the dialog.
 */
#include "console/uPrnSetDlg.h"

#include "console/DialogButtons.h"
#include "console/SetReport.h"
#include "nw/widgets/ReportPreview.h"
#include "nw/widgets/ReportPrinter.h"
#include "platform/MessageBox.h"

#include <QtCore/QEventLoop>
#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace console {

namespace {
constexpr int HelpContext = 100064;
}

TPrnSetDlg::TPrnSetDlg(nwc::ConnRef ConnRef, QWidget *Parent) : QDialog(Parent), FConnRef(ConnRef)
{
    setObjectName(QStringLiteral("PrnSetDlg"));
    setWindowTitle(tr("Print server parameters"));
    C_Sections = new QComboBox(this);
    C_Sections->setObjectName(QStringLiteral("C_Sections"));
    C_Sections->setMinimumContentsLength(28);
    C_Sections->addItems(nw::GetSetCategories(ConnRef, true));
    CBAll = new QCheckBox(tr("&All sections"), this);
    CBAll->setObjectName(QStringLiteral("CBAll"));

    auto *form = new QFormLayout;
    form->addRow(tr("P&rint:"), C_Sections);
    form->addRow(QString(), CBAll);

    TDialogButtons buttons = MakeDialogButtons(this, tr("&Print"));
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    btnPreview = buttons.Box->addButton(tr("Pre&view"), QDialogButtonBox::ActionRole);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(buttons.Box);
    setTabOrder(C_Sections, CBAll);
    setTabOrder(CBAll, OKBtn);

    connect(CBAll, &QCheckBox::toggled, this, &TPrnSetDlg::AllClick);
    connect(C_Sections, &QComboBox::currentIndexChanged, this, [this] { FLines.Clear(); });
    connect(btnPreview, &QPushButton::clicked, this, &TPrnSetDlg::PreviewClick);
    connect(OKBtn, &QPushButton::clicked, this, &TPrnSetDlg::PrintClick);
    AddHelpKey(this, HelpContext);
    // A server without categories can only give every section (none).
    if (C_Sections->count() == 0)
        CBAll->setChecked(true);
    // Called directly because a CBAll left unticked has sent no toggled signal, and the box still
    // needs its enabled state.
    AllClick();
}

// The match ignores case but needs the whole name: "memory" finds "MEMORY" but not "MEMORY POOL".
void TPrnSetDlg::SelectCategory(const QString &Category)
{
    const int index = C_Sections->findText(Category, Qt::MatchFixedString);
    if (index >= 0) {
        C_Sections->setCurrentIndex(index);
        CBAll->setChecked(false);
    } else {
        CBAll->setChecked(true);
    }
}

// The box is on only for a single category, and only if there is one: five categories with CBAll
// ticked, or no categories, leave it off. A box switched on without a current entry gets the
// first, so PreparedLines has a name to ask for.
void TPrnSetDlg::AllClick()
{
    FLines.Clear();
    C_Sections->setEnabled(!CBAll->isChecked() && C_Sections->count() > 0);
    if (C_Sections->isEnabled() && C_Sections->currentIndex() < 0)
        C_Sections->setCurrentIndex(0);
}

// A preview followed by a print gathers the lines once. An empty result is not remembered as an
// answer, so the next call asks again. The reference is to FLines itself, whose content goes when
// the choice changes.
const nw::TCmdList &TPrnSetDlg::PreparedLines()
{
    if (FLines.Count() == 0)
        GatherSetReportLines(FConnRef, CBAll->isChecked(), C_Sections->currentText(), FLines);
    return FLines;
}

void TPrnSetDlg::PreviewClick()
{
    const nw::TReport report = MakeSetReport(SetReportTitle(FConnRef), PreparedLines());
    if (report.IsEmpty()) {
        platform::showMessage(platform::MessageKind::Information,
                              tr("The server gave no parameters to print."));
        return;
    }
    // The preview belongs to the dialog and is modal over it (the dialog, modal itself, would
    // take the keyboard back); the dialog waits, its controls off, until it is closed.
    QPointer<nw::TfrmNetScapePreview> preview = new nw::TfrmNetScapePreview(report, this);
    const QList<QWidget *> controls = {C_Sections, CBAll, btnPreview, OKBtn, CancelBtn};
    // Each control gets back its own earlier state. With CBAll ticked, C_Sections was off and has
    // to stay off; switching everything on would open the box beside a ticked CBAll.
    QList<bool> enabled;
    for (QWidget *control : controls) {
        enabled << control->isEnabled();
        control->setEnabled(false);
    }
    // The wait ends with the preview's destroyed signal, not with its hiding.
    QEventLoop loop;
    connect(preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    preview->setWindowModality(Qt::ApplicationModal);
    preview->show();
    loop.exec();
    for (qsizetype i = 0; i < controls.size(); ++i)
        controls[i]->setEnabled(enabled[i]);
    btnPreview->setFocus();
}

void TPrnSetDlg::PrintClick()
{
    const nw::TReport report = MakeSetReport(SetReportTitle(FConnRef), PreparedLines());
    // Only a printed report closes the dialog; the other outcomes leave it open with the gathered
    // lines kept.
    switch (nw::PrintReportWithSetup(this, report)) {
    case nw::TPrintOutcome::Printed:
        accept();
        break;
    case nw::TPrintOutcome::Empty:
        platform::showMessage(platform::MessageKind::Information,
                              tr("The server gave no parameters to print."));
        break;
    case nw::TPrintOutcome::Failed:
        platform::showMessage(platform::MessageKind::Error, tr("The report could not be printed."));
        break;
    case nw::TPrintOutcome::Cancelled:
        // The dialog stays for another try.
        break;
    }
}

void PrintSetParameters(QWidget *Parent, nwc::ConnRef ConnRef, const QString &Category)
{
    TPrnSetDlg dialog(ConnRef, Parent);
    // Without this call the box keeps its first entry. An empty name passed to SelectCategory
    // would normally match nothing and tick CBAll.
    if (!Category.isEmpty())
        dialog.SelectCategory(Category);
    dialog.exec();
}

} // namespace console

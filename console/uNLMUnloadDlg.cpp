/*
 * Asks for one module name in an editable box and hands it to the caller; nothing is unloaded
 * here. Ask puts the preset in the box and runs the dialog, and showEvent then fills the list from
 * the server while keeping that text. UpdateOK ties the OK button to the box and follows changes
 * of the text.
 */
#include "console/uNLMUnloadDlg.h"

#include "console/DialogButtons.h"
#include "nw/uServ.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/WaitCursor.h"

#include <QtGui/QValidator>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace console {

namespace {

// Module names are the server's, in upper case: typed letters become capitals as they come.
class TUpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;
    // Input is changed in place, so the edit field takes over the capitals: "nw1" becomes "NW1".
    // The answer is Acceptable even for an empty text; the OK button, not the validator, holds
    // back an empty name.
    State validate(QString &Input, int &) const override
    {
        Input = Input.toUpper();
        return Acceptable;
    }
};

} // namespace

TNLMUnloadDlg::TNLMUnloadDlg(nwc::ConnRef Ref, QWidget *parent) : QDialog(parent), FRef(Ref)
{
    setObjectName(QStringLiteral("NLMUnloadDlg"));
    setWindowTitle(tr("Unload NLM"));
    setProperty("HelpContext", HelpContext);

    NLMCombo = new nw::TOrvekComboBox(this);
    NLMCombo->setObjectName(QStringLiteral("NLMCombo"));
    NLMCombo->setValidator(new TUpperCaseValidator(NLMCombo));
    NLMCombo->setMinimumWidth(240);
    NLMCombo->setMaxVisibleItems(16);
    auto *label = new QLabel(tr("&Module to unload:"), this);
    label->setBuddy(NLMCombo);

    const TDialogButtons buttons = MakeDialogButtons(this);
    OKBtn = buttons.OK;
    CancelBtn = buttons.Cancel;
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(NLMCombo, &QComboBox::editTextChanged, this, [this] { UpdateOK(); });
    AddHelpKey(this, HelpContext);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(NLMCombo);
    layout->addSpacing(8);
    layout->addWidget(buttons.Box);
    UpdateOK();
}

QString TNLMUnloadDlg::ModuleName() const
{
    return NLMCombo->currentText().trimmed();
}

void TNLMUnloadDlg::SetModuleName(const QString &Name)
{
    NLMCombo->setEditText(Name.toUpper());
    UpdateOK();
}

void TNLMUnloadDlg::UpdateOK()
{
    OKBtn->setEnabled(!NLMCombo->currentText().isEmpty());
}

// The list is read at each show, not when the dialog is built. The text is taken before clear()
// and put back after addItems(), since both can change what the box shows and the preset would be
// lost. If no names come back, the list is empty and a name can still be typed.
void TNLMUnloadDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const QString text = NLMCombo->currentText();
    QList<QPair<QByteArray, std::uint32_t>> loaded;
    {
        nw::BeginWaitCursor();
        nw::GetLoadedModuleNames(FRef, loaded);
        nw::EndWaitCursor();
    }
    QStringList names;
    for (const auto &entry : std::as_const(loaded))
        names << QString::fromLatin1(entry.first);
    std::sort(names.begin(), names.end());
    NLMCombo->clear();
    NLMCombo->addItems(names);
    NLMCombo->setEditText(text);
    NLMCombo->setFocus();
    UpdateOK();
}

// A text of spaces alone trims to an empty name and gives nullopt, as Cancel does.
std::optional<QString> TNLMUnloadDlg::Ask(nwc::ConnRef Ref, const QString &Preset, QWidget *parent)
{
    TNLMUnloadDlg dialog(Ref, parent);
    dialog.SetModuleName(Preset);
    if (dialog.exec() != QDialog::Accepted || dialog.ModuleName().isEmpty())
        return std::nullopt;
    return dialog.ModuleName();
}

} // namespace console

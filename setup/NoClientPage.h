#pragma once
// The page of the before-install wizard that says the network client is missing. It tests for
// the client itself and skips when the client is present, so that on a workstation with the
// client the user never sees it; shown, it offers nothing but Abort, which ends the setup as a
// user abort without a question.

#include "setup/Wizard.h"

class QLabel;

namespace setup {

class TNoClientFound : public TBaseInstallForm
{
public:
    explicit TNoClientFound(QWidget *owner);

    // The client is tested every time the wizard asks (each step that passes the page).
    bool SkipPage() override;
    void PrepareShow() override;
    // Escape, like Abort, ends the setup at once: the page has nothing to go back to.
    void CancelWizard() override;

    QLabel *ThemeBitmap;
    TTranslateLabel *TranslateLabel2;
    TTranslateLabel *TranslateLabel1;
    TTranslateBitBtn *AbortBtn;
};

// Registers the page with the before-install wizard; the setup program calls it right after
// registering the language page, so that the page comes after that one and before the welcome.
void RegisterNoClientPage();

} // namespace setup

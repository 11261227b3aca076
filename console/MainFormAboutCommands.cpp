// The main window's Help menu commands beside the help itself: "Tip of the day..." and
// "About...", and the tips of the day shown once the splash has gone when the option ShowTips
// is on.

#include "console/AboutRules.h"
#include "console/MainController.h"
#include "console/main.h"
#include "console/uAbout.h"
#include "console/uSetings.h"
#include "console/uTotd.h"
#include "platform/MessageBox.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>

namespace console {

void TMainForm::BuildAboutCommands(QMenu *Help)
{
    Help->addSeparator();
    mm_Tips = new QAction(tr("&Tip of the Day..."), this);
    mm_Tips->setObjectName(QStringLiteral("mm_Tips"));
    mm_Tips->setStatusTip(tr("Show a usage hint"));
    mm_Tips->setIcon(QIcon::fromTheme(QStringLiteral("help-hint")));
    connect(mm_Tips, &QAction::triggered, this, &TMainForm::TipsClick);
    Help->addAction(mm_Tips);
    mm_About = new QAction(tr("Nodewarden - &Information..."), this);
    mm_About->setObjectName(QStringLiteral("mm_About"));
    mm_About->setStatusTip(tr("The program's version, web page and support address"));
    mm_About->setIcon(QIcon::fromTheme(QStringLiteral("help-about"),
                                       style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    mm_About->setMenuRole(QAction::AboutRole);
    connect(mm_About, &QAction::triggered, this, &TMainForm::AboutClick);
    Help->addAction(mm_About);
}

void TMainForm::AboutClick()
{
    TAboutBox box(ProgramVersionText(), nullptr, this);
    box.exec();
}

void TMainForm::TipsClick()
{
    TOptions options = FSettings ? FSettings->Options() : TOptions::Load();
    QPointer<TfTipOfTheDay> dialog = new TfTipOfTheDay(this);
    dialog->cbShowTipsOnStartup->setChecked(options.ShowTips);
    dialog->exec();
    // The window may have gone while the dialog was up (the program asked to end).
    if (!dialog)
        return;
    const bool show = dialog->cbShowTipsOnStartup->isChecked();
    delete dialog.data();
    if (show == options.ShowTips)
        return;
    // Saved at once, so that the choice holds even when the program does not end well.
    options = TOptions::Load();
    options.ShowTips = show;
    if (!options.Save()) {
        platform::showMessage(platform::MessageKind::Error,
                              tr("The choice to show tips at start could not be saved."),
                              platform::MessageButtons::Ok);
        return;
    }
    if (FSettings)
        FSettings->RestoreOptions();
}

void TMainForm::ShowTipsAtStart()
{
    if (!FTipsAtStart)
        return;
    FTipsAtStart = false;
    const TOptions options = FSettings ? FSettings->Options() : TOptions::Load();
    if (!options.ShowTips)
        return;
    // From the message loop, after whatever the start itself opened.
    QTimer::singleShot(0, this, [this] {
        if (!FController->Destroying() && isVisible())
            TipsClick();
    });
}

} // namespace console

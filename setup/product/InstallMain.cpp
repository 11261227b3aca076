// The setup program install: the suite's install script on a hidden main window, run by the
// engine from its command line, with the wizard's pages: language, client check, welcome,
// licence, readme, destination, program folder, then the copy window and the closing page.
// "-b" builds the distribution into the folder BUILD.INF beside the program names;
// "-e<file> -s<folder> -c" is how the self-extracting file's loader starts it; without switches
// it installs from files.1 beside it. The exit code is 0 when the run ended without a failure,
// 1 when a failure was shown or the user cancelled, 2 when the script could not be built.
#include "platform/Memory.h"
#include "setup/InstallHost.h"
#include "setup/NoClientPage.h"
#include "setup/pages/WizardPages.h"
#include "setup/product/ProductScript.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <exception>

namespace {

using namespace setup;

// Boxes wait for a user; a platform without a screen (a test, a build) has none.
bool CanShowBoxes()
{
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

// The host window the engine starts from: never seen (the script hides it), its first showing
// stands for the activation that starts the run.
class TMainForm : public QWidget
{
public:
    std::function<void()> OnActivate;

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
        if (!FShown) {
            FShown = true;
            // After the window has settled, as an activation would come.
            QTimer::singleShot(0, this, [this] {
                if (OnActivate)
                    OnActivate();
            });
        }
    }

private:
    bool FShown = false;
};

class TWidgetInstallHost : public TCoreInstallHost
{
public:
    explicit TWidgetInstallHost(TMainForm *form) : FForm(form) {}

    bool Terminated = false;
    bool Failed = false;

    void SetBusy(bool busy) override
    {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    void ProcessMessages() override { QCoreApplication::processEvents(); }
    void Terminate() override
    {
        Terminated = true;
        // The engine's end is final: exit() ends the loop at once, where quit() asks every
        // window to close first and is dropped when one refuses (the copy window does while a
        // failed download's run ends).
        QCoreApplication::exit(0);
    }
    void ShowException(const QString &message) override
    {
        Failed = true;
        std::fprintf(stderr, "install: %s\n", qPrintable(message));
        if (CanShowBoxes())
            QMessageBox::critical(FForm, QStringLiteral("Setup"), message);
    }
    void ShowMessage(const QString &text) override
    {
        std::fprintf(stderr, "install: %s\n", qPrintable(text));
        if (CanShowBoxes())
            QMessageBox::information(FForm, QStringLiteral("Setup"), text);
    }
    bool HasHostForm() const override { return FForm; }
    void MaximizeHostForm() override
    {
        if (FForm)
            FForm->showMaximized();
    }
    void MoveHostFormOffScreen() override
    {
        if (FForm)
            FForm->move(-2 * FForm->width(), -2 * FForm->height());
    }
    std::function<void()> SwapActivateHandler(std::function<void()> handler) override
    {
        return std::exchange(FForm->OnActivate, std::move(handler));
    }

private:
    QPointer<TMainForm> FForm;
};

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TMainForm form;
    form.setWindowTitle(QStringLiteral("Main"));
    form.setWindowFlag(Qt::FramelessWindowHint);
    form.resize(358, 359);
    // The pages in the program's order; the client page right after the language page.
    RegisterWizardPages();
    RegisterNoClientPage();
    TWidgetInstallHost host(&form);
    IInstallHost *const previous = SetInstallHost(&host);
    int code = 0;
    {
        std::unique_ptr<product::TProductScript> script;
        try {
            script = std::make_unique<product::TProductScript>();
            script->MainInstall->Loaded();
        } catch (const std::exception &e) {
            host.ShowException(QString::fromUtf8(e.what()));
            code = 2;
        }
        if (code == 0 && !host.Terminated) {
            form.show();
            code = QApplication::exec();
        }
        // A run the user cancelled installed nothing: no success.
        if (code == 0 && (host.Failed || (script && script->MainInstall->Aborted())))
            code = 1;
    }
    SetInstallHost(previous);
    return code;
}

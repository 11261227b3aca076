#pragma once
// The remote console's about box: the program's name and version, where to read about it and
// get upgrades, and where to ask for help. Its two addresses are links that close the box and
// hand the address to the desktop (the browser, the mail program). Main thread.

#include <QtWidgets/QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace nw {
class TExecLauncher;
class TNetGradient;
} // namespace nw

namespace rconsole {

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    static const char *const WebAddress;
    static const char *const MailAddress;
    static const char *const MailSubject;

    // Launcher opens the addresses; tests hand in their own.
    explicit TAboutBox(std::shared_ptr<nw::TExecLauncher> Launcher, QWidget *Parent = nullptr);
    ~TAboutBox() override;

    // What a click on an address hands to the desktop.
    static QString WebTarget();
    static QString MailTarget();

    QLabel &VersionLabel() const { return *FVersion; }
    QLabel &WebLabel() const { return *FWeb; }
    QLabel &MailLabel() const { return *FMail; }
    QPushButton &CloseButton() const { return *FClose; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    QLabel *MakeLink(const QString &Text, const QString &Hint, const QString &Target);
    void Follow(const QString &Target);

    std::shared_ptr<nw::TExecLauncher> FLauncher;
    nw::TNetGradient *FCaption;
    QLabel *FVersion;
    QLabel *FWeb;
    QLabel *FMail;
    QPushButton *FClose;
};

} // namespace rconsole

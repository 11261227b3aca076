#pragma once
// The console's about box: the product's name, the version the build gave the program, one
// copyright line, the logo, where to read about the program and get upgrades, and where to ask
// for help. The two addresses are links that close the box and then hand the address to the
// desktop (the browser, the mail program). A double click on the logo rolls the credits over
// the name and version; the roll hides itself when it has run through. Main thread.

#include <QtCore/QStringList>
#include <QtCore/QTimer>
#include <QtWidgets/QDialog>
#include <memory>

class QLabel;
class QPushButton;

namespace nw {
class TExecLauncher;
class TNetGradient;
} // namespace nw

namespace console {

// The credits, rolled upwards one pixel per step (a step every 35 ms while it plays).
class TCreditsRoll : public QWidget
{
    Q_OBJECT
public:
    static constexpr int StepInterval = 35;

    explicit TCreditsRoll(QWidget *Parent = nullptr);

    static QStringList Lines();
    void Play();
    bool Playing() const { return FTimer.isActive(); }
    // One step of the roll; false once the last line has left the top.
    bool Step();
    int Offset() const { return FOffset; }

Q_SIGNALS:
    void Finished();

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int RollHeight() const;

    QStringList FLines;
    QTimer FTimer;
    int FOffset = 0;
};

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    static const char *const WebAddress;
    static const char *const MailAddress;
    static const char *const MailSubject;

    // Version is the text shown as the program's version (empty: none is shown); Launcher
    // opens the addresses (none: the desktop's).
    explicit TAboutBox(const QString &Version,
                       std::shared_ptr<nw::TExecLauncher> Launcher = nullptr,
                       QWidget *Parent = nullptr);
    ~TAboutBox() override;

    // What a click on an address hands to the desktop.
    static QString WebTarget();
    static QString MailTarget();

    // Shows the credits over the name and version and starts them rolling.
    void ShowCredits();

    QLabel *ProductName;
    QLabel *Version;
    QLabel *Copyright;
    QLabel *Image1;
    QLabel *WebLabel;
    QLabel *MailLabel;
    QPushButton *OKButton;
    TCreditsRoll *SecretPanel1;

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QLabel *MakeLink(const QString &Text, const QString &Hint, const QString &Target);
    void Follow(const QString &Target);

    std::shared_ptr<nw::TExecLauncher> FLauncher;
    nw::TNetGradient *FCaption;
};

} // namespace console

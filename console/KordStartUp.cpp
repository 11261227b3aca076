#include "console/KordStartUp.h"

#include "console/SplashFm.h"
#include "console/main.h"
#include "console/uSetings.h"
#include "nw/UConn.h"
#include "nw/rpRequester.h"
#include "nw/uNWError.h"
#include "platform/MessageBox.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <cstdio>

namespace console {

void SetUpKordApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("kord"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.0"));
    // Not the application's display name: the window system would append that to every
    // caption.
    platform::setMessageCaption(
        QCoreApplication::translate("console::TMainForm", "Orvek Nodewarden"));
    // The look does not follow the desktop: the suite's style and icon theme are its own.
    QApplication::setStyle(QStringLiteral("Fusion"));
    QIcon::setThemeName(QStringLiteral("breeze"));
}

bool HasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void ShowFatalMessage(const QString &Text)
{
    QString line = Text;
    line.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QByteArray bytes =
        (QCoreApplication::applicationName() + QStringLiteral(": ") + line + QLatin1Char('\n'))
            .toLocal8Bit();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
    // A modal box that nobody can see would keep the program from ending.
    if (HasDisplay())
        platform::showMessage(platform::MessageKind::Error, Text, platform::MessageButtons::Ok);
}

QString FatalText(std::exception_ptr Error)
{
    try {
        std::rethrow_exception(Error);
    } catch (const nw::Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QCoreApplication::translate("console::TMainForm", "Unknown error");
}

TKordStartUp::TKordStartUp(const QStringList &Arguments)
{
    auto *splash = new TSplash;
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    // The client's login dialog must not come up behind the splash.
    nw::SetSplashHider([] { TSplash::HideCurrent(); });
    try {
        // The options dialog lives for the whole run; it starts with the stored options.
        FSettings = std::make_unique<TSettingsDlg>();
        FForm = std::make_unique<TMainForm>(FSettings.get());
        TMainForm *form = FForm.get();
        nw::SetBusyReceiver(form, [form](bool Busy) { form->Controller().Busy(Busy); });
        if (Arguments.size() > 1)
            FForm->SetStartServer(Arguments.at(1));
        // The program, unlike a window made alone, greets with the tips of the day.
        FForm->SetTipsAtStart(true);
        FForm->show();
    } catch (...) {
        TearDown();
        throw;
    }
}

TKordStartUp::~TKordStartUp()
{
    TearDown();
}

void TKordStartUp::TearDown()
{
    nw::SetBusyNotifier({});
    FForm.reset();
    FSettings.reset();
    nw::SetSplashHider({});
    delete TSplash::Current();
}

} // namespace console

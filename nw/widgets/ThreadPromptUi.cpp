#include "nw/widgets/ThreadPromptUi.h"

#include "platform/MessageBox.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMessageBox>

namespace nw {
namespace {

QWidget *MainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (qobject_cast<QMainWindow *>(window) && window->isVisible())
            return window;
    }
    return QApplication::activeWindow();
}

} // namespace

TThreadWaitAnswer AskThreadWait(QWidget *parent)
{
    // The text keeps the CR it has always had; on this platform a line break shows it.
    const QString text =
        QCoreApplication::translate("ThreadPromptUi",
                                    "Application is waiting for the thread.\rYou may wait "
                                    "another 20 sec. or abort the application")
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Warning, platform::messageCaption(), text,
                    QMessageBox::Abort | QMessageBox::Retry, parent);
    box.setDefaultButton(QMessageBox::Retry);
    // Closing the box must not end the program: only a deliberate Abort does.
    box.setEscapeButton(QMessageBox::Retry);
    return box.exec() == QMessageBox::Abort ? TThreadWaitAnswer::Abort : TThreadWaitAnswer::Retry;
}

std::function<void()> DisableMainWindow()
{
    QWidget *window = MainWindow();
    if (!window || !window->isEnabled())
        return {};
    // Disabling the window takes the keyboard from the control that had it; it gets it back.
    QWidget *focus = QApplication::focusWidget();
    window->setEnabled(false);
    return [guarded = QPointer<QWidget>(window),
            focused = QPointer<QWidget>(focus && window->isAncestorOf(focus) ? focus : nullptr)] {
        if (!guarded)
            return;
        guarded->setEnabled(true);
        if (focused && !QApplication::focusWidget() && focused->isVisible() && focused->isEnabled())
            focused->setFocus(Qt::OtherFocusReason);
    };
}

TDirWalkAnswer AskDirWalkError(const QString &Message, QWidget *parent)
{
    QString text = Message;
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QMessageBox box(QMessageBox::Critical, platform::messageCaption(), text,
                    QMessageBox::Ok | QMessageBox::Abort, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // A box closed without a choice must not let the walk go on over failures nobody read.
    box.setEscapeButton(QMessageBox::Abort);
    return box.exec() == QMessageBox::Ok ? TDirWalkAnswer::OK : TDirWalkAnswer::Abort;
}

void InstallThreadPromptUi()
{
    SetThreadWaitPrompt([] { return AskThreadWait(); });
    SetMainWindowDisabler([] { return DisableMainWindow(); });
    SetDirWalkErrorPrompt([](const QString &message) { return AskDirWalkError(message); });
}

} // namespace nw

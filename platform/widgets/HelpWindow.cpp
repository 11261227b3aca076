#include "platform/widgets/HelpWindow.h"

#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

namespace platform {

HelpWindow::HelpWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_heading(new QLabel(this)), m_text(new QTextBrowser(this))
{
    setWindowTitle(tr("Help"));
    auto *layout = new QVBoxLayout(this);
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    layout->addWidget(m_heading);
    layout->addWidget(m_text, 1);
    m_text->setOpenExternalLinks(false);
    resize(520, 420);
}

void HelpWindow::showTopic(const QString &helpFile, int context)
{
    m_helpFile = helpFile;
    m_context = context;
    QString file = helpFile;
    file.replace(QLatin1Char('\\'), QLatin1Char('/'));
    m_heading->setText(tr("%1, topic %2").arg(QFileInfo(file).fileName()).arg(context));
    const QString page =
        programFile(QStringLiteral("help\\%1.html").arg(context));
    QFile topic(page);
    if (topic.open(QIODevice::ReadOnly))
        m_text->setHtml(QString::fromUtf8(topic.readAll()));
    else
        m_text->setPlainText(tr("There is no help on this topic yet."));
}

void installHelpWindow()
{
    static QPointer<HelpWindow> window;
    setHelpHandler([](const QString &helpFile, int context) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        auto show = [helpFile, context] {
            if (!window)
                window = new HelpWindow;
            window->setAttribute(Qt::WA_DeleteOnClose, false);
            window->showTopic(helpFile, context);
            window->show();
            window->raise();
            window->activateWindow();
        };
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    });
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete window; });
}

} // namespace platform

/*
 * Shows the pages of a help book in a single window that is made at the first request and reused
 * after that. A request reaches the handler set by installHelpWindow, moves to the application's
 * thread if it came from another, and there finds the asking window, places the help window over
 * it, loads the page and shows it. Page changes, whether from a request, a link or the history
 * buttons, come back through the text browser's signals, which update the title and the buttons.
 */
#include "platform/widgets/HelpWindow.h"

#include "platform/Help.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace platform {

namespace {

// Becomes null by itself when the window is destroyed, also when its parent takes it along; the
// next request then builds a new one.
QPointer<HelpWindow> gWindow;

// Falls back to the style's own icon where the icon theme has none of that name.
QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    return icon.isNull() ? style->standardIcon(fallback) : icon;
}

QToolButton *NavigationButton(QWidget *parent, const QString &text, const QIcon &icon)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// The window help is asked for: the modal dialog that has the input, else the active window,
// else the program's main window.
QWidget *AskingWindow(const QWidget *help)
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *active = QApplication::activeWindow();
    if (active && active != help)
        return active;
    // Reached when no window is active or when help itself is, as when it is asked for from inside
    // the help window.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != help && widget->isVisible() && qobject_cast<QMainWindow *>(widget))
            return widget;
    return nullptr;
}

// A window belongs to the window it is shown over: a modal dialog then lets it take input, as
// it does its own children, and it never outlives the program's windows. Reparenting hides a
// window, so one that was open keeps its place.
void PlaceOver(HelpWindow &window, QWidget *asker)
{
    // A window cannot become a child of itself or of its own descendant, so in those cases, and
    // with no asker, the present parent stays.
    if (!asker || asker == &window || window.isAncestorOf(asker))
        asker = window.parentWidget();
    const bool open = window.isVisible();
    if (window.parentWidget() != asker) {
        const QRect geometry = window.geometry();
        // The flag has to be given again here: without Qt::Window the help would become an
        // embedded part of the asker.
        window.setParent(asker, Qt::Window);
        if (open)
            window.setGeometry(geometry);
    }
    if (open || !asker)
        return;
    // To the right of the asking window, as far as the screen allows, so that as little of it
    // as possible is covered; level with its top.
    const QRect asking = asker->frameGeometry();
    QRect frame = window.frameGeometry();
    frame.moveTopLeft(QPoint(asking.right() + 1, asking.top()));
    if (const QScreen *screen = asker->screen()) {
        // Right and bottom are limited first, left and top last, so a window larger than the
        // screen still shows its top left corner. For example, with a screen ending at 1919 and an
        // asker ending at 1599, a frame 560 wide would span 1600 to 2159; it is moved to 1360 to
        // 1919 and covers 240 pixels of the asker.
        const QRect room = screen->availableGeometry();
        frame.moveRight(qMin(frame.right(), room.right()));
        frame.moveBottom(qMin(frame.bottom(), room.bottom()));
        frame.moveLeft(qMax(frame.left(), room.left()));
        frame.moveTop(qMax(frame.top(), room.top()));
    }
    window.move(frame.topLeft());
}

} // namespace

HelpWindow::HelpWindow(const QString &book, QWidget *parent)
    : QWidget(parent, Qt::Window), m_book(book), m_text(new QTextBrowser(this))
{
    // Help is never what keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(tr("Help"));

    m_contents = NavigationButton(this, tr("&Contents"),
                                  ThemeIcon("go-home", QStyle::SP_DirHomeIcon, style()));
    m_back = NavigationButton(this, tr("&Back"),
                              ThemeIcon("go-previous", QStyle::SP_ArrowBack, style()));
    m_forward = NavigationButton(this, tr("&Forward"),
                                 ThemeIcon("go-next", QStyle::SP_ArrowForward, style()));
    m_contents->setObjectName(QStringLiteral("ContentsButton"));
    m_back->setObjectName(QStringLiteral("BackButton"));
    m_forward->setObjectName(QStringLiteral("ForwardButton"));
    // There is no history yet; the browser's availability signals connected below switch the two
    // buttons from here on.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_contents, &QToolButton::clicked, this, &HelpWindow::showContents);
    connect(m_back, &QToolButton::clicked, m_text, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_text, &QTextBrowser::forward);
    connect(m_text, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_text, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_text, &QTextBrowser::sourceChanged, this, &HelpWindow::pageChanged);

    m_text->setObjectName(QStringLiteral("HelpText"));
    m_text->setOpenLinks(true);
    // Links are followed inside the browser and not handed to the desktop's web browser.
    m_text->setOpenExternalLinks(false);
    m_text->document()->setDocumentMargin(10);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    layout->addLayout(buttons);
    layout->addWidget(m_text, 1);
    resize(560, 480);
}

QUrl HelpWindow::pageUrl(const QString &file) const
{
    // A resource path needs the qrc scheme to work as a URL: ":/help" and "12.html" give
    // "qrc:/help/12.html". Other books are plain folders on disk.
    const QString path = m_book + QLatin1Char('/') + file;
    if (path.startsWith(QLatin1Char(':')))
        return QUrl(QStringLiteral("qrc") + path);
    return QUrl::fromLocalFile(path);
}

bool HelpWindow::hasTopic(int context) const
{
    return QFileInfo::exists(m_book + QStringLiteral("/%1.html").arg(context));
}

void HelpWindow::showTopic(int context)
{
    if (!hasTopic(context)) {
        showContents();
        return;
    }
    m_text->setSource(pageUrl(QStringLiteral("%1.html").arg(context)));
}

void HelpWindow::showContents()
{
    m_text->setSource(pageUrl(QStringLiteral("index.html")));
}

QString HelpWindow::pageTitle() const
{
    return m_text->documentTitle();
}

QString HelpWindow::pageText() const
{
    return m_text->toPlainText();
}

QUrl HelpWindow::page() const
{
    return m_text->source();
}

void HelpWindow::pageChanged()
{
    const QString title = pageTitle();
    // A page titled "Printing" gives "Printing - Help"; one without a title gives just "Help".
    setWindowTitle(title.isEmpty() ? tr("Help") : tr("%1 - Help").arg(title));
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Closing only hides the window, so its browsing history is still there at the next
        // request.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

HelpHandler installHelpWindow(const QString &book)
{
    // The handler may be installed several times, for instance with another book, but the cleanup
    // is connected once. The application object has to exist by the first call, since the
    // connection is not tried again.
    static bool connected = false;
    if (!connected) {
        connected = true;
        // Widgets must be gone before the application object is, and a window without a parent has
        // nobody else to delete it. Deleting a null pointer does nothing.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete gWindow; });
    }
    return setHelpHandler([book](const QString &, int context) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        auto show = [book, context] {
            // The book is fixed when a window is built, so another book needs a new window; the
            // delete clears gWindow, and the next check then creates it.
            if (gWindow && gWindow->book() != book)
                delete gWindow;
            if (!gWindow)
                gWindow = new HelpWindow(book);
            // Comes before show, because a window that is already visible is no longer moved
            // beside the asker.
            PlaceOver(*gWindow, AskingWindow(gWindow));
            gWindow->showTopic(context);
            gWindow->show();
            gWindow->raise();
            gWindow->activateWindow();
        };
        // Widgets may be touched only in the application's thread. From another thread the request
        // is queued with its own copies of book and context, and the caller goes on before the
        // page appears.
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
    });
}

// Null until the first request and again once the window is destroyed.
HelpWindow *helpWindow()
{
    return gWindow;
}

} // namespace platform

#pragma once
// The window that shows the program's help: short pages of our own, one per help context, and
// a contents page, kept together in one folder (the program's "book", compiled in as Qt
// resources). A context without a page of its own shows the contents. One window for the whole
// program; it opens over the window that asked, stays usable while that window is a modal
// dialog, and goes with the program. Main thread.

#include "platform/Help.h"

#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

class QTextBrowser;
class QToolButton;

namespace platform {

// The program's pages: <book>/index.html is the contents, <book>/<context>.html a context's page.
inline constexpr const char *DefaultHelpBook = ":/help";

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(const QString &book = QString::fromLatin1(DefaultHelpBook),
                        QWidget *parent = nullptr);

    // The context's page, or the contents when the book has none for it.
    void showTopic(int context);
    void showContents();

    // The page shown: its title and its text as the reader sees it.
    QString pageTitle() const;
    QString pageText() const;
    QUrl page() const;
    // Whether the book holds a page of its own for context.
    bool hasTopic(int context) const;

    QString book() const { return m_book; }
    QToolButton *contentsButton() const { return m_contents; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QUrl pageUrl(const QString &file) const;
    void pageChanged();

    QString m_book;
    QTextBrowser *m_text;
    QToolButton *m_contents;
    QToolButton *m_back;
    QToolButton *m_forward;
};

// Installs the window behind platform::showHelp, reading its pages from book; answers the
// handler it replaces.
HelpHandler installHelpWindow(const QString &book = QString::fromLatin1(DefaultHelpBook));
// The window while it is open, else nullptr.
HelpWindow *helpWindow();

} // namespace platform

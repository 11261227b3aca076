#pragma once
// The window that shows a help topic: the topic's page from the help folder beside the
// program (help/<context>.html), or a plain note that the topic is not there. One window for
// the whole program, raised on each request. Main thread.

#include <QtWidgets/QWidget>

class QLabel;
class QTextBrowser;

namespace platform {

class HelpWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    void showTopic(const QString &helpFile, int context);
    int context() const { return m_context; }
    QString helpFile() const { return m_helpFile; }

private:
    QLabel *m_heading;
    QTextBrowser *m_text;
    QString m_helpFile;
    int m_context = 0;
};

// Installs the window behind platform::showHelp; the window lives until the application ends.
void installHelpWindow();

} // namespace platform

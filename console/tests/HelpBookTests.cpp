// The console's help pages as a reader meets them: every help context the console asks for
// leads to a page with its own title or to the contents, no page speaks of help files or
// context numbers, and every link leads somewhere.

#include "console/FInfoPage.h"
#include "console/MainController.h"
#include "console/uCompareDlg.h"
#include "console/uDateTimeDlg.h"
#include "console/uInstallNLMForm.h"
#include "console/uSendMsgBox.h"
#include "console/uSendMsgDlg.h"
#include "console/uSetings.h"
#include "platform/widgets/HelpWindow.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

namespace {

const QString Book = QString::fromLatin1(platform::DefaultHelpBook);

// A page that can't be opened gives an empty string, the same as an empty page. The link test
// relies on this to notice a missing target.
QString PageSource(const QString &File)
{
    QFile page(Book + QLatin1Char('/') + File);
    return page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
}

// Lists bare file names from the book's own directory, without descending into subdirectories, so
// they compare directly with link targets. They are sorted because the directory iterator promises
// no order.
QStringList Pages()
{
    QStringList pages;
    for (QDirIterator it(Book, {QStringLiteral("*.html")}); it.hasNext();)
        pages.append(QFileInfo(it.next()).fileName());
    pages.sort();
    return pages;
}

TEST(HelpBook, EveryContextTheConsoleAsksForHasItsPageOrTheContents)
{
    // The find and replace dialogs' contexts are theirs (62350, 62351); the console opens them.
    const std::pair<int, const char *> cases[] = {
        {0, "Nodewarden Help"},
        {console::TSettingsDlg::HelpContext, "Options"},
        {console::TInstallNLMForm::HelpContext, "Installing the support modules"},
        {62350, "Finding text"},
        {62351, "Replacing text"},
        {console::PageHelpContexts[console::pgServerInfo], "Server"},
        // The tools page's context leads to the contents.
        {console::PageHelpContexts[5], "Nodewarden Help"},
        {console::PageHelpContexts[console::pgActiveConns], "Active connections"},
        {console::PageHelpContexts[console::pgOpenFiles], "Opened files"},
        {console::TSendMsgBox::HelpContext, "Sending a message"},
        {console::TSendMsgDlg::HelpContext, "Sending a message to chosen users"},
        {console::TDateTimeDlg::HelpContext, "Changing the server's date and time"},
        {100072, "Clearing inactive connections"},
        {40100, "Filtering the list of opened files"},
        {console::TInfoForm::HelpContext, "Utilization charts"},
        {console::TCompareDlg::HelpContext, "Comparing server configurations"},
    };
    // One window serves all the cases, so each call has to replace the page before it.
    // Neighbouring cases expect different titles, which makes a page that failed to change show
    // up.
    platform::HelpWindow window;
    for (const auto &[context, title] : cases) {
        window.showTopic(context);
        EXPECT_EQ(window.pageTitle().toStdString(), title) << context;
        EXPECT_FALSE(window.pageText().trimmed().isEmpty()) << context;
    }
}

TEST(HelpBook, NoPageSpeaksOfHelpFilesOrContextNumbers)
{
    const QStringList pages = Pages();
    // Without pages the loop below would check nothing and still pass, so the test stops here.
    ASSERT_FALSE(pages.isEmpty());
    const QRegularExpression title(QStringLiteral("<title>[^<]+</title>"));
    // The word boundaries make only whole numbers count: 1000 is caught, 10000 is not. The last
    // alternative covers 12100 to 12155 in steps of five.
    const QRegularExpression contextNumber(
        QStringLiteral("\\b(1000|100069|6235[01]|121[0-5][05])\\b"));
    for (const QString &file : pages) {
        const QString source = PageSource(file);
        EXPECT_TRUE(title.match(source).hasMatch()) << file.toStdString();
        // These words are sought in the raw source, whatever their case, so one inside a tag, a
        // link or a longer word such as "topics" fails too.
        for (const char *internal : {".HLP", "topic", "ZP5.H"})
            EXPECT_FALSE(source.contains(QLatin1String(internal), Qt::CaseInsensitive))
                << file.toStdString() << " names " << internal;
        // Numbers such as 62350 name pages, never anything the reader sees.
        QString shown = source;
        // Removing the tags takes the link targets with them, leaving the text between. Nothing is
        // put in a tag's place, so digits on either side of one run together.
        shown.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
        EXPECT_FALSE(shown.contains(contextNumber)) << file.toStdString();
    }
}

TEST(HelpBook, EveryLinkLeadsToAPageAndItsPlace)
{
    // The first group is the file and the second the optional anchor; either may be empty.
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]*)(?:#([^\"]*))?\""));
    int links = 0;
    for (const QString &file : Pages()) {
        const QString source = PageSource(file);
        for (auto it = link.globalMatch(source); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // A link such as "#top" names no file and points into the page that holds it.
            const QString target = match.captured(1).isEmpty() ? file : match.captured(1);
            const QString anchor = match.captured(2);
            const QString targetSource = PageSource(target);
            EXPECT_FALSE(targetSource.isEmpty())
                << file.toStdString() << " -> " << target.toStdString();
            if (!anchor.isEmpty()) {
                // An anchor counts only when written as a name attribute in double quotes; an id
                // alone doesn't satisfy this.
                EXPECT_TRUE(targetSource.contains(QStringLiteral("name=\"%1\"").arg(anchor)))
                    << file.toStdString() << " -> " << target.toStdString() << "#"
                    << anchor.toStdString();
            }
            ++links;
        }
    }
    // Guards against a pattern that no longer matches anything, which would let the loops pass
    // unnoticed.
    EXPECT_GT(links, 0);
}

TEST(HelpBook, EveryPageIsReachableFromTheContents)
{
    // Needs at least one character before any "#", so links within a page are skipped and
    // "a.html#b" yields just "a.html".
    const QRegularExpression link(QStringLiteral("href=\"([^\"#]+)"));
    QStringList reached{QStringLiteral("index.html")};
    // The list is also the work queue: targets appended below are visited later in this same loop.
    // It therefore goes by index and reads the size again on every pass; a range-based loop would
    // break when the list grows.
    for (qsizetype i = 0; i < reached.size(); ++i)
        for (auto it = link.globalMatch(PageSource(reached.at(i))); it.hasNext();) {
            const QString target = it.next().captured(1);
            // Pages that link back to each other would keep the loop running forever without this
            // check.
            if (!reached.contains(target))
                reached.append(target);
        }
    reached.sort();
    // Equality works both ways: a page nobody links to is missing on the left, and a link to a
    // file that doesn't exist is extra there.
    EXPECT_EQ(reached.join(u' ').toStdString(), Pages().join(u' ').toStdString());
}

} // namespace

/*
 * Exercises the platform services through their public calls: help macros and the help window,
 * message answers without a handler, and the stored state of forms. The fixtures isolate what the
 * tests share with the process. PlatformServices points the configuration variable at a temporary
 * folder for one test, and PlatformHelpWindow writes a small help book and installs a window over
 * it. The dialog tests drive real widgets, so the order of show, resize, click and close is part
 * of what they check.
 */
#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ScopedSet.h"
#include "platform/widgets/FormStateKeeper.h"
#include "platform/widgets/HelpWindow.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test keeps its registry in a folder of its own.
class PlatformServices : public ::testing::Test
{
protected:
    // The old value is read in the initializer, before the body overwrites the variable; the
    // destructor puts it back.
    PlatformServices() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
    }
    ~PlatformServices() override { qputenv("NODEWARDEN_CONFIG", saved); }

    QTemporaryDir folder;
    QByteArray saved;
};

} // namespace

// Covers a bare name, a path with slashes and one with backslashes. The last component alone goes
// into the macro, so "/opt/nodewarden/ZP5.HLP" with 62350 gives JC("ZP5.HLP>Aux",62350).
TEST(PlatformHelp, MacroNamesTheFileWithoutItsFolder)
{
    struct Case
    {
        const char *file;
        int context;
        const char *macro;
    };
    const Case cases[] = {{"ZP5.HLP", 1000, "JC(\"ZP5.HLP>Aux\",1000)"},
                          {"/opt/nodewarden/ZP5.HLP", 62350, "JC(\"ZP5.HLP>Aux\",62350)"},
                          {"C:\\Program Files\\Orvek\\RIBO.HLP", 7, "JC(\"RIBO.HLP>Aux\",7)"}};
    for (const Case &c : cases)
        EXPECT_EQ(platform::helpMacro(QString::fromLatin1(c.file), c.context),
                  QString::fromLatin1(c.macro));
}

namespace {

// A book of three pages in a folder of its own, and the help window installed over it.
class PlatformHelpWindow : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the folder exists and the earlier handler is
    // already put aside when the window is installed. Each page is named after its context number,
    // and its title is what the tests recognise it by.
    PlatformHelpWindow()
    {
        const std::pair<const char *, const char *> pages[] = {
            {"index.html", "Contents"}, {"1000.html", "Options"}, {"62350.html", "Finding text"}};
        for (const auto &[file, title] : pages) {
            QFile page(QDir(book.path()).filePath(QLatin1String(file)));
            if (page.open(QIODevice::WriteOnly))
                page.write(QByteArray("<html><head><title>") + title +
                           "</title></head><body><p>About " + title +
                           ".</p><a href=\"index.html\">Contents</a></body></html>");
        }
        platform::installHelpWindow(book.path());
    }
    // The window goes in the destructor's body, ahead of the members, so its book folder still
    // exists at that moment. After a test that has already closed the window the pointer is null
    // and the delete does nothing.
    ~PlatformHelpWindow() override { delete platform::helpWindow(); }

    QTemporaryDir book;
    // Holds the handler the window replaces.
    platform::ScopedSet restoreHelp{platform::setHelpHandler, nullptr};
};

} // namespace

TEST_F(PlatformHelpWindow, AContextShowsItsPageAndAnyOtherTheContents)
{
    // 1000 and 62350 have a page of their own in the book; 0 and 12105 have none and must fall
    // back to index.html, titled "Contents".
    const std::pair<int, const char *> cases[] = {
        {1000, "Options"}, {62350, "Finding text"}, {0, "Contents"}, {12105, "Contents"}};
    for (const auto &[context, title] : cases) {
        platform::showHelp(QStringLiteral("/opt/nodewarden/ZP5.HLP"), context);
        platform::HelpWindow *window = platform::helpWindow();
        // An ASSERT rather than an EXPECT, since the lines below dereference the pointer.
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->pageTitle(), QLatin1String(title)) << context;
        EXPECT_TRUE(window->windowTitle().startsWith(QLatin1String(title))) << context;
        // The reader sees the page, never where it came from.
        for (const QString &shown : {window->windowTitle(), window->pageText()})
            for (const char *internal : {"ZP5", ".HLP", "topic", "1000", "62350"})
                EXPECT_FALSE(shown.contains(QLatin1String(internal), Qt::CaseInsensitive))
                    << context << " " << shown.toStdString();
    }
}

TEST_F(PlatformHelpWindow, HelpAskedInAModalDialogTakesInputAndGoesWithIt)
{
    QWidget main;
    main.show();
    QPointer<QDialog> dialog = new QDialog(&main);
    // Stays empty if the help window does not show, which makes the comparison after exec() fail.
    QString titleAfterClick;
    // The zero timer fires once an event loop runs, and here that is the loop inside exec(), so
    // help is asked for while the dialog is modal.
    QTimer::singleShot(0, dialog, [&] {
        platform::showHelp(QStringLiteral("ZP5.HLP"), 1000);
        platform::HelpWindow *window = platform::helpWindow();
        if (window && window->isVisible()) {
            // A click as the window system delivers it, which a modal dialog would swallow.
            QToolButton *contents = window->contentsButton();
            // The event goes to the native window, not to the button, so the button's centre has
            // to be mapped into window coordinates.
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                              contents->mapTo(window, contents->rect().center()));
            titleAfterClick = window->pageTitle();
        }
        // Stands outside the if so that exec() returns even when no help window appeared;
        // otherwise the test would hang.
        dialog->reject();
    });
    dialog->exec();
    EXPECT_EQ(titleAfterClick.toStdString(), "Contents");
    // Help is never what keeps the program running, and it closes with the window it is
    // shown over.
    ASSERT_NE(platform::helpWindow(), nullptr);
    EXPECT_FALSE(platform::helpWindow()->testAttribute(Qt::WA_QuitOnClose));
    // Deleted by hand, ahead of its parent, to see the help window go with it.
    delete dialog;
    EXPECT_EQ(platform::helpWindow(), nullptr);
}

TEST(PlatformMessages, WithoutADisplayTheAnswerChangesNothing)
{
    using platform::MessageAnswer;
    using platform::MessageButtons;
    const platform::ScopedSet noHandler(platform::setMessageHandler, nullptr);
    // Ok is the answer where it is the sole button. The other sets give their refusing choice:
    // YesNo gives No, while YesNoCancel gives Cancel rather than No.
    const std::pair<MessageButtons, MessageAnswer> cases[] = {
        {MessageButtons::Ok, MessageAnswer::Ok},
        {MessageButtons::OkCancel, MessageAnswer::Cancel},
        {MessageButtons::YesNo, MessageAnswer::No},
        {MessageButtons::YesNoCancel, MessageAnswer::Cancel},
        {MessageButtons::OkAbort, MessageAnswer::Abort},
        {MessageButtons::AbortRetryIgnore, MessageAnswer::Abort},
        {MessageButtons::RetryCancel, MessageAnswer::Cancel},
        {MessageButtons::YesAbortRetry, MessageAnswer::Abort}};
    for (const auto &[buttons, answer] : cases)
        EXPECT_EQ(platform::showMessage(platform::MessageKind::Error, QStringLiteral("x"), buttons),
                  answer);
}

// Three entries are replaced by one. If the shorter write left the old tail behind, the list would
// read back as z, b, c.
TEST_F(PlatformServices, ListsShrinkWithoutLeavingTheirTail)
{
    platform::FormState state(QStringLiteral("Dialogs\\FindTextDlg"));
    EXPECT_FALSE(state.exists());
    ASSERT_TRUE(state.writeList(QStringLiteral("History"),
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_TRUE(state.writeList(QStringLiteral("History"), {QStringLiteral("z")}));
    EXPECT_EQ(state.readList(QStringLiteral("History")), QStringList{QStringLiteral("z")});
    // Spells out the whole registry path, so a change of the root under which the relative name is
    // kept shows up here.
    EXPECT_TRUE(platform::RegKey(platform::Hive::CurrentUser,
                                 QStringLiteral("Software\\Orvek\\Nodewarden\\3.0\\Dialogs\\"
                                                "FindTextDlg"))
                    .exists());
}

TEST_F(PlatformServices, AWindowComesBackWhereItWasLeft)
{
    {
        // The inner scope ends the first dialog and its keeper before the second pair opens the
        // same key, so the values can pass between them only through the stored state.
        QDialog dialog;
        platform::FormStateKeeper keeper(&dialog, QStringLiteral("Dialogs\\Sample"));
        int saves = 0;
        keeper.onSave([&](platform::FormState &s) {
            ++saves;
            s.writeString(QStringLiteral("Extra"), QStringLiteral("kept"));
        });
        dialog.resize(333, 222);
        dialog.show();
        // Resized again while visible: the later 410 x 290 is the size expected back, not the 333
        // x 222 set before show().
        dialog.resize(410, 290);
        dialog.accept(); // a dialog ends by hiding
        EXPECT_EQ(saves, 1);
    }
    QDialog again;
    platform::FormStateKeeper keeper(&again, QStringLiteral("Dialogs\\Sample"));
    QString extra;
    // Registered before show(), because the checks right after show() expect the value to have
    // been read.
    keeper.onRestore(
        [&](platform::FormState &s) { extra = s.readString(QStringLiteral("Extra")); });
    again.show();
    EXPECT_EQ(again.size(), QSize(410, 290));
    EXPECT_EQ(extra, QStringLiteral("kept"));
    again.hide();
}

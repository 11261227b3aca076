#include "platform/FormState.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/widgets/FormStateKeeper.h"
#include "platform/widgets/HelpWindow.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

namespace {

// Each test keeps its registry in a folder of its own.
class PlatformServices : public ::testing::Test {
protected:
    PlatformServices() : saved(qgetenv("NODEWARDEN_CONFIG"))
    {
        qputenv("NODEWARDEN_CONFIG", folder.path().toLocal8Bit());
    }
    ~PlatformServices() override { qputenv("NODEWARDEN_CONFIG", saved); }

    QTemporaryDir folder;
    QByteArray saved;
};

} // namespace

TEST(PlatformHelp, MacroNamesTheFileWithoutItsFolder)
{
    struct Case {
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

TEST(PlatformHelp, TheWindowShowsTheTopicAsked)
{
    platform::HelpWindow window;
    window.showTopic(QStringLiteral("/x/ZP5.HLP"), 62351);
    EXPECT_EQ(window.context(), 62351);
    EXPECT_EQ(window.helpFile(), QStringLiteral("/x/ZP5.HLP"));
}

TEST(PlatformMessages, WithoutADisplayTheAnswerChangesNothing)
{
    using platform::MessageAnswer;
    using platform::MessageButtons;
    const auto previous = platform::setMessageHandler({});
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
    platform::setMessageHandler(previous);
}

TEST_F(PlatformServices, ListsShrinkWithoutLeavingTheirTail)
{
    platform::FormState state(QStringLiteral("Dialogs\\FindTextDlg"));
    EXPECT_FALSE(state.exists());
    ASSERT_TRUE(state.writeList(QStringLiteral("History"),
                                {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    ASSERT_TRUE(state.writeList(QStringLiteral("History"), {QStringLiteral("z")}));
    EXPECT_EQ(state.readList(QStringLiteral("History")), QStringList{QStringLiteral("z")});
    EXPECT_TRUE(platform::RegKey(platform::Hive::CurrentUser,
                                 QStringLiteral("Software\\Orvek\\Nodewarden\\3.0\\Dialogs\\"
                                                "FindTextDlg"))
                    .exists());
}

TEST_F(PlatformServices, AWindowComesBackWhereItWasLeft)
{
    {
        QDialog dialog;
        platform::FormStateKeeper keeper(&dialog, QStringLiteral("Dialogs\\Sample"));
        int saves = 0;
        keeper.onSave([&](platform::FormState &s) {
            ++saves;
            s.writeString(QStringLiteral("Extra"), QStringLiteral("kept"));
        });
        dialog.resize(333, 222);
        dialog.show();
        dialog.resize(410, 290);
        dialog.accept();  // a dialog ends by hiding
        EXPECT_EQ(saves, 1);
    }
    QDialog again;
    platform::FormStateKeeper keeper(&again, QStringLiteral("Dialogs\\Sample"));
    QString extra;
    keeper.onRestore([&](platform::FormState &s) { extra = s.readString(QStringLiteral("Extra")); });
    again.show();
    EXPECT_EQ(again.size(), QSize(410, 290));
    EXPECT_EQ(extra, QStringLiteral("kept"));
    again.hide();
}

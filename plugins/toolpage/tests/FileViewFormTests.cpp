/*
 * Checks the rounding and separators of the log size text, then drives a TFileViewForm against a
 * simulated server: opening, clearing and searching a log, and a picture of the window. A fixture
 * puts the log on the server and finds the form's controls by type and caption, so the tests press
 * the same buttons a user does. Message boxes land in a list instead of on screen, and their count
 * and order show which path the form took.
 */
#include "filemgr/uFindTextDlg.h"
#include "nw/uNWError.h"
#include "plugins/toolpage/FileViewForm.h"
#include "plugins/toolpage/tests/FrameWorld.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTimer>
#include <QtGui/QFontDatabase>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

namespace toolpage::testing {
namespace {

TEST(LogSizeText, WholeKilobytesWithTheLocalesSeparators)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    struct Case
    {
        qint64 Bytes;
        QLocale Locale;
        const char *Text;
    };
    const Case cases[] = {
        {0, us, "0 KB"},           {511, us, "0 KB"},
        {1536, us, "2 KB"},        {2000000, us, "1,953 KB"},
        {2000000, de, "1.953 KB"}, {QLocale::c().toLongLong("5000000000"), us, "4,882,813 KB"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogSizeText(c.Bytes, c.Locale), QString::fromLatin1(c.Text)) << c.Bytes;
}

class LogViewer : public FrameWorldTest
{
protected:
    LogViewer() : form(QStringLiteral("Scheduler log"), nullptr)
    {
        Server("FS1", 5, 0);
        world.file("FS1", "SYS:ETC\\RIBO.LOG", Log);
        viewer = form.findChild<QPlainTextEdit *>();
        // The captions are the keys, so they must match exactly: looking up an unknown one yields
        // a null button, which the tests would then dereference.
        for (QPushButton *button : form.findChildren<QPushButton *>())
            buttons[button->text()] = button;
    }

    // Runs Step on the find dialog once the form's Find has shown it.
    void WhenFindShown(std::function<void(filemgr::TFindTextDlg &)> Step)
    {
        QTimer::singleShot(0, [Step] {
            auto *dialog = qobject_cast<filemgr::TFindTextDlg *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            Step(*dialog);
        });
    }
    QStringList Labels()
    {
        QStringList texts;
        for (QLabel *label : form.findChildren<QLabel *>())
            texts << label->text();
        return texts;
    }

    static constexpr const char *LogPath = "\\\\FS1\\SYS\\ETC\\RIBO.LOG";
    // 69 bytes in four lines, the last without a line end. "beta" occurs once in each case, on
    // neighbouring lines, which is what the search tests rely on.
    static constexpr const char *Log = "08:00 alpha started\r\n08:05 beta started\r\n"
                                       "09:00 Beta done\r\n09:30 gamma";
    TFileViewForm form;
    QPlainTextEdit *viewer = nullptr;
    QMap<QString, QPushButton *> buttons;
};

TEST_F(LogViewer, OpensTheLogReadOnlyWithTheCaretAtItsEnd)
{
    ASSERT_TRUE(form.OpenFile(LogPath));
    EXPECT_EQ(form.FileName(), QString::fromLatin1(LogPath));
    EXPECT_EQ(
        form.Text(),
        QStringLiteral("08:00 alpha started\n08:05 beta started\n09:00 Beta done\n09:30 gamma"));
    EXPECT_TRUE(viewer->isReadOnly());
    // The desktop's fixed font, as the viewer asks for it: which face answers is the machine's,
    // and some monospaced faces do not call themselves fixed.
    EXPECT_EQ(viewer->font().family(),
              QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    // characterCount includes the final block's separator, so the last caret position is one less.
    EXPECT_EQ(viewer->textCursor().position(), viewer->document()->characterCount() - 1);
    EXPECT_TRUE(Labels().contains(QStringLiteral("0 KB")));
    EXPECT_TRUE(Labels().contains(QStringLiteral("Line: 4")));
    // Line and column count from 1: "09:30 gamma" has 11 characters, so a caret behind it stands
    // in column 12.
    EXPECT_TRUE(Labels().contains(QStringLiteral("Column: 12")));
    EXPECT_TRUE(buttons["Clear log file"]->isEnabled());
    EXPECT_TRUE(buttons["Find"]->isEnabled());
    EXPECT_TRUE(messages.empty());
}

// A log that is not there shows nothing and offers nothing; any other failure says why.
TEST_F(LogViewer, AFileThatCannotBeReadLeavesTheViewerEmpty)
{
    // A good log is opened first, so the empty text below proves that a failed open drops the
    // earlier content.
    ASSERT_TRUE(form.OpenFile(LogPath));
    EXPECT_FALSE(form.OpenFile("\\\\FS1\\SYS\\ETC\\NONE.LOG"));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(form.Text().isEmpty());
    EXPECT_FALSE(buttons["Clear log file"]->isEnabled());
    EXPECT_FALSE(buttons["Find"]->isEnabled());

    world.calls().failOn("openFile", nwc::cc::FileInUse);
    EXPECT_FALSE(form.OpenFile(LogPath));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Kind, platform::MessageKind::Error);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Can't open selected file:\r") +
                                    QString::fromLatin1(LogPath) + QStringLiteral(": ") +
                                    nw::GetNWErrorText(nwc::cc::FileInUse));
    EXPECT_TRUE(form.Text().isEmpty());
    EXPECT_FALSE(buttons["Find"]->isEnabled());
}

TEST_F(LogViewer, ClearAsksEmptiesTheFileAndShowsItAgain)
{
    ASSERT_TRUE(form.OpenFile(LogPath));
    answers = {platform::MessageAnswer::No};
    buttons["Clear log file"]->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Do you want to clear log file ?"));
    EXPECT_EQ(messages[0].Buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(VolumeFile("FS1", "ETC/RIBO.LOG"), QByteArray(Log));

    world.calls().failOn("openFile", nwc::cc::NoModifyRights);
    form.ClearLogFile();
    // The declined click left one question; this attempt adds its own question and then the error,
    // at index 2.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_TRUE(messages[2].Text.startsWith(QStringLiteral("Can't clear log file\r")));
    EXPECT_EQ(VolumeFile("FS1", "ETC/RIBO.LOG"), QByteArray(Log));
    EXPECT_FALSE(form.Text().isEmpty());

    // The injected failure is used up by now, so the same call succeeds and adds only its
    // question.
    form.ClearLogFile();
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_EQ(VolumeFile("FS1", "ETC/RIBO.LOG"), QByteArray());
    EXPECT_TRUE(form.Text().isEmpty());
    EXPECT_TRUE(Labels().contains(QStringLiteral("0 KB")));
    // An empty log is still an open one, so Find stays enabled, unlike after a failed open.
    EXPECT_TRUE(buttons["Find"]->isEnabled());
}

// Find asks with the suite's find dialog, Find Next goes on from there, and a text that is not
// (any more) found says so.
TEST_F(LogViewer, FindAndFindNext)
{
    ASSERT_TRUE(form.OpenFile(LogPath));
    WhenFindShown([](filemgr::TFindTextDlg &dialog) {
        dialog.SetFindText(QStringLiteral("beta"));
        // Opening left the caret at the end, so a forward search finds the first match only by
        // covering the whole text.
        dialog.findChild<QCheckBox *>("CB_GlobalSearch")->setChecked(true);
        dialog.findChild<QCheckBox *>("CB_CaseSensitive")->setChecked(false);
        dialog.findChild<QRadioButton *>("RB_Forward")->setChecked(true);
        dialog.accept();
    });
    buttons["Find"]->click();
    EXPECT_EQ(viewer->textCursor().selectedText(), QStringLiteral("beta"));
    // Block numbers count from 0, so 1 is the second line.
    EXPECT_EQ(viewer->textCursor().blockNumber(), 1);
    form.FindNext();
    EXPECT_EQ(viewer->textCursor().selectedText(), QStringLiteral("Beta"));
    EXPECT_EQ(viewer->textCursor().blockNumber(), 2);
    EXPECT_TRUE(messages.empty());
    // The search does not wrap round to the first match; it reports the text as it was typed.
    form.FindNext();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, QStringLiteral("Search string 'beta' not found"));

    // Case counts when asked; a search from the caret onwards.
    viewer->moveCursor(QTextCursor::Start);
    WhenFindShown([](filemgr::TFindTextDlg &dialog) {
        dialog.SetFindText(QStringLiteral("Beta"));
        dialog.findChild<QCheckBox *>("CB_GlobalSearch")->setChecked(false);
        dialog.findChild<QCheckBox *>("CB_CaseSensitive")->setChecked(true);
        dialog.accept();
    });
    form.Find();
    // Case sensitivity skips "beta" in block 1.
    EXPECT_EQ(viewer->textCursor().blockNumber(), 2);
}

TEST_F(LogViewer, Picture)
{
    const bool doubled = testsupport::atDoubleScale();
    ASSERT_TRUE(form.OpenFile(LogPath));
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(form, doubled ? QStringLiteral("toolpage-log@200")
                                                           : QStringLiteral("toolpage-log"))
                     .isEmpty());
    // The rerun enters this same test at double scale, and the check keeps it from starting
    // another. An empty string means success here, but failure for saveScreenshot.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace toolpage::testing

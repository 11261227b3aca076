// The file viewer's window on a lab world: a big server file opens at once and scrolls with a
// few reads (counted by the lab's client), the page each extension chooses with its fallbacks,
// Find in slices with Stop and Find Next after a global Find, the docked and floating layouts,
// a file that cannot be opened, the zip list's columns kept for the next viewer, and pictures
// at 100% and 200%.
#include "filemgr/PagedTextView.h"
#include "filemgr/uViewer.h"
#include "nw/NwClient.h"
#include "platform/FormState.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Screenshot.h"
#include "testsupport/Wait.h"

#include <QtCore/QBuffer>
#include <QtCore/QDate>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

using namespace filemgr;

namespace {

// The client's path to the folder that the lab world fills as "SYS:VIEW". Both spellings have to
// name the same place.
const QString Dir = QStringLiteral("\\\\FS1\\SYS\\VIEW\\");

// Low byte first, as the module and zip formats store numbers: 0x5A21 becomes the bytes 21 5A.
QByteArray U16(std::uint16_t V)
{
    const char B[2] = {char(V & 0xFF), char(V >> 8)};
    return QByteArray(B, 2);
}
// Also low half first, so 0x04034B50 begins with the bytes 50 4B, the letters "PK".
QByteArray U32(std::uint32_t V)
{
    return U16(V & 0xFFFF) + U16(V >> 16);
}

// Builds a small module header. Positions matter: the file name sits at byte 28 and the
// description at byte 130, each after its length byte, and the resize calls fill the gaps with
// zeros. Each length must match its text, 8 for "CLIB.NLM" and 9 for "C Library".
QByteArray Module()
{
    QByteArray B = "NetWare Loadable Module";
    B.resize(28, '\0');
    B += char(8) + QByteArray("CLIB.NLM");
    B.resize(130, '\0');
    B += char(9) + QByteArray("C Library") + '\0';
    B += "LONG" + QByteArray(1, char(3)) + "SCR" + '\0' + char(2) + "TH" + '\0';
    // The numbers 4, 11 and 2 are what the viewer shows as "4.11B", the third one choosing the
    // letter.
    B += QByteArray("VERSION#") + U32(4) + U32(11) + U32(2) + U32(1999) + U32(3) + U32(5);
    B += "COPYRIGHT=" + QByteArray(1, char(5)) + "(c) X" + '\0';
    return B;
}

QByteArray Zip()
{
    // Writes one stored, uncompressed entry, so both size fields are equal. Time 0x6000 is 12:00,
    // as 0x6000 >> 11 is 12; date 0x5A21 is 1 January 2025, with 45 years after 1980 in the top
    // seven bits. The stated return type makes the result a real QByteArray even where Qt turns +
    // into a lazy expression.
    auto Local = [](const QByteArray &Name, const QByteArray &Data) -> QByteArray {
        return U32(0x04034B50) + U16(20) + U16(0) + U16(0) + U16(0x6000) + U16(0x5A21) + U32(0) +
               U32(Data.size()) + U32(Data.size()) + U16(Name.size()) + U16(0) + Name + Data;
    };
    // The central directory record and the end record are zeros after their signatures. Names and
    // sizes can therefore come only from the local headers in front of the data.
    return Local("README.TXT", "hello") + Local("DATA/ONE.DAT", "12345678") + U32(0x02014B50) +
           QByteArray(42, '\0') + U32(0x06054B50) + QByteArray(18, '\0');
}

QByteArray Bmp()
{
    // The size is deliberately not square, so a picture with swapped sides would fail the check on
    // the pixmap.
    QImage Image(48, 32, QImage::Format_RGB32);
    Image.fill(Qt::darkCyan);
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "BMP");
    return Bytes;
}

// Lines "line 0000001 of the log" on, to the size asked.
QByteArray Log(qint64 Size)
{
    // Whole lines are added until the size is reached, so the result can exceed it by less than
    // one line. A line is 25 bytes as long as its number fits seven digits, which holds for 100 MB
    // with about 4.2 million lines.
    QByteArray Bytes;
    Bytes.reserve(Size + 64);
    for (int I = 1; Bytes.size() < Size; ++I)
        Bytes += "line " + QByteArray::number(I).rightJustified(7, '0') + " of\tthe log\r\n";
    return Bytes;
}

// Collects the texts instead of opening message boxes, which would wait for a user and block the
// test.
class ScriptedViewer : public TViewFileForm
{
public:
    QStringList errors, infos;

protected:
    void ShowError(const QString &Text) override { errors.append(Text); }
    void ShowInfo(const QString &Text) override { infos.append(Text); }
};

class ViewerFormTest : public ::testing::Test
{
protected:
    ViewerFormTest()
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", "CN=ADMIN.O=ORVEK", "pw")
            .server("FS1", 5, 0, "ORVEK");
        // The same module bytes are stored under two extensions and the same zip under two, so the
        // tests can tell what the extension decides from what the content decides.
        world.file("FS1", "SYS:VIEW\\CLIB.NLM", Module())
            .file("FS1", "SYS:VIEW\\CLIB.BIN", Module())
            .file("FS1", "SYS:VIEW\\NOTNLM.NLM", "plain text, no header")
            .file("FS1", "SYS:VIEW\\ARCHIVE.ZIP", Zip())
            .file("FS1", "SYS:VIEW\\LOGO.BMP", Bmp())
            .file("FS1", "SYS:VIEW\\FAKE.GIF", "GIF? no, text")
            .file("FS1", "SYS:VIEW\\FAKEZIP.GIF", Zip())
            .file("FS1", "SYS:VIEW\\NOTES.TXT",
                  "first line\r\nword\tafter a tab\r\nword again\r\n");
        world.login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        // Dates, times and numbers then do not depend on the machine's settings.
        viewer.SetLocale(QLocale(QLocale::C));
    }

    // Find returns while the search is still going on, so each result has to be waited for here.
    // False means the search did not end in time.
    bool WaitFind()
    {
        return testsupport::waitUntil([this] { return !viewer.TextView().Finding(); },
                                      QStringLiteral("the search's end"));
    }

    // The order of these three matters: members are destroyed in reverse, so the viewer goes
    // first, while the client it reads through still exists.
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope{world.client()};
    ScriptedViewer viewer;
};

TEST(ViewerPagesTest, ExtensionChoosesThePage)
{
    using P = TViewFileForm::Page;
    // The extensions are given with their dot and in upper case. An unlisted one such as ".DAT",
    // or none at all, leads to the text page.
    const QList<std::pair<const char *, P>> cases{
        {".NLM", P::Module},  {".LAN", P::Module},   {".HAM", P::Module},  {".NSS", P::Module},
        {".MPM", P::Module},  {".ENM", P::Module},   {".CDM", P::Module},  {".GIF", P::Picture},
        {".JPG", P::Picture}, {".JPEG", P::Picture}, {".BMP", P::Picture}, {".ICO", P::Picture},
        {".EMF", P::Picture}, {".WMF", P::Picture},  {".ZIP", P::Zip},     {".TXT", P::Text},
        {".DAT", P::Text},    {".BIN", P::Text},     {"", P::Text},
    };
    for (const auto &[ext, page] : cases)
        EXPECT_EQ(TViewFileForm::PageForExtension(ext), page) << ext;
}

TEST(ViewerStateTest, TheZipListsColumnsComeBackInTheNextViewer)
{
    // Removes widths saved earlier, so the first viewer starts from its defaults.
    platform::deleteKey(platform::Hive::CurrentUser,
                        platform::programKeyPath() + '\\' + TViewFileForm::ZipSection());
    int defaultWidth = 0;
    {
        // This viewer has to be gone before the next one is made; the block ends its life, and by
        // then its widths must have been saved.
        TViewFileForm viewer;
        defaultWidth = viewer.ZipList().header()->sectionSize(0);
        // The new width is derived from the default, so it cannot match by accident.
        viewer.ZipList().header()->resizeSection(0, defaultWidth + 77);
        viewer.ZipList().header()->resizeSection(3, 55);
    }
    TViewFileForm viewer;
    EXPECT_EQ(viewer.ZipList().header()->sectionSize(0), defaultWidth + 77);
    EXPECT_EQ(viewer.ZipList().header()->sectionSize(3), 55);
    EXPECT_EQ(viewer.ZipList().columnCount(), 4);
}

// Each file lands on its page, a failed picture on the zip or text page.
TEST_F(ViewerFormTest, FilesLandOnTheirPages)
{
    using P = TViewFileForm::Page;
    viewer.ViewFile(Dir + "CLIB.NLM");
    EXPECT_EQ(viewer.CurrentPage(), P::Module);
    EXPECT_EQ(viewer.ModuleMemo().toPlainText().split('\n').mid(0, 3),
              QStringList({"CLIB.NLM", "", "C Library"}));
    EXPECT_TRUE(viewer.ModuleMemo().toPlainText().contains("Version 4.11B ("));
    EXPECT_TRUE(viewer.ModuleMemo().toPlainText().endsWith("(c) X"));

    // CLIB.BIN holds the bytes of a valid module and still goes to the text page, because the
    // extension is asked first. NOTNLM.NLM and the two false pictures fail on the page their
    // extension names and end as text; for FAKEZIP.GIF that holds although its bytes are a zip.
    const struct
    {
        const char *name;
        P page;
    } cases[]{{"CLIB.BIN", P::Text},    {"NOTNLM.NLM", P::Text},  {"FAKE.GIF", P::Text},
              {"FAKEZIP.GIF", P::Text}, {"LOGO.BMP", P::Picture}, {"ARCHIVE.ZIP", P::Zip},
              {"NOTES.TXT", P::Text}};
    for (const auto &c : cases) {
        viewer.ViewFile(Dir + c.name);
        EXPECT_EQ(viewer.CurrentPage(), c.page) << c.name;
    }
    // The loop ended on another file, so each one has to be opened again before its page is
    // examined.
    viewer.ViewFile(Dir + "LOGO.BMP");
    EXPECT_EQ(viewer.Picture().pixmap().size(), QSize(48, 32));
    viewer.ViewFile(Dir + "NOTNLM.NLM");
    EXPECT_EQ(viewer.TextView().VisibleLines().value(0), "plain text, no header");
    viewer.ViewFile(Dir + "ARCHIVE.ZIP");
    ASSERT_EQ(viewer.ZipList().topLevelItemCount(), 2);
    EXPECT_EQ(viewer.ZipList().topLevelItem(1)->text(0), "DATA/ONE.DAT");
    EXPECT_EQ(viewer.ZipList().topLevelItem(1)->text(2), "8");
    const QLocale C(QLocale::C);
    // The expected text is built from the date and time packed into the zip headers, joined by two
    // spaces.
    EXPECT_EQ(viewer.ZipList().topLevelItem(0)->text(1),
              C.toString(QDate(2025, 1, 1), QLocale::ShortFormat) + "  " +
                  C.toString(QTime(12, 0), QLocale::ShortFormat));
    // Falling back to another page is not an error and must not be reported as one.
    EXPECT_TRUE(viewer.errors.isEmpty());
}

// A file of 100 MB shows its first screen, its last and one in the middle with a handful of
// reads through the client, never the whole file.
TEST_F(ViewerFormTest, BigFileOpensAtOnceAndScrollsWithFewReads)
{
    const QByteArray Big = Log(100 * 1024 * 1024);
    world.file("FS1", "SYS:VIEW\\BIG.LOG", Big);
    viewer.resize(640, 480);
    viewer.show();
    // Setting up the world is not to be counted; from here on the number of reads grows across the
    // whole test.
    world.calls().resetCounts();
    viewer.ViewFile(Dir + "BIG.LOG");
    ASSERT_EQ(viewer.CurrentPage(), TViewFileForm::Page::Text);
    EXPECT_EQ(viewer.TextView().VisibleLines().value(0), "line 0000001 of the log");
    EXPECT_LE(world.calls().count("readAt"), 2);

    QTest::keyClick(&viewer.TextView(), Qt::Key_End, Qt::ControlModifier);
    const QStringList Last = viewer.TextView().VisibleLines();
    ASSERT_FALSE(Last.isEmpty());
    // Cuts off the final line break, two bytes, and takes what follows the last one before it. The
    // view shows a tab as a single space, hence the replacement.
    const QByteArray LastLine =
        Big.left(Big.size() - 2).mid(Big.left(Big.size() - 2).lastIndexOf('\n') + 1);
    EXPECT_EQ(Last.last(), QString::fromLatin1(LastLine).replace('\t', " "));

    // The scroll bar points at byte offsets: its middle is the middle of the file.
    QScrollBar *Bar = viewer.TextView().verticalScrollBar();
    Bar->setValue(Bar->maximum() / 2);
    // The top is moved to the start of a line, so the byte before it is a line feed. That shifts
    // it by less than a line of 25 bytes, well within the 64 allowed.
    const qint64 Top = viewer.TextView().TopOffset();
    EXPECT_NEAR(double(Top), double(Big.size()) / 2, 64.0);
    EXPECT_EQ(Big.at(Top - 1), '\n');
    QTest::keyClick(&viewer.TextView(), Qt::Key_PageDown);
    EXPECT_GT(viewer.TextView().TopOffset(), Top);
    // The limit covers everything so far: opening, the jump to the end, the scroll to the middle
    // and the page down.
    EXPECT_LE(world.calls().count("readAt"), 8);

    // A hex row begins with its file offset as eight upper-case digits, and switching the mode
    // keeps the place in the file.
    viewer.TextView().SetHexMode(true);
    EXPECT_TRUE(viewer.TextView().VisibleLines().value(0).startsWith(
        QStringLiteral("%1").arg(viewer.TextView().TopOffset(), 8, 16, QChar('0')).toUpper()));
}

// Find in a big file goes a slice at a time: the window handles events between slices and
// Stop ends it; found and not found each say so.
TEST_F(ViewerFormTest, FindRunsInSlicesAndStops)
{
    // Eight slices of text come before the match, so the search has to report progress at least
    // eight times before it gets there.
    QByteArray Big = Log(8 * TPagedTextView::FindSlice);
    Big += "the NEEDLE at the end\r\n";
    world.file("FS1", "SYS:VIEW\\FIND.LOG", Big);
    viewer.show();
    viewer.ViewFile(Dir + "FIND.LOG");

    QSignalSpy Progress(&viewer.TextView(), &TPagedTextView::FindProgress);
    ASSERT_TRUE(viewer.Find("needle", false, false, true));
    // Find has returned but the search is still running, which shows that it does not work through
    // the file in one go.
    EXPECT_TRUE(viewer.TextView().Finding());
    ASSERT_TRUE(WaitFind());
    EXPECT_GE(Progress.size(), 8);
    EXPECT_EQ(viewer.TextView().SelectionStart(), Big.indexOf("NEEDLE"));
    EXPECT_EQ(viewer.TextView().SelectedText(), "NEEDLE");
    EXPECT_TRUE(viewer.TextView().VisibleLines().contains("the NEEDLE at the end"));
    EXPECT_TRUE(viewer.infos.isEmpty());

    // With the third argument set, "needle" no longer matches "NEEDLE", and the whole file is
    // searched in vain.
    ASSERT_TRUE(viewer.Find("needle", false, true, true));
    ASSERT_TRUE(WaitFind());
    EXPECT_EQ(viewer.infos, QStringList{"Search string 'needle' not found"});

    viewer.infos.clear();
    QSignalSpy Done(&viewer, &TViewFileForm::FindDone);
    ASSERT_TRUE(viewer.Find("nowhere", false, false, true));
    // No events are processed between Find and this key, so the search is certain to be still
    // under way when it arrives.
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_FALSE(viewer.TextView().Finding());
    // A stopped search leaves its message in the window and opens no box, unlike one that found
    // nothing. FindDone is still sent, once.
    EXPECT_EQ(viewer.LastMessage(), "Search stopped");
    EXPECT_TRUE(viewer.infos.isEmpty());
    EXPECT_TRUE(viewer.isVisible()); // Esc stopped the search, not the window
    EXPECT_EQ(Done.size(), 1);
}

// After a global Find, Find Next goes on from the match rather than from the top again.
TEST_F(ViewerFormTest, FindNextAfterGlobalFindGoesOn)
{
    viewer.show();
    viewer.ViewFile(Dir + "NOTES.TXT");
    // A copy of what the fixture stores in NOTES.TXT. The offsets below are worked out from it, 12
    // for the first "word" and 30 for the second, so the two texts must stay equal.
    const QByteArray Text = "first line\r\nword\tafter a tab\r\nword again\r\n";
    ASSERT_TRUE(viewer.Find("WORD", false, false, true));
    ASSERT_TRUE(WaitFind());
    EXPECT_EQ(viewer.TextView().SelectionStart(), Text.indexOf("word"));
    ASSERT_TRUE(viewer.FindNext());
    // FindNext switches the global flag off. With it on, the search would begin at the top and
    // find offset 12 again.
    EXPECT_FALSE(viewer.SearchGlobal());
    ASSERT_TRUE(WaitFind());
    EXPECT_EQ(viewer.TextView().SelectionStart(), Text.lastIndexOf("word"));
    ASSERT_TRUE(viewer.FindNext());
    ASSERT_TRUE(WaitFind());
    // The search does not wrap round at the end: the message quotes the text as it was typed, and
    // the last match stays selected.
    EXPECT_EQ(viewer.infos, QStringList{"Search string 'WORD' not found"});
    EXPECT_EQ(viewer.TextView().SelectionStart(), Text.lastIndexOf("word"));
}

TEST_F(ViewerFormTest, DockedAndFloatingLayouts)
{
    viewer.show();
    viewer.ViewFile(Dir + "NOTES.TXT");
    EXPECT_EQ(viewer.windowTitle(), "Viewer:NOTES.TXT");
    EXPECT_FALSE(viewer.ToolBar()->isVisible());
    EXPECT_TRUE(viewer.ActionDock()->isEnabled());
    EXPECT_FALSE(viewer.ActionUnDock()->isEnabled());
    QSignalSpy Dock(&viewer, &TViewFileForm::DockRequested);
    // The action just sends a request and leaves the layout as it is. The test then plays the
    // page's part by calling SetDocked.
    viewer.ActionDock()->trigger();
    EXPECT_EQ(Dock.size(), 1);

    viewer.SetDocked(true);
    EXPECT_EQ(viewer.windowTitle(), "Viewer");
    EXPECT_EQ(viewer.PathText(), Dir + "NOTES.TXT");
    EXPECT_TRUE(viewer.ToolBar()->isVisible());
    EXPECT_FALSE(viewer.ActionDock()->isEnabled());
    EXPECT_TRUE(viewer.ActionUnDock()->isEnabled());

    // Docked, a file that cannot be opened is named on the path line; floating, in a box.
    viewer.ViewFile(Dir + "MISSING.TXT");
    // The message takes the place of the path on the line, and no box appears. With no file open
    // there is nothing for Find Next to search.
    EXPECT_EQ(viewer.PathText(), "Unable to open file:" + Dir + "MISSING.TXT");
    EXPECT_TRUE(viewer.errors.isEmpty());
    EXPECT_FALSE(viewer.ActionFindNext()->isEnabled());
    viewer.SetDocked(false);
    viewer.ViewFile(Dir + "MISSING.TXT");
    ASSERT_EQ(viewer.errors.size(), 1);
    EXPECT_TRUE(viewer.errors[0].startsWith("Unable to open file:\n" + Dir + "MISSING.TXT"));

    // Esc closes the floating viewer and tells the page.
    viewer.ViewFile(Dir + "NOTES.TXT");
    // No search is running now, so Esc goes to the window. Closing must also let go of the file,
    // which the last check confirms.
    QSignalSpy Closed(&viewer, &TViewFileForm::Closed);
    QTest::keyClick(&viewer, Qt::Key_Escape);
    EXPECT_EQ(Closed.size(), 1);
    EXPECT_FALSE(viewer.isVisible());
    EXPECT_FALSE(viewer.TextView().IsOpen());
}

TEST_F(ViewerFormTest, AtHundredAndTwoHundredPercent)
{
    const bool Doubled = testsupport::atDoubleScale();
    const QString At = Doubled ? QStringLiteral("@200") : QString();
    viewer.resize(640, 360);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.ViewFile(Dir + "NOTES.TXT");
    // Leaves a match selected, so the picture shows the highlighting as well.
    ASSERT_TRUE(viewer.Find("tab", false, false, true));
    ASSERT_TRUE(WaitFind());
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(viewer, "FileViewerText" + At).isEmpty());
    viewer.SetDocked(true);
    viewer.TextView().SetHexMode(true);
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(viewer, "FileViewerHexDocked" + At).isEmpty());
    // Both settings outlast the file shown, so they are undone before the other pages are
    // pictured.
    viewer.SetDocked(false);
    viewer.TextView().SetHexMode(false);
    for (const char *Name : {"CLIB.NLM", "ARCHIVE.ZIP", "LOGO.BMP"}) {
        viewer.ViewFile(Dir + Name);
        QApplication::processEvents();
        EXPECT_FALSE(
            testsupport::saveScreenshot(viewer, "FileViewer_" + QString(Name) + At).isEmpty());
    }
    viewer.ViewFile(Dir + "EMPTY.TXT"); // missing: the empty viewer after the box
    QApplication::processEvents();
    EXPECT_FALSE(testsupport::saveScreenshot(viewer, "FileViewerEmpty" + At).isEmpty());
    // The run at double scale comes through here too and must not start yet another one.
    if (!Doubled) {
        const QString Failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(Failed.isEmpty()) << Failed.toStdString();
    }
}

} // namespace

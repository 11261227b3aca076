// The log file viewer: its rules as tables (size text, quiet open failures, printed lines) and
// the viewer on lab worlds (reading a log at its end a screen at a time, clearing it in place,
// finding, printing a selection).

#include "console/FFileViewPage.h"
#include "console/LogViewRules.h"
#include "filemgr/PagedTextView.h"
#include "filemgr/ViewerSource.h"
#include "lab/network/Builder.h"
#include "lab/server/Stations.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uNWError.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"
#include "testsupport/Recorded.h"
#include "testsupport/Wait.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

namespace console {
namespace {

using namespace nwc::cc;

// --- Rules -------------------------------------------------------------------------------

struct SizeCase
{
    qint64 Bytes;
    QLocale Locale;
    const char *Text;
};

// Sizes round to the nearest kilobyte of 1024 bytes, with the half going up: 511 bytes give 0, 512
// give 1, and 1700 / 1024 = 1.66 gives 2. Qt's C locale leaves group separators out by default,
// yet its last case expects 1,572,864, so the locale's number text can't be used just as it comes.
TEST(LogViewRules, SizeInWholeKilobytesWithTheLocalesSeparators)
{
    const QLocale Us(QLocale::English, QLocale::UnitedStates);
    const QLocale De(QLocale::German, QLocale::Germany);
    for (const SizeCase &C :
         {SizeCase{2097152, Us, "Size: 2,048 KB"}, SizeCase{2097152, De, "Size: 2.048 KB"},
          SizeCase{1700, Us, "Size: 2 KB"}, SizeCase{511, Us, "Size: 0 KB"},
          SizeCase{512, Us, "Size: 1 KB"}, SizeCase{0, Us, "Size: 0 KB"},
          SizeCase{0, QLocale::c(), "Size: 0 KB"},
          SizeCase{1536LL * 1024 * 1024, QLocale::c(), "Size: 1,572,864 KB"}})
        EXPECT_EQ(LogSizeText(C.Bytes, C.Locale), QString::fromLatin1(C.Text)) << C.Bytes;
}

// Both lists are needed, since a function that answered true for any code would pass the first
// loop alone. IoError is on the quiet side too, beside the codes for path and rights.
TEST(LogViewRules, OnlyALogNotThereOrNotReadableOpensQuietly)
{
    for (nwc::Completion Code : {InvalidPath, NoOpenRights, NoSearchRights, IoError})
        EXPECT_TRUE(IsQuietLogOpenFailure(Code)) << Code;
    for (nwc::Completion Code : {FileInUse, ServerBusy, InvalidParameter})
        EXPECT_FALSE(IsQuietLogOpenFailure(Code)) << Code;
}

// Text before the first column is replaced by spaces, not cut, so what is printed stays under the
// column it had in the log. The blanks count towards the longest line that may be printed.
TEST(LogViewRules, PrintedLinesKeepColumnsAndFitTheLineBuffer)
{
    const QStringList Lines{QStringLiteral("alpha beta"), QStringLiteral("gamma delta"),
                            QStringLiteral("epsilon zeta")};
    struct Case
    {
        // Columns count from 0 and EndColumn is exclusive: columns 2 to 5 of "gamma delta" give
        // "mma" after two blanks. FirstColumn applies to the first line alone and EndColumn to the
        // last; lines between them are printed whole.
        int FirstLine, FirstColumn, LastLine, EndColumn;
        QStringList Printed;
    };
    for (const Case &C : {
             // From the middle of one line to the middle of another.
             Case{0, 6, 2, 7, {"      beta", "gamma delta", "epsilon"}},
             // Both ends within one line.
             Case{1, 2, 1, 5, {"  mma"}},
             // A whole line.
             Case{2, 0, 2, 12, {"epsilon zeta"}},
         })
        EXPECT_EQ(LogPrintedLines(Lines, C.FirstLine, C.FirstColumn, C.LastLine, C.EndColumn),
                  C.Printed)
            << C.FirstLine << ':' << C.FirstColumn;
    // Without a range the whole list is printed, unchanged as long as the lines fit.
    EXPECT_EQ(LogPrintedLines(Lines), Lines);

    const QString Long(3000, QLatin1Char('x'));
    EXPECT_EQ(LogPrintedLines({Long}).first().size(), LogPrintedLineChars);
    // The number is pinned here because the next check relies on it: 1023 less 5 blanks leaves
    // 1018 characters.
    EXPECT_EQ(LogPrintedLineChars, 1023);
    // The range asks for 1995 characters, from column 5 to 2000, but the cut comes after the
    // blanks are put in, so 5 + 1018 = 1023 remain.
    EXPECT_EQ(LogPrintedLines({Long}, 0, 5, 0, 2000).first(),
              QString(5, QLatin1Char(' ')) + QString(1018, QLatin1Char('x')));
}

// --- The viewer on a lab world -----------------------------------------------------------

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
// The same file in two spellings: the viewer is opened with the UNC path and shows the volume
// path, which is also the one the lab world takes.
const QString LogUnc = QStringLiteral("\\\\FS1\\SYS\\ETC\\CONSOLE.LOG");
const QString LogVol = QStringLiteral("SYS:ETC\\CONSOLE.LOG");

// Each test gets a fresh world with one server, one log and a logged-in user, and a viewer with
// nothing open yet. Message boxes and the find dialog are answered from members, which a test sets
// before it calls the viewer.
class LogViewerTest : public ::testing::Test
{
protected:
    // The scope takes the world's client, so the world has to be declared, and so built, before
    // it.
    LogViewerTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK").user("ORVEK", Admin, "pw");
        world.server("FS1", 4, 11, "ORVEK", "O=ORVEK").dir("FS1", "SYS:ETC");
        world.file("FS1", LogVol, Text);
        world.login("FS1", Admin, "pw");
        Form.resize(640, 400);
        // Stands in for the find dialog. An empty FindAnswer acts as Cancel by returning false and
        // leaves the request as it was; otherwise the stored request is handed over as if the user
        // had typed it.
        Form.SetFindAsker([this](TFileViewForm::TFindRequest &R) {
            ++Asked;
            if (!FindAnswer)
                return false;
            R = *FindAnswer;
            return true;
        });
    }

    // Runs a search and waits for its end.
    void Find(bool Next = false)
    {
        bool Done = false;
        // Connected before the search starts, so that an end reported during the call itself is
        // not missed.
        auto C = QObject::connect(&Form, &TFileViewForm::FindDone, [&] { Done = true; });
        Next ? Form.FindNext() : Form.AskFind();
        // A cancelled question starts no search, and waiting for its end would run into the time
        // limit. The wait is therefore entered only if a search is still under way after the call.
        if (Form.Viewer()->Finding()) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return Done; }, QStringLiteral("search")));
        }
        // The form lives longer than this call, and the lambda refers to the local Done. Left
        // connected, the next search would write to a variable that is gone.
        QObject::disconnect(C);
    }
    // Lines are counted in the background after a log is opened or the caret is moved, so LineText
    // is compared only once the count has ended.
    void WaitForLineCount()
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return !Form.CountingLines(); },
                                           QStringLiteral("line count")));
    }
    // Reads the file from the folder behind the volume, past the viewer and the client, so the
    // checks don't depend on what the viewer believes. A file that can't be opened gives
    // "<missing>", which keeps it apart from a log that was emptied and gives no bytes.
    QByteArray Disk(const QString &Path)
    {
        QFile F(QDir(world.volumeFolder("FS1", "SYS")).filePath(Path));
        return F.open(QIODevice::ReadOnly) ? F.readAll() : QByteArray("<missing>");
    }

    const QByteArray Text = "first line\r\nsecond\tline ERROR one\r\nthird line\r\n"
                            "fourth ERROR two\r\nlast line\r\n";
    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    testsupport::Recorded<QString> messages;
    platform::MessageAnswer Answer = platform::MessageAnswer::Yes;
    // The handler records the text and reads Answer at the time of the box, so a test can change
    // its reply between two calls on the same form.
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind, const QString &Text, platform::MessageButtons) {
            messages.push_back(Text);
            return Answer;
        }};
    std::optional<TFileViewForm::TFindRequest> FindAnswer;
    int Asked = 0;
    // Declared last so that it is destroyed first, while the world, the client scope and the
    // message handler it may use still exist.
    TFileViewForm Form;
};

TEST_F(LogViewerTest, OpensALogAtItsLastLineWithSizeAndVolumePath)
{
    Form.OpenLog(LogUnc);
    ASSERT_TRUE(Form.IsOpen());
    WaitForLineCount();
    EXPECT_EQ(Form.LineText(), QStringLiteral("5"));
    EXPECT_EQ(Form.ColumnText(), QStringLiteral("1"));
    EXPECT_EQ(Form.SizeText(), LogSizeText(Text.size()));
    EXPECT_EQ(Form.PathText(), LogVol);
    EXPECT_TRUE(Form.ClearAction()->isEnabled());
    EXPECT_TRUE(Form.FindAction()->isEnabled());
    EXPECT_FALSE(Form.FindNextAction()->isEnabled());
    EXPECT_TRUE(messages.empty());

    // A click moves the caret: line and column follow, tabs counted as the viewer shows them.
    const qint64 Error = Text.indexOf("ERROR");
    // The caret is set by byte offset, here 24: 12 bytes for the first line with its break, then
    // 12 for "second", the tab and "line ".
    Form.Viewer()->SetCaret(Error);
    WaitForLineCount();
    EXPECT_EQ(Form.LineText(), QStringLiteral("2"));
    EXPECT_EQ(Form.ColumnText(), QStringLiteral("14")); // "second", a tab to 8, "line "
}

TEST_F(LogViewerTest, AMissingLogLeavesTheViewerClosedWithoutABox)
{
    Form.OpenLog(QStringLiteral("\\\\FS1\\SYS\\ETC\\NONE.LOG"));
    EXPECT_FALSE(Form.IsOpen());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(Form.ClearAction()->isEnabled());
    EXPECT_FALSE(Form.FindAction()->isEnabled());
    EXPECT_FALSE(Form.FindNextAction()->isEnabled());
    EXPECT_EQ(Form.SizeText(), LogSizeText(0));
    // The path panel says why the viewer is empty.
    EXPECT_TRUE(Form.PathText().startsWith(QStringLiteral("SYS:ETC\\NONE.LOG - ")))
        << Form.PathText().toStdString();
    EXPECT_TRUE(Form.PrintedLines(false).isEmpty());
}

TEST_F(LogViewerTest, ALargeLogShowsItsFirstScreenWithoutBeingReadWhole)
{
    QByteArray Big;
    // Numbering starts at 1 and each pass adds one line, so the count of line breaks is also the
    // number in the last line.
    for (int I = 1; Big.size() < 8 * 1024 * 1024; ++I)
        Big += "12:00:00 line " + QByteArray::number(I) + " of the console log\r\n";
    const qint64 Lines = Big.count('\n');
    world.file("FS1", LogVol, Big);
    Form.OpenLog(LogUnc);
    ASSERT_TRUE(Form.IsOpen());
    auto *Source = dynamic_cast<filemgr::TWsFileSource *>(Form.Viewer()->Source());
    // Has to come before the wait for the line count, which goes on through the log and adds to
    // the reads. The limit is a quarter of the log, about 2 MB.
    ASSERT_NE(Source, nullptr);
    // The screen and the first slice of the line count: far less than the log.
    EXPECT_LT(qint64(Source->Reads()) * filemgr::TPagedFile::PageSize, Big.size() / 4);
    // Finding the last line's text among the visible ones shows that the screen is taken from the
    // end of the log.
    EXPECT_TRUE(Form.Viewer()->VisibleLines().contains(
        QStringLiteral("12:00:00 line %1 of the console log").arg(Lines)));
    WaitForLineCount();
    EXPECT_EQ(Form.LineText(), QString::number(Lines));
}

TEST_F(LogViewerTest, ClearingEmptiesTheLogInPlaceKeepingItsEntry)
{
    world.user("ORVEK", "CN=BOB.O=ORVEK", "pw");
    // The log is made again as BOB's, while ADMIN does the clearing. Were it deleted and created
    // anew, the creator would become ADMIN and the attribute and trustees could be lost.
    world.file("FS1", LogVol, Text,
               {.attributes = nwc::FA_SHAREABLE, .owner = QStringLiteral("CN=BOB.O=ORVEK")});
    const auto OwnerBefore = world.entry("FS1", LogVol).creator;
    world.trustee("FS1", LogVol, Admin, nwc::TR_READ | nwc::TR_WRITE);
    const auto TrusteesBefore = world.trustees("FS1", LogVol);
    Form.OpenLog(LogUnc);

    Answer = platform::MessageAnswer::No;
    Form.ClearLog();
    EXPECT_EQ(Disk("ETC/CONSOLE.LOG"), Text);
    EXPECT_TRUE(Form.IsOpen());

    Answer = platform::MessageAnswer::Yes;
    // The refused round asked its question too; without this the count below would be 2.
    messages.clear();
    Form.ClearLog();
    ASSERT_EQ(messages.size(), 1u); // the question only
    EXPECT_EQ(messages[0], QStringLiteral("Do you want to clear log file ?"));
    EXPECT_EQ(Disk("ETC/CONSOLE.LOG"), QByteArray());
    EXPECT_TRUE(Form.IsOpen());
    EXPECT_EQ(Form.SizeText(), LogSizeText(0));
    const auto Entry = world.entry("FS1", LogVol);
    EXPECT_TRUE(Entry.attributes & nwc::FA_SHAREABLE);
    EXPECT_EQ(Entry.creator, OwnerBefore);
    const auto TrusteesAfter = world.trustees("FS1", LogVol);
    // Stops the test on a difference in length, since the loop indexes both lists by the same
    // position.
    ASSERT_EQ(TrusteesAfter.size(), TrusteesBefore.size());
    for (int I = 0; I < TrusteesAfter.size(); ++I) {
        EXPECT_EQ(TrusteesAfter[I].object, TrusteesBefore[I].object);
        EXPECT_EQ(TrusteesAfter[I].rights, TrusteesBefore[I].rights);
    }
}

TEST_F(LogViewerTest, ALogTheServerHoldsOpenIsToldAndShownUnchanged)
{
    // As a server keeps its logs: open for reading and writing, denying other writers.
    world.build([](lab::network::Builder &B) {
        B.openFile(QStringLiteral("FS1"), LogVol, 0,
                   lab::server::stations::OpenMode{.task = 0, .accessControl = 0x03 | 0x08});
    });
    Form.OpenLog(LogUnc);
    ASSERT_TRUE(Form.IsOpen());
    Form.ClearLog();
    // The default answer is Yes, so the question comes first and the failure second. Reading is
    // still allowed, which is why the log opens at all.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1],
              QStringLiteral("Can't clear log file\n") + nw::GetNWErrorText(FileInUse));
    EXPECT_EQ(Disk("ETC/CONSOLE.LOG"), Text);
    EXPECT_TRUE(Form.IsOpen());
    EXPECT_EQ(Form.SizeText(), LogSizeText(Text.size()));
}

TEST_F(LogViewerTest, FindAndFindNext)
{
    Form.OpenLog(LogUnc);
    // A global search from the top finds the first; Find Next goes on from the caret.
    FindAnswer = TFileViewForm::TFindRequest{QStringLiteral("error"), false, false, true};
    Find();
    EXPECT_EQ(Form.SearchFlags(), TFileViewForm::sfFind | TFileViewForm::sfGlobal);
    EXPECT_EQ(Form.Viewer()->SelectionStart(), Text.indexOf("ERROR"));
    EXPECT_TRUE(Form.FindNextAction()->isEnabled());
    Find(true);
    // Find Next drops the global flag; with it, the search would begin at the top again and find
    // the first ERROR.
    EXPECT_EQ(Form.SearchFlags(), TFileViewForm::sfFind);
    EXPECT_EQ(Form.Viewer()->SelectionStart(), Text.lastIndexOf("ERROR"));
    Find(true);
    // Nothing follows the second ERROR and the search doesn't wrap round: a box tells it, and the
    // selection stays where it was.
    EXPECT_EQ(messages.back(), QStringLiteral("Search string 'error' not found"));
    EXPECT_EQ(Form.Viewer()->SelectionStart(), Text.lastIndexOf("ERROR"));

    // Cancel keeps the text and Find Next; an empty text clears both.
    FindAnswer.reset();
    Form.AskFind();
    EXPECT_EQ(Form.FindText(), QStringLiteral("error"));
    EXPECT_TRUE(Form.FindNextAction()->isEnabled());
    // Unlike the reset above, this is a dialog accepted with an empty text, not one cancelled.
    FindAnswer = TFileViewForm::TFindRequest{};
    Form.AskFind();
    EXPECT_EQ(Form.FindText(), QString());
    EXPECT_FALSE(Form.FindNextAction()->isEnabled());

    // Opening another log forgets the text.
    FindAnswer = TFileViewForm::TFindRequest{QStringLiteral("line"), false, true, false};
    Find();
    EXPECT_EQ(Form.SearchFlags(), TFileViewForm::sfFind | TFileViewForm::sfMatchCase);
    // Opening the same path again counts as a new log.
    Form.OpenLog(LogUnc);
    EXPECT_EQ(Form.FindText(), QString());
    EXPECT_FALSE(Form.FindNextAction()->isEnabled());
}

TEST_F(LogViewerTest, PrintsEveryLineOrTheSelectionAsShown)
{
    Form.OpenLog(LogUnc);
    EXPECT_EQ(Form.PrintedLines(false),
              (QStringList{"first line", "second  line ERROR one", "third line", "fourth ERROR two",
                           "last line"}));
    // From "line ERROR" on line 2 to the middle of "fourth".
    Form.Viewer()->Select(Text.indexOf("line ERROR"), Text.indexOf("ERROR two") - 4);
    // (the selection ends before "rth")
    EXPECT_TRUE(Form.HasSelection());
    // "line ERROR" starts after "second" and the tab, at column 8, hence eight blanks. The end
    // lies 4 bytes before "ERROR two", which leaves "fou" of "fourth ".
    EXPECT_EQ(Form.PrintedLines(true),
              (QStringList{"        line ERROR one", "third line", "fou"}));
    Form.Viewer()->Select(Text.indexOf("ERROR one"), Text.indexOf("ERROR one") + 5);
    // Columns from 0: 8 for the tab stop and 5 for "line " put the word at 13.
    EXPECT_EQ(Form.PrintedLines(true), (QStringList{"             ERROR"}));

    // The printer gets those lines: a PDF printer stands in for the dialog.
    bool OfferedSelection = false;
    const QString Pdf = QDir::temp().filePath(QStringLiteral("log-print.pdf"));
    // Accepts the print and asks for the selection, still the single word chosen above. CanSelect
    // is kept so the test can check that the choice was offered.
    Form.SetPrinterAsker([&](QPrinter &P, bool CanSelect, bool &Selection) {
        OfferedSelection = CanSelect;
        P.setOutputFormat(QPrinter::PdfFormat);
        P.setOutputFileName(Pdf);
        Selection = true;
        return true;
    });
    Form.Print();
    EXPECT_TRUE(OfferedSelection);
    // QFileInfo gives size 0 for a file that doesn't exist, so this also fails when nothing was
    // written.
    EXPECT_TRUE(QFileInfo(Pdf).size() > 0);
    EXPECT_TRUE(messages.empty());
}

} // namespace
} // namespace console

// The SET report from the keyboard: the Server menu's "Parameters", "Print...", the printing
// dialog's preview of FS1's communications parameters, saved from the preview window to a PDF
// file through its save dialog; the NLM page's Print command, previewing a module's
// information and saving it to a PDF file. Pictures of the dialogs and the previews at 100%
// and 200%.

#include "console/FNLMPage.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uPrnNlmDlg.h"
#include "console/uPrnSetDlg.h"
#include "nw/widgets/ReportPreview.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeView>

namespace journeys {
namespace {

// Plays two printing sessions in the console's window, from a menu or a page through the printing
// dialog and the preview to a PDF whose text is read back. Both tests queue keys, waits and checks
// on a TJourney and play them with Run(), so the lambdas look the windows up afresh when their
// step comes. Waits for a window stand before the steps that use it, which lets those steps call
// dialog() and preview() without a null check. After Run() the test repeats itself at double
// scale, for which the first session has to be stopped.
class ReportJourney : public JourneyTest
{
protected:
    // Window is a function and not a widget because the dialog or the preview does not exist yet
    // when the step is queued. Its result is dereferenced when the picture is taken, so it must
    // not be null by then.
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget *()> Window)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [Name, Window] {
            // The suffix keeps the pictures of the two runs apart: kord-print-sets at 100%,
            // kord-print-sets@200 at double scale.
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(*Window(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    void AtDoubleScaleToo()
    {
        // The repeated test comes through here as well; atDoubleScale() is true there, which keeps
        // it from starting yet another run.
        if (!testsupport::atDoubleScale()) {
            Stop();
            // An empty string means success; anything else goes into the failure message.
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }
    // GoogleTest builds a new fixture for each test, so the folder starts empty and a PDF found in
    // it was written by this test's own save. It is removed with the fixture.
    QTemporaryDir dir;
};

TEST_F(ReportJourney, ANewUserSavesTheSetReportAsPdfFromThePreview)
{
    Start();
    const QString pdf = dir.filePath(QStringLiteral("fs1-sets.pdf"));
    // Null when no modal window is up or when it is of another class, so one lambda serves to wait
    // both for the dialog to open and for it to close.
    const auto dialog = [] {
        return qobject_cast<console::TPrnSetDlg *>(QApplication::activeModalWidget());
    };
    const auto preview = [] { return nw::TfrmNetScapePreview::Current(); };
    TJourney journey;
    journey.WaitFor(QStringLiteral("the window on FS1"), [this] { return Idle(); })
        .Keys(QStringLiteral("Alt+S"))
        .Keys(QStringLiteral("P"))
        .Keys(QStringLiteral("P"))
        .WaitFor(QStringLiteral("the printing dialog"), [dialog] { return dialog() != nullptr; })
        .Type(QStringLiteral("Comm"))
        .WaitFor(QStringLiteral("Communications chosen"), [dialog] {
            // The first letters typed choose the entry; comparing its whole text makes sure that
            // the right section is the one previewed.
            return dialog()->C_Sections->currentText() == QLatin1String("Communications");
        });
    Picture(journey, QStringLiteral("kord-print-sets"),
            [dialog]() -> QWidget * { return dialog(); });
    journey.Keys(QStringLiteral("Alt+V"))
        .WaitFor(QStringLiteral("the preview"),
                 [preview] { return preview() && preview()->isActiveWindow(); })
        .Then(QStringLiteral("its first page"),
              [preview] {
                  EXPECT_EQ(preview()->windowTitle(), "Parameters of FS1");
                  EXPECT_EQ(preview()->PageStatus(), "Page 1 of 1");
              })
        .Keys(QStringLiteral("Ctrl+0"), [preview] { return preview()->isActiveWindow(); })
        .Then(QStringLiteral("at 100%"),
              [preview] { EXPECT_EQ(preview()->ZoomStatus(), "Zoom 100%"); });
    // Ctrl+0 came first, so the picture does not depend on the zoom the preview opens with.
    Picture(journey, QStringLiteral("kord-preview-sets"),
            [preview]() -> QWidget * { return preview(); });
    journey.Keys(QStringLiteral("Ctrl+S"))
        .WaitFor(QStringLiteral("the save dialog"),
                 [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); })
        .Type(pdf)
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the PDF written"), [pdf] { return QFile::exists(pdf); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the preview closed"), [preview] { return !preview(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the dialog closed"), [dialog] { return !dialog(); })
        .Then(QStringLiteral("the PDF's text"), [pdf] {
            QProcess text;
            // With "-" as its output file pdftotext writes to standard output, and -layout keeps
            // the columns of the page.
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            // False as well when pdftotext cannot be started, so the program must be installed.
            // ASSERT_TRUE leaves this lambda, not the whole test.
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(printed.contains(QLatin1String("Parameters of FS1")));
            EXPECT_TRUE(printed.contains(QLatin1String("Enable IPX Checksums")));
        });
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

TEST_F(ReportJourney, ANewUserSavesAModulesReportAsPdfFromTheNlmPage)
{
    const QString module = QStringLiteral("CALNLM32.NLM");
    Start();
    const QString pdf = dir.filePath(QStringLiteral("calnlm32.pdf"));
    const auto dialog = [] {
        return qobject_cast<console::TPrnNlmDlg *>(QApplication::activeModalWidget());
    };
    const auto preview = [] { return nw::TfrmNetScapePreview::Current(); };
    TJourney journey;
    journey.Keys(QStringLiteral("Ctrl+4"), [this] { return Idle(); })
        .Click(QStringLiteral("the module ") + module,
               [this, &module]() -> TSpot {
                   // An empty spot means that there is nothing to click yet: the page is still
                   // loading or the module is not listed.
                   if (!Idle() || !PageShown(console::pgLoadedNLM))
                       return {};
                   auto *list = Page<console::TNlmListForm>()->findChild<QTreeView *>(
                       QStringLiteral("NLMList"));
                   // Looks for one exact match of the displayed text, from the first row on; in an
                   // empty model the result is empty too.
                   const QModelIndexList found = list->model()->match(
                       list->model()->index(0, 0), Qt::DisplayRole, module, 1, Qt::MatchExactly);
                   if (found.isEmpty())
                       return {};
                   // Scrolled first, because visualRect() is in the viewport's coordinates and the
                   // centre of a row out of view would lie outside it.
                   list->scrollTo(found.first());
                   return {list->viewport(), list->visualRect(found.first()).center()};
               })
        .WaitFor(QStringLiteral("its details"),
                 [this, &module] {
                     // The details must have caught up with the click before Ctrl+P, since the
                     // dialog is expected to offer this very module.
                     auto *name = Page<console::TNlmListForm>()->findChild<QLabel *>(
                         QStringLiteral("lblNlmName"));
                     return Idle() && name && name->text().contains(module, Qt::CaseInsensitive);
                 })
        .Keys(QStringLiteral("Ctrl+P"))
        .WaitFor(QStringLiteral("the printing dialog"), [dialog] { return dialog() != nullptr; })
        .Then(QStringLiteral("the module offered first"), [dialog, &module] {
            EXPECT_EQ(dialog()->rbNLM->text(), QStringLiteral("About module ") + module);
            EXPECT_TRUE(dialog()->rbNLM->isChecked());
        });
    Picture(journey, QStringLiteral("kord-print-nlm"),
            [dialog]() -> QWidget * { return dialog(); });
    journey.Keys(QStringLiteral("Alt+V"))
        .WaitFor(QStringLiteral("the preview"),
                 [preview] { return preview() && preview()->isActiveWindow(); })
        .Then(QStringLiteral("its page"),
              [preview, &module] {
                  EXPECT_EQ(preview()->windowTitle(), QStringLiteral("About module ") + module);
                  EXPECT_EQ(preview()->PageStatus(), "Page 1 of 1");
              })
        .Keys(QStringLiteral("Ctrl+0"), [preview] { return preview()->isActiveWindow(); });
    Picture(journey, QStringLiteral("kord-preview-nlm"),
            [preview]() -> QWidget * { return preview(); });
    journey.Keys(QStringLiteral("Ctrl+S"))
        .WaitFor(QStringLiteral("the save dialog"),
                 [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); })
        .Type(pdf)
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the PDF written"), [pdf] { return QFile::exists(pdf); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the preview closed"), [preview] { return !preview(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the dialog closed"), [dialog] { return !dialog(); })
        .Then(QStringLiteral("the PDF's text"), [pdf, &module] {
            QProcess text;
            text.start(QStringLiteral("pdftotext"),
                       {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(60000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(printed.contains(QStringLiteral("About module ") + module));
            EXPECT_TRUE(printed.contains(QLatin1String("Resource tags")));
        });
    // The lambdas hold module by reference, which is sound because Run() plays them while it is
    // still in scope.
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys

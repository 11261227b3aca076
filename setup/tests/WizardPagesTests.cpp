// The setup program's pages: the rules each page follows when it is shown and used, the
// wizard host driven through the real pages by Enter alone, and pictures of every page and
// window.

#include "platform/Registry.h"
#include "setup/InstallEngine.h"
#include "setup/PathSpecifier.h"
#include "setup/ShellFolders.h"
#include "setup/ShellLinks.h"
#include "setup/pages/WizardPages.h"
#include "setup/tests/SetupTestSupport.h"
#include "setup/widgets/OpenFolderDialog.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextBrowser>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// Runs the real setup pages against a small install engine built anew for each test, with
// temporary folders in place of the user's settings, menus and setup files. A test sets up the
// engine, link group or translator, drives a page through its own widgets, and reads the outcome
// back from the engine, the group or the parameter object the page edits. The pages are not handed
// the engine or translator, they look them up, so the fixture must be complete before one is used.
// The browse runner, the host hook and the form registries are process-wide and have to be put
// back after use.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace
// QString belongs to. With it a failed comparison prints the text itself in quotes.
QT_END_NAMESPACE

using namespace setup;
using platform::Hive;
using platform::RegKey;

namespace {

using setup::support::TScopedEnv;

// ASSERT_TRUE returns from the function it stands in, which must therefore return void. A failure
// here is recorded, but the calling test goes on to its next line.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    // The destructor closes and flushes the file, so the bytes are on disk by the time a page
    // reads them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// An environment variable set for the life of the object.
// An engine with a manager of each type, the product's translator, a main link group, and the
// licence and readme files in a folder of their own.
class SetupPages : public ::testing::Test
{
protected:
    // The order matters: the environment comes first, then the registry key that depends on it,
    // then the objects that look both up. A fatal failure here keeps the test body from running.
    void SetUp() override
    {
        ASSERT_TRUE(Files.isValid());
        ASSERT_TRUE(Root.isValid());
        // The store and the menus are the test's own, whatever the caller's environment.
        for (const char *dir : {"config", "home", "data/applications", "xdgconfig"})
            ASSERT_TRUE(QDir().mkpath(Root.filePath(QString::fromLatin1(dir))));
        // These are set before the key below is opened, so that the write lands in the test's own
        // store and not in the user's.
        Env.emplace_back(
            std::make_unique<TScopedEnv>("NODEWARDEN_CONFIG", Root.filePath("config")));
        Env.emplace_back(std::make_unique<TScopedEnv>("HOME", Root.filePath("home")));
        Env.emplace_back(std::make_unique<TScopedEnv>("XDG_DATA_HOME", Root.filePath("data")));
        Env.emplace_back(
            std::make_unique<TScopedEnv>("XDG_CONFIG_HOME", Root.filePath("xdgconfig")));
        // The Programs folder is looked up through this key, so writing it here decides where the
        // program-folder tests create and delete.
        RegKey folders(Hive::CurrentUser, ShellFoldersKey.toString(), RegKey::Create);
        ASSERT_TRUE(
            folders.writeString(QStringLiteral("Programs"), Root.filePath("data/applications")));
        // This guards more than a value: one test removes the Programs folder with all its
        // contents, so nothing may run unless the lookup really leads into the temporary folder.
        ASSERT_EQ(GetProgramsDir(), Root.filePath("data/applications"));
        ClearFormRegistries();
        Translator = std::make_unique<TTranslator>();
        Translator->LoadCompiledTables();
        Translator->SetTranslateInto(tlEnglish);
        Engine = new TInstall(&Owner);
        Engine->Information.ProductName = QStringLiteral("Nodewarden");
        // With no folder type set, the engine's destination is the plain folder text, which the
        // destination tests compare directly.
        Engine->SetDestDirType(nullptr);
        EnsureStandardSpecifiers(&Owner);
        // Counts through the enumerators, so it relies on dmBeforeInstall to dmReboot being
        // consecutive values.
        for (int t = dmBeforeInstall; t <= dmReboot; ++t) {
            auto *manager = new TDialogManager(&Owner);
            manager->ManagerType = TManagerType(t);
            manager->SetContainer(Engine);
        }
        Group = new TMainLinkGroup(&Owner);
        Group->SetContainer(Engine);
        SetSetupFilesFolder(Files.path());
        // The names differ in case on purpose, LICENCE.DE against the Licence.DE a page asks for,
        // to exercise the lookup on file systems that tell case apart. There is a Readme.FR but no
        // French licence, which is why French falls back to ENG for the licence alone.
        for (const char *name : {"Licence.ENG", "LICENCE.DE", "Licence.PL", "Readme.eng",
                                 "Readme.DE", "Readme.PL", "Readme.FR"})
            WriteFile(Files.filePath(QString::fromLatin1(name)),
                      QByteArray("The text of ") + name + '.');
    }
    void TearDown() override
    {
        // The tests install runners that capture their local variables by reference. Putting the
        // real dialog back keeps a later test from calling into variables that are gone.
        BrowseRunner() = [](TOpenFolderDialog &dialog, QWidget *parent) {
            return dialog.Execute(parent);
        };
        SetSetupFilesFolder({});
        ClearFormRegistries();
    }

    // Members are destroyed in reverse order: Owner goes first with the objects it owns, then the
    // translator, then the environment is restored, and the folders are removed last. Keep Owner
    // below what its objects may still use.
    QTemporaryDir Files, Root;
    std::vector<std::unique_ptr<TScopedEnv>> Env;
    std::unique_ptr<TTranslator> Translator;
    QObject Owner;
    TInstall *Engine = nullptr;
    TMainLinkGroup *Group = nullptr;
};

// The licence and readme follow the target language by their own suffix tables; the file is
// found whatever the case of its name, shown as HTML or as plain text, and a missing one stops
// the page.
TEST_F(SetupPages, LicenceAndReadmeFollowTheLanguage)
{
    struct Case
    {
        TTrvlLanguage language;
        const char *licence, *readme;
    };
    const Case cases[] = {
        {tlEnglish, "ENG", "ENG"}, {tlGerman, "DE", "DE"},    {tlPolish, "PL", "PL"},
        {tlFrench, "ENG", "FR"},   {tlSpanish, "ENG", "ENG"},
    };
    TLicenseForm licence(nullptr);
    TReadmeForm readme(nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.licence);
        EXPECT_EQ(LicenceSuffix(c.language), QLatin1String(c.licence));
        EXPECT_EQ(ReadmeSuffix(c.language), QLatin1String(c.readme));
        // FileName takes no language, it reads the translator's target at the moment of the call,
        // so the target has to be set first.
        Translator->SetTranslateInto(c.language);
        EXPECT_EQ(licence.FileName(), QStringLiteral("Licence.") + QLatin1String(c.licence));
        licence.PrepareShow();
        // Each file's text repeats its name as spelled on disk, for example "The text of
        // LICENCE.DE.", so both sides are raised to upper case before they are compared.
        EXPECT_EQ(
            licence.Box->toPlainText().toUpper(),
            (QStringLiteral("The text of Licence.") + QLatin1String(c.licence) + u'.').toUpper());
        readme.PrepareShow();
        EXPECT_EQ(
            readme.Box->toPlainText().toUpper(),
            (QStringLiteral("The text of Readme.") + QLatin1String(c.readme) + u'.').toUpper());
    }

    // The same form is shown again after its file is rewritten, which also proves that PrepareShow
    // reads the file each time and keeps no earlier text.
    Translator->SetTranslateInto(tlEnglish);
    WriteFile(Files.filePath(QStringLiteral("Licence.ENG")),
              "<html><body><p>Terms <b>in bold</b> &amp; more</p></body></html>");
    licence.PrepareShow();
    EXPECT_EQ(licence.Box->toPlainText(), QStringLiteral("Terms in bold & more"));
    // Angle brackets alone must not turn the text into HTML; taken as markup, the part between
    // them would be lost.
    WriteFile(Files.filePath(QStringLiteral("Licence.ENG")), "a < b and c > d\nline two");
    licence.PrepareShow();
    EXPECT_EQ(licence.Box->toPlainText(), QStringLiteral("a < b and c > d\nline two"));

    ASSERT_TRUE(QFile::remove(Files.filePath(QStringLiteral("Readme.eng"))));
    EXPECT_THROW(readme.PrepareShow(), ETarvinelAbnormal);
}

// The language page offers the languages whose table is filled, the target selected; choosing
// one translates every setup form, this page and the pages not shown yet included, and tells
// every install object.
TEST_F(SetupPages, ChoosingALanguageTranslatesEveryForm)
{
    struct Rows
    {
        int count, cols, rows;
    };
    // The row count is the language count divided by the columns, rounded up: 5 languages in 3
    // columns need 2 rows, and no languages need none.
    for (const Rows r :
         {Rows{3, 1, 3}, Rows{0, 1, 0}, Rows{3, 2, 2}, Rows{4, 2, 2}, Rows{5, 3, 2}, Rows{1, 2, 1}})
        EXPECT_EQ(LanguageGridRows(r.count, r.cols), r.rows) << r.count << "/" << r.cols;

    // Stands for any install object. It is never put into the engine's container, so its count
    // shows that the language change reaches objects outside it too.
    struct TCounting : TInstallObject
    {
        using TInstallObject::TInstallObject;
        int ClassID() const override { return ClassIdDialog; }
        void LanguageChanged() override { ++Changes; }
        int Changes = 0;
    };
    auto *counting = new TCounting(&Owner);

    // Starting from Polish makes the selected row 2 and not the first one, so a page that merely
    // selected row 0 would fail.
    Translator->SetTranslateInto(tlPolish);
    TSelectLanguageForm page(nullptr);
    TWelcomeForm welcome(nullptr);
    TLicenseForm licence(nullptr);
    page.ApplyLanguage();
    welcome.ApplyLanguage();
    page.PrepareShow();
    QStringList offered;
    for (int row = 0; row < page.LanguageGrid->rowCount(); ++row)
        offered << page.LanguageGrid->item(row, 0)->text();
    EXPECT_EQ(offered, (QStringList{"English", "German", "Polish"}));
    EXPECT_EQ(page.LanguageGrid->currentRow(), 2);
    EXPECT_EQ(counting->Changes, 0) << "showing the page chooses nothing";

    // Row 1 is German in the list checked above.
    page.ChooseLanguageAt(1);
    EXPECT_EQ(Translator->TranslateInto(), tlGerman);
    EXPECT_EQ(counting->Changes, 1);
    EXPECT_EQ(page.BackBtn->text(), QStringLiteral("Zurück"));
    EXPECT_EQ(welcome.ProceedBtn->text(), QStringLiteral("Weiter"));
    // The licence page has been neither shown nor translated so far, yet its file name already
    // follows the new target.
    EXPECT_EQ(licence.FileName(), QStringLiteral("Licence.DE"));
    page.ChooseLanguageAt(1);
    EXPECT_EQ(counting->Changes, 1) << "the language in force is not chosen again";
    page.ChooseLanguageAt(0);
    EXPECT_EQ(page.BackBtn->text(), QStringLiteral("Previous"));
}

// The destination page: what is typed becomes the engine's folder; Next waits for a full path;
// Browse makes a missing folder for the dialog and takes back every level it made.
TEST_F(SetupPages, DestinationTakesTypedAndBrowsedFolders)
{
    // Neither opt nor opt/nodewarden exists under the temporary folder, so a browse has two levels
    // to make and to take back.
    const QString start = Files.filePath(QStringLiteral("opt/nodewarden"));
    Engine->SetDestDir(start);
    TSelectDestinationForm page(nullptr);
    page.PrepareShow();
    EXPECT_EQ(page.edDestDir->text(), start);
    EXPECT_TRUE(page.ProceedBtn->isEnabled());

    struct Typed
    {
        const char *text;
        bool proceed;
        const char *destination;
    };
    // Surrounding blanks and the closing slash are dropped before the folder is stored. A relative
    // path or one starting with a tilde is still stored as typed, but Next stays disabled, since
    // neither begins at the root.
    const Typed typed[] = {
        {"/srv/apps/nw", true, "/srv/apps/nw"},
        {"  /srv/apps/nw/  ", true, "/srv/apps/nw"},
        {"", false, ""},
        {"   ", false, ""},
        {"apps/nw", false, "apps/nw"},
        {"~/nw", false, "~/nw"},
    };
    for (const Typed &t : typed) {
        SCOPED_TRACE(t.text);
        page.edDestDir->setText(QString::fromUtf8(t.text));
        EXPECT_EQ(page.ProceedBtn->isEnabled(), t.proceed);
        EXPECT_EQ(Engine->DestDirType(), nullptr);
        EXPECT_EQ(Engine->GetDestinationDir(), QString::fromUtf8(t.destination));
    }

    // Browse over a folder that does not exist: the dialog sees it made, and afterwards neither
    // it nor the parent made with it is left.
    page.edDestDir->setText(start);
    QString seen;
    bool seenExisted = false;
    bool answer = false;
    QString chosen;
    BrowseRunner() = [&](TOpenFolderDialog &dialog, QWidget *) {
        seen = dialog.SelectedFolder;
        seenExisted = QFileInfo(seen).isDir();
        dialog.SelectedFolder = chosen;
        return answer;
    };
    page.Browse();
    EXPECT_EQ(seen, start);
    EXPECT_TRUE(seenExisted);
    EXPECT_FALSE(QFileInfo::exists(Files.filePath(QStringLiteral("opt"))));
    EXPECT_EQ(Engine->GetDestinationDir(), start) << "a cancelled browse changes nothing";

    // The chosen folder ends in a slash, and the engine and the edit are both expected to hold it
    // without one.
    answer = true;
    chosen = Files.path() + u'/';
    page.Browse();
    EXPECT_EQ(Engine->GetDestinationDir(), Files.path());
    EXPECT_EQ(page.edDestDir->text(), Files.path());
    EXPECT_TRUE(page.ProceedBtn->isEnabled());

    // Without a usable folder the dialog opens on its own start and nothing is made.
    for (const char *text : {"", "relative/dir"}) {
        page.edDestDir->setText(QString::fromUtf8(text));
        answer = false;
        page.Browse();
        EXPECT_EQ(seen, QString()) << text;
        // A relative path would be made below the process's working directory, so that is where
        // the first level is looked for.
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative"))) << text;
    }
}

// The program-folder page lists the Programs folder's sub-folders and fills the edit from the
// group's own folder, or the first folder; what the edit holds is where the links go.
TEST_F(SetupPages, ProgramFolderListsAndEditsTheGroup)
{
    const QDir programs(GetProgramsDir());
    struct Case
    {
        QStringList folders;
        QString groupDir;
        QStringList listed;
        QString edit, groupAfter;
    };
    // The edit shows the last part of the group's folder, and showing the page already writes it
    // back: \Orvek\Nodewarden becomes \Nodewarden. An empty group takes the first folder in sorted
    // order, Games, although Office was created first; with no folders either, both stay empty.
    const Case cases[] = {
        {{}, "\\Nodewarden", {}, "Nodewarden", "\\Nodewarden"},
        {{"Office", "Games"},
         "\\Orvek\\Nodewarden",
         {"Games", "Office"},
         "Nodewarden",
         "\\Nodewarden"},
        {{"Office", "Games"}, "", {"Games", "Office"}, "Games", "\\Games"},
        {{}, "", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.groupDir.toStdString());
        // This removes the folder itself along with what the previous case left, so it has to be
        // made again before sub-folders can be added.
        QDir(programs.path()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(programs.path()));
        for (const QString &folder : c.folders)
            ASSERT_TRUE(programs.mkdir(folder));
        // A plain file beside the folders, which must not turn up in the list.
        WriteFile(programs.filePath(QStringLiteral("kord.desktop")), "[Desktop Entry]\n");
        Group->SetDestDir(c.groupDir);
        TSelectFolderForm page(nullptr);
        EXPECT_FALSE(page.SkipPage());
        page.PrepareShow();
        QStringList listed;
        for (int i = 0; i < page.FolderListBox->count(); ++i)
            listed << page.FolderListBox->item(i)->text();
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(page.FolderEdit->text(), c.edit);
        EXPECT_EQ(Group->DestDir(), c.groupAfter);
        if (!c.listed.isEmpty()) {
            // Taking the first match relies on every non-empty case having an Office folder; a new
            // case without one would index an empty list.
            QListWidgetItem *office = page.FolderListBox->findItems("Office", Qt::MatchExactly)[0];
            // Emitting the signal stands for the user's click. The text it puts in the edit is
            // what moves the group.
            page.FolderListBox->itemClicked(office);
            EXPECT_EQ(page.FolderEdit->text(), QStringLiteral("Office"));
            EXPECT_EQ(Group->GetDestinationDir(), programs.filePath(QStringLiteral("Office")));
        }
    }
    // Without a link group there is nothing for the page to edit, so it skips. Group dangles from
    // here on and must not be used again.
    delete Group;
    TSelectFolderForm page(nullptr);
    EXPECT_TRUE(page.SkipPage());
}

// The restart page shows the pending restart without changing it; the user's choice changes it.
TEST_F(SetupPages, RestartChoice)
{
    struct Case
    {
        bool pending;
        int click; // -1: none, 0: yes, 1: no
        bool yesShown, rebootAfter;
    };
    // The last case clicks Yes while it is already checked, which must leave the restart pending.
    const Case cases[] = {
        {true, -1, true, true}, {false, -1, false, false}, {false, 0, false, true},
        {true, 1, true, false}, {true, 0, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pending << " " << c.click);
        Engine->Reboot = c.pending;
        TRebootForm page(nullptr);
        page.PrepareShow();
        EXPECT_EQ(page.YesButton->isChecked(), c.yesShown);
        // Checked before the click, so that a page writing the flag while it sets up its buttons
        // is caught.
        EXPECT_EQ(Engine->Reboot, c.pending);
        if (c.click >= 0)
            (c.click == 0 ? page.YesButton : page.NoButton)->click();
        EXPECT_EQ(Engine->Reboot, c.rebootAfter);
    }
}

// The copy window: a file report moves both bars, a download only the first and shows the
// transfer picture; it sits at the screen's bottom right.
TEST_F(SetupPages, CopyWindowShowsFilesAndDownloads)
{
    TCopyFileForm form(nullptr);
    TFileStatusParameter file;
    file.FileName = QStringLiteral("/opt/nodewarden/bin/kord");
    file.FilePercentDone = 40;
    file.TotalPercentDone = 10;
    // One of the two parameters is null in each call, and the other tells which kind of report it
    // is.
    form.UpdateProgress(&file, nullptr);
    EXPECT_EQ(form.FileBar->value(), 40);
    EXPECT_EQ(form.TotalBar->value(), 10);
    // The form is never shown here, so isVisible would be false for every child; isVisibleTo asks
    // whether the child would appear if the form did.
    EXPECT_FALSE(form.TransferBitmap->isVisibleTo(&form));
    TDownloadStatusParameter download;
    download.FileName = QStringLiteral("files.1");
    download.PercentDone = 75;
    form.UpdateProgress(nullptr, &download);
    EXPECT_EQ(form.FileBar->value(), 75);
    // The download report carries no total, so the 10 from the file report has to stand.
    EXPECT_EQ(form.TotalBar->value(), 10);
    EXPECT_TRUE(form.TransferBitmap->isVisibleTo(&form));
    EXPECT_TRUE(form.TotalBar->isVisibleTo(&form));
    EXPECT_EQ(form.FileLabel->text(), QStringLiteral("files.1"));
    // On a 1024 x 768 screen a 400 x 200 window at 604, 508 leaves 20 pixels to its right (1024 -
    // 400 - 604) and 60 below it (768 - 200 - 508).
    EXPECT_EQ(TCopyFileForm::PlaceAt({1024, 768}, {400, 200}), QPoint(604, 508));
}

// The change-disk window: the path typed or browsed becomes the disk's folder; a cancelled
// browse keeps it.
TEST_F(SetupPages, ChangeDiskTakesTheBrowsedFolder)
{
    TChangeDiskForm form(nullptr);
    TDiskParameter disk(3, QStringLiteral("/media/cdrom"));
    // The form works directly on the caller's object, so this must be set before PrepareShow,
    // which takes the folder and the disk number from it.
    form.DiskParameter = &disk;
    form.PrepareShow();
    // Filling the edit from the parameter must not alter the parameter.
    EXPECT_EQ(disk.Folder, QStringLiteral("/media/cdrom"));
    EXPECT_EQ(form.PromptLabel->text(), QStringLiteral("Please insert disk number 3"));
    form.FolderEdit->setText(QStringLiteral("/mnt/disk3"));
    EXPECT_EQ(disk.Folder, QStringLiteral("/mnt/disk3"));

    bool answer = false;
    bool plain = false;
    BrowseRunner() = [&](TOpenFolderDialog &dialog, QWidget *) {
        // This window asks for a bare dialog: no button for new folders, no path edit and nothing
        // selected beforehand.
        plain = !dialog.ShowCreateButton && !dialog.ShowPathEdit && dialog.SelectedFolder.isEmpty();
        dialog.SelectedFolder = QStringLiteral("/media/usb");
        return answer;
    };
    form.Browse();
    EXPECT_TRUE(plain);
    EXPECT_EQ(disk.Folder, QStringLiteral("/mnt/disk3"));
    answer = true;
    form.Browse();
    EXPECT_EQ(disk.Folder, QStringLiteral("/media/usb"));
    EXPECT_EQ(form.FolderEdit->text(), QStringLiteral("/media/usb"));
}

// The before-install wizard with every real page, walked by Enter alone: the language, welcome,
// licence, readme, destination and program-folder pages in that order, then finished.
TEST_F(SetupPages, TheWizardIsWalkedByEnter)
{
    RegisterWizardPages();
    // Next is disabled without a full path, so with an empty destination Enter could not get past
    // that page.
    Engine->SetDestDir(Files.filePath(QStringLiteral("dest")));
    QStringList titles;
    bool finished = false;
    // ShowDialogs does not return until the wizard ends, so the keys are queued before the host
    // runs and pressed from inside its event loop.
    TDialogManager::HostShowing() = [&](TBaseFormContainer *host) {
        // The host pointer is copied because the outer lambda's parameter is gone when the timer
        // fires; the rest refers to the test's locals, which live until ShowDialogs returns.
        QTimer::singleShot(0, host, [&, host] {
            host->activateWindow();
            // Six pages need six presses. The limit of 12 stops the loop if a page refuses to move
            // on.
            for (int step = 0; step < 12 && host->isVisible(); ++step) {
                titles << host->windowTitle();
                QWidget *focus = QApplication::focusWidget();
                // The key goes to the focused widget as a real press would, or to the host when
                // focus is elsewhere or nowhere.
                QTest::keyClick(focus && host->isAncestorOf(focus) ? focus : host, Qt::Key_Return);
            }
            // A wizard still open here would keep ShowDialogs from returning, so it is aborted and
            // the test fails instead of hanging.
            finished = !host->isVisible();
            if (!finished)
                host->EndWizard(mrAbort);
        });
    };
    TDialogManager *manager = FindDialogManager(dmBeforeInstall);
    ASSERT_NE(manager, nullptr);
    EXPECT_NO_THROW(manager->ShowDialogs());
    // TearDown does not reset this hook, and it refers to locals of this test, so it is cleared
    // here.
    TDialogManager::HostShowing() = nullptr;
    EXPECT_TRUE(finished);
    // Each title is noted before its Enter, so a page that held the walk up would appear more than
    // once.
    EXPECT_EQ(titles, (QStringList{"Select a language", "Welcome", "Software license agreement",
                                   "Readme information", "Choose Destination Location",
                                   "Select folder in start menu"}));
    EXPECT_EQ(Engine->GetDestinationDir(), Files.filePath(QStringLiteral("dest")));
}

// Pictures of every page and window, in English and German.
TEST_F(SetupPages, Pictures)
{
    // True when the test is running as its own second pass. The suffix then keeps the larger
    // pictures from replacing the normal ones.
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    // A fixed path, since the temporary folder's name changes from run to run and would show in
    // the pictures.
    Engine->SetDestDir(QStringLiteral("/opt/nodewarden"));
    Engine->Reboot = true;
    QDir().mkpath(GetProgramsDir() + QStringLiteral("/Office"));
    QDir().mkpath(GetProgramsDir() + QStringLiteral("/Utilities"));
    WriteFile(Files.filePath(QStringLiteral("Licence.ENG")),
              "NODEWARDEN LICENCE AGREEMENT\n\nThis licence lets you install and use the suite on "
              "the computers of your organisation. You may not sell it or lend it out.");
    WriteFile(Files.filePath(QStringLiteral("Licence.DE")),
              "NODEWARDEN LIZENZVERTRAG\n\nDiese Lizenz erlaubt es Ihnen, die Programme auf den "
              "Rechnern Ihrer Organisation zu installieren und zu verwenden.");
    WriteFile(Files.filePath(QStringLiteral("Readme.eng")),
              "<h3>Nodewarden</h3><p>Read this before you install: the console needs a "
              "running lab or server.</p>");
    WriteFile(Files.filePath(QStringLiteral("Readme.DE")),
              "<h3>Nodewarden</h3><p>Bitte vor der Installation lesen: die Konsole braucht "
              "einen laufenden Server.</p>");
    // Pending layout and paint events are handled first, so that the picture shows the finished
    // window. An empty result means that nothing was saved.
    const auto take = [&](QWidget &widget, const QString &name) {
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(widget, name + suffix).isEmpty());
    };
    for (const TTrvlLanguage language : {tlEnglish, tlGerman}) {
        Translator->SetTranslateInto(language);
        const QString tag = language == tlEnglish ? QStringLiteral("en") : QStringLiteral("de");
        {
            TBaseFormContainer host;
            // This name hides the loop's language until the block ends; the tag was worked out
            // before it.
            auto *language = new TSelectLanguageForm(&host);
            host.AddPage(language);
            language->ApplyLanguage();
            host.show();
            host.ShowFirstPage();
            take(host, QStringLiteral("pg-language-") + tag);
        }
        // Builds a fresh host around one page. With withPrevious a welcome page goes in front, so
        // that the page is pictured with its Back button, and the page wanted is then at index 1,
        // otherwise at 0.
        const auto pageIn = [&](auto make, const QString &name, bool withPrevious) {
            TBaseFormContainer host;
            if (withPrevious)
                host.AddPage(new TWelcomeForm(&host));
            TBaseInstallForm *form = make(&host);
            host.AddPage(form);
            // The welcome page is translated as well, although only the last page is pictured.
            for (int i = 0; i < host.PageCount(); ++i)
                host.Page(i)->ApplyLanguage();
            host.show();
            host.ShowPageAt(host.PageCount() - 1, false);
            take(host, QStringLiteral("pg-") + name + u'-' + tag);
        };
        pageIn([](QWidget *o) { return new TWelcomeForm(o); }, QStringLiteral("welcome"), false);
        pageIn([](QWidget *o) { return new TLicenseForm(o); }, QStringLiteral("licence"), true);
        pageIn([](QWidget *o) { return new TReadmeForm(o); }, QStringLiteral("readme"), true);
        pageIn([](QWidget *o) { return new TSelectDestinationForm(o); },
               QStringLiteral("destination"), true);
        pageIn([](QWidget *o) { return new TSelectFolderForm(o); }, QStringLiteral("folder"), true);
        pageIn([](QWidget *o) { return new TGoodInstallForm(o); }, QStringLiteral("good"), false);
        pageIn([](QWidget *o) { return new TBadInstallForm(o); }, QStringLiteral("bad"), false);
        pageIn([](QWidget *o) { return new TRebootForm(o); }, QStringLiteral("restart"), false);

        TCopyFileForm progress(nullptr);
        progress.ApplyLanguage();
        TFileStatusParameter status;
        status.FileName = QStringLiteral("/opt/nodewarden/bin/kord");
        status.FilePercentDone = 64;
        status.TotalPercentDone = 23;
        progress.show();
        progress.UpdateProgress(&status, nullptr);
        take(progress, QStringLiteral("pg-progress-") + tag);

        TChangeDiskForm change(nullptr);
        change.ApplyLanguage();
        TDiskParameter disk(2, QStringLiteral("/media/cdrom"));
        // Set before PrepareShow, which reads the disk from it.
        change.DiskParameter = &disk;
        change.PrepareShow();
        change.show();
        take(change, QStringLiteral("pg-changedisk-") + tag);
    }
    // Only the normal pass starts the double-scale one; without this check each pass would start
    // another. The returned text is empty on success and otherwise becomes the failure message.
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

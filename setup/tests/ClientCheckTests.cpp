// The client check: the answers of the client's library of calls told apart and the library
// released after each; the suite's own client library found present; the page that shows when
// the client is missing, in the wizard, in each language, and in pictures.

#include "setup/ClientCheck.h"
#include "setup/InstallEngine.h"
#include "setup/NoClientPage.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace setup;

namespace {

const QString Fixture = QStringLiteral(NW_CLIENT_FIXTURE);
const QString RealClient = QStringLiteral(NW_CLIENT_LIBRARY);
const QString Missing = QStringLiteral("/nonexistent/libnwcalls.so");

// Whether the process still has the library at path mapped.
bool StillLoaded(const QString &path)
{
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

// Puts the library the check loads back when a test ends.
class ClientLibraryScope
{
public:
    explicit ClientLibraryScope(TClientLibrary library)
        : FReplaced(SetClientLibrary(std::move(library)))
    {
    }
    ~ClientLibraryScope() { SetClientLibrary(FReplaced); }
    ClientLibraryScope(const ClientLibraryScope &) = delete;
    ClientLibraryScope &operator=(const ClientLibraryScope &) = delete;

private:
    TClientLibrary FReplaced;
};

TEST(ClientCheck, TellsTheClientsAnswersApartAndReleasesTheLibrary)
{
    struct Case
    {
        const char *what;
        QString path;
        QByteArray entry;
        bool present;
    };
    const Case cases[] = {
        {"library absent", Missing, "InitAnswersZero", false},
        {"entry absent", Fixture, "NoSuchEntry", false},
        {"initialisation answers 0", Fixture, "InitAnswersZero", true},
        {"called with (0, 0)", Fixture, "InitWantsZeros", true},
        {"initialisation answers 5", Fixture, "InitAnswersFive", false},
        {"initialisation raises", Fixture, "InitRaises", false},
    };
    ASSERT_FALSE(StillLoaded(Fixture));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsClientPresent({c.path, c.entry}), c.present);
        EXPECT_FALSE(StillLoaded(Fixture));
    }
}

// The suite's own client library is the one the check loads by default, and on a machine where
// it loads, the client is present; by a path that fails, it is not.
TEST(ClientCheck, TheSuitesClientLibraryIsFound)
{
    const TClientLibrary byDefault = DefaultClientLibrary();
    EXPECT_EQ(QFileInfo(RealClient).fileName(), byDefault.Path);
    EXPECT_EQ(ClientLibrary().Path, byDefault.Path);
    EXPECT_TRUE(IsClientPresent({RealClient, byDefault.Entry}));
    EXPECT_FALSE(IsClientPresent({Missing, byDefault.Entry}));
    EXPECT_FALSE(IsClientPresent({RealClient, "NoSuchEntry"}));
}

// A distribution carries the client library beside its setup program: a bare name is looked
// for in the program's folder first, then by the system's search; a path is taken as it is.
TEST(ClientCheck, LooksBesideTheProgramFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("libnwcalls-beside.so");
    ASSERT_TRUE(QFile::copy(Fixture, folder.filePath(name)));
    struct Case
    {
        const char *what;
        QString path;
        QString programFolder;
        QString file;
        bool present;
    };
    const Case cases[] = {
        {"beside the program", name, folder.path(), folder.filePath(name), true},
        {"not beside, not on the search path", name, QTemporaryDir().path(), name, false},
        {"no program folder", name, QString(), name, false},
        {"a path is kept", Missing, folder.path(), Missing, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClientLibraryFile(c.path, c.programFolder), c.file);
        EXPECT_EQ(IsClientPresent({c.path, "InitAnswersZero"}, c.programFolder), c.present);
    }
}

// A named page standing for the language and welcome pages around the client page.
class TNamedPage : public TBaseInstallForm
{
public:
    TNamedPage(QWidget *owner, const QString &name) : TBaseInstallForm(owner, dmBeforeInstall)
    {
        setObjectName(name);
        auto *layout = new QVBoxLayout(Client());
        layout->addWidget(new QLabel(name, Client()));
    }
};

// The before-install wizard of the setup program: language, client check, welcome, registered
// in that order.
class ClientPageWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearFormRegistries();
        Engine = new TInstall(&Owner);
        Engine->OnUserAbort = [this](TCustomInstall *, bool &quit) {
            ++Questions;
            quit = true;
        };
        auto *manager = new TDialogManager(&Owner);
        manager->ManagerType = dmBeforeInstall;
        manager->SetContainer(Engine);
        Manager = manager;
        RegisterInstallForm(
            [](QWidget *owner) { return new TNamedPage(owner, QStringLiteral("Language")); });
        RegisterNoClientPage();
        RegisterInstallForm(
            [](QWidget *owner) { return new TNamedPage(owner, QStringLiteral("Welcome")); });
    }
    void TearDown() override
    {
        TDialogManager::HostShowing() = nullptr;
        ClearFormRegistries();
    }

    // Runs the wizard with steps taken once it shows; answers whether it ended in a user abort.
    bool RunWizard(const std::function<void(TBaseFormContainer *)> &steps)
    {
        TDialogManager::HostShowing() = [&](TBaseFormContainer *host) {
            QTimer::singleShot(0, host, [&, host] {
                steps(host);
                if (host->isVisible())
                    host->EndWizard(mrOk);
            });
        };
        try {
            Manager->ShowDialogs();
        } catch (const EAIUserAbort &) {
            return true;
        }
        return false;
    }

    static QString Current(TBaseFormContainer *host)
    {
        return host->CurrentPage() ? host->CurrentPage()->objectName() : QString();
    }

    QObject Owner;
    TInstall *Engine = nullptr;
    TDialogManager *Manager = nullptr;
    int Questions = 0;
};

TEST_F(ClientPageWizard, WithTheClientThePageSkipsBothWays)
{
    const ClientLibraryScope client({RealClient, DefaultClientLibrary().Entry});
    QStringList seen;
    const bool aborted = RunWizard([&](TBaseFormContainer *host) {
        ASSERT_EQ(host->PageCount(), 3);
        EXPECT_EQ(host->Page(1)->objectName(), QStringLiteral("NoClientFound"));
        seen << Current(host);
        host->CurrentPage()->GoNext();
        seen << Current(host);
        host->CurrentPage()->GoBack();
        seen << Current(host);
    });
    EXPECT_FALSE(aborted);
    EXPECT_EQ(seen, QStringList({"Language", "Welcome", "Language"}));
}

// Without the client the page follows the language page, and Abort, by button or by Escape,
// ends the setup as a user abort without a question.
TEST_F(ClientPageWizard, WithoutTheClientThePageShowsAndAbortEndsTheSetup)
{
    const ClientLibraryScope client({Missing, DefaultClientLibrary().Entry});
    for (const bool byEscape : {false, true}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Abort");
        QStringList seen;
        bool backVisible = true;
        const bool aborted = RunWizard([&](TBaseFormContainer *host) {
            seen << Current(host);
            host->CurrentPage()->GoNext();
            seen << Current(host);
            auto *page = static_cast<TNoClientFound *>(host->CurrentPage());
            backVisible = page->BackBtn->isVisible() || page->ProceedBtn->isVisible() ||
                          page->CancelBtn->isVisible();
            EXPECT_TRUE(page->AbortBtn->isVisible());
            if (byEscape)
                QTest::keyClick(host, Qt::Key_Escape);
            else
                page->AbortBtn->click();
        });
        EXPECT_TRUE(aborted);
        EXPECT_EQ(seen, QStringList({"Language", "NoClientFound"}));
        EXPECT_FALSE(backVisible) << "the page offers nothing but Abort";
    }
    EXPECT_EQ(Questions, 0);
}

struct LanguageCase
{
    TTrvlLanguage language;
    const char *suffix;
    QString heading, textStart, button;
};

const LanguageCase Languages[] = {
    {tlEnglish, "en", "Novell Client32 not found!", "Program can't find Novell Client32.",
     "Cancel"},
    {tlGerman, "de", "Novell Client32 nicht gefunden!",
     "Das Programm kann Novell Client32 nicht finden.", "Abbrechen"},
    {tlPolish, "pl", "Nie znaleziono Novell Client32!",
     "Program nie może znaleźć oprogramowania Novell Client32.", "Anuluj"},
};

TEST(ClientPage, TextsComeFromTheTargetLanguagesTable)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    for (const LanguageCase &c : Languages) {
        SCOPED_TRACE(c.suffix);
        translator.SetTranslateInto(c.language);
        TNoClientFound page(nullptr);
        page.ApplyLanguage();
        EXPECT_EQ(page.TranslateLabel2->text(), c.heading);
        EXPECT_TRUE(page.TranslateLabel1->text().startsWith(c.textStart))
            << page.TranslateLabel1->text().toStdString();
        EXPECT_EQ(page.AbortBtn->text(), c.button);
    }
}

TEST(ClientPage, Pictures)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    TTranslator translator;
    translator.LoadCompiledTables();
    for (const LanguageCase &c : Languages) {
        translator.SetTranslateInto(c.language);
        TBaseFormContainer host;
        auto *page = new TNoClientFound(&host);
        page->ApplyLanguage();
        host.AddPage(page);
        host.show();
        QApplication::processEvents();
        const QString name = QStringLiteral("cc-noclient-") + QLatin1String(c.suffix) + suffix;
        EXPECT_FALSE(testsupport::saveScreenshot(host, name).isEmpty());
        EXPECT_FALSE(page->TranslateLabel1->text().isEmpty());
    }
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

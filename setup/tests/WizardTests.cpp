// The wizard framework: page order, navigation with skipping pages, the managers' answers to
// the engine's notifications, placement, and the wizard host driven by keys.

#include "setup/InstallEngine.h"
#include "setup/NetLocation.h"
#include "setup/SetupArchive.h"
#include "setup/Wizard.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace setup;

namespace {

// A page with a name, an Order and a switch that makes it skip; it counts its leavings.
class TTestPage : public TBaseInstallForm
{
public:
    TTestPage(QWidget *owner, TManagerType type, int order, QString name, bool finalPage = false)
        : TBaseInstallForm(owner, type), Name(std::move(name))
    {
        Order = order;
        setWindowTitle(Name);
        auto *layout = new QVBoxLayout(Client());
        auto *label = new QLabel(
            QStringLiteral("Page %1: the page's own text goes here.").arg(Name), Client());
        label->setWordWrap(true);
        layout->addWidget(label);
        Edit = new QLineEdit(Client());
        layout->addWidget(Edit);
        layout->addStretch(1);
        if (finalPage)
            UseFinishButton();
    }
    bool SkipPage() override { return Skip; }
    void PageLeaving() override { ++Leavings; }

    QString Name;
    bool Skip = false;
    int Leavings = 0;
    QLineEdit *Edit;
};

class TTestFile : public TCustomInstallFile
{
public:
    using TCustomInstallFile::TCustomInstallFile;
    void ReadArchiveInfo() override {}
    void ReadSourceInfo() override {}
    void CopyFile() override {}
};

// The change-disk window answers at once: with the folder typed, or by Cancel.
class TTestChangeDisk : public TBaseChangeDiskForm
{
public:
    explicit TTestChangeDisk(QWidget *owner) : TBaseChangeDiskForm(owner) {}
    static inline QString Typed;
    static inline bool Cancel = false;

protected:
    void showEvent(QShowEvent *event) override
    {
        TBaseChangeDiskForm::showEvent(event);
        QTimer::singleShot(0, this, [this] {
            if (Cancel) {
                QTest::keyClick(this, Qt::Key_Escape);
            } else {
                FolderEdit->setText(Typed);
                OkBtn->click();
            }
        });
    }
};

// One engine with one manager of each type; the registries hold what a test registers.
class SetupWizard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearFormRegistries();
        Engine = new TInstall(&Owner);
        const char *names[] = {"Before", "Good", "Bad", "Copy", "Disk", "Reboot"};
        for (int t = dmBeforeInstall; t <= dmReboot; ++t) {
            auto *manager = new TDialogManager(&Owner);
            manager->setObjectName(QString::fromLatin1(names[t]));
            manager->ManagerType = TManagerType(t);
            manager->SetContainer(Engine);
            Managers.append(manager);
        }
        // Every wizard shown records its pages and, unless told otherwise, ends with Next
        // through all of them.
        TDialogManager::HostShowing() = [this](TBaseFormContainer *host) {
            Shown.append(PageNames(host));
            QTimer::singleShot(0, host, [this, host] {
                if (AbortShown || !host->CurrentPage())
                    host->EndWizard(mrAbort);
                else
                    for (int guard = 0; guard < 20 && host->isVisible(); ++guard)
                        host->CurrentPage()->GoNext();
            });
        };
    }
    void TearDown() override
    {
        TDialogManager::HostShowing() = nullptr;
        ClearFormRegistries();
    }

    static QStringList PageNames(TBaseFormContainer *host)
    {
        QStringList names;
        for (int i = 0; i < host->PageCount(); ++i)
            names << static_cast<TTestPage *>(host->Page(i))->Name;
        return names;
    }

    static void RegisterPage(TManagerType type, int order, const QString &name, bool skip = false)
    {
        RegisterInstallForm([=](QWidget *owner) -> TBaseInstallForm * {
            auto *page = new TTestPage(owner, type, order, name);
            page->Skip = skip;
            return page;
        });
    }

    TDialogManager *Manager(TManagerType type) const { return Managers.at(type); }

    QObject Owner;
    TInstall *Engine = nullptr;
    QList<TDialogManager *> Managers;
    QList<QStringList> Shown;
    bool AbortShown = false;
};

// The host sorts its pages by Order with an exchange sort, which can reorder pages of equal
// Order: the exact order of equal pages is part of what the user sees.
TEST_F(SetupWizard, PagesAreSortedByTheExchangeSort)
{
    struct Case
    {
        const char *what;
        QList<QPair<int, QString>> registered; // Order, name, in registry order
        QStringList expected;
    };
    const Case cases[] = {
        {"the product's before-install pages in registry order",
         {{5, "welcome"},
          {60, "folder"},
          {45, "destination"},
          {20, "licence"},
          {30, "readme"},
          {0, "language"},
          {0, "client"}},
         {"language", "client", "welcome", "licence", "readme", "destination", "folder"}},
        {"equal pages swapped through a lower third",
         {{1, "a"}, {1, "b"}, {0, "c"}},
         {"c", "b", "a"}},
        {"equal pages swapped twice",
         {{2, "a"}, {1, "b"}, {2, "c"}, {0, "d"}},
         {"d", "b", "c", "a"}},
        {"already sorted", {{0, "a"}, {0, "b"}, {7, "c"}}, {"a", "b", "c"}},
        {"one page", {{3, "only"}}, {"only"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ClearFormRegistries();
        Shown.clear();
        for (const auto &[order, name] : c.registered)
            RegisterPage(dmBeforeInstall, order, name);
        // Pages of other managers are made and dropped.
        RegisterPage(dmAfterGoodInstall, 10, QStringLiteral("good"));
        Engine->Broadcast(ncode::ShowWizard);
        ASSERT_EQ(Shown.size(), 1);
        EXPECT_EQ(Shown.first(), c.expected);
    }
}

// Next and Back over pages that skip. Pages are 'p' (shown) or 's' (skips); each step is N
// (Next) or B (Back) and the state after it: the current page, or F when the wizard finished.
// first/last: IsFirstPage and IsLastPage of the page shown after the step.
TEST_F(SetupWizard, NavigationSkipsPagesBothWays)
{
    struct Step
    {
        char key;   // N, B, or 0 for the start
        char state; // '0'..'3' or 'F'
        bool first, last;
    };
    struct Case
    {
        const char *pages;
        QList<Step> steps;
    };
    const Case cases[] = {
        {"pppp",
         {{0, '0', true, false},
          {'B', '0', true, false},
          {'N', '1', false, false},
          {'N', '2', false, false},
          {'N', '3', false, true},
          {'B', '2', false, false},
          {'N', '3', false, true},
          {'N', 'F', false, false}}},
        {"sspp",
         {{0, '2', true, false},
          {'B', '2', true, false},
          {'N', '3', false, true},
          {'B', '2', true, false}}},
        // Next on the last page that does not skip finishes, although skipping pages follow.
        {"ppss", {{0, '0', true, false}, {'N', '1', false, false}, {'N', 'F', false, false}}},
        {"psps",
         {{0, '0', true, false},
          {'N', '2', false, false},
          {'B', '0', true, false},
          {'N', '2', false, false},
          {'N', 'F', false, false}}},
        {"spsp", {{0, '1', true, false}, {'N', '3', false, true}, {'B', '1', true, false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pages);
        TBaseFormContainer host;
        QList<TTestPage *> pages;
        for (int i = 0; c.pages[i]; ++i) {
            auto *page = new TTestPage(&host, dmBeforeInstall, 0, QString::number(i));
            page->Skip = c.pages[i] == 's';
            host.AddPage(page);
            pages << page;
        }
        host.show();
        for (const Step &step : c.steps) {
            SCOPED_TRACE(std::string(1, step.key ? step.key : 'S'));
            if (step.key == 'N')
                host.CurrentPage()->GoNext();
            else if (step.key == 'B')
                host.CurrentPage()->GoBack();
            if (step.state == 'F') {
                EXPECT_TRUE(host.Finished());
                EXPECT_EQ(host.result(), mrOk);
                EXPECT_FALSE(host.isVisible());
                continue;
            }
            EXPECT_FALSE(host.Finished());
            EXPECT_EQ(host.CurrentIndex(), step.state - '0');
            EXPECT_EQ(host.CurrentPage()->IsFirstPage(), step.first);
            EXPECT_EQ(host.CurrentPage()->IsLastPage(), step.last);
            EXPECT_EQ(host.windowTitle(), QString(c.pages).isEmpty()
                                              ? QString()
                                              : QString::number(host.CurrentIndex()));
            // Back is offered exactly when there is a shown page before this one.
            EXPECT_EQ(host.CurrentPage()->BackBtn->isVisibleTo(host.CurrentPage()), !step.first);
        }
    }
}

TEST_F(SetupWizard, LeavingAPageTellsIt)
{
    TBaseFormContainer host;
    auto *a = new TTestPage(&host, dmBeforeInstall, 0, QStringLiteral("a"));
    auto *b = new TTestPage(&host, dmBeforeInstall, 0, QStringLiteral("b"));
    host.AddPage(a);
    host.AddPage(b);
    host.show();
    a->GoBack(); // nowhere to go: a stays and is not left
    EXPECT_EQ(a->Leavings, 0);
    a->GoNext();
    b->GoBack();
    EXPECT_EQ(a->Leavings, 1);
    EXPECT_EQ(b->Leavings, 1);
}

// A wizard whose every page skips has no page to show and none that could end it: it counts as
// finished without a window, and the install goes on.
TEST_F(SetupWizard, AWizardWhoseEveryPageSkipsShowsNothing)
{
    RegisterPage(dmBeforeInstall, 0, QStringLiteral("a"), true);
    RegisterPage(dmBeforeInstall, 1, QStringLiteral("b"), true);
    AbortShown = true; // were the host shown, it would end with an abort
    EXPECT_NO_THROW(Engine->Broadcast(ncode::ShowWizard));
    EXPECT_TRUE(Shown.isEmpty());
    EXPECT_EQ(CurrentDialogManager(), nullptr);

    // The same with no page of this manager at all.
    ClearFormRegistries();
    RegisterPage(dmReboot, 0, QStringLiteral("reboot"));
    EXPECT_NO_THROW(Engine->Broadcast(ncode::ShowWizard));
    EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(SetupWizard, AnAbortedWizardRaisesUserAbortAndClosingIsRefused)
{
    RegisterPage(dmBeforeInstall, 0, QStringLiteral("a"));
    AbortShown = true;
    EXPECT_THROW(Engine->Broadcast(ncode::ShowWizard), EAIUserAbort);
    EXPECT_EQ(CurrentDialogManager(), nullptr);

    TBaseFormContainer host;
    auto *page = new TTestPage(&host, dmBeforeInstall, 0, QStringLiteral("a"));
    host.AddPage(page);
    host.show();
    host.close(); // the window manager's close
    EXPECT_TRUE(host.isVisible());
    bool asked = false;
    Engine->OnUserAbort = [&](TCustomInstall *, bool &quit) {
        asked = true;
        quit = false;
    };
    page->CancelWizard();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(host.isVisible());
    Engine->OnUserAbort = nullptr;
    page->CancelWizard();
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.result(), mrAbort);
}

// Each manager answers its own codes only; the progress codes check their parameter.
TEST_F(SetupWizard, ManagersAnswerTheirOwnNotifications)
{
    RegisterPage(dmBeforeInstall, 0, QStringLiteral("before"));
    RegisterPage(dmAfterGoodInstall, 0, QStringLiteral("good"));
    RegisterPage(dmAfterBadInstall, 0, QStringLiteral("bad"));
    RegisterPage(dmReboot, 0, QStringLiteral("reboot"));
    RegisterFormClass<TBaseDuringCopyForm>();
    TFileStatusParameter fileStatus;
    TDownloadStatusParameter downloadStatus;
    struct Case
    {
        TManagerType type;
        int code;
        QObject *parameter;
        QString shown; // the wizard page shown, if any
        int progressWindows;
        QString error;
    };
    const Case cases[] = {
        {dmBeforeInstall, ncode::ShowWizard, nullptr, "before", 0, {}},
        {dmAfterGoodInstall, ncode::GoodInstallPage, nullptr, "good", 0, {}},
        {dmAfterBadInstall, ncode::BadInstallPage, nullptr, "bad", 0, {}},
        {dmReboot, ncode::RestartNeeded, nullptr, "reboot", 0, {}},
        {dmChangeDisk, ncode::ShowWizard, nullptr, {}, 0, {}},
        {dmReboot, ncode::GoodInstallPage, nullptr, {}, 0, {}},
        {dmChangeDisk, ncode::Status, &fileStatus, {}, 0, {}},
        {dmDuringCopyFiles, ncode::OperationEnd, nullptr, {}, 0, {}},
        {dmDuringCopyFiles, ncode::Status, &fileStatus, {}, 1, {}},
        {dmDuringCopyFiles, ncode::DownloadStatus, &downloadStatus, {}, 1, {}},
        {dmDuringCopyFiles, ncode::Status, nullptr, {}, 0, "Copy got a nil PO parameter"},
        {dmDuringCopyFiles, ncode::DownloadStatus, nullptr, {}, 0, "Copy got a nil PO parameter"},
        {dmDuringCopyFiles,
         ncode::Status,
         &downloadStatus,
         {},
         0,
         "The PO object passed to Copy is not a TFileStatusParameter object"},
        {dmDuringCopyFiles,
         ncode::DownloadStatus,
         &fileStatus,
         {},
         0,
         "The PO object passed to Copy is not a TDownloadStatusParameter object"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " code " << c.code);
        Shown.clear();
        TDialogManager *manager = Manager(c.type);
        try {
            manager->HandleNotification(Engine, c.code, c.parameter);
            EXPECT_TRUE(c.error.isEmpty());
        } catch (const IException &e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(Shown, c.shown.isEmpty() ? QList<QStringList>{} : QList<QStringList>{{c.shown}});
        EXPECT_EQ(manager->ProgressForms().size(), c.progressWindows);
        manager->CloseProgressForms();
    }
}

TEST_F(SetupWizard, ProgressWindowsOpenOnReportAndAreFreedOnTheEnd)
{
    RegisterFormClass<TBaseDuringCopyForm>();
    TDialogManager *copy = Manager(dmDuringCopyFiles);
    TFileStatusParameter status;
    status.FileName = QStringLiteral("kord");
    status.FilePercentDone = 40;
    status.TotalPercentDone = 10;
    Engine->Broadcast(ncode::Status, &status);
    Engine->Broadcast(ncode::Status, &status);
    ASSERT_EQ(copy->ProgressForms().size(), 1);
    QPointer<TBaseDuringCopyForm> form = copy->ProgressForms().first();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->FileLabel->text(), QStringLiteral("kord"));
    EXPECT_EQ(form->TotalBar->value(), 10);
    Engine->Broadcast(ncode::OperationEnd);
    EXPECT_TRUE(copy->ProgressForms().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()); // freed, not hidden and kept
    Engine->Broadcast(ncode::Status, &status);
    EXPECT_EQ(copy->ProgressForms().size(), 1);
}

// The change-disk request: its parameter is checked in order; an answered request carries the
// folder the user gave back to the file; Cancel aborts the install.
TEST_F(SetupWizard, ChangeDiskChecksItsParameterAndAnswers)
{
    RegisterFormClass<TTestChangeDisk>();
    TDialogManager *disk = Manager(dmChangeDisk);
    auto *file = new TTestFile(&Owner);
    TDiskParameter parameter(2, QStringLiteral("/media/a"));
    QObject other;
    TParameterList oneItem{file};
    TParameterList badFirst{&other, &parameter};
    TParameterList badSecond{file, &other};
    struct Case
    {
        QObject *parameter;
        QString error;
    };
    const Case cases[] = {
        {nullptr,
         "The ParameterObject is Nil in the TDialogManager. Cannot show the change disk form"},
        {&other, "TChangeDiskDlg--PO is not a TList object"},
        {&oneItem, "TChangeDiskDlg--Not engouh parameters for status event"},
        {&badFirst, "TChangeDiskDlg says bad first parameter"},
        {&badSecond, "TChangeDiskDlg says bad second parameter"},
    };
    for (const Case &c : cases) {
        try {
            disk->HandleNotification(Engine, ncode::NewDisk, c.parameter);
            ADD_FAILURE() << c.error.toStdString();
        } catch (const nw::Exception &e) {
            EXPECT_EQ(e.Message(), c.error);
        }
        EXPECT_EQ(CurrentDialogManager(), nullptr);
    }
    EXPECT_FALSE(parameter.Answered);

    TParameterList good{file, &parameter};
    TTestChangeDisk::Typed = QStringLiteral("/media/b");
    TTestChangeDisk::Cancel = false;
    disk->HandleNotification(Engine, ncode::NewDisk, &good);
    EXPECT_TRUE(parameter.Answered);
    EXPECT_EQ(parameter.Folder, QStringLiteral("/media/b"));

    TTestChangeDisk::Cancel = true;
    EXPECT_THROW(disk->HandleNotification(Engine, ncode::NewDisk, &good), EAIUserAbort);
    EXPECT_EQ(CurrentDialogManager(), nullptr);
    // Another manager does not answer the request.
    EXPECT_NO_THROW(Manager(dmBeforeInstall)->HandleNotification(Engine, ncode::NewDisk, nullptr));
}

// A page's texts follow the translator's target, or its fixed language when it has one; the
// language they are in is remembered so that the next translation starts from it.
TEST_F(SetupWizard, PagesTakeTheTranslatorsLanguage)
{
    TTranslator translator;
    translator.LoadCompiledTables();
    translator.SetTranslateInto(tlGerman);
    TTestPage page(nullptr, dmBeforeInstall, 0, QStringLiteral("a"));
    struct Case
    {
        bool fixed;
        TTrvlLanguage fixedLanguage, target;
        QString back;
        TTrvlLanguage textLanguage;
    };
    const Case cases[] = {
        {false, tlUser, tlGerman, "Zurück", tlGerman},
        {true, tlPolish, tlGerman, "Wstecz", tlPolish},
        {false, tlUser, tlEnglish, "Previous", tlEnglish}, // the English table's text
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.back.toStdString());
        translator.SetTranslateInto(c.target);
        page.UseFixedLanguage = c.fixed;
        page.FixedLanguage = c.fixedLanguage;
        page.Retranslate();
        EXPECT_EQ(page.BackBtn->text(), c.back);
        EXPECT_EQ(page.TextLanguage, c.textLanguage);
    }
    EXPECT_TRUE(InstallFormList().contains(&page));
}

// A configuration object registered with a page decides whether the page is made, for which
// manager, and in which place.
TEST_F(SetupWizard, ConfigurationObjectsPlaceTheirPages)
{
    auto *config = new TCustomBaseInstallDlg(&Owner);
    config->setObjectName(QStringLiteral("Config"));
    config->DialogOrder = -1;
    config->SetContainer(Engine);
    RegisterPage(dmBeforeInstall, 5, QStringLiteral("plain"));
    // This page names the reboot manager, but its configuration object gives it to the
    // before-install one.
    RegisterInstallForm(
        [](QWidget *owner) -> TBaseInstallForm * {
            return new TTestPage(owner, dmReboot, 50, QStringLiteral("configured"));
        },
        config);

    Engine->Broadcast(ncode::ShowWizard); // no manager yet: the entry is left out
    EXPECT_EQ(Shown.value(0), QStringList{QStringLiteral("plain")});
    config->SetManager(Manager(dmBeforeInstall));
    EXPECT_EQ(Manager(dmBeforeInstall)->Dialogs(), QList<TCustomBaseInstallDlg *>{config});
    Shown.clear();
    Engine->Broadcast(ncode::ShowWizard);
    EXPECT_EQ(Shown.value(0), (QStringList{QStringLiteral("configured"), QStringLiteral("plain")}));
    EXPECT_TRUE(config->Form.isNull()); // the page went with its host

    config->SetManager(Manager(dmReboot));
    EXPECT_TRUE(Manager(dmBeforeInstall)->Dialogs().isEmpty());
    delete Managers.takeAt(dmReboot);
    EXPECT_EQ(config->Manager(), nullptr);

    const auto message = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const nw::Exception &e) {
            return e.Message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { Manager(dmBeforeInstall)->AddDialog(nullptr); }),
              QStringLiteral("Cannot add a NIL Dialog to the Dialog Manager Before"));
    EXPECT_EQ(message([&] { config->AssignDialogProperties(); }),
              QStringLiteral("Cannot AssignDialogProperties for Config because the Dialog is Nil"));
}

// A final page offers Finish alone; Enter and Escape both end the wizard well.
TEST_F(SetupWizard, AFinalPageOffersFinish)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        TBaseFormContainer host;
        auto *page = new TTestPage(&host, dmAfterGoodInstall, 10, QStringLiteral("done"), true);
        host.AddPage(page);
        host.show();
        EXPECT_TRUE(page->FinishBtn->isVisibleTo(page));
        EXPECT_FALSE(page->ProceedBtn->isVisibleTo(page));
        EXPECT_FALSE(page->BackBtn->isVisibleTo(page));
        EXPECT_FALSE(page->CancelBtn->isVisibleTo(page));
        QTest::keyClick(&host, key);
        EXPECT_TRUE(host.Finished());
        EXPECT_EQ(host.result(), mrOk);
    }
}

// Cancel on the progress window stops the archive and the download only when the user agrees.
TEST_F(SetupWizard, CancelCopyStopsArchiveAndDownload)
{
    TBaseDuringCopyForm form(nullptr);
    for (const bool agree : {false, true}) {
        SharedArchive().Abort = false;
        SetDownloadAborted(false);
        Engine->OnUserAbort = [agree](TCustomInstall *, bool &quit) { quit = agree; };
        form.CancelBtn->click();
        EXPECT_EQ(SharedArchive().Abort, agree);
        EXPECT_EQ(DownloadAborted(), agree);
    }
    SharedArchive().Abort = false;
    SetDownloadAborted(false);
}

TEST(SetupWizardPlacement, PositionsFollowTheTable)
{
    // A 478 x 397 window on 1024 x 768 with a 20-pixel caption, offsets 10 and 5: the centre is
    // 273, 185.5 (truncated to 185 for the host, rounded to even 186 for a dialog).
    struct Case
    {
        TTarvinelDialogPosition position;
        QPoint host, dialog;
    };
    const Case cases[] = {
        {tdpCenterLeft, {10, 190}, {10, 191}},
        {tdpCenter, {283, 190}, {283, 191}},
        {tdpCenterRight, {536, 190}, {536, 191}},
        {tdpBottomLeft, {10, 346}, {10, 346}},
        {tdpBottomCenter, {283, 346}, {283, 346}},
        {tdpBottomRight, {536, 346}, {536, 346}},
        {tdpTopLeft, {10, 5}, {10, 5}},
        {tdpTopCenter, {283, 5}, {283, 5}},
        {tdpTopRight, {536, 5}, {536, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.position));
        EXPECT_EQ(PlaceOnScreenAt(c.position, 10, 5, 478, 397, 1024, 768, 20, false), c.host);
        EXPECT_EQ(PlaceOnScreenAt(c.position, 10, 5, 478, 397, 1024, 768, 20, true), c.dialog);
    }
    // Bottom right without offsets: the lower edge one caption height above the screen's.
    const QPoint p = PlaceOnScreenAt(tdpBottomRight, 0, 0, 478, 397, 1024, 768, 20, false);
    EXPECT_EQ(p.y() + 397, 768 - 20);
}

TEST(SetupWizardRegistry, EntriesAreCheckedByIndex)
{
    ClearFormRegistries();
    EXPECT_EQ(InstallFormCount(), 0);
    try {
        InstallFormEntry(0);
        ADD_FAILURE();
    } catch (const nw::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("0 is an invalid index in the BIFList"));
    }
    RegisterInstallForm(nullptr);
    try {
        InstallFormEntry(0);
        ADD_FAILURE();
    } catch (const nw::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The 0 'th entry in the BIFList is NIL"));
    }
    ClearFormRegistries();
}

// The host by keys alone: Enter presses the focused button or the page's default one, Tab
// walks the page's controls and then Back, Next and Cancel, Escape is Cancel.
TEST_F(SetupWizard, TheHostIsDrivenByKeys)
{
    TBaseFormContainer host;
    QList<TTestPage *> pages;
    for (int i = 0; i < 3; ++i) {
        pages << new TTestPage(&host, dmBeforeInstall, 0, QString::number(i));
        host.AddPage(pages.last());
    }
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const auto focus = [] { return QApplication::focusWidget(); };
    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(focus() ? focus() : &host, k, m);
    };

    EXPECT_EQ(focus(), pages[0]->ProceedBtn);
    key(Qt::Key_Return);
    EXPECT_EQ(host.CurrentIndex(), 1);
    EXPECT_EQ(focus(), pages[1]->ProceedBtn);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), pages[1]->CancelBtn);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), pages[1]->Edit);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), pages[1]->BackBtn);
    key(Qt::Key_Return); // the focused Back
    EXPECT_EQ(host.CurrentIndex(), 0);
    pages[0]->Edit->setFocus();
    key(Qt::Key_Return); // Enter in an edit: the default button
    EXPECT_EQ(host.CurrentIndex(), 1);

    Engine->OnUserAbort = [](TCustomInstall *, bool &quit) { quit = false; };
    key(Qt::Key_Escape);
    EXPECT_TRUE(host.isVisible());
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.result(), mrOk);

    Engine->OnUserAbort = nullptr;
    TBaseFormContainer second;
    auto *only = new TTestPage(&second, dmBeforeInstall, 0, QStringLiteral("only"));
    second.AddPage(only);
    second.show();
    second.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    key(Qt::Key_Escape);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.result(), mrAbort);
}

// Pictures of a host with a page, a progress window and a change-disk window.
TEST_F(SetupWizard, Pictures)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString suffix = doubled ? QStringLiteral("@200") : QString();
    const auto take = [&](QWidget &widget, const QString &name) {
        QApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(widget, name + suffix).isEmpty());
    };
    TBaseFormContainer host;
    auto *first = new TTestPage(&host, dmBeforeInstall, 0, QStringLiteral("Welcome"));
    auto *second = new TTestPage(&host, dmBeforeInstall, 0, QStringLiteral("Destination"));
    host.AddPage(first);
    host.AddPage(second);
    host.show();
    first->GoNext();
    take(host, QStringLiteral("wz-host"));

    TBaseDuringCopyForm progress(nullptr);
    progress.setWindowTitle(QStringLiteral("Copying installation files"));
    TFileStatusParameter status;
    status.FileName = QStringLiteral("/opt/nodewarden/bin/kord");
    status.FilePercentDone = 64;
    status.TotalPercentDone = 23;
    progress.show();
    progress.UpdateProgress(&status, nullptr);
    take(progress, QStringLiteral("wz-progress"));

    TBaseChangeDiskForm change(nullptr);
    change.setWindowTitle(QStringLiteral("Setup needs the next disk"));
    TDiskParameter disk(2, QStringLiteral("/media/cdrom"));
    change.DiskParameter = &disk;
    change.PrepareShow();
    change.show();
    take(change, QStringLiteral("wz-changedisk"));

    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

/*
 * Shows the setup's windows in answer to the engine's notifications: wizards of several pages,
 * progress windows and the request for another disk. Forms are registered as factories in lists,
 * and a TDialogManager builds those that belong to it when a notification fits its type. For a
 * wizard it opens a TBaseFormContainer, which creates, sorts and walks the pages while their
 * buttons call back into it. Configuration objects derived from TCustomBaseInstallDlg pass
 * language, order and placement to the forms, and can also show one page alone. The registries and
 * the current manager are shared by the whole program, so forms must be registered before the
 * notification arrives, and the current manager must be set before pages are built.
 */
#include "setup/Wizard.h"

#include "nw/ExThreads.h"
#include "setup/InstallEngine.h"
#include "setup/NetLocation.h"
#include "setup/SetupArchive.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <memory>

namespace setup {

namespace {

// "page on view: <title> | <texts>" each time a page comes on view, for whoever follows the
// setup from outside (the end-to-end tests); off unless asked for (QT_LOGGING_RULES).
Q_LOGGING_CATEGORY(lcWizardPages, "setup.wizard", QtInfoMsg)

void LogPageOnView(const QString &title, const QWidget *page)
{
    // Leaves before the walk over the child widgets, so a page change costs nothing more while the
    // category is off.
    if (!lcWizardPages().isDebugEnabled())
        return;
    QStringList texts;
    for (const QWidget *widget : page->findChildren<QWidget *>()) {
        // Asks whether the widget would show once the page does. ShowDialog logs before its dialog
        // is on screen, when a plain isVisible() would be false for all of them.
        if (!widget->isVisibleTo(page))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget);
            label && !label->text().isEmpty())
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                 button && !button->text().isEmpty())
            texts << button->text();
    }
    qCDebug(lcWizardPages).noquote() << "page on view:" << title << "|" << texts.join(u" | ");
}

// The lists are function-local statics, so a registration made while other globals are still being
// constructed finds its list ready.
QList<TBIFEntry> &BIFList()
{
    static QList<TBIFEntry> list;
    return list;
}
QList<TDCFEntry> &DCFList()
{
    static QList<TDCFEntry> list;
    return list;
}
QList<TBCDFEntry> &BCDFList()
{
    static QList<TBCDFEntry> list;
    return list;
}
QList<TBaseTarvinelForm *> &FormList()
{
    static QList<TBaseTarvinelForm *> list;
    return list;
}

// Null except while a CurrentManagerScope lives. BuildPages takes its manager from here.
TDialogManager *GCurrentDialogManager = nullptr;

// Sets the current manager for a span and clears it on every way out.
class CurrentManagerScope
{
public:
    explicit CurrentManagerScope(TDialogManager *manager) { GCurrentDialogManager = manager; }
    // Clears the pointer instead of restoring an earlier one, so a scope must not be opened inside
    // another whose code still has to read the current manager.
    ~CurrentManagerScope() { GCurrentDialogManager = nullptr; }
    CurrentManagerScope(const CurrentManagerScope &) = delete;
    CurrentManagerScope &operator=(const CurrentManagerScope &) = delete;
};

[[noreturn]] void RaiseTranslated(const QString &english, const QStringList &args = {})
{
    // The English text is looked up with its placeholders still in it and filled in afterwards; a
    // text already filled in would not match its translation. Since this never returns, callers
    // can use a checked pointer right after the call.
    throw ETarvinelAbnormal(FormatKitText(TranslateExceptionText(english), args));
}

TTranslateBitBtn *MakeButton(const QString &text, int glid, QWidget *parent)
{
    auto *button = new TTranslateBitBtn(text, glid, parent);
    // Enter is the host's: it presses the page's default button or the focused one.
    button->setAutoDefault(false);
    // Twelve widths of "x" are a lower limit, so short texts give buttons of even size and a long
    // translation can still widen its button.
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(u'x') * 12);
    return button;
}

} // namespace

// The offsets count from the edge the position names: inwards from the left, right, top or bottom,
// and as a shift from the middle for centred placements. Only the bottom row allows for the
// caption: a height of 395 on a screen of 768, with a caption of 30 and an offset of 10, gives y =
// 333.
QPoint PlaceOnScreenAt(TTarvinelDialogPosition position, int left, int top, int w, int h, int sw,
                       int sh, int caption, bool rounded)
{
    // Halves are kept as floats because the two callers treat them differently. A width of 477 on
    // 1024 gives 273.5, which is cut to 273 or, with rounded set, becomes 274.
    const float cxf = float(sw) / 2.0f - float(w) / 2.0f;
    const float cyf = float(sh) / 2.0f - float(h) / 2.0f;
    const int cx = rounded ? int(std::nearbyint(cxf)) : int(cxf);
    const int cy = rounded ? int(std::nearbyint(cyf)) : int(cyf);
    int x = 0;
    switch (position) {
    case tdpCenterLeft:
    case tdpBottomLeft:
    case tdpTopLeft:
        x = left;
        break;
    case tdpCenter:
    case tdpBottomCenter:
    case tdpTopCenter:
        x = cx + left;
        break;
    case tdpCenterRight:
    case tdpBottomRight:
    case tdpTopRight:
        x = sw - w - left;
        break;
    }
    int y = 0;
    switch (position) {
    case tdpCenterLeft:
    case tdpCenter:
    case tdpCenterRight:
        y = cy + top;
        break;
    case tdpBottomLeft:
    case tdpBottomCenter:
    case tdpBottomRight:
        y = sh - caption - h - top;
        break;
    case tdpTopLeft:
    case tdpTopCenter:
    case tdpTopRight:
        y = top;
        break;
    }
    return {x, y};
}

QSize PlacementScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a screen the placement still gets a usable size.
    return screen ? screen->geometry().size() : QSize(1024, 768);
}

int PlacementCaptionHeight()
{
    // The style's figure is used because windows are placed before they are shown, when their real
    // frame is not yet known.
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

// Registries ---------------------------------------------------------------------------------

TBIFEntry &RegisterInstallForm(TInstallFormClass formClass, TCustomBaseInstallDlg *config,
                               int reserved)
{
    BIFList().append({std::move(formClass), config, reserved});
    // The reference points into the list and holds only until the next registration, which may
    // move the entries, or until the registries are cleared.
    return BIFList().last();
}

TDCFEntry &RegisterDuringCopyForm(TDuringCopyFormClass formClass, TCustomBaseInstallDlg *config,
                                  int reserved)
{
    DCFList().append({std::move(formClass), config, reserved});
    return DCFList().last();
}

TBCDFEntry &RegisterChangeDiskForm(TChangeDiskFormClass formClass, TCustomBaseInstallDlg *config,
                                   int reserved)
{
    BCDFList().append({std::move(formClass), config, reserved});
    return BCDFList().last();
}

int InstallFormCount()
{
    return int(BIFList().size());
}

// Throws for an index out of range and for an entry without a factory, so BuildPages can call
// FormClass on the result without a check.
const TBIFEntry &InstallFormEntry(int index)
{
    if (index < 0 || index >= BIFList().size())
        RaiseTranslated(QStringLiteral("%d is an invalid index in the BIFList"),
                        {QString::number(index)});
    const TBIFEntry &entry = BIFList().at(index);
    if (!entry.FormClass)
        RaiseTranslated(QStringLiteral("The %d 'th entry in the BIFList is NIL"),
                        {QString::number(index)});
    return entry;
}

const QList<TDCFEntry> &DuringCopyForms()
{
    return DCFList();
}
const QList<TBCDFEntry> &ChangeDiskForms()
{
    return BCDFList();
}

void ClearFormRegistries()
{
    BIFList().clear();
    DCFList().clear();
    BCDFList().clear();
}

TDialogManager *CurrentDialogManager()
{
    return GCurrentDialogManager;
}

// Takes the first manager of the type that belongs to the running engine. Forms call this in their
// constructors; a null result matches no manager, so such a form is dropped by the code that
// created it unless a configuration object places it.
TDialogManager *FindDialogManager(TManagerType type)
{
    TCustomInstall *engine = Engine();
    if (!engine)
        return nullptr;
    for (TInstallContainer *object : InstallObjects()) {
        auto *manager = dynamic_cast<TDialogManager *>(object);
        if (manager && manager->ManagerType == type && manager->Container() == engine)
            return manager;
    }
    return nullptr;
}

bool QueryUserAbort()
{
    TCustomInstall *engine = Engine();
    // With no engine there is nobody to ask, and the abort counts as confirmed.
    return engine ? engine->QueryUserAbort() : true;
}

// TDialogManager ------------------------------------------------------------------------------

TDialogManager::TDialogManager(QObject *owner) : TInstallObject(owner) {}

TDialogManager::~TDialogManager()
{
    // Progress windows are created without a parent, so the manager has to delete them. A window
    // already gone reads as null, and deleting null does nothing.
    for (const QPointer<TBaseDuringCopyForm> &form : std::as_const(FProgressForms))
        delete form.data();
}

// Returns a reference to a single static hook, which callers may set. ShowDialogs calls it once
// the first page is chosen and before exec() blocks.
std::function<void(TBaseFormContainer *)> &TDialogManager::HostShowing()
{
    static std::function<void(TBaseFormContainer *)> hook;
    return hook;
}

// Several managers may get the same notification, so each case first compares the manager's own
// type and ignores what belongs to another. Parameters are checked only after that, which means a
// nil or wrong object raises an error only in the manager that would use it.
void TDialogManager::HandleNotification(TInstallContainer *sender, int code, QObject *parameter)
{
    TInstallObject::HandleNotification(sender, code, parameter);
    switch (code) {
    case ncode::ShowWizard:
        if (ManagerType == dmBeforeInstall)
            ShowDialogs();
        break;
    case ncode::GoodInstallPage:
        if (ManagerType == dmAfterGoodInstall)
            ShowDialogs();
        break;
    case ncode::BadInstallPage:
        if (ManagerType == dmAfterBadInstall)
            ShowDialogs();
        break;
    case ncode::RestartNeeded:
        if (ManagerType == dmReboot)
            ShowDialogs();
        break;
    case ncode::Status:
        if (ManagerType != dmDuringCopyFiles)
            break;
        if (!parameter)
            throw IException(QStringLiteral("%s got a nil PO parameter"), {Name()});
        if (auto *status = dynamic_cast<TFileStatusParameter *>(parameter))
            ShowProgress(status, nullptr);
        else
            throw IException(
                QStringLiteral("The PO object passed to %s is not a TFileStatusParameter object"),
                {Name()});
        break;
    case ncode::DownloadStatus:
        if (ManagerType != dmDuringCopyFiles)
            break;
        if (!parameter)
            throw IException(QStringLiteral("%s got a nil PO parameter"), {Name()});
        if (auto *status = dynamic_cast<TDownloadStatusParameter *>(parameter))
            ShowProgress(nullptr, status);
        else
            throw IException(
                QStringLiteral(
                    "The PO object passed to %s is not a TDownloadStatusParameter object"),
                {Name()});
        break;
    case ncode::OperationEnd:
        if (ManagerType == dmDuringCopyFiles)
            CloseProgressForms();
        break;
    case ncode::NewDisk:
        if (ManagerType == dmChangeDisk)
            ShowChangeDisk(parameter);
        break;
    default:
        break;
    }
}

void TDialogManager::ShowDialogs()
{
    const CurrentManagerScope scope(this);
    auto host = std::make_unique<TBaseFormContainer>();
    host->resize(Width, Height);
    // The position is worked out from the host's own width and height, so the resize has to come
    // first.
    host->PlaceOnScreen(Position, RelativeLeftOffset, RelativeTopOffset);
    if (host->BuildPages() == 0)
        return;
    // A wizard whose every page skips has nothing to show and nothing to end it with: it is
    // finished as if Next had been pressed on its last page.
    if (!host->ShowFirstPage())
        return;
    if (HostShowing())
        HostShowing()(host.get());
    // The exception leaves through the scope and the unique_ptr, so the current manager is cleared
    // and the host with its pages is freed on an abort too.
    if (host->exec() == mrAbort)
        throw EAIUserAbort();
    // Lets events left over from the closing wizard run while the host still exists.
    QCoreApplication::processEvents();
}

// Exactly one of the two parameters is set, depending on the notification. Windows are opened by
// the first report; if no registered form belongs to this manager the list stays empty and the
// next report tries again.
void TDialogManager::ShowProgress(TFileStatusParameter *fileStatus,
                                  TDownloadStatusParameter *downloadStatus)
{
    if (FProgressForms.isEmpty())
        OpenProgressForms();
    for (const QPointer<TBaseDuringCopyForm> &form : std::as_const(FProgressForms))
        if (form)
            form->UpdateProgress(fileStatus, downloadStatus);
}

void TDialogManager::OpenProgressForms()
{
    for (const TDCFEntry &entry : std::as_const(DCFList())) {
        TBaseDuringCopyForm *form = entry.FormClass(nullptr);
        // The form finds its manager in its constructor, so it has to be created before it can be
        // turned down.
        if (form->DM != this) {
            delete form;
            continue;
        }
        if (entry.Config) {
            // PlaceDialog does nothing while Form is empty, so the form is assigned first.
            entry.Config->Form = form;
            entry.Config->PlaceDialog();
        }
        form->PrepareShow();
        form->ApplyLanguage();
        form->show();
        FProgressForms.append(form);
    }
}

void TDialogManager::CloseProgressForms()
{
    // A closed window is freed at once: a later report opens new ones.
    const auto forms = std::exchange(FProgressForms, {});
    for (const QPointer<TBaseDuringCopyForm> &form : forms)
        if (form) {
            form->hide();
            // Deletion waits for the event loop, so a form whose own handler is still running
            // stays valid until that handler returns.
            form->deleteLater();
        }
}

// Uses only the first registered form. If there is none, or it belongs to another manager, the
// method returns before touching the disk parameter, and Answered keeps its value. Otherwise the
// parameter must be a list with the file first and the disk second. The folder the user enters
// comes back through that disk object.
void TDialogManager::ShowChangeDisk(QObject *parameter)
{
    if (BCDFList().isEmpty())
        return;
    const std::unique_ptr<TBaseChangeDiskForm> form(BCDFList().first().FormClass(nullptr));
    const CurrentManagerScope scope(this);
    if (form->DM != this)
        return;
    if (!parameter)
        RaiseTranslated(QStringLiteral(
            "The ParameterObject is Nil in the TDialogManager. Cannot show the change disk form"));
    auto *list = dynamic_cast<TParameterList *>(parameter);
    if (!list)
        RaiseTranslated(QStringLiteral("TChangeDiskDlg--PO is not a TList object"));
    if (list->Items.size() < 2)
        RaiseTranslated(QStringLiteral("TChangeDiskDlg--Not engouh parameters for status event"));
    // The cast serves as a type check only; the file itself is not used.
    if (!dynamic_cast<TCustomInstallFile *>(list->Items.at(0)))
        throw ETarvinelAbnormal(QStringLiteral("TChangeDiskDlg says bad first parameter"));
    auto *disk = dynamic_cast<TDiskParameter *>(list->Items.at(1));
    if (!disk)
        throw ETarvinelAbnormal(QStringLiteral("TChangeDiskDlg says bad second parameter"));
    // Answered: the file asks no question of its own.
    disk->Answered = true;
    // PrepareShow reads the disk number and the folder from here, so this must be set before it is
    // called.
    form->DiskParameter = disk;
    form->PrepareShow();
    form->ApplyLanguage();
    if (form->exec() == mrAbort)
        throw EAIUserAbort();
}

void TDialogManager::AddDialog(TCustomBaseInstallDlg *config)
{
    if (!config)
        RaiseTranslated(QStringLiteral("Cannot add a NIL Dialog to the Dialog Manager %s"),
                        {Name()});
    // Duplicates are not filtered here. SetManager avoids them by returning early when the manager
    // does not change, and RemoveDialog takes out one entry per call.
    FDialogs.append(config);
}

void TDialogManager::RemoveDialog(TCustomBaseInstallDlg *config)
{
    FDialogs.removeOne(config);
}

void TDialogManager::ObjectDestroying(TInstallContainer *object)
{
    TInstallObject::ObjectDestroying(object);
    // Drops the entry of a dialog that is going away, so that FDialogs does not keep a pointer to
    // it.
    if (auto *dialog = dynamic_cast<TCustomBaseInstallDlg *>(object))
        RemoveDialog(dialog);
}

// TBaseTarvinelForm ---------------------------------------------------------------------------

TBaseTarvinelForm::TBaseTarvinelForm()
{
    // The constructor enters the form and the destructor removes it, so the list holds the forms
    // that are alive at the moment.
    FormList().append(this);
}

TBaseTarvinelForm::~TBaseTarvinelForm()
{
    FormList().removeOne(this);
}

const QList<TBaseTarvinelForm *> &InstallFormList()
{
    return FormList();
}

// Fonts and texts are switched separately, and either can use the form's fixed language instead of
// the translator's current one. TextLanguage is both input and result: each pass starts from the
// language the previous one left in the texts. Without a default translator the form stays as it
// is.
void TBaseTarvinelForm::ApplyLanguage()
{
    if (!DefaultTranslator())
        return;
    QWidget *form = FormWidget();
    if (ApplyFonts) {
        if (UseFixedLanguage)
            ApplyTranslatorFontsOf(FixedLanguage, form);
        else
            ApplyTranslatorFonts(form);
    }
    if (TranslateTexts)
        TextLanguage = UseFixedLanguage ? TranslateComponentInto(TextLanguage, FixedLanguage, form)
                                        : TranslateComponent(TextLanguage, form);
}

// TBaseInstallForm ----------------------------------------------------------------------------

TBaseInstallForm::TBaseInstallForm(QWidget *owner, TManagerType type)
    : QWidget(owner), FHost(dynamic_cast<TBaseFormContainer *>(owner)), FClient(new QWidget(this))
{
    // FHost stays null when the owner is not a wizard host. The navigation methods check for that,
    // because a page can also be shown alone.
    DM = FindDialogManager(type);
    auto *layout = new QVBoxLayout(this);
    // The client area takes all the spare height, which keeps the line and the buttons at the
    // bottom.
    layout->addWidget(FClient, 1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    BackBtn = MakeButton(QStringLiteral("< Previous"), 4, this);
    ProceedBtn = MakeButton(QStringLiteral("Next >"), 5, this);
    FinishBtn = MakeButton(QStringLiteral("Finish"), 72, this);
    CancelBtn = MakeButton(QStringLiteral("Cancel"), 6, this);
    FinishBtn->hide();
    strip->addWidget(BackBtn);
    strip->addWidget(ProceedBtn);
    strip->addWidget(FinishBtn);
    strip->addSpacing(12);
    strip->addWidget(CancelBtn);
    layout->addLayout(strip);
    QObject::connect(BackBtn, &QPushButton::clicked, this, [this] { GoBack(); });
    QObject::connect(ProceedBtn, &QPushButton::clicked, this, [this] { GoNext(); });
    // Finish takes the same route as Next: NextPage ends the wizard when no further page can be
    // shown.
    QObject::connect(FinishBtn, &QPushButton::clicked, this, [this] { GoNext(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelWizard(); });
}

// Marks a page shown after the work is done, where going back or cancelling makes no sense. From
// then on PrepareShow chooses between Next and Finish and leaves Back and Cancel hidden.
void TBaseInstallForm::UseFinishButton()
{
    FFinalPage = true;
    CancelBtn->hide();
    BackBtn->hide();
}

QPushButton *TBaseInstallForm::DefaultButton() const
{
    // PrepareShow asks this before the page is on screen, so the test is whether the button would
    // be visible with the page.
    if (ProceedBtn->isVisibleTo(this))
        return ProceedBtn;
    return FinishBtn;
}

// On a final page Escape acts as Finish, but only while Finish is showing; if Next is shown
// instead, the key does nothing.
void TBaseInstallForm::EscapePressed()
{
    if (!FFinalPage)
        CancelWizard();
    else if (FinishBtn->isVisibleTo(this))
        GoNext();
}

// A page also counts as first when all pages before it skip themselves: on index 2 with pages 0
// and 1 skipping, this gives true and Back is hidden.
bool TBaseInstallForm::IsFirstPage()
{
    if (!FHost)
        return false;
    for (int i = 0; i < FHost->CurrentIndex(); ++i)
        if (!FHost->Page(i)->SkipPage())
            return false;
    return true;
}

// Goes by position alone. Later pages that would skip themselves still count, so this can be false
// on the page where Next ends the wizard.
bool TBaseInstallForm::IsLastPage()
{
    return FHost && FHost->PageCount() == FHost->CurrentIndex() + 1;
}

// Without a host the abort is only noted in ModalResult, which ShowDialog reads in its own Cancel
// handler.
void TBaseInstallForm::AbortWizard()
{
    if (FHost)
        FHost->EndWizard(mrAbort);
    else
        ModalResult = mrAbort;
}

void TBaseInstallForm::GoNext()
{
    if (FHost)
        FHost->NextPage();
}

void TBaseInstallForm::GoBack()
{
    if (FHost)
        FHost->PreviousPage();
}

// The container must have made this page current before the call, because PrepareShow works out
// the buttons from the current index.
void TBaseInstallForm::ShowPage()
{
    if (!FHost)
        return;
    PrepareShow();
    raise();
}

void TBaseInstallForm::CancelWizard()
{
    if (QueryUserAbort())
        AbortWizard();
}

void TBaseInstallForm::PrepareShow()
{
    if (!FFinalPage)
        BackBtn->setVisible(!IsFirstPage());
    else {
        const bool last = IsLastPage();
        ProceedBtn->setVisible(!last);
        FinishBtn->setVisible(last);
    }
    // Comes last, since which button is the default depends on the visibility set above.
    DefaultButton()->setFocus();
}

// TBaseFormContainer --------------------------------------------------------------------------

TBaseFormContainer::TBaseFormContainer(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FStack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("BaseFormContainer"));
    setWindowTitle(QStringLiteral("BaseFormContainer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FStack);
    resize(478, 395);
}

TBaseFormContainer::~TBaseFormContainer()
{
    // The pages go with the stack; they are not asked anything on the way.
    FPages.clear();
}

// The stack takes ownership of the page, while FPages decides the order in which pages are walked.
void TBaseFormContainer::AddPage(TBaseInstallForm *page)
{
    FStack->addWidget(page);
    FPages.append(page);
}

// An entry with a configuration object belongs to that object's manager and is tested before its
// page is created. An entry without one has to be created first, because only the page knows its
// manager. Returns the number of pages kept, which may be zero.
int TBaseFormContainer::BuildPages()
{
    TDialogManager *manager = CurrentDialogManager();
    if (!manager)
        RaiseTranslated(QStringLiteral("The current dialog manager is not defined"));
    for (int i = 0; i < InstallFormCount(); ++i) {
        const TBIFEntry &entry = InstallFormEntry(i);
        if (entry.Config && (entry.Config->Manager() != manager || !entry.Config->DialogEnabled()))
            continue;
        TBaseInstallForm *page = entry.FormClass(this);
        if (!entry.Config && page->DM != manager) {
            delete page;
            continue;
        }
        page->DC = entry.Config;
        if (entry.Config) {
            page->InstallObject = entry.Config->Container();
            page->Order = entry.Config->DialogOrder;
            // AssignDialogProperties raises an error while Form is empty, so the page is assigned
            // before the call.
            entry.Config->Form = page;
            entry.Config->AssignDialogProperties();
        }
        // Pages without a configuration object get their language only here; for the others
        // AssignDialogProperties has already applied it once.
        page->ApplyLanguage();
        AddPage(page);
    }
    SortPages();
    return PageCount();
}

// Pages A, B and C with Order 2, 2 and 1 end as C, B, A: C changes places with A, which lands
// behind B. Give pages different Order values where their sequence matters.
void TBaseFormContainer::SortPages()
{
    // An exchange sort: pages of equal Order are never exchanged with each other directly, but
    // an exchange with a third page can reorder them.
    for (int i = 0; i < FPages.size(); ++i)
        for (int j = i + 1; j < FPages.size(); ++j)
            if (FPages.at(j)->Order < FPages.at(i)->Order)
                FPages.swapItemsAt(i, j);
}

// Walks from index in the given direction past pages that skip themselves. If it runs off either
// end it returns false and changes nothing, so callers can try the other direction.
bool TBaseFormContainer::ShowPageAt(int index, bool backwards)
{
    for (;;) {
        if (index < 0 || index >= FPages.size())
            return false;
        if (!FPages.at(index)->SkipPage())
            break;
        index += backwards ? -1 : 1;
    }
    TBaseInstallForm *page = FPages.at(index);
    // Showing the same page again is not leaving it, so PageLeaving is called only when the index
    // changes.
    if (index != FCurrent && CurrentPage())
        CurrentPage()->PageLeaving();
    // Set before ShowPage, because the page derives its first and last state from the current
    // index.
    FCurrent = index;
    // Selected by widget, not by index: SortPages reorders FPages only, and the stack keeps the
    // order of creation.
    FStack->setCurrentWidget(page);
    setWindowTitle(page->windowTitle());
    page->ShowPage();
    LogPageOnView(windowTitle(), page);
    return true;
}

// The first call can only succeed on page 0, as it runs off the start if that page skips; the
// second then searches forwards. False means that every page skips.
bool TBaseFormContainer::ShowFirstPage()
{
    return ShowPageAt(0, true) || ShowPageAt(0, false);
}

// If no later page wants to show, the search turns back from the same place. With page 1 current
// and the last page 2 skipping, it arrives at page 1 again, the index is unchanged and the wizard
// ends with mrOk. If the current page itself now skips, an earlier page comes up instead and the
// wizard goes on.
void TBaseFormContainer::NextPage()
{
    const int remembered = FCurrent;
    if (!ShowPageAt(FCurrent + 1, false))
        ShowPageAt(FCurrent + 1, true);
    if (FCurrent == remembered)
        EndWizard(mrOk);
}

// If all earlier pages skip, the forward search arrives at the current page again, so Back leaves
// the user where they were. From page 0 both calls fail at once.
void TBaseFormContainer::PreviousPage()
{
    if (!ShowPageAt(FCurrent - 1, true))
        ShowPageAt(FCurrent - 1, false);
}

void TBaseFormContainer::EndWizard(int result)
{
    // closeEvent accepts only with FFinished set or mrAbort as the result, so both are recorded
    // before done() is called.
    if (result == mrOk)
        FFinished = true;
    setResult(result);
    done(result);
}

void TBaseFormContainer::PlaceOnScreen(TTarvinelDialogPosition position, int leftOffset,
                                       int topOffset)
{
    const QSize screen = PlacementScreenSize();
    move(PlaceOnScreenAt(position, leftOffset, topOffset, width(), height(), screen.width(),
                         screen.height(), PlacementCaptionHeight(), false));
}

void TBaseFormContainer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // ShowDialogs has already chosen a page by now; this covers a host that is shown without that
    // step.
    if (FCurrent < 0)
        ShowFirstPage();
    raise();
    activateWindow();
}

void TBaseFormContainer::closeEvent(QCloseEvent *event)
{
    // Only a page ends the wizard: Next on its last page, or Cancel.
    if (FFinished || result() == mrAbort)
        event->accept();
    else
        event->ignore();
}

void TBaseFormContainer::keyPressEvent(QKeyEvent *event)
{
    TBaseInstallForm *page = CurrentPage();
    if (page && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        auto *focused = qobject_cast<QPushButton *>(focusWidget());
        // A focused button counts only if it lies on the current page; otherwise the page's
        // default button is taken.
        QPushButton *button =
            focused && page->isAncestorOf(focused) ? focused : page->DefaultButton();
        // A hidden or disabled button is not pressed, yet the key is still used up here and does
        // not reach QDialog's own handling.
        if (button->isVisible() && button->isEnabled())
            button->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The base method is not called, so the wizard stays open unless the page itself ends it.
void TBaseFormContainer::reject()
{
    // Escape: the page's Cancel, which asks first.
    if (TBaseInstallForm *page = CurrentPage())
        page->EscapePressed();
}

// TBaseDuringCopyForm -------------------------------------------------------------------------

TBaseDuringCopyForm::TBaseDuringCopyForm(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    DM = FindDialogManager(dmDuringCopyFiles);
    auto *layout = new QVBoxLayout(this);
    HeaderLabel = new TTranslateLabel(QStringLiteral("Processing"), 14, this);
    QFont bold = HeaderLabel->font();
    bold.setBold(true);
    HeaderLabel->setFont(bold);
    FileLabel = new QLabel(this);
    // Plain text keeps a file name that looks like markup from being interpreted.
    FileLabel->setTextFormat(Qt::PlainText);
    FileLabel->setMinimumWidth(FileLabel->fontMetrics().averageCharWidth() * 48);
    FileBar = new QProgressBar(this);
    TotalBar = new QProgressBar(this);
    CancelBtn = MakeButton(QStringLiteral("Cancel"), 6, this);
    layout->addWidget(HeaderLabel);
    layout->addWidget(FileLabel);
    layout->addWidget(FileBar);
    layout->addWidget(TotalBar);
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(CancelBtn);
    layout->addLayout(strip);
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelCopy(); });
}

// Only sets the two stop flags, for unpacking and for downloading, since the window does not track
// which one is running. It stays open until the manager closes it at the end of the operation.
void TBaseDuringCopyForm::CancelCopy()
{
    if (!QueryUserAbort())
        return;
    SharedArchive().Abort = true;
    SetDownloadAborted(true);
}

void TBaseDuringCopyForm::UpdateProgress(TFileStatusParameter *fileStatus,
                                         TDownloadStatusParameter *downloadStatus)
{
    if (fileStatus) {
        TotalBar->show();
        TotalBar->setValue(fileStatus->TotalPercentDone);
        FileBar->setValue(fileStatus->FilePercentDone);
        FileLabel->setText(fileStatus->FileName);
    } else if (downloadStatus) {
        // A download report carries no total, so that bar is hidden until the next file report
        // shows it again.
        TotalBar->hide();
        FileBar->setValue(downloadStatus->PercentDone);
        FileLabel->setText(downloadStatus->FileName);
    }
    // The copy does not return to the event loop between reports.
    repaint();
}

void TBaseDuringCopyForm::closeEvent(QCloseEvent *event)
{
    // The window closes with the copy; the user's way to stop it is Cancel.
    event->ignore();
    CancelCopy();
}

// TBaseChangeDiskForm -------------------------------------------------------------------------

TBaseChangeDiskForm::TBaseChangeDiskForm(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    DM = FindDialogManager(dmChangeDisk);
    auto *layout = new QVBoxLayout(this);
    PromptLabel = new TTranslateLabel(QStringLiteral("Please insert disk number %d"), 45, this);
    FolderEdit = new QLineEdit(this);
    FolderEdit->setMinimumWidth(FolderEdit->fontMetrics().averageCharWidth() * 48);
    OkBtn = MakeButton(QStringLiteral("Proceed"), 49, this);
    // MakeButton turns autoDefault off, so the default has to be set explicitly for Enter in the
    // folder field to press this button.
    OkBtn->setDefault(true);
    CancelBtn = MakeButton(QStringLiteral("Cancel"), 6, this);
    layout->addWidget(PromptLabel);
    layout->addWidget(FolderEdit);
    auto *strip = new QHBoxLayout;
    strip->addStretch(1);
    strip->addWidget(OkBtn);
    strip->addWidget(CancelBtn);
    layout->addLayout(strip);
    QObject::connect(OkBtn, &QPushButton::clicked, this, [this] { accept(); });
    QObject::connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelChangeDisk(); });
}

// Replaces the label's "%d" with the number, so disk 2 reads "Please insert disk number 2", and
// offers the known folder for editing. Without a disk parameter the window keeps its initial
// texts.
void TBaseChangeDiskForm::PrepareShow()
{
    if (!DiskParameter)
        return;
    PromptLabel->setText(
        FormatKitText(TranslateExceptionText(QStringLiteral("Please insert disk number %d")),
                      {QString::number(DiskParameter->Disk)}));
    FolderEdit->setText(DiskParameter->Folder);
    OkBtn->setFocus();
}

// The mrAbort result makes ShowChangeDisk throw EAIUserAbort; if the user declines, the window
// stays open.
void TBaseChangeDiskForm::CancelChangeDisk()
{
    if (QueryUserAbort())
        done(mrAbort);
}

// Escape goes through the same question as Cancel instead of closing the window directly.
void TBaseChangeDiskForm::reject()
{
    CancelChangeDisk();
}

void TBaseChangeDiskForm::accept()
{
    // The folder is written back only here, so after a cancel the disk parameter still holds the
    // old one.
    if (DiskParameter)
        DiskParameter->Folder = FolderEdit->text();
    done(mrOk);
}

// TCustomBaseInstallDlg -----------------------------------------------------------------------

TCustomBaseInstallDlg::TCustomBaseInstallDlg(QObject *owner) : TInstallObject(owner)
{
    SetInstallTypes({itFull, itDefault, itCompact, itCustom});
}

TCustomBaseInstallDlg::~TCustomBaseInstallDlg()
{
    // Takes the object out of its manager's list before it is gone.
    SetManager(nullptr);
}

// Keeps both sides in step: the manager lists this object and FManager points back at it. Setting
// the same manager again returns early, which prevents a second entry in its list.
void TCustomBaseInstallDlg::SetManager(TDialogManager *manager)
{
    if (manager == FManager)
        return;
    if (manager)
        manager->AddDialog(this);
    if (FManager)
        FManager->RemoveDialog(this);
    FManager = manager;
}

void TCustomBaseInstallDlg::ObjectDestroying(TInstallContainer *object)
{
    TInstallObject::ObjectDestroying(object);
    // The manager is already going away, so the pointer is just cleared, without a call to
    // RemoveDialog.
    if (object == FManager)
        FManager = nullptr;
}

void TCustomBaseInstallDlg::ApplyLanguage()
{
    if (auto *form = dynamic_cast<TBaseTarvinelForm *>(Form.data())) {
        form->ApplyLanguage();
        // Copies the language the texts now have back from the form, so that this object reports
        // the same one.
        TextLanguage = form->TextLanguage;
    }
}

// Needs Form to be set. The language settings are copied before ApplyLanguage at the end, because
// the form reads its own copies of them there.
void TCustomBaseInstallDlg::AssignDialogProperties()
{
    if (!Form)
        RaiseTranslated(
            QStringLiteral("Cannot AssignDialogProperties for %s because the Dialog is Nil"),
            {Name()});
    if (auto *form = dynamic_cast<TBaseTarvinelForm *>(Form.data())) {
        form->ApplyFonts = ApplyFonts;
        form->TranslateTexts = TranslateTexts;
        form->UseFixedLanguage = UseFixedLanguage;
        form->FixedLanguage = FixedLanguage;
        form->InstallObject = Container();
    }
    if (auto *page = dynamic_cast<TBaseInstallForm *>(Form.data()))
        page->DC = this;
    ApplyLanguage();
}

// An nw::EAbort from the dialog or either handler becomes false, and OnAfterShow is not reached if
// it came earlier; other exceptions pass through. A disabled dialog shows nothing and still gives
// true, because ShowDialog reports it as done.
bool TCustomBaseInstallDlg::ExecuteDialog()
{
    try {
        if (OnBeforeShow)
            OnBeforeShow(this);
        const bool shown = ShowDialog();
        QCoreApplication::processEvents();
        if (OnAfterShow)
            OnAfterShow(this);
        return shown;
    } catch (const nw::EAbort &) {
        return false;
    }
}

bool TCustomBaseInstallDlg::ShowDialog()
{
    if (!DialogEnabled())
        return true;
    const TInstallFormClass formClass = FormClass();
    if (!formClass)
        return true;
    // Created without an owner, so the page has no host and its own Next and Back do nothing; the
    // connections below end the dialog instead.
    const std::unique_ptr<TBaseInstallForm> page(formClass(nullptr));
    Form = page.get();
    AssignDialogProperties();
    // A page shown alone ends through its own buttons: Next or Finish gives mrOk.
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page.get());
    QObject::connect(page->ProceedBtn, &QPushButton::clicked, &dialog, [&] { dialog.done(mrOk); });
    QObject::connect(page->FinishBtn, &QPushButton::clicked, &dialog, [&] { dialog.done(mrOk); });
    // The page connected its own Cancel handler in its constructor, and handlers run in the order
    // of connection. By now the user has been asked, and ModalResult is mrAbort only if the answer
    // was yes.
    QObject::connect(page->CancelBtn, &QPushButton::clicked, &dialog, [&] {
        if (page->ModalResult == mrAbort)
            dialog.done(mrAbort);
    });
    dialog.setWindowTitle(page->windowTitle());
    if (Width > 0 && Height > 0)
        dialog.resize(Width, Height);
    // The page already sits in the dialog's layout, so its window() is the dialog and that is what
    // gets placed.
    PlaceDialog();
    page->PrepareShow();
    LogPageOnView(dialog.windowTitle(), page.get());
    const int result = dialog.exec();
    layout->removeWidget(page.get());
    // The dialog is destroyed before the page's unique_ptr. Were the page still its child, it
    // would be deleted twice.
    page->setParent(nullptr);
    Form = nullptr;
    // Whatever closed the dialog, a result other than mrOk counts as an abort by the user.
    if (result != mrOk)
        throw EAIUserAbort();
    return true;
}

// A Width or Height of zero or less keeps the window's present size in that direction. Unlike the
// wizard host, a centred position is rounded here, not cut.
void TCustomBaseInstallDlg::PlaceDialog()
{
    if (!Form)
        return;
    QWidget *window = Form->window();
    const QSize screen = PlacementScreenSize();
    const int w = Width > 0 ? Width : window->width();
    const int h = Height > 0 ? Height : window->height();
    window->setGeometry(
        QRect(PlaceOnScreenAt(Position, RelativeLeftOffset, RelativeTopOffset, w, h, screen.width(),
                              screen.height(), PlacementCaptionHeight(), true),
              QSize(w, h)));
}

} // namespace setup

#pragma once
// The setup program's dialogs. The engine and the file objects never open a window themselves:
// they broadcast notification codes, and a dialog manager placed on the script answers them by
// showing the before-install wizard, the after-install and restart pages, the progress windows
// or the change-disk window. Which forms exist is decided by three registries that the form
// units fill when the program starts; which manager shows a form is decided by the form, which
// names its manager by type when it is created. This unit holds the managers, the registries,
// the wizard host with its navigation rules, and the base classes of every setup form.
// Main (user-interface) thread only.

#include "setup/InstallTree.h"
#include "setup/Translator.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QStackedWidget;

namespace setup {

enum TManagerType {
    dmBeforeInstall,
    dmAfterGoodInstall,
    dmAfterBadInstall,
    dmDuringCopyFiles,
    dmChangeDisk,
    dmReboot
};

enum TTarvinelDialogPosition {
    tdpCenterLeft,
    tdpCenter,
    tdpCenterRight,
    tdpBottomLeft,
    tdpBottomCenter,
    tdpBottomRight,
    tdpTopLeft,
    tdpTopCenter,
    tdpTopRight
};

// The results a modal setup window ends with.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3 };

class TBaseFormContainer;
class TBaseInstallForm;
class TBaseDuringCopyForm;
class TBaseChangeDiskForm;
class TCustomBaseInstallDlg;

// Where a window of size w x h goes on a screen of sw x sh with caption height caption.
// rounded: the centre is rounded to nearest (ties to even), else truncated toward zero.
QPoint PlaceOnScreenAt(TTarvinelDialogPosition position, int left, int top, int w, int h, int sw,
                       int sh, int caption, bool rounded);
// The screen's size and the caption height the placement works with (the primary screen).
QSize PlacementScreenSize();
int PlacementCaptionHeight();

// Registries. A form class is a factory: it creates the form with the owner given (the wizard
// host for pages, none for the other windows).
using TInstallFormClass = std::function<TBaseInstallForm *(QWidget *owner)>;
using TDuringCopyFormClass = std::function<TBaseDuringCopyForm *(QWidget *owner)>;
using TChangeDiskFormClass = std::function<TBaseChangeDiskForm *(QWidget *owner)>;

struct TBIFEntry
{
    TInstallFormClass FormClass;
    TCustomBaseInstallDlg *Config = nullptr;
    int Reserved = 0;
};
struct TDCFEntry
{
    TDuringCopyFormClass FormClass;
    TCustomBaseInstallDlg *Config = nullptr;
    int Reserved = 0;
};
struct TBCDFEntry
{
    TChangeDiskFormClass FormClass;
    TCustomBaseInstallDlg *Config = nullptr;
    int Reserved = 0;
};

TBIFEntry &RegisterInstallForm(TInstallFormClass formClass, TCustomBaseInstallDlg *config = nullptr,
                               int reserved = 0);
TDCFEntry &RegisterDuringCopyForm(TDuringCopyFormClass formClass,
                                  TCustomBaseInstallDlg *config = nullptr, int reserved = 0);
TBCDFEntry &RegisterChangeDiskForm(TChangeDiskFormClass formClass,
                                   TCustomBaseInstallDlg *config = nullptr, int reserved = 0);
int InstallFormCount();
// Raises "%d is an invalid index in the BIFList" outside 0 .. count - 1.
const TBIFEntry &InstallFormEntry(int index);
const QList<TDCFEntry> &DuringCopyForms();
const QList<TBCDFEntry> &ChangeDiskForms();
// Empties the three registries (tests build their own sets of forms).
void ClearFormRegistries();

// Registers the form class T (constructed from its owner) in its registry when the program
// starts: `static const bool registered = RegisterFormClass<TWelcomeForm>();`.
template <class T> bool RegisterFormClass()
{
    if constexpr (std::is_base_of_v<TBaseInstallForm, T>)
        RegisterInstallForm([](QWidget *owner) -> TBaseInstallForm * { return new T(owner); });
    else if constexpr (std::is_base_of_v<TBaseDuringCopyForm, T>)
        RegisterDuringCopyForm(
            [](QWidget *owner) -> TBaseDuringCopyForm * { return new T(owner); });
    else
        RegisterChangeDiskForm(
            [](QWidget *owner) -> TBaseChangeDiskForm * { return new T(owner); });
    return true;
}

class TDialogManager : public TInstallObject
{
public:
    explicit TDialogManager(QObject *owner);
    ~TDialogManager() override;

    TManagerType ManagerType = dmBeforeInstall;
    int Width = 478;
    int Height = 395;
    TTarvinelDialogPosition Position = tdpCenter;
    int RelativeLeftOffset = 0;
    int RelativeTopOffset = 0;

    int ClassID() const override { return ClassIdDialog; }
    void HandleNotification(TInstallContainer *sender, int code, QObject *parameter) override;
    void ObjectDestroying(TInstallContainer *object) override;

    // The wizard of this manager's pages, modal; raises EAIUserAbort when the user aborts it.
    virtual void ShowDialogs();
    // The change-disk window for parameter (a TParameterList of the file and its disk).
    virtual void ShowChangeDisk(QObject *parameter);
    void ShowProgress(TFileStatusParameter *fileStatus, TDownloadStatusParameter *downloadStatus);
    void OpenProgressForms();
    void CloseProgressForms();
    const QList<QPointer<TBaseDuringCopyForm>> &ProgressForms() const { return FProgressForms; }

    void AddDialog(TCustomBaseInstallDlg *config);
    void RemoveDialog(TCustomBaseInstallDlg *config);
    const QList<TCustomBaseInstallDlg *> &Dialogs() const { return FDialogs; }

    // Called with the host once its pages are built, before it is shown (tests drive it here).
    static std::function<void(TBaseFormContainer *host)> &HostShowing();

private:
    QList<QPointer<TBaseDuringCopyForm>> FProgressForms;
    QList<TCustomBaseInstallDlg *> FDialogs;
};

// The manager whose wizard or change-disk window is being built and shown; none otherwise.
TDialogManager *CurrentDialogManager();
// The first dialog manager of type whose container is the engine; none when there is none.
TDialogManager *FindDialogManager(TManagerType type);
// Asks the engine whether the user may end the install (yes when there is no engine).
bool QueryUserAbort();

// Base of every setup form: the language its texts are in and how they are translated.
class TBaseTarvinelForm
{
public:
    TBaseTarvinelForm();
    virtual ~TBaseTarvinelForm();
    TBaseTarvinelForm(const TBaseTarvinelForm &) = delete;
    TBaseTarvinelForm &operator=(const TBaseTarvinelForm &) = delete;

    bool ApplyFonts = true;
    bool TranslateTexts = true;
    TInstallContainer *InstallObject = nullptr;
    TTrvlLanguage TextLanguage = tlEnglish;
    bool UseFixedLanguage = false;
    TTrvlLanguage FixedLanguage = tlUser;

    virtual void Retranslate() { ApplyLanguage(); }
    // Fills the controls; called every time the form is about to be shown.
    virtual void PrepareShow() {}
    virtual void ApplyLanguage();

    virtual QWidget *FormWidget() = 0;
};

// Every live setup form, in order of creation.
const QList<TBaseTarvinelForm *> &InstallFormList();

// Base of the wizard pages: a client area for the page's own controls above a strip with the
// Back, Next and Cancel (or Finish) buttons.
class TBaseInstallForm : public QWidget, public TBaseTarvinelForm
{
public:
    // owner: the wizard host, or none for a page shown alone.
    explicit TBaseInstallForm(QWidget *owner, TManagerType type);

    TCustomBaseInstallDlg *DC = nullptr;
    QPointer<TDialogManager> DM;
    int Order = 0;

    TBaseFormContainer *Host() const { return FHost; }
    QWidget *FormWidget() override { return this; }
    // Where a page puts its controls.
    QWidget *Client() const { return FClient; }

    virtual bool IsFirstPage();
    virtual bool IsLastPage();
    virtual void PageLeaving() {}
    virtual void AbortWizard();
    virtual void GoNext();
    virtual void GoBack();
    virtual void ShowPage();
    virtual bool SkipPage() { return false; }
    virtual void CancelWizard();
    void PrepareShow() override;

    // The page's result when it is shown alone.
    int ModalResult = mrNone;

    TTranslateBitBtn *BackBtn;
    TTranslateBitBtn *ProceedBtn;
    TTranslateBitBtn *CancelBtn;
    TTranslateBitBtn *FinishBtn;
    // The button Enter presses: Next, or Finish on a final page.
    QPushButton *DefaultButton() const;
    // Escape: Cancel, or Finish on a page that has no Cancel.
    void EscapePressed();

protected:
    // A final page: Finish in the place of Next, no Back and no Cancel.
    void UseFinishButton();

private:
    TBaseFormContainer *FHost;
    QWidget *FClient;
    bool FFinalPage = false;
};

// The wizard host: a stack of pages stepped through with Next and Back.
class TBaseFormContainer : public QDialog
{
public:
    explicit TBaseFormContainer(QWidget *parent = nullptr);
    ~TBaseFormContainer() override;

    // Creates the pages of CurrentDialogManager's wizard in registry order, then sorts them by
    // Order; answers their number. Raises when there is no current manager.
    virtual int BuildPages();
    virtual void NextPage();
    virtual void PreviousPage();
    virtual void PlaceOnScreen(TTarvinelDialogPosition position, int leftOffset, int topOffset);
    // Shows the page at index, or the nearest one that does not skip in the direction given.
    bool ShowPageAt(int index, bool backwards);
    // Shows the first page that does not skip; answers false when every page skips.
    bool ShowFirstPage();

    int PageCount() const { return FPages.size(); }
    TBaseInstallForm *Page(int index) const { return FPages.value(index); }
    int CurrentIndex() const { return FCurrent; }
    TBaseInstallForm *CurrentPage() const { return Page(FCurrent); }
    bool Finished() const { return FFinished; }
    // Adds a page (built by BuildPages, or by a test).
    void AddPage(TBaseInstallForm *page);
    // Ends the wizard with result (mrOk or mrAbort).
    void EndWizard(int result);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void reject() override;

private:
    void SortPages();

    QStackedWidget *FStack;
    QList<TBaseInstallForm *> FPages;
    int FCurrent = -1;
    bool FFinished = false;
};

// Base of the progress windows: modeless, opened on the first progress report and closed when
// copying ends. The base shows the file being processed and two bars (the file and the whole).
class TBaseDuringCopyForm : public QWidget, public TBaseTarvinelForm
{
public:
    explicit TBaseDuringCopyForm(QWidget *owner);

    QPointer<TDialogManager> DM;
    QWidget *FormWidget() override { return this; }

    // Asks QueryUserAbort; on yes stops the archive and the download through their abort flags.
    virtual void CancelCopy();
    virtual void UpdateProgress(TFileStatusParameter *fileStatus,
                                TDownloadStatusParameter *downloadStatus);

    TTranslateLabel *HeaderLabel;
    QLabel *FileLabel;
    QProgressBar *FileBar;
    QProgressBar *TotalBar;
    TTranslateBitBtn *CancelBtn;

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Base of the change-disk windows: asks for the folder of the next disk of a spanned archive.
class TBaseChangeDiskForm : public QDialog, public TBaseTarvinelForm
{
public:
    explicit TBaseChangeDiskForm(QWidget *owner);

    TDiskParameter *DiskParameter = nullptr;
    QPointer<TDialogManager> DM;
    QWidget *FormWidget() override { return this; }

    // Asks QueryUserAbort; on yes ends the window with mrAbort.
    virtual void CancelChangeDisk();
    void PrepareShow() override;

    QLabel *PromptLabel;
    QLineEdit *FolderEdit;
    TTranslateBitBtn *OkBtn;
    TTranslateBitBtn *CancelBtn;

protected:
    void reject() override;
    void accept() override;
};

// An optional configuration object registered with a form class or shown on its own.
class TCustomBaseInstallDlg : public TInstallObject
{
public:
    using TDialogEvent = std::function<void(TCustomBaseInstallDlg *dialog)>;
    explicit TCustomBaseInstallDlg(QObject *owner);
    ~TCustomBaseInstallDlg() override;

    bool ApplyFonts = true;
    bool TranslateTexts = true;
    TTrvlLanguage TextLanguage = tlEnglish;
    QPointer<QWidget> Form;
    int Height = 0;
    int Width = 0;
    int DialogOrder = 0;
    bool UseFixedLanguage = false;
    TTarvinelDialogPosition Position = tdpCenter;
    int RelativeLeftOffset = 0;
    int RelativeTopOffset = 0;
    TTrvlLanguage FixedLanguage = tlUser;
    TDialogEvent OnBeforeShow, OnAfterShow;

    int ClassID() const override { return ClassIdDialog; }
    TDialogManager *Manager() const { return FManager; }
    virtual void SetManager(TDialogManager *manager);
    virtual void ApplyLanguage();
    virtual void AssignDialogProperties();
    // Fires the events around ShowDialog; an EAbort on the way answers false.
    virtual bool ExecuteDialog();
    virtual bool ShowDialog();
    virtual TInstallFormClass FormClass() const { return {}; }
    virtual bool DialogEnabled() const { return true; }
    void LanguageChanged() override { ApplyLanguage(); }
    void ObjectDestroying(TInstallContainer *object) override;
    // Places Form by Position with this object's size (the centre rounded).
    void PlaceDialog();

private:
    TDialogManager *FManager = nullptr;
};

} // namespace setup

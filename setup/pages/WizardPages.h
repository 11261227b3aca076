#pragma once
// The setup program's pages and windows: the language, welcome, licence, readme, destination and
// program-folder pages of the before-install wizard, the good-install, bad-install and restart
// pages, the copy progress window and the change-disk window. Each page holds a picture column
// on the left and its own texts on the right; the texts are the English ones, translated by
// their GLID (or by their English wording) when the form is prepared. RegisterWizardPages puts
// them into the framework's registries in the program's order. Main (user-interface) thread
// only.

#include "setup/Wizard.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QPixmap>
#include <functional>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QListWidget;
class QRadioButton;
class QTableWidget;
class QTextBrowser;

namespace setup {

class TMainLinkGroup;
class TOpenFolderDialog;

// Registers every page and window of this unit, in the order the program's units register
// them: welcome, copy progress, bad install, good install, program folder, change disk,
// restart, destination, licence, readme, language; the client page (RegisterNoClientPage) comes
// after them. Call it once: each call registers the pages again.
void RegisterWizardPages();

// The folder of the setup program's own files (licence, readme): the program's folder unless
// set (tests, a loader that unpacks elsewhere). An empty text returns to the program's folder.
QString SetupFilesFolder();
void SetSetupFilesFolder(const QString &folder);

// The file of folder whose name equals name without regard to case (an exact match first);
// empty when there is none.
QString FindFileIgnoringCase(const QString &folder, const QString &name);

// The suffix of the licence and the readme file for a language (no translator: tlUser gives
// that of the user's language as the translator would; pass tlEnglish for "no translator").
QString LicenceSuffix(TTrvlLanguage language);
QString ReadmeSuffix(TTrvlLanguage language);

// Fills box with the file's text (UTF-8): HTML when it begins with a tag, else plain text.
// Raises ETarvinelAbnormal "Cannot open file %s" when it is missing or unreadable.
void LoadTextFile(QTextBrowser *box, const QString &path);

// The languages the language page offers: those of the translator whose table has more than
// one line, in enumeration order; and the rows of a grid of cols columns that hold count.
QList<TLanguage *> OfferedLanguages(const TTranslator &translator);
int LanguageGridRows(int count, int cols);

// The picture of the pages' left column, height pixels high (device independent).
QPixmap DialogThemePicture(int height);
// The small flag of a language (a drawn one; a grey plate with its letters when none is drawn).
QPixmap LanguageFlag(TTrvlLanguage language, int height);

// Whether text names a folder the install can go into: an absolute path after trimming.
bool IsUsableDestination(const QString &text);

// Runs the folder browse dialog; tests replace it to answer without a modal loop.
using TBrowseRunner = std::function<bool(TOpenFolderDialog &dialog, QWidget *parent)>;
TBrowseRunner &BrowseRunner();

// A page with the picture column.
class TPicturePage : public TBaseInstallForm
{
public:
    TPicturePage(QWidget *owner, TManagerType type, int order, const QString &caption);

    QLabel *ThemeBitmap;
    // Where the page's texts go.
    QWidget *Texts() const { return FTexts; }

protected:
    // A word-wrapped translated label added to the text column.
    TTranslateLabel *AddLabel(const QString &text, int glid, bool bold = false);

private:
    QWidget *FTexts;
};

class TSelectLanguageForm : public TPicturePage
{
public:
    explicit TSelectLanguageForm(QWidget *owner);
    bool SkipPage() override { return DefaultTranslator() == nullptr; }
    void PrepareShow() override;
    // Makes the language of row the translator's target and translates every setup form.
    void ChooseLanguageAt(int row);

    QTableWidget *LanguageGrid;

private:
    bool FSelecting = false;
};

class TWelcomeForm : public TPicturePage
{
public:
    explicit TWelcomeForm(QWidget *owner);
};

// The licence and readme pages: a file beside the setup program shown read-only.
class TTextFilePage : public TPicturePage
{
public:
    TTextFilePage(QWidget *owner, int order, const QString &caption, QString baseName,
                  std::function<QString(TTrvlLanguage)> suffix);
    void PrepareShow() override;
    // The file the page shows in the translator's current language.
    QString FileName() const;

    QTextBrowser *Box;

private:
    QString FBaseName;
    std::function<QString(TTrvlLanguage)> FSuffix;
};

class TLicenseForm : public TTextFilePage
{
public:
    explicit TLicenseForm(QWidget *owner);
};

class TReadmeForm : public TTextFilePage
{
public:
    explicit TReadmeForm(QWidget *owner);
};

class TSelectDestinationForm : public TPicturePage
{
public:
    explicit TSelectDestinationForm(QWidget *owner);
    void PrepareShow() override;
    void Browse();

    QGroupBox *gbDirectory;
    QLineEdit *edDestDir;
    TTranslateBitBtn *BrowseBtn;
    // Tells why Next is refused while the typed folder is not usable.
    TTranslateLabel *HintLabel;

private:
    void DestDirEdited(const QString &text);
    void UpdateProceed();
    bool FChanging = false;
};

class TSelectFolderForm : public TPicturePage
{
public:
    explicit TSelectFolderForm(QWidget *owner);
    bool SkipPage() override;
    void PrepareShow() override;

    QLineEdit *FolderEdit;
    QListWidget *FolderListBox;

private:
    TMainLinkGroup *Group() const;
    void FolderEdited(const QString &text);
};

class TGoodInstallForm : public TPicturePage
{
public:
    explicit TGoodInstallForm(QWidget *owner);
};

class TBadInstallForm : public TPicturePage
{
public:
    explicit TBadInstallForm(QWidget *owner);
};

class TRebootForm : public TPicturePage
{
public:
    explicit TRebootForm(QWidget *owner);
    void PrepareShow() override;

    QGroupBox *RG;
    QRadioButton *YesButton;
    QRadioButton *NoButton;

private:
    bool FSelecting = false;
};

class TCopyFileForm : public TBaseDuringCopyForm
{
public:
    explicit TCopyFileForm(QWidget *owner);
    void UpdateProgress(TFileStatusParameter *fileStatus,
                        TDownloadStatusParameter *downloadStatus) override;
    // Where the window goes on a screen of size: 20 pixels from the right, 60 from the bottom.
    static QPoint PlaceAt(const QSize &screen, const QSize &window);

    QLabel *UnZipImage;
    QLabel *TransferBitmap;

protected:
    void showEvent(QShowEvent *event) override;
};

class TChangeDiskForm : public TBaseChangeDiskForm
{
public:
    explicit TChangeDiskForm(QWidget *owner);
    void PrepareShow() override;
    void Browse();

    TTranslateBitBtn *BrowseBtn;

private:
    bool FChanging = false;
};

} // namespace setup

/*
 * Builds the pages of the setup wizard and connects their controls to the install engine, the
 * translator and the main link group. Most pages derive from TPicturePage, which sets a theme
 * picture beside a column of texts; the copy and disk pages rearrange layouts made by their own
 * base classes. A page's constructor creates the widgets and connections, and PrepareShow later
 * fills them from the current state, so a language or folder set on an earlier page is picked up.
 * User edits travel back through signal handlers, and guard flags stop PrepareShow's own changes
 * from being taken for user input. RegisterWizardPages makes the concrete page classes known to
 * the form registry.
 */
#include "setup/pages/WizardPages.h"

#include "setup/InstallEngine.h"
#include "setup/Kit.h"
#include "setup/PathSpecifier.h"
#include "setup/ShellFolders.h"
#include "setup/ShellLinks.h"
#include "setup/widgets/OpenFolderDialog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace setup {

namespace {

// Holds the folder set by SetSetupFilesFolder. As a local static it is built on first use, so it
// does not depend on the order in which other globals are initialised. An empty value means that
// no folder was set.
QString &FilesFolderSlot()
{
    static QString folder;
    return folder;
}

constexpr int PictureWidth = 120;
constexpr int LanguageRowHeight = 30;
constexpr int LanguageColumnWidth = 370;
constexpr int FlagLeft = 17;
constexpr int MarkLeft = 2;
const QColor SelectedLanguageFill(235, 214, 175);

// The target language the translator works in; English without a translator.
TTrvlLanguage CurrentLanguage()
{
    // Two cases end in English: no translator at all, and a translator that has no target language
    // yet.
    TTranslator *translator = DefaultTranslator();
    if (!translator)
        return tlEnglish;
    const TLanguage *target = translator->TargetLanguage();
    return target ? target->LanguageIdent() : tlEnglish;
}

void SetGlyph(QPushButton *button, QStyle::StandardPixmap glyph, bool right = false)
{
    button->setIcon(button->style()->standardIcon(glyph));
    // Mirroring the button's layout moves the icon to the right of the caption, which suits the
    // forward arrow on Next.
    if (right)
        button->setLayoutDirection(Qt::RightToLeft);
}

// Takes a guard flag for a span.
class Guard
{
public:
    // The flag is set to false at the end, not to its earlier value, so two guards on the same
    // flag must not overlap: the inner one would clear it while the outer span is still running.
    explicit Guard(bool &flag) : FFlag(flag) { FFlag = true; }
    ~Guard() { FFlag = false; }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

private:
    bool &FFlag;
};

// The language grid's cells: the selection fill, the mark, the flag and the language's name.
class TLanguageCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole cell itself instead of calling the base class, so hover, focus and selection
    // styling come only from what is painted here.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        // The fill comes before the check for language data, so a cell without an item still gets
        // its background.
        painter->fillRect(option.rect,
                          selected ? SelectedLanguageFill : option.palette.color(QPalette::Base));
        const QVariant data = index.data(Qt::UserRole);
        if (!data.isValid())
            return;
        const auto language = TTrvlLanguage(data.toInt());
        // The flag is 16 logical pixels high. Its pixmap may hold more device pixels, so the
        // height and width used for layout are divided by the device pixel ratio.
        const QPixmap flag = LanguageFlag(language, 16);
        const int flagHeight = int(flag.height() / flag.devicePixelRatio());
        // Centres the flag in the row: with a row of 30 and a flag of 16 the offset is (30 - 16) /
        // 2 = 7. The mark is then centred on the flag, not on the row.
        const int top =
            option.rect.top() + int(std::lround((option.rect.height() - flagHeight) / 2.0));
        // The mark: a ring, filled when the language is the chosen one.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF mark(option.rect.left() + MarkLeft + 0.5, top + (flagHeight - 11) / 2.0 + 0.5,
                          11, 11);
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
        painter->setBrush(selected ? QColor(178, 34, 34) : option.palette.color(QPalette::Base));
        painter->drawEllipse(mark);
        painter->restore();
        painter->drawPixmap(option.rect.left() + FlagLeft, top, flag);
        // The name beside the flag: a flag alone does not tell every reader the language.
        const int flagWidth = int(flag.width() / flag.devicePixelRatio());
        // The text starts 8 pixels after the flag and stops 4 short of the cell's right edge. A
        // flag 24 wide puts the name at 17 + 24 + 8 = 49 pixels from the left.
        const QRect text = option.rect.adjusted(FlagLeft + flagWidth + 8, 0, -4, 0);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base hint covers the text; the extra width makes room for the mark and flag. The
        // fixed height matches the grid's default section size, so both must change together.
        const QSize hint = QStyledItemDelegate::sizeHint(option, index);
        return {hint.width() + FlagLeft + 30, LanguageRowHeight};
    }
};

// The picture column: the theme picture drawn to the column's height whenever it changes.
class TThemeLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // The contents rectangle leaves out the frame, so the picture fits inside the sunken
        // border. It is redrawn only when its logical height differs from the column's, which
        // spares the work on resizes that leave the height alone. A height of zero, as in a
        // collapsed column, is skipped because no pixmap can be painted at that size.
        const int height = contentsRect().height();
        if (height > 0 &&
            (pixmap().isNull() || pixmap().deviceIndependentSize().height() != height))
            setPixmap(DialogThemePicture(height));
    }
};

QLabel *PictureLabel(QStyle::StandardPixmap picture, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // The icon is requested at the application's pixel ratio so that it stays sharp on dense
    // screens; without an application object the ratio falls back to 1.
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    label->setPixmap(parent->style()->standardIcon(picture).pixmap(QSize(32, 32), ratio));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// ---- helpers -----------------------------------------------------------------------------------

QString SetupFilesFolder()
{
    // An explicitly set folder wins; otherwise the files are expected beside the running program.
    // Setting an empty folder therefore returns to that default.
    if (!FilesFolderSlot().isEmpty())
        return FilesFolderSlot();
    return QCoreApplication::applicationDirPath();
}

void SetSetupFilesFolder(const QString &folder)
{
    FilesFolderSlot() = folder;
}

// Finds a file whose name may differ in case from the one asked for, which matters on file systems
// that tell case apart. Returns the full path with the name as it is stored, or an empty string
// when nothing matches.
QString FindFileIgnoringCase(const QString &folder, const QString &name)
{
    // An exact match is tried first and avoids listing the folder. After that the entries are
    // scanned in name order, so when two files differ only in case, the first in that order is
    // returned.
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

// Languages without a licence text of their own fall back to the English one, so French, for
// example, leads to "Licence.ENG".
QString LicenceSuffix(TTrvlLanguage language)
{
    switch (language) {
    case tlGerman:
        return QStringLiteral("DE");
    case tlPolish:
        return QStringLiteral("PL");
    default:
        return QStringLiteral("ENG");
    }
}

// Differs from LicenceSuffix in French alone: the readme becomes "Readme.FR" while the licence
// stays with "ENG". Other languages share the licence's suffixes, so one added there applies here
// too.
QString ReadmeSuffix(TTrvlLanguage language)
{
    if (language == tlFrench)
        return QStringLiteral("FR");
    return LicenceSuffix(language);
}

// Throws ETarvinelAbnormal, with a translated message naming the path, when the path is empty or
// the file cannot be opened. The box is changed only after a successful open, so a failure leaves
// its old text in place.
void LoadTextFile(QTextBrowser *box, const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw ETarvinelAbnormal(
            FormatKitText(TranslateExceptionText(QStringLiteral("Cannot open file %s")),
                          {QDir::toNativeSeparators(path)}));
    const QString text = QString::fromUtf8(file.readAll());
    // Our licence and readme files are plain text, or HTML when they begin with a tag.
    if (text.trimmed().startsWith(u'<'))
        box->setHtml(text);
    else
        box->setPlainText(text);
}

// A language is offered only if it is present and its string list has more than one entry, so a
// language with an empty or one-entry list does not appear in the grid. The list holds the
// translator's own pointers, not copies.
QList<TLanguage *> OfferedLanguages(const TTranslator &translator)
{
    QList<TLanguage *> offered;
    for (int i = 0; i < translator.LanguageCount(); ++i) {
        TLanguage *language = translator.Languages(i);
        if (language && language->Strings().size() > 1)
            offered.append(language);
    }
    return offered;
}

int LanguageGridRows(int count, int cols)
{
    if (cols <= 0)
        return 0;
    // Adding 0.1 before rounding to the nearest whole number lifts an exact half to the next row.
    // With one column, 5 languages give 5.1 and so 5 rows; with two columns they give 2.6 and so 3
    // rows.
    return int(std::nearbyint(double(count) / double(cols) + 0.1));
}

// Paints the picture for a given height in logical pixels, at the fixed width of the column.
// TThemeLabel calls it with a height above zero.
QPixmap DialogThemePicture(int height)
{
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap picture(QSize(PictureWidth, height) * ratio);
    // The pixmap is allocated in device pixels and told its ratio before the painter opens on it;
    // from then on the drawing below can use logical coordinates.
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(0x1d, 0x6f, 0xa5));
    fill.setColorAt(1, QColor(0x0b, 0x2f, 0x4a));
    painter.fillRect(QRect(0, 0, PictureWidth, height), fill);
    const int logo = 72;
    const QIcon mark(QStringLiteral(":/setup/pages/theme.svg"));
    // The logo is centred on a line one third down, with the caption 8 pixels below it. For a
    // height of 360 the logo spans 84 to 156 and the caption starts at 164.
    mark.paint(&painter, QRect((PictureWidth - logo) / 2, height / 3 - logo / 2, logo, logo));
    painter.setPen(QColor(255, 255, 255, 200));
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(0, height / 3 + logo / 2 + 8, PictureWidth, 40),
                     Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Nodewarden"));
    return picture;
}

// Draws a small flag in code at a 3:2 shape, so a height of 16 gives a width of 24. Languages
// without a drawing get a grey field with the first two letters of their identifier string.
QPixmap LanguageFlag(TTrvlLanguage language, int height)
{
    const int width = height * 3 / 2;
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap flag(QSize(width, height) * ratio);
    flag.setDevicePixelRatio(ratio);
    flag.fill(Qt::transparent);
    QPainter painter(&flag);
    const auto stripes = [&](std::initializer_list<QColor> colours) {
        const int n = int(colours.size());
        int i = 0;
        for (const QColor &colour : colours) {
            // Each band ends where the next begins, because both edges come from the same integer
            // formula. Three bands in 16 pixels start at 0, 5 and 10 and are 5, 5 and 6 high, so
            // rounding leaves no gap and the last band reaches the bottom edge.
            const int top = height * i / n;
            painter.fillRect(QRect(0, top, width, height * (i + 1) / n - top), colour);
            ++i;
        }
    };
    switch (language) {
    case tlGerman:
        stripes({Qt::black, QColor(0xdd, 0, 0), QColor(0xff, 0xce, 0)});
        break;
    case tlPolish:
        stripes({Qt::white, QColor(0xdc, 0x14, 0x3c)});
        break;
    case tlEnglish: {
        painter.fillRect(flag.rect(), Qt::white);
        const QColor red(0xce, 0x11, 0x24);
        // The cross is a fifth of the height thick but never under 2 pixels, so it stays visible
        // on very small flags. At a height of 16 the bar is 3 wide.
        const int bar = qMax(2, height / 5);
        painter.fillRect(QRect((width - bar) / 2, 0, bar, height), red);
        painter.fillRect(QRect(0, (height - bar) / 2, width, bar), red);
        break;
    }
    default: {
        painter.fillRect(flag.rect(), QColor(0xc0, 0xc0, 0xc0));
        QFont font = painter.font();
        font.setPixelSize(height * 2 / 3);
        painter.setFont(font);
        painter.drawText(flag.rect(), Qt::AlignCenter, LangIdToString(language).left(2).toUpper());
        break;
    }
    }
    painter.setPen(QColor(0x60, 0x60, 0x60));
    // An outline drawn with a one-pixel pen extends one pixel beyond the rectangle's size, hence
    // the minus one on both sides to keep it inside the flag.
    painter.drawRect(QRect(0, 0, width - 1, height - 1));
    return flag;
}

// Accepts a full path after trimming: "  /opt/app " passes, while "opt/app" and an empty text do
// not. The test for a leading slash is stricter than Qt's own, which also counts resource paths
// such as ":/x" as absolute.
bool IsUsableDestination(const QString &text)
{
    const QString folder = text.trimmed();
    return folder.startsWith(u'/') && QDir::isAbsolutePath(folder);
}

// Returns a reference to the one shared runner, so a caller can assign another function and
// replace how folder dialogs are run. Both Browse methods go through it. By default it executes
// the real dialog, and its result tells whether the user confirmed.
TBrowseRunner &BrowseRunner()
{
    static TBrowseRunner runner = [](TOpenFolderDialog &dialog, QWidget *parent) {
        return dialog.Execute(parent);
    };
    return runner;
}

// Lists the concrete pages only; TPicturePage and TTextFilePage are bases for the others and are
// not registered.
void RegisterWizardPages()
{
    RegisterFormClass<TWelcomeForm>();
    RegisterFormClass<TCopyFileForm>();
    RegisterFormClass<TBadInstallForm>();
    RegisterFormClass<TGoodInstallForm>();
    RegisterFormClass<TSelectFolderForm>();
    RegisterFormClass<TChangeDiskForm>();
    RegisterFormClass<TRebootForm>();
    RegisterFormClass<TSelectDestinationForm>();
    RegisterFormClass<TLicenseForm>();
    RegisterFormClass<TReadmeForm>();
    RegisterFormClass<TSelectLanguageForm>();
}

// ---- TPicturePage -------------------------------------------------------------------------------

TPicturePage::TPicturePage(QWidget *owner, TManagerType type, int order, const QString &caption)
    : TBaseInstallForm(owner, type), ThemeBitmap(new TThemeLabel(Client())),
      FTexts(new QWidget(Client()))
{
    Order = order;
    setWindowTitle(caption);
    auto *columns = new QHBoxLayout(Client());
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(12);
    ThemeBitmap->setFrameShape(QFrame::Panel);
    ThemeBitmap->setFrameShadow(QFrame::Sunken);
    // The vertical policy is Ignored so that the pixmap's own height does not feed back into the
    // layout. Otherwise a picture drawn for a tall window would keep the column from shrinking
    // again.
    ThemeBitmap->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    // The frame takes its width from both sides, so it is added here to leave exactly the
    // picture's width for the contents.
    ThemeBitmap->setFixedWidth(PictureWidth + 2 * ThemeBitmap->frameWidth());
    ThemeBitmap->setAlignment(Qt::AlignCenter);
    columns->addWidget(ThemeBitmap);
    columns->addWidget(FTexts, 1);
    // AddLabel and the derived constructors append to this vertical layout, and several of them
    // cast it back to QVBoxLayout, so its type must stay as it is.
    auto *texts = new QVBoxLayout(FTexts);
    texts->setContentsMargins(0, 0, 0, 0);
    SetGlyph(BackBtn, QStyle::SP_ArrowBack);
    SetGlyph(ProceedBtn, QStyle::SP_ArrowForward, true);
    SetGlyph(CancelBtn, QStyle::SP_DialogCancelButton);
    SetGlyph(FinishBtn, QStyle::SP_DialogApplyButton);
}

// Appends a wrapped label to the text column and returns it. Labels appear in the order of the
// calls, so a page that mixes labels and other widgets must add them in the order they should be
// read. Plain text format makes any markup in a text show literally.
TTranslateLabel *TPicturePage::AddLabel(const QString &text, int glid, bool bold)
{
    auto *label = new TTranslateLabel(text, glid, FTexts);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    FTexts->layout()->addWidget(label);
    return label;
}

// ---- language page -----------------------------------------------------------------------------

TSelectLanguageForm::TSelectLanguageForm(QWidget *owner)
    : TPicturePage(owner, dmBeforeInstall, 0, QStringLiteral("Select a language")),
      LanguageGrid(new QTableWidget(Texts()))
{
    CancelBtn->setText(QStringLiteral("Abort"));
    CancelBtn->SetGLID(104);
    AddLabel(QStringLiteral("Please choose the language of the installation."), 63);
    // One column is assumed elsewhere: ChooseLanguageAt receives only a row and reads column 0.
    // PrepareShow could fill more columns, but choices made in them would not be seen.
    LanguageGrid->setColumnCount(1);
    LanguageGrid->horizontalHeader()->hide();
    LanguageGrid->verticalHeader()->hide();
    LanguageGrid->horizontalHeader()->setStretchLastSection(true);
    LanguageGrid->horizontalHeader()->setMinimumSectionSize(LanguageColumnWidth / 2);
    LanguageGrid->verticalHeader()->setDefaultSectionSize(LanguageRowHeight);
    LanguageGrid->setColumnWidth(0, LanguageColumnWidth);
    LanguageGrid->setShowGrid(false);
    LanguageGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LanguageGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // With this off, Tab leaves the grid for the next control instead of moving between cells, so
    // the tab order set below can work.
    LanguageGrid->setTabKeyNavigation(false);
    LanguageGrid->setCursor(Qt::PointingHandCursor);
    // A view does not take ownership of its delegate; passing the grid as parent ties the
    // delegate's lifetime to it.
    LanguageGrid->setItemDelegate(new TLanguageCellDelegate(LanguageGrid));
    Texts()->layout()->addWidget(LanguageGrid);
    AddLabel(QStringLiteral("Click a flag to change the language."), 70);
    // A click, or the arrow keys moving the selection, choose the language.
    QObject::connect(LanguageGrid, &QTableWidget::currentCellChanged, this,
                     [this](int row, int, int, int) { ChooseLanguageAt(row); });
    // A click on the row that is already current does not change the current cell, so the signal
    // above stays silent and this one is needed. When a click does move the selection, both
    // signals arrive, and the second normally ends at the check for an unchanged language.
    QObject::connect(LanguageGrid, &QTableWidget::cellClicked, this,
                     [this](int row, int) { ChooseLanguageAt(row); });
    setTabOrder(LanguageGrid, BackBtn);
    setTabOrder(BackBtn, ProceedBtn);
    setTabOrder(ProceedBtn, CancelBtn);
}

void TSelectLanguageForm::PrepareShow()
{
    TTranslator *translator = DefaultTranslator();
    if (translator) {
        // Selecting the current language's row below emits currentCellChanged. The flag makes
        // ChooseLanguageAt return at once, so merely showing the page does not switch the language
        // or retranslate the forms.
        const Guard guard(FSelecting);
        const QList<TLanguage *> offered = OfferedLanguages(*translator);
        LanguageGrid->clearContents();
        // The rows must exist before items are set, since the table drops an item placed outside
        // its range.
        LanguageGrid->setRowCount(
            LanguageGridRows(int(offered.size()), LanguageGrid->columnCount()));
        const TTrvlLanguage current = CurrentLanguage();
        for (int i = 0; i < offered.size(); ++i) {
            const int row = i / LanguageGrid->columnCount();
            const int column = i % LanguageGrid->columnCount();
            auto *item = new QTableWidgetItem(offered.at(i)->DisplayName());
            item->setData(Qt::UserRole, int(offered.at(i)->LanguageIdent()));
            LanguageGrid->setItem(row, column, item);
            if (offered.at(i)->LanguageIdent() == current)
                LanguageGrid->setCurrentCell(row, column);
        }
    }
    TPicturePage::PrepareShow();
}

// Switches the whole setup to the language in the given row. The translator changes first, then
// the install objects, then the forms, because the later steps draw their texts from the new
// language.
void TSelectLanguageForm::ChooseLanguageAt(int row)
{
    TTranslator *translator = DefaultTranslator();
    // The row is -1 when the table loses its current cell; the item is then null and nothing
    // happens.
    const QTableWidgetItem *item = LanguageGrid->item(row, 0);
    if (FSelecting || !translator || !item || !item->data(Qt::UserRole).isValid())
        return;
    const auto language = TTrvlLanguage(item->data(Qt::UserRole).toInt());
    // Choosing the current language again is normally a no-op. While TranslateInto still yields
    // tlUser the choice goes through, so that the language is set explicitly even if it matches
    // the present one.
    if (language == CurrentLanguage() && translator->TranslateInto() != tlUser)
        return;
    const Guard guard(FSelecting);
    // Paired with restoreOverrideCursor further down. An early return added between the two would
    // leave the wait cursor on for the whole application.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    LanguageGrid->setEnabled(false);
    translator->SetTranslateInto(language);
    const QList<TInstallContainer *> objects = InstallObjects();
    for (TInstallContainer *object : objects)
        object->LanguageChanged();
    const QList<TBaseTarvinelForm *> forms = InstallFormList();
    for (TBaseTarvinelForm *form : forms)
        form->Retranslate();
    // Comes after the forms are retranslated, because the host copies the title of its current
    // page, which must already be in the new language.
    if (TBaseFormContainer *host = Host(); host && host->CurrentPage())
        host->setWindowTitle(host->CurrentPage()->windowTitle());
    // Disabling the grid took the keyboard focus from it, and a disabled widget cannot receive
    // focus, so it is enabled before the focus is given back. The arrow keys then go on working in
    // the grid.
    LanguageGrid->setEnabled(true);
    LanguageGrid->setFocus();
    QGuiApplication::restoreOverrideCursor();
    CancelBtn->update();
}

// ---- welcome, final pages ----------------------------------------------------------------------

TWelcomeForm::TWelcomeForm(QWidget *owner)
    : TPicturePage(owner, dmBeforeInstall, 5, QStringLiteral("Welcome"))
{
    AddLabel(QStringLiteral("This program will install the software on your computer."), 10, true);
    AddLabel(QStringLiteral("It is strongly recommended that you exit all Windows programs before "
                            "running this setup. If you need to close any programs, click Cancel "
                            "to quit the setup and then close the programs."),
             11);
    AddLabel(QStringLiteral("Click Next to continue with the installation."), 12);
    // The stretch takes up the spare height below, which keeps the labels together at the top of
    // the column.
    static_cast<QVBoxLayout *>(Texts()->layout())->addStretch(1);
}

// Shares its order number, 10, with the incomplete-setup and reboot pages; what sets the three
// apart is the manager type passed to the base.
TGoodInstallForm::TGoodInstallForm(QWidget *owner)
    : TPicturePage(owner, dmAfterGoodInstall, 10, QStringLiteral("Setup complete"))
{
    UseFinishButton();
    AddLabel(QStringLiteral("The software has been properly installed. You may start the software "
                            "by clicking on the icon."),
             38, true);
    AddLabel(QStringLiteral("Click Finish to close the setup."), 39);
    static_cast<QVBoxLayout *>(Texts()->layout())->addStretch(1);
}

TBadInstallForm::TBadInstallForm(QWidget *owner)
    : TPicturePage(owner, dmAfterBadInstall, 10, QStringLiteral("Setup incomplete"))
{
    UseFinishButton();
    AddLabel(QStringLiteral("This software has not been properly installed and will not work "
                            "correctly if you try to use it."),
             60, true);
    static_cast<QVBoxLayout *>(Texts()->layout())->addStretch(1);
}

// ---- licence and readme ------------------------------------------------------------------------

TTextFilePage::TTextFilePage(QWidget *owner, int order, const QString &caption, QString baseName,
                             std::function<QString(TTrvlLanguage)> suffix)
    : TPicturePage(owner, dmBeforeInstall, order, caption), Box(new QTextBrowser(Texts())),
      FBaseName(std::move(baseName)), FSuffix(std::move(suffix))
{
    CancelBtn->setText(QStringLiteral("Abort"));
    CancelBtn->SetGLID(104);
    Box->setReadOnly(true);
    // Links in an HTML text are not handed over to the system's browser.
    Box->setOpenExternalLinks(false);
    Box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

// Joins the base name and the language's suffix, for example "Licence" with German to
// "Licence.DE". It is worked out on each call, so it follows a change of language.
QString TTextFilePage::FileName() const
{
    TTrvlLanguage language = DefaultTranslator() ? CurrentLanguage() : tlEnglish;
    return FBaseName + u'.' + FSuffix(language);
}

void TTextFilePage::PrepareShow()
{
    const QString name = FileName();
    QString path = FindFileIgnoringCase(SetupFilesFolder(), name);
    // When no file matches, the plain joined path is passed on regardless, so that the exception
    // from LoadTextFile names the file that was expected instead of an empty path. The base's
    // PrepareShow is then not reached.
    if (path.isEmpty())
        path = QDir(SetupFilesFolder()).filePath(name);
    LoadTextFile(Box, path);
    TPicturePage::PrepareShow();
}

TLicenseForm::TLicenseForm(QWidget *owner)
    : TTextFilePage(owner, 20, QStringLiteral("Software license agreement"),
                    QStringLiteral("Licence"), LicenceSuffix)
{
    AddLabel(QStringLiteral("Please read the following License Agreement."), 2, true);
    // The base constructor creates the box but does not place it; adding it here puts it between
    // the two labels.
    Texts()->layout()->addWidget(Box);
    AddLabel(QStringLiteral("By clicking on the Next button below, you agree to all terms stated "
                            "in the License Agreement. You may cancel the installation by "
                            "clicking on the Cancel button."),
             3, true);
    setTabOrder(Box, BackBtn);
    setTabOrder(BackBtn, ProceedBtn);
    setTabOrder(ProceedBtn, CancelBtn);
}

TReadmeForm::TReadmeForm(QWidget *owner)
    : TTextFilePage(owner, 30, QStringLiteral("Readme information"), QStringLiteral("Readme"),
                    ReadmeSuffix)
{
    AddLabel(QStringLiteral("Please read the information below before you install this software "
                            "on your computer."),
             8);
    Texts()->layout()->addWidget(Box);
    setTabOrder(Box, BackBtn);
    setTabOrder(BackBtn, ProceedBtn);
    setTabOrder(ProceedBtn, CancelBtn);
}

// ---- destination -------------------------------------------------------------------------------

TSelectDestinationForm::TSelectDestinationForm(QWidget *owner)
    : TPicturePage(owner, dmBeforeInstall, 45, QStringLiteral("Choose Destination Location"))
{
    InstallObject = Engine();
    AddLabel(QStringLiteral("Which directory do you want to install this program into?"), 85, true);
    AddLabel(QStringLiteral("To install to the directory displayed below, click Next."), 86);
    AddLabel(QStringLiteral("To install to a different directory, click Browse and select "
                            "another directory."),
             87);
    static_cast<QVBoxLayout *>(Texts()->layout())->addStretch(1);
    gbDirectory = new QGroupBox(QStringLiteral("Destination Directory"), Texts());
    auto *row = new QHBoxLayout(gbDirectory);
    edDestDir = new QLineEdit(gbDirectory);
    BrowseBtn = new TTranslateBitBtn(QStringLiteral("&Browse"), 26, gbDirectory);
    // Keeps Browse from becoming the button that Enter presses while the user is typing a path.
    BrowseBtn->setAutoDefault(false);
    row->addWidget(edDestDir, 1);
    row->addWidget(BrowseBtn);
    Texts()->layout()->addWidget(gbDirectory);
    HintLabel =
        AddLabel(QStringLiteral("Please type the full path of a folder, beginning with /."), 89);
    HintLabel->setStyleSheet(QStringLiteral("color: #b00000"));
    HintLabel->hide();
    // textChanged fires for setText as well as for typing, so code that fills the edit itself
    // holds FChanging to keep DestDirEdited from writing to the engine.
    QObject::connect(edDestDir, &QLineEdit::textChanged, this,
                     [this](const QString &text) { DestDirEdited(text); });
    QObject::connect(BrowseBtn, &QPushButton::clicked, this, [this] { Browse(); });
    setTabOrder(edDestDir, BrowseBtn);
    setTabOrder(BrowseBtn, BackBtn);
    setTabOrder(BackBtn, ProceedBtn);
    setTabOrder(ProceedBtn, CancelBtn);
}

void TSelectDestinationForm::PrepareShow()
{
    {
        // The guard covers only the filling of the edit. The engine is the source of this text, so
        // it must not be written back with its destination type cleared.
        const Guard guard(FChanging);
        TCustomInstall *engine = Engine();
        const QString folder = engine ? engine->GetDestinationDir() : QString();
        gbDirectory->setVisible(!folder.isEmpty());
        edDestDir->setText(folder);
    }
    // Called explicitly because setText emits nothing when the text stays the same, and the button
    // and hint also depend on the group's visibility set above.
    UpdateProceed();
    TPicturePage::PrepareShow();
}

void TSelectDestinationForm::DestDirEdited(const QString &text)
{
    // Runs before the guard check, so Next and the hint follow the text even when the program
    // changed it. Only user edits go on to the engine.
    UpdateProceed();
    if (FChanging)
        return;
    if (TCustomInstall *engine = Engine()) {
        // The engine gets the text at every change, finished or not; the disabled Next button is
        // what holds back an incomplete path. The destination type is cleared first, as in Browse,
        // so the folder stands as a path of its own.
        engine->SetDestDirType(nullptr);
        engine->SetDestDir(text.trimmed());
    }
}

void TSelectDestinationForm::UpdateProceed()
{
    // An empty or relative folder would install beside wherever the setup happens to run:
    // Next waits for a full path.
    const bool usable = IsUsableDestination(edDestDir->text());
    ProceedBtn->setEnabled(usable);
    // isVisibleTo asks whether the group would show once the page does. Plain isVisible would be
    // false while PrepareShow runs before the page is on screen, and the hint would stay hidden.
    HintLabel->setVisible(!usable && gbDirectory->isVisibleTo(this));
}

// Lets the user pick the destination in a dialog, then passes it to the engine and the edit.
// Without an engine the dialog still runs, but its result is dropped.
void TSelectDestinationForm::Browse()
{
    TCustomInstall *engine = Engine();
    const QString folder = engine ? engine->GetDestinationDir().trimmed() : QString();
    // A folder that does not exist yet is made for the dialog to show it, and the levels made
    // are taken back afterwards (those still empty), the deepest first.
    QStringList made;
    if (IsUsableDestination(folder) && !QFileInfo(folder).isDir()) {
        QStringList missing;
        // Walks up until a level exists, collecting the missing ones with the outermost first. For
        // /opt/acme/tool with only /opt present, the list becomes /opt/acme, /opt/acme/tool. The
        // root is its own parent, and the check inside ends the loop there.
        for (QString level = QDir::cleanPath(folder); !QFileInfo::exists(level);
             level = QFileInfo(level).path()) {
            missing.prepend(level);
            if (level == QFileInfo(level).path())
                break;
        }
        for (const QString &level : std::as_const(missing)) {
            // mkdir makes a single level, so the parents must come first, and a failure ends the
            // loop because deeper levels would fail too. Only levels really created enter the
            // second list, so folders that existed before are not removed later.
            if (!QDir().mkdir(level))
                break;
            made.prepend(level);
        }
    }
    TOpenFolderDialog dialog;
    dialog.SelectedFolder = IsUsableDestination(folder) ? folder : QString();
    const bool confirmed = BrowseRunner()(dialog, this);
    // Runs before the result is looked at, so cancelling cleans up as well. rmdir refuses a folder
    // that is not empty, which keeps anything put there while the dialog was open.
    for (const QString &level : std::as_const(made))
        QDir().rmdir(level);
    if (!confirmed || !engine)
        return;
    QString chosen = dialog.SelectedFolder;
    // Drops trailing slashes, so "/opt/app//" becomes "/opt/app". The length check leaves the root
    // "/" intact.
    while (chosen.size() > 1 && chosen.endsWith(u'/'))
        chosen.chop(1);
    engine->SetDestDirType(nullptr);
    engine->SetDestDir(chosen);
    {
        // The engine already has the folder, so the edit is updated without sending it there
        // again.
        const Guard guard(FChanging);
        edDestDir->setText(chosen);
    }
    // The group is shown before UpdateProceed, which takes its visibility into account for the
    // hint.
    gbDirectory->show();
    UpdateProceed();
}

// ---- program folder ----------------------------------------------------------------------------

TSelectFolderForm::TSelectFolderForm(QWidget *owner)
    : TPicturePage(owner, dmBeforeInstall, 60, QStringLiteral("Select folder in start menu"))
{
    InstallObject = MainLinkGroup();
    TTranslateLabel *description = AddLabel(
        QStringLiteral("Setup will add program icons to the Program Folder listed below. You may "
                       "type a new folder name, or select from the E&xisting Folders list."),
        41);
    auto *programFolders = new TTranslateLabel(QStringLiteral("&Program Folder"), 42, Texts());
    FolderEdit = new QLineEdit(Texts());
    programFolders->setBuddy(FolderEdit);
    auto *existingFolders = new TTranslateLabel(QStringLiteral("E&xisting Folders"), 43, Texts());
    FolderListBox = new QListWidget(Texts());
    // Sorting also matters to PrepareShow, which falls back to the first item of the list as the
    // proposed folder.
    FolderListBox->setSortingEnabled(true);
    existingFolders->setBuddy(FolderListBox);
    // The description's "E&xisting" names the list as the label above it does.
    description->setBuddy(FolderListBox);
    auto *layout = static_cast<QVBoxLayout *>(Texts()->layout());
    layout->addSpacing(8);
    layout->addWidget(programFolders);
    layout->addWidget(FolderEdit);
    layout->addSpacing(8);
    layout->addWidget(existingFolders);
    layout->addWidget(FolderListBox, 1);
    // The edit is the single route to the link group: both list handlers below only set its text,
    // and this connection passes the change on.
    QObject::connect(FolderEdit, &QLineEdit::textChanged, this,
                     [this](const QString &text) { FolderEdited(text); });
    QObject::connect(FolderListBox, &QListWidget::itemClicked, this,
                     [this](QListWidgetItem *item) { FolderEdit->setText(item->text()); });
    // Covers the arrow keys. The focus check ignores changes of the current item while the user is
    // elsewhere, and the item is null when the list is cleared.
    QObject::connect(FolderListBox, &QListWidget::currentItemChanged, this,
                     [this](QListWidgetItem *item) {
                         if (item && FolderListBox->hasFocus())
                             FolderEdit->setText(item->text());
                     });
    setTabOrder(FolderEdit, FolderListBox);
    setTabOrder(FolderListBox, BackBtn);
    setTabOrder(BackBtn, ProceedBtn);
    setTabOrder(ProceedBtn, CancelBtn);
}

TMainLinkGroup *TSelectFolderForm::Group() const
{
    return MainLinkGroup();
}

// Without a main link group there is nothing for the chosen folder to apply to.
bool TSelectFolderForm::SkipPage()
{
    return Group() == nullptr;
}

void TSelectFolderForm::PrepareShow()
{
    FolderListBox->clear();
    const int platform = PlatformClass();
    // On these two platforms the existing folders are the subdirectories of the programs
    // directory; on others the names come from the program manager's groups.
    if (platform == PlatformWin9x || platform == PlatformNT) {
        const QDir programs(GetProgramsDir());
        FolderListBox->addItems(programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot));
    } else {
        QStringList groups;
        ProgramManager().GetGroups(groups);
        FolderListBox->addItems(groups);
    }
    QString text;
    // The group's folder is proposed only when it lies under the program menu. The cast yields
    // null for another destination type or none, and the text then stays empty.
    if (TMainLinkGroup *group = Group();
        group && dynamic_cast<TpsProgramMenu *>(group->DestDirType())) {
        QString dir = group->DestDir();
        // Backslashes are turned into slashes so that one separator is enough to cut out the last
        // part: "\Acme" gives "Acme". Empty parts are skipped, so a trailing separator does no
        // harm.
        dir.replace(u'\\', u'/');
        text = dir.section(u'/', -1, -1, QString::SectionSkipEmpty);
    }
    if (text.isEmpty() && FolderListBox->count() > 0)
        text = FolderListBox->item(0)->text();
    // No guard is held here, so a changed text runs through FolderEdited and the proposed folder
    // reaches the link group even if the user types nothing.
    FolderEdit->setText(text);
    TPicturePage::PrepareShow();
}

void TSelectFolderForm::FolderEdited(const QString &text)
{
    TMainLinkGroup *group = Group();
    if (!group)
        return;
    if (auto *programs = StandardPathSpecifiers().Find<TpsProgramMenu>())
        group->SetDestDirType(programs);
    // The folder is stored relative to the program menu with a leading backslash, so "Acme"
    // becomes "\Acme". PrepareShow strips it again when it reads the value back.
    group->SetDestDir(u'\\' + text);
}

// ---- restart -----------------------------------------------------------------------------------

TRebootForm::TRebootForm(QWidget *owner)
    : TPicturePage(owner, dmReboot, 10, QStringLiteral("Reboot windows"))
{
    UseFinishButton();
    AddLabel(QStringLiteral("Several components could not be installed on your system because "
                            "they were in use. For the installation to proceed, you will need to "
                            "reboot your computer. If you decide not to reboot now, the software "
                            "will probably not work until you do reboot."),
             52);
    RG = new QGroupBox(Texts());
    auto *items = new QVBoxLayout(RG);
    YesButton = new QRadioButton(QStringLiteral("Yes, I would like to reboot windows"), RG);
    NoButton = new QRadioButton(QStringLiteral("No, I would not like to reboot windows"), RG);
    auto *group = new QButtonGroup(RG);
    group->addButton(YesButton, 0);
    group->addButton(NoButton, 1);
    items->addWidget(YesButton);
    items->addWidget(NoButton);
    Texts()->layout()->addWidget(RG);
    static_cast<QVBoxLayout *>(Texts()->layout())->addStretch(1);
    // Listening to Yes alone is enough: the buttons exclude each other, so choosing No switches
    // Yes off, and the handler then stores false. The flag keeps PrepareShow's preselection from
    // counting as an answer.
    QObject::connect(YesButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (FSelecting)
            return;
        if (TCustomInstall *engine = Engine())
            engine->Reboot = checked;
    });
    setTabOrder(YesButton, NoButton);
    setTabOrder(NoButton, ProceedBtn);
    setTabOrder(ProceedBtn, FinishBtn);
}

void TRebootForm::PrepareShow()
{
    TPicturePage::PrepareShow();
    // The preselection mirrors the engine's present Reboot value, and falls on No when there is no
    // engine.
    const Guard guard(FSelecting);
    TCustomInstall *engine = Engine();
    (engine && engine->Reboot ? YesButton : NoButton)->setChecked(true);
}

// ---- copy progress -----------------------------------------------------------------------------

TCopyFileForm::TCopyFileForm(QWidget *owner) : TBaseDuringCopyForm(owner)
{
    setWindowTitle(QStringLiteral("Copying installation files"));
    // The base class must supply a vertical layout; the cast relies on it, and the widgets it
    // already holds are rearranged below.
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    UnZipImage = PictureLabel(QStyle::SP_DriveHDIcon, this);
    TransferBitmap = PictureLabel(QStyle::SP_DriveNetIcon, this);
    TransferBitmap->hide();
    // The header row: the pictures beside "Processing" and the file's name.
    layout->removeWidget(HeaderLabel);
    // A widget has to leave its old layout before it joins the header row, otherwise two layouts
    // would manage it.
    layout->removeWidget(FileLabel);
    auto *header = new QHBoxLayout;
    header->addWidget(UnZipImage);
    header->addWidget(TransferBitmap);
    auto *names = new QVBoxLayout;
    names->addWidget(HeaderLabel);
    names->addWidget(FileLabel);
    header->addLayout(names, 1);
    layout->insertLayout(0, header);
    FileLabel->setText(QStringLiteral("---"));
    auto *fileProgress = new TTranslateLabel(QStringLiteral("File progress"), 15, this);
    auto *totalProgress = new TTranslateLabel(QStringLiteral("Total progress"), 16, this);
    // The position is looked up at the moment of insertion, after the header row has shifted the
    // indexes, so each caption lands directly above its bar.
    layout->insertWidget(layout->indexOf(FileBar), fileProgress);
    layout->insertWidget(layout->indexOf(TotalBar), totalProgress);
    FileBar->setRange(0, 100);
    TotalBar->setRange(0, 100);
    SetGlyph(CancelBtn, QStyle::SP_DialogCancelButton);
}

// Shows one report. File status takes precedence if both pointers are given, and with neither the
// window is only repainted. A download report carries no total, so the total bar keeps its last
// value. The picture switches between the two kinds of work.
void TCopyFileForm::UpdateProgress(TFileStatusParameter *fileStatus,
                                   TDownloadStatusParameter *downloadStatus)
{
    if (fileStatus) {
        TransferBitmap->hide();
        UnZipImage->show();
        TotalBar->setValue(fileStatus->TotalPercentDone);
        FileBar->setValue(fileStatus->FilePercentDone);
        FileLabel->setText(fileStatus->FileName);
    } else if (downloadStatus) {
        UnZipImage->hide();
        TransferBitmap->show();
        FileBar->setValue(downloadStatus->PercentDone);
        FileLabel->setText(downloadStatus->FileName);
    }
    // The copy does not return to the event loop between reports.
    repaint();
}

// Puts the window in the lower right corner, 20 pixels from the right edge and 60 from the bottom.
// A window of 400 by 200 on a screen of 1920 by 1080 goes to 1500, 820.
QPoint TCopyFileForm::PlaceAt(const QSize &screen, const QSize &window)
{
    return {screen.width() - window.width() - 20, screen.height() - window.height() - 60};
}

void TCopyFileForm::showEvent(QShowEvent *event)
{
    TBaseDuringCopyForm::showEvent(event);
    // Uses the frame geometry so that the title bar and borders count towards the window's size.
    // The move is repeated at each show, so an earlier position is not kept.
    move(PlaceAt(PlacementScreenSize(), frameGeometry().size()));
}

// ---- change disk -------------------------------------------------------------------------------

TChangeDiskForm::TChangeDiskForm(QWidget *owner) : TBaseChangeDiskForm(owner)
{
    setWindowTitle(QStringLiteral("Setup needs the next disk"));
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    auto *info = new TTranslateLabel(
        QStringLiteral("If the files on this disk can be found in another location, for example, "
                       "in another drive, enter its full path or click the Browse button to "
                       "select its path."),
        46, this);
    info->setWordWrap(true);
    QFont bold = PromptLabel->font();
    bold.setBold(true);
    PromptLabel->setFont(bold);
    layout->insertWidget(1, info);
    // The edit is taken out of the base's layout so that it can sit in a row between its label and
    // the Browse button.
    layout->removeWidget(FolderEdit);
    auto *row = new QHBoxLayout;
    auto *pathLabel = new TTranslateLabel(QStringLiteral("Path:"), 47, this);
    pathLabel->setBuddy(FolderEdit);
    BrowseBtn = new TTranslateBitBtn(QStringLiteral("&Browse..."), 48, this);
    BrowseBtn->setAutoDefault(false);
    row->addWidget(pathLabel);
    row->addWidget(FolderEdit, 1);
    row->addWidget(BrowseBtn);
    layout->insertLayout(2, row);
    SetGlyph(OkBtn, QStyle::SP_DialogOkButton);
    SetGlyph(CancelBtn, QStyle::SP_DialogCancelButton);
    // Typed text goes straight into the disk parameter, if one is set. The flag holds this back
    // while the program itself fills the edit.
    QObject::connect(FolderEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!FChanging && DiskParameter)
            DiskParameter->Folder = text;
    });
    QObject::connect(BrowseBtn, &QPushButton::clicked, this, [this] { Browse(); });
    setTabOrder(FolderEdit, BrowseBtn);
    setTabOrder(BrowseBtn, OkBtn);
    setTabOrder(OkBtn, CancelBtn);
}

void TChangeDiskForm::PrepareShow()
{
    // The base's PrepareShow runs under the flag, so anything it puts into the edit is not written
    // back as if the user had typed it.
    const Guard guard(FChanging);
    TBaseChangeDiskForm::PrepareShow();
}

void TChangeDiskForm::Browse()
{
    TOpenFolderDialog dialog;
    // The disk's files are being looked for in a place that already exists, so making a new folder
    // has no use here.
    dialog.ShowCreateButton = false;
    dialog.ShowPathEdit = false;
    // The dialog runs first and the parameter is checked afterwards, so a missing parameter only
    // means that the choice is dropped. After a cancel the folder stays as it was, and the edit
    // below is simply set to it again.
    if (BrowseRunner()(dialog, this) && DiskParameter)
        DiskParameter->Folder = dialog.SelectedFolder;
    const Guard guard(FChanging);
    if (DiskParameter)
        FolderEdit->setText(DiskParameter->Folder);
}

} // namespace setup

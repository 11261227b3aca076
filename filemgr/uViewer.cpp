/*
 * Shows one file on one of four stacked pages, picked by its extension, with text as the fallback
 * when a module header or a picture cannot be made out. ViewFile closes the former file, stores
 * the new path and calls one of the Show methods, which turns to its page, reads the file and sets
 * which actions are enabled. UpdateLayout then derives the bars, path line and caption from the
 * docked flag, the page and the path. A search goes from AskFind or FindNext through Find to the
 * text view, which answers later in OnFindDone; until then the find actions stay disabled.
 */
#include "filemgr/uViewer.h"

#include "filemgr/ModuleHeader.h"
#include "filemgr/PagedTextView.h"
#include "filemgr/ViewerSource.h"
#include "filemgr/ZipDir.h"
#include "filemgr/uFindTextDlg.h"
#include "nw/WsFiles.h"
#include "nw/uNWError.h"
#include "platform/CodePage.h"
#include "platform/FormState.h"

#include <QtCore/QDateTime>
#include <QtGui/QActionGroup>
#include <QtGui/QCloseEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFontDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

namespace filemgr {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("TViewFileForm", Text);
}

// A picture is read whole to be decoded; beyond this it is shown as bytes instead.
constexpr qint64 PictureLimit = 64 * 1024 * 1024;

QString Extension(const QString &Path)
{
    // The dot is kept and the last one counts: "server.nlm" gives ".NLM" and "a.tar.gz" gives
    // ".GZ". A name without a dot gives an empty string, which ends on the text page.
    const QString Name = nw::WsExtractFileName(Path);
    const qsizetype Dot = Name.lastIndexOf(QLatin1Char('.'));
    return Dot < 0 ? QString() : Name.mid(Dot).toUpper();
}

// A zip row's date: the two DOS words as one date-time, "ddddd  t".
QString ZipDate(std::uint16_t Date, std::uint16_t Time, const QLocale &Locale)
{
    // Seven bits of years since 1980, four of month, five of day. For 0x5A21 the shifts give 45, 1
    // and 1, so 1 January 2025.
    const QDate D(1980 + (Date >> 9), (Date >> 5) & 15, Date & 31);
    // Five bits of hours, six of minutes, five of two-second steps: 0x6C20 gives 13, 33 and 0, so
    // 13:33:00.
    const QTime T((Time >> 11) & 31, (Time >> 5) & 63, (Time & 31) * 2);
    // A zero date word gives month 0 and day 0, which is no valid date, so the cell stays blank. A
    // bad time beside a good date is shown as midnight instead.
    if (!D.isValid())
        return {};
    return Locale.toString(D, QLocale::ShortFormat) + QStringLiteral("  ") +
           Locale.toString(T.isValid() ? T : QTime(0, 0), QLocale::ShortFormat);
}

} // namespace

// The comparisons are case-sensitive, so the extension must come upper-cased and with its dot, as
// Extension returns it. The answer is only the first choice: ShowModuleHeader and the picture
// branch of ViewFile can still end on the text page.
TViewFileForm::Page TViewFileForm::PageForExtension(const QString &Ext)
{
    static const QStringList Modules{".NLM", ".LAN", ".HAM", ".NSS", ".MPM", ".ENM", ".CDM"};
    static const QStringList Pictures{".GIF", ".JPG", ".JPEG", ".BMP", ".ICO", ".EMF", ".WMF"};
    if (Modules.contains(Ext))
        return Page::Module;
    if (Pictures.contains(Ext))
        return Page::Picture;
    if (Ext == QLatin1String(".ZIP"))
        return Page::Zip;
    return Page::Text;
}

// The widgets are made without a parent here; the stack, layouts, scroll area and status bar they
// are put into take ownership. The order in which pages join FPages matters, because CurrentPage
// and SetPage convert between index and Page by a plain cast.
TViewFileForm::TViewFileForm(QWidget *parent)
    : QMainWindow(parent), FView(new TPagedTextView), FPages(new QStackedWidget),
      FNlmInfo(new QPlainTextEdit), FZipList(new QTreeWidget), FPicture(new QLabel),
      FPictureBox(new QScrollArea), FPathLabel(new QLabel), FTopPanel(new QWidget),
      FFindStatus(new QLabel), FStopFind(new QPushButton(Tr("Stop")))
{
    setObjectName(QStringLiteral("ViewFileForm"));
    setWindowTitle(Tr("File viewer"));

    QFont bold = FPathLabel->font();
    bold.setBold(true);
    FPathLabel->setFont(bold);
    FPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *Top = new QHBoxLayout(FTopPanel);
    Top->setContentsMargins(4, 2, 4, 2);
    Top->addWidget(FPathLabel, 1);

    // The pages, in the order of Page.
    FPages->addWidget(FView);
    FPicture->setObjectName(QStringLiteral("Image"));
    FPictureBox->setWidget(FPicture);
    FPictureBox->setBackgroundRole(QPalette::Base);
    FPages->addWidget(FPictureBox);
    auto *Module = new QWidget;
    auto *ModuleRows = new QVBoxLayout(Module);
    ModuleRows->setContentsMargins(0, 0, 0, 0);
    auto *ViewButton = new QPushButton(Tr("&View"));
    ViewButton->setToolTip(Tr("Show text viewer"));
    auto *ButtonRow = new QHBoxLayout;
    ButtonRow->setContentsMargins(4, 4, 4, 0);
    ButtonRow->addWidget(ViewButton);
    ButtonRow->addStretch(1);
    ModuleRows->addLayout(ButtonRow);
    FNlmInfo->setObjectName(QStringLiteral("NlmInfo"));
    FNlmInfo->setReadOnly(true);
    ModuleRows->addWidget(FNlmInfo, 1);
    FPages->addWidget(Module);
    FZipList->setObjectName(QStringLiteral("ZipList"));
    FZipList->setRootIsDecorated(false);
    FZipList->setHeaderLabels({Tr("File"), Tr("Date"), Tr("Compressed"), Tr("Uncompressed")});
    for (int C = 1; C < 4; ++C)
        FZipList->headerItem()->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
    const int Unit = fontMetrics().averageCharWidth();
    FZipList->setColumnWidth(0, Unit * 40);
    FZipList->setColumnWidth(1, Unit * 24);
    for (int C = 2; C < 4; ++C)
        FZipList->setColumnWidth(C, Unit * 15);
    // The default widths are set first, so they remain when nothing has been stored yet and the
    // value comes back empty. A stored state replaces them.
    const QByteArray ZipColumns =
        platform::FormState(ZipSection()).key().readBinary(QStringLiteral("Columns"));
    if (!ZipColumns.isEmpty())
        FZipList->header()->restoreState(ZipColumns);
    FPages->addWidget(FZipList);
    // Shows the same file as text even though its header was recognised. ShowText opens FFileName
    // again, as ShowModuleHeader leaves nothing open in the text view.
    connect(ViewButton, &QPushButton::clicked, this, [this] {
        ShowText(FFileName);
        UpdateLayout();
    });

    auto *Central = new QWidget;
    auto *Column = new QVBoxLayout(Central);
    Column->setContentsMargins(0, 0, 0, 0);
    Column->setSpacing(0);
    Column->addWidget(FTopPanel);
    Column->addWidget(FPages, 1);
    setCentralWidget(Central);

    statusBar()->addWidget(FFindStatus, 1);
    statusBar()->addPermanentWidget(FStopFind);
    FStopFind->hide();
    connect(FStopFind, &QPushButton::clicked, FView, &TPagedTextView::StopFind);
    connect(FView, &TPagedTextView::FindProgress, this, [this](int Percent) {
        FFindStatus->setText(Tr("Searching for '%1'... %2%").arg(FSearchText).arg(Percent));
    });
    connect(FView, &TPagedTextView::FindFinished, this, &TViewFileForm::OnFindDone);

    // The actions, menus and tool bar exist only after this call. EnableActions, SetPage and
    // UpdateLayout dereference them, so none of those may run earlier.
    BuildActions();
    FToolBar->setVisible(false);
    FLocale = QLocale();
    resize(640, 480);
    EnableActions(false);
    AClose->setEnabled(false);
    SetPage(Page::Text);
}

// The zip list is a child widget and is deleted by the base class destructor, after this body, so
// its header can still be asked for its state here.
TViewFileForm::~TViewFileForm()
{
    platform::FormState(ZipSection())
        .key(platform::RegKey::Create)
        .writeBinary(QStringLiteral("Columns"), FZipList->header()->saveState());
}

void TViewFileForm::BuildActions()
{
    // Adding each action to the form itself keeps its shortcut working while the menu bar is
    // hidden. The context limits the shortcut to focus inside the viewer, so a docked viewer does
    // not take keys such as F5 from the rest of the window.
    auto make = [this](const QString &Text, const QKeySequence &Key = {}) {
        auto *a = new QAction(Text, this);
        if (!Key.isEmpty())
            a->setShortcut(Key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
        return a;
    };
    ViewAsText = make(Tr("&Text"), QKeySequence(Qt::ALT | Qt::Key_T));
    ViewAsHex = make(Tr("&Hex"), QKeySequence(Qt::ALT | Qt::Key_H));
    // An action group is exclusive by default, so checking Text unchecks Hex and the other way
    // round.
    auto *Mode = new QActionGroup(this);
    for (QAction *a : {ViewAsText, ViewAsHex}) {
        a->setCheckable(true);
        Mode->addAction(a);
    }
    ViewAsText->setChecked(true);
    AFind = make(Tr("&Find"), QKeySequence(Qt::CTRL | Qt::Key_F));
    AFindNext = make(Tr("Find &Next"), Qt::Key_F3);
    AClose = make(Tr("&Close"));
    AFont = make(Tr("F&ont"));
    ARefresh = make(Tr("&Refresh"), Qt::Key_F5);
    ADock = make(Tr("&Dock"));
    AUnDock = make(Tr("&UnDock"));
    AShowToolbar = make(Tr("Show Toolbar"));
    AShowToolbar->setCheckable(true);
    // Set before the toggled signal is connected below. Otherwise restoring a stored value could
    // write it straight back and run UpdateLayout before FToolBar has been made.
    AShowToolbar->setChecked(
        platform::FormState(QStringLiteral("Viewer")).readBool("pm_ShowToolbar.Checked", true));

    connect(ViewAsText, &QAction::triggered, this, [this] { FView->SetHexMode(false); });
    connect(ViewAsHex, &QAction::triggered, this, [this] { FView->SetHexMode(true); });
    connect(AFind, &QAction::triggered, this, &TViewFileForm::AskFind);
    connect(AFindNext, &QAction::triggered, this, &TViewFileForm::FindNext);
    // Docked, Close only empties the viewer: the form belongs to the page and stays, with a blank
    // path line. Floating, it closes the window, and closeEvent lets go of the file.
    connect(AClose, &QAction::triggered, this, [this] {
        if (FDocked) {
            CloseFile();
            FFileName.clear();
            UpdateLayout();
            EnableActions(false);
            AClose->setEnabled(false);
        } else {
            close();
        }
    });
    connect(AFont, &QAction::triggered, this, &TViewFileForm::ChooseFont);
    connect(ARefresh, &QAction::triggered, this, &TViewFileForm::Refresh);
    connect(ADock, &QAction::triggered, this, &TViewFileForm::DockRequested);
    connect(AUnDock, &QAction::triggered, this, &TViewFileForm::UnDockRequested);
    connect(AShowToolbar, &QAction::toggled, this, [this](bool On) {
        platform::FormState(QStringLiteral("Viewer")).writeBool("pm_ShowToolbar.Checked", On);
        UpdateLayout();
    });

    // Menus, tool bar and the text view's context menu share the same QAction objects, so enabling
    // or checking one shows in each place.
    QMenu *File = menuBar()->addMenu(Tr("&File"));
    File->addActions({AClose, ADock, AUnDock});
    FSearchMenu = menuBar()->addMenu(Tr("&Search"));
    FSearchMenu->addActions({AFind, AFindNext});
    FViewMenu = menuBar()->addMenu(Tr("&View"));
    FViewMenu->addActions({ViewAsText, ViewAsHex});
    FViewMenu->addSeparator();
    FViewMenu->addActions({AFont, ARefresh});

    FToolBar = addToolBar(Tr("Viewer"));
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    FToolBar->addAction(AClose);
    FToolBar->addSeparator();
    FToolBar->addActions({ViewAsText, ViewAsHex});
    FToolBar->addSeparator();
    auto *FindButton = new QToolButton;
    FindButton->setDefaultAction(AFind);
    auto *FindMenu = new QMenu(FindButton);
    FindMenu->addAction(AFindNext);
    FindButton->setMenu(FindMenu);
    FindButton->setPopupMode(QToolButton::MenuButtonPopup);
    FToolBar->addWidget(FindButton);
    FToolBar->addActions({AFont, ARefresh});
    FToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FToolBar, &QWidget::customContextMenuRequested, this, [this](const QPoint &At) {
        QMenu Popup;
        // Unchecking the action is enough: its toggled handler stores the setting and hides the
        // bar through UpdateLayout.
        Popup.addAction(Tr("Hide"), this, [this] { AShowToolbar->setChecked(false); });
        Popup.exec(FToolBar->mapToGlobal(At));
    });

    FView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *Sep1 = new QAction(this), *Sep2 = new QAction(this);
    Sep1->setSeparator(true);
    Sep2->setSeparator(true);
    // Show Toolbar is offered here, so a docked user who hid the bar can bring it back from the
    // text itself.
    FView->addActions(
        {ViewAsText, ViewAsHex, Sep1, AFind, AFindNext, ARefresh, Sep2, AShowToolbar});
}

// Covers the actions that need an open text file. Find Next also needs a stored search string, so
// it stays off after a new file until Find has run. The pages without text call this with false
// and then enable Close again by itself.
void TViewFileForm::EnableActions(bool On)
{
    for (QAction *a : {AClose, AFind, ViewAsText, ViewAsHex, ARefresh})
        a->setEnabled(On);
    AFindNext->setEnabled(On && !FSearchText.isEmpty());
}

TViewFileForm::Page TViewFileForm::CurrentPage() const
{
    return Page(FPages->currentIndex());
}

QString TViewFileForm::PathText() const
{
    return FPathLabel->text();
}

void TViewFileForm::SetPage(Page Which)
{
    // The page must change first, since UpdateLayout reads it back to decide on the tool bar.
    FPages->setCurrentIndex(int(Which));
    // Search and View belong to the text page.
    FSearchMenu->menuAction()->setVisible(Which == Page::Text);
    FViewMenu->menuAction()->setVisible(Which == Page::Text);
    UpdateLayout();
}

// Works only from FDocked, the current page, the Show Toolbar tick and FFileName, so it can be
// repeated at will and must be called after one of them changes. The tool bar needs all three:
// docked, ticked and the text page. Floating, the caption becomes for example "Viewer:SERVER.NLM";
// docked, the full path goes to the path line.
void TViewFileForm::UpdateLayout()
{
    FToolBar->setVisible(FDocked && AShowToolbar->isChecked() && CurrentPage() == Page::Text);
    FTopPanel->setVisible(FDocked);
    menuBar()->setVisible(!FDocked);
    ADock->setEnabled(!FDocked);
    AUnDock->setEnabled(FDocked);
    AShowToolbar->setEnabled(FDocked);
    const QString Name = nw::WsExtractFileName(FFileName);
    if (FDocked) {
        setWindowTitle(Tr("Viewer"));
        FPathLabel->setText(FFileName);
    } else {
        setWindowTitle(FFileName.isEmpty() ? Tr("Viewer")
                                           : Tr("Viewer") + QStringLiteral(":") + Name);
    }
}

void TViewFileForm::SetDocked(bool Docked)
{
    FDocked = Docked;
    UpdateLayout();
}

// Only the text view keeps a file open between calls. The module and picture pages read theirs
// through a source local to the method.
void TViewFileForm::CloseFile()
{
    FView->Close();
}

void TViewFileForm::ViewFile(const QString &Path)
{
    // Closing first matters for the end of this method, where IsOpen must speak of the new file
    // and not of the former one.
    CloseFile();
    FSearchText.clear();
    FFileName = Path;
    // The mode chosen for the last file carries over, as the checked action and not the view holds
    // the choice.
    FView->SetHexMode(ViewAsHex->isChecked());
    AFindNext->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString Ext = Extension(Path);
    switch (PageForExtension(Ext)) {
    case Page::Module:
        ShowModuleHeader(Path);
        if (!FDocked)
            show();
        break;
    case Page::Picture:
        // A picture that cannot be decoded falls into the default branch. Its extension is not
        // ".ZIP", so it goes on to ShowText and appears as bytes.
        if (ShowPicture(Path))
            break;
        [[fallthrough]];
    default:
        if (Ext == QLatin1String(".ZIP"))
            ShowZip(Path);
        else
            ShowText(Path);
        // After a failed open the view is closed, so a floating window that was still hidden stays
        // hidden and the user sees only the message.
        if (!isVisible() && !FDocked && FView->IsOpen())
            show();
    }
    QApplication::restoreOverrideCursor();
    UpdateLayout();
}

void TViewFileForm::ShowModuleHeader(const QString &Path)
{
    SetPage(Page::Module);
    FNlmInfo->clear();
    nwc::Completion Code = nwc::cc::Success;
    auto Source = TWsFileSource::Open(Path, Code);
    if (!Source)
        return; // silent, as the page shows what it could read
    const TModuleHeaderInfo Info = TModuleHeader::Read(*Source, FLocale);
    // The extension only suggested a module. When the content does not bear it out, ShowText turns
    // to the text page and opens the file afresh.
    if (!Info.IsModule)
        return ShowText(Path);
    FNlmInfo->setPlainText(Info.Lines.join(QLatin1Char('\n')));
    // Find, Refresh and the text and hex modes act on the text view, which holds no file here;
    // only Close keeps a meaning.
    EnableActions(false);
    AClose->setEnabled(true);
}

bool TViewFileForm::ShowPicture(const QString &Path)
{
    SetPage(Page::Picture);
    nwc::Completion Code = nwc::cc::Success;
    auto Source = TWsFileSource::Open(Path, Code);
    QImage Image;
    QByteArray Bytes;
    // The order matters: the size is checked against the limit before it is narrowed to 32 bits,
    // and 64 MB fits there. A read that returns fewer bytes than the size counts as a failure, so
    // a partial picture is not decoded.
    if (Source && Source->Size() <= PictureLimit &&
        Source->ReadAt(0, qint32(Source->Size()), Bytes) && Bytes.size() == Source->Size())
        Image.loadFromData(Bytes);
    // One test for every failure: file not opened, too large, read short, or a format Qt cannot
    // decode. The false result sends ViewFile on to the text page.
    if (Image.isNull()) {
        FPicture->clear();
        return false;
    }
    FPicture->setPixmap(QPixmap::fromImage(Image));
    // The scroll area does not resize its widget, so the label must take the picture's size itself
    // for the scroll bars to fit.
    FPicture->adjustSize();
    EnableActions(false);
    AClose->setEnabled(true);
    if (!FDocked)
        show();
    return true;
}

void TViewFileForm::ShowZip(const QString &Path)
{
    SetPage(Page::Zip);
    FZipList->clear();
    const TZipDirResult Dir = TZipDir::ReadDirectory(Path);
    // An error raises no dialog here. It is kept for LastMessage, and whatever entries came back
    // are listed all the same.
    FLastMessage = Dir.Error;
    for (const TZipEntry &E : Dir.Entries) {
        auto *Row = new QTreeWidgetItem(FZipList);
        Row->setText(0, platform::oemToUnicode(E.Name));
        Row->setText(1, ZipDate(E.Date, E.Time, FLocale));
        Row->setText(2, QString::number(E.CompressedSize));
        Row->setText(3, QString::number(E.UncompressedSize));
        for (int C = 1; C < 4; ++C)
            Row->setTextAlignment(C, Qt::AlignRight | Qt::AlignVCenter);
    }
    EnableActions(false);
    AClose->setEnabled(true);
    if (!FDocked)
        show();
}

void TViewFileForm::ShowText(const QString &Path)
{
    // Drops a picture shown earlier, so its pixmap does not stay in memory behind the text page.
    FPicture->clear();
    SetPage(Page::Text);
    nwc::Completion Code = nwc::cc::Success;
    auto Source = TWsFileSource::Open(Path, Code);
    if (!Source) {
        FLastMessage = Tr("Unable to open file:") + QLatin1Char('\n') + Path + QLatin1Char('\n') +
                       nw::GetNWErrorText(Code);
        if (FDocked) {
            // The path line shows FFileName when docked, so the message is put there in place of a
            // dialog. FileName returns this text too, until another file is viewed or Close clears
            // it.
            FFileName = Tr("Unable to open file:") + Path;
        } else {
            ShowError(FLastMessage);
        }
        EnableActions(false);
        // Docked, Close stays available to clear the message from the path line.
        AClose->setEnabled(FDocked);
        UpdateLayout();
        return;
    }
    FView->Open(std::move(Source));
    EnableActions(true);
    if (!FDocked)
        show();
    FView->setFocus();
}

void TViewFileForm::Refresh()
{
    if (!FView->IsOpen())
        return;
    // Opening replaces what the view shows, so the offset of the top is taken before and restored
    // after the file is reopened.
    const qint64 Top = FView->TopOffset();
    nwc::Completion Code = nwc::cc::Success;
    auto Source = TWsFileSource::Open(FFileName, Code);
    FView->Open(std::move(Source));
    // Open was given whatever came back, even an empty source, so the view's own state tells
    // whether the reopening worked.
    if (!FView->IsOpen()) {
        FLastMessage = Tr("Unable to open file:") + QLatin1Char('\n') + FFileName +
                       QLatin1Char('\n') + nw::GetNWErrorText(Code);
        ShowError(FLastMessage);
        EnableActions(false);
        return;
    }
    FView->ScrollToOffset(Top);
}

void TViewFileForm::ChooseFont()
{
    bool Ok = false;
    const QFont Font =
        QFontDialog::getFont(&Ok, FView->font(), this, Tr("Font"), QFontDialog::MonospacedFonts);
    if (Ok)
        FView->setFont(Font);
}

void TViewFileForm::AskFind()
{
    TFindTextDlg Dlg(this);
    const QString Selected = FView->SelectedText();
    // A selection is offered as the search text only when it fits the dialog's limit and lies on
    // one line; otherwise the last search string is offered.
    Dlg.SetFindText(!Selected.isEmpty() && Selected.size() <= TFindTextDlg::MaxTextLength &&
                            !Selected.contains(QLatin1Char('\n'))
                        ? Selected
                        : FSearchText);
    if (Dlg.exec() != QDialog::Accepted)
        return;
    // The dialog speaks of forward and Find of backward, hence the negation.
    Find(Dlg.FindText(), !Dlg.Forward(), Dlg.CaseSensitive(), Dlg.GlobalSearch());
}

bool TViewFileForm::Find(const QString &Text, bool Backward, bool CaseSensitive, bool Global)
{
    // Stored even when nothing can be started, so an empty text also forgets the former search.
    FSearchText = Text;
    if (FSearchText.isEmpty() || !FView->IsOpen())
        return false;
    FSearchBackward = Backward;
    FSearchCase = CaseSensitive;
    FSearchGlobal = Global;
    FView->setFocus();
    // Both actions stay off until OnFindDone enables them again, so a second search cannot be
    // started from them meanwhile. This and the Stop button are set before StartFind, as the end
    // of the search undoes them.
    AFind->setEnabled(false);
    AFindNext->setEnabled(false);
    FStopFind->show();
    // The view searches the file's bytes, so the text is converted to the OEM code page first.
    FView->StartFind(platform::unicodeToOem(FSearchText), FSearchBackward, FSearchCase,
                     FSearchGlobal);
    return true;
}

bool TViewFileForm::FindNext()
{
    if (FSearchText.isEmpty() || !FView->IsOpen() || FView->Finding())
        return false;
    // Find Next goes on from where the last search stopped, never from the top again.
    FSearchGlobal = false;
    // Find receives a reference to FSearchText and assigns it to itself, which QString allows.
    return Find(FSearchText, FSearchBackward, FSearchCase, false);
}

// A failure outranks a stop, and a stop outranks "not found", so just one message is given. The
// actions are enabled before any message box opens, and FindDone is emitted only after the user
// has dismissed it.
void TViewFileForm::OnFindDone(bool Found, bool Stopped, bool Failed)
{
    FStopFind->hide();
    FFindStatus->clear();
    EnableActions(FView->IsOpen());
    if (Failed) {
        FLastMessage = Tr("The file could not be read to the end of the search.");
        ShowError(FLastMessage);
    } else if (Stopped) {
        FLastMessage = Tr("Search stopped");
        FFindStatus->setText(FLastMessage);
    } else if (!Found) {
        FLastMessage = Tr("Search string '%1' not found").arg(FSearchText);
        ShowInfo(FLastMessage);
    } else {
        FLastMessage.clear();
    }
    Q_EMIT FindDone(Found);
}

void TViewFileForm::closeEvent(QCloseEvent *event)
{
    CloseFile();
    event->accept();
    Q_EMIT Closed();
}

void TViewFileForm::keyPressEvent(QKeyEvent *event)
{
    // Escape first stops a running search; only without one does it close the window. Docked, the
    // key goes on to the base class, as the form is then part of the page.
    if (event->key() == Qt::Key_Escape && !FDocked) {
        if (FView->Finding())
            FView->StopFind();
        else
            close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TViewFileForm::ShowError(const QString &Text)
{
    QMessageBox::critical(this, windowTitle(), Text);
}

void TViewFileForm::ShowInfo(const QString &Text)
{
    QMessageBox::information(this, windowTitle(), Text);
}

} // namespace filemgr

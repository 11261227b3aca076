/*
 * Builds two property sheets, one for the current directory and one for the selected files, and
 * keeps them in step with the server. A refresh reads an entry, fills the labels, keeps the record
 * in FDirInfo or FFileInfo and passes its attribute bits to a TAttrPanel, which PushBoxes copies
 * onto the check boxes. A click runs the other way: PullBoxes, the panel's own rules, Read for the
 * new bits, then the write. The row buttons open a dialog and write what was chosen. DirSheet and
 * FileSheet create the widgets, so they come before any click or command; FUpdatingBoxes is shared
 * by both sheets.
 */
#include "filemgr/DiskManSheets.h"

#include "filemgr/FFileManPage.h"
#include "filemgr/uChgDateDlg.h"
#include "filemgr/uDirStats.h"
#include "filemgr/uMaxDirSizeDlg.h"
#include "filemgr/uOwnerDlg.h"
#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uFileList.h"
#include "nw/uFileNotificator.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nw/widgets/NWDisksView.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/NetGradient.h"
#include "nw/widgets/WaitCursor.h"
#include "nwclient/CompletionCodes.h"
#include "platform/Help.h"
#include "platform/MessageBox.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QDateTime>
#include <QtCore/QScopeGuard>
#include <QtGui/QFontMetrics>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <algorithm>
#include <functional>

namespace filemgr {

namespace {

constexpr int DirHelpContext = 62300;
constexpr int FileHelpContext = 63300;

// The hourglass over the program for the scope.
struct TWait
{
    TWait() { nw::BeginWaitCursor(); }
    ~TWait() { nw::EndWaitCursor(); }
    // A copy would end the wait cursor a second time for a single begin, so the object can't be
    // copied.
    TWait(const TWait &) = delete;
    TWait &operator=(const TWait &) = delete;
};

// F1 on the attribute panel opens its page of the help.
void HelpOnF1(QWidget *Panel, int Context)
{
    // The panel owns the shortcut, so the two go together.
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), Panel);
    // F1 then works while the focus is on the panel or on a box inside it. With Qt's default
    // window context, two such panels in one window would both claim the key, and Qt treats that
    // as ambiguous and activates neither.
    key->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(key, &QShortcut::activated, Panel, [Context] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), Context);
    });
}

// The sheet's caption band: the path, or the selection summary.
nw::TNetGradient *NewBand(QWidget *Parent, const char *Name)
{
    auto *band = new nw::TNetGradient(Parent);
    band->setObjectName(QString::fromLatin1(Name));
    band->SetCaption(QString());
    band->SetTextTop(3);
    band->SetTextLeft(6);
    band->setMinimumWidth(0);
    // The height follows the font: a font 16 pixels high gives a band of 24. DirSheet reads this
    // height back to size the buttons it puts beside the band.
    band->setFixedHeight(band->fontMetrics().height() + 8);
    return band;
}

// The fixed texts of one row, read as Latin-1. ValueHint may be null, which leaves the value
// without a tip. ButtonHint serves as both tip and accessible name, and is read when ButtonName is
// set.
struct TRowLayout
{
    const char *Caption;
    const char *ValueName;
    const char *ValueHint;
    const char *ButtonName; // none for a row without a button
    const char *ButtonHint;
};

// One row of a value panel: caption, bold value, and the button that changes it.
std::pair<QLabel *, QToolButton *> AddRow(QGridLayout *Grid, const TRowLayout &Layout,
                                          std::function<void(QObject *)> Click)
{
    QWidget *parent = Grid->parentWidget();
    // An empty QGridLayout already counts one row, so the first call fills row 1 and each later
    // call the row below the last. Rows therefore appear in the order of the calls.
    const int row = Grid->rowCount();
    auto *caption = new QLabel(QString::fromLatin1(Layout.Caption), parent);
    auto *value = new QLabel(parent);
    value->setObjectName(QString::fromLatin1(Layout.ValueName));
    if (Layout.ValueHint)
        value->setToolTip(QString::fromLatin1(Layout.ValueHint));
    QFont bold = value->font();
    bold.setBold(true);
    value->setFont(bold);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for a date and time in the locale's form, however wide its font draws.
    value->setMinimumWidth(
        QFontMetrics(bold).horizontalAdvance(QStringLiteral("00 September 0000 00:00:00 PM")));
    // The buddy ties the caption to its value for accessibility tools. The captions hold no
    // ampersand, so no shortcut key comes from it.
    caption->setBuddy(value);
    Grid->addWidget(caption, row, 0);
    Grid->addWidget(value, row, 1);
    QToolButton *button = nullptr;
    if (Layout.ButtonName) {
        button = new QToolButton(parent);
        button->setObjectName(QString::fromLatin1(Layout.ButtonName));
        button->setText(QStringLiteral("..."));
        button->setToolTip(QString::fromLatin1(Layout.ButtonHint));
        button->setAccessibleName(QString::fromLatin1(Layout.ButtonHint));
        // A tool button takes the focus by Tab alone unless told otherwise; this adds the mouse
        // click. The sheets build their tab order on these buttons.
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAutoRaise(true);
        // The handler gets the button itself as its argument, and the date dialogs use it as their
        // anchor. Click is copied into the connection, so it outlives this call. An empty Click is
        // harmless for a row without a button, since nothing is connected there.
        QObject::connect(button, &QToolButton::clicked, button, [button, Click] { Click(button); });
        Grid->addWidget(button, row, 2);
    }
    // The button is null for a row that has none, so callers may use it just for rows they gave a
    // ButtonName.
    return {value, button};
}

// A scrolled properties view: the value panel at the left, the attribute panel beside it.
QScrollArea *NewPropertiesView(QWidget *Parent, const char *Name, QGridLayout *&Values,
                               QGridLayout *&Boxes)
{
    auto *scroll = new QScrollArea(Parent);
    scroll->setObjectName(QString::fromLatin1(Name));
    // Lets the content grow with the view; without it the content would keep its own size and the
    // stretch at the right would have nothing to fill.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(6, 6, 6, 6);
    auto *valuePanel = new QWidget(content);
    // The grid is created on its panel, not added later, because AddRow and the box loops take the
    // parent for new widgets from the grid's parentWidget.
    Values = new QGridLayout(valuePanel);
    Values->setContentsMargins(0, 0, 0, 0);
    Values->setHorizontalSpacing(8);
    Values->setVerticalSpacing(2);
    auto *boxPanel = new QFrame(content);
    boxPanel->setObjectName(QStringLiteral("AttributePanel"));
    boxPanel->setFrameShape(QFrame::StyledPanel);
    Boxes = new QGridLayout(boxPanel);
    Boxes->setVerticalSpacing(2);
    // The buttons stand beside their values; what room is left goes to the right.
    row->addWidget(valuePanel, 0, Qt::AlignTop);
    row->addSpacing(12);
    row->addWidget(boxPanel, 0, Qt::AlignTop);
    row->addStretch(1);
    // The content goes in after its layout is set, as QScrollArea requires for it to be shown
    // properly. From here the scroll area owns it.
    scroll->setWidget(content);
    return scroll;
}

// A sheet: its band across the top, then its view of values and boxes.
QWidget *NewSheet(QWidget *Parent, const char *Name, const char *BandName, const char *ViewName,
                  nw::TNetGradient *&Band, QGridLayout *&Values, QGridLayout *&Boxes)
{
    auto *sheet = new QWidget(Parent);
    sheet->setObjectName(QString::fromLatin1(Name));
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Band = NewBand(sheet, BandName);
    layout->addWidget(Band);
    // The view becomes item 1 of this layout, after the band. DirSheet relies on that position
    // when it takes the sheet apart to add its usage view.
    layout->addWidget(NewPropertiesView(sheet, ViewName, Values, Boxes), 1);
    return sheet;
}

// Joins the separate date and time words into the one value the formatter takes. Where an entry
// has a date alone, as with the last access, the caller passes 0 for the time.
QString DateText(std::uint16_t Date, std::uint16_t Time)
{
    return nw::DosDateTimeToStr(nw::PackDosDateTime(Date, Time), QString());
}

QString ObjectName(nwc::ConnRef Ref, nwc::ObjectId Id)
{
    try {
        return nw::OemToAnsiStr(nw::GetObjectFullNameOf(Ref, Id));
    } catch (const std::exception &) {
        // A name that can't be looked up becomes an empty text, so one unknown owner leaves one
        // label blank and the rest of the refresh goes on.
        return QString();
    }
}

// The local time in the packed form the date dialog and the date setters work with. It is the
// starting value when several files are selected and no single file's date would fit.
std::uint32_t NowAsDos()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // The year is counted from 1980 in the top seven bits, which reach to 2107. The month takes
    // the next four bits and the day the lowest five.
    const auto date = std::uint16_t(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    // Seconds are kept in steps of two to fit five bits. For example 14:30:11 gives 14 << 11 | 30
    // << 5 | 5 = 29637, which reads back as 14:30:10.
    const auto time = std::uint16_t((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
    return nw::PackDosDateTime(date, time);
}

// Reads one date out of a record in packed form; PutDate is its counterpart and has to cover the
// same kinds.
std::uint32_t DateOf(const nwc::EntryInfo &Info, TDateKind Kind)
{
    switch (Kind) {
    case TDateKind::Creation:
        return nw::PackDosDateTime(Info.creationDate, Info.creationTime);
    case TDateKind::Modification:
        return nw::PackDosDateTime(Info.modifyDate, Info.modifyTime);
    case TDateKind::Archive:
        return nw::PackDosDateTime(Info.archiveDate, Info.archiveTime);
    // Last access leaves the switch for the final return, which packs a zero time because the
    // record holds just a date for it.
    case TDateKind::LastAccess:
        break;
    }
    return nw::PackDosDateTime(Info.lastAccessDate, 0);
}

// Changes the record in memory and sends nothing. SetDate does the write, and callers run this
// afterwards so that their copy agrees with the server.
void PutDate(nwc::EntryInfo &Info, TDateKind Kind, std::uint32_t Value)
{
    // The date sits in the upper 16 bits and the time in the lower: 0x286F73C5 splits into 0x286F
    // and 0x73C5.
    const auto date = std::uint16_t(Value >> 16);
    const auto time = std::uint16_t(Value & 0xFFFF);
    switch (Kind) {
    case TDateKind::Creation:
        Info.creationDate = date;
        Info.creationTime = time;
        return;
    case TDateKind::Modification:
        Info.modifyDate = date;
        Info.modifyTime = time;
        return;
    case TDateKind::Archive:
        Info.archiveDate = date;
        Info.archiveTime = time;
        return;
    // The time half of the value is dropped here, since the record has no field for it.
    case TDateKind::LastAccess:
        Info.lastAccessDate = date;
        return;
    }
}

// Writes one date to the server. The callers run it inside a try block and turn a failure into a
// message there, so nothing is caught at this level.
void SetDate(nwc::ConnRef Ref, const QByteArray &Path, bool IsFile, TDateKind Kind,
             std::uint32_t Value)
{
    switch (Kind) {
    case TDateKind::Creation:
        nw::SetCreationDate(Ref, Path, IsFile, Value);
        return;
    case TDateKind::Modification:
        nw::SetModifyDate(Ref, Path, IsFile, Value);
        return;
    case TDateKind::Archive:
        nw::SetArchiveDate(Ref, Path, IsFile, Value);
        return;
    case TDateKind::LastAccess:
        // This call has no IsFile argument. Directory commands offer no last access date, so it is
        // reached for files.
        nw::SetLastAccessDate(Ref, Path, Value);
        return;
    }
}

// The reverse of the mapping in PushBoxes; a state added to one has to be added to the other.
TBoxState StateOf(const QCheckBox *Box)
{
    switch (Box->checkState()) {
    case Qt::Checked:
        return TBoxState::Ticked;
    case Qt::PartiallyChecked:
        return TBoxState::Grayed;
    case Qt::Unchecked:
        break;
    }
    return TBoxState::Clear;
}

} // namespace

// Sets up the two panels but no widgets; those come when DirSheet and FileSheet are given a
// parent. The page is held by reference and must outlive this object.
TDiskManSheets::TDiskManSheets(TDiskManForm &Page)
    : FPage(Page), FDirPanel(TAttrPanel::DirPanel()), FFilePanel(TAttrPanel::FilePanel())
{
}

TDiskManSheets::~TDiskManSheets() = default;

nwc::ConnRef TDiskManSheets::Ref() const
{
    // The tree is read on the page's connection; its directories are the ones shown.
    return FPage.DiskView().ConnRef();
}

QByteArray TDiskManSheets::CurrentDir() const
{
    return FPage.GetCurrentDir();
}

// The selected rows in ascending order, empty when nothing is selected. They are positions, valid
// until the list changes, so methods that write to several files first copy what they need from
// the rows.
QList<int> TDiskManSheets::SelectedRows() const
{
    nw::TNWFileListView &list = FPage.FileView().List();
    QList<int> rows;
    // A selection index at or past the item count is left out, because GetFile is called on these
    // rows without a further check.
    for (const QModelIndex &index : list.Selection().selectedRows())
        if (index.row() < list.GetItemCount())
            rows.append(index.row());
    // The selection model promises no order. Sorted, rows 7, 2 and 4 become 2, 4 and 7, so first()
    // is the topmost file, the one whose path stands for the selection.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The volume's features that decide which attribute boxes may be used. The last answer is kept,
// since the sheets ask at each refresh and click and mostly stay on one volume.
std::uint32_t TDiskManSheets::FeaturesOf(const QByteArray &Dir)
{
    QByteArray volume = nw::ExtractVolumePart(Dir);
    // Takes off the colon, as the volume query wants the bare name. An empty volume part stays
    // empty.
    volume.chop(1);
    const nwc::ConnRef ref = Ref();
    // Both connection and volume form the key, because two servers can each have a volume of the
    // same name.
    if (ref != FFeaturesRef || volume.compare(FFeaturesVolume, Qt::CaseInsensitive) != 0) {
        // The key is stored before the query is made. A failed query is therefore remembered as 0
        // too, and is not repeated until another volume or connection is asked for.
        FFeaturesRef = ref;
        FFeaturesVolume = volume;
        nw::TVolInfo info;
        FFeatures = !volume.isEmpty() && nw::GetVolumeInfo(ref, volume, info)
                        ? info.StatusFlags & (VolSuballocation | VolCompression | VolMigration)
                        : 0;
    }
    return FFeatures;
}

// Tells whether the file is still on the server. If not, the page is refreshed even when no
// message was wanted, so callers should return at once and not go on with rows they took earlier.
bool TDiskManSheets::CheckFileExists(const QByteArray &Path, bool ShowMessage)
{
    // The later of the last backslash and the last colon parts directory from name.
    // "SYS:PUBLIC\A.TXT" is cut at 10 into "SYS:PUBLIC" and "A.TXT"; "SYS:A.TXT" is cut at 3 into
    // "SYS:" and "A.TXT", where the colon stays with the volume. A path with neither counts as
    // missing.
    const qsizetype cut = std::max(Path.lastIndexOf('\\'), Path.lastIndexOf(':'));
    if (cut >= 0 &&
        nw::NWFileExists(Ref(), Path.left(cut + (Path[cut] == ':' ? 1 : 0)), Path.mid(cut + 1)))
        return true;
    if (ShowMessage)
        platform::showMessage(
            platform::MessageKind::Error,
            QStringLiteral("File no longer exist:\r%1").arg(nw::OemToAnsiStr(Path)));
    FPage.Refresh(false);
    return false;
}

// --- The panels -----------------------------------------------------------------------------

QWidget *TDiskManSheets::DirSheet(QWidget *Parent)
{
    QGridLayout *values = nullptr;
    QGridLayout *boxes = nullptr;
    QWidget *sheet =
        NewSheet(Parent, "DirSheet", "DirLabel", "ScrollBox2", FDirLabel, values, boxes);

    // Makes the click handler for a command. The current directory is read when the button is
    // clicked, not when the sheet is built, so the same button serves each directory the user
    // moves to.
    const auto dirButton = [this](TDirCommand Command) {
        return [this, Command](QObject *Sender) { DirCommand(Command, CurrentDir(), Sender); };
    };
    // Creates a row and stores its label and button in the given member, through which the refresh
    // methods and the tab order reach them later.
    const auto row = [&](TValueRow &Row, const TRowLayout &Layout,
                         std::function<void(QObject *)> Do) {
        std::tie(Row.Value, Row.Button) = AddRow(values, Layout, std::move(Do));
    };
    row(FDirCreated,
        {"Created:", "lbl_DirCreated", "Creation date and time", "sbt_DirCreationDate",
         "Change the creation date"},
        dirButton(TDirCommand::CreationDate));
    row(FOwner,
        {"Owner/Creator:", "lbl_Owner", "Name of creator/owner", "sbt_Owner", "Change the owner"},
        dirButton(TDirCommand::Owner));
    row(FDirModified,
        {"Last modified:", "lbl_dirModified", "Date of last modification", "sbt_DirModifiedDate",
         "Change modification date"},
        dirButton(TDirCommand::ModifyDate));
    row(FDirArchived,
        {"Last archived:", "lbl_DirArchived", "Date of last archivization", "sbt_DirArchivDate",
         "Change the last archived date"},
        dirButton(TDirCommand::ArchiveDate));
    row(FArchiver,
        {"Archiver", "lbl_Archiver", "Name of archiver", "cbt_Archiver", "Change archiver"},
        dirButton(TDirCommand::Archiver));
    row(FMaxSpace,
        {"Maximum space:", "lbl_MaxSpace", "Limit of disk space", "sbt_MaxSpace",
         "Set maxium space of the directory"},
        dirButton(TDirCommand::MaxSpace));
    row(FAvailSpace,
        {"Available space:", "lbl_AvailSpace", "Available disk space if restricted", nullptr,
         nullptr},
        {});
    row(FDirDosName, {"DOS name:", "DirDosName", nullptr, nullptr, nullptr}, {});
    // The row after the last one is empty and takes any spare height, so the values stay together
    // at the top.
    values->setRowStretch(values->rowCount(), 1);

    QWidget *boxParent = boxes->parentWidget();
    HelpOnF1(boxParent, DirHelpContext);
    // The boxes are appended in the panel's order, so one index serves the panel, FDirBoxes and
    // the click handler. PushBoxes and PullBoxes depend on that match.
    for (int i = 0; i < FDirPanel.Boxes().size(); ++i) {
        const TSheetBox &def = FDirPanel.Boxes()[i];
        auto *box = new QCheckBox(QString::fromLatin1(def.Caption), boxParent);
        box->setObjectName(QString::fromLatin1(def.Name));
        // The clicked signal comes from the user's action and not from setCheckState, so pushing
        // states onto the boxes does not come back as an attribute change.
        QObject::connect(box, &QCheckBox::clicked, box, [this, i] { DirAttrClick(i); });
        boxes->addWidget(box, i, 0);
        FDirBoxes.append(box);
    }
    PushBoxes(FDirPanel, FDirBoxes);
    // Clears through the label pointers of the rows and the band, so it has to wait until they all
    // exist.
    ClearDirSheet();

    // The band carries the choice of view at its right; below it the properties or the
    // statistics.
    auto *layout = static_cast<QVBoxLayout *>(sheet->layout());
    // Fetched before the band is removed; afterwards the view would have moved from position 1 to
    // 0. Removing a widget from a layout neither deletes nor hides it, so both can be placed again
    // below.
    QWidget *properties = layout->itemAt(1)->widget();
    layout->removeWidget(FDirLabel);
    layout->removeWidget(properties);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    top->addWidget(FDirLabel, 1);
    FDirPropBtn = new QToolButton(sheet);
    FDirPropBtn->setObjectName(QStringLiteral("sbt_DirProp"));
    FDirPropBtn->setToolTip(QStringLiteral("Show directory properties"));
    FDirPropBtn->setIcon(QIcon::fromTheme(QStringLiteral("document-properties")));
    FDirPropBtn->setText(QStringLiteral("Properties"));
    FDirStatsBtn = new QToolButton(sheet);
    FDirStatsBtn->setObjectName(QStringLiteral("sbt_DirStats"));
    FDirStatsBtn->setToolTip(QStringLiteral("Show directory usage"));
    // The second icon stands in when the theme lacks the first. If it has neither, the button
    // still shows its text.
    FDirStatsBtn->setIcon(
        QIcon::fromTheme(QStringLiteral("view-statistics"),
                         QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"))));
    FDirStatsBtn->setText(QStringLiteral("Usage"));
    auto *group = new QButtonGroup(sheet);
    group->setExclusive(true);
    for (QToolButton *b : {FDirPropBtn, FDirStatsBtn}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The band's height was fixed when it was made, so it can be read here before the sheet
        // has ever been shown.
        b->setFixedHeight(FDirLabel->height());
        group->addButton(b);
        top->addWidget(b);
    }
    FDirPropBtn->setChecked(true);
    QObject::connect(FDirPropBtn, &QToolButton::clicked, sheet, [this] { ShowDirStats(false); });
    QObject::connect(FDirStatsBtn, &QToolButton::clicked, sheet, [this] { ShowDirStats(true); });
    FDirViews = new QStackedWidget(sheet);
    FDirViews->setObjectName(QStringLiteral("DirViews"));
    // The properties have to go in first: ShowDirStats finds them again as widget 0.
    FDirViews->addWidget(properties);
    // The usage view gets a function and not a connection, so it can ask for the one in use at the
    // time it needs it.
    FDirStats = new TDirStats([this] { return Ref(); }, FDirViews);
    FDirStats->setObjectName(QStringLiteral("DirStats1"));
    FDirViews->addWidget(FDirStats);
    layout->addLayout(top);
    layout->addWidget(FDirViews, 1);
    // Tab goes from the choice of view down the buttons, then down the boxes.
    QWidget *previous = FDirPropBtn;
    for (QWidget *w :
         QList<QWidget *>{FDirStatsBtn, FDirCreated.Button, FOwner.Button, FDirModified.Button,
                          FDirArchived.Button, FArchiver.Button, FMaxSpace.Button} +
             QList<QWidget *>(FDirBoxes.begin(), FDirBoxes.end())) {
        // Each call puts one widget straight after the one before it, so the pairs must be linked
        // in sequence for the chain to hold.
        QWidget::setTabOrder(previous, w);
        previous = w;
    }
    return sheet;
}

void TDiskManSheets::ShowDirStats(bool Stats)
{
    // Null until DirSheet has run; the other usage methods make the same check, so the page may
    // call them early.
    if (!FDirStats)
        return;
    (Stats ? FDirStatsBtn : FDirPropBtn)->setChecked(true);
    if (!Stats) {
        FDirViews->setCurrentWidget(FDirViews->widget(0));
        return;
    }
    // Passed on each time the view is opened, so a colour changed in the meantime is picked up.
    FDirStats->SetActiveStatusColor(nw::ActiveStatusColor());
    FDirViews->setCurrentWidget(FDirStats);
    const QByteArray dir = CurrentDir();
    // A scan that is still running is not disturbed by switching views, and a directory already
    // set is not set again. Coming back to the view therefore keeps its figures.
    if (!FDirStats->IsScanning() && FDirStats->Directory() != dir)
        FDirStats->SetDirectory(dir);
}

bool TDiskManSheets::DirStatsShown() const
{
    return FDirStats && FDirViews->currentWidget() == FDirStats;
}

void TDiskManSheets::StopDirStats()
{
    if (!FDirStats)
        return;
    // Stops the work before the view is hidden, then returns to the properties, so that the next
    // refresh finds the usage view closed and does not hand it a directory.
    FDirStats->Stop();
    ShowDirStats(false);
}

void TDiskManSheets::FreeDirStats()
{
    // Releases the thread alone. The widget stays a child of the stacked view, and FDirStats keeps
    // pointing to it.
    if (FDirStats)
        FDirStats->FreeThread();
}

QWidget *TDiskManSheets::FileSheet(QWidget *Parent)
{
    QGridLayout *values = nullptr;
    QGridLayout *boxes = nullptr;
    QWidget *sheet =
        NewSheet(Parent, "FileSheet", "FileLabel", "FileScrollBox", FFileLabel, values, boxes);

    // Unlike the directory buttons, these pass no path: each command works on the files selected
    // at the moment of the click.
    const auto fileButton = [this](TFileCommand Command) {
        return [this, Command](QObject *Sender) { FileCommand(Command, Sender); };
    };
    const auto row = [&](TValueRow &Row, const TRowLayout &Layout,
                         std::function<void(QObject *)> Do) {
        std::tie(Row.Value, Row.Button) = AddRow(values, Layout, std::move(Do));
    };
    row(FFileCreated,
        {"Created:", "lbl_FileCreated", "Date and time of creation", "sbt_FileCreationDate",
         "Change the creation date"},
        fileButton(TFileCommand::CreationDate));
    row(FFileOwner,
        {"Owner/Creator", "lbl_FileOwner", "Name of creator", "sbt_FileOwnerID",
         "Change the owner"},
        fileButton(TFileCommand::Owner));
    row(FFileModified,
        {"Last modified:", "lbl_FileModified", "Last modification date and time",
         "sbt_FileModifiedDate", "Change modification date"},
        fileButton(TFileCommand::ModifyDate));
    row(FFileModifiedBy,
        {"Modifier:", "lbl_FileModifiedBy", "Name of modificator", "sbt_FileModifierID",
         "Change modifier of the file"},
        fileButton(TFileCommand::Modifier));
    row(FFileAccessed,
        {"Last access:", "lbl_FileAccessed", "Date of last access to file", "sbt_FileAccessDate",
         "Change last access date"},
        fileButton(TFileCommand::AccessDate));
    row(FFileArchived,
        {"Last archived:", "lbl_FileArchived", "Date and time of last archivization",
         "sbt_FileArchivedDate", "Change the last archived date"},
        fileButton(TFileCommand::ArchiveDate));
    row(FFileArchivedBy,
        {"Archiver:", "lbl_FileArchivedBy", "Name of archiver", "sbt_ArchiverID",
         "Change archiver"},
        fileButton(TFileCommand::Archiver));
    row(FFileStatus, {"File status:", "lbl_FileStatus", nullptr, nullptr, nullptr}, {});
    row(FFileDosName, {"DOS name:", "FileDosName", nullptr, nullptr, nullptr}, {});
    values->setRowStretch(values->rowCount(), 1);

    QWidget *boxParent = boxes->parentWidget();
    HelpOnF1(boxParent, FileHelpContext);
    // Boxes 0 to 9 go down the left column and the rest down the right, starting again at the top:
    // box 9 is at row 9, column 0, and box 12 at row 2, column 1.
    constexpr int LeftColumn = 10;
    for (int i = 0; i < FFilePanel.Boxes().size(); ++i) {
        const TSheetBox &def = FFilePanel.Boxes()[i];
        auto *box = new QCheckBox(QString::fromLatin1(def.Caption), boxParent);
        box->setObjectName(QString::fromLatin1(def.Name));
        QObject::connect(box, &QCheckBox::clicked, box, [this, i] { FileAttrClick(i); });
        boxes->addWidget(box, i < LeftColumn ? i : i - LeftColumn, i < LeftColumn ? 0 : 1);
        FFileBoxes.append(box);
    }
    QWidget *previous = nullptr;
    for (QToolButton *w :
         {FFileCreated.Button, FFileOwner.Button, FFileModified.Button, FFileModifiedBy.Button,
          FFileAccessed.Button, FFileArchived.Button, FFileArchivedBy.Button}) {
        // The first button has no predecessor to be linked to. After this loop previous holds the
        // last button, from which the boxes carry on.
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    for (QCheckBox *box : FFileBoxes) {
        QWidget::setTabOrder(previous, box);
        previous = box;
    }
    PushBoxes(FFilePanel, FFileBoxes);
    ClearFileSheet();
    return sheet;
}

// Copies state and enabling from the panel to the check boxes. The panel is the model: code that
// changes a state does so there and then calls this, since a change made to a check box alone
// would be lost at the next push.
void TDiskManSheets::PushBoxes(const TAttrPanel &Panel, const QList<QCheckBox *> &Boxes)
{
    // The flag is put back to what it was and not simply cleared. The click handlers call this
    // with the flag already set, and clearing it would let in clicks before their write is done.
    const bool updating = FUpdatingBoxes;
    FUpdatingBoxes = true;
    for (int i = 0; i < Boxes.size(); ++i) {
        const TSheetBox &def = Panel.Boxes()[i];
        QCheckBox *box = Boxes[i];
        // Only a box whose files disagree offers the grayed state; a click takes it to ticked.
        box->setTristate(def.State == TBoxState::Grayed);
        box->setCheckState(def.State == TBoxState::Ticked   ? Qt::Checked
                           : def.State == TBoxState::Grayed ? Qt::PartiallyChecked
                                                            : Qt::Unchecked);
        box->setEnabled(def.Enabled);
    }
    FUpdatingBoxes = updating;
}

// Copies the states alone from the check boxes to the panel; which boxes are enabled is decided by
// the panel and doesn't come back this way.
void TDiskManSheets::PullBoxes(TAttrPanel &Panel, const QList<QCheckBox *> &Boxes)
{
    for (int i = 0; i < Boxes.size(); ++i)
        Panel.Boxes()[i].State = StateOf(Boxes[i]);
}

// Empties the values and puts the current directory in the band, so the sheet names its directory
// even if the read that follows fails. The boxes and FDirInfo are left as they are.
void TDiskManSheets::ClearDirSheet()
{
    for (TValueRow *row : {&FDirCreated, &FOwner, &FDirModified, &FDirArchived, &FArchiver,
                           &FMaxSpace, &FAvailSpace, &FDirDosName})
        row->Value->clear();
    FDirLabel->SetCaption(nw::OemToAnsiStr(CurrentDir()));
}

void TDiskManSheets::ClearFileSheet()
{
    for (TValueRow *row :
         {&FFileCreated, &FFileOwner, &FFileModified, &FFileModifiedBy, &FFileAccessed,
          &FFileArchived, &FFileArchivedBy, &FFileStatus, &FFileDosName})
        row->Value->clear();
    FFileLabel->SetCaption(QString());
}

void TDiskManSheets::FocusDirAttributes()
{
    // The list is empty until the sheet has been built, and the call then does nothing.
    if (!FDirBoxes.isEmpty())
        FDirBoxes.first()->setFocus();
}

void TDiskManSheets::FocusFileAttributes()
{
    // The file sheet's "Read-only" is its second box.
    if (FFileBoxes.size() > 1)
        FFileBoxes[1]->setFocus();
}

// --- Refreshing -----------------------------------------------------------------------------

void TDiskManSheets::RefreshDirSheet()
{
    // The page may ask for a refresh before the sheet exists.
    if (!FDirLabel)
        return;
    const QByteArray dir = CurrentDir();
    // Cleared before anything can fail, so an early return leaves blanks and not the values of the
    // directory shown before.
    ClearDirSheet();
    if (dir.isEmpty() || !FPage.CheckCurrentDir(true))
        return;
    const nwc::ConnRef ref = Ref();
    nwc::EntryInfo info;
    // Preset so that a handle that doesn't open ends in the same branch as a path the server
    // rejects.
    nwc::Completion code = nwc::cc::InvalidPath;
    {
        nw::ConnHandleScope handle(ref);
        if (handle.IsOpen())
            code = nw::ReadEntryInfo(handle.Handle(), dir, info, nwc::SA_ALL);
    }
    if (code != 0) {
        // A volume the server no longer shows goes from the tree.
        nw::TNWDisksView &tree = FPage.DiskView();
        // The node is removed if the tree still has this directory selected; by now the user may
        // have moved elsewhere. FindPath answers 0 when there is no such node.
        if (code == nwc::cc::InvalidPath &&
            tree.GetSelectedPath().compare(dir, Qt::CaseInsensitive) == 0)
            if (const nw::TTreeNodeId node = tree.FindPath(nw::OemToAnsiStr(dir)); node != 0)
                tree.Tree().Nodes().Remove(node);
        return;
    }
    // Kept after a successful read and not before, because DirAttrClick changes this record and
    // sends it back as a whole.
    FDirInfo = info;
    if (!info.name.isEmpty()) {
        const QByteArray dos = nw::GetDosPathByRef(ref, dir);
        // Takes the last part of the DOS path: "SYS:PUBLIC\REPORT~1" gives "REPORT~1". With no
        // separator cut is -1, and mid(0) keeps the whole text.
        const qsizetype cut = std::max(dos.lastIndexOf('\\'), dos.lastIndexOf(':'));
        FDirDosName.Value->setText(nw::OemToAnsiStr(dos.mid(cut + 1)));
    }
    FDirCreated.Value->setText(DateText(info.creationDate, info.creationTime));
    FDirModified.Value->setText(DateText(info.modifyDate, info.modifyTime));
    FDirArchived.Value->setText(DateText(info.archiveDate, info.archiveTime));
    std::uint32_t limit = 0;
    std::uint32_t inUse = 0;
    nw::GetDirSpaceLimit(ref, dir, limit, inUse);
    // One pair of figures gives both texts, so the maximum and the available space shown belong to
    // the same answer.
    const TSpaceTexts space = SpaceTexts(limit, inUse);
    FMaxSpace.Value->setText(space.Max);
    FAvailSpace.Value->setText(space.Available);
    // The order matters: Show sets the states from the bits, UpdateEnabled decides which boxes may
    // be used, and PushBoxes then makes the result visible.
    FDirPanel.Show(FDirInfo.attributes);
    FDirPanel.UpdateEnabled(FeaturesOf(dir), false);
    PushBoxes(FDirPanel, FDirBoxes);
    FOwner.Value->setText(ObjectName(ref, info.creatorId));
    FArchiver.Value->setText(ObjectName(ref, info.archiverId));
    // The usage view follows the directory while it is open. When it is closed, ShowDirStats
    // notices the difference the next time it is opened.
    if (DirStatsShown())
        FDirStats->SetDirectory(dir);
}

void TDiskManSheets::RefreshFileSheet()
{
    if (!FFileLabel)
        return;
    ClearFileSheet();
    const QList<int> rows = SelectedRows();
    // With nothing selected the labels stay blank, and the page's selected file and the boxes are
    // left alone.
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FPage.FileView().List();
    const QByteArray dir = list.Directory();
    const nwc::ConnRef ref = Ref();
    const std::uint32_t features = FeaturesOf(dir);
    const QByteArray name = list.GetFile(rows.first())->Name;
    // For several files this is the topmost one. The dialogs opened from the sheet show its path
    // as the target.
    FPage.SetSelectedFile(nw::JoinPath(dir, name));
    if (rows.size() == 1) {
        TWait wait;
        // An entry that can't be read means the list is out of date, so the page is refreshed and
        // the labels stay blank.
        if (!nw::GetEntryInfo(ref, dir, name, FFileInfo)) {
            FPage.Refresh(false);
            return;
        }
        FFileLabel->SetCaption(nw::OemToAnsiStr(FPage.SelectedFile()));
        const QString dos = FFileInfo.name.isEmpty()
                                ? QString()
                                : nw::OemToAnsiStr(nw::GetDosEntryName(ref, dir, name));
        // More than a display: FileAttrClick reads this text back to decide whether Execute-Only
        // may be offered, so it has to hold the plain DOS name.
        FFileDosName.Value->setText(dos);
        FFileCreated.Value->setText(DateText(FFileInfo.creationDate, FFileInfo.creationTime));
        FFileAccessed.Value->setText(DateText(FFileInfo.lastAccessDate, 0));
        FFileModified.Value->setText(DateText(FFileInfo.modifyDate, FFileInfo.modifyTime));
        FFileArchived.Value->setText(DateText(FFileInfo.archiveDate, FFileInfo.archiveTime));
        FFileModifiedBy.Value->setText(ObjectName(ref, FFileInfo.modifierId));
        FFileArchivedBy.Value->setText(ObjectName(ref, FFileInfo.archiverId));
        FFileOwner.Value->setText(ObjectName(ref, FFileInfo.creatorId));
        FFileStatus.Value->setText(FileStatusText(FFileInfo.attributes));
        FFilePanel.Show(FFileInfo.attributes);
        FFilePanel.UpdateEnabled(features, ExecuteOnlyAllowed(dos));
    } else {
        // Dots stand for values that may differ between the files; status and DOS name stay blank.
        // FFileInfo is not filled in this branch, so it may be relied on for a single file only.
        for (TValueRow *row : {&FFileCreated, &FFileAccessed, &FFileModified, &FFileArchived,
                               &FFileOwner, &FFileModifiedBy, &FFileArchivedBy})
            row->Value->setText(QStringLiteral("..."));
        FFileLabel->SetCaption(SelectionSummary(int(rows.size()), list.SelSize()));
        // The first file sets the boxes and the others are merged in, so the loop starts at 1.
        // These bits come from the list, which saves a request for each file.
        FFilePanel.Show(list.GetFile(rows.first())->Attributes);
        for (qsizetype i = 1; i < rows.size(); ++i)
            FFilePanel.Merge(list.GetFile(rows[i])->Attributes);
        // Execute-Only depends on one file's DOS name, so it isn't offered for a group.
        FFilePanel.UpdateEnabled(features, false);
    }
    PushBoxes(FFilePanel, FFileBoxes);
}

// --- Attribute clicks -----------------------------------------------------------------------

void TDiskManSheets::DirAttrClick(int Index)
{
    // Ignores a click that arrives while an earlier one is still being written, for instance when
    // a message box keeps events running.
    if (FUpdatingBoxes)
        return;
    // Qt has already changed the clicked box, so the panel is brought up to date before its rules
    // look at the states.
    PullBoxes(FDirPanel, FDirBoxes);
    if (FDirPanel.Boxes()[Index].Bit == nwc::FA_READ_ONLY)
        FDirPanel.ReadOnlyClicked();
    const QByteArray dir = CurrentDir();
    if (dir.isEmpty() || !FPage.CheckCurrentDir(true))
        return;
    FUpdatingBoxes = true;
    // Clears the flag on each way out, exceptions included. A flag left set would make both sheets
    // ignore all further clicks.
    const auto done = qScopeGuard([this] { FUpdatingBoxes = false; });
    // The present bits go in as the base and the boxes are applied to them. The result stays in
    // FDirInfo, so the next click starts from it.
    FDirInfo.attributes = FDirPanel.Read(FDirInfo.attributes);
    FDirPanel.UpdateEnabled(FeaturesOf(dir), false);
    PushBoxes(FDirPanel, FDirBoxes);
    // The record is sent without a name, since just the attributes are meant to change. The next
    // refresh fills the name in again.
    FDirInfo.name.clear();
    try {
        TWait wait;
        // A plain false carries no error code, so CheckNWError is given InvalidPath to report.
        if (!nw::SetDirEntryInfo(Ref(), dir, FDirInfo))
            nw::CheckNWError(
                QStringLiteral("Can't modify directory attributes\r%1").arg(nw::OemToAnsiStr(dir)),
                nwc::cc::InvalidPath);
        nw::TNWDisksView &tree = FPage.DiskView();
        if (tree.GetSelectedPath().compare(dir, Qt::CaseInsensitive) == 0)
            if (const nw::TTreeNodeId node = tree.FindPath(nw::OemToAnsiStr(dir)); node != 0) {
                // The tree keeps each directory's attributes as its node's data. Storing the new
                // bits and repainting brings the tree up to date without listing it again.
                tree.Tree().Nodes().SetData(node, QVariant::fromValue(FDirInfo.attributes));
                tree.viewport()->update();
            }
    } catch (const nw::TNWException &e) {
        // The boxes show what the server has, then what it said.
        FUpdatingBoxes = false;
        RefreshDirSheet();
        nw::DisplayException(e);
    }
}

void TDiskManSheets::FileAttrClick(int Index)
{
    if (FUpdatingBoxes)
        return;
    PullBoxes(FFilePanel, FFileBoxes);
    const std::uint32_t bit = FFilePanel.Boxes()[Index].Bit;
    if (bit == nwc::FA_READ_ONLY)
        FFilePanel.ReadOnlyClicked();
    // Asked when the box goes to ticked, before any bit is changed or sent. On Cancel the box is
    // cleared in the panel and pushed back, and the method ends without a write.
    if (bit == nwc::FA_EXECUTE_ONLY && FFilePanel.State(bit) == TBoxState::Ticked &&
        platform::showMessage(platform::MessageKind::Warning,
                              QStringLiteral("You are about to set Execute-Only attribute!\r"
                                             "This operation is not reversible!"),
                              platform::MessageButtons::OkCancel) != platform::MessageAnswer::Ok) {
        FFilePanel.Box(bit)->State = TBoxState::Clear;
        PushBoxes(FFilePanel, FFileBoxes);
        return;
    }
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    FUpdatingBoxes = true;
    const auto done = qScopeGuard([this] { FUpdatingBoxes = false; });
    // Kept to undo the change in memory if the write for a single file fails.
    const std::uint32_t old = FFileInfo.attributes;
    // Several files are not checked here; their loop below skips those it can't read.
    if (rows.size() == 1 && !CheckFileExists(FPage.SelectedFile(), true))
        return;
    nw::TNWFileListView &list = FPage.FileView().List();
    const QByteArray dir = list.Directory();
    const nwc::ConnRef ref = Ref();
    const bool single = rows.size() == 1;
    FFileInfo.attributes = FFilePanel.Read(FFileInfo.attributes);
    // Done again after a click because what may be used can depend on the states. Both conditions
    // have to hold for Execute-Only: one file, and a DOS name that allows it.
    FFilePanel.UpdateEnabled(FeaturesOf(dir),
                             single && ExecuteOnlyAllowed(FFileDosName.Value->text()));
    PushBoxes(FFilePanel, FFileBoxes);
    TWait wait;
    // Checks the right to modify before writing, so a refusal is reported with the file's name.
    // Shown is the text for that message and plays no part in the write.
    const auto write = [&](const QByteArray &Path, std::uint32_t Attributes, const QString &Shown) {
        if (!nw::CanModifyEntry(ref, Path))
            nw::CheckNWError(QStringLiteral("Can't modify file attributes\r%1").arg(Shown),
                             nwc::cc::AccessDenied2);
        nw::SetNWFileAttributesOf(ref, Path, Attributes);
    };
    if (!single) {
        // A grayed box keeps each file's own bit.
        QList<QByteArray> names;
        // Names are taken before the first write, because rows can move while the files are being
        // changed; each file is looked up again by its name afterwards.
        for (const int row : rows)
            names.append(list.GetFile(row)->Name);
        bool failed = false;
        for (const QByteArray &name : names) {
            nwc::EntryInfo info;
            if (!nw::GetEntryInfo(ref, dir, name, info))
                continue;
            const QByteArray path = nw::JoinPath(dir, name);
            // Starts from the bits the server has for this file. With Read-only grayed and Hidden
            // ticked, a read-only file stays read-only, a writable one stays writable, and both
            // become hidden.
            const std::uint32_t attributes = FFilePanel.Read(info.attributes);
            try {
                write(path, attributes, nw::OemToAnsiStr(path));
                // The file may have left the list since, in which case IndexOfName gives a
                // negative row and there is nothing to update.
                if (const int row = list.IndexOfName(name); row >= 0)
                    list.GetFile(row)->Attributes = attributes;
            } catch (const nw::TNWException &e) {
                // One failure is shown and the loop goes on with the remaining files; the list is
                // read again once at the end, not after each error.
                nw::DisplayException(e);
                failed = true;
            }
        }
        FPage.FileView().viewport()->update();
        if (failed)
            FPage.Refresh(false);
        return;
    }
    try {
        write(FPage.SelectedFile(), FFileInfo.attributes, FFileLabel->Caption());
        // The list's copy is changed after the server has accepted the write, so the row never
        // shows bits that were refused.
        list.GetFile(rows.first())->Attributes = FFileInfo.attributes;
        FPage.FileView().viewport()->update();
    } catch (const nw::TNWException &e) {
        // Puts back all that the click changed: the record, the panel's states, the enabling and
        // the check boxes. Unlike DirAttrClick it restores the saved bits and does not ask the
        // server again.
        FFileInfo.attributes = old;
        FFilePanel.Show(old);
        FFilePanel.UpdateEnabled(FeaturesOf(dir), ExecuteOnlyAllowed(FFileDosName.Value->text()));
        PushBoxes(FFilePanel, FFileBoxes);
        nw::DisplayException(e);
    }
}

// --- Commands -------------------------------------------------------------------------------

void TDiskManSheets::DirCommand(TDirCommand Command, const QByteArray &Dir, QObject *Sender)
{
    // An empty directory stands for the current one; a menu can name another. The methods below
    // must therefore use the directory they are given and not CurrentDir().
    const QByteArray dir = Dir.isEmpty() ? CurrentDir() : Dir;
    if (dir.isEmpty())
        return;
    switch (Command) {
    case TDirCommand::CreationDate:
        ChangeDirDate(TDateKind::Creation, dir, Sender);
        return;
    case TDirCommand::ModifyDate:
        ChangeDirDate(TDateKind::Modification, dir, Sender);
        return;
    case TDirCommand::ArchiveDate:
        ChangeDirDate(TDateKind::Archive, dir, Sender);
        return;
    case TDirCommand::Owner:
        // The flag chooses the field: false for the owner, true for the archiver.
        ChangeDirOwner(false, dir);
        return;
    case TDirCommand::Archiver:
        ChangeDirOwner(true, dir);
        return;
    case TDirCommand::MaxSpace:
        ChangeMaxSpace(dir);
        return;
    }
}

void TDiskManSheets::ChangeDirDate(TDateKind Kind, const QByteArray &Dir, QObject *Sender)
{
    if (!FPage.CheckDirExists(Dir, Kind == TDateKind::Modification))
        return;
    // The directory's own dates: a menu's directory need not be the one the sheet shows.
    nwc::EntryInfo info;
    // An empty name asks for the directory's own entry and not for something inside it.
    if (!nw::GetEntryInfo(Ref(), Dir, {}, info))
        return;
    std::uint32_t value = DateOf(info, Kind);
    TChangeDateDlg dialog(&FPage);
    dialog.SetAnchor(Sender);
    // The value goes in as the date to start from and comes back as the one chosen; if the dialog
    // is dismissed nothing is written.
    if (!dialog.Execute(value, DateCaption(Kind), nw::OemToAnsiStr(Dir)))
        return;
    try {
        TWait wait;
        SetDate(Ref(), Dir, false, Kind, value);
        // FDirInfo describes the directory on the sheet, so it is changed when that is the one
        // written to. DirAttrClick passes the whole record on later, and it must not hold the old
        // date even if the refresh below can't read the entry.
        if (Dir.compare(CurrentDir(), Qt::CaseInsensitive) == 0)
            PutDate(FDirInfo, Kind, value);
        RefreshDirSheet();
    } catch (const nw::TNWException &e) {
        // After a failure the tree may no longer match the server, so it is scanned again and the
        // sheet read anew before the message appears.
        FPage.DiskView().Rescan(true);
        RefreshDirSheet();
        nw::DisplayException(e);
    }
}

void TDiskManSheets::ChangeDirOwner(bool Archiver, const QByteArray &Dir)
{
    if (!FPage.CheckDirExists(Dir, false))
        return;
    nwc::EntryInfo info;
    if (!nw::GetEntryInfo(Ref(), Dir, {}, info))
        return;
    const nwc::ConnRef ref = Ref();
    TGetOwnerDlg dialog(&FPage);
    // Offered in the dialog as the present name; empty when the object can't be resolved.
    const QString present = ObjectName(ref, Archiver ? info.archiverId : info.creatorId);
    const std::int32_t id = dialog.Execute(
        ref, Archiver ? QStringLiteral("Change archiver name") : QStringLiteral("Change the owner"),
        false, nw::AnsiToOemStr(present), nw::OemToAnsiStr(Dir));
    // -1 means no object was chosen, which is why the id stays signed until it has passed this
    // test.
    if (id == -1)
        return;
    try {
        TWait wait;
        // The owner call takes the choice to include subdirectories as an argument, whereas the
        // archiver has a separate call for the whole tree.
        if (!Archiver)
            nw::SetOwnerID(ref, Dir, false, nwc::ObjectId(id), dialog.PerformOnSubdirs());
        else if (dialog.PerformOnSubdirs())
            nw::SetArchiverIDInTree(ref, Dir, nwc::ObjectId(id));
        else
            nw::SetArchiverID(ref, Dir, false, nwc::ObjectId(id));
        RefreshDirSheet();
    } catch (const nw::TNWException &e) {
        FPage.DiskView().Rescan(true);
        RefreshDirSheet();
        nw::DisplayException(e);
    }
}

void TDiskManSheets::ChangeMaxSpace(const QByteArray &Dir)
{
    if (!FPage.CheckDirExists(Dir, false))
        return;
    const nwc::ConnRef ref = Ref();
    QByteArray volume = nw::ExtractVolumePart(Dir);
    volume.chop(1);
    nw::TVolInfo info;
    nw::GetVolumeInfo(ref, volume, info);
    std::uint32_t limit = 0;
    std::uint32_t inUse = 0;
    nw::GetDirSpaceLimit(ref, Dir, limit, inUse);
    TMaxDirSizeDlg dialog(&FPage);
    // The volume's block size sets the step, so the dialog moves in amounts that suit how the
    // volume hands out space.
    dialog.SetStep(MaxSpaceStep(info.BlockSizeKB));
    // The start value is taken from the same text the sheet shows for the maximum, so dialog and
    // label can't disagree.
    dialog.SetValue(MaxSpaceDialogValue(SpaceTexts(limit, inUse).Max));
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        TWait wait;
        // The dialog's value is converted back to blocks, the unit in which the limit is stored.
        nw::SetDirSpaceLimit(ref, Dir, std::uint32_t(MaxSpaceToBlocks(dialog.Value())));
        RefreshDirSheet();
    } catch (const nw::TNWException &e) {
        // Reads the limit again before the message, so the sheet shows what is in force. The tree
        // is not scanned again, as it shows no space limits from here.
        RefreshDirSheet();
        nw::DisplayException(e);
    }
}

void TDiskManSheets::FileCommand(TFileCommand Command, QObject *Sender)
{
    switch (Command) {
    case TFileCommand::CreationDate:
        ChangeFileDates(TDateKind::Creation, Sender);
        return;
    case TFileCommand::ModifyDate:
        ChangeFileDates(TDateKind::Modification, Sender);
        return;
    case TFileCommand::ArchiveDate:
        ChangeFileDates(TDateKind::Archive, Sender);
        return;
    case TFileCommand::AccessDate:
        ChangeFileDates(TDateKind::LastAccess, Sender);
        return;
    // The three object changes differ in label, caption and call alone, so one method handles them
    // and takes the command to tell them apart.
    case TFileCommand::Owner:
    case TFileCommand::Modifier:
    case TFileCommand::Archiver:
        ChangeFileObject(Command);
        return;
    }
}

void TDiskManSheets::ChangeFileDates(TDateKind Kind, QObject *Sender)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FPage.FileView().List();
    const QByteArray dir = list.Directory();
    std::uint32_t value = 0;
    // A single file starts from its own date, which RefreshFileSheet left in FFileInfo; a group
    // starts from the present time.
    if (rows.size() == 1) {
        if (!CheckFileExists(FPage.SelectedFile(), true))
            return;
        value = DateOf(FFileInfo, Kind);
    } else {
        value = NowAsDos();
    }
    TChangeDateDlg dialog(&FPage);
    // A last access has no time of day, so the dialog hides that part.
    dialog.SetTimeShown(Kind != TDateKind::LastAccess);
    dialog.SetAnchor(Sender);
    if (!dialog.Execute(value, DateCaption(Kind), nw::OemToAnsiStr(FPage.SelectedFile())))
        return;
    // The entries as they are now: the notifier's changes move the list's rows.
    QList<nw::TFileObject> files;
    for (const int row : rows)
        files.append(*list.GetFile(row));
    const nwc::ConnRef ref = Ref();
    bool failed = false;
    {
        // The inner block ends the notifier's update and then the hourglass before the list is
        // read again or repainted below.
        TWait wait;
        nw::FileNotificator().BeginUpdate(dir);
        // Runs on each way out of the block, so the BeginUpdate above is matched even when the
        // user aborts the loop.
        const auto end = qScopeGuard([&] { nw::FileNotificator().EndUpdate(dir); });
        for (const nw::TFileObject &file : files) {
            const QByteArray path = nw::JoinPath(dir, file.Name);
            try {
                SetDate(ref, path, true, Kind, value);
                nwc::EntryInfo info;
                // The record for the notifier is built from the copied list entry with the new
                // date put in, which saves reading each file from the server again.
                nw::FileObjectToEntryInfo(file, info);
                PutDate(info, Kind, value);
                nw::FileNotificator().FileChanged(nw::FN_InfoChanged, path, &info);
            } catch (const std::exception &e) {
                failed = true;
                // OK goes on with the next file; any other answer stops. Files already written
                // keep their new date.
                if (platform::showMessage(
                        platform::MessageKind::Error, QString::fromLocal8Bit(e.what()),
                        platform::MessageButtons::OkAbort) != platform::MessageAnswer::Ok)
                    break;
            }
        }
    }
    // After an error the list is read again in full, since it may no longer match the server;
    // otherwise the notifier has passed the changes on and a repaint is enough.
    if (failed)
        FPage.StartListing();
    else
        FPage.FileView().viewport()->update();
    // With several files the date labels show dots, which a new date does not alter.
    if (rows.size() == 1)
        RefreshFileSheet();
}

void TDiskManSheets::ChangeFileObject(TFileCommand Command)
{
    const QList<int> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    nw::TNWFileListView &list = FPage.FileView().List();
    const QByteArray dir = list.Directory();
    const nwc::ConnRef ref = Ref();
    // The label's text doubles as the name offered in the dialog, so no further lookup is needed.
    const QLabel *present = Command == TFileCommand::Owner      ? FFileOwner.Value
                            : Command == TFileCommand::Modifier ? FFileModifiedBy.Value
                                                                : FFileArchivedBy.Value;
    const QString caption = Command == TFileCommand::Owner ? QStringLiteral("Change the owner")
                            : Command == TFileCommand::Modifier
                                ? QStringLiteral("Change modifier of file")
                                : QStringLiteral("Change archiver name");
    TGetOwnerDlg dialog(&FPage);
    const std::int32_t id = dialog.Execute(ref, caption, true, nw::AnsiToOemStr(present->text()),
                                           nw::OemToAnsiStr(FPage.SelectedFile()));
    if (id == -1)
        return;
    // All paths are gathered before the first write, so a change in the list's order can't lead to
    // the wrong file.
    QList<QByteArray> paths;
    if (rows.size() == 1)
        paths.append(FPage.SelectedFile());
    else
        for (const int row : rows)
            paths.append(nw::JoinPath(dir, list.GetFile(row)->Name));
    // One try block spans all files: the first error ends the run, and files already changed stay
    // changed. ChangeFileDates, by contrast, lets the user go on after an error.
    try {
        TWait wait;
        for (const QByteArray &path : paths) {
            switch (Command) {
            case TFileCommand::Owner:
                nw::SetOwnerID(ref, path, true, nwc::ObjectId(id), false);
                break;
            case TFileCommand::Modifier:
                nw::SetModifierID(ref, path, true, nwc::ObjectId(id));
                break;
            // FileCommand sends three commands here, so what remains is the archiver.
            default:
                nw::SetArchiverID(ref, path, true, nwc::ObjectId(id));
                break;
            }
        }
    } catch (const nw::TNWException &e) {
        // The sheet is read again first, so it already shows the true state behind the message.
        RefreshFileSheet();
        nw::DisplayException(e);
        return;
    }
    RefreshFileSheet();
}

} // namespace filemgr

/*
 * Lets the user describe a file search, runs it through a found-files list and offers actions on
 * the results. The controls are read into a TSearchFormState by State and filled from one by
 * SetState; Start packs that state into a control block and gives it to FFiles, whose callbacks
 * then refresh the status line and report the end. The results table shows the list's own model
 * and selection, so the actions work from FFiles. Viewing, copying and moving are left to optional
 * callbacks, tested before each call. Layout and mask history load in the constructor and are
 * saved in the destructor.
 */
#include "filemgr/uSearchForm.h"

#include "filemgr/SelectByMask.h"
#include "filemgr/uDelDir.h"
#include "filemgr/uFileAttrProgressDlg.h"
#include "filemgr/uProgressDlg.h"
#include "filemgr/uSetFileAttr.h"
#include "filemgr/uSetFileAttrDlg.h"
#include "nw/LibraryOptions.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/NWFileListWidget.h"
#include "nw/widgets/WaitCursor.h"
#include "platform/CodePage.h"
#include "platform/FormState.h"
#include "platform/ProgramFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QScopeGuard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <limits>

namespace filemgr {
namespace {

// An empty function means that Qt's own dialog is used. This hook and the two after it are shared
// by all forms of the program, and the setters below exchange them.
TSearchResultsForm::TFileDialog &FileDialogHook()
{
    static TSearchResultsForm::TFileDialog hook;
    return hook;
}
TSearchResultsForm::TQuestion &QuestionHook()
{
    static TSearchResultsForm::TQuestion hook;
    return hook;
}
TSearchResultsForm::TWarning &WarningHook()
{
    static TSearchResultsForm::TWarning hook;
    return hook;
}

// Returns an empty string when the user cancels, which the callers take as "do nothing". A hook
// gets the same arguments except the starting directory.
QString AskFileName(QWidget *Parent, const QString &Title, const QString &Filter,
                    const QString &Suffix, bool Save, const QString &Dir)
{
    if (const auto &hook = FileDialogHook())
        return hook(Parent, Title, Filter, Suffix, Save);
    QFileDialog dialog(Parent, Title, Dir, Filter);
    dialog.setDefaultSuffix(Suffix);
    dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet; opening insists on an existing file.
    dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

// Anything but Yes, such as closing the box, counts as a refusal.
bool Ask(QWidget *Parent, const QString &Text)
{
    if (const auto &hook = QuestionHook())
        return hook(Parent, Text);
    return QMessageBox::question(Parent, QString(), Text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void Warn(QWidget *Parent, const QString &Text)
{
    if (const auto &hook = WarningHook()) {
        hook(Parent, Text);
        return;
    }
    QMessageBox::warning(Parent, QString(), Text, QMessageBox::Ok);
}

// A combo box whose last item is empty (the criterion off); index -1 for the empty item.
QComboBox *CriterionBox(QWidget *Parent, const char *Name, const QStringList &Items, bool Empty)
{
    auto *box = new QComboBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->addItems(Items);
    if (Empty) {
        // The empty item is the criterion off, as a new form starts.
        box->addItem(QString());
        box->setCurrentIndex(box->count() - 1);
    }
    return box;
}

// Turns an item position into a criterion number, with -1 for "off". FileDateTypes has four texts
// and the empty item, so position 2 gives 2 and position 4 gives -1. With Empty false the last
// item is an ordinary choice.
int CriterionIndex(const QComboBox *Box, bool Empty)
{
    const int index = Box->currentIndex();
    if (index < 0 || (Empty && index == Box->count() - 1))
        return -1;
    return index;
}

// The reverse of CriterionIndex, also for numbers that are out of range, as a stored file may
// bring them. In SizeRelation, with five items, -1 and 7 both select the empty item 4; in a box
// without an empty item they select item 0.
void SetCriterionIndex(QComboBox *Box, int Index, bool Empty)
{
    Box->setCurrentIndex(Index >= 0 && Index < Box->count() - (Empty ? 1 : 0)
                             ? Index
                             : (Empty ? Box->count() - 1 : 0));
}

QSpinBox *SizeBox(QWidget *Parent, const char *Name)
{
    auto *box = new QSpinBox(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    // QSpinBox stops at 99 unless told otherwise; this opens it to the whole 32-bit signed range,
    // so 2147483647 is the largest size that can be entered.
    box->setRange(std::numeric_limits<std::int32_t>::min(),
                  std::numeric_limits<std::int32_t>::max());
    box->setGroupSeparatorShown(true);
    return box;
}

// The results: typing a name's beginning goes to the found file of that name, as in the page's
// file list (the table's own search would match the first column, the path).
class TResultsTable final : public QTableView
{
public:
    // The list is kept by reference and must live as long as the table; in this form both are
    // children of the same widget.
    TResultsTable(const TNWFoundFileListView &List, QWidget *Parent)
        : QTableView(Parent), FList(List)
    {
    }
    void keyboardSearch(const QString &Search) override { FTypeAhead.Search(*this, FList, Search); }

private:
    const TNWFoundFileListView &FList;
    nw::TTypeAhead FTypeAhead;
};

QDateEdit *DateBox(QWidget *Parent, const char *Name)
{
    auto *box = new QDateEdit(Parent);
    box->setObjectName(QString::fromLatin1(Name));
    box->setCalendarPopup(true);
    // The control accepts no date outside these bounds and starts at today.
    box->setDateRange(QDate(1980, 1, 1), QDate(2100, 1, 1));
    box->setDate(QDate::currentDate());
    return box;
}

} // namespace

// Returns the former hook so that a caller can put it back; an empty function brings Qt's dialog
// back. The same goes for the two setters that follow.
TSearchResultsForm::TFileDialog TSearchResultsForm::SetFileDialog(TFileDialog Dialog)
{
    return std::exchange(FileDialogHook(), std::move(Dialog));
}
TSearchResultsForm::TQuestion TSearchResultsForm::SetQuestion(TQuestion Question)
{
    return std::exchange(QuestionHook(), std::move(Question));
}
TSearchResultsForm::TWarning TSearchResultsForm::SetWarning(TWarning Warning)
{
    return std::exchange(WarningHook(), std::move(Warning));
}

// The order matters: FFiles must exist before BuildControls, which hands its model and selection
// to the table, and the callbacks come after the controls because they write to them. Saved state
// is loaded next, and the two updates then bring visibility and status into line with it.
TSearchResultsForm::TSearchResultsForm(std::function<nwc::ConnRef()> CurrentRef,
                                       std::function<QByteArray()> RootPath, QWidget *Parent)
    : QWidget(Parent), FCurrentRef(std::move(CurrentRef)), FRootPath(std::move(RootPath))
{
    setObjectName(QStringLiteral("TSearchResultsForm"));
    setWindowTitle(tr("Search Results"));
    FFiles = new TNWFoundFileListView(this);
    BuildControls();
    // The focus given to the form goes to the masks.
    setFocusProxy(EdMask);
    FFiles->OnUpdateList = [this] {
        // There may be no search thread, and then the label keeps the path it shows.
        if (const nw::TFileSearchThread *thread = FFiles->Thread())
            FPathLabel->setText(nw::OemToAnsiStr(thread->CurrentDir()));
        // Paints at once instead of waiting for the event loop to come round.
        FPathLabel->repaint();
        UpdateStatus();
    };
    FFiles->OnTerminateScanning = [this] { SearchEnded(); };
    FFiles->OnChange = [this](int) { UpdateStatus(); };
    FFiles->OnScrollTo = [this](int Row) { FResults->scrollTo(FFiles->Model()->index(Row, 0)); };
    RestoreState();
    UpdateDependents();
    UpdateStatus();
}

// The state is saved while the controls still exist. FFiles is given this form as its parent, and
// children are deleted after this destructor's body, when the members the callbacks use are gone;
// they are therefore detached here.
TSearchResultsForm::~TSearchResultsForm()
{
    SaveState();
    FFiles->OnChange = nullptr;
    FFiles->OnUpdateList = nullptr;
    FFiles->OnTerminateScanning = nullptr;
}

// Called once, from the constructor. Tab order is set at its end, when the widgets it links have
// been created.
void TSearchResultsForm::BuildControls()
{
    auto *top = new QVBoxLayout(this);

    // The search row: masks, exclusions, subdirectories, Advanced, Start, Stop, Restore.
    auto *masks = new QGridLayout;
    EdMask = new nw::TOrvekComboBox(this);
    EdMask->setObjectName(QStringLiteral("EdMask"));
    EdMask->setEditable(true);
    EdMask->SetHistoryLen(10);
    EdMask->setMinimumContentsLength(20);
    EdMask->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *maskLabel = new QLabel(tr("Search f&or:"), this);
    maskLabel->setBuddy(EdMask);
    EdXMask = new QLineEdit(this);
    EdXMask->setObjectName(QStringLiteral("EdXMask"));
    auto *xLabel = new QLabel(tr("E&xclude:"), this);
    xLabel->setBuddy(EdXMask);
    spb_Sublocations = new QToolButton(this);
    spb_Sublocations->setObjectName(QStringLiteral("spb_Sublocations"));
    spb_Sublocations->setText(tr("Include s&ubdirectories"));
    spb_Sublocations->setToolTip(tr("Include subdirectories"));
    spb_Sublocations->setCheckable(true);
    spb_Sublocations->setChecked(true);
    spb_Sublocations->setToolButtonStyle(Qt::ToolButtonTextOnly);
    AdvancedBtn = new QToolButton(this);
    AdvancedBtn->setObjectName(QStringLiteral("AdvancedBtn"));
    AdvancedBtn->setText(tr("&Advanced"));
    AdvancedBtn->setToolTip(tr("Show advanced options"));
    AdvancedBtn->setCheckable(true);
    StartBtn = new QPushButton(tr("S&tart"), this);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    StopBtn = new QPushButton(tr("Sto&p"), this);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    RestoreBtn = new QToolButton(this);
    RestoreBtn->setObjectName(QStringLiteral("RestoreBtn"));
    RestoreBtn->setText(tr("&Restore"));
    // The button itself restores parameters, through its clicked signal connected below; the arrow
    // beside it opens the menu with the four restore and save actions.
    RestoreBtn->setPopupMode(QToolButton::MenuButtonPopup);
    auto *restoreMenu = new QMenu(RestoreBtn);
    QMenu *restore = restoreMenu->addMenu(tr("Restore"));
    restore->addAction(tr("Parameters"), this, [this] { RestoreParamsClick(); });
    restore->addAction(tr("Results"), this, [this] { RestoreResultsClick(); });
    QMenu *save = restoreMenu->addMenu(tr("Save"));
    save->addAction(tr("Parameters"), this, [this] { SaveParamsClick(); });
    save->addAction(tr("Results"), this, [this] { SaveResultsClick(); });
    RestoreBtn->setMenu(restoreMenu);
    masks->addWidget(maskLabel, 0, 0);
    masks->addWidget(EdMask, 0, 1);
    masks->addWidget(StartBtn, 0, 2);
    masks->addWidget(StopBtn, 0, 3);
    masks->addWidget(xLabel, 1, 0);
    masks->addWidget(EdXMask, 1, 1);
    auto *toggles = new QHBoxLayout;
    toggles->addWidget(spb_Sublocations);
    toggles->addWidget(AdvancedBtn);
    toggles->addWidget(RestoreBtn);
    masks->addLayout(toggles, 1, 2, 1, 2);
    masks->setColumnStretch(1, 1);
    top->addLayout(masks);

    // The advanced panel.
    FAdvanced = new QWidget(this);
    FAdvanced->setObjectName(QStringLiteral("AdvancedPanel"));
    auto *adv = new QGridLayout(FAdvanced);
    adv->setContentsMargins(0, 0, 0, 0);
    EdContents = new nw::TOrvekComboBox(FAdvanced);
    EdContents->setObjectName(QStringLiteral("EdContents"));
    EdContents->setEditable(true);
    EdContents->SetHistoryLen(10);
    auto *contentsLabel = new QLabel(tr("&Containing text:"), FAdvanced);
    contentsLabel->setBuddy(EdContents);
    CB_CaseInsensitive = new QCheckBox(tr("A = a"), FAdvanced);
    CB_CaseInsensitive->setObjectName(QStringLiteral("CB_CaseInsensitive"));
    CB_CaseInsensitive->setChecked(true);
    adv->addWidget(contentsLabel, 0, 0);
    adv->addWidget(EdContents, 0, 1, 1, 4);
    adv->addWidget(CB_CaseInsensitive, 0, 5);

    // State() hands out the item positions as they are, so adding a text in the middle or changing
    // the order would give a stored number another meaning. This holds for the other criterion
    // boxes too.
    FileDateTypes =
        CriterionBox(FAdvanced, "FileDateTypes",
                     {tr("modification"), tr("creation"), tr("archived"), tr("accessed")}, true);
    // UpdateDependents tests these positions by number: 3, "between", shows the second date, while
    // 4 and 5, "older" and "newer", switch to the period page.
    FileDateRelation = CriterionBox(
        FAdvanced, "FileDateRelation",
        {tr("equal"), tr("before"), tr("after"), tr("between"), tr("older"), tr("newer")}, false);
    auto *dateLabel = new QLabel(tr("Dat&e:"), FAdvanced);
    dateLabel->setBuddy(FileDateTypes);
    FDatePages = new QStackedWidget(FAdvanced);
    auto *datesPage = new QWidget(FDatePages);
    auto *dates = new QHBoxLayout(datesPage);
    dates->setContentsMargins(0, 0, 0, 0);
    DateFrom = DateBox(datesPage, "DateFrom");
    DateTo = DateBox(datesPage, "DateTo");
    FDateToDots = new QLabel(QStringLiteral("..."), datesPage);
    dates->addWidget(DateFrom);
    dates->addWidget(FDateToDots);
    dates->addWidget(DateTo);
    dates->addStretch();
    auto *periodPage = new QWidget(FDatePages);
    auto *period = new QHBoxLayout(periodPage);
    period->setContentsMargins(0, 0, 0, 0);
    NDays = new QSpinBox(periodPage);
    NDays->setObjectName(QStringLiteral("NDays"));
    NDays->setRange(0, 99999);
    NDays->setValue(1);
    PeriodType =
        CriterionBox(periodPage, "PeriodType", {tr("Days"), tr("Weeks"), tr("Months")}, false);
    period->addWidget(NDays);
    period->addWidget(PeriodType);
    period->addStretch();
    // The order of the two calls fixes the page numbers: 0 holds the dates and 1 the period, as
    // UpdateDependents expects.
    FDatePages->addWidget(datesPage);
    FDatePages->addWidget(periodPage);
    adv->addWidget(dateLabel, 1, 0);
    adv->addWidget(FileDateTypes, 1, 1);
    adv->addWidget(FileDateRelation, 1, 2);
    adv->addWidget(FDatePages, 1, 3, 1, 3);

    SizeRelation = CriterionBox(FAdvanced, "SizeRelation",
                                {tr("equal"), tr("less"), tr("greater"), tr("between")}, true);
    auto *sizeLabel = new QLabel(tr("Si&ze:"), FAdvanced);
    sizeLabel->setBuddy(SizeRelation);
    SizeFrom = SizeBox(FAdvanced, "SizeFrom");
    SizeTo = SizeBox(FAdvanced, "SizeTo");
    FSizeToDots = new QLabel(QStringLiteral("..."), FAdvanced);
    auto *sizes = new QHBoxLayout;
    sizes->addWidget(SizeFrom);
    sizes->addWidget(FSizeToDots);
    sizes->addWidget(SizeTo);
    sizes->addStretch();
    adv->addWidget(sizeLabel, 2, 0);
    adv->addWidget(SizeRelation, 2, 1);
    adv->addLayout(sizes, 2, 2, 1, 4);

    IdKind =
        CriterionBox(FAdvanced, "IdKind", {tr("Creator"), tr("Modifier"), tr("Archiver")}, true);
    IdRel = CriterionBox(FAdvanced, "IdRel", {tr("equal"), tr("not equal"), tr("bad or unknown")},
                         false);
    auto *idLabel = new QLabel(tr("&Identifier:"), FAdvanced);
    idLabel->setBuddy(IdKind);
    IdName = new QLineEdit(FAdvanced);
    IdName->setObjectName(QStringLiteral("IdName"));
    // The name cannot be typed, because it has to go with FPickedId: it comes from the picker or
    // from a restored state.
    IdName->setReadOnly(true);
    IdNameBtn = new QToolButton(FAdvanced);
    IdNameBtn->setObjectName(QStringLiteral("IdNameBtn"));
    IdNameBtn->setText(QStringLiteral("..."));
    IdNameBtn->setToolTip(tr("Select identifier"));
    adv->addWidget(idLabel, 3, 0);
    adv->addWidget(IdKind, 3, 1);
    adv->addWidget(IdRel, 3, 2);
    adv->addWidget(IdName, 3, 3, 1, 2);
    adv->addWidget(IdNameBtn, 3, 5);

    AttrRel = CriterionBox(FAdvanced, "AttrRel", {tr("Any selected"), tr("All selected")}, true);
    auto *attrLabel = new QLabel(tr("Attri&butes:"), FAdvanced);
    attrLabel->setBuddy(AttrRel);
    adv->addWidget(attrLabel, 4, 0);
    adv->addWidget(AttrRel, 4, 1);
    FAttrPanel = new QGroupBox(tr("(Grayed = doesn't matter)"), FAdvanced);
    FAttrPanel->setObjectName(QStringLiteral("AttrPanel"));
    FAttrPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *boxes = new QGridLayout(FAttrPanel);
    for (std::size_t i = 0; i < SearchAttrBoxes.size(); ++i) {
        auto *box = new QCheckBox(tr(SearchAttrBoxes[i].Caption), FAttrPanel);
        box->setObjectName(QString::fromLatin1(SearchAttrBoxes[i].Name));
        // The third state, shown grayed, leaves the attribute out of the search; every box starts
        // that way.
        box->setTristate(true);
        box->setCheckState(Qt::PartiallyChecked);
        // Three boxes to a row: the box with index 7 lands in row 2, column 1.
        boxes->addWidget(box, int(i) / 3, int(i) % 3);
        // Kept in the order of SearchAttrBoxes. State, SetState and UpdateDependents use one index
        // for both, so the two must stay parallel.
        FAttrBoxes.append(box);
        connect(box, &QCheckBox::stateChanged, this, [this] { UpdateDependents(); });
    }
    connect(FAttrPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint &Pos) {
        QMenu menu;
        // Each change of a box runs UpdateDependents, so the rules between attributes apply here
        // as well: after "Set All", Immediate Compression ends up unchecked because Don't Compress
        // is checked.
        const auto all = [this](Qt::CheckState State) {
            for (QCheckBox *box : FAttrBoxes)
                box->setCheckState(State);
        };
        menu.addAction(tr("Clear All"), [all] { all(Qt::Unchecked); });
        menu.addAction(tr("Gray All"), [all] { all(Qt::PartiallyChecked); });
        menu.addAction(tr("Set All"), [all] { all(Qt::Checked); });
        menu.exec(FAttrPanel->mapToGlobal(Pos));
    });
    adv->addWidget(FAttrPanel, 5, 0, 1, 6);
    adv->setColumnStretch(4, 1);
    // Spare height goes below the panel, not between its rows.
    adv->setRowStretch(6, 1);
    top->addWidget(FAdvanced);
    FAdvanced->hide();

    // The results and the status line.
    FPathLabel = new QLabel(this);
    FPathLabel->setObjectName(QStringLiteral("PathLabel"));
    top->addWidget(FPathLabel);
    FResults = new TResultsTable(*FFiles, this);
    // Tab goes on to the next control, not from cell to cell.
    FResults->setTabKeyNavigation(false);
    FResults->setObjectName(QStringLiteral("FFiles"));
    FResults->setModel(FFiles->Model());
    // Has to follow setModel, which gives the view a fresh selection model. With the list's own
    // one in place, what is selected in the table is what FFiles reports as selected.
    FResults->setSelectionModel(&FFiles->Selection());
    FResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    FResults->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FResults->setShowGrid(false);
    FResults->setWordWrap(false);
    FResults->verticalHeader()->hide();
    // Fixed rows of font height plus 6 pixels spare the view from measuring rows as the results
    // grow.
    FResults->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FResults->verticalHeader()->setDefaultSectionSize(FResults->fontMetrics().height() + 6);
    FResults->horizontalHeader()->setSectionsClickable(true);
    FResults->horizontalHeader()->setSortIndicatorShown(true);
    FResults->horizontalHeader()->setSortIndicator(FFiles->SortColumn(), Qt::AscendingOrder);
    FResults->horizontalHeader()->setStretchLastSection(true);
    FResults->setColumnWidth(TNWFoundFileListView::ColPath, 180);
    FResults->setContextMenuPolicy(Qt::CustomContextMenu);
    // The header may turn its arrow by itself on a click, so the arrow is set again from the order
    // the list really has.
    connect(FResults->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int Column) {
        FFiles->SortByColumn(Column);
        ShowSortIndicator();
    });
    connect(FResults, &QTableView::customContextMenuRequested, this,
            [this](const QPoint &Pos) { ShowResultsMenu(Pos); });
    connect(FResults, &QTableView::doubleClicked, this, [this] { GoToCurrent(); });
    top->addWidget(FResults, 1);
    auto *statusRow = new QHBoxLayout;
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusPanel"));
    FStatus->setFrameShape(QFrame::StyledPanel);
    FStatus->setFrameShadow(QFrame::Sunken);
    SearchingFile = new QLabel(this);
    SearchingFile->setObjectName(QStringLiteral("SearchingFile"));
    SearchingProgress = new QProgressBar(this);
    SearchingProgress->setObjectName(QStringLiteral("SearchingProgress"));
    SearchingProgress->setRange(0, 100);
    SearchingProgress->setMaximumWidth(120);
    statusRow->addWidget(FStatus, 1);
    statusRow->addWidget(SearchingFile);
    statusRow->addWidget(SearchingProgress);
    top->addLayout(statusRow);

    // Signals.
    connect(StartBtn, &QPushButton::clicked, this, [this] { Start(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { Stop(); });
    connect(RestoreBtn, &QToolButton::clicked, this, [this] { RestoreParamsClick(); });
    connect(AdvancedBtn, &QToolButton::toggled, this, [this](bool On) { ShowAdvanced(On); });
    // Enter in the mask box starts.
    connect(EdMask->lineEdit(), &QLineEdit::returnPressed, this, [this] { Start(); });
    connect(EdXMask, &QLineEdit::returnPressed, this, [this] { Start(); });
    // These boxes decide what else is visible or allowed, so a change in one of them runs the
    // common update.
    for (QComboBox *box :
         {FileDateTypes, FileDateRelation, SizeRelation, IdKind, IdRel, AttrRel, PeriodType})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { UpdateDependents(); });
    connect(FileDateTypes, &QComboBox::currentIndexChanged, this, [this] {
        // The first choice of a kind selects "equal".
        if (!FUpdating && CriterionIndex(FileDateTypes, true) >= 0 &&
            !FileDateRelation->isVisible())
            FileDateRelation->setCurrentIndex(0);
    });
    connect(IdNameBtn, &QToolButton::clicked, this, [this] {
        QByteArray name = platform::unicodeToOem(IdName->text());
        nwc::ObjectId id = 0;
        // The picker receives the present name in the server's character set. When it answers
        // false, name and identifier both stay; on true they are replaced together, so that they
        // keep naming the same object.
        if (PickIdentifier && PickIdentifier(name, id)) {
            IdName->setText(nw::OemToAnsiStr(name));
            FPickedId = id;
        }
    });

    setTabOrder(EdMask, EdXMask);
    setTabOrder(EdXMask, StartBtn);
    setTabOrder(StartBtn, StopBtn);
    setTabOrder(StopBtn, spb_Sublocations);
    setTabOrder(spb_Sublocations, AdvancedBtn);
    setTabOrder(AdvancedBtn, RestoreBtn);
    setTabOrder(RestoreBtn, EdContents);
    QWidget *last = EdContents;
    // The element type is spelled out because pointers to different widget classes give no common
    // type to deduce. Tab follows the order of this list, starting after the contents box.
    for (QWidget *w : std::initializer_list<QWidget *>{CB_CaseInsensitive, FileDateTypes,
                                                       FileDateRelation, DateFrom, DateTo, NDays,
                                                       PeriodType, SizeRelation, SizeFrom, SizeTo,
                                                       IdKind, IdRel, IdName, IdNameBtn, AttrRel}) {
        setTabOrder(last, w);
        last = w;
    }
    for (QCheckBox *box : FAttrBoxes) {
        setTabOrder(last, box);
        last = box;
    }
    setTabOrder(last, FResults);
}

// The one place where visibility and the rules between controls are worked out. It reads nothing
// but the controls' present state, so it may be called at any time after BuildControls, and as
// often as needed.
void TSearchResultsForm::UpdateDependents()
{
    // Setting a check box below sends a signal that leads back here. The flag turns such a nested
    // call into a no-op, and the scope guard clears it on leaving.
    if (FUpdating)
        return;
    FUpdating = true;
    const auto done = qScopeGuard([this] { FUpdating = false; });
    const bool dateOn = CriterionIndex(FileDateTypes, true) >= 0;
    const int rel = FileDateRelation->currentIndex();
    FileDateRelation->setVisible(dateOn);
    FDatePages->setVisible(dateOn);
    // For example "between" (3) gives page 0 with both dates, "before" (1) page 0 with one date,
    // and "older" (4) the period page.
    FDatePages->setCurrentIndex(rel >= 4 ? 1 : 0);
    DateTo->setVisible(rel == 3);
    FDateToDots->setVisible(rel == 3);
    const int size = CriterionIndex(SizeRelation, true);
    SizeFrom->setVisible(size >= 0);
    SizeTo->setVisible(size == 3);
    FSizeToDots->setVisible(size == 3);
    const bool idOn = CriterionIndex(IdKind, true) >= 0;
    IdRel->setVisible(idOn);
    // "Bad or unknown" compares with no particular object, so it needs no name and hides the name
    // box with its button.
    const bool nameOn = idOn && IdRel->currentIndex() != IdRelBadOrUnknown;
    IdName->setVisible(nameOn);
    IdNameBtn->setVisible(nameOn);
    if (!nameOn && (FPickedId != 0 || !IdName->text().isEmpty())) {
        // Hiding the name forgets the picked identifier.
        FPickedId = 0;
        IdName->clear();
    }
    FAttrPanel->setVisible(CriterionIndex(AttrRel, true) >= 0);
    // Read-only carries Rename Inhibit and Delete Inhibit; Don't Compress clears Immediate
    // Compression.
    QCheckBox *readOnly = nullptr, *ri = nullptr, *di = nullptr, *ic = nullptr, *dc = nullptr;
    // The boxes are found by their bit, not by position, so the table may be reordered. It must
    // contain all five bits named here, since the pointers are used below without a test.
    for (std::size_t i = 0; i < SearchAttrBoxes.size(); ++i) {
        QCheckBox *box = FAttrBoxes[qsizetype(i)];
        switch (SearchAttrBoxes[i].Bit) {
        case SearchAttrReadOnly:
            readOnly = box;
            break;
        case SearchAttrRenameInhibit:
            ri = box;
            break;
        case SearchAttrDeleteInhibit:
            di = box;
            break;
        case SearchAttrImmediateCompress:
            ic = box;
            break;
        case SearchAttrDontCompress:
            dc = box;
            break;
        default:
            break;
        }
    }
    // Checking Read-only checks the two inhibit boxes and locks them. Unchecking it unlocks them
    // but leaves them checked, for the user to change.
    const bool ro = readOnly->checkState() == Qt::Checked;
    if (ro) {
        ri->setCheckState(Qt::Checked);
        di->setCheckState(Qt::Checked);
    }
    ri->setEnabled(!ro);
    di->setEnabled(!ro);
    if (dc->checkState() == Qt::Checked)
        ic->setCheckState(Qt::Unchecked);
    // Immediate Compression can be changed again as soon as Don't Compress is unchecked or grayed.
    ic->setEnabled(dc->isEnabled() && dc->checkState() != Qt::Checked);
    StopBtn->setEnabled(FFiles->IsSearching());
}

bool TSearchResultsForm::AdvancedShown() const
{
    return AdvancedBtn->isChecked();
}

// The button's checked state is the truth. A call from code that differs from it only moves the
// button and returns; the toggled signal has then done the work through a second, inner call.
// Clicks and calls thus take the same path.
void TSearchResultsForm::ShowAdvanced(bool Show)
{
    if (AdvancedBtn->isChecked() != Show) {
        AdvancedBtn->setChecked(Show); // comes back here through toggled
        return;
    }
    // Panel and results share the space, so one is shown when the other is hidden, along with the
    // path and status lines.
    FAdvanced->setVisible(Show);
    FResults->setVisible(!Show);
    FPathLabel->setVisible(!Show);
    FStatus->setVisible(!Show);
    if (Show)
        EdContents->setFocus();
    UpdateStatus();
}

// A snapshot of the controls. Criteria that are off come out as -1, but the values beside them are
// still copied, so a saved form can bring them back.
TSearchFormState TSearchResultsForm::State() const
{
    TSearchFormState s;
    s.Mask = EdMask->currentText();
    s.XMask = EdXMask->text();
    s.SubDirs = spb_Sublocations->isChecked();
    s.Advanced = AdvancedBtn->isChecked();
    s.Contents = EdContents->currentText();
    s.CaseInsensitive = CB_CaseInsensitive->isChecked();
    s.FileDateType = CriterionIndex(FileDateTypes, true);
    s.FileDateRelation = FileDateRelation->currentIndex();
    // The controls hold dates without a time; both ends are given as the start of their day in
    // local time.
    s.DateFrom = DateFrom->date().startOfDay();
    s.DateTo = DateTo->date().startOfDay();
    s.NDays = NDays->value();
    s.PeriodType = PeriodType->currentIndex();
    s.SizeRelation = CriterionIndex(SizeRelation, true);
    s.SizeFrom = SizeFrom->value();
    s.SizeTo = SizeTo->value();
    s.IdKind = CriterionIndex(IdKind, true);
    s.IdRel = IdRel->currentIndex();
    s.IdName = IdName->text();
    s.PickedId = FPickedId;
    s.AttrRel = CriterionIndex(AttrRel, true);
    for (std::size_t i = 0; i < SearchAttrBoxes.size(); ++i) {
        const Qt::CheckState state = FAttrBoxes[qsizetype(i)]->checkState();
        // AttrMask tells which attributes matter and AttrSet which of them must be on. A checked
        // box sets its bit in both, an unchecked one in AttrMask alone and a grayed one in
        // neither, so AttrSet has no bit outside AttrMask.
        if (state != Qt::PartiallyChecked)
            s.AttrMask |= SearchAttrBoxes[i].Bit;
        if (state == Qt::Checked)
            s.AttrSet |= SearchAttrBoxes[i].Bit;
    }
    return s;
}

// Fills the controls from State. Many of the calls send signals that run UpdateDependents halfway
// through, so the order counts, above all for the identifier.
void TSearchResultsForm::SetState(const TSearchFormState &State)
{
    EdMask->setEditText(State.Mask);
    EdXMask->setText(State.XMask);
    spb_Sublocations->setChecked(State.SubDirs);
    // Opens the panel when the state asks for it; a state without it leaves the panel as it is.
    if (State.Advanced)
        ShowAdvanced(true);
    EdContents->setEditText(State.Contents);
    CB_CaseInsensitive->setChecked(State.CaseInsensitive);
    SetCriterionIndex(FileDateTypes, State.FileDateType, true);
    SetCriterionIndex(FileDateRelation, State.FileDateRelation, false);
    // An invalid date, such as one that was not stored, leaves the date already shown.
    if (State.DateFrom.isValid())
        DateFrom->setDate(State.DateFrom.date());
    if (State.DateTo.isValid())
        DateTo->setDate(State.DateTo.date());
    NDays->setValue(State.NDays);
    SetCriterionIndex(PeriodType, State.PeriodType, false);
    SetCriterionIndex(SizeRelation, State.SizeRelation, true);
    SizeFrom->setValue(State.SizeFrom);
    SizeTo->setValue(State.SizeTo);
    SetCriterionIndex(IdKind, State.IdKind, true);
    SetCriterionIndex(IdRel, State.IdRel, false);
    // The identifier's name is filled in after this point because UpdateDependents wipes it while
    // the name is hidden. Set earlier, it could be lost while the kind and relation were still
    // changing.
    UpdateDependents();
    IdName->setText(State.IdName);
    FPickedId = State.PickedId;
    SetCriterionIndex(AttrRel, State.AttrRel, true);
    for (std::size_t i = 0; i < SearchAttrBoxes.size(); ++i) {
        const std::uint32_t bit = SearchAttrBoxes[i].Bit;
        // The reverse of the packing in State: no bit in AttrMask gives grayed; with it, AttrSet
        // decides between checked and unchecked.
        FAttrBoxes[qsizetype(i)]->setCheckState(!(State.AttrMask & bit) ? Qt::PartiallyChecked
                                                : (State.AttrSet & bit) ? Qt::Checked
                                                                        : Qt::Unchecked);
    }
    // Applies the rules once more to the finished form; if the restored kind or relation needs no
    // name, the name and identifier just set are dropped here.
    UpdateDependents();
}

// True when a search was handed to the list. False when there is no root to search, or when the
// criteria cannot be packed, which the user is told.
bool TSearchResultsForm::Start()
{
    const QByteArray root = FRootPath ? FRootPath() : QByteArray();
    if (root.isEmpty())
        return false;
    // Taken before the panel closes, so state.Advanced still tells whether the advanced criteria
    // were on show when the user started.
    TSearchFormState state = State();
    EdMask->AddToHistory(state.Mask);
    if (state.Advanced) {
        EdContents->AddToHistory(state.Contents);
        // The panel closes so that the results show.
        ShowAdvanced(false);
    }
    const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0;
    nw::TSearchCtrl ctrl;
    try {
        ctrl = PackSearchCtrl(state, root, QDateTime::currentDateTime(),
                              [ref](nwc::ObjectId Id) -> std::optional<QByteArray> {
                                  // An identifier that cannot be resolved must not break off the
                                  // packing, so whatever the lookup raises is turned into "no
                                  // name".
                                  try {
                                      return nw::GetObjectFullNameOf(ref, Id);
                                  } catch (...) {
                                      return std::nullopt;
                                  }
                              });
    } catch (const nw::TNWException &e) {
        Warn(this, e.Message());
        return false;
    }
    // Shows the root until the first update from the list brings the directory being scanned. The
    // current file and its bar stay hidden until UpdateStatus finds a file to show.
    FPathLabel->setText(nw::OemToAnsiStr(root));
    SearchingFile->hide();
    SearchingProgress->hide();
    // The list must have the connection before the search starts on it.
    FFiles->SetConnRef(ref);
    FFiles->StartSearch(ctrl);
    StopBtn->setEnabled(true);
    StopBtn->setFocus();
    UpdateStatus();
    return true;
}

void TSearchResultsForm::Stop()
{
    FFiles->StopSearch();
    UpdateStatus();
}

void TSearchResultsForm::Reset()
{
    FFiles->Clear();
    UpdateStatus();
}

void TSearchResultsForm::FreeSearchThread()
{
    FFiles->FreeThread();
}

void TSearchResultsForm::SearchEnded()
{
    StopBtn->setEnabled(false);
    // The columns fit what was found, the path and the last one left as they are.
    for (int column = TNWFoundFileListView::ColName; column < TNWFoundFileListView::ColType;
         ++column)
        FResults->resizeColumnToContents(column);
    if (StopBtn->hasFocus() || !focusWidget())
        EdMask->setFocus();
    UpdateStatus();
}

// Gathers the figures and leaves the wording to SearchStatusText. Without a thread, as after
// loading stored results, the number of files searched is 0.
QString TSearchResultsForm::StatusText() const
{
    TSearchStatus status;
    const nw::TFileSearchThread *thread = FFiles->Thread();
    status.Busy = FFiles->IsSearching();
    status.Count = FFiles->GetItemCount();
    status.Found = status.Count;
    status.Searched = thread ? thread->Scanned() : 0;
    status.TotalSize = FFiles->TotalSize();
    status.Selected = int(FFiles->SelectedIndexes().size());
    status.SelectedSize = FFiles->SelSize();
    // Set once the search is over and ended in some way other than Complete; while it runs, the
    // result is not yet called incomplete.
    status.Incomplete = !status.Busy && FFiles->LastEnd() != nw::TSearchEnd::Complete;
    return SearchStatusText(status);
}

// Called after whatever may change the count, the selection or the search state. It also brings
// the Stop button into line with the list.
void TSearchResultsForm::UpdateStatus()
{
    const bool busy = FFiles->IsSearching();
    FStatus->setText(StatusText());
    QPalette palette = FStatus->palette();
    // The active colour marks a running search; otherwise the form's own text colour is put back,
    // since the label keeps the palette it was last given.
    palette.setColor(QPalette::WindowText, busy ? nw::ToQColor(nw::ActiveStatusColor())
                                                : this->palette().color(QPalette::WindowText));
    FStatus->setPalette(palette);
    const nw::TFileSearchThread *thread = FFiles->Thread();
    // The file is taken once into a local copy, because the search may move on between two reads.
    // It is empty when idle or without a thread, so the thread is known to exist where Progress is
    // read below.
    const QByteArray file = busy && thread ? thread->CurrentFile() : QByteArray();
    SearchingFile->setVisible(!file.isEmpty());
    SearchingProgress->setVisible(!file.isEmpty());
    if (!file.isEmpty()) {
        SearchingFile->setText(nw::OemToAnsiStr(file));
        SearchingProgress->setValue(thread->Progress());
    }
    StopBtn->setEnabled(busy);
}

void TSearchResultsForm::keyPressEvent(QKeyEvent *Event)
{
    // Escape is claimed during a search alone; at other times it goes on to the base class, and so
    // to whatever the surrounding window does with it.
    if (Event->key() == Qt::Key_Escape && FFiles->IsSearching()) {
        Stop();
        Event->accept();
        return;
    }
    // Tested so that Delete, plus, minus and asterisk keep their usual meaning in the edit boxes.
    if (FResults->hasFocus()) {
        switch (Event->key()) {
        case Qt::Key_Delete:
            DeleteSelected();
            return;
        case Qt::Key_Plus:
            AskSelectByMask(*FFiles, true, this);
            UpdateStatus();
            return;
        case Qt::Key_Minus:
            AskSelectByMask(*FFiles, false, this);
            UpdateStatus();
            return;
        case Qt::Key_Asterisk:
            FFiles->InvertSelection();
            UpdateStatus();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(Event);
}

// The row that single-file actions use: the focused row if it is selected, otherwise the first
// selected one, and -1 when nothing is selected. A focused but unselected row is thus not acted
// upon.
int TSearchResultsForm::CurrentRow() const
{
    const int row = FFiles->GetFocusedIndex();
    if (row >= 0 && FFiles->IsSelected(row))
        return row;
    const QList<int> rows = FFiles->SelectedIndexes();
    return rows.isEmpty() ? -1 : rows.first();
}

QByteArrayList TSearchResultsForm::SelectedPaths() const
{
    QByteArrayList paths;
    for (const int row : FFiles->SelectedIndexes())
        paths.append(FFiles->GetEntryPath(row));
    return paths;
}

void TSearchResultsForm::DeleteSelected()
{
    const QList<int> rows = FFiles->SelectedIndexes();
    // With no selection there is nothing to ask; past this test rows has at least one element,
    // which rows.first() below needs.
    if (rows.isEmpty())
        return;
    const QString question =
        rows.size() == 1
            ? tr("Do you want to erase file: \r%1 ?")
                  .arg(nw::OemToAnsiStr(FFiles->GetEntry(rows.first()).Name))
            : tr("You have selected %1 files\rDo you want to delete them all ?").arg(rows.size());
    if (!Ask(this, question))
        return;
    // The paths are copied out before the deletion starts, so the work does not depend on rows
    // that may change under it.
    QByteArrayList names = SelectedPaths();
    const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0;
    // Runs on each way out from here on, also when the deletion is aborted or raises an error:
    // some files may be gone by then, so the owner is told and the window is usable again.
    const auto finally = qScopeGuard([this] {
        window()->setEnabled(true);
        if (OnFilesChanged)
            OnFilesChanged();
        UpdateStatus();
    });
    const auto run = [&](IProgress *Progress) {
        // Names holds full paths, which is why the directory passed is empty. The mask "*" lets
        // each name through, and FilesOnly restricts the work to files. ctrl keeps a pointer to
        // names, which therefore has to outlive the call.
        TDeleteCtrl ctrl;
        ctrl.Mask = QStringLiteral("*");
        ctrl.FilesOnly = true;
        ctrl.Names = &names;
        ctrl.Progress = Progress;
        DeleteFiles(ref, QByteArray(), ctrl);
    };
    // A single file is deleted without a progress dialog; from two on the work runs inside one,
    // which then serves as the progress target.
    if (rows.size() < 2)
        run(nullptr);
    else
        RunWithProgress(
            tr("Deleting files..."), [&](TProgressDlg &Dialog) { run(&Dialog); }, this);
}

void TSearchResultsForm::SetPropertiesOfSelected()
{
    const QByteArrayList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0;
    TSetFileAttrCtrl ctrl;
    ctrl.Reset();
    // Full paths again, so both the dialog and the run get an empty directory.
    ctrl.Names = paths;
    TSetFileAttrDlg dialog(ref, this);
    if (dialog.Execute(QByteArray(), ctrl))
        RunSetFileAttr(ctrl, ref, QByteArray(), this);
    if (OnFilesChanged)
        OnFilesChanged();
}

// The results are a snapshot, and a file may have gone since the search. It is looked up first, so
// that the owner is not sent to a name that no longer exists.
void TSearchResultsForm::GoToCurrent()
{
    const int row = CurrentRow();
    if (row < 0)
        return;
    const QByteArray dir = FFiles->GetEntryDir(row);
    const QByteArray name = FFiles->GetEntry(row).Name;
    const QByteArray path = FFiles->GetEntryPath(row);
    nwc::EntryInfo info;
    if (!nw::GetEntryInfo(FCurrentRef ? FCurrentRef() : 0, dir, name, info)) {
        Warn(this, tr("File %1 does not exist").arg(nw::OemToAnsiStr(path)));
        return;
    }
    if (OnGoTo)
        OnGoTo(dir, name);
}

// The owner gets a UNC path instead of the volume path of the list. Editing works the same way
// through OnEdit.
void TSearchResultsForm::ViewCurrent()
{
    const int row = CurrentRow();
    if (row >= 0 && OnView)
        OnView(nw::VolPathToUNC(FCurrentRef ? FCurrentRef() : 0, FFiles->GetEntryPath(row)));
}

void TSearchResultsForm::EditCurrent()
{
    const int row = CurrentRow();
    if (row >= 0 && OnEdit)
        OnEdit(nw::VolPathToUNC(FCurrentRef ? FCurrentRef() : 0, FFiles->GetEntryPath(row)));
}

void TSearchResultsForm::CopySelected(bool Move)
{
    QByteArrayList paths = SelectedPaths();
    if (paths.isEmpty() || !OnCopyMove)
        return;
    // The paths go out in byte order, whatever order the table is sorted in.
    std::sort(paths.begin(), paths.end());
    OnCopyMove(paths, Move);
}

// Works on files of a single directory, because the owner gets one directory and bare names. As
// soon as a row from another directory turns up, nothing is opened.
void TSearchResultsForm::ExploreSelected()
{
    const QList<int> rows = FFiles->SelectedIndexes();
    if (rows.isEmpty() || !OnExplore)
        return;
    const QByteArray dir = FFiles->GetEntryDir(rows.first());
    QByteArrayList names;
    for (const int row : rows) {
        if (FFiles->GetEntryDir(row) != dir)
            return;
        names.append(FFiles->GetEntry(row).Name);
    }
    OnExplore(dir, names);
}

void TSearchResultsForm::ClearResults()
{
    FFiles->Clear();
    UpdateStatus();
}

void TSearchResultsForm::ShowResultsMenu(const QPoint &Pos)
{
    const QList<int> rows = FFiles->SelectedIndexes();
    const bool any = !rows.isEmpty();
    // True when something is selected and the rows share one directory. Two files in A give true;
    // one in A and one in B give false, and "Explorer..." is then grayed.
    bool oneDir = any;
    for (const int row : rows)
        oneDir = oneDir && FFiles->GetEntryDir(row) == FFiles->GetEntryDir(rows.first());
    // With Ctrl held the desktop's menu comes instead, as "Explorer..." brings it.
    if ((QGuiApplication::keyboardModifiers() & Qt::ControlModifier) && oneDir && OnExplore) {
        ExploreSelected();
        return;
    }
    QMenu menu(this);
    menu.addAction(tr("Start"), this, [this] { Start(); });
    menu.addSeparator();
    // An action is offered when there is a selection and the owner has set the callback it needs;
    // Go to, Delete and Set File Properties need just the selection.
    menu.addAction(tr("View"), this, [this] { ViewCurrent(); })->setEnabled(any && OnView);
    menu.addAction(tr("Edit"), this, [this] { EditCurrent(); })->setEnabled(any && OnEdit);
    menu.addAction(tr("Go to"), this, [this] { GoToCurrent(); })->setEnabled(any);
    menu.addAction(tr("Explorer..."), this, [this] { ExploreSelected(); })
        ->setEnabled(oneDir && OnExplore);
    menu.addSeparator();
    menu.addAction(tr("Copy"), this, [this] { CopySelected(false); })
        ->setEnabled(any && OnCopyMove);
    menu.addAction(tr("Move"), this, [this] { CopySelected(true); })->setEnabled(any && OnCopyMove);
    menu.addAction(tr("Delete"), this, [this] { DeleteSelected(); })->setEnabled(any);
    menu.addAction(tr("Set File Properties"), this, [this] { SetPropertiesOfSelected(); })
        ->setEnabled(any);
    menu.addSeparator();
    menu.addAction(tr("Select"), this, [this] {
        AskSelectByMask(*FFiles, true, this);
        UpdateStatus();
    });
    menu.addAction(tr("Unselect"), this, [this] {
        AskSelectByMask(*FFiles, false, this);
        UpdateStatus();
    });
    menu.addAction(tr("Invert selection"), this, [this] {
        FFiles->InvertSelection();
        UpdateStatus();
    });
    menu.addAction(tr("Clear"), this, [this] { ClearResults(); });
    // A table reports the position of a menu request in coordinates of its viewport, so the
    // viewport has to do the mapping; the table itself would be off by its header.
    menu.exec(FResults->viewport()->mapToGlobal(Pos));
}

// The folder last used for parameters in this form or, before the first use, "params" under the
// program's folder.
QString TSearchResultsForm::ParamsFolder() const
{
    if (FParamsDir.isEmpty())
        return platform::programFolder() + QStringLiteral("/params");
    return FParamsDir;
}

bool TSearchResultsForm::SaveParams(const QString &Path)
{
    return WriteSearchParams(Path, State());
}

bool TSearchResultsForm::RestoreParams(const QString &Path)
{
    // Reading starts from the form's present state. If the file cannot be read, the function
    // returns before SetState and the form stays as it was.
    TSearchFormState state = State();
    if (!ReadSearchParams(Path, state))
        return false;
    SetState(state);
    ResolveRestoredId();
    return true;
}

// A restored identifier name is looked up again; a name the server does not know is cleared,
// so that the form never shows a criterion the search would drop.
void TSearchResultsForm::ResolveRestoredId()
{
    FPickedId = 0;
    const QString text = IdName->text();
    if (text.isEmpty() || !IdName->isVisible())
        return;
    const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0;
    try {
        // An error from the lookup, or an answer of 0 or less, leads to the clearing of the name
        // at the end.
        const std::int32_t id = nw::GetObjectIDByRef(ref, platform::unicodeToOem(text));
        if (id > 0) {
            FPickedId = nwc::ObjectId(id);
            return;
        }
    } catch (const nw::TNWException &) {
    }
    IdName->clear();
}

// Writes the paths of the listed files as text. False means that the file could not be opened or
// not be written in full; as it is truncated on opening, its former content is then lost.
bool TSearchResultsForm::SaveResults(const QString &Path)
{
    QByteArrayList paths;
    {
        // The cache stays locked while the paths are copied, so that count and rows belong
        // together; the lock ends with this block, before the server is asked and the file is
        // written.
        const auto lock = FFiles->Cache().Lock();
        for (int i = 0; i < FFiles->GetItemCount(); ++i)
            paths.append(FFiles->GetEntryPath(i));
    }
    const nwc::ConnRef ref = FCurrentRef ? FCurrentRef() : 0;
    // Without the option callback UNC paths are written, and without a drive callback the drive is
    // a null character.
    const bool unc = SaveAsUnc ? SaveAsUnc() : true;
    const QChar drive = ServerDrive ? ServerDrive(ref) : QChar();
    nw::BeginWaitCursor();
    const auto cursor = qScopeGuard([] { nw::EndWaitCursor(); });
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text =
        SearchResultsText(paths, QString::fromLatin1(nw::GetServerName(ref)), unc, drive);
    // QFile buffers what it is given, so a full write does not yet mean the data went out; flush
    // brings a late error to light, such as a full disk.
    return file.write(text) == text.size() && file.flush();
}

void TSearchResultsForm::RestoreResults(const QString &Path)
{
    // Refused during a search, whose results are going into the same list.
    if (FFiles->IsSearching())
        return;
    ShowAdvanced(false);
    FPathLabel->setText(nw::OemToAnsiStr(FFiles->SearchCtrl().Path));
    FFiles->SetConnRef(FCurrentRef ? FCurrentRef() : 0);
    FFiles->LoadResults(Path);
    UpdateStatus();
}

void TSearchResultsForm::SaveParamsClick()
{
    const QString path =
        AskFileName(this, tr("Save search parameters"), tr("Search File Parameters (*.spa)"),
                    QStringLiteral("spa"), true, ParamsFolder());
    if (path.isEmpty())
        return;
    // The folder is remembered before the attempt to write, so the next dialog opens there even if
    // this one fails. Saving and restoring parameters share it.
    FParamsDir = QFileInfo(path).absolutePath();
    if (!SaveParams(path))
        Warn(this, tr("Unable to write %1").arg(QDir::toNativeSeparators(path)));
}

void TSearchResultsForm::RestoreParamsClick()
{
    const QString path = AskFileName(this, tr("Retrieve stored search parameters"),
                                     tr("Search File Parameters (*.spa)"), QStringLiteral("spa"),
                                     false, ParamsFolder());
    if (path.isEmpty())
        return;
    FParamsDir = QFileInfo(path).absolutePath();
    if (!RestoreParams(path))
        Warn(this, tr("Unable to read %1").arg(QDir::toNativeSeparators(path)));
}

// Results do not use the parameters' folder: the dialog gets no starting directory, and the choice
// is not remembered here.
void TSearchResultsForm::SaveResultsClick()
{
    const QString path = AskFileName(this, tr("Save search results"), tr("Search Results (*.sre)"),
                                     QStringLiteral("sre"), true, QString());
    if (!path.isEmpty() && !SaveResults(path))
        Warn(this, tr("Unable to write %1").arg(QDir::toNativeSeparators(path)));
}

void TSearchResultsForm::RestoreResultsClick()
{
    const QString path =
        AskFileName(this, tr("Retrieve stored search results"), tr("Search Results (*.sre)"),
                    QStringLiteral("sre"), false, QString());
    if (!path.isEmpty())
        RestoreResults(path);
}

// Copies the column and direction from the list to the header. The list owns the order; the arrow
// merely shows it.
void TSearchResultsForm::ShowSortIndicator()
{
    FResults->horizontalHeader()->setSortIndicator(
        FFiles->SortColumn(), FFiles->SortAscending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TSearchResultsForm::RestoreState()
{
    const platform::FormState state(StateSection());
    EdMask->clear();
    for (const QString &item : state.readList(QStringLiteral("EdMask.Items")))
        if (!item.isEmpty() && EdMask->count() < EdMask->HistoryLen())
            EdMask->addItem(item);
    // Comes after the items, because the first item added to an empty editable box also fills its
    // edit field.
    EdMask->setEditText(state.readString(QStringLiteral("EdMask.Text")));
    // A sort word of no column of the results (another version's, or edited) leaves the sort
    // by name.
    const auto tag = std::uint16_t(
        state.readInteger(QStringLiteral("FFiles.Tag"), FFiles->GetSortState()) & 0xFFFF);
    // The low four bits of the sort word hold the column, counted from 1. A stored 0x13 gives key
    // 3, while 0x20 gives key 0 and is ignored.
    const int key = tag & 0x0F;
    if (key >= 1 && key <= TNWFoundFileListView::ColumnCount)
        FFiles->SetSortState(tag);
    const QByteArray columns =
        platform::FormState(ViewSection()).key().readBinary(QStringLiteral("Columns"));
    // Nothing is stored before the first save, and the widths set in BuildControls then stay.
    if (!columns.isEmpty())
        FResults->horizontalHeader()->restoreState(columns);
    // The header shows the list's order, whatever order its saved layout showed.
    ShowSortIndicator();
}

// Writes what RestoreState reads, under the same names. The column layout goes to a section of its
// own, whose key is created if need be.
void TSearchResultsForm::SaveState() const
{
    platform::FormState state(StateSection());
    QStringList items;
    for (int i = 0; i < EdMask->count(); ++i)
        items.append(EdMask->itemText(i));
    state.writeList(QStringLiteral("EdMask.Items"), items);
    state.writeString(QStringLiteral("EdMask.Text"), EdMask->currentText());
    state.writeInteger(QStringLiteral("FFiles.Tag"), FFiles->GetSortState());
    platform::FormState(ViewSection())
        .key(platform::RegKey::Create)
        .writeBinary(QStringLiteral("Columns"), FResults->horizontalHeader()->saveState());
}

} // namespace filemgr

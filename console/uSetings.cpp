/*
 * Builds the options dialog and moves option values between its controls and TOptions. The
 * constructor creates the pages first, each control carrying an option's name as its object name,
 * and then the category tree from the list of pages. The option table drives both directions:
 * SetOptions runs Show for each row and Options runs Take, and both find the control by that name.
 * Opening the dialog and leaving it without OK reload the stored options, while OK saves what the
 * controls hold. Changes in check boxes and number fields run back through signals, to enable
 * dependent controls and to report a new chart period.
 */
#include "console/uSetings.h"

#include "console/ColorButton.h"
#include "console/FileNameEdit.h"
#include "nw/widgets/NetGradient.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <stdexcept>
#include <string>
#include <variant>

namespace console {
namespace {

// Space between the controls of a page and the band above them, and the indent of controls
// that belong to the box above them.
constexpr int PageMargin = 10;
constexpr int Indent = 22;

// A theme icon when the theme can draw one, else the style's own.
QIcon ThemeIcon(const char *name, QStyle::StandardPixmap fallback, const QStyle *style)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
    // A theme can return an icon that is not null and still draws nothing, so a 16 by 16 pixmap is
    // asked for as a trial before the icon is accepted.
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return style->standardIcon(fallback);
}

// The layout is installed on the page at once and belongs to it. The bottom margin is zero because
// the sheets end their layout with a stretch, which takes up the free height below the last
// control.
QVBoxLayout *PageLayout(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(PageMargin, PageMargin, PageMargin, 0);
    layout->setSpacing(6);
    return layout;
}

// A control that belongs to the check box above it, set in under the box's caption.
QWidget *Indented(QWidget *control)
{
    // The holder has no parent yet; the layout it is added to gives it one. The row layout makes
    // the control a child of the holder, so the control must not be placed in a second layout.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(Indent, 0, 0, 0);
    row->addWidget(control);
    return holder;
}

// The control of an option is the dialog's child of its kind named after it. A row without
// one is a fault of the table or of the pages, never of the user's options.
template <typename T> T *ControlOf(const QWidget &Dialog, const char *Name)
{
    // The search goes through all levels below the dialog, so it reaches controls inside pages and
    // group boxes. Type and object name must both match: renaming a control, or changing its
    // class, without changing its table row ends in the exception below.
    auto *control = Dialog.findChild<T *>(QString::fromLatin1(Name));
    if (!control)
        throw std::logic_error(std::string("the options dialog has no control ") + Name);
    return control;
}

// How each kind of option goes into its control (Show) and comes out of it (Take).

void Show(const QWidget &Dialog, const TCheckOption &Row, const TOptions &Options)
{
    // Row.Member is a pointer to a field of TOptions, and Options.*Row.Member reads that field of
    // this object. One function thus serves every check box row. If the state changes, the box's
    // toggled signal updates the dependent controls.
    ControlOf<QCheckBox>(Dialog, Row.Name)->setChecked(Options.*Row.Member);
}

void Take(const QWidget &Dialog, const TCheckOption &Row, TOptions &Options)
{
    Options.*Row.Member = ControlOf<QCheckBox>(Dialog, Row.Name)->isChecked();
}

void Show(const QWidget &Dialog, const TColorOption &Row, const TOptions &Options)
{
    ControlOf<TColorButton>(Dialog, Row.Name)->SetColorValue(Options.*Row.Member);
}

void Take(const QWidget &Dialog, const TColorOption &Row, TOptions &Options)
{
    Options.*Row.Member = ControlOf<TColorButton>(Dialog, Row.Name)->ColorValue();
}

void Show(const QWidget &Dialog, const TProgramOption &Row, const TOptions &Options)
{
    ControlOf<TFileNameEdit>(Dialog, Row.Name)->SetFileName(Options.*Row.Member);
}

void Take(const QWidget &Dialog, const TProgramOption &Row, TOptions &Options)
{
    Options.*Row.Member = ControlOf<TFileNameEdit>(Dialog, Row.Name)->FileName();
}

void Show(const QWidget &Dialog, const TRangeOption &Row, const TOptions &Options)
{
    // The spin box clamps the value to the range given in Spin. An option outside that range is
    // shown as the nearest limit, and Take then returns that limit instead of the original number.
    ControlOf<QSpinBox>(Dialog, Row.Name)->setValue(Options.*Row.Member);
}

void Take(const QWidget &Dialog, const TRangeOption &Row, TOptions &Options)
{
    Options.*Row.Member = ControlOf<QSpinBox>(Dialog, Row.Name)->value();
}

// The buttons of a group exclude each other: checking the option's button unchecks the rest.
template <typename E>
void Show(const QWidget &Dialog, const TRadioOption<E> &Row, const TOptions &Options)
{
    // Only the matching button is touched, and its group clears the others. A value that belongs
    // to no button leaves the group as it stands.
    for (const TRadioChoice<E> &button : Row.Buttons) {
        if (button.Value == Options.*Row.Member)
            ControlOf<QRadioButton>(Dialog, button.Name)->setChecked(true);
    }
}

// A group with no button checked leaves the option's default.
template <typename E>
void Take(const QWidget &Dialog, const TRadioOption<E> &Row, TOptions &Options)
{
    // Every button asked must exist, since ControlOf throws for a missing one. The first checked
    // button settles the value and ends the search.
    for (const TRadioChoice<E> &button : Row.Buttons) {
        if (ControlOf<QRadioButton>(Dialog, button.Name)->isChecked()) {
            Options.*Row.Member = button.Value;
            return;
        }
    }
}

} // namespace

TSettingsDlg::TSettingsDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SettingsDlg"));
    setWindowTitle(tr("Options"));

    header = new nw::TNetGradient(this);
    header->setObjectName(QStringLiteral("header"));
    header->SetBeginColor(palette().color(QPalette::Dark));
    header->SetEndColor(palette().color(QPalette::Button));

    ParamTree = new QTreeWidget(this);
    ParamTree->setObjectName(QStringLiteral("ParamTree"));
    ParamTree->setHeaderHidden(true);
    ParamTree->setColumnCount(1);
    // Every category stays in sight: the tree is always fully expanded.
    ParamTree->setItemsExpandable(false);
    // With expanding by click and by double click both off, only code can open a branch, which is
    // why BuildTree and showEvent call expandAll.
    ParamTree->setExpandsOnDoubleClick(false);
    ParamTree->setRootIsDecorated(false);
    ParamTree->setIndentation(16);
    ParamTree->setFixedWidth(170);
    // The ampersand makes Alt+C a shortcut, and the buddy set below is what receives the focus, so
    // the key leads to the tree.
    ParamTreeLabel = new QLabel(tr("&Category:"), this);
    ParamTreeLabel->setBuddy(ParamTree);

    SetupPages = new QStackedWidget(this);
    SetupPages->setObjectName(QStringLiteral("SetupPages"));

    auto *pane = new QVBoxLayout;
    pane->setSpacing(0);
    pane->addWidget(header);
    pane->addWidget(SetupPages, 1);

    auto *body = new QGridLayout;
    body->setHorizontalSpacing(10);
    body->setVerticalSpacing(4);
    // The label stands alone in row 0 while the tree and the pane share row 1, so the gradient
    // caption starts level with the top of the tree and not with the label.
    body->addWidget(ParamTreeLabel, 0, 0);
    body->addWidget(ParamTree, 1, 0);
    body->addLayout(pane, 1, 1);
    body->setRowStretch(1, 1);
    body->setColumnStretch(1, 1);

    // The order matters: BuildTree reads FSheets, which BuildPages fills, and UpdateDependents
    // further down uses control pointers that have no value until the pages are built.
    BuildPages();
    BuildTree();

    // Made after the pages, so that Tab goes from the tree through the page shown and only
    // then to the buttons.
    Buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    OKBtn = Buttons->button(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelButton = Buttons->button(QDialogButtonBox::Cancel);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    HelpBtn = Buttons->button(QDialogButtonBox::Help);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &TSettingsDlg::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &TSettingsDlg::reject);
    connect(Buttons, &QDialogButtonBox::helpRequested, this, &TSettingsDlg::ShowHelp);
    // A shortcut on the dialog works in its whole window, so F1 opens the help whichever control
    // has the focus.
    auto *f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TSettingsDlg::ShowHelp);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addSpacing(4);
    layout->addWidget(Buttons);

    // Needed once by hand: toggled is sent only when a box changes. A box that starts unticked and
    // is restored as unticked sends nothing, and its dependent controls would stay enabled.
    UpdateDependents();
    // Connected before the first item is selected, so that this selection already shows the page
    // and sets the caption. The signal also passes the previous item, which the lambda leaves out.
    connect(ParamTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *Node) { ParamTreeChange(Node); });
    ParamTree->setCurrentItem(ParamTree->topLevelItem(0));

    // Comes after the pages, because SetOptions looks up each control by name and throws if one is
    // absent. No period handler can be installed yet, so number fields that change here report to
    // nobody.
    RestoreOptions();
    resize(620, 430);
}

// FSheets holds plain pointers and deletes nothing. The pages are children of SetupPages, which is
// a child of the dialog, so Qt deletes them with it.
TSettingsDlg::~TSettingsDlg() = default;

// --- Pages -----------------------------------------------------------------------------------

QCheckBox *TSettingsDlg::Check(const char *Name, const QString &Caption)
{
    // Made without a parent; the page's layout adopts it later. Each box is connected to
    // UpdateDependents, even one that enables nothing, because that method recomputes everything
    // and can run any number of times.
    auto *box = new QCheckBox(Caption);
    box->setObjectName(QString::fromLatin1(Name));
    connect(box, &QCheckBox::toggled, this, &TSettingsDlg::UpdateDependents);
    return box;
}

TColorButton *TSettingsDlg::ColorBox(const char *Name, const QString &Hint)
{
    auto *box = new TColorButton;
    box->setObjectName(QString::fromLatin1(Name));
    box->setToolTip(Hint);
    // The hint doubles as the accessible name, so a screen reader announces the same text that the
    // tooltip shows.
    box->setAccessibleName(Hint);
    return box;
}

QSpinBox *TSettingsDlg::Spin(const char *Name, int Min, int Max)
{
    auto *spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(Name));
    // The range is set before the signal is connected. If the range forces the starting value up
    // to Min, that change does not reach ChartTimeChange while the pages are still being built.
    spin->setRange(Min, Max);
    spin->setAlignment(Qt::AlignRight);
    connect(spin, &QSpinBox::valueChanged, this, &TSettingsDlg::ChartTimeChange);
    return spin;
}

void TSettingsDlg::AddSheet(QWidget *Page, const QString &Caption, int Tag)
{
    // The stack takes ownership of the page. The list entry keeps the same pointer with its
    // caption and tag, and the position in FSheets is the number by which the tree refers to the
    // page.
    SetupPages->addWidget(Page);
    FSheets.append(TSheet{Page, Caption, Tag});
}

void TSettingsDlg::BuildPages()
{
    // The order of these calls is the order of the categories in the tree. The last argument is
    // the tag from which BuildTree works out the parents, so moving a line can also move a page
    // under another category.
    AddSheet(GeneralSheet(), tr("General"), 0);
    AddSheet(ActiveOpenedSheet(), tr("Active/Opened"), 1);
    AddSheet(UtilizationSheet(), tr("Utilization Charts"), 1);
    AddSheet(NDSBrowserSheet(), tr("NDS Browser"), 1);
    AddSheet(FileManagerSheet(), tr("File Manager"), 0);
    AddSheet(HighlightingSheet(), tr("Highlighting"), 1);
    AddSheet(RemoteSheet(), tr("Remote"), 0);
    AddSheet(ConsoleSheet(), tr("Console"), 1);
    AddSheet(ScanningSheet(), tr("Scanning"), 1);
    AddSheet(FileOperationsSheet(), tr("File Operations"), 1);
}

void TSettingsDlg::BuildTree()
{
    QList<int> tags;
    for (const TSheet &sheet : FSheets)
        tags.append(sheet.Tag);
    // The result is read by the same index as FSheets: entry i is the index of the sheet above
    // sheet i, or a negative number for a top category.
    const QList<int> parents = CategoryParents(tags);
    const QIcon topIcon = ThemeIcon("folder", QStyle::SP_DirIcon, style());
    const QIcon childIcon = ThemeIcon("document-properties", QStyle::SP_FileIcon, style());
    QList<QTreeWidgetItem *> nodes;
    for (qsizetype i = 0; i < FSheets.size(); ++i) {
        // A parent must stand earlier in the list than its children, because nodes holds only the
        // items made so far. For sheet 3, for example, only indexes 0 to 2 can be looked up.
        const int parent = parents.at(i);
        auto *node =
            parent < 0 ? new QTreeWidgetItem(ParamTree) : new QTreeWidgetItem(nodes.at(parent));
        node->setText(0, FSheets.at(i).Caption);
        node->setIcon(0, parent < 0 ? topIcon : childIcon);
        // The item carries its index in FSheets, and ParamTreeChange uses it to find the page.
        // Captions are translated text and are not used as keys.
        node->setData(0, Qt::UserRole, int(i));
        nodes.append(node);
    }
    ParamTree->expandAll();
}

QWidget *TSettingsDlg::GeneralSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    // The controls of this page are kept in local variables only. After construction they are
    // reached by object name, so the name passed here must equal the one in the option table.
    auto *CanonicBox = Check("CanonicBox", tr("Use short object names"));
    CanonicBox->setToolTip(tr("Use canonical names"));
    auto *ShowTips = Check("ShowTips", tr("Show tips on the startup"));
    auto *clActiveStatus = ColorBox("clActiveStatus", tr("Active status color"));
    auto *statusLabel = new QLabel(tr("Active status color "));
    statusLabel->setBuddy(clActiveStatus);
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(statusLabel);
    statusRow->addWidget(clActiveStatus);
    statusRow->addStretch(1);
    layout->addWidget(CanonicBox);
    layout->addWidget(ShowTips);
    layout->addSpacing(6);
    layout->addLayout(statusRow);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::ActiveOpenedSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *ShowUnlicConns =
        Check("ShowUnlicConns", tr("Show unlicensed connections (authenticated)"));
    auto *CB_AllowMultipleNodes =
        Check("CB_AllowMultipleNodes", tr("Allow to expand multiple  nodes"));
    auto *CB_ShowLongFileNames = Check("CB_ShowLongFileNames", tr("Show long file names"));
    auto *ShowNotLogged = Check("ShowNotLogged", tr("Show NOT-LOGGED-IN"));
    auto *ShowAddresses = Check("ShowAddresses", tr("Show station addresses"));
    auto *CB_HighlighCurrentConn =
        Check("CB_HighlighCurrentConn", tr("Highlight current connection"));
    auto *clCurrConn = ColorBox("clCurrConn", tr("Color of the current connection"));
    for (QCheckBox *box : {ShowUnlicConns, CB_AllowMultipleNodes, CB_ShowLongFileNames,
                           ShowNotLogged, ShowAddresses})
        layout->addWidget(box);
    auto *currentRow = new QHBoxLayout;
    currentRow->addWidget(CB_HighlighCurrentConn);
    currentRow->addSpacing(8);
    currentRow->addWidget(clCurrConn);
    currentRow->addStretch(1);
    layout->addLayout(currentRow);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::UtilizationSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);

    // All three number fields of this page come from Spin, so a change in a threshold also runs
    // ChartTimeChange, as a change in the update time does.
    UpdateChartTime = Spin("UpdateChartTime", MinChartTime, MaxChartTime);
    auto *every = new QLabel(tr("Update utilization charts every"));
    every->setBuddy(UpdateChartTime);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(every);
    timeRow->addWidget(UpdateChartTime);
    timeRow->addWidget(new QLabel(tr("seconds")));
    timeRow->addStretch(1);
    layout->addLayout(timeRow);
    layout->addSpacing(6);

    HighlightUtilization =
        Check("HighlightUtilization", tr("Use multiple colors in percentage charts"));
    layout->addWidget(HighlightUtilization);

    speHigh1 = Spin("speHigh1", MinHighValue, MaxHighValue);
    speHigh2 = Spin("speHigh2", MinHighValue, MaxHighValue);
    lHigh1 = new QLabel(tr("For values over:"));
    lHigh1->setObjectName(QStringLiteral("lHigh1"));
    lHigh1->setBuddy(speHigh1);
    lHigh2 = new QLabel(tr("For values over:"));
    lHigh2->setObjectName(QStringLiteral("lHigh2"));
    lHigh2->setBuddy(speHigh2);
    lPercent1 = new QLabel(tr("%"));
    lPercent2 = new QLabel(tr("%"));
    lOther = new QLabel(tr("Other values"));
    lOther->setObjectName(QStringLiteral("lOther"));
    clHigh1 = ColorBox("clHigh1", tr("Color of the first range"));
    clHigh2 = ColorBox("clHigh2", tr("Color of the second range"));
    clOther = ColorBox("clOther", tr("Other values"));
    auto *clChart = ColorBox("clChart", tr("Default chart color"));
    auto *chartLabel = new QLabel(tr("Default chart color"));
    chartLabel->setBuddy(clChart);

    // One grid, so that every colour box of the page stands in one column.
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    // Column 0 is an empty indent. With a spacing of 6 it is 22 - 6 = 16 pixels wide, and the gap
    // after it brings column 1 to 22, the same indent as Indented gives. The spacing is set first
    // because this line reads it back.
    grid->setColumnMinimumWidth(0, Indent - grid->horizontalSpacing());
    grid->addWidget(lHigh1, 0, 1);
    grid->addWidget(speHigh1, 0, 2);
    grid->addWidget(lPercent1, 0, 3);
    grid->addWidget(clHigh1, 0, 4);
    grid->addWidget(lHigh2, 1, 1);
    grid->addWidget(speHigh2, 1, 2);
    grid->addWidget(lPercent2, 1, 3);
    grid->addWidget(clHigh2, 1, 4);
    // The label spans columns 1 to 3, the place of the label, number and percent sign above, so
    // its colour box still lands in column 4.
    grid->addWidget(lOther, 2, 1, 1, 3);
    grid->addWidget(clOther, 2, 4);
    grid->setRowMinimumHeight(3, 10);
    // This row starts in column 0, without the indent, because the default colour does not depend
    // on HighlightUtilization; UpdateDependents leaves it enabled. The empty row 3 above sets it
    // apart.
    grid->addWidget(chartLabel, 4, 0, 1, 4);
    grid->addWidget(clChart, 4, 4);
    grid->setColumnStretch(5, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::NDSBrowserSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *CB_AllowNDSMultiSelect =
        Check("CB_AllowNDSMultiSelect", tr("Allow selections in multiple containers"));
    auto *group = new QGroupBox(tr(" How to present NDS objects: "));
    // Both buttons have the group box as parent, and Qt makes radio buttons with the same parent
    // exclude each other. Show relies on this when it checks just one of them.
    auto *rb_NDSTree = new QRadioButton(tr("As single tree"), group);
    rb_NDSTree->setObjectName(QStringLiteral("rb_NDSTree"));
    auto *rb_NDSExplorer = new QRadioButton(tr("Explore in two windows"), group);
    rb_NDSExplorer->setObjectName(QStringLiteral("rb_NDSExplorer"));
    auto *radios = new QVBoxLayout(group);
    radios->addWidget(rb_NDSTree);
    radios->addWidget(rb_NDSExplorer);
    layout->addWidget(CB_AllowNDSMultiSelect);
    layout->addSpacing(6);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::FileManagerSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *cb_ExplorerMenus =
        Check("cb_ExplorerMenus", tr("Show explorer context menus as default"));
    auto *ShowExeFileIcons = Check("ShowExeFileIcons", tr("Show executable files icons"));
    CB_UseExternalEditor = Check("CB_UseExternalEditor", tr("Use external text editor"));
    ExternalEditor = new TFileNameEdit;
    ExternalEditor->setObjectName(QStringLiteral("ExternalEditor"));
    CB_UseExternalViewer = Check("CB_UseExternalViewer", tr("Use external viewer"));
    ExternalViewer = new TFileNameEdit;
    ExternalViewer->setObjectName(QStringLiteral("ExternalViewer"));
    // The placeholder appears only while a field is empty, so it tells the user what an empty
    // program name means without becoming part of the value.
    for (TFileNameEdit *program : {ExternalEditor, ExternalViewer})
        program->Edit()->setPlaceholderText(tr("The desktop's default application"));
    auto *cb_ShowNSS = Check("cb_ShowNSS", tr("Show NSS_ADMIN volume"));
    auto *cb_RestoreCreatorOnSalvage =
        Check("cb_RestoreCreatorOnSalvage", tr("Restore original creator on salvage"));
    auto *SaveResultsAsUNCCB = Check("SaveResultsAsUNCCB", tr("Save search results as UNC paths"));

    layout->addWidget(cb_ExplorerMenus);
    layout->addWidget(ShowExeFileIcons);
    layout->addWidget(CB_UseExternalEditor);
    layout->addWidget(Indented(ExternalEditor));
    layout->addWidget(CB_UseExternalViewer);
    layout->addWidget(Indented(ExternalViewer));
    layout->addWidget(cb_ShowNSS);
    layout->addWidget(cb_RestoreCreatorOnSalvage);
    layout->addWidget(SaveResultsAsUNCCB);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::HighlightingSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    MarkHidden = Check("MarkHidden", tr("Hidden files"));
    clrHidden = ColorBox("clrHidden", tr("Hidden files"));
    HighlightReadOnly = Check("HighlightReadOnly", tr("Read-only files"));
    clrReadOnly = ColorBox("clrReadOnly", tr("Read-only files"));
    HighlightCompressed = Check("HighlightCompressed", tr("Compressed files"));
    clrCompressed = ColorBox("clrCompressed", tr("Compressed files"));
    HighlightMigrated = Check("HighlightMigrated", tr("Migrated files"));
    clrMigrated = ColorBox("clrMigrated", tr("Migrated files"));

    // A file is either read-only or compressed in the list's colours, never both; unticking
    // one leaves the other as it is.
    connect(HighlightReadOnly, &QCheckBox::toggled, this, [this](bool on) {
        // Only ticking acts on the other box. Ticking read-only while compressed is ticked clears
        // compressed; that sends toggled(false) to the second handler, which does nothing, so the
        // two cannot call each other endlessly. If stored options have both set, the one
        // SetOptions shows last stays ticked.
        if (on)
            HighlightCompressed->setChecked(false);
    });
    connect(HighlightCompressed, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            HighlightReadOnly->setChecked(false);
    });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    const std::pair<QCheckBox *, TColorButton *> rows[] = {{MarkHidden, clrHidden},
                                                           {HighlightReadOnly, clrReadOnly},
                                                           {HighlightCompressed, clrCompressed},
                                                           {HighlightMigrated, clrMigrated}};
    int row = 0;
    for (const auto &[box, color] : rows) {
        grid->addWidget(box, row, 0);
        grid->addWidget(color, row, 1);
        ++row;
    }
    // An empty third column takes the spare width, which keeps the colour buttons close to their
    // check boxes.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::RemoteSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *note = new QLabel(
        tr("Some work can be done on the server itself, by the agent modules loaded there, "
           "instead of through the workstation's client. Such remote procedures are much "
           "faster and cause far less network traffic, but they put more load on the server. "
           "Choose on the pages below which work is done remotely."));
    note->setObjectName(QStringLiteral("RemoteNote"));
    // Without wrapping, the label would ask for the width of the whole text on one line and force
    // the dialog to be that wide.
    note->setWordWrap(true);
    auto *RP_LocalDisk = Check("RP_LocalDisk", tr("Enable access to server local files"));
    layout->addWidget(note);
    layout->addSpacing(10);
    layout->addWidget(RP_LocalDisk);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::ConsoleSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *group = new QGroupBox(tr("Select remote console program:"));
    // As on the NDS page, the shared parent makes these buttons exclusive, so a further choice
    // must also be created with the group as its parent.
    auto *rb_PELTO = new QRadioButton(tr("Pelto"), group);
    rb_PELTO->setObjectName(QStringLiteral("rb_PELTO"));
    auto *rb_RCONSOLE = new QRadioButton(tr("RCONSOLE.EXE (DOS)"), group);
    rb_RCONSOLE->setObjectName(QStringLiteral("rb_RCONSOLE"));
    auto *rb_RCONJ = new QRadioButton(tr("RCONJ.EXE (JAVA)"), group);
    rb_RCONJ->setObjectName(QStringLiteral("rb_RCONJ"));
    auto *radios = new QVBoxLayout(group);
    radios->addWidget(rb_PELTO);
    radios->addWidget(rb_RCONSOLE);
    radios->addWidget(rb_RCONJ);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::ScanningSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *RP_ScanOpen = Check("RP_ScanOpen", tr("Scanning open files"));
    auto *RP_ScanActive = Check("RP_ScanActive", tr("Scanning connections"));
    auto *RP_DirStats = Check("RP_DirStats", tr("File directory statistics"));
    auto *RP_DirScan = Check("RP_DirScan", tr("File directory contents"));
    for (QCheckBox *box : {RP_ScanOpen, RP_ScanActive, RP_DirStats, RP_DirScan})
        layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

QWidget *TSettingsDlg::FileOperationsSheet()
{
    auto *page = new QWidget;
    auto *layout = PageLayout(page);
    auto *RP_SearchFiles = Check("RP_SearchFiles", tr("File searching"));
    auto *RP_PurgeFiles = Check("RP_PurgeFiles", tr("Purging deleted files"));
    auto *RP_DeleteFiles = Check("RP_DeleteFiles", tr("Deleting files"));
    auto *RP_SetProperties = Check("RP_SetProperties", tr("Setting file properties"));
    for (QCheckBox *box : {RP_SearchFiles, RP_PurgeFiles, RP_DeleteFiles, RP_SetProperties})
        layout->addWidget(box);
    layout->addStretch(1);
    return page;
}

// --- Options and the controls ----------------------------------------------------------------

TOptions TSettingsDlg::Options() const
{
    // Starts from the defaults of TOptions. A field without a table row, or a radio group with
    // nothing checked, keeps its default in the result.
    TOptions options;
    // The type held in each row selects the matching Take when the code is compiled. A new kind of
    // option therefore needs both a Show and a Take, or the two visits do not compile.
    for (const TOptionRow &row : OptionTable())
        std::visit([&](const auto &option) { Take(*this, option, options); }, row);
    return options;
}

void TSettingsDlg::SetOptions(const TOptions &Options)
{
    // Controls whose value really changes send their signals during this loop, so dependent
    // controls follow and an installed period handler may be called several times. After a change
    // of the chart time, the calls carry the new value.
    for (const TOptionRow &row : OptionTable())
        std::visit([&](const auto &option) { Show(*this, option, Options); }, row);
}

void TSettingsDlg::RestoreOptions()
{
    SetOptions(TOptions::Load());
}

void TSettingsDlg::SetUtilizationPeriodHandler(std::function<void(int)> Handler)
{
    // Installing does not call the handler; it first hears of the period at the next change. An
    // empty function switches the reports off again.
    FUtilizationPeriod = std::move(Handler);
}

// --- Behaviour -------------------------------------------------------------------------------

void TSettingsDlg::accept()
{
    // Saved before the base class closes the dialog, so that code reacting to the accepted signal,
    // or continuing after exec, already finds the new options in the store.
    Options().Save();
    QDialog::accept();
}

// An edited chart time has already gone to the period handler while the user was typing. Restoring
// changes the field back, which sends the stored period to the handler and so undoes the edit
// there too.
void TSettingsDlg::reject()
{
    // Whatever way the dialog is left without OK, the controls show the stored options again,
    // so that what they hold never drifts from what the library was given.
    RestoreOptions();
    QDialog::reject();
}

void TSettingsDlg::showEvent(QShowEvent *event)
{
    // A window manager's own show (after a minimise) is not a new opening of the dialog.
    if (!event->spontaneous()) {
        // Values put in with SetOptions before the dialog is shown do not survive this call: a new
        // opening begins with the stored options.
        RestoreOptions();
        ParamTree->expandAll();
        ParamTree->setCurrentItem(ParamTree->topLevelItem(0));
        // Called directly because setCurrentItem sends no signal when the first item is already
        // current, as it is after construction. When the signal was sent, the second call only
        // repeats the same settings.
        ParamTreeChange(ParamTree->currentItem());
    }
    QDialog::showEvent(event);
}

void TSettingsDlg::ParamTreeChange(QTreeWidgetItem *Node)
{
    // The tree can report that no item is current. There is then no index to read, so the pages
    // are hidden and the caption is emptied until an item is chosen.
    if (!Node) {
        SetupPages->hide();
        header->SetCaption(QString());
        return;
    }
    const int sheet = Node->data(0, Qt::UserRole).toInt();
    SetupPages->setCurrentWidget(FSheets.at(sheet).Page);
    // Undoes the hide of the branch above, since choosing a page does not make a hidden stack
    // visible again.
    SetupPages->show();
    header->SetCaption(Node->text(0));
    header->update();
}

void TSettingsDlg::UpdateDependents()
{
    // The whole state is computed anew whichever box changed. Disabling a control does not clear
    // it: an unticked option keeps its colour or program name, and Take still reads it and OK
    // saves it.
    clrHidden->setEnabled(MarkHidden->isChecked());
    clrReadOnly->setEnabled(HighlightReadOnly->isChecked());
    clrCompressed->setEnabled(HighlightCompressed->isChecked());
    clrMigrated->setEnabled(HighlightMigrated->isChecked());
    ExternalEditor->setEnabled(CB_UseExternalEditor->isChecked());
    ExternalViewer->setEnabled(CB_UseExternalViewer->isChecked());
    const bool ranges = HighlightUtilization->isChecked();
    // The list type is written out because the controls are of different classes, and a plain
    // braced list of them would have no common type to deduce.
    for (QWidget *control :
         std::initializer_list<QWidget *>{clHigh1, clHigh2, clOther, lHigh1, lHigh2, lOther,
                                          speHigh1, speHigh2, lPercent1, lPercent2})
        control->setEnabled(ranges);
}

void TSettingsDlg::ChartTimeChange()
{
    // Calling an empty std::function throws, and the fields can change before a handler is
    // installed, for instance when the constructor restores the options. A threshold change
    // reports the period of the unchanged chart time again.
    if (FUtilizationPeriod)
        FUtilizationPeriod(UtilizationPeriod(UpdateChartTime->value()));
}

// Serves both the Help button and F1. Neither ends the dialog, so edits in the controls stay as
// they are while the help is open.
void TSettingsDlg::ShowHelp()
{
    platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
}

} // namespace console

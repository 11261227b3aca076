/*
 * Shows one entry's trustees and inherited rights mask, and writes changes to the server at once,
 * with no apply step. Show stores the entry in FPath and FIsFile, and Reload turns that into rows
 * in FList and a mask in FMask. FEnabled and FPath gate both reading and editing, so an entry must
 * be set before either does anything. The connection is asked for through CurrentRef at each
 * operation instead of being stored. Hiding the sheet empties the view but keeps the entry, so a
 * later Reload can fill it again.
 */
#include "filemgr/uTrusteesForm.h"

#include "nw/NWRightsModel.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/widgets/ExLabel.h"
#include "nw/widgets/NWRightsList.h"
#include "nw/widgets/ObjectImages.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtCore/QTimer>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

namespace filemgr {

namespace {

const QString Section = QStringLiteral("Disk Manager\\Trustees");

QIcon DirPicture()
{
    return QIcon::fromTheme(QStringLiteral("folder"));
}

QIcon FilePicture()
{
    return QIcon::fromTheme(QStringLiteral("text-x-generic"));
}

QToolButton *BarButton(const QString &Name, const QString &Hint, const QString &Icon,
                       QWidget *Parent)
{
    auto *button = new QToolButton(Parent);
    button->setObjectName(Name);
    button->setToolTip(Hint);
    button->setIcon(QIcon::fromTheme(Icon));
    button->setAutoRaise(true);
    return button;
}

} // namespace

// Members are initialized in the order the class declares them, and FPathPanel, FButtonBar and
// FMaskPanel serve as parents to members that follow. Moving a child above its panel in the class
// would pass an uninitialized pointer.
TTrusteesForm::TTrusteesForm(TConnRefSource CurrentConnRef, QWidget *Parent)
    : QWidget(Parent), FCurrentConnRef(std::move(CurrentConnRef)), FPathPanel(new QWidget(this)),
      FDirFileInd(new QLabel(FPathPanel)), FPathLabel(new nw::TExLabel(FPathPanel)),
      FButtonBar(new QWidget(this)),
      FAddBtn(BarButton(QStringLiteral("Btn_AddTrustee"), tr("Add trustee"),
                        QStringLiteral("list-add-user"), FButtonBar)),
      FDelBtn(BarButton(QStringLiteral("Btn_DelTrustee"), tr("Delete trustee"),
                        QStringLiteral("list-remove-user"), FButtonBar)),
      FInheritedBtn(BarButton(QStringLiteral("sbt_Inherited"), tr("Show inherited rights"),
                              QStringLiteral("go-parent-folder"), FButtonBar)),
      FHeader(new QHeaderView(Qt::Horizontal, this)), FList(new nw::TNWRightsList(this)),
      FMaskPanel(new QWidget(this)), FLblMask(new QLabel(tr("Inheritance mask:"), FMaskPanel)),
      FMask(new nw::TNWRightsButtons(FMaskPanel)), FAddAction(new QAction(tr("&Add"), this)),
      FDeleteAction(new QAction(tr("&Delete"), this)), FReloadTimer(new QTimer(this))
{
    FReloadTimer->setSingleShot(true);
    FReloadTimer->setInterval(0);
    connect(FReloadTimer, &QTimer::timeout, this, [this] { Reload(); });
    setObjectName(QStringLiteral("TrusteesForm"));
    FList->setObjectName(QStringLiteral("RightsList"));
    // The model gets a function, not a value, so it follows the page when its current connection
    // changes.
    FList->Model().SetConnRefSource([this] { return CurrentRef(); });
    // The list is indexed by image kind: object pictures fill the places below PathImageParent,
    // and the two path pictures go in at their own indexes. A kind numbered above PathImageEdited
    // would need a longer list.
    QList<QIcon> images(nw::PathImageEdited + 1);
    for (int kind = 0; kind < nw::PathImageParent; ++kind)
        images[kind] = nw::ObjectImage(kind);
    images[nw::PathImageParent] = DirPicture();
    images[nw::PathImageEdited] = QIcon::fromTheme(QStringLiteral("folder-open"), DirPicture());
    FList->SetImages(images);

    // The path of the entry, cut in the middle when it does not fit.
    FPathPanel->setObjectName(QStringLiteral("PathPanel"));
    FDirFileInd->setObjectName(QStringLiteral("DirFileInd"));
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    FDirFileInd->setFixedSize(icon, icon);
    FPathLabel->setObjectName(QStringLiteral("PathLabel"));
    FPathLabel->SetPathEllipsis(true);
    // An explicit minimum overrides the one the label derives from its text. Without it a long
    // path could hold the sheet wide instead of being cut.
    FPathLabel->setMinimumWidth(1);
    auto *pathRow = new QHBoxLayout(FPathPanel);
    pathRow->setContentsMargins(4, 2, 4, 2);
    pathRow->addWidget(FDirFileInd);
    pathRow->addWidget(FPathLabel, 1);

    // From here the button mirrors its action, so icon, tooltip and enabled state are set on the
    // action and reach the button, the popup menu and the shortcut together.
    FAddBtn->setDefaultAction(FAddAction);
    FAddBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FAddAction->setIcon(QIcon::fromTheme(QStringLiteral("list-add-user")));
    FAddAction->setToolTip(tr("Add trustee"));
    FDelBtn->setDefaultAction(FDeleteAction);
    FDelBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FDeleteAction->setIcon(QIcon::fromTheme(QStringLiteral("list-remove-user")));
    FDeleteAction->setToolTip(tr("Delete trustee"));
    FDeleteAction->setEnabled(false);
    FInheritedBtn->setCheckable(true);
    FInheritedBtn->setText(tr("Inherited"));
    FInheritedBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *bar = new QHBoxLayout(FButtonBar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(FAddBtn);
    bar->addWidget(FDelBtn);
    bar->addSpacing(8);
    bar->addWidget(FInheritedBtn);
    bar->addStretch();

    // The header only names the columns: the list draws its own rows, and takes the width of
    // the first section as its name column.
    auto *columns = new QStandardItemModel(0, 2, FHeader);
    columns->setHorizontalHeaderLabels({tr("Object"), tr("Rights")});
    FHeader->setModel(columns);
    FHeader->setObjectName(QStringLiteral("RHeader"));
    FHeader->setSectionsClickable(false);
    FHeader->setStretchLastSection(true);
    FHeader->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FHeader->resizeSection(0, 200);
    FHeader->resizeSection(1, 1000);
    // An empty header view asks for far more height than its one line of captions.
    FHeader->setFixedHeight(FHeader->fontMetrics().height() +
                            2 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 2);
    // Section 0 alone sets the list's name column; the last section just stretches over what is
    // left.
    connect(FHeader, &QHeaderView::sectionResized, this, [this](int Section, int, int Size) {
        if (Section == 0)
            FList->SetColumnWidth(Size);
    });

    // The keys of the popup menu work in the list itself.
    FAddAction->setShortcut(QKeySequence(Qt::Key_Insert));
    FDeleteAction->setShortcut(QKeySequence(Qt::Key_Delete));
    for (QAction *action : {FAddAction, FDeleteAction}) {
        // The shortcut needs the focus in a widget holding the action or in one of its children,
        // so Delete pressed in another pane does not remove trustees.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        FList->addAction(action);
    }
    // The popup menu is made of the actions just added to the list, in that order.
    FList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FAddAction, &QAction::triggered, this, [this] { AddTrustees(); });
    connect(FDeleteAction, &QAction::triggered, this, [this] { DeleteTrustees(); });
    connect(FInheritedBtn, &QToolButton::toggled, this, [this] { Reload(); });
    connect(FList, &QAbstractItemView::clicked, this, [this] { UpdateButtons(); });
    // Resetting a model clears the selection without a selectionChanged signal, so the model's own
    // signals are needed as well to keep the delete action right.
    connect(&FList->Model(), &QAbstractItemModel::modelReset, this, [this] { UpdateButtons(); });
    connect(&FList->Model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateButtons(); });
    connect(&FList->Model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateButtons(); });
    connect(FList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });

    FMaskPanel->setObjectName(QStringLiteral("MaskPanel"));
    FMask->setObjectName(QStringLiteral("InheritedMask"));
    FMask->setToolTip(tr("Inherited rights filter"));
    FLblMask->setObjectName(QStringLiteral("LblMask"));
    FLblMask->setBuddy(FMask);
    // A click has already changed the strip, so its rights are the new mask. The two menu actions
    // below pass theirs directly, and WriteMask brings the strip into line.
    connect(FMask, &nw::TNWRightsButtons::Click, this, [this] { WriteMask(FMask->Rights()); });
    auto *setAll = new QAction(tr("Set all"), FMask);
    auto *clearAll = new QAction(tr("Clear all"), FMask);
    connect(setAll, &QAction::triggered, this, [this] { WriteMask(AllRights); });
    connect(clearAll, &QAction::triggered, this, [this] { WriteMask(0); });
    FMask->addAction(setAll);
    FMask->addAction(clearAll);
    FMask->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *maskRow = new QHBoxLayout(FMaskPanel);
    maskRow->setContentsMargins(4, 2, 4, 2);
    maskRow->addWidget(FLblMask);
    maskRow->addWidget(FMask);
    maskRow->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->addWidget(FPathPanel, 1);
    top->addWidget(FButtonBar);
    layout->addLayout(top);
    layout->addWidget(FHeader);
    layout->addWidget(FList, 1);
    layout->addWidget(FMaskPanel);
    setTabOrder(FList, FMask);

    const platform::FormState state(Section);
    FHeader->resizeSection(0, state.readInteger(QStringLiteral("RHeader.Section0"), 200));
    FHeader->resizeSection(1, state.readInteger(QStringLiteral("RHeader.Section1"), 1000));
    // With signals blocked, restoring the button does not run the toggled handler as a user's
    // click would.
    FInheritedBtn->blockSignals(true);
    FInheritedBtn->setChecked(state.readBool(QStringLiteral("sbt_Inherited.Down")));
    FInheritedBtn->blockSignals(false);
    // A stored width equal to the present one, such as 200, emits no sectionResized, so the list
    // is given its width explicitly.
    FList->SetColumnWidth(FHeader->sectionSize(0));
    // FEnabled starts as true, so this first call gets past the equality test in EnablePanel and
    // really switches the controls off. It touches nearly every widget and must stay after their
    // creation.
    ClearPanel();
}

// The child widgets are still alive here, since the QWidget base deletes them after this body has
// run.
TTrusteesForm::~TTrusteesForm()
{
    platform::FormState state(Section);
    state.writeInteger(QStringLiteral("RHeader.Section0"), FHeader->sectionSize(0));
    state.writeInteger(QStringLiteral("RHeader.Section1"), FHeader->sectionSize(1));
    state.writeBool(QStringLiteral("sbt_Inherited.Down"), FInheritedBtn->isChecked());
}

bool TTrusteesForm::ShowInherited() const
{
    return FInheritedBtn->isChecked();
}

void TTrusteesForm::SetShowInherited(bool On)
{
    // A changed state emits toggled, which reloads the sheet; setting the state it already has
    // reads nothing.
    FInheritedBtn->setChecked(On);
}

void TTrusteesForm::ShowDir(const QByteArray &Path, bool Reload)
{
    Show(Path, false, Reload);
}

void TTrusteesForm::ShowFile(const QByteArray &Path, bool Reload)
{
    Show(Path, true, Reload);
}

// The Reload parameter hides the method of that name, hence the explicit this. When it is false
// the entry is stored but the view stays as it was until Reload or ReloadSoon runs.
void TTrusteesForm::Show(const QByteArray &Path, bool IsFile, bool Reload)
{
    EnablePanel(true);
    FIsFile = IsFile;
    FPath = Path;
    if (Reload)
        this->Reload();
}

void TTrusteesForm::ReloadSoon()
{
    // Starting a running timer restarts it, so several calls within one event still end in a
    // single timeout.
    FReloadTimer->start();
}

void TTrusteesForm::Reload()
{
    // This read takes the place of a pending one, even if a test below then turns it down.
    FReloadTimer->stop();
    if (!FEnabled || !isVisible() || FPath.isEmpty())
        return;
    // With no check set the entry counts as present. A refusal leaves the view untouched.
    if (FAccessCheck && !FAccessCheck(FPath, FIsFile))
        return;
    const QString shown = nw::OemToAnsiStr(FPath);
    // The label's text serves as the record of what is on view, so reading the same path again
    // skips the label and picture.
    if (FPathLabel->text() != shown) {
        FPathLabel->setText(shown);
        const int size = FDirFileInd->width();
        FDirFileInd->setPixmap((FIsFile ? FilePicture() : DirPicture())
                                   .pixmap(QSize(size, size), devicePixelRatioF()));
    }
    try {
        FList->LoadPath(FPath, true, ShowInherited());
    } catch (const std::exception &e) {
        // The rows read before the failure stay.
        nw::DisplayException(e);
    }
    // The mask calls get the path without its closing backslash: "SYS:PUBLIC\" is passed as
    // "SYS:PUBLIC". FPath keeps it, and LoadPath above takes the path uncut. This part also runs
    // after a failed LoadPath, so the mask is read even when the rows are incomplete.
    QByteArray entry = FPath;
    if (entry.endsWith('\\'))
        entry.chop(1);
    FMask->SetRights(nw::GetInheritedRightsMask(CurrentRef(), entry, FIsFile));
    UpdateButtons();
}

void TTrusteesForm::ClearPanel()
{
    // A reload still waiting from ReloadSoon belongs to the entry being dropped.
    FReloadTimer->stop();
    FList->Clear();
    FPath.clear();
    FPathLabel->clear();
    FDirFileInd->clear();
    EnablePanel(false);
    // EnablePanel returns early when the panel is already off, so the buttons are brought up to
    // date here as well.
    UpdateButtons();
}

void TTrusteesForm::EnablePanel(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    // A braced list in a range for needs one element type, hence the casts. The delete action is
    // missing on purpose: it also depends on rows and selection, so UpdateButtons decides it.
    for (QWidget *control : {FButtonBar, FMaskPanel, static_cast<QWidget *>(FAddBtn),
                             static_cast<QWidget *>(FLblMask), static_cast<QWidget *>(FList)})
        control->setEnabled(Value);
    FAddAction->setEnabled(Value);
    FDirFileInd->setVisible(Value);
    // ClearPanel does not reset the strip, so hiding it keeps the last entry's mask out of sight.
    FMask->setVisible(Value);
    UpdateButtons();
}

void TTrusteesForm::UpdateButtons()
{
    const bool rows = FList->Model().Count() > 0;
    // A current row is enough to enable the action, while DeleteTrustees counts SelectedRows
    // itself and returns on 0.
    const bool selected =
        FList->selectionModel()->hasSelection() || FList->currentIndex().isValid();
    FDeleteAction->setEnabled(FEnabled && rows && selected);
}

void TTrusteesForm::AddTrustees()
{
    if (!FEnabled || FPath.isEmpty())
        return;
    // Taken once, before the picker opens, so the names picked and the ids looked up belong to the
    // same connection even if the page's current one changes meanwhile.
    const nwc::ConnRef ref = CurrentRef();
    QList<QByteArray> names;
    std::uint16_t rights = 0;
    if (FPicker && FPicker(FPathLabel->text(), ref, names, rights)) {
        // Each name stands by itself. With three names and the second unknown, the first and third
        // are still assigned and one message appears.
        for (const QByteArray &name : std::as_const(names)) {
            const std::int32_t id = nw::GetObjectIDByRef(ref, name);
            if (id == -1) {
                platform::showMessage(platform::MessageKind::Error,
                                      tr("Invalid identifier\r%1").arg(nw::OemToAnsiStr(name)),
                                      platform::MessageButtons::Cancel);
                continue;
            }
            try {
                nw::SetTrusteeRights(ref, FPath, nwc::ObjectId(id), rights);
            } catch (const nw::TNWException &e) {
                nw::DisplayException(e);
            }
        }
    }
    Reload();
    UpdateButtons();
}

void TTrusteesForm::DeleteTrustees()
{
    if (!FEnabled || FList->Model().Count() == 0)
        return;
    const int selected = int(FList->SelectedRows().size());
    if (selected == 0)
        return;
    // A single row is deleted without a question.
    if (selected > 1 &&
        platform::showMessage(platform::MessageKind::Confirmation,
                              tr("Do you want remove trustees for selected objects?"),
                              platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
        return;
    try {
        FList->DeleteSelected();
    } catch (const std::exception &e) {
        nw::DisplayException(e);
        // How far the deletion got is not known here, so the rows are read from the server again.
        // After a success the list is left as DeleteSelected made it.
        Reload();
    }
    UpdateButtons();
}

void TTrusteesForm::WriteMask(std::uint16_t Mask)
{
    if (!FEnabled || FPath.isEmpty())
        return;
    QByteArray entry = FPath;
    if (entry.endsWith('\\'))
        entry.chop(1);
    // Set before writing, because "Set all" and "Clear all" arrive with the strip still showing
    // the old mask.
    FMask->SetRights(Mask);
    try {
        nw::SetInheritedRightsMask(CurrentRef(), entry, FIsFile, Mask);
    } catch (const std::exception &e) {
        // What the server holds is what the strip shows.
        FMask->SetRights(nw::GetInheritedRightsMask(CurrentRef(), entry, FIsFile));
        nw::DisplayException(e);
    }
}

// Showing does not read anything by itself: whoever shows the sheet must call Reload or ReloadSoon
// afterwards, as a Reload made while it was hidden returned without reading.
void TTrusteesForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    UpdateButtons();
}

void TTrusteesForm::hideEvent(QHideEvent *Event)
{
    // FPath and FEnabled stay, so the same entry can be reloaded later. A timer still running does
    // no harm to the emptied list, because Reload returns while the sheet is not visible.
    QWidget::hideEvent(Event);
    FList->Clear();
    // The label goes too, so that the next Reload shows the path and its picture again.
    FPathLabel->clear();
    UpdateButtons();
}

} // namespace filemgr

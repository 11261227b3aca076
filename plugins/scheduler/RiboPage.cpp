#include "plugins/scheduler/RiboPage.h"

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/ncpe.h"
#include "nw/rpRequester.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "plugins/scheduler/RiboSchedule.h"
#include "plugins/scheduler/uEventDlg.h"
#include "plugins/toolpage/FileViewForm.h"

#include <QtCore/QDateTime>
#include <QtGui/QAction>
#include <QtGui/QHelpEvent>
#include <QtGui/QIcon>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <cstring>
#include <limits>

namespace ribo {

namespace {

using nwc::ribo::EventRecord;
using toolpage::PluginConstants;
using toolpage::TPluginKind;

// Where the list keeps the widths and order of its columns (HKEY_CURRENT_USER).
const QString ColumnsKey = QStringLiteral("Software\\Orvek\\Vakstrel\\Scheduler");
const QString ColumnsValue = QStringLiteral("Columns");

// The agent's requests.
constexpr char RequestReloadCode = 1;
constexpr char RequestStampCode = 2;
constexpr std::uint16_t AgentReplySize = 4;

enum TColumn { ColName, ColScheduled, ColNextRun, ColLastRun, ColStatus, ColumnCount };

// The event a row stands for, kept with the row so that sorting never mixes them up.
constexpr int EventIndexRole = Qt::UserRole;
// What a column sorts by, when that is not its text (dates in time order).
constexpr int SortKeyRole = Qt::UserRole + 1;

class TEventItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &Other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, SortKeyRole);
        const QVariant theirs = Other.data(column, SortKeyRole);
        if (mine.isValid() && theirs.isValid() && mine != theirs)
            return mine.toLongLong() < theirs.toLongLong();
        const int byText = QString::localeAwareCompare(text(column), Other.text(column));
        if (byText != 0)
            return byText < 0;
        return data(0, EventIndexRole).toInt() < Other.data(0, EventIndexRole).toInt();
    }
};

// A cell whose text its column cuts shows the whole text on hovering; a cell with a tip of its
// own shows that.
class TCutTextDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool helpEvent(QHelpEvent *Event, QAbstractItemView *View, const QStyleOptionViewItem &Option,
                   const QModelIndex &Index) override
    {
        if (!Event || Event->type() != QEvent::ToolTip || Index.data(Qt::ToolTipRole).isValid())
            return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
        QStyleOptionViewItem option = Option;
        initStyleOption(&option, Index);
        const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        const QRect room =
            style->subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget);
        // The text stands inside the item's margins, as the style draws it.
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
        if (!option.text.isEmpty() &&
            option.fontMetrics.horizontalAdvance(option.text) > room.width() - 2 * margin) {
            QToolTip::showText(Event->globalPos(), option.text, View, option.rect);
            return true;
        }
        QToolTip::hideText();
        return true;
    }
};

QIcon ThemeIcon(const char *Name, QStyle::StandardPixmap Fallback)
{
    const QIcon icon = QIcon::fromTheme(QString::fromLatin1(Name));
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    return QApplication::style()->standardIcon(Fallback);
}

// The run times sort in time order; a missing or impossible one before all others.
QVariant RunSortKey(const nwc::ribo::DateTime8 &Value)
{
    const auto when = nwc::ribo::fromDateTime8(Value);
    return qlonglong(when ? when->toSecsSinceEpoch() : std::numeric_limits<qint64>::min());
}

// The parts of an event its owner chose; the agent keeps the rest (the run times, the status,
// the mark of a record it has not scheduled yet) up to date on its own.
QByteArray ChosenPart(const EventRecord &Record)
{
    QByteArray bytes = Record.toBytes();
    const auto clear = [&bytes](qsizetype Offset, qsizetype Size) {
        std::memset(bytes.data() + Offset, 0, std::size_t(Size));
    };
    clear(nwc::ribo::NextRunOffset, 8);
    clear(nwc::ribo::LastRunOffset, 8);
    clear(nwc::ribo::NewRecordMarkOffset, 4);
    clear(nwc::ribo::StatusOffset, 1);
    return bytes;
}

} // namespace

// Counts the page's modal dialogs and boxes; the outermost one, on closing, catches up with a
// reload that a timed refresh held back meanwhile.
class TRiboPage::TModalScope
{
public:
    explicit TModalScope(TRiboPage &Page) : FPage(Page) { ++FPage.FModalDepth; }
    ~TModalScope()
    {
        if (--FPage.FModalDepth == 0 && FPage.FReloadHeld)
            FPage.CatchUp();
    }
    TModalScope(const TModalScope &) = delete;
    TModalScope &operator=(const TModalScope &) = delete;

private:
    TRiboPage &FPage;
};

TRiboPage::TRiboPage(QWidget *Parent) : toolpage::TToolPage(TPluginKind::Ribo, Parent)
{
    const auto command = [this](const QString &Text, const QString &Hint, const char *Name,
                                const QIcon &Icon) {
        auto *action = new QAction(Icon, Text, this);
        action->setObjectName(QString::fromLatin1(Name));
        action->setToolTip(Hint);
        action->setStatusTip(Hint);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(action);
        return action;
    };
    ALoad = command(tr("Load"), tr("Load RIBO.NLM"), "ALoad",
                    ThemeIcon("media-playback-start", QStyle::SP_MediaPlay));
    AUnload = command(tr("Unload"), tr("Unload RIBO.NLM"), "AUnload",
                      ThemeIcon("media-playback-stop", QStyle::SP_MediaStop));
    AAddEvent = command(tr("New"), tr("Create new event"), "AAddEvent",
                        ThemeIcon("list-add", QStyle::SP_FileIcon));
    AAddEvent->setShortcut(Qt::Key_Insert);
    ADelEvent = command(tr("Remove"), tr("Remove existing event"), "ADelEvent",
                        ThemeIcon("edit-delete", QStyle::SP_TrashIcon));
    ADelEvent->setShortcut(Qt::Key_Delete);
    AProperties = command(tr("Properties"), tr("Reschedule event"), "AProperties",
                          ThemeIcon("document-properties", QStyle::SP_FileDialogDetailedView));
    AProperties->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    ALog = command(tr("View log"), tr("View scheduler log"), "ALog",
                   ThemeIcon("document-preview", QStyle::SP_FileDialogContentsView));
    ALog->setShortcut(Qt::Key_F3);
    AAbout = command(tr("About"), tr("Information about scheduler"), "AAbout",
                     ThemeIcon("help-about", QStyle::SP_MessageBoxInformation));
    ADelEvent->setEnabled(false);
    AProperties->setEnabled(false);
    ALoad->setEnabled(false);
    AUnload->setEnabled(false);

    FToolBar = new QToolBar(CtrlSheet);
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    FToolBar->setFloatable(false);
    FToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    FToolBar->setIconSize(QSize(16, 16));
    FToolBar->addAction(ALoad);
    FToolBar->addAction(AUnload);
    FToolBar->addSeparator();
    FToolBar->addAction(AAddEvent);
    FToolBar->addAction(ADelEvent);
    FToolBar->addAction(ALog);
    FToolBar->addSeparator();
    FToolBar->addAction(AAbout);

    FEventsList = new QTreeWidget(CtrlSheet);
    FEventsList->setObjectName(QStringLiteral("EventsList"));
    FEventsList->setRootIsDecorated(false);
    FEventsList->setUniformRowHeights(true);
    FEventsList->setAllColumnsShowFocus(true);
    FEventsList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FEventsList->setSelectionMode(QAbstractItemView::SingleSelection);
    FEventsList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FEventsList->setColumnCount(ColumnCount);
    FEventsList->setHeaderLabels(
        {tr("Name"), tr("Scheduled"), tr("Next Run Time"), tr("Last Run Time"), tr("Status")});
    QHeaderView *header = FEventsList->header();
    header->setStretchLastSection(false);
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    const int widths[ColumnCount] = {150, 150, 130, 130, 100};
    for (int column = 0; column < ColumnCount; ++column)
        FEventsList->setColumnWidth(column, widths[column]);
    const QByteArray columns =
        platform::RegKey(platform::Hive::CurrentUser, ColumnsKey).readBinary(ColumnsValue);
    if (!columns.isEmpty())
        header->restoreState(columns);
    // Sorting is the page's own (header clicks), never Qt's automatic re-sorting.
    FEventsList->setSortingEnabled(false);
    header->setSortIndicatorShown(FSortColumn >= 0);
    connect(header, &QHeaderView::sectionClicked, this, [this](int Column) { SortBy(Column); });

    FEventsList->setItemDelegate(new TCutTextDelegate(FEventsList));

    // What stands between the page and its event file, while it does.
    FFileNoteBar = new QWidget(CtrlSheet);
    FFileNoteBar->setObjectName(QStringLiteral("FileNote"));
    {
        auto *bar = new QHBoxLayout(FFileNoteBar);
        bar->setContentsMargins(6, 4, 6, 4);
        bar->setSpacing(6);
        auto *icon = new QLabel(FFileNoteBar);
        const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
        icon->setPixmap(
            ThemeIcon("dialog-warning", QStyle::SP_MessageBoxWarning).pixmap(size, size));
        icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        FFileNote = new QLabel(FFileNoteBar);
        FFileNote->setWordWrap(true);
        FFileNote->setTextFormat(Qt::PlainText);
        bar->addWidget(icon);
        bar->addWidget(FFileNote, 1);
    }
    FFileNoteBar->hide();

    FEventsList->setContextMenuPolicy(Qt::ActionsContextMenu);
    FEventsList->addAction(AAddEvent);
    FEventsList->addAction(ADelEvent);
    FEventsList->addAction(AProperties);
    connect(FEventsList, &QTreeWidget::itemSelectionChanged, this, [this] {
        const bool any = !FEventsList->selectedItems().isEmpty();
        ADelEvent->setEnabled(any);
        AProperties->setEnabled(any);
    });
    connect(FEventsList, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *, int) { AProperties->trigger(); });

    connect(ALoad, &QAction::triggered, this, [this] { RunCommand([this] { LoadAgent(); }); });
    connect(AUnload, &QAction::triggered, this, [this] { RunCommand([this] { UnloadAgent(); }); });
    connect(AAddEvent, &QAction::triggered, this, [this] { AddEventExecute(); });
    connect(ADelEvent, &QAction::triggered, this, [this] { DelEventExecute(); });
    connect(AProperties, &QAction::triggered, this, [this] { APropertiesExecute(); });
    connect(ALog, &QAction::triggered, this, [this] { ALogExecute(); });
    connect(AAbout, &QAction::triggered, this, [this] {
        RunCommand([this] {
            TModalScope modal(*this);
            ShowAbout();
        });
    });

    auto *layout = qobject_cast<QVBoxLayout *>(CtrlSheet->layout());
    if (!layout) {
        delete CtrlSheet->layout();
        layout = new QVBoxLayout(CtrlSheet);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
    }
    layout->addWidget(FToolBar);
    layout->addWidget(FFileNoteBar);
    layout->addWidget(FEventsList, 1);
}

TRiboPage::~TRiboPage()
{
    // Written once as the page goes, not at every step of dragging a column's edge.
    SaveColumns();
}

// Agent requests.

bool TRiboPage::SendAgentRequest(char Code, QByteArray &Reply)
{
    if (FAgentAbsent)
        return false;
    const nwc::ConnRef ref = GetConnRef();
    if (ref == 0)
        return false;
    const nw::ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return false;
    const std::int32_t id =
        nw::GetNCPExtensionID(handle.Handle(), PluginConstants(TPluginKind::Ribo).AgentExtension);
    if (id < 0)
        return false;
    return nw::NWClient().ncpExtensions().request(handle.Handle(), std::uint32_t(id),
                                                  QByteArray(1, Code), AgentReplySize,
                                                  Reply) == nwc::cc::Success;
}

bool TRiboPage::RequestReload()
{
    QByteArray reply;
    return SendAgentRequest(RequestReloadCode, reply);
}

std::optional<std::uint32_t> TRiboPage::AgentStamp()
{
    QByteArray reply;
    if (!SendAgentRequest(RequestStampCode, reply) || reply.size() < AgentReplySize)
        return std::nullopt;
    const auto *b = reinterpret_cast<const unsigned char *>(reply.constData());
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

bool TRiboPage::AgentFileChanged()
{
    const std::optional<std::uint32_t> stamp = AgentStamp();
    return stamp && *stamp != FEvents.Stamp();
}

// The list.

void TRiboPage::LoadEventList()
{
    const nw::THourglass hourglass;
    FReloadHeld = false;
    const nwc::ConnRef ref = GetConnRef();
    try {
        if (ref != 0)
            FEvents.LoadEvents(ref);
    } catch (...) {
        ShowEvents();
        throw;
    }
    SetFileProblem({});
    ShowEvents();
}

void TRiboPage::LoadEventListOrTell(std::optional<std::uint32_t> AgentStampNow)
{
    const auto tell = [&](const QString &Text, bool Damaged) {
        const bool told = Text == FFileProblem;
        SetFileProblem(Text, Damaged);
        FProblemAgentStamp = AgentStampNow;
        if (!told) {
            TModalScope modal(*this);
            platform::showMessage(platform::MessageKind::Error, Text);
        }
    };
    try {
        LoadEventList();
    } catch (const EInvalidEventFile &error) {
        tell(error.Message(), true);
    } catch (...) {
        tell(toolpage::ExceptionText(std::current_exception()), false);
    }
}

void TRiboPage::SetFileProblem(const QString &Text, bool Damaged)
{
    FFileProblem = Text;
    if (Text.isEmpty()) {
        FProblemAgentStamp.reset();
        FFileNoteBar->hide();
        return;
    }
    QString note = tr("The event file cannot be read: %1").arg(Text.simplified());
    if (Damaged)
        note += tr("\nNew replaces it with a new file, after asking.");
    FFileNote->setText(note);
    FFileNoteBar->show();
}

void TRiboPage::FitRunColumns()
{
    // The tree's own measure of a column, which the item view offers to all.
    const QAbstractItemView *view = FEventsList;
    for (const int column : {ColNextRun, ColLastRun}) {
        const int wanted = std::max(view->sizeHintForColumn(column),
                                    FEventsList->header()->sectionSizeHint(column));
        if (FEventsList->columnWidth(column) < wanted)
            FEventsList->setColumnWidth(column, wanted);
    }
}

void TRiboPage::SaveEventList()
{
    FEvents.SaveEvents(GetConnRef());
}

void TRiboPage::ShowEvents()
{
    const int selected = SelectedEvent();
    if (FEventsList->topLevelItemCount() != FEvents.Count()) {
        FEventsList->clear();
        for (qsizetype i = 0; i < FEvents.Count(); ++i)
            FEventsList->addTopLevelItem(new TEventItem(FEventsList));
    }
    QStringList invalidDates;
    const QLocale locale;
    for (int row = 0; row < FEventsList->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = FEventsList->topLevelItem(row);
        const EventRecord &event = FEvents[row];
        item->setData(0, EventIndexRole, row);
        item->setText(ColName, nw::OemToAnsiStr(event.description()));
        const QString schedule = DescribeSchedule(event, locale, &invalidDates);
        item->setText(ColScheduled, schedule);
        // The column is narrow for most schedules: the whole text shows on hovering.
        item->setToolTip(ColScheduled, schedule);
        item->setText(ColNextRun, NextRunText(event, locale, &invalidDates));
        item->setData(ColNextRun, SortKeyRole, RunSortKey(event.nextRun()));
        item->setText(ColLastRun, LastRunText(event, locale, &invalidDates));
        item->setData(ColLastRun, SortKeyRole, RunSortKey(event.lastRun()));
        item->setText(ColStatus, StatusText(event));
    }
    if (FSortColumn >= 0)
        FEventsList->sortItems(FSortColumn, FSortOrder);
    // A date and time in the locale's format is wider than the column's first width in many
    // locales; the columns grow to show them whole (a user's wider column stays).
    FitRunColumns();
    if (selected >= 0)
        SelectEvent(selected);
    AAddEvent->setEnabled(FEventsList->topLevelItemCount() < MaxEvents);

    // A date that cannot be is told once, not at every redraw of the same list.
    QStringList news;
    for (const QString &text : std::as_const(invalidDates))
        if (!FToldInvalidDates.contains(text) && !news.contains(text))
            news << text;
    for (const QString &text : std::as_const(news)) {
        FToldInvalidDates.insert(text);
        TModalScope modal(*this);
        platform::showMessage(platform::MessageKind::Error, text);
    }
}

void TRiboPage::SelectEventByName(const QString &Name)
{
    for (int row = 0; row < FEventsList->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = FEventsList->topLevelItem(row);
        if (item->text(ColName) == Name) {
            FEventsList->setCurrentItem(item);
            FEventsList->scrollToItem(item);
            return;
        }
    }
}

int TRiboPage::SelectedEvent() const
{
    const QList<QTreeWidgetItem *> selected = FEventsList->selectedItems();
    if (selected.isEmpty())
        return -1;
    const int index = selected.first()->data(0, EventIndexRole).toInt();
    return index >= 0 && index < FEvents.Count() ? index : -1;
}

void TRiboPage::SelectEvent(int Index)
{
    for (int row = 0; row < FEventsList->topLevelItemCount(); ++row) {
        QTreeWidgetItem *item = FEventsList->topLevelItem(row);
        if (item->data(0, EventIndexRole).toInt() == Index) {
            FEventsList->setCurrentItem(item);
            return;
        }
    }
}

void TRiboPage::SortBy(int Column)
{
    if (Column == FSortColumn)
        FSortOrder = FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    else {
        FSortColumn = Column;
        FSortOrder = Qt::AscendingOrder;
    }
    FEventsList->header()->setSortIndicatorShown(true);
    FEventsList->header()->setSortIndicator(FSortColumn, FSortOrder);
    FEventsList->sortItems(FSortColumn, FSortOrder);
}

void TRiboPage::SaveColumns()
{
    platform::RegKey(platform::Hive::CurrentUser, ColumnsKey, platform::RegKey::Create)
        .writeBinary(ColumnsValue, FEventsList->header()->saveState());
}

int TRiboPage::FindEvent(const EventRecord &Original, int Where) const
{
    const QByteArray chosen = ChosenPart(Original);
    if (Where >= 0 && Where < FEvents.Count() && ChosenPart(FEvents[Where]) == chosen)
        return Where;
    for (qsizetype i = 0; i < FEvents.Count(); ++i)
        if (ChosenPart(FEvents[i]) == chosen)
            return int(i);
    return -1;
}

// Commands.

template <typename F> void TRiboPage::RunCommand(F &&Command)
{
    try {
        Command();
    } catch (...) {
        const QString text = toolpage::ExceptionText(std::current_exception());
        TModalScope modal(*this);
        platform::showMessage(platform::MessageKind::Error, text);
    }
}

void TRiboPage::ReloadBeforeChange(nwc::ConnRef Ref)
{
    // This read is the catching up a held timed refresh waits for.
    FReloadHeld = false;
    FEvents.LoadEvents(Ref);
}

void TRiboPage::SaveChange(const TEventsList &Before)
{
    try {
        SaveEventList();
    } catch (...) {
        // The file holds what it held; so does the list, and the agent is left alone.
        FEvents = Before;
        ShowEvents();
        throw;
    }
    // The file is the page's own now, whole.
    SetFileProblem({});
}

void TRiboPage::AddEventExecute()
{
    RunCommand([this] {
        TModalScope modal(*this);
        const nwc::ConnRef ref = GetConnRef();
        if (ref == 0)
            return;
        EventRecord record = EventRecord::newRecord(QDateTime::currentDateTime());
        {
            TEventDlg dialog(this);
            if (!dialog.EditEvent(record, tr("Create new event")))
                return;
        }
        const QString name = nw::OemToAnsiStr(record.description());
        // What the agent wrote while the dialog was open (run times, status) is kept: the new
        // event joins the file as it is now. A file that is none can only be replaced, and
        // what it held is lost with it: the user says whether.
        bool replace = false;
        try {
            ReloadBeforeChange(ref);
        } catch (const EInvalidEventFile &error) {
            const QString question =
                tr("%1 cannot be read: %2\nDo you want to replace it with a new file that holds "
                   "only the new event? Whatever the old file holds is lost.")
                    .arg(GetEventFileName(ref), error.Message());
            if (platform::showMessage(platform::MessageKind::Confirmation, question,
                                      platform::MessageButtons::YesNo) !=
                platform::MessageAnswer::Yes)
                return;
            replace = true;
        }
        const TEventsList before = FEvents;
        if (replace)
            FEvents = TEventsList();
        if (FEvents.Count() >= MaxEvents) {
            ShowEvents();
            throw nw::Exception(tr("The scheduler holds at most %1 events.").arg(MaxEvents));
        }
        FEvents.Append(record);
        SaveChange(before);
        if (RequestReload())
            LoadEventList();
        else
            ShowEvents();
        SelectEventByName(name);
    });
}

void TRiboPage::APropertiesExecute()
{
    RunCommand([this] {
        const int index = SelectedEvent();
        if (index < 0)
            return;
        TModalScope modal(*this);
        const nwc::ConnRef ref = GetConnRef();
        const EventRecord original = FEvents[index];
        EventRecord edited = original;
        {
            TEventDlg dialog(this);
            if (!dialog.EditEvent(edited, tr("Reschedule event")))
                return;
        }
        // The list may have been reloaded while the dialog was open, and the agent may have
        // written the file since: the change goes to the event the dialog was opened on, as
        // the file holds it now.
        ReloadBeforeChange(ref);
        const int at = FindEvent(original, index);
        if (at < 0) {
            ShowEvents();
            throw nw::Exception(
                tr("The event \"%1\" was removed meanwhile; the change was not saved.")
                    .arg(nw::OemToAnsiStr(original.description())));
        }
        const TEventsList before = FEvents;
        FEvents[at] = edited;
        SaveChange(before);
        if (RequestReload())
            LoadEventList();
        else
            ShowEvents();
    });
}

void TRiboPage::DelEventExecute()
{
    RunCommand([this] {
        const int index = SelectedEvent();
        if (index < 0)
            return;
        TModalScope modal(*this);
        const nwc::ConnRef ref = GetConnRef();
        const EventRecord original = FEvents[index];
        if (platform::showMessage(platform::MessageKind::Confirmation,
                                  tr("Do you want to delete selected event?"),
                                  platform::MessageButtons::YesNo) != platform::MessageAnswer::Yes)
            return;
        ReloadBeforeChange(ref);
        const int at = FindEvent(original, index);
        if (at >= 0) {
            const TEventsList before = FEvents;
            FEvents.Delete(at);
            SaveChange(before);
            RequestReload();
        }
        ShowEvents();
    });
}

void TRiboPage::ALogExecute()
{
    RunCommand([this] {
        TModalScope modal(*this);
        const nwc::ConnRef ref = GetConnRef();
        if (ref == 0)
            return;
        const QString server = QString::fromLatin1(nw::GetServerName(ref));
        toolpage::TFileViewForm form(tr("Scheduler log"), this);
        form.OpenFile(QStringLiteral("\\\\%1\\SYS\\ETC\\RIBO.LOG").arg(server));
        form.exec();
    });
}

// Refresh.

void TRiboPage::TimedRefresh()
{
    UpdateAgentActions();
    const std::optional<std::uint32_t> stamp = AgentStamp();
    if (!stamp || *stamp == FEvents.Stamp())
        return;
    // A file the page could not read is read again once the agent holds another, not at every
    // tick while the agent keeps the copy it read before.
    if (!FFileProblem.isEmpty() && FProblemAgentStamp == stamp)
        return;
    // A dialog of the page works on the list as it is; the reload waits for it to close.
    if (FModalDepth > 0)
        FReloadHeld = true;
    else
        LoadEventListOrTell(stamp);
}

void TRiboPage::CatchUp()
{
    FReloadHeld = false;
    LoadEventListOrTell();
}

// A file that cannot be read does not fail the refresh: the host would take the page away, and
// with it Unload, the log, and New, which can replace a damaged file.
void TRiboPage::LoadPageData()
{
    LoadEventListOrTell();
}

void TRiboPage::UpdateAgentActions()
{
    const nwc::ConnRef ref = GetConnRef();
    if (ref != 0 && nw::IsServerVersionAtLeast(ref, 4, 10)) {
        const bool loaded = IsAgentLoaded();
        AUnload->setEnabled(loaded);
        ALoad->setEnabled(!loaded);
    } else {
        AUnload->setEnabled(false);
        ALoad->setEnabled(false);
    }
    FAgentAbsent = ALoad->isEnabled();
}

} // namespace ribo

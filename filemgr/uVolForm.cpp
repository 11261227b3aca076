/*
 * Shows a volume's figures as labels, pies and check lists, and switches between them and the
 * volume's space restrictions. TVolForm remembers the volume and passes it only to the page in
 * front, asking again whenever the page is switched. The information page numbers each request
 * with a ticket and has a worker thread read the figures. The result comes back on the main
 * thread, where it is dropped unless its ticket is still the newest, and is otherwise turned into
 * texts and slices and filled in. While hidden, the page keeps just the latest request and runs it
 * when shown.
 */
#include "filemgr/uVolForm.h"

#include "filemgr/uVolRestrictions.h"
#include "nw/RThreads.h"
#include "nw/uDir.h"
#include "nw/widgets/NetGradient.h"
#include "platform/Help.h"
#include "platform/ProgramFolder.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtGui/QShortcut>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <mutex>

namespace filemgr {

// Reads the figures of the volume asked for last, a pass for each request, and hands them to
// the form on the main thread with the request's ticket.
class TVolInfoReader : public nw::TRestartableThread
{
public:
    using TRead = std::function<void(std::uint64_t Ticket, const QByteArray &Name, bool Ok,
                                     const nw::TVolInfo &Info)>;

    explicit TVolInfoReader(TRead OnRead) : FOnRead(std::move(OnRead))
    {
        SetName(QStringLiteral("Volume Info Reader"));
    }
    // The thread runs DoExecute, which uses this class's members, so it has to end here, before
    // they are destroyed; the base class destructor would come too late.
    ~TVolInfoReader() override { Shutdown(); }

    // A later call overwrites the arguments of an earlier one, so only the newest request needs a
    // pass. The inner block releases the lock before Restart, as the new pass takes the same lock.
    void Read(nwc::ConnRef Ref, const QByteArray &Name, std::uint64_t Ticket)
    {
        {
            std::lock_guard lock(FArgsLock);
            FRef = Ref;
            FName = Name;
            FTicket = Ticket;
        }
        Restart();
    }

protected:
    // The arguments are copied under the lock and the volume is read without it, so a slow server
    // does not hold up the main thread in Read. The three values are taken together, so a ticket
    // cannot be paired with another request's volume.
    void DoExecute() override
    {
        nwc::ConnRef ref = 0;
        QByteArray name;
        std::uint64_t ticket = 0;
        {
            std::lock_guard lock(FArgsLock);
            ref = FRef;
            name = FName;
            ticket = FTicket;
        }
        nw::TVolInfo info;
        bool ok = false;
        try {
            ok = nw::GetVolumeInfo(ref, name, info);
        } catch (...) {
            // A connection gone meanwhile: the form shows the volume as unread.
            ok = false;
        }
        // The lambda refers to this pass's local variables, so it relies on Synchronize returning
        // only after the call has run. It is reached after a failed read too, so the form gets an
        // answer either way.
        Synchronize([&] { FOnRead(ticket, name, ok, info); });
    }

private:
    const TRead FOnRead; // main thread
    std::mutex FArgsLock;
    nwc::ConnRef FRef = 0;     // FArgsLock
    QByteArray FName;          // FArgsLock
    std::uint64_t FTicket = 0; // FArgsLock
};

namespace {

// The slices' colours, the legend's shapes taking the same.
const QColor SliceColors[] = {QColor(0x3C, 0xB3, 0x71), QColor(0x41, 0x69, 0xE1),
                              QColor(0xFF, 0xA5, 0x00), QColor(0x80, 0x80, 0x80),
                              QColor(0xBA, 0x55, 0xD3)};

// Builds a list whose check boxes only display a state. Items must not be empty, because the
// height is worked out from the first row.
QListWidget *ReadOnlyChecks(const QString &Name, const QStringList &Items, QWidget *Parent)
{
    auto *list = new QListWidget(Parent);
    list->setObjectName(Name);
    for (const QString &text : Items) {
        auto *item = new QListWidgetItem(text, list);
        // Without the user-checkable flag a click changes nothing, while code can still set the
        // state. The check state must be set once for the box to be drawn at all.
        item->setFlags(Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::NoFocus);
    // Every item shows: the lists never scroll.
    const int frame = 2 * list->frameWidth();
    // All rows are taken to be as high as the first: eight rows of 17 pixels with a frame of 1 on
    // each side make 138.
    list->setFixedHeight(list->sizeHintForRow(0) * list->count() + frame);
    // The spare four characters leave room beside the longest text.
    list->setFixedWidth(list->sizeHintForColumn(0) + frame +
                        4 * list->fontMetrics().averageCharWidth());
    return list;
}

// The group around the pie names it.
QChartView *PieView(const QString &Title, QWidget *Parent)
{
    auto *chart = new QChart;
    chart->setObjectName(Title);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(0, 0, 0, 0));
    // The chart takes ownership of the series. It is added empty, so that SetSlices finds it there
    // from the first call on.
    chart->addSeries(new QPieSeries(chart));
    auto *view = new QChartView(chart, Parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumSize(240, 130);
    view->setMaximumHeight(180);
    return view;
}

void SetSlices(QChartView *View, const QList<TPieSlice> &Slices)
{
    // The cast holds because PieView gives each chart exactly one series, a pie.
    auto *series = static_cast<QPieSeries *>(View->chart()->series().first());
    series->clear();
    int i = 0;
    for (const TPieSlice &s : Slices) {
        QPieSlice *slice = series->append(s.Label, s.Value);
        // The colours repeat when they run out: with five of them, the sixth slice has index 5 and
        // takes colour 0 again.
        slice->setColor(SliceColors[i++ % std::size(SliceColors)]);
    }
}

} // namespace

TVolInfoForm::TVolInfoForm(QWidget *Parent)
    : QWidget(Parent), FHeader(new nw::TNetGradient(this)),
      FFeatures(ReadOnlyChecks(QStringLiteral("Vol_FI"), FeatureNames(), this)),
      FNameSpaces(ReadOnlyChecks(QStringLiteral("V_NS"), NameSpaceNames(), this))
{
    setObjectName(QStringLiteral("VolInfoForm"));
    auto *help = new QShortcut(QKeySequence::HelpContents, this);
    help->setContext(Qt::WidgetWithChildrenShortcut);
    connect(help, &QShortcut::activated, this, [] {
        platform::showHelp(platform::programFile(QStringLiteral("ZP5.HLP")), HelpContext);
    });
    FHeader->setObjectName(QStringLiteral("Header"));
    FHeader->SetBeginColor(palette().color(QPalette::Dark));
    FHeader->SetEndColor(palette().color(QPalette::Button));
    FHeader->SetCaption(QString());
    FHeader->setFixedHeight(fontMetrics().height() * 2);

    // Builds one group: captions and values on the left, the pie on the right, which is handed
    // back through Pie. Captions that also stand in ExtendedOnly have both their labels collected
    // in FExtendedOnly, for Fill to enable or grey together.
    const auto group = [this](const QString &Title, const QStringList &Captions,
                              const QStringList &ExtendedOnly, QChartView *&Pie) {
        auto *box = new QGroupBox(Title, this);
        box->setObjectName(Title);
        auto *form = new QFormLayout;
        form->setLabelAlignment(Qt::AlignLeft);
        for (const QString &caption : Captions) {
            auto *name = new QLabel(caption, box);
            auto *value = new QLabel(box);
            // The label is found again by this name, for example "Capacity/Free:". Title and
            // caption are translated texts, so Fill must use the very same strings, or its figure
            // finds no label.
            value->setObjectName(Title + u'/' + caption);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Room for a large figure is reserved at once, so the columns keep their width when
            // another volume is shown.
            value->setMinimumWidth(
                fontMetrics().horizontalAdvance(QStringLiteral("0,000,000,000 KB")));
            form->addRow(name, value);
            if (ExtendedOnly.contains(caption))
                FExtendedOnly << name << value;
        }
        Pie = PieView(Title, box);
        auto *row = new QHBoxLayout(box);
        row->addLayout(form);
        row->addWidget(Pie, 1);
        return box;
    };
    FCapacity = group(tr("Capacity"),
                      {tr("Total:"), tr("Free:"), tr("Salvageable:"), tr("Available:"),
                       tr("Uncompressed:"), tr("Compressed:"), tr("Reserved:"), tr("Used:"),
                       tr("Block size:"), tr("Volume number:")},
                      {tr("Compressed:")}, FPies[0]);
    FEntries =
        group(tr("Directory entries"), {tr("Total:"), tr("Available:"), tr("Used:")}, {}, FPies[1]);
    const QStringList files{tr("Uncompressed:"),
                            tr("Compressed:"),
                            tr("Erased:"),
                            tr("Noncompressible:"),
                            tr("Migrated:"),
                            tr("Total:"),
                            tr("Average file compression ratio:"),
                            tr("Volume compressed:"),
                            tr("NDS object name:")};
    // The same list is passed twice, so every row of this group depends on the extended
    // information.
    FFiles = group(tr("Files"), files, files, FPies[2]);

    auto *lists = new QVBoxLayout;
    lists->addWidget(new QLabel(tr("Features:"), this));
    lists->addWidget(FFeatures);
    lists->addWidget(new QLabel(tr("Name spaces:"), this));
    lists->addWidget(FNameSpaces);
    lists->addStretch();

    auto *groups = new QVBoxLayout;
    groups->addWidget(FCapacity);
    groups->addWidget(FEntries);
    groups->addWidget(FFiles);
    groups->addStretch();
    auto *body = new QWidget(this);
    auto *row = new QHBoxLayout(body);
    row->addLayout(groups, 1);
    row->addLayout(lists);
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FHeader);
    layout->addWidget(scroll, 1);
}

TVolInfoForm::~TVolInfoForm()
{
    // Its last hand-over may still come while it ends: the form is whole until then.
    FReader.reset();
}

// Ends the worker and counts the latest request as answered, since no result will come for it any
// more. The next ShowVolume makes a new reader.
void TVolInfoForm::FreeReader()
{
    FReader.reset();
    FShownTicket = FTicket;
}

QString TVolInfoForm::Caption() const
{
    return FHeader->Caption();
}

// Returns null when no label has that group and caption.
QLabel *TVolInfoForm::Value(const QString &Group, const QString &Caption) const
{
    return findChild<QLabel *>(Group + u'/' + Caption);
}

void TVolInfoForm::ShowVolume(nwc::ConnRef ConnRef, const QByteArray &Volume)
{
    // Nothing is read for a hidden page. Only the last request is kept, so browsing many volumes
    // meanwhile costs one read when the page appears.
    if (!isVisible()) {
        FPending = true;
        FPendingRef = ConnRef;
        FPendingVolume = Volume;
        return;
    }
    FPending = false;
    // Keeps what stands before the first colon: "SYS:PUBLIC" gives "SYS", and a name without a
    // colon is taken whole.
    const QByteArray name =
        Volume.left(Volume.indexOf(':') < 0 ? Volume.size() : Volume.indexOf(':'));
    // A ticket is taken even when the name turns out empty, so a read still running for the former
    // volume is out of date when it arrives.
    const std::uint64_t ticket = ++FTicket;
    if (name.isEmpty()) {
        Read(ticket, name, false, {});
        return;
    }
    // Made at the first real request and kept for later ones. Its callback holds this form's
    // address, so the reader must end before the form does, as the destructor sees to.
    if (!FReader)
        FReader = std::make_unique<TVolInfoReader>(
            [this](std::uint64_t Ticket, const QByteArray &Name, bool Ok,
                   const nw::TVolInfo &Info) { Read(Ticket, Name, Ok, Info); });
    FReader->Read(ConnRef, name, ticket);
}

void TVolInfoForm::Read(std::uint64_t Ticket, const QByteArray &Name, bool Ok,
                        const nw::TVolInfo &Info)
{
    // A newer request's pass follows with its own figures.
    if (Ticket != FTicket)
        return;
    // From here on this request is the answered one, whether its read succeeded or not.
    FShownTicket = Ticket;
    // A failed read, or an empty volume name, only clears the caption. FInfo and the filled-in
    // figures change with a successful read alone.
    if (!Ok) {
        FHeader->SetCaption(QString());
        return;
    }
    FInfo = Info;
    FHasInfo = true;
    Fill(DeriveVolumeFigures(nw::OemToAnsiStr(Name), Info));
}

void TVolInfoForm::Fill(const TVolFigures &F)
{
    FHeader->SetCaption(F.Header);
    const auto set = [this](const QString &Group, const QString &Caption, const QString &Text) {
        // A caption without a label is skipped, so a mismatch shows as a value that stays blank
        // and not as a crash.
        if (QLabel *label = Value(Group, Caption))
            label->setText(Text);
    };
    const QString cap = tr("Capacity"), ent = tr("Directory entries"), fil = tr("Files");
    set(cap, tr("Total:"), F.Total);
    set(cap, tr("Free:"), F.Free);
    set(cap, tr("Salvageable:"), F.Salvageable);
    set(cap, tr("Available:"), F.Available);
    set(cap, tr("Uncompressed:"), F.Uncompressed);
    set(cap, tr("Compressed:"), F.Compressed);
    set(cap, tr("Reserved:"), F.Reserved);
    set(cap, tr("Used:"), F.Used);
    set(cap, tr("Block size:"), F.BlockSize);
    set(cap, tr("Volume number:"), F.VolumeNumber);
    set(ent, tr("Total:"), F.EntriesTotal);
    set(ent, tr("Available:"), F.EntriesAvailable);
    set(ent, tr("Used:"), F.EntriesUsed);
    set(fil, tr("Uncompressed:"), F.FilesUncompressed);
    set(fil, tr("Compressed:"), F.FilesCompressed);
    set(fil, tr("Erased:"), F.FilesErased);
    set(fil, tr("Noncompressible:"), F.FilesNonCompressible);
    set(fil, tr("Migrated:"), F.FilesMigrated);
    set(fil, tr("Total:"), F.FilesTotal);
    set(fil, tr("Average file compression ratio:"), F.AverageRatio);
    set(fil, tr("Volume compressed:"), F.VolumeRatio);
    set(fil, tr("NDS object name:"), F.OwnerName);
    // Without extended information these rows are greyed and stay in place, so the layout is the
    // same for each volume.
    for (QLabel *label : FExtendedOnly)
        label->setEnabled(F.Extended);
    SetSlices(FPies[0], F.CapacityPie);
    SetSlices(FPies[1], F.EntriesPie);
    SetSlices(FPies[2], F.FilesPie);
    // Row i stands for flag i, so the order of the names must match that of the flags. value()
    // returns a default for an index past the end, so rows without a flag are unchecked.
    for (int i = 0; i < FFeatures->count(); ++i)
        FFeatures->item(i)->setCheckState(F.Features.value(i) ? Qt::Checked : Qt::Unchecked);
    for (int i = 0; i < FNameSpaces->count(); ++i)
        FNameSpaces->item(i)->setCheckState(F.NameSpaces.value(i) ? Qt::Checked : Qt::Unchecked);
}

void TVolInfoForm::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    // Qt already counts the widget as visible when this event arrives, so ShowVolume now passes
    // its own check and starts the read.
    if (FPending)
        ShowVolume(FPendingRef, FPendingVolume);
}

TVolForm::TVolForm(QWidget *Parent)
    : QWidget(Parent), FViewer(new QStackedWidget(this)), FInfoForm(new TVolInfoForm(FViewer)),
      FRestrForm(new TVolRestrictionsForm(FViewer)), FInfoBtn(new QToolButton(this)),
      FRestrBtn(new QToolButton(this))
{
    setObjectName(QStringLiteral("VolForm"));
    // The first widget added becomes the current one, which agrees with the Info button being
    // checked below.
    FViewer->addWidget(FInfoForm);
    FViewer->addWidget(FRestrForm);
    FInfoBtn->setObjectName(QStringLiteral("sbt_VolInfo"));
    FInfoBtn->setToolTip(tr("Show volume information"));
    FInfoBtn->setText(tr("Info"));
    FInfoBtn->setIcon(QIcon::fromTheme(QStringLiteral("dialog-information")));
    FRestrBtn->setObjectName(QStringLiteral("sbt_VolRestr"));
    FRestrBtn->setToolTip(tr("Edit volume space restrictions"));
    FRestrBtn->setText(tr("Restrictions"));
    FRestrBtn->setIcon(QIcon::fromTheme(QStringLiteral("user-identity")));
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QToolButton *b : {FInfoBtn, FRestrBtn}) {
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        group->addButton(b);
    }
    FInfoBtn->setChecked(true);
    // The clicked signal comes from the user only, not from setChecked, so ShowView can check a
    // button without calling itself again.
    connect(FInfoBtn, &QToolButton::clicked, this, [this] { ShowView(false); });
    connect(FRestrBtn, &QToolButton::clicked, this, [this] { ShowView(true); });

    auto *bar = new QVBoxLayout;
    bar->setContentsMargins(2, 2, 2, 2);
    bar->addWidget(FInfoBtn);
    bar->addWidget(FRestrBtn);
    bar->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FViewer, 1);
    layout->addLayout(bar);
}

TVolForm::~TVolForm() = default;

// The stack is the only record of which page is in front; no separate flag has to be kept in step
// with it.
bool TVolForm::RestrictionsShown() const
{
    return FViewer->currentWidget() == FRestrForm;
}

// The volume is stored before it is passed on, so that ShowView can give it to the other page
// later. Refresh matters to the restrictions only, as the information page starts a new read for
// each call.
void TVolForm::ShowVolume(nwc::ConnRef ConnRef, const QByteArray &Volume, bool Refresh)
{
    FConnRef = ConnRef;
    FVolume = Volume;
    if (RestrictionsShown())
        FRestrForm->FillList(ConnRef, Volume, Refresh);
    else
        FInfoForm->ShowVolume(ConnRef, Volume);
}

void TVolForm::ShowView(bool Restrictions)
{
    (Restrictions ? FRestrBtn : FInfoBtn)->setChecked(true);
    // The page is changed before ShowVolume, which looks at the stack to decide who gets the
    // volume. The cast gives both branches of the choice one common pointer type.
    FViewer->setCurrentWidget(Restrictions ? static_cast<QWidget *>(FRestrForm) : FInfoForm);
    ShowVolume(FConnRef, FVolume, false);
}

} // namespace filemgr

/*
 * Builds disk reports and prints or previews them. The current tab and its controls decide in
 * BuildReport which report is made; Gather then reads the server on a worker thread while a local
 * event loop keeps the progress box alive. PrintClick and PreviewClick both start there and do
 * nothing further when no report comes back. The constructor restores the choices and the
 * destructor stores them, while the list of users lives only as long as the dialog. The lister
 * that supplies users when none are chosen can be replaced for the whole program.
 */
#include "filemgr/uPrnDiskDlg.h"

#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/udsScanner.h"
#include "nw/widgets/NWDSObjectwin.h"
#include "nw/widgets/ReportPreview.h"
#include "nw/widgets/ReportPrinter.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QEventLoop>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <atomic>
#include <exception>

namespace filemgr {

namespace {

const char *const StateSection = "Print\\Disk";

// The lister is held in a function's static, so it is set up on first use and shared by all
// dialogs; SetUserLister swaps it and answers the previous one.
TPrnDiskDlg::TUserLister &UserLister()
{
    static TPrnDiskDlg::TUserLister lister = ListContextUsers;
    return lister;
}

} // namespace

QStringList ListContextUsers(nwc::ConnRef Ref)
{
    QStringList users;
    nw::TDSScanner scanner;
    // The callback adds to the local list by reference, which is sound because the scanner is
    // local too and the list is declared before it.
    scanner.SetOnObject([&users](nw::TDSScanner &, std::uint32_t, std::uint32_t,
                                 const QByteArray &Name, const QByteArray &Class) {
        if (Class == nw::BinderyUserClass)
            users << nw::OemToAnsiStr(Name);
    });
    const QList<QByteArray> classes = {nw::BinderyUserClass};
    try {
        if (nw::IsNDSConnection(Ref)) {
            // The library's current context comes first; the default one is asked for only when
            // that is empty.
            QByteArray context = nw::NameContext();
            if (context.isEmpty())
                context = nw::GetDefaultNameContext();
            scanner.ScanObjects(nw::GetTreeName(Ref), context, &classes, false);
            // The scanner names objects within its context; the report looks them up by their
            // full names, whatever context the library is in then.
            QByteArray scanned = scanner.Context();
            // Leading dots are dropped, so that joining with a dot below cannot give two in a row.
            while (scanned.startsWith('.'))
                scanned.remove(0, 1);
            // With the context SALES.HQ, ADMIN becomes ADMIN.SALES.HQ. An empty context or [Root]
            // adds nothing, since the root is no part of an object's name.
            if (!scanned.isEmpty() && scanned.compare("[Root]", Qt::CaseInsensitive) != 0)
                for (QString &user : users)
                    user += u'.' + nw::OemToAnsiStr(scanned);
        } else {
            scanner.ScanBindery(Ref, false, &classes);
        }
    } catch (const std::exception &) {
        // A listing that fails gives the users found before; the caller warns when none.
    }
    return users;
}

TRepUsersDlg::TRepUsersDlg(nwc::ConnRef Ref, QWidget *Parent)
    : QDialog(Parent), DSObjects(new nw::TNDSObjectwin(this))
{
    setObjectName(QStringLiteral("RepUsersDlg"));
    setWindowTitle(tr("Include in report..."));
    resize(560, 420);
    DSObjects->setObjectName(QStringLiteral("DSObjects"));
    DSObjects->SetMultiSelect(true);
    DSObjects->SetMultiContainer(true);
    DSObjects->SetSelectContainers(false);
    DSObjects->SetClassFilter({QStringLiteral("User")});
    DSObjects->SetShowAllObjects(false);
    DSObjects->SetShowStatusLine(true);
    DSObjects->SetSplitterPos(140);
    DSObjects->SetSpecialObjects(true);
    DSObjects->SetShowDisplayBar(false);
    DSObjects->SetPrefDisplayMode(nw::TDSDisplayMode::dsdmDirectory);
    // The connection comes after the filters and the display mode, the order TGetOwnerDlg::Execute
    // also keeps so that the browser is filled once.
    DSObjects->SetConnRef(Ref);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKBtn"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DSObjects, 1);
    layout->addWidget(buttons);
}

bool TRepUsersDlg::Execute(QStringList &Users)
{
    DSObjects->SelectContext(nw::NameContext(), {});
    QList<nw::TSelectedObject> picked;
    // The names are kept in the ANSI code page on this side and in the OEM one in the browser, so
    // they are converted here and back again after OK.
    for (const QString &user : Users)
        picked << nw::SplitObjectName(nw::AnsiToOemStr(user));
    if (!picked.isEmpty())
        DSObjects->SetSelection(picked);
    if (exec() != QDialog::Accepted)
        return false;
    // Users is replaced only after OK; Cancel leaves the caller's list as it was. OK with nothing
    // picked empties it, which the print dialog takes to mean all users.
    Users.clear();
    for (const nw::TSelectedObject &o : DSObjects->GetSelectedObjects())
        Users << nw::OemToAnsiStr(o.FullName());
    return true;
}

TPrnDiskDlg::TUserLister TPrnDiskDlg::SetUserLister(TUserLister Lister)
{
    return std::exchange(UserLister(), std::move(Lister));
}

TPrnDiskDlg::TPrnDiskDlg(nwc::ConnRef Ref, const QStringList &Volumes, int CurrentVolume,
                         const QString &Dir, std::vector<TAttributeCaption> Captions,
                         QWidget *Parent)
    : QDialog(Parent), FRef(Ref), FServer(nw::OemToAnsiStr(nw::GetServerName(Ref))),
      FCaptions(std::move(Captions))
{
    setObjectName(QStringLiteral("PrnDiskDlg"));
    setWindowTitle(tr("Printing"));
    RPages = new QTabWidget(this);
    RPages->setObjectName(QStringLiteral("RPages"));

    VolSheet = new QWidget(RPages);
    VolSheet->setObjectName(QStringLiteral("VolSheet"));
    C_VolList = new QComboBox(VolSheet);
    C_VolList->setObjectName(QStringLiteral("C_VolList"));
    C_VolList->setToolTip(tr("Select volume"));
    C_VolList->addItems(Volumes);
    // A negative CurrentVolume falls back to the first volume, or to no selection when the list is
    // empty.
    C_VolList->setCurrentIndex(CurrentVolume >= 0 ? CurrentVolume : (Volumes.isEmpty() ? -1 : 0));
    CB_AllVols = new QCheckBox(tr("&All volumes"), VolSheet);
    CB_AllVols->setObjectName(QStringLiteral("CB_AllVols"));
    auto *kind = new QGroupBox(tr("Report"), VolSheet);
    rbInfo = new QRadioButton(tr("&Information"), kind);
    rbInfo->setObjectName(QStringLiteral("rbInfo"));
    rbRestr = new QRadioButton(tr("&Restrictions"), kind);
    rbRestr->setObjectName(QStringLiteral("rbRestr"));
    rbUsage = new QRadioButton(tr("&Usage"), kind);
    rbUsage->setObjectName(QStringLiteral("rbUsage"));
    auto *kinds = new QVBoxLayout(kind);
    kinds->addWidget(rbInfo);
    kinds->addWidget(rbRestr);
    kinds->addWidget(rbUsage);
    Label2 = new QLabel(tr("Include users in report:"), VolSheet);
    IncUsers = new QLineEdit(VolSheet);
    IncUsers->setObjectName(QStringLiteral("IncUsers"));
    IncUsers->setReadOnly(true);
    IncUsersBtn = new QToolButton(VolSheet);
    IncUsersBtn->setObjectName(QStringLiteral("IncUsersBtn"));
    IncUsersBtn->setText(QStringLiteral("..."));
    IncUsersBtn->setToolTip(tr("Choose users"));
    Label2->setBuddy(IncUsersBtn);
    auto *vol = new QGridLayout(VolSheet);
    vol->addWidget(new QLabel(tr("&Volume:"), VolSheet), 0, 0);
    qobject_cast<QLabel *>(vol->itemAtPosition(0, 0)->widget())->setBuddy(C_VolList);
    vol->addWidget(C_VolList, 0, 1, 1, 2);
    vol->addWidget(CB_AllVols, 1, 1, 1, 2);
    vol->addWidget(kind, 2, 0, 1, 3);
    vol->addWidget(Label2, 3, 0, 1, 3);
    vol->addWidget(IncUsers, 4, 0, 1, 2);
    vol->addWidget(IncUsersBtn, 4, 2);
    vol->setRowStretch(5, 1);
    RPages->addTab(VolSheet, tr("Volume"));

    DirSheet = new QWidget(RPages);
    DirSheet->setObjectName(QStringLiteral("DirSheet"));
    lbDir = new QLabel(Dir, DirSheet);
    lbDir->setObjectName(QStringLiteral("lbDir"));
    lbDir->setWordWrap(true);
    CB_Inherited = new QCheckBox(tr("Include &inherited rights"), DirSheet);
    CB_Inherited->setObjectName(QStringLiteral("CB_Inherited"));
    auto *dirInfo = new QRadioButton(tr("&Directory Information"), DirSheet);
    dirInfo->setObjectName(QStringLiteral("RadioButton1"));
    dirInfo->setChecked(true);
    auto *dir = new QVBoxLayout(DirSheet);
    dir->addWidget(lbDir);
    dir->addWidget(CB_Inherited);
    dir->addWidget(dirInfo);
    dir->addStretch();
    RPages->addTab(DirSheet, tr("Directory"));

    auto *buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(tr("&Print"), QDialogButtonBox::AcceptRole);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    btnPreview = buttons->addButton(tr("Pre&view"), QDialogButtonBox::ActionRole);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Print does its own work: the dialog closes only once printed.
    disconnect(buttons, nullptr, this, nullptr);
    // Cancel has to be connected by hand, because the line above also cut whatever tied the button
    // box to this dialog.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(OKBtn, &QPushButton::clicked, this, &TPrnDiskDlg::PrintClick);
    connect(btnPreview, &QPushButton::clicked, this, &TPrnDiskDlg::PreviewClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RPages, 1);
    layout->addWidget(buttons);
    setMinimumWidth(380);

    connect(CB_AllVols, &QCheckBox::toggled, this,
            [this](bool All) { C_VolList->setEnabled(!All); });
    // Changing the report toggles two buttons, one off and one on; only the one going on is acted
    // upon, so ReportChosen runs once per change.
    for (QRadioButton *rb : {rbInfo, rbRestr, rbUsage})
        connect(rb, &QRadioButton::toggled, this, [this](bool On) {
            if (On)
                ReportChosen();
        });
    connect(IncUsersBtn, &QToolButton::clicked, this, [this] {
        TRepUsersDlg users(FRef, this);
        if (users.Execute(Users))
            SetUsersText();
    });

    const platform::FormState state{QString::fromLatin1(StateSection)};
    CB_Inherited->setChecked(state.readBool(QStringLiteral("CB_Inherited.Checked"), true));
    // At most one of the stored flags is followed, Usage before Restrictions; with neither set,
    // Information is chosen.
    if (state.readBool(QStringLiteral("rbUsage.Checked"), false))
        rbUsage->setChecked(true);
    else if (state.readBool(QStringLiteral("rbRestr.Checked"), false))
        rbRestr->setChecked(true);
    else
        rbInfo->setChecked(true);
    // The explicit call sets the dependent controls whatever signals the lines above sent. It also
    // ticks or clears the all-volumes box, so the stored tick can be restored only after it.
    ReportChosen();
    // With Restrictions stored and the box stored as off, ReportChosen has just ticked it and this
    // clears it again. For Usage the box is disabled and stays clear whatever was stored.
    CB_AllVols->setChecked(CB_AllVols->isEnabled() &&
                           state.readBool(QStringLiteral("CB_AllVols.Checked"), true));
    C_VolList->setEnabled(!CB_AllVols->isChecked());
    SetUsersText();
    const bool volumes = !Volumes.isEmpty();
    // Disabled only now: a disabled sheet disables its children, so done earlier it would make the
    // isEnabled test above fail and lose the stored tick.
    VolSheet->setEnabled(volumes);
    if (!volumes)
        RPages->setCurrentWidget(DirSheet);
}

TPrnDiskDlg::~TPrnDiskDlg()
{
    // Stored on destruction, so the choices are kept after Cancel as well as after printing.
    platform::FormState state{QString::fromLatin1(StateSection)};
    state.writeBool(QStringLiteral("CB_AllVols.Checked"), CB_AllVols->isChecked());
    state.writeBool(QStringLiteral("CB_Inherited.Checked"), CB_Inherited->isChecked());
    state.writeBool(QStringLiteral("rbInfo.Checked"), rbInfo->isChecked());
    state.writeBool(QStringLiteral("rbRestr.Checked"), rbRestr->isChecked());
    state.writeBool(QStringLiteral("rbUsage.Checked"), rbUsage->isChecked());
}

// Matches the controls to the chosen report: the users matter only for Usage, which covers a
// single volume.
void TPrnDiskDlg::ReportChosen()
{
    const bool usage = rbUsage->isChecked();
    Label2->setEnabled(usage);
    IncUsers->setEnabled(usage);
    IncUsersBtn->setEnabled(usage);
    CB_AllVols->setEnabled(!usage);
    // Each change of report resets the box, so going from Information to Restrictions ticks it
    // again even if the user had cleared it.
    CB_AllVols->setChecked(!usage);
    C_VolList->setEnabled(!CB_AllVols->isChecked());
}

void TPrnDiskDlg::SetUsersText()
{
    // An empty list stands for all users; BuildReport then fetches them when a Usage report is
    // asked for.
    AllUsers = Users.isEmpty();
    IncUsers->setText(UsersText(int(Users.size()), nw::IsNDSConnection(FRef)));
}

std::optional<nw::TReport>
TPrnDiskDlg::Gather(const QString &Caption, std::function<nw::TReport(const TGatherControl &)> Work)
{
    // The server is read on a worker; the progress box names what is read and offers Cancel,
    // which stops the worker before its next read. Its half-done report is never used.
    FCancelled = false;
    auto stop = std::make_shared<std::atomic_bool>(false);
    // The range 0 to 0 shows a busy bar until the worker first reports a total.
    QProgressDialog progress(Caption, tr("Cancel"), 0, 0, this);
    progress.setObjectName(QStringLiteral("GatherProgress"));
    progress.setWindowTitle(tr("Printing"));
    progress.setMinimumDuration(0);
    progress.setWindowModality(Qt::WindowModal);
    // Otherwise the box would reset and hide itself on reaching its maximum, say 3 of 3, though
    // the worker may still be busy.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QPointer<QProgressDialog> box = &progress;
    TGatherControl control;
    // The worker gets a bare pointer to the flag, so Gather must not return while the worker runs.
    // That is why Cancel only sets the flag and the loop goes on until the worker has finished.
    control.Stop = stop.get();
    // Called on the worker thread, where widgets must not be touched; the update is therefore
    // queued to the thread of the box.
    control.Progress = [box, Caption](int Done, int Total, const QString &What) {
        QMetaObject::invokeMethod(
            box,
            [box, Done, Total, What, Caption] {
                if (!box)
                    return;
                box->setMaximum(Total);
                box->setValue(Done);
                box->setLabelText(What.isEmpty() ? Caption : Caption + u'\n' + What);
            },
            Qt::QueuedConnection);
    };
    QFutureWatcher<nw::TReport> watcher;
    QEventLoop loop;
    // Connected before the future is set, so that the end of a very short job is not missed.
    connect(&watcher, &QFutureWatcher<nw::TReport>::finished, &loop, &QEventLoop::quit);
    connect(&progress, &QProgressDialog::canceled, this, [stop] { stop->store(true); });
    watcher.setFuture(QtConcurrent::run([Work, control] { return Work(control); }));
    progress.show();
    // If the watcher already counts as finished, no further signal would come to end the loop.
    if (!watcher.isFinished())
        loop.exec();
    // Hidden rather than closed: closing a progress dialog emits canceled, which would set the
    // flag tested next and discard a good report.
    progress.hide();
    // Cancel wins even when the worker got to its end first, so a report is given only if Cancel
    // was not pressed.
    if (stop->load()) {
        FCancelled = true;
        return std::nullopt;
    }
    return watcher.result();
}

std::optional<nw::TReport> TPrnDiskDlg::BuildReport()
{
    // Everything the worker needs is copied into locals here, and the lambdas below capture those
    // copies. They must not use members or widgets, which belong to the main thread.
    const nwc::ConnRef ref = FRef;
    const QString server = FServer;
    if (RPages->currentWidget() != VolSheet) {
        const QByteArray dir = nw::AnsiToOemStr(lbDir->text());
        const bool inherited = CB_Inherited->isChecked();
        const auto captions = FCaptions;
        return Gather(tr("Reading the directory..."), [=](const TGatherControl &Control) {
            return MakeDirReport(server, GatherDirReport(ref, dir, inherited, captions, Control));
        });
    }
    QStringList volumes;
    if (CB_AllVols->isChecked())
        for (int i = 0; i < C_VolList->count(); ++i)
            volumes << C_VolList->itemText(i);
    else if (!C_VolList->currentText().isEmpty())
        volumes << C_VolList->currentText();
    // Nothing to read: the caller gets no report, and no message is shown.
    if (volumes.isEmpty())
        return std::nullopt;
    if (rbUsage->isChecked()) {
        // The users are listed on the main thread, hence the wait cursor. SetUsersText then clears
        // AllUsers if any were found, so the next report reuses the list; if none were found, the
        // next attempt lists again.
        if (Users.isEmpty() && AllUsers) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            Users = UserLister()(FRef);
            QApplication::restoreOverrideCursor();
            SetUsersText();
        }
        // Reached with an empty list only when the lister found nobody, as an empty choice has
        // just been filled from it.
        if (Users.isEmpty()) {
            platform::showMessage(platform::MessageKind::Warning,
                                  tr("No users selected.\nYou have to select users you want to "
                                     "include in report."));
            return std::nullopt;
        }
        const QStringList users = Users;
        // One volume is enough: ReportChosen keeps the all-volumes box clear for Usage, so the
        // list holds just the one selected in the combo box.
        const QString volume = volumes.first();
        return Gather(tr("Reading the users' space..."), [=](const TGatherControl &Control) {
            return MakeUsageReport(server, GatherUsageReport(ref, volume, users, Control));
        });
    }
    if (rbRestr->isChecked())
        return Gather(tr("Reading the restrictions..."), [=](const TGatherControl &Control) {
            return MakeRestrictionsReport(server, GatherRestrictionsReport(ref, volumes, Control));
        });
    return Gather(tr("Reading the volumes..."), [=](const TGatherControl &Control) {
        return MakeVolumeReport(server, GatherVolumeReport(ref, volumes, Control));
    });
}

void TPrnDiskDlg::PrintClick()
{
    const std::optional<nw::TReport> report = BuildReport();
    // No report means cancelled, no volumes or no users; the dialog stays open for another try.
    if (!report)
        return;
    switch (nw::PrintReportWithSetup(this, *report)) {
    case nw::TPrintOutcome::Printed:
        accept();
        break;
    case nw::TPrintOutcome::Failed:
        platform::showMessage(platform::MessageKind::Error, tr("The report could not be printed."));
        break;
    // An empty report or a cancelled printer setup leaves the dialog open without a message.
    case nw::TPrintOutcome::Empty:
    case nw::TPrintOutcome::Cancelled:
        break;
    }
}

void TPrnDiskDlg::PreviewClick()
{
    // Gather runs an event loop, so the dialog is disabled to keep its buttons from starting a
    // second report meanwhile.
    setEnabled(false);
    const std::optional<nw::TReport> report = BuildReport();
    setEnabled(true);
    if (!report)
        return;
    // The preview is modal over the dialog until it is closed.
    QPointer<nw::TfrmNetScapePreview> preview = new nw::TfrmNetScapePreview(*report, this);
    QEventLoop loop;
    // The loop ends when the preview is destroyed, not when it is merely hidden, so the preview
    // has to be deleted on closing for this method to return.
    connect(preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    preview->setWindowModality(Qt::ApplicationModal);
    preview->show();
    loop.exec();
    // Disabling the dialog took the keyboard focus from its controls; it goes back to the preview
    // button.
    btnPreview->setFocus();
}

} // namespace filemgr

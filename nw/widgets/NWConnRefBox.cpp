/*
 * Fills a combo box with the servers found by a connection scan and hands out the connection
 * reference of the chosen one. Each item carries the number of its record in FRecords, and a
 * choice runs through ApplySelection, which remembers index and reference, maps a drive and emits
 * Change. GetConnRef drives the rest: it fills an empty list, selects a default, asks the client
 * whether the connection is still authenticated and starts over when it is not. FFilling is set
 * while items change without a choice, so that such changes map no drive.
 */
#include "nw/widgets/NWConnRefBox.h"

#include "nw/NwClient.h"
#include "nw/RThreads.h"
#include "nw/uDir.h"
#include "platform/FormState.h"
#include "platform/MessageBox.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>

namespace nw {

TNWConnRefBox::TNWConnRefBox(QWidget *parent) : TOrvekComboBox(parent)
{
    setEditable(false);
    SetItemHeight(15);
    SetOwnerDraw(true);
    OnDrawItem = [this](QPainter &Painter, const QRect &Rect, int Index, bool Selected) {
        // Servers come from the scan; anything else in the list is shown greyed.
        if (!Selected)
            Painter.setPen(Record(Index) ? QColor(Qt::black) : QColor(0xC0, 0xC0, 0xC0));
        Painter.drawText(Rect.adjusted(4, 1, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         itemText(Index));
    };
    // Read once, here: a later change of the value does not reach a box that already exists.
    const platform::RegKey key(platform::Hive::LocalMachine, platform::programKeyPath());
    if (key.exists())
        FNoMapping = key.readString(QStringLiteral("NOMAP")) == QLatin1String("1");
    connect(this, &QComboBox::currentIndexChanged, this, [this](int Index) {
        if (!FFilling)
            ApplySelection(Index);
    });
}

// The pointer leads into FRecords, so it is good only until the next FillConnections or
// ResetServers. An item without data, or with a number past the end, gives nullptr.
const nwc::ClientConnInfo *TNWConnRefBox::Record(int Index) const
{
    const QVariant data = itemData(Index);
    if (!data.isValid())
        return nullptr;
    const qsizetype record = data.toLongLong();
    return record >= 0 && record < qsizetype(FRecords.size()) ? &FRecords[std::size_t(record)]
                                                              : nullptr;
}

// FSelectedIndex and FSelectedRef keep their old values here; they change with the next
// ApplySelection or ResetServers.
void TNWConnRefBox::FillConnections()
{
    FFilling = true;
    FRecords.clear();
    ScanConnInfos(FRecords);
    clear();
    for (std::size_t i = 0; i < FRecords.size(); ++i)
        addItem(OemToAnsiStr(FRecords[i].serverName), qlonglong(i));
    // A list of choices selects its first item when filled; the scan is no choice.
    setCurrentIndex(-1);
    FFilling = false;
}

// Each round scans again: after Yes once the login dialog returns, after Retry at once. Any other
// answer ends the process.
void TNWConnRefBox::EnsureConnections()
{
    for (;;) {
        FillConnections();
        if (count() > 0)
            break;
        const platform::MessageAnswer answer = platform::showMessage(
            platform::MessageKind::Error,
            tr("No connections found.\rYou have to be logged in and attached to server\r"
               "Do you want to login now ?"),
            platform::MessageButtons::YesAbortRetry);
        if (answer == platform::MessageAnswer::Yes) {
            ShowLoginDialog();
        } else if (answer != platform::MessageAnswer::Retry) {
            EndProcess(2);
            return; // only where the exit hook lets the program go on (tests)
        }
    }
    FFilling = true;
    setCurrentIndex(-1);
    FFilling = false;
}

// Emits no Change. The empty list is what makes the next round of GetConnRef scan again.
void TNWConnRefBox::ResetServers()
{
    FFilling = true;
    clear();
    FRecords.clear();
    FSelectedIndex = -1;
    FSelectedRef = 0;
    FFilling = false;
}

int TNWConnRefBox::GetPrimaryIndex()
{
    nwc::ConnRef primary = 0;
    if (NWClient().connections().getPrimaryConnRef(primary) != 0)
        return 0;
    for (int i = 0; i < count(); ++i)
        if (const nwc::ClientConnInfo *record = Record(i); record && record->connRef == primary)
            return i;
    return 0;
}

// Qt emits currentIndexChanged only when the index differs, so choosing the current item again has
// to be applied directly.
void TNWConnRefBox::SelectIndex(int Index)
{
    if (currentIndex() == Index)
        ApplySelection(Index);
    else
        setCurrentIndex(Index); // applied through the index signal
}

nwc::ConnRef TNWConnRefBox::GetConnRef()
{
    for (;;) {
        if (!isEnabled())
            return 0;
        if (count() == 0) {
            EnsureConnections();
            if (count() == 0)
                return 0; // the user gave up
        }
        // A fresh scan leaves the index at -1, so the primary connection becomes the choice and
        // Change is emitted from inside this read. With 3 items and a remembered index of 5, item
        // 2 is selected.
        if (currentIndex() < 0)
            SelectIndex(GetPrimaryIndex());
        else if (FSelectedIndex >= count())
            SelectIndex(count() - 1); // a record that no longer exists is never read
        // Both -1 (no selection yet) and 0 (none) become 0, which skips the query and is handled
        // like a broken connection.
        const nwc::ConnRef ref = FSelectedRef > 0 ? nwc::ConnRef(FSelectedRef) : 0;
        nwc::ConnInfoValue state;
        if (ref != 0 &&
            NWClient().connections().getConnInfoItem(ref, nwc::ConnInfoItem::AuthenticationState,
                                                     state) == 0 &&
            state.number != 0)
            return ref;
        // The signal and the message come before ResetServers, because currentText() still has to
        // name the lost server.
        Q_EMIT ConnectionBroken();
        platform::showMessage(platform::MessageKind::Warning,
                              tr("Connection to server %1 broken !").arg(currentText()),
                              platform::MessageButtons::Ok);
        ResetServers();
    }
}

QChar TNWConnRefBox::GetServerDrive()
{
    return ServerDriveOf(GetConnRef());
}

// The outer loop runs over the letters, so the lowest one wins whatever the order of the client's
// list: with F: and K: on this server the answer is F:.
QChar ServerDriveOf(nwc::ConnRef Ref)
{
    const nwc::ConnRef ref = Ref;
    ConnHandleScope handle(ref);
    if (!handle.IsOpen())
        return {};
    QList<nwc::DriveMapping> drives;
    if (NWClient().workstationFiles().getDriveMappings(drives) != 0)
        return {};
    for (int n = FirstServerDrive; n <= LastServerDrive; ++n)
        for (const nwc::DriveMapping &drive : drives)
            if (drive.drive == DriveLetter(n) && drive.ref == ref)
                return drive.drive;
    return {};
}

bool TNWConnRefBox::HasServer(const QString &Name) const
{
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::int32_t TNWConnRefBox::GetConnNumber() const
{
    const nwc::ClientConnInfo *record = Record(currentIndex());
    return record ? std::int32_t(record->connectionNumber) : -1;
}

// Appends without clearing, so names already in Strings count as duplicates too. "LAB_____" and
// "LAB__" both become "LAB" and are added once.
void TNWConnRefBox::GetTreeNames(QStringList &Strings) const
{
    for (int i = 0; i < count(); ++i) {
        const nwc::ClientConnInfo *record = Record(i);
        if (!record || record->ndsState == 0)
            continue;
        const QString tree = OemToAnsiStr(TrimTrailingChar(record->treeName, '_')).toUpper();
        // A tree padded to its full length and one padded less are the same tree.
        if (!tree.isEmpty() && !Strings.contains(tree))
            Strings.append(tree);
    }
}

// Index and reference are set before the drive work and the signal, so a handler of Change that
// calls GetConnRef gets the new server. An invalid index clears the selection and still emits
// Change.
void TNWConnRefBox::ApplySelection(int Index)
{
    const nwc::ClientConnInfo *record = Record(Index);
    if (Index < 0 || !record) {
        FSelectedRef = 0;
        FSelectedIndex = -1;
    } else {
        FSelectedIndex = Index;
        FSelectedRef = record->connRef;
        if (!FNoMapping)
            MapServerDrive(record->connRef);
    }
    Q_EMIT Change();
}

void TNWConnRefBox::MapServerDrive(nwc::ConnRef Ref)
{
    ConnHandleScope handle(Ref);
    if (!handle.IsOpen())
        return;
    nwc::WorkstationFiles &files = NWClient().workstationFiles();
    QList<nwc::DriveMapping> drives;
    // Without a list each letter looks free, and mapDrive decides which one can be had.
    if (files.getDriveMappings(drives) != 0)
        drives.clear();
    auto driveOf = [&](int n) -> const nwc::DriveMapping * {
        for (const nwc::DriveMapping &drive : drives)
            if (drive.drive == DriveLetter(n))
                return &drive;
        return nullptr;
    };
    for (int n = FirstServerDrive; n <= LastServerDrive; ++n) {
        const nwc::DriveMapping *drive = driveOf(n);
        if (drive && drive->ref == Ref) {
            // The server has a drive already; ours is one too many.
            if (FOwnDrive != 0 && FOwnDrive != n)
                files.deleteDriveMapping(DriveLetter(FOwnDrive));
            return;
        }
    }
    // The box's letter moves along to the new server: its old mapping is removed first, then the
    // same letter is mapped again. If that fails, another letter is looked for below.
    if (FOwnDrive != 0) {
        files.deleteDriveMapping(DriveLetter(FOwnDrive));
        if (files.mapDrive(DriveLetter(FOwnDrive), handle.Handle(), "SYS:") == 0)
            return;
    }
    // Goes down from Z:, leaving the low letters for last. The drive list dates from before the
    // deletion above, so a letter of ours that was listed still counts as taken and is not tried
    // twice.
    for (int n = LastServerDrive; n >= FirstServerDrive; --n) {
        if (driveOf(n))
            continue;
        if (files.mapDrive(DriveLetter(n), handle.Handle(), "SYS:") == 0) {
            FOwnDrive = n;
            return;
        }
    }
}

} // namespace nw

/*
 * Reads a path's trustee assignments batch by batch into FItems, resolving each id to a full name
 * at once, and replays them on another path. The name is what lets an assignment be found again
 * through a different handle, where the id may mean nothing.
 */
#include "filemgr/uTrusteesList.h"

#include "filemgr/uCopyDir.h"
#include "nw/ExThreads.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/Entries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace filemgr {

namespace {

QString Tr(const char *Text)
{
    return QCoreApplication::translate("filemgr::CopyEngine", Text);
}

} // namespace

TFileTrustees::TFileTrustees(nwc::ConnHandle Handle, const QByteArray &Path)
    : FHandle(Handle), FPath(Path)
{
    const QString failed = Tr("Error reading trustee list \r%1").arg(nw::OemToAnsiStr(Path));
    std::uint32_t iteration = 0;
    // An iteration handed back again would read the same batch for ever.
    QSet<std::uint32_t> seen;
    int batches = 0;
    // The scan starts at iteration 0 and ends when 0 comes back: 0, 5, 9, 0 means three reads.
    do {
        nwc::TrusteeBatch batch;
        const nwc::Completion code =
            nw::NWClient().entries().scanTrustees(Handle, 0, Path, iteration, batch);
        // Tested before CheckNWError, which would raise an error for the normal end of the scan.
        if (code == nwc::cc::InvalidPath) // no more trustees
            return;
        nw::CheckNWError(failed, code);
        // A repeated iteration or too many batches fails the whole read instead of leaving a
        // partial list.
        if (iteration != 0 && (seen.contains(iteration) || ++batches >= nw::MaxTrusteeBatches))
            nw::CheckNWError(failed, nwc::cc::InvalidParameter);
        seen.insert(iteration);
        for (const nwc::TrusteeSlot &slot : std::as_const(batch.trustees)) {
            if (slot.objectId == 0)
                continue;
            const QByteArray name = nw::GetObjectFullName(Handle, slot.objectId);
            if (name.isEmpty())
                continue;
            FItems.append({slot.objectId, name, slot.rights});
        }
    } while (iteration != 0);
}

void TFileTrustees::WriteTo(nwc::ConnHandle Handle, const QByteArray &Path,
                            ICopyPrompts &Prompts) const
{
    for (const TTrusteeObj &item : FItems) {
        try {
            const std::int64_t id = Handle == FHandle
                                        ? std::int64_t(item.ObjectID)
                                        : std::int64_t(nw::GetObjectID(Handle, item.ObjectName));
            if (id == -1)
                continue;
            nw::CheckNWError(Tr("Error adding/modifying trustee right"),
                             nw::NWClient().entries().addTrustee(Handle, 0, Path, nwc::ObjectId(id),
                                                                 item.Rights));
        } catch (const nw::EAbort &) {
            // Passed on first, so an abort is not put to the user as one more failure.
            throw;
        } catch (const nw::Exception &e) {
            // Abort ends the loop; trustees already written stay on the path.
            if (!Prompts.OkAbort(e.Message()))
                throw nw::EAbort();
        }
    }
}

} // namespace filemgr

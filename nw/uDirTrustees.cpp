#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "platform/CodePage.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

namespace nw {
namespace {

QString Text(const char *source)
{
    return QCoreApplication::translate("uDir", source);
}

// Runs the trustee scan of Path, offering every trustee whose object can be named to Found
// until it answers false. The end code of the scan is no failure, also for a path without
// trustees.
template <typename Visitor>
void ScanTrustees(nwc::ConnHandle Handle, const QByteArray &Path, Visitor &&Found)
{
    const QString failed = Text("Error reading trustee list \r%1").arg(OemToAnsiStr(Path));
    std::uint32_t iteration = 0;
    // The iteration says where the server goes on: handed back again, it would have the scan
    // read the same trustees for ever.
    QSet<std::uint32_t> iterations;
    int batches = 0;
    do {
        nwc::TrusteeBatch batch;
        const nwc::Completion code =
            NWClient().entries().scanTrustees(Handle, 0, Path, iteration, batch);
        if (code == nwc::cc::InvalidPath)
            return;
        CheckNWError(failed, code);
        ++batches;
        if (iteration != 0 && (iterations.contains(iteration) || batches >= MaxTrusteeBatches))
            CheckNWError(failed, nwc::cc::InvalidParameter);
        iterations.insert(iteration);
        for (const nwc::TrusteeSlot &slot : std::as_const(batch.trustees)) {
            if (slot.objectId == 0)
                continue;
            const QByteArray name = GetObjectName(Handle, slot.objectId);
            if (name.isEmpty())
                continue;
            if (!Found(name, slot))
                return;
        }
    } while (iteration != 0);
}

} // namespace

void GetTrusteeList(nwc::ConnRef ConnRef, const QByteArray &Path, TTrusteeList &List)
{
    List.clear();
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    ScanTrustees(handle.Handle(), Path,
                 [&List, &handle](const QByteArray &name, const nwc::TrusteeSlot &slot) {
                     const auto kind = std::int16_t(GetObjectKind(handle.Handle(), slot.objectId));
                     List.append({name, TRightsObject(slot.objectId, kind, {}, slot.rights)});
                     return true;
                 });
}

bool HasTrustees(nwc::ConnRef ConnRef, const QByteArray &Path)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return false;
    bool found = false;
    ScanTrustees(handle.Handle(), Path, [&found](const QByteArray &, const nwc::TrusteeSlot &) {
        found = true;
        return false;
    });
    return found;
}

void SetTrusteeRights(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::ObjectId ObjectID,
                      std::uint16_t Rights)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    // Capitals name the entry in every name space the server may look it up in.
    CheckNWError(Text("Error adding/modifying trustee right"),
                 NWClient().entries().addTrustee(handle.Handle(), 0, platform::oemUpper(Path),
                                                 ObjectID, Rights));
}

void DeleteTrustee(nwc::ConnRef ConnRef, const QByteArray &Path, nwc::ObjectId ObjectID)
{
    ConnHandleScope handle(ConnRef);
    if (!handle.IsOpen())
        return;
    CheckNWError(Text("Error deleting trustee right"),
                 NWClient().entries().deleteTrustee(handle.Handle(), 0, Path, ObjectID));
}

} // namespace nw

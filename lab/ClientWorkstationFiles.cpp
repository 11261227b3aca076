/*
 * Answers each call on the workstation's drives and files with nwc::cc::RequesterFailure. The
 * members leave their parameters unnamed and do not touch state_, so no drive table or file is
 * read or changed. With nothing stored between calls, their order makes no difference.
 */
#include "lab/ClientWorkstationFiles.h"

namespace lab::client {

// The list is neither cleared nor filled, so a caller must check the completion before using it.
// The same goes for the output arguments of the other members, which keep what the caller put in
// them.
nwc::Completion WorkstationFilesFacet::getDriveMappings(QList<nwc::DriveMapping> &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::mapDrive(QChar, nwc::ConnHandle, const nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::deleteDriveMapping(QChar)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::parseNetWarePath(const QString &, nwc::ConnHandle &, nwc::OemString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::listDirectory(const QString &, QList<nwc::WsFileInfo> &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::getFileInfo(const QString &, nwc::WsFileInfo &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::readFile(const QString &, QByteArray &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::writeFile(const QString &, const QByteArray &, bool)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::copyFile(const QString &, const QString &, bool)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::deleteFile(const QString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::renameFile(const QString &, const QString &)
{
    return nwc::cc::RequesterFailure;
}

nwc::Completion WorkstationFilesFacet::setFileTimes(const QString &, const QDateTime &, const QDateTime &)
{
    return nwc::cc::RequesterFailure;
}

} // namespace lab::client

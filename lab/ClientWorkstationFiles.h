/*
 * Declares a final implementation of nwc::WorkstationFiles. Each call reports success or failure
 * through its nwc::Completion result and has non-const reference parameters for the data it hands
 * back. An object holds a reference to the client State and no data of its own.
 */
#pragma once
// The lab's WorkstationFiles facet: the workstation's drive table and files on the lab's volumes.
// Any thread may call any member.

#include "lab/ClientState.h"

#include <nwclient/WorkstationFiles.h>

namespace lab::client {

class WorkstationFilesFacet final : public nwc::WorkstationFiles
{
public:
    // Only binds the reference; explicit keeps a State from turning into a facet by implicit
    // conversion.
    explicit WorkstationFilesFacet(State &state) : state_(state) {}

    nwc::Completion getDriveMappings(QList<nwc::DriveMapping> &mappings) override;
    nwc::Completion mapDrive(QChar drive, nwc::ConnHandle handle, const nwc::OemString &volumePath) override;
    nwc::Completion deleteDriveMapping(QChar drive) override;
    nwc::Completion parseNetWarePath(const QString &path, nwc::ConnHandle &handle, nwc::OemString &volumePath) override;
    nwc::Completion listDirectory(const QString &path, QList<nwc::WsFileInfo> &entries) override;
    nwc::Completion getFileInfo(const QString &path, nwc::WsFileInfo &info) override;
    nwc::Completion readFile(const QString &path, QByteArray &contents) override;
    nwc::Completion writeFile(const QString &path, const QByteArray &contents, bool failIfExists) override;
    nwc::Completion copyFile(const QString &from, const QString &to, bool failIfExists) override;
    nwc::Completion deleteFile(const QString &path) override;
    nwc::Completion renameFile(const QString &from, const QString &to) override;
    nwc::Completion setFileTimes(const QString &path, const QDateTime &created, const QDateTime &modified) override;

private:
    // Not owned: the State must outlive the facet. Being a reference, it also rules out assigning
    // one facet to another.
    State &state_;
};

} // namespace lab::client

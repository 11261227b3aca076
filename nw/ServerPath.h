#pragma once
// The client's parse of a server path "SERVER/VOL:DIR": the server's name, a handle of this
// workstation's connection to it, the volume and the directory. A text that is no server path
// (a UNC or workstation path, or a server this workstation has no connection to) parses to an
// empty server. The handle the parse opened is closed when the object goes, so that no handle
// outlives the work that needed it; a handle the caller hands in stays the caller's. Any thread.

#include "nwclient/Types.h"

#include <QtCore/QString>

namespace nw {

class TServerPath
{
public:
    TServerPath() = default;
    // Parses Path through the client.
    explicit TServerPath(const QString &Path);
    // A server the caller holds a handle of, its volume SYS: the handle stays open.
    TServerPath(const QString &Server, nwc::ConnHandle Handle);
    ~TServerPath();
    TServerPath(const TServerPath &) = delete;
    TServerPath &operator=(const TServerPath &) = delete;

    bool IsNetWare() const { return !FServer.isEmpty(); }
    const QString &Server() const { return FServer; }
    nwc::ConnHandle Handle() const { return FHandle; }
    const QString &Volume() const { return FVolume; }       // without ':'
    const QString &Directory() const { return FDirectory; } // below the volume, no leading '\'
    // "VOL:DIR", a root "VOL:".
    QString VolumePath() const;

private:
    QString FServer;
    nwc::ConnHandle FHandle = 0;
    bool FOwned = false;
    QString FVolume;
    QString FDirectory;
};

} // namespace nw

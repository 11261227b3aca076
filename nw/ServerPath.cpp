/*
 * Passes the path to the client's parser in the OEM code page, turns the three names it answers
 * back into QString, and closes on destruction just the handle that the parse opened.
 */
#include "nw/ServerPath.h"

#include "nw/NwClient.h"
#include "nw/uDir.h"

namespace nw {

TServerPath::TServerPath(const QString &Path)
{
    QByteArray server, volume, directory;
    nwc::ConnHandle handle = 0;
    const nwc::Completion rc =
        NWClient().volumes().parseServerPath(AnsiToOemStr(Path), server, volume, directory, handle);
    // A failed parse can still leave a handle open; it is closed here because FOwned is still
    // false and the destructor would skip it.
    if (rc != 0 || handle == 0) {
        if (handle != 0)
            NWClient().connections().closeConnHandle(handle);
        return;
    }
    FServer = OemToAnsiStr(server);
    FHandle = handle;
    FOwned = true;
    FVolume = OemToAnsiStr(volume);
    FDirectory = OemToAnsiStr(directory);
}

TServerPath::TServerPath(const QString &Server, nwc::ConnHandle Handle)
    : FServer(Server), FHandle(Handle), FVolume(QStringLiteral("SYS"))
{
}

TServerPath::~TServerPath()
{
    if (FOwned && FHandle != 0)
        NWClient().connections().closeConnHandle(FHandle);
}

QString TServerPath::VolumePath() const
{
    return FVolume + u':' + FDirectory;
}

} // namespace nw

#pragma once
// A server file copied into a folder of this machine for a desktop program, read through the
// client (never through a mount of the volume), and written back when the program saved the
// copy: only when the server's file is still the one the copy was made from, else the caller
// asks. The write-back puts the new data whole under a free name beside the server file and
// then gives it the file's name, so that the server holds the old file whole or the new one
// whole; the new one gets the old one's attributes (archive needed besides), owner, creation
// and archive dates, inherited rights mask and trustees. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace filemgr {

// What a server file looked like: its size and modification time as the client reports them.
struct TServerStamp
{
    qint64 Size = -1;
    QDateTime Modified;
    bool operator==(const TServerStamp &Other) const = default;
};

// The file's stamp; false when it cannot be read (the file is gone).
bool ReadServerStamp(const QString &ServerPath, TServerStamp &Stamp);

class TServerFileCopy
{
public:
    enum TServerState { ServerSame, ServerChanged, ServerGone };

    // Copies the server file (a volume path of the connection, OEM) to Folder under its own
    // name; a ReadOnly copy is made read-only for its program. Raises TNWException with the
    // client's text when the file cannot be read or the copy not written; nothing stays
    // behind then.
    TServerFileCopy(nwc::ConnRef Ref, const QByteArray &VolumePath, const QString &Folder,
                    bool ReadOnly);
    // The local copy goes.
    ~TServerFileCopy();
    TServerFileCopy(const TServerFileCopy &) = delete;
    TServerFileCopy &operator=(const TServerFileCopy &) = delete;

    const QString &ServerPath() const { return FServerPath; }
    const QString &LocalPath() const { return FLocalPath; }
    bool ReadOnly() const { return FReadOnly; }
    // The copy's content differs from what was read or last written back.
    bool LocalChanged() const;
    // Whether the server's file is still the one the copy was made from (or last wrote).
    TServerState ServerState() const;
    // Writes the copy over the server file, or makes it anew when it is gone. Raises
    // TNWException with the client's text; the server's file is then as it was (a failure to
    // read the old file's trustees raises before anything is written). Answers a warning when
    // the new data holds the name but the old file stayed beside it (its name is in the text)
    // or its metadata could not all be given to it, else an empty text.
    QString WriteBack();
    // The copy's present content counts as handled: no write-back until it changes again; a
    // server file that changed meanwhile is still asked about at the next change.
    void KeepLocal();

private:
    QByteArray LocalDigest() const;

    nwc::ConnRef FRef = 0;
    QByteArray FVolumePath;
    QString FServerPath;
    QString FLocalPath;
    bool FReadOnly = false;
    TServerStamp FStamp;
    QByteArray FDigest;
};

} // namespace filemgr

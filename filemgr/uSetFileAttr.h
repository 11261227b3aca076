#pragma once
// The set-properties engine: attributes, dates and the owner, modifier and archiver ids given
// to many server files at once — every file of a directory (or of the tree below it) that
// matches a mask, by the agent's procedure when the "Setting properties" option is on and it
// opens, else through the client; a list of selected files always through the client. Every
// file changed through the client is told to the directory-change notifier. Main thread only.

#include "filemgr/RemoteFileOps.h"
#include "nw/rpRequester.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace filemgr {

// The progress dialog of a run ("Changing file attributes and properties") as the engine sees
// it, and the two questions it may put.
class IAttrProgress
{
public:
    enum class TAgentAnswer { Yes, YesToAll, Abort };

    virtual ~IAttrProgress() = default;
    virtual bool Cancelled() const = 0;
    virtual void ShowPath(const QString &Path) = 0;
    virtual void ShowCounters(std::int32_t Changed, std::int32_t Errors) = 0;
    virtual void ProcessMessages() = 0;
    // The agent could not change a file: go on (asking again, or never again), or stop.
    virtual TAgentAnswer AskAgentFailure(const QString &Text) = 0;
    // A file failed through the client: true to go on with the next, false to stop the run.
    virtual bool AskIgnore(const QString &Text) = 0;
};

class TSetFileAttrCtrl
{
public:
    QString Mask;         // the directory road's masks, split at "," and ";"
    QByteArrayList Names; // full paths of selected files (OEM); empty for a directory
    bool IncludeSubdirs = false;
    TFilePropChange Change; // attributes, keep mask, dates, ids
    std::int32_t Changed = 0;
    std::int32_t Errors = 0;

    void Reset();
    // Changes the files of Dir (or Names) on the connection, showing its work in Progress.
    // Raises TNWException when the agent fails part-way; Cancel and Abort end it quietly.
    void Run(nwc::ConnRef ConnRef, const QByteArray &Dir, IAttrProgress &Progress);

private:
    bool ApplyByAgent(nwc::ConnRef ConnRef, const QByteArray &Dir, IAttrProgress &Progress);
    void ApplyByClient(nwc::ConnRef ConnRef, const QByteArray &Dir, IAttrProgress &Progress);
    void ApplyToFile(nwc::ConnHandle Handle, const QByteArray &Path, IAttrProgress &Progress);
};

// The agent's procedure: opened with the request when the option is on and it fits.
class TSetFielPropProcess : public nw::TRProcRequester
{
public:
    TSetFielPropProcess(nwc::ConnRef ConnRef, const QByteArray &Dir, const QByteArray &Mask,
                        const TFilePropChange &Change);
    // Reads the status; true while the procedure is not done. A reply shorter than the status
    // sets the last error, the status kept as it was.
    bool Status();
    // Go on after a failure: All never asks again.
    bool Answer(bool All);
    const TSetPropertiesStatus &Last() const { return FLast; }

private:
    TSetPropertiesStatus FLast;
};

} // namespace filemgr

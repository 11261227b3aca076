#pragma once
// Salvage and purge of the deleted files a list shows, and the purge of a directory tree's
// deleted files by mask, age and owner (by the agent when it opens, else through the client).

#include "filemgr/uDelDir.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace filemgr {

class TNWErasedListView;

// What the salvage sheet offers the walk over the selected entries.
class IPurRestUi
{
public:
    virtual ~IPurRestUi() = default;
    // "Purging file: %s" / "Restoring file: %s" and the bar's percent; repainted at once.
    virtual void ShowProgress(const QString &Text, int Percent) = 0;
    // An error box with OK and Abort; true for Abort.
    virtual bool AbortOnError(const QString &Message) = 0;
    enum class TRenAnswer { OK, Skip, Cancel };
    // The name-clash dialog with Name in its box; OK leaves the edited name in Name.
    virtual TRenAnswer AskNewName(QString &Name) = 0;
    // Lets the window repaint.
    virtual void ProcessMessages() = 0;
};

// Purges (Purge) or salvages the selected entries of View in Dir, on the current connection.
// Entries done leave the list; those that failed or were skipped stay. More than five
// selected: the rows are rebuilt once at the end.
void PurgeOrRestoreSelected(nwc::ConnRef ConnRef, const QByteArray &Dir, TNWErasedListView &View,
                            bool Purge, IPurRestUi &Ui);

struct PurgeTreeParams
{
    QString Mask; // empty means "*"; PurgeTree writes "*" back
    IProgress *Progress = nullptr;
    std::int32_t Days = 0;    // minimum age in days; 0: any age
    std::uint32_t CutOff = 0; // set by PurgeTree: packed DOS date-time of now minus Days
    QByteArray Owner;         // full name of the owner whose files go; empty: any owner
    std::int32_t Purged = 0;  // counted by the client road
    bool IncludeSubdirectories = false;
};

// Runs inside the progress dialog. The agent's purge when it opens; else the client walks the
// directory (and with IncludeSubdirectories the tree, children first). An agent's purge that
// ends with an error raises nw::TNWException with its code (its last status text in the
// message), and so does the client's walk, once it is over, when a directory, a scan or a purge
// failed: a failed purge is never shown as a finished one. Abort ends quietly.
void PurgeTree(nwc::ConnRef ConnRef, const QByteArray &Dir, PurgeTreeParams &Params);

// The clock PurgeTree takes now from; tests replace it. Answers the clock it replaces.
using TPurgeClock = std::function<QDateTime()>;
TPurgeClock SetPurgeClock(TPurgeClock Clock);

} // namespace filemgr

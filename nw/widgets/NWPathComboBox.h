#pragma once
// The path box of the file dialogs: after its own items it completes the name of a
// subdirectory below the typed directory, read through the workstation's file access (mapped
// drives and UNC paths) and, when that finds nothing, through the UNC form of the path on the
// box's server, so that a volume path such as "SYS:PUBLIC\" completes too. Main thread.

#include "nw/widgets/ComboBox98.h"
#include "nwclient/Types.h"

#include <functional>
#include <optional>

namespace nw {

// A typed path cut after its last '\' or ':' : "SYS:PUBLIC\SY" gives "SYS:PUBLIC\" and "SY";
// a text without either is all Rest.
struct TPathParts
{
    QString Dir;
    QString Rest;
};
TPathParts SplitCompletionPath(const QString &Text);

// Where the subdirectory names come from.
struct TSubdirSource
{
    // The names of Dir's subdirectories; false when the directory could not be listed or holds
    // no entry at all.
    std::function<bool(const QString &Dir, QStringList &Subdirs)> List;
    // The UNC form of a directory on the box's server; empty when the box has no server.
    std::function<QString(const QString &Dir)> ToUNC;
};

// The subdirectory names of one directory, kept until another directory is asked for. The
// directory as typed is the key, not the form that could be listed: a volume path that only its
// UNC form can list would otherwise never match and be listed twice on every key.
class TSubdirCache
{
public:
    // The names below Dir; nullptr when there is nothing to complete from (no directory, or a
    // UNC path while those are ignored). Lists through Source only when Dir is not the
    // directory listed last.
    const QStringList *Subdirs(const QString &Dir, bool IgnoreUNCPaths,
                               const TSubdirSource &Source);
    void Clear();

private:
    std::optional<QString> FLoadedDir;
    QStringList FSubdirs;
};

class TNWPathComboBox : public TOrvekComboBox
{
    Q_OBJECT
public:
    explicit TNWPathComboBox(QWidget *parent = nullptr);

    bool IgnoreUNCPaths() const { return FIgnoreUNCPaths; }
    void SetIgnoreUNCPaths(bool on) { FIgnoreUNCPaths = on; }
    // The server whose volume paths are completed through their UNC form; 0 for none. Another
    // server makes the names read before stale.
    nwc::ConnRef ConnRef() const { return FConnRef; }
    void SetConnRef(nwc::ConnRef ref);
    // The directory completed below when the typed text has no directory part.
    QString DefaultDir() const { return FDefaultDir; }
    void SetDefaultDir(const QString &dir) { FDefaultDir = dir; }

    QString GetCompletion(const QString &Text) override;

private:
    TSubdirSource Source() const;

    bool FIgnoreUNCPaths = false;
    nwc::ConnRef FConnRef = 0;
    QString FDefaultDir;
    TSubdirCache FCache;
};

} // namespace nw

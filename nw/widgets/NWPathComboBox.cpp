/*
 * Completion tries the base combo box first and asks the workstation for directory names when that
 * yields nothing. The text is split into a directory and an unfinished name, the cache supplies
 * the names below that directory, and ItemCompletion matches the unfinished name against them. The
 * cache is keyed by the directory text alone, so a change of connection has to clear it.
 */
#include "nw/widgets/NWPathComboBox.h"

#include "nw/NwClient.h"
#include "nw/uVol.h"
#include "nwclient/Client.h"
#include "nwclient/WorkstationFiles.h"

namespace nw {

TPathParts SplitCompletionPath(const QString &Text)
{
    // lastIndexOf gives -1 when a separator is missing, so cut + 1 becomes 0 and the whole text
    // ends up in Rest.
    const qsizetype cut =
        std::max(Text.lastIndexOf(QLatin1Char('\\')), Text.lastIndexOf(QLatin1Char(':')));
    return {Text.left(cut + 1), Text.mid(cut + 1)};
}

const QStringList *TSubdirCache::Subdirs(const QString &Dir, bool IgnoreUNCPaths,
                                         const TSubdirSource &Source)
{
    if (Dir.isEmpty())
        return nullptr;
    // Names kept from another directory would complete a path they do not belong to.
    if (IgnoreUNCPaths && Dir.startsWith(QLatin1String("\\\\")))
        return nullptr;
    // An unset FLoadedDir equals no string, so the first request lists.
    if (FLoadedDir == Dir)
        return &FSubdirs;
    FSubdirs.clear();
    bool found = Source.List && Source.List(Dir, FSubdirs);
    if (!found && Source.ToUNC) {
        const QString unc = Source.ToUNC(Dir);
        if (!unc.isEmpty() && unc != Dir) {
            // The failed attempt may have appended names already.
            FSubdirs.clear();
            found = Source.List(unc, FSubdirs);
        }
    }
    if (!found)
        FSubdirs.clear();
    // Kept also when nothing was found, so that a directory that cannot be listed is not
    // asked for again on every key.
    FLoadedDir = Dir;
    return &FSubdirs;
}

void TSubdirCache::Clear()
{
    FLoadedDir.reset();
    FSubdirs.clear();
}

TNWPathComboBox::TNWPathComboBox(QWidget *parent) : TOrvekComboBox(parent) {}

void TNWPathComboBox::SetConnRef(nwc::ConnRef ref)
{
    if (ref != FConnRef)
        FCache.Clear();
    FConnRef = ref;
}

TSubdirSource TNWPathComboBox::Source() const
{
    TSubdirSource source;
    source.List = [](const QString &Dir, QStringList &Subdirs) {
        QList<nwc::WsFileInfo> entries;
        if (NWClient().workstationFiles().listDirectory(Dir, entries) != 0 || entries.isEmpty())
            return false;
        for (const nwc::WsFileInfo &entry : entries)
            if (entry.directory)
                Subdirs.append(entry.name);
        return true;
    };
    // With reference 0 ToUNC stays unset, and Subdirs skips its second attempt.
    if (FConnRef != 0)
        source.ToUNC = [ref = FConnRef](const QString &Dir) { return PathToUNC(ref, Dir); };
    return source;
}

QString TNWPathComboBox::GetCompletion(const QString &Text)
{
    QString completion = TOrvekComboBox::GetCompletion(Text);
    if (!completion.isEmpty() || !HasNWClient())
        return completion;
    const TPathParts parts = SplitCompletionPath(Text);
    const QString dir = parts.Dir.isEmpty() ? FDefaultDir : parts.Dir;
    const QStringList *subdirs = FCache.Subdirs(dir, FIgnoreUNCPaths, Source());
    // A null list means there was no directory to complete from.
    return subdirs ? ItemCompletion(*subdirs, parts.Rest) : QString();
}

} // namespace nw

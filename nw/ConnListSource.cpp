// The source the connection tree reads its children through when no other is installed: the
// library's listings of connections, users and open files.
#include "nw/ConnList.h"
#include "nw/uConnections.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uOpenFiles.h"

#include <QtCore/QCoreApplication>

namespace nw {

namespace {

// One item per line, in the order of the lines; the marker travels inside a QVariant beside the
// text.
TTreeItems ItemsOfLines(const TConnLines &lines)
{
    TTreeItems items;
    items.reserve(lines.size());
    for (const TConnLine &line : lines)
        items.append({line.Text, QVariant(line.Marker)});
    return items;
}

// A listing that failed half-way ends the tree's pass: the nodes shown stay as they were rather
// than take a part for the whole. A stopped one hands back what it read, which the tree drops.
void RaiseIfFailed(const TWalkResult &end)
{
    // Only a failed end raises: a stopped walk passes through here like a complete one, and the
    // caller goes on to return what was read.
    if (end.End == TWalkEnd::Failed)
        CheckNWError(QCoreApplication::translate("ConnListSource", "Incomplete list"), end.Error);
}

// An empty mask text becomes no value at all, so the listings are told "no masks" rather than
// handed an empty mask.
std::optional<QString> MasksOrNone(const QString &masks)
{
    return masks.isEmpty() ? std::nullopt : std::optional<QString>(masks);
}

// Adapts the library's free functions to the interface: each override calls its namesake, then
// reshapes the result. The nw:: before those calls is needed, since inside the class the bare name
// finds the member instead. There are no fields, so one instance can serve every caller.
class TLibraryConnListSource final : public IConnListSource
{
public:
    TTreeItems ListConnections(nwc::ConnHandle Handle, const std::atomic<bool> *StopFlag) override
    {
        TConnLines lines;
        RaiseIfFailed(nw::ListConnections(Handle, lines, StopFlag));
        return ItemsOfLines(lines);
    }
    TTreeItems ListLoggedInUsers(nwc::ConnHandle Handle, bool SkipUnlicensed,
                                 const std::atomic<bool> *StopFlag) override
    {
        TNamedObjects users;
        RaiseIfFailed(nw::ListLoggedInUsers(Handle, users, SkipUnlicensed, StopFlag));
        TTreeItems items;
        items.reserve(users.size());
        // Here the item's value is the user's object id, where a connection's item carries its
        // line's marker.
        for (const TNamedObject &user : users)
            items.append({user.Name, QVariant::fromValue(user.Id)});
        return items;
    }
    TTreeItems ListUserConnections(nwc::ConnHandle Handle, const QString &UserName,
                                   nwc::ObjectId UserId) override
    {
        TConnLines lines;
        // The name goes to the library in its OEM form, while the id is passed on unchanged.
        nw::ListUserConnections(Handle, lines, AnsiToOemStr(UserName), UserId);
        return ItemsOfLines(lines);
    }
    QStringList GetConnOpenFileDetails(nwc::ConnHandle Handle, std::uint32_t ConnNo,
                                       const QString &Masks) override
    {
        QStringList lines;
        nw::GetConnOpenFileDetails(Handle, lines, ConnNo, MasksOrNone(Masks));
        return lines;
    }
    QStringList GetFileConnections(nwc::ConnHandle Handle, const QByteArray &FilePath) override
    {
        QStringList lines;
        nw::GetFileConnections(Handle, lines, FilePath);
        return lines;
    }
    QStringList ListServerOpenFiles(nwc::ConnHandle Handle, const std::optional<QByteArray> &Dir,
                                    const std::atomic<bool> *StopFlag,
                                    const QString &Masks) override
    {
        QStringList paths;
        // A missing Dir stays missing and a given one is converted from OEM, even when it is
        // empty; only Masks treats empty as absent.
        RaiseIfFailed(nw::ListServerOpenFiles(
            Handle, paths, Dir ? std::optional<QString>(OemToAnsiStr(*Dir)) : std::nullopt,
            StopFlag, MasksOrNone(Masks)));
        return paths;
    }
    bool ListOpenFileDirsRemote(nwc::ConnRef Ref, const QString &Masks, QStringList &Dirs,
                                const std::atomic<bool> *StopFlag, int &FileCount) override
    {
        // There are three outcomes: no result gives false, a failed walk raises, and a complete or
        // stopped one gives true. Dirs and FileCount are handed straight to the library call, and
        // the optional must be tested before it is read.
        const std::optional<TWalkResult> end =
            nw::ListOpenFileDirsRemote(Ref, MasksOrNone(Masks), Dirs, StopFlag, FileCount);
        if (!end)
            return false;
        RaiseIfFailed(*end);
        return true;
    }
};

} // namespace

std::shared_ptr<IConnListSource> LibraryConnListSource()
{
    // Built at the first call and shared by all callers from then on; the language makes this
    // initialization run once even when threads race to it.
    static const std::shared_ptr<IConnListSource> source =
        std::make_shared<TLibraryConnListSource>();
    return source;
}

} // namespace nw

#pragma once
// The changes the kill test makes on its small world, shared by the test and lab_writer (which
// runs them in a child process that the test kills): each one touches both a volume's folders
// and the database. OLD's SYS holds DOCS\SUB\A.TXT, DOCS\B.TXT, OTHER\ and a deleted GONE.TXT.
#include "lab/db/Store.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Servers.h"

#include <QtCore/QDateTime>
#include <stdexcept>

namespace journaltest {

inline lab::server::fs::Location at(lab::db::Database &db, const QString &path)
{
    const auto server = lab::server::servers::find(db, QStringLiteral("OLD"));
    const auto volume =
        server ? lab::server::fs::volumeByName(db, *server, QStringLiteral("SYS")) : std::nullopt;
    if (!volume)
        throw std::runtime_error("no OLD/SYS");
    return {*volume, path};
}

// One change, or its opposite (back: the state the change started from comes again), in the
// caller's write transaction; answers its completion code.
inline int change(lab::db::Database &db, const QString &op, bool back)
{
    {
        namespace fs = lab::server::fs;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        if (op == u"rename")
            return back ? fs::renameEntry(db, at(db, "PAPERS"), at(db, {}), "DOCS")
                        : fs::renameEntry(db, at(db, "DOCS"), at(db, {}), "PAPERS");
        if (op == u"move")
            return back ? fs::renameEntry(db, at(db, "OTHER\\B.TXT"), at(db, "DOCS"), "B.TXT")
                        : fs::renameEntry(db, at(db, "DOCS\\B.TXT"), at(db, "OTHER"), "B.TXT");
        if (op == u"delete" && !back)
            return fs::deleteFile(db, at(db, "DOCS\\B.TXT"), 1, now);
        if (op == u"salvage" || (op == u"delete" && back)) {
            const QString name = op == u"delete" ? "B.TXT" : "GONE.TXT";
            const fs::Location folder = at(db, op == u"delete" ? "DOCS" : "");
            for (const fs::DeletedFile &f : fs::deletedFiles(db, folder))
                if (f.entry.longName == name.toLatin1())
                    return fs::recoverDeletedFile(db, folder, f.key, name.toLatin1());
            return -1;
        }
        if (op == u"purge") {
            const auto deleted = fs::deletedFiles(db, at(db, {}));
            return !deleted.isEmpty() &&
                           fs::purgeDeletedFile(db, at(db, {}).volume, deleted.first().key)
                       ? 0
                       : -1;
        }
        // JOE, who owns every file of the world, makes and writes them.
        const auto joe = [&] { return fs::entry(db, at(db, "DOCS\\SUB\\A.TXT"))->creator; };
        if (op == u"mkdir")
            return back ? fs::removeEntry(db, at(db, "OTHER\\NEW"))
                        : fs::createDirectory(db, at(db, "OTHER"), "NEW", joe(), now);
        if (op == u"remove")
            return back ? fs::createDirectory(db, at(db, {}), "OTHER", joe(), now)
                        : fs::removeEntry(db, at(db, "OTHER"));
        if (op == u"write")
            return back ? fs::removeEntry(db, at(db, "DOCS\\NEW.TXT"))
                        : fs::writeFile(db, at(db, "DOCS"), "NEW.TXT", "delta", joe(), now);
        if (op == u"rewrite")
            return fs::writeFile(db, at(db, "DOCS"), "B.TXT", "beta", joe(), now);
        // ODD\xE9, dropped by hand, shows under the name the volume makes for it.
        if (op == u"rename-odd")
            return back ? fs::renameEntry(db, at(db, "ODDER"), at(db, {}), "ODD2")
                        : fs::renameEntry(db, at(db, "ODD%E9"), at(db, {}), "ODDER");
        if (op == u"delete-a")
            return fs::deleteFile(db, at(db, "DOCS\\SUB\\A.TXT"), 1, now);
        throw std::runtime_error("unknown change " + op.toStdString());
    }
}

// The same in a write transaction of its own.
// failCommit: the change is made, then its transaction fails as a commit on a full disk does.
inline int change(lab::db::Store &store, const QString &op, bool back = false,
                  bool failCommit = false)
{
    return store.write([&](lab::db::Database &db) -> int {
        if (failCommit) {
            change(db, op, back);
            throw lab::db::Error(13, "database or disk is full");
        }
        return change(db, op, back);
    });
}

} // namespace journaltest

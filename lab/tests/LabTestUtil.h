#pragma once
// Small helpers shared by the lab's tests.

#include "lab/db/Sqlite.h"
#include "lab/server/FileSystem.h"
#include "lab/server/Oem.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <cctype>
#include <chrono>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <string>
#include <time.h>

namespace labtest {

// Makes every read of a folder fail after that many records (".", ".." included) while it
// lives.
class FolderReadFault
{
public:
    explicit FolderReadFault(int afterRecords)
        : previous_(lab::server::fs::detail::SetFolderReadFault(afterRecords))
    {
    }
    ~FolderReadFault() { lab::server::fs::detail::SetFolderReadFault(previous_); }
    FolderReadFault(const FolderReadFault &) = delete;
    FolderReadFault &operator=(const FolderReadFault &) = delete;

private:
    int previous_;
};

// ADMIN and BOB of the tree ORVEK; FS1 (5.0, SYS with LONG) in that tree; OLD (3.12, bindery,
// SUPERVISOR's password "pw") with a DOS-only SYS.
struct OrvekServers : testsupport::LabWorld
{
    static constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
    static constexpr const char *Bob = "CN=BOB.O=ORVEK";

    OrvekServers()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", Admin, "pw");
        user("ORVEK", Bob, "pw");
        server("FS1", 5, 0, "ORVEK");
        lab::server::ServerSettings old;
        old.name = "OLD";
        old.major = 3;
        old.minor = 12;
        old.supervisorPassword = "pw";
        server(old);
    }
    // The workstation's one connection to FS1, logged in as user.
    nwc::ConnHandle as(const char *user) { return handle(login("FS1", user, "pw")); }
};

// Names go to the client as the library sends them: in the OEM code page.
inline QByteArray oem(const QString &s)
{
    return lab::server::toOem(s);
}

// Test tables write names in UTF-8 source text.
inline QByteArray oem(const char *utf8)
{
    return lab::server::toOem(QString::fromUtf8(utf8));
}

// Attaches to (or finds) a server by name, as the library does: bindery name format, any
// transport, optionally through a start handle.
inline nwc::Completion openByName(nwc::Connections &conns, const QByteArray &server,
                                  nwc::ConnHandle &handle, nwc::ConnHandle start = 0)
{
    return conns.openConnByName(start, server, nwc::NameFormatBindery, nwc::OpenStateOpen,
                                nwc::TransportAny, handle);
}

// Another program holding the lab's write lock until this object goes. The world's lab is
// told to wait for it only a moment, so that its next write fails at once, as it would after
// the whole busy timeout.
class WriteLock
{
public:
    explicit WriteLock(testsupport::LabWorld &w) : db_(w.folder() + QStringLiteral("/lab.db"))
    {
        w.lab().store().setBusyTimeout(std::chrono::milliseconds(1));
        db_.exec("BEGIN IMMEDIATE");
    }
    ~WriteLock() { db_.exec("ROLLBACK"); }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    lab::db::Database db_;
};

// A lab that lost a table, as a damaged file or a tool gone wrong leaves it: every read of it
// fails from then on.
inline void loseTable(testsupport::LabWorld &w, const char *table)
{
    lab::db::Database db(w.folder() + QStringLiteral("/lab.db"));
    db.exec(("ALTER TABLE " + std::string(table) + " RENAME TO lost_" + table).c_str());
}

// Where a table or index of a lab database starts: its first page, numbered from 1, and the
// page size.
struct Page
{
    qint64 number = 0;
    qint64 size = 0;
};

inline Page pageOf(lab::db::Database &db, const char *name)
{
    auto root = db.query("SELECT rootpage FROM sqlite_master WHERE name = ?", name);
    auto size = db.query("PRAGMA page_size");
    if (!root.step() || !size.step())
        throw std::runtime_error(std::string("no page of ") + name);
    return {root.int64(0), size.int64(0)};
}

// Overwrites bytes of a page of the file as a failing disk would, past SQLite.
inline void overwrite(const QString &databaseFile, Page page, qint64 offset,
                      const QByteArray &bytes)
{
    QFile file(databaseFile);
    if (!file.open(QIODevice::ReadWrite) || !file.seek((page.number - 1) * page.size + offset) ||
        file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot damage " + databaseFile.toStdString());
}

// A lab whose table's first page is damaged on disk while programs run on it: the log is
// folded into lab.db first, so that the page read is the damaged one, and a change elsewhere
// makes every program read its pages afresh.
inline void damageTable(testsupport::LabWorld &w, const char *table)
{
    const QString file = w.folder() + QStringLiteral("/lab.db");
    lab::db::Database db(file);
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    overwrite(file, pageOf(db, table), 0, QByteArray(1, '\0'));
    db.exec("INSERT OR REPLACE INTO meta (key, value) VALUES ('touched', 1)");
}

// Every value of one attribute, read buffer by buffer as the library does.
struct ReadAll
{
    nwc::Completion rc = 0;
    QList<QByteArray> values;
    int buffers = 0;
};

inline ReadAll readAll(nwc::Nds &nds, nwc::NdsContext c, const QByteArray &object,
                       const QByteArray &attribute, std::uint32_t bufferSize)
{
    ReadAll r;
    std::int32_t iteration = nwc::NoMoreIterations;
    do {
        QList<nwc::NdsAttribute> part;
        r.rc = nds.read(c, object, nwc::DS_ATTRIBUTE_VALUES, false, {attribute}, bufferSize,
                        iteration, part);
        if (r.rc != 0)
            return r;
        ++r.buffers;
        for (const nwc::NdsAttribute &a : part)
            r.values += a.values;
    } while (iteration != nwc::NoMoreIterations && r.buffers < 10000);
    return r;
}

// Parameters of table tests show in the test names that CTest lists; keep them to plain
// characters so that the names are stable and easy to pass to ctest -R.
inline void printPlain(std::ostream *os, std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string &part : parts) {
        if (!out.empty())
            out += '_';
        for (char ch : part)
            out += (std::isalnum(static_cast<unsigned char>(ch)) || ch == '=' || ch == '.' ||
                    ch == '-')
                       ? ch
                       : '_';
    }
    *os << out;
}

// The process's zone for a scope, as the C library reads it from TZ: the lab keeps wall times
// that must not move with the zone of the machine the tests run on.
class ScopedZone
{
public:
    explicit ScopedZone(const char *zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedZone(const ScopedZone &) = delete;
    ScopedZone &operator=(const ScopedZone &) = delete;

private:
    bool had_;
    QByteArray old_;
};

} // namespace labtest

// Readable failure messages for the Qt types the tests compare.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

/*
 * Brings a lab database to the newest table layout this program knows. The layout is an ordered
 * list of SQL steps, and the meta table records the version reached. migrate reads that version,
 * runs the steps above it and records the new one, all in one write transaction, so tables and
 * recorded version change together. It can be called on a new database as well as on a current
 * one, where no step runs.
 */
#include "lab/Schema.h"

#include "lab/LabLog.h"
#include "lab/Sqlite.h"

#include <iterator>

namespace lab {

namespace {

// One step from the version before it to this one. Steps must stand in ascending order, as migrate
// runs them in that order and latestSchemaVersion takes the last one for the newest. A step that
// databases have already run is skipped there, so a change to the layout needs a new step with a
// higher number.
struct Migration
{
    int version;
    const char *sql;
};

// Names are case-insensitive and stored as the user wrote them, hence COLLATE NOCASE on
// every name column. Rows that other programs may refer to by number (objects, bindery
// objects) use AUTOINCREMENT so that a number is never given to a second row.
constexpr Migration Migrations[] = {
    {1, R"sql(
CREATE TABLE trees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE
);
CREATE TABLE objects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tree_id INTEGER NOT NULL REFERENCES trees(id) ON DELETE CASCADE,
    parent_id INTEGER REFERENCES objects(id) ON DELETE CASCADE,
    rdn_type TEXT NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    base_class TEXT NOT NULL,
    password_salt BLOB,
    password_hash BLOB
);
CREATE UNIQUE INDEX objects_root ON objects(tree_id) WHERE parent_id IS NULL;
CREATE UNIQUE INDEX objects_sibling ON objects(parent_id, name);
CREATE TABLE attributes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    object_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    syntax INTEGER NOT NULL,
    UNIQUE (object_id, name)
);
CREATE TABLE attribute_values (
    attribute_id INTEGER NOT NULL REFERENCES attributes(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    text TEXT,
    ref_id INTEGER REFERENCES objects(id) ON DELETE CASCADE,
    PRIMARY KEY (attribute_id, position)
);
CREATE INDEX attribute_values_ref ON attribute_values(ref_id);
CREATE TABLE servers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL COLLATE NOCASE UNIQUE,
    major INTEGER NOT NULL,
    minor INTEGER NOT NULL,
    tree_id INTEGER REFERENCES trees(id),
    bindery_context_id INTEGER REFERENCES objects(id) ON DELETE SET NULL,
    serial INTEGER NOT NULL,
    licensed INTEGER NOT NULL,
    up INTEGER NOT NULL DEFAULT 1,
    id_base INTEGER NOT NULL UNIQUE
);
CREATE TABLE bindery_objects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    password_salt BLOB,
    password_hash BLOB,
    UNIQUE (server_id, name, type)
);
CREATE TABLE server_connections (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    user_id INTEGER NOT NULL DEFAULT 0,
    auth_state INTEGER NOT NULL DEFAULT 0,
    attach_time INTEGER NOT NULL,
    login_time INTEGER,
    PRIMARY KEY (server_id, number)
);
CREATE TABLE ws_connections (
    ref INTEGER PRIMARY KEY,
    server_id INTEGER NOT NULL,
    number INTEGER NOT NULL,
    permanent INTEGER NOT NULL DEFAULT 0,
    is_primary INTEGER NOT NULL DEFAULT 0,
    FOREIGN KEY (server_id, number) REFERENCES server_connections(server_id, number)
        ON DELETE CASCADE
);
CREATE UNIQUE INDEX ws_connections_primary ON ws_connections(is_primary) WHERE is_primary = 1;
CREATE UNIQUE INDEX ws_connections_server_conn ON ws_connections(server_id, number);
CREATE TABLE ws_identity (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    user_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE
);
CREATE TABLE ws_name_contexts (
    tree_id INTEGER PRIMARY KEY REFERENCES trees(id) ON DELETE CASCADE,
    container_id INTEGER NOT NULL REFERENCES objects(id) ON DELETE CASCADE
);
)sql"},
};

// Without a recorded row the answer is 0, lower than the first step, so a new database runs them
// all. The meta table must exist already, or the query fails.
int currentVersion(sql::Database &db)
{
    auto s = db.query("SELECT value FROM meta WHERE key = 'schema_version'");
    return s.step() ? s.integer(0) : 0;
}

} // namespace

int latestSchemaVersion()
{
    return std::prev(std::end(Migrations))->version;
}

void migrate(sql::Database &db)
{
    sql::Transaction t(db, sql::Transaction::Kind::Write);
    // Has to come before the version is read, since currentVersion queries this table. The key is
    // the primary key, which lets the INSERT OR REPLACE below overwrite the old version instead of
    // adding a second row.
    db.exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value)");
    const int from = currentVersion(db);
    // Stops before any step runs: an older program must not work on a layout it does not know.
    if (from > latestSchemaVersion())
        throw sql::Error(0, "the lab database " + db.path().toStdString() + " has schema version " +
                                std::to_string(from) + ", newer than this program knows");
    // A database at version 0 runs step 1, and one at version 1 skips it.
    for (const Migration &m : Migrations) {
        if (m.version <= from)
            continue;
        qCInfo(logDb) << "migrating" << db.path() << "to schema version" << m.version;
        db.exec(m.sql);
    }
    // A database that is already current keeps its row untouched.
    if (from != latestSchemaVersion())
        db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?)",
                 latestSchemaVersion())
            .run();
    // An error thrown above leaves before this point, so a step that fails halfway is not
    // committed.
    t.commit();
}

} // namespace lab

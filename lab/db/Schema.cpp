#include "lab/db/Schema.h"

#include "lab/db/LabLog.h"
#include "lab/db/Sqlite.h"

#include <QtCore/QList>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace lab::db {

namespace {

struct Migration
{
    int version;
    const char *sql;
    void (*then)(Database &) = nullptr; // what SQL alone cannot do, run after sql
};

void fillNameKeys(Database &db);

// Names are stored as the user wrote them and compared without regard to case. Version 1
// did that with COLLATE NOCASE, which folds only A-Z; from version 2 on, trees, objects,
// servers and bindery objects carry name_key (see nameKey), and lookups and the unique
// indexes use it. The NOCASE columns and their constraints stay: SQLite cannot drop them
// without rebuilding tables that others refer to, and whatever they refuse the keys refuse
// as well. Attribute names keep NOCASE alone: they are the directory schema's names, plain
// ASCII. Rows that other programs may refer to by number (objects, bindery objects) use
// AUTOINCREMENT so that a number is never given to a second row.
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
    // Until version 2 nothing was ever detached when its last handle closed, so every
    // connection a lab holds was made to stay.
    {2, R"sql(
ALTER TABLE trees ADD COLUMN name_key TEXT;
ALTER TABLE objects ADD COLUMN name_key TEXT;
ALTER TABLE servers ADD COLUMN name_key TEXT;
ALTER TABLE bindery_objects ADD COLUMN name_key TEXT;
UPDATE ws_connections SET permanent = 1;
)sql",
     fillNameKeys},
    // Agent modules loaded on servers and the NCP extensions they (or tests) registered. An
    // extension's id is its row's, so that an id is never given twice, not even across an
    // unload and a load; its name is bytes, compared exactly, as the server compares them.
    {3, R"sql(
CREATE TABLE loaded_modules (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    file_name TEXT NOT NULL,
    load_time INTEGER NOT NULL,
    UNIQUE (server_id, file_name)
);
CREATE TABLE ncp_extensions (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    module_id INTEGER REFERENCES loaded_modules(id) ON DELETE CASCADE,
    name BLOB NOT NULL,
    major INTEGER NOT NULL,
    minor INTEGER NOT NULL,
    revision INTEGER NOT NULL,
    UNIQUE (server_id, name)
);
CREATE INDEX ncp_extensions_module ON ncp_extensions(module_id);
)sql"},
    // Volumes and what NetWare keeps about their entries besides the files on disk. An entry's
    // row is found by its path from the volume root in long names, keyed like names (see
    // nameKey), and its parent's key, so that a directory's rows come in one query. Entries
    // carry their number so that it survives a rename; trustees name objects by their ids on
    // the volume's server, as the server keeps them. The drive table is the workstation's:
    // every program sharing the lab maps the same drives.
    {4, R"sql(
CREATE TABLE volumes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    name TEXT NOT NULL,
    name_key TEXT NOT NULL,
    mounted INTEGER NOT NULL DEFAULT 1,
    long_names INTEGER NOT NULL,
    extended_figures INTEGER NOT NULL,
    block_size_kb INTEGER NOT NULL,
    total_kb INTEGER NOT NULL,
    purgeable_kb INTEGER NOT NULL,
    not_yet_purgeable_kb INTEGER NOT NULL,
    compressed_kb INTEGER NOT NULL,
    precompressed_kb INTEGER NOT NULL,
    total_dir_entries INTEGER NOT NULL,
    status_flags INTEGER NOT NULL,
    owner_id INTEGER REFERENCES objects(id) ON DELETE SET NULL,
    UNIQUE (server_id, number),
    UNIQUE (server_id, name_key)
);
CREATE TABLE entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    path_key TEXT NOT NULL,
    parent_key TEXT,
    entry_number INTEGER NOT NULL,
    dos_name BLOB NOT NULL,
    attributes INTEGER NOT NULL,
    creation_date INTEGER NOT NULL,
    creation_time INTEGER NOT NULL,
    modify_date INTEGER NOT NULL,
    modify_time INTEGER NOT NULL,
    access_date INTEGER NOT NULL,
    archive_date INTEGER NOT NULL,
    archive_time INTEGER NOT NULL,
    creator INTEGER NOT NULL,
    modifier INTEGER NOT NULL,
    archiver INTEGER NOT NULL,
    inherited_rights_mask INTEGER NOT NULL,
    space_limit INTEGER NOT NULL DEFAULT 0,
    UNIQUE (volume_id, path_key)
);
CREATE INDEX entries_parent ON entries(volume_id, parent_key);
CREATE TABLE trustees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    object_id INTEGER NOT NULL,
    rights INTEGER NOT NULL,
    UNIQUE (entry_id, object_id)
);
CREATE TABLE ws_drives (
    letter TEXT PRIMARY KEY,
    conn_ref INTEGER NOT NULL,
    volume_path BLOB NOT NULL
);
)sql"},
    // The server's side of its console: what a loaded module told the server about itself
    // when it loaded (number, names, type, version, date, flags, its LOAD arguments), the
    // search paths, SET values and the console lines that NCF files ran; the connections'
    // activity for the agents' counts. Module numbers count up per server and are never given
    // twice, so the last one given is kept with the server. Every server searches SYS:SYSTEM.
    {
        5,
        R"sql(
ALTER TABLE loaded_modules ADD COLUMN module_number INTEGER;
ALTER TABLE loaded_modules ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE loaded_modules ADD COLUMN copyright TEXT NOT NULL DEFAULT '';
ALTER TABLE loaded_modules ADD COLUMN module_type INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN major INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN minor INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN revision INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN module_date INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN flags INTEGER NOT NULL DEFAULT 0;
ALTER TABLE loaded_modules ADD COLUMN arguments TEXT NOT NULL DEFAULT '';
UPDATE loaded_modules SET module_number = id;
CREATE UNIQUE INDEX loaded_modules_number ON loaded_modules(server_id, module_number);
ALTER TABLE servers ADD COLUMN last_module_number INTEGER NOT NULL DEFAULT 0;
UPDATE servers SET last_module_number =
    (SELECT COALESCE(MAX(module_number), 0) FROM loaded_modules WHERE server_id = servers.id);
CREATE TABLE search_paths (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    path TEXT NOT NULL,
    PRIMARY KEY (server_id, position)
);
INSERT INTO search_paths (server_id, position, kind, path) SELECT id, 1, 0, 'SYS:SYSTEM' FROM servers;
CREATE TABLE set_parameters (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name_key TEXT NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (server_id, name_key)
);
CREATE TABLE console_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    time INTEGER NOT NULL,
    line TEXT NOT NULL
);
CREATE INDEX console_lines_server ON console_lines(server_id, id);
ALTER TABLE server_connections ADD COLUMN last_request INTEGER;
ALTER TABLE server_connections ADD COLUMN open_files INTEGER NOT NULL DEFAULT 0;
)sql",
    },
    // Deleted files kept for salvage, in the folder they were deleted from (or DELETED.SAV at
    // the volume's root, once that folder went too), with who deleted them and when; their
    // contents wait in the lab's salvage store under the row's id. And the files connections
    // hold open, which a delete must leave alone.
    {
        6,
        R"sql(
CREATE TABLE deleted_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    folder_key TEXT NOT NULL,
    folder_path TEXT NOT NULL,
    long_name BLOB NOT NULL,
    dos_name BLOB NOT NULL,
    attributes INTEGER NOT NULL,
    size INTEGER NOT NULL,
    creation_date INTEGER NOT NULL,
    creation_time INTEGER NOT NULL,
    modify_date INTEGER NOT NULL,
    modify_time INTEGER NOT NULL,
    access_date INTEGER NOT NULL,
    archive_date INTEGER NOT NULL,
    archive_time INTEGER NOT NULL,
    creator INTEGER NOT NULL,
    modifier INTEGER NOT NULL,
    archiver INTEGER NOT NULL,
    deleted_date INTEGER NOT NULL,
    deleted_time INTEGER NOT NULL,
    deletor INTEGER NOT NULL
);
CREATE INDEX deleted_files_folder ON deleted_files(volume_id, folder_key);
CREATE TABLE open_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    path_key TEXT NOT NULL,
    server_id INTEGER NOT NULL,
    number INTEGER NOT NULL,
    FOREIGN KEY (server_id, number) REFERENCES server_connections(server_id, number)
        ON DELETE CASCADE
);
CREATE INDEX open_files_path ON open_files(volume_id, path_key);
)sql",
    },
    // What a server's console keeps between two keys, as every workstation that looks at it
    // sees it: the active screen (by the module that opened it; 0 the System Console), the line
    // being typed at the prompt, the lines typed before (one a line), where Up and Down stand
    // among them, the last console line cleared away, and the bars of the utilities' menus
    // ("module=item" pairs, one a line).
    {
        7,
        R"sql(
CREATE TABLE console_states (
    server_id INTEGER PRIMARY KEY REFERENCES servers(id) ON DELETE CASCADE,
    active INTEGER NOT NULL DEFAULT 0,
    input TEXT NOT NULL DEFAULT '',
    history TEXT NOT NULL DEFAULT '',
    recall INTEGER NOT NULL DEFAULT 0,
    cleared_up_to INTEGER NOT NULL DEFAULT 0,
    selected TEXT NOT NULL DEFAULT ''
);
)sql",
    },
    // A server's connection table as the server keeps it: each connection's network address
    // (14 bytes, none: made up from the number), its counters, whether it holds a licence (none:
    // once it is authenticated) and whether the station takes messages; the maximum number of
    // connections (none: the licensed ones). Open files get what the server tells of them, and
    // no longer refer to a connection row, since connection 0, the server itself, has none:
    // a trigger takes a connection's files, locks, semaphores and messages with it instead.
    // And the live state: per server the simulation's epoch and the last step it took, the
    // files it may open and how many stations it keeps busy.
    {
        8,
        R"sql(
ALTER TABLE servers ADD COLUMN max_connections INTEGER;
ALTER TABLE server_connections ADD COLUMN address BLOB;
ALTER TABLE server_connections ADD COLUMN bytes_read INTEGER NOT NULL DEFAULT 0;
ALTER TABLE server_connections ADD COLUMN bytes_written INTEGER NOT NULL DEFAULT 0;
ALTER TABLE server_connections ADD COLUMN requests INTEGER NOT NULL DEFAULT 0;
ALTER TABLE server_connections ADD COLUMN licensed INTEGER;
ALTER TABLE server_connections ADD COLUMN refuses_messages INTEGER NOT NULL DEFAULT 0;
ALTER TABLE server_connections ADD COLUMN simulated INTEGER NOT NULL DEFAULT 0;
CREATE TABLE open_files_8 (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    path_key TEXT NOT NULL,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    task INTEGER NOT NULL DEFAULT 1,
    lock_type INTEGER NOT NULL DEFAULT 0,
    access_control INTEGER NOT NULL DEFAULT 1,
    lock_flag INTEGER NOT NULL DEFAULT 0,
    fork_count INTEGER NOT NULL DEFAULT 1,
    name_space INTEGER NOT NULL DEFAULT 0
);
INSERT INTO open_files_8 (id, volume_id, path_key, server_id, number)
    SELECT id, volume_id, path_key, server_id, number FROM open_files;
DROP TABLE open_files;
ALTER TABLE open_files_8 RENAME TO open_files;
CREATE INDEX open_files_path ON open_files(volume_id, path_key);
CREATE INDEX open_files_connection ON open_files(server_id, number);
CREATE TABLE logical_locks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    task INTEGER NOT NULL,
    status INTEGER NOT NULL,
    name BLOB NOT NULL
);
CREATE INDEX logical_locks_connection ON logical_locks(server_id, number);
CREATE TABLE semaphores (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name BLOB NOT NULL,
    value INTEGER NOT NULL,
    UNIQUE (server_id, name)
);
CREATE TABLE semaphore_opens (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    semaphore_id INTEGER NOT NULL REFERENCES semaphores(id) ON DELETE CASCADE,
    server_id INTEGER NOT NULL,
    number INTEGER NOT NULL,
    task INTEGER NOT NULL
);
CREATE INDEX semaphore_opens_connection ON semaphore_opens(server_id, number);
CREATE TABLE record_locks (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    path_key TEXT NOT NULL,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    task INTEGER NOT NULL,
    lock_type INTEGER NOT NULL,
    record_start INTEGER NOT NULL,
    record_end INTEGER NOT NULL
);
CREATE INDEX record_locks_path ON record_locks(volume_id, path_key);
CREATE INDEX record_locks_connection ON record_locks(server_id, number);
CREATE TABLE messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    time INTEGER NOT NULL,
    from_console INTEGER NOT NULL,
    text BLOB NOT NULL
);
CREATE INDEX messages_connection ON messages(server_id, number);
CREATE TRIGGER server_connections_gone AFTER DELETE ON server_connections BEGIN
    DELETE FROM open_files WHERE server_id = old.server_id AND number = old.number;
    DELETE FROM logical_locks WHERE server_id = old.server_id AND number = old.number;
    DELETE FROM semaphore_opens WHERE server_id = old.server_id AND number = old.number;
    DELETE FROM record_locks WHERE server_id = old.server_id AND number = old.number;
    DELETE FROM messages WHERE server_id = old.server_id AND number = old.number;
END;
CREATE TRIGGER semaphore_opens_gone AFTER DELETE ON semaphore_opens
WHEN NOT EXISTS (SELECT 1 FROM semaphore_opens WHERE semaphore_id = old.semaphore_id) BEGIN
    DELETE FROM semaphores WHERE id = old.semaphore_id;
END;
CREATE TABLE simulations (
    server_id INTEGER PRIMARY KEY REFERENCES servers(id) ON DELETE CASCADE,
    epoch INTEGER NOT NULL,
    step INTEGER NOT NULL DEFAULT 0,
    stations INTEGER NOT NULL
);
CREATE TABLE simulation_files (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    path TEXT NOT NULL
);
CREATE INDEX simulation_files_server ON simulation_files(server_id, id);
)sql",
    },
    // A server's clock runs with the lab's clock; what is kept is how far it was set away from
    // the lab clock's local wall time, in milliseconds. Every server of an older lab shows the
    // lab clock's time until someone sets its date or time.
    {
        9,
        R"sql(
ALTER TABLE servers ADD COLUMN clock_offset_ms INTEGER NOT NULL DEFAULT 0;
)sql",
    },
    // SET values are kept typed, by the key of the parameter's name (upper case, no blanks),
    // only for the parameters ever set; the others read as their defaults. What the older
    // table held by name is moved over by the server's own step (it knows the parameters),
    // which then drops the older table.
    {
        10,
        R"sql(
CREATE TABLE set_values (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    name_key TEXT NOT NULL,
    number INTEGER NOT NULL DEFAULT 0,
    text TEXT NOT NULL DEFAULT '',
    PRIMARY KEY (server_id, name_key)
);
)sql",
    },
    // What a server counts of itself (lab/server/Statistics.h): the load it has served since
    // it came up, those of its connections that are gone included (a lab of an older version
    // starts from what its connections hold); its LAN boards, each a frame of a driver with its
    // configuration; its protocol stacks with their own counters and the boards they are bound
    // to; and the counters a test set, as offsets from the model's figure.
    {
        11,
        R"sql(
CREATE TABLE server_load (
    server_id INTEGER PRIMARY KEY REFERENCES servers(id) ON DELETE CASCADE,
    requests INTEGER NOT NULL DEFAULT 0,
    bytes_read INTEGER NOT NULL DEFAULT 0,
    bytes_written INTEGER NOT NULL DEFAULT 0,
    connections_made INTEGER NOT NULL DEFAULT 0,
    peak_connections INTEGER NOT NULL DEFAULT 0
);
INSERT INTO server_load (server_id, requests, bytes_read, bytes_written, connections_made,
                         peak_connections)
    SELECT server_id, SUM(requests), SUM(bytes_read), SUM(bytes_written), COUNT(*), COUNT(*)
    FROM server_connections GROUP BY server_id;
CREATE TABLE lan_boards (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    frame_loaded INTEGER NOT NULL,
    config TEXT NOT NULL,
    PRIMARY KEY (server_id, number)
);
CREATE TABLE protocol_stacks (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    number INTEGER NOT NULL,
    short_name BLOB NOT NULL,
    counts_mask INTEGER NOT NULL,
    PRIMARY KEY (server_id, number)
);
CREATE TABLE stack_counters (
    server_id INTEGER NOT NULL,
    stack INTEGER NOT NULL,
    position INTEGER NOT NULL,
    name BLOB NOT NULL,
    per_thousand INTEGER NOT NULL,
    per_hour INTEGER NOT NULL,
    PRIMARY KEY (server_id, stack, position),
    FOREIGN KEY (server_id, stack) REFERENCES protocol_stacks(server_id, number) ON DELETE CASCADE
);
CREATE TABLE stack_bindings (
    server_id INTEGER NOT NULL,
    board INTEGER NOT NULL,
    stack INTEGER NOT NULL,
    weight INTEGER NOT NULL,
    PRIMARY KEY (server_id, board, stack),
    FOREIGN KEY (server_id, board) REFERENCES lan_boards(server_id, number) ON DELETE CASCADE,
    FOREIGN KEY (server_id, stack) REFERENCES protocol_stacks(server_id, number) ON DELETE CASCADE
);
CREATE TABLE counter_offsets (
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    record TEXT NOT NULL,
    field TEXT NOT NULL,
    delta INTEGER NOT NULL,
    PRIMARY KEY (server_id, record, field)
);
)sql",
    },
    // The space a user's files may take on a volume, as the server's volume restrictions keep
    // it: in 4 KB blocks, by the user's id on the volume's server.
    {
        12,
        R"sql(
CREATE TABLE space_restrictions (
    volume_id INTEGER NOT NULL REFERENCES volumes(id) ON DELETE CASCADE,
    object_id INTEGER NOT NULL,
    blocks INTEGER NOT NULL,
    PRIMARY KEY (volume_id, object_id)
);
)sql",
    },
    // The trustees a deleted file had, kept with it so that a salvage gives them back; they
    // go with the deleted file when it is purged or salvaged.
    {
        13,
        R"sql(
CREATE TABLE deleted_trustees (
    deleted_id INTEGER NOT NULL REFERENCES deleted_files(id) ON DELETE CASCADE,
    object_id INTEGER NOT NULL,
    rights INTEGER NOT NULL,
    PRIMARY KEY (deleted_id, object_id)
);
)sql",
    },
    // And its inherited rights mask; files deleted before it was kept come back with all rights.
    {
        14,
        R"sql(
ALTER TABLE deleted_files ADD COLUMN inherited_rights_mask INTEGER NOT NULL DEFAULT 507;
)sql",
    },
    // What the event scheduler of a server holds while its agent is loaded: the header and
    // records of the event file as it last read them, each event's next run and the moment it
    // last caught up to (server wall times in ms). It goes with the module's load.
    {
        15,
        R"sql(
CREATE TABLE scheduler_states (
    server_id INTEGER PRIMARY KEY REFERENCES servers(id) ON DELETE CASCADE,
    module_id INTEGER NOT NULL UNIQUE REFERENCES loaded_modules(id) ON DELETE CASCADE,
    header BLOB NOT NULL,
    caught_up INTEGER NOT NULL
);
CREATE TABLE scheduler_events (
    server_id INTEGER NOT NULL REFERENCES scheduler_states(server_id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    record BLOB NOT NULL,
    next_run INTEGER,
    PRIMARY KEY (server_id, position)
);
)sql",
    },
    // The journal of changes that touch a volume's folders and the database (see
    // lab/server/Journal.h): one row per change under way, written with its new rows before the
    // disk changes and gone with the final commit, with the program that made it. And the last
    // salvage number handed out, which only grows.
    {
        16,
        R"sql(
CREATE TABLE fs_journal (
    id INTEGER PRIMARY KEY,
    owner_pid INTEGER NOT NULL,
    owner_start INTEGER NOT NULL,
    kind INTEGER NOT NULL,
    volume_id INTEGER NOT NULL,
    from_disk TEXT NOT NULL,
    to_disk TEXT NOT NULL,
    path TEXT NOT NULL,
    target TEXT NOT NULL,
    number INTEGER NOT NULL,
    data BLOB
);
CREATE TABLE salvage_numbers (last INTEGER NOT NULL);
INSERT INTO salvage_numbers (last) SELECT COALESCE(MAX(id), 0) FROM deleted_files;
)sql",
    },
    // The lines of a server's SYS:ETC\RIBO.LOG on their way to the file (see
    // lab/server/Scheduler.h): written with the scheduler's run that made them, gone once the
    // file holds them; at is where in the file a write that began put the line.
    {
        17,
        R"sql(
CREATE TABLE scheduler_log (
    id INTEGER PRIMARY KEY,
    server_id INTEGER NOT NULL REFERENCES servers(id) ON DELETE CASCADE,
    line BLOB NOT NULL,
    at INTEGER
);
)sql",
    },
    // Whether a DOS name is taken in a folder is asked of the folder's rows by that name, not
    // of every row of the folder.
    {
        18,
        R"sql(
DROP INDEX entries_parent;
CREATE INDEX entries_parent ON entries(volume_id, parent_key, dos_name);
)sql",
    },
    // A volume whose folder is the server's DOS partition, which a module mounts a moment after
    // it starts: mount_at is that moment by the lab's clock (the volume counts as mounted from
    // then on, as if mounted were set), NULL when nothing is on its way.
    {
        19,
        R"sql(
ALTER TABLE volumes ADD COLUMN dos_partition INTEGER NOT NULL DEFAULT 0;
ALTER TABLE volumes ADD COLUMN mount_at INTEGER;
)sql",
    },
    // Whether a server takes logins (the console's DISABLE LOGIN and ENABLE LOGIN). Every
    // server of an older lab takes them, as a server does when it comes up.
    {
        20,
        R"sql(
ALTER TABLE servers ADD COLUMN login_enabled INTEGER NOT NULL DEFAULT 1;
)sql",
    },
    // What the antivirus blocker of a server holds while its agent is loaded (see
    // lab/server/Blocker.h): the running state, its log's stamp and the protected masks and
    // excepted files of the parameter file as it last read them, one a line. It goes with the
    // module's load.
    {
        21,
        R"sql(
CREATE TABLE blocker_states (
    server_id INTEGER PRIMARY KEY REFERENCES servers(id) ON DELETE CASCADE,
    module_id INTEGER NOT NULL UNIQUE REFERENCES loaded_modules(id) ON DELETE CASCADE,
    state INTEGER NOT NULL,
    stamp INTEGER NOT NULL,
    masks BLOB NOT NULL,
    exceptions BLOB NOT NULL
);
)sql",
    },
    // Whether a server tracks transactions (the console's DISABLE TTS and ENABLE TTS). Every
    // server of an older lab tracks them, as a server does when it comes up.
    {
        22,
        R"sql(
ALTER TABLE servers ADD COLUMN tts_enabled INTEGER NOT NULL DEFAULT 1;
)sql",
    },
    // A folder's rows in the order they were made, for the listing that sweeps them in a few
    // thousand at a time: each sweep starts where the last one stopped, rather than going
    // through every row of the folder by DOS name and sorting those past it.
    {
        23,
        R"sql(
CREATE INDEX entries_children ON entries(volume_id, parent_key, id);
)sql",
    },
};

constexpr const char *NameKeyIndexes = R"sql(
CREATE UNIQUE INDEX trees_name_key ON trees(name_key);
DROP INDEX objects_sibling;
CREATE UNIQUE INDEX objects_sibling ON objects(parent_id, name_key);
CREATE UNIQUE INDEX servers_name_key ON servers(name_key);
CREATE UNIQUE INDEX bindery_objects_name_key ON bindery_objects(server_id, name_key, type);
)sql";

// Fills name_key of one table. scope is an SQL expression for what a name must be unique in
// (NULL: the row stands alone, as a tree's [Root] does). Names that only NOCASE told apart
// ("MÜLLER" and "müller" side by side) now clash: the older row keeps the plain key, a newer
// one gets a key no name can have, so that nothing is lost and ids stay; it is still listed
// and found by id, and a lookup by name finds the older one.
void fillKeys(Database &db, const char *table, const char *scope)
{
    struct Row
    {
        std::int64_t id;
        QString name;
        std::optional<QString> scope;
    };
    QList<Row> rows;
    {
        auto s = db.query(
            ("SELECT id, name, " + std::string(scope) + " FROM " + table + " ORDER BY id").c_str());
        while (s.step())
            rows.append(
                Row{s.int64(0), s.text(1), s.isNull(2) ? std::nullopt : std::optional(s.text(2))});
    }
    std::set<std::pair<QString, QString>> taken;
    auto update =
        db.prepare((std::string("UPDATE ") + table + " SET name_key = ? WHERE id = ?").c_str());
    for (const Row &row : rows) {
        QString key = nameKey(row.name);
        if (row.scope && !taken.emplace(*row.scope, key).second) {
            qCWarning(logDb) << "in" << table << row.name << "differs from an older name"
                             << "only in case; it keeps its id, but its name finds the older one";
            key += QChar(u'\uFFFF') + QString::number(row.id);
        }
        update.bind(1, key).bind(2, row.id);
        update.run();
        update.reset();
    }
}

void fillNameKeys(Database &db)
{
    fillKeys(db, "trees", "''");
    fillKeys(db, "objects", "parent_id");
    fillKeys(db, "servers", "''");
    fillKeys(db, "bindery_objects", "server_id || '/' || type");
    db.exec(NameKeyIndexes);
}

int currentVersion(Database &db)
{
    auto s = db.query("SELECT value FROM meta WHERE key = 'schema_version'");
    return s.step() ? s.integer(0) : 0;
}

} // namespace

int latestSchemaVersion()
{
    return std::prev(std::end(Migrations))->version;
}

QString nameKey(const QString &name)
{
    // Letter by letter, so that a key never changes length: upper-casing first makes a
    // letter and its capital meet even where folding alone would keep them apart (the
    // dotless i), and no letter grows into two ("ß" stays one letter, as on the server).
    QList<uint> letters = name.toUcs4();
    for (uint &c : letters)
        c = QChar::toCaseFolded(QChar::toUpper(c));
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(letters.constData()),
                             letters.size());
}

void migrate(Database &db, int target, const LaterSteps &later)
{
    if (target <= 0)
        target = latestSchemaVersion();
    Transaction t(db, Transaction::Kind::Write);
    db.exec("CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value)");
    const int from = currentVersion(db);
    if (from > latestSchemaVersion())
        throw Error(0, "the lab database " + db.path().toStdString() + " has schema version " +
                           std::to_string(from) + ", newer than this program knows");
    for (const Migration &m : Migrations) {
        if (m.version <= from || m.version > target)
            continue;
        qCInfo(logDb) << "migrating" << db.path() << "to schema version" << m.version;
        db.exec(m.sql);
        if (m.then)
            m.then(db);
        if (const auto step = later.find(m.version); step != later.end())
            step->second(db);
    }
    if (from < target)
        db.query("INSERT OR REPLACE INTO meta (key, value) VALUES ('schema_version', ?)", target)
            .run();
    t.commit();
}

} // namespace lab::db

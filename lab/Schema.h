#pragma once
// The lab database's schema and its migrations. A later change adds a step with the next
// version number to the list in Schema.cpp; a lab folder is brought up to date when it is opened.

namespace lab::sql {
class Database;
}

namespace lab {

// Brings the database to the newest schema version in one write transaction. Throws
// sql::Error, also when the database was written by a newer build.
void migrate(sql::Database &db);

int latestSchemaVersion();

} // namespace lab

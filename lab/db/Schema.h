#pragma once
// The lab database's schema and its migrations. A later change adds a step with the next
// version number to the list in Schema.cpp; a lab folder is brought up to date when it is opened.

#include <QtCore/QString>
#include <functional>
#include <map>

namespace lab::db {
class Database;
}

namespace lab::db {

// What a migration needs of the layers above the database (what a module says of itself, say),
// by the version of the migration it belongs to: run in the migration's transaction after its
// SQL, so that the database knows the step is there but not what it does.
using LaterSteps = std::map<int, std::function<void(Database &)>>;

// Brings the database to schema version target (the newest when not given) in one write
// transaction. Throws Error, also when the database was written by a newer build.
// Only tests stop short of the newest version, to make a lab as an older build left it.
void migrate(Database &db, int target = 0, const LaterSteps &later = {});

int latestSchemaVersion();

// What a name is looked up and kept unique by: names of trees, NDS objects, servers and
// bindery objects ignore case in every letter the code pages hold, not only in A-Z. Every
// row with a name stores this key in its name_key column beside the name as written.
QString nameKey(const QString &name);

} // namespace lab::db

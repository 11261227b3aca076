/*
 * Makes the lab folder, opens the database inside it and migrates the schema before the
 * constructor returns; folder_ must be initialised before db_, whose path is built from it.
 */
#include "lab/Store.h"

#include "lab/Schema.h"

#include <QtCore/QDir>

namespace lab {

namespace {

QString prepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw sql::Error(0, "cannot create the lab folder " + folder.toStdString());
    return QDir(folder).absolutePath();
}

} // namespace

Store::Store(const QString &folder)
    : folder_(prepareFolder(folder)), db_(folder_ + u'/' + databaseFileName())
{
    migrate(db_);
}

QString Store::databaseFileName()
{
    return QStringLiteral("lab.db");
}

} // namespace lab

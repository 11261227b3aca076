#include "lab/db/Store.h"

#include "lab/db/LabLog.h"
#include "lab/db/Schema.h"

#include <QtCore/QDir>

namespace lab::db {

namespace {

QString prepareFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw Error(0, "cannot create the lab folder " + folder.toStdString());
    return QDir(folder).absolutePath();
}

} // namespace

Store::Store(const QString &folder, const LaterSteps &later)
try : folder_(prepareFolder(folder)), db_(folder_ + u'/' + databaseFileName()) {
    migrate(db_, 0, later);
} catch (const Error &e) {
    if (!e.isDamage())
        throw;
    // The members are gone here; the message is made from what the caller gave.
    const QString labFolder = QDir(folder).absolutePath();
    throw Error(e.code(),
                "The lab database " + QString(labFolder + u'/' + databaseFileName()).toStdString() +
                    " is damaged: SQLite says \"" + e.reason() +
                    "\". Nothing was changed. To start afresh, stop every program of the "
                    "suite and move or delete the lab folder " +
                    labFolder.toStdString() + "; the next start creates the default network again.",
                e.reason());
}

namespace {

// Runs each piece of work in a write transaction of its own; one that fails is logged, and the
// rest still run.
void runEach(Database &db, const std::vector<std::function<void(Database &)>> &work,
             const char *after) noexcept
{
    for (const auto &piece : work) {
        try {
            Transaction t(db, Transaction::Kind::Write);
            piece(db);
            t.commit();
        } catch (const std::exception &e) {
            qCWarning(logDb) << "work after" << after << "failed:" << e.what();
        } catch (...) {
            qCWarning(logDb) << "work after" << after << "failed";
        }
    }
}

} // namespace

void Store::runAfterCommit()
{
    runEach(db_, db_.takeAfterCommit(), "a commit");
}

void Store::runAfterEnd(bool committed) noexcept
{
    runEach(db_, db_.takeAfterEnd(committed), "a transaction");
}

QString Store::databaseFileName()
{
    return QStringLiteral("lab.db");
}

} // namespace lab::db

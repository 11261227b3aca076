#pragma once
// The lab's database connection, shared by every thread of one program. Any thread may call
// read and write; the store runs one transaction at a time, in the order they were asked for (a
// thread that runs one after another cannot keep the others out). A function handed to read or
// write must not call back into the store.

#include "lab/db/Schema.h"
#include "lab/db/Sqlite.h"
#include "lab/db/TurnLock.h"

#include <QtCore/QString>
#include <mutex>
#include <type_traits>

namespace lab::db {

class Store
{
public:
    // Creates the folder when missing and opens (creating, migrating) lab.db inside it; later
    // are the migrations' steps of the layers above (see migrate).
    explicit Store(const QString &folder, const LaterSteps &later = {});

    QString folder() const { return folder_; }
    static QString databaseFileName();

    // How long a transaction waits for another program's write lock before it fails; ten
    // seconds unless set.
    void setBusyTimeout(std::chrono::milliseconds timeout)
    {
        std::lock_guard lock(mutex_);
        db_.setBusyTimeout(timeout);
    }
    // The clock the rows are read by (see Database::setClock).
    void setClock(std::function<std::int64_t()> msSinceEpoch)
    {
        std::lock_guard lock(mutex_);
        db_.setClock(std::move(msSinceEpoch));
    }

    // What is committed to the database now (Database::changeMark); no lock is taken.
    ChangeMark changeMark() const { return db_.changeMark(); }

    // Runs f(Database &) in a read transaction and returns what it returns.
    template <typename F> auto read(F &&f) { return run(Transaction::Kind::Read, f); }
    // Runs f(Database &) in a write transaction, committed when f returns normally; then the
    // work f asked for after the commit (Database::afterCommit), and after the transaction's
    // end however it ended (Database::afterEnd).
    template <typename F> auto write(F &&f) { return run(Transaction::Kind::Write, f); }

private:
    template <typename F> auto run(Transaction::Kind kind, F &f)
    {
        std::lock_guard lock(mutex_);
        // Last, however the transaction ended.
        struct Ended
        {
            Store &store;
            bool committed = false;
            ~Ended() { store.runAfterEnd(committed); }
        } ended{*this};
        Transaction t(db_, kind);
        if constexpr (std::is_void_v<std::invoke_result_t<F &, Database &>>) {
            f(db_);
            t.commit();
            ended.committed = true;
            runAfterCommit();
        } else {
            auto result = f(db_);
            t.commit();
            ended.committed = true;
            runAfterCommit();
            return result;
        }
    }
    // The call is done and kept whatever happens here: work that fails is logged and stays
    // for its owner to find in the database again.
    void runAfterCommit();
    // The same for the work asked for after the transaction's end; never throws.
    void runAfterEnd(bool committed) noexcept;

    QString folder_;
    TurnLock mutex_; // guards db_ and every statement prepared on it
    Database db_;
};

} // namespace lab::db

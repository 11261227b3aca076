#pragma once
// The order every change that touches both a volume's folders and the database keeps, and the
// mending of what a dead program left half-way. Any thread may call these inside its write
// transaction (settle outside any).
//
// 1. The database records the intent: the new rows and a journal row saying what the disk
//    change will be (from which path to which, and what undoing it needs), committed together
//    (Record commits what the caller's transaction holds and opens the next one).
// 2. The disk changes: one rename or removal, which either happened or did not.
// 3. The journal row goes (Record::close), with the rows that the disk change leaves to go, in
//    the caller's final commit.
//
// Opening a lab settles every journal row whose program is gone: where the disk changed, the
// change is finished (the rows that were to go, go); where it did not, the rows of step 1 are
// undone. So an acknowledged change is never lost and nothing half-done shows after the next
// open.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace lab::db {
class Database;
class Store;
} // namespace lab::db

namespace lab::server::journal {

enum class Kind {
    Rename,  // an entry and its subtree: rows moved to the target at step 1, disk renamed
    Delete,  // a file into the salvage store: its deleted row made at step 1, its rows go at 3
    Salvage, // a deleted file back: its rows made at step 1, its deleted row goes at 3
    Purge,   // a deleted file's contents: its deleted row gone at step 1, the store file removed
    Write,   // a file written beside its target and renamed over it: a new one's rows made at
             // step 1 (data "new"), an older one's rows changed at step 3
    Create,  // a folder: its rows made at step 1, the folder made
    Remove,  // a file or an empty folder taken away for good: its rows go at step 3
};

struct Intent
{
    Kind kind = Kind::Rename;
    std::int64_t volume = 0; // the volume's key
    QByteArray fromDisk;     // what the disk change takes away (the disk's bytes of a path
                             // in the lab folder); empty for a new folder
    QByteArray toDisk;       // what it makes; empty for a removal
    QString path;            // the entry's path on the volume, before the change
    QString target;          // and after it
    std::int64_t number = 0; // the salvage number
    QByteArray data;         // what undoing needs besides (a rename's old DOS name)
};

// While one lives, what is done on db is recorded in no journal row and nothing is committed
// before its time: a lab being built makes all its files and folders in one transaction, which
// takes its whole staging folder along when it fails.
class Unrecorded
{
public:
    explicit Unrecorded(db::Database &db);
    ~Unrecorded();
    Unrecorded(const Unrecorded &) = delete;
    Unrecorded &operator=(const Unrecorded &) = delete;

private:
    db::Database &db_;
};

// A journal row of this program, in flight while the object lives.
class Record
{
public:
    // Step 1: writes the journal row and commits it with what the caller's write transaction
    // holds so far, then opens the next one. Throws db::Error when the commit fails (a full
    // disk): then nothing was recorded and the disk must not change.
    Record(db::Database &db, const Intent &intent);
    ~Record();
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;

    // Step 3: the row goes with the caller's commit. A record that goes without (the change
    // stopped by an exception) is settled by the disk's state once the caller's transaction
    // has ended, committed or not (db::Database::afterEnd).
    void close(db::Database &db);

private:
    db::Database *db_;
    QString lab_;
    std::int64_t id_ = 0;
    bool closed_ = false;
};

// The next salvage number: never one handed out before, nor one a file in the store holds.
std::int64_t nextSalvageNumber(db::Database &db, const QString &storeFolder);

// What opening a lab found and did.
struct Settled
{
    int forward = 0;   // journal rows whose disk change had happened: finished
    int back = 0;      // journal rows whose disk change had not: undone
    int storeOnly = 0; // salvage-store files without a deleted row (reported)
    int rowsOnly = 0;  // deleted rows without a store file (reported)
};
// Settles the journal rows of programs that are gone (and of this one that are no longer in
// flight), then checks the salvage stores against their rows; the lab log says what it found.
Settled settle(db::Store &store);

// For tests: called with the operation and the number of each step as it is reached. Steps:
// 1 journal row committed, 2 disk changed, 3 rows of the change written (the final commit
// follows). What it throws ends the operation there; _exit ends the program there.
void setStepHook(std::function<void(Kind kind, int step)> hook);
void reached(Kind kind, int step);
const char *nameOf(Kind kind);

} // namespace lab::server::journal

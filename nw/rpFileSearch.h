#pragma once
// Fetching what the agent's directory search found: batches of entries and the names of the
// directories they lie in (TFileSearchProcess), and a plain listing of one directory's file or
// subdirectory names (TDirListProcess). Used by one thread at a time.

#include "nw/rpDirSearch.h"
#include "nwclient/Entries.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QList>

namespace nw {

// A batch record: the fixed fields, then the name with its terminating zero and, where the
// agent gives one, the entry's DOS name with its own zero, within the record's length.
constexpr qsizetype DS_RecordFixedSize = 30;
constexpr qsizetype DS_MaxNameLength = 255;
constexpr qsizetype DS_MaxDosNameLength = 12;

// Parses one batch reply (a count, then the variable-length records) into entries, the
// directory index of each in dirEntNum; dosNames, when given, receives each entry's DOS name
// at the same index, empty for a record that holds one name only. False for a reply that does
// not hold what it declares (a record shorter than its fixed part or running past the reply,
// a name longer than 255 bytes or not terminated inside its record, a DOS name longer than 12
// bytes or not terminated inside its record, fewer or more records than the count); entries
// and dosNames hold the records read up to there.
bool ParseDirSearchBatch(const QByteArray &reply, QList<nwc::EntryInfo> &entries,
                         QByteArrayList *dosNames = nullptr);

class TFileSearchProcess : public TDirSearchProcess
{
public:
    TFileSearchProcess(nwc::ConnRef ConnRef, TSearchCtrl &Ctrl);

    // The next batch, replacing the last one. A reply that does not hold what it declares
    // leaves the batch empty and answers False: its records cannot be told from the bytes
    // around them. Names, when given, is the caller's table of directory names by index,
    // completed before an entry that refers past it is added. The last error is 0 afterwards
    // in every case.
    bool FetchBatch(QByteArrayList *Names = nullptr);
    // Appends the names of the directories from index Names.size() on, until the agent
    // refuses an index or answers a name without its terminating zero.
    void FetchNames(QByteArrayList &Names);
    int BatchCount() const { return int(FBatch.size()); }
    const nwc::EntryInfo &GetBatchEntry(int Index) const { return FBatch.at(Index); }
    // The entry's DOS name; its one name where the agent gave no other (a volume without long
    // names has DOS names only).
    QByteArray GetBatchDosName(int Index) const;
    void ClearBatch();

private:
    QList<nwc::EntryInfo> FBatch;
    QByteArrayList FBatchDosNames; // by index of FBatch; empty where the record held one name
};

// Holds the listing's own control, so that the control is complete before the search that
// is opened with it.
struct TDirListCtrlHolder
{
    TSearchCtrl FCtrl;
};

class TDirListProcess : private TDirListCtrlHolder, public TFileSearchProcess
{
public:
    // Fetches that bring nothing, once the agent is done, before a listing that it still owes
    // entries is given up.
    static constexpr int MaxIdleFetchesWhenDone = 3;
    // Time between status polls while there is nothing to fetch: FirstPollInterval at first
    // and after any poll that shows more entries found, doubled at every poll that shows none
    // up to PollInterval. The disk tree lists a node's subdirectories on
    // the main thread, and a small directory is done within a millisecond or two: it must not
    // cost the window, nor a walk that lists the subdirectories of every directory it enters,
    // more than that. A long search that finds nothing soon polls every PollInterval: a poll
    // is one small request, and twenty a second cost the server nothing it would notice.
    static constexpr std::int64_t FirstPollInterval = 1;
    static constexpr std::int64_t PollInterval = 50;

    // Mode 2: subdirectory names; 1: file names. Path is a volume path in long names; the agent
    // is sent its DOS form, and is not asked at all when that cannot be had.
    TDirListProcess(nwc::ConnRef ConnRef, int Mode, const QByteArray &Mask, const QByteArray &Path);
    ~TDirListProcess() override;

    // Appends every entry's name (with DosNames its DOS name) and, with Attributes, its
    // attribute word at the same place, and answers True. False, with Strings and Attributes
    // as they were, when the process is not open or the agent fails before the listing is
    // whole: a status poll that fails (a process that failed answers its failure's code), a
    // question, which a listing cannot answer, or an agent that is done yet keeps owing
    // entries. The caller then lists by other means; a part is never passed off as the whole.
    bool ListInto(QByteArrayList &Strings, bool DosNames = false,
                  QList<std::uint32_t> *Attributes = nullptr);

    const TSearchCtrl &Ctrl() const { return FCtrl; }

private:
    bool ListAll(QByteArrayList &Strings, bool DosNames, QList<std::uint32_t> *Attributes);
    static TSearchCtrl MakeListCtrl(nwc::ConnRef ConnRef, int Mode, const QByteArray &Mask,
                                    const QByteArray &Path);
};

} // namespace nw

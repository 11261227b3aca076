#pragma once
// Fetching what the agent's directory search found: batches of entries and the names of the
// directories they lie in (TFileSearchProcess), and a plain listing of one directory's file or
// subdirectory names (TDirListProcess). Used by one thread at a time.

#include "nw/rpDirSearch.h"
#include "nwclient/Entries.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QList>

namespace nw {

// Parses one batch reply (a count, then the variable-length records) into entries, the
// directory index of each in dirEntNum. False for a reply that does not hold what it declares;
// entries holds the records read up to there.
bool ParseDirSearchBatch(const QByteArray &reply, QList<nwc::EntryInfo> &entries);

class TFileSearchProcess : public TDirSearchProcess {
public:
    TFileSearchProcess(nwc::ConnRef ConnRef, TSearchCtrl &Ctrl);

    // The next batch. Names, when given, is the caller's table of directory names by index,
    // completed as the batch refers to new ones.
    bool FetchBatch(QByteArrayList *Names = nullptr);
    void FetchNames(QByteArrayList &Names);
    int BatchCount() const { return int(FBatch.size()); }
    nwc::EntryInfo GetBatchEntry(int Index) const { return FBatch.at(Index); }
    void ClearBatch() { FBatch.clear(); }

private:
    QList<nwc::EntryInfo> FBatch;
};

class TDirListProcess : public TFileSearchProcess {
public:
    // Mode 2: subdirectory names; 1: file names. Path is a volume path in long names.
    TDirListProcess(nwc::ConnRef ConnRef, int Mode, const QByteArray &Mask, const QByteArray &Path);
    ~TDirListProcess() override;

    // Appends every entry's name; False at once when the process is not open.
    bool ListInto(QByteArrayList &Strings);

private:
    TSearchCtrl FCtrl;
};

} // namespace nw

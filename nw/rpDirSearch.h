#pragma once
// The agent's directory search (procedure 0x00010021 of ORVEK:CS3): it walks a directory tree
// on the server, selects entries by a search control and hands them back in batches. This
// requester opens it and reads its status; rpFileSearch.h fetches what it found. Used by one
// thread at a time, like every requester.

#include "nw/rpRequester.h"
#include "nw/uSearchCtrl.h"

#include <QtCore/QByteArray>
#include <memory>

namespace nw {

constexpr std::uint32_t RP_DirSearchProc = 0x00010021;

// Sub-calls of the procedure.
constexpr std::uint32_t DS_Status = 0;
constexpr std::uint32_t DS_DirName = 1;
constexpr std::uint32_t DS_Batch = 4;
constexpr std::uint32_t DS_CurrentDir = 10;
constexpr std::uint32_t DS_Answer = 16;

// Sizes of the parameters and of the replies the agent gives.
constexpr std::size_t DS_ParamsHeaderSize = 48;
constexpr std::uint16_t DS_StatusSize = 277;
constexpr std::uint16_t DS_DirNameSize = 356;
constexpr std::uint32_t DS_BatchRoom = 4097;
constexpr std::uint16_t DS_BatchSize = DS_BatchRoom + 4;
constexpr std::uint16_t DS_CurrentDirSize = 1026;

// The open parameters of a search: the 48-byte header and the five strings. Changes a mask
// "*" of ctrl's include masks into "*.*", as it is sent. Empty when they would not fit into one
// open request (RPMaxPayload).
QByteArray BuildDirSearchParams(TSearchCtrl &ctrl, std::int32_t companionHandle);

class TDirSearchProcess : public TRProcRequester
{
public:
    // Opens the search unless a companion is given whose process is not open, the control
    // names no root (the agent walks from a root only) or does not fit into the open request;
    // callers then find IsOpen False and search without the agent. The requester owns the
    // companion and frees it before its own process closes.
    TDirSearchProcess(nwc::ConnRef ConnRef, std::unique_ptr<TRProcRequester> Companion,
                      TSearchCtrl &Ctrl);
    ~TDirSearchProcess() override;

    // False, with the status as it was, when the agent did not answer a whole status; a
    // process that failed answers its failure's code instead of one.
    bool PollStatus();
    // The directory being searched, asked for only when the agent has entered another one
    // since the last time; the kept text otherwise or when the agent does not answer one.
    QByteArray GetCurrentDir();
    bool Answer(std::int32_t Code, bool Flag);

    std::uint8_t Done() const { return FDone; }
    std::int32_t EntriesFound() const { return FEntriesFound; }
    std::int32_t CounterA() const { return FCounterA; }
    std::int32_t CounterB() const { return FCounterB; }
    std::int32_t DirCounter() const { return FDirCounter; }
    std::int32_t QuestionCode() const { return FQuestionCode; }
    const QByteArray &PositionText() const { return FPositionText; }
    TRProcRequester *Companion() const { return FCompanion.get(); }

private:
    std::unique_ptr<TRProcRequester> FCompanion;
    std::int32_t FLastDirCounter = -1;
    QByteArray FCurrentDir;
    std::uint8_t FDone = 0;
    std::int32_t FEntriesFound = 0;
    std::int32_t FCounterA = 0;
    std::int32_t FCounterB = 0;
    std::int32_t FDirCounter = 0;
    std::int32_t FQuestionCode = 0;
    QByteArray FPositionText;
};

} // namespace nw

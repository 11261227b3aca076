// The eleven statistics lists: which client call each reads and the rows it makes, in the
// order the rows are shown. The row names are fixed vocabulary (stored chart state and the
// statistics help texts are keyed by them), spelling slips included.

#include "nw/NwClient.h"
#include "nw/UConn.h"
#include "nw/uDir.h"
#include "nw/uPerfCounters.h"
#include "nwclient/CompletionCodes.h"
#include "nwclient/ServerStatistics.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <iterator>

namespace nw {

namespace {

// One row of a table that mixes plain numbers and times. Tables holding integers alone use bare
// strings instead and take the other SetRows overload.
struct TRowName
{
    // Serves as the row's key as well as its caption, so changing a letter makes it a different
    // row.
    const char *Name;
    std::uint8_t Type;
};

// Short aliases that keep the tables below readable as two columns.
constexpr std::uint8_t I = StatInteger;
constexpr std::uint8_t K = StatTicks;

// "Num Dirty Cache Hits" counts hits like its neighbours and is an integer row: shown as an
// interval it read as a time, and it could not be charted. Nothing stored depends on it being
// a tick row, since only integer rows are charted and help is found by name.
constexpr TRowName CacheRows[] = {
    {"Current Server Time", K},
    {"Original Num Of Cache Buffers", I},
    {"Current Num Of Cache Buffers", I},
    {"Cache Dirty Block Threshold", I},
    {"Wait Node Count", I},
    {"Wait Node Alloc Failure Count", I},
    {"Move Cache Node Count", I},
    {"Move Cache Node From Avail Count", I},
    {"Accelerate Cache Node Write Count", I},
    {"Remove Cache Node Count", I},
    {"Remove Cache Node From Avail Count", I},
    {"Read Existing Block Count", I},
    {"Read Existing Write Wait Count", I},
    {"Read Existing Partial Read Count", I},
    {"Read Existing Read Error Count", I},
    {"Write Block Count", I},
    {"Write Entire Block Count", I},
    {"Get Disk Count", I},
    {"Get Disk Need To Alloc Count", I},
    {"Get Disk Someone Beat Me Count", I},
    {"Get Disk Partial Read Count", I},
    {"Get Disk Read Error Count", I},
    {"Get Async Disk Count", I},
    {"Get Async Disk Need To Alloc", I},
    {"Get Async Disk Someone Beat Me", I},
    {"Error Doing Async Read Count", I},
    {"Get Disk No Read Count", I},
    {"Get Disk No Read Alloc Count", I},
    {"Get Disk No Read Beat Me Count", I},
    {"Disk Write Count", I},
    {"Disk Write Alloc Count", I},
    {"Disk Write Someone Beat Me Count", I},
    {"Write Error Count", I},
    {"Wait On Semaphore Count", I},
    {"Alloc Block Wait For Someone Count", I},
    {"Alloc Block Count", I},
    {"Alloc Block Wait Count", I},
    {"Num Cache Checks", I},
    {"Num Cache Hits", I},
    {"Num Dirty Cache Checks", I},
    {"Num Dirty Cache Hits", I},
    {"Cache Used While Checking", I},
    {"Wait For Dirty Blocks Decrease Count", I},
    {"Alloc Block From Avail Count", I},
    {"Alloc Block From LRU Count", I},
    {"Alloc Block Already Waiting", I},
    {"LRU Sitting Time", K},
    {"Max Byte Count", I},
    {"Min Num Of Cache Buffers", I},
    {"Min Cache Report Threshold", I},
    {"Alloc Waiting Count", I},
    {"Num Dirty Blocks", I},
    {"Cache Dirty Wait Time", I},
    {"Cache Max Concurrent Writes", I},
    {"Max Dirty Time", K},
    {"Num Of Dir Cache Buffers", I},
    {"Cache Byte To Block Shift Factor", I},
};

// Paired by position with the values array in TDirCacheStats::Retrieve. The type column decides
// how a number is shown, not its name: "dCDirtyWaitTime" is an integer row although it sounds like
// a time.
constexpr TRowName DirCacheRows[] = {
    {"Min Time Since File Delete", K},
    {"absMinTimeSinceFileDelete", K},
    {"Minimum Number Of Dir Cache Buffers", I},
    {"Maximum Number Of Dir Cache Buffers", I},
    {"Number Of Dir Cache Buffers", I},
    {"dCMinNonReferencedTime", K},
    {"dCWaitTimeBeforeNewBuffer", K},
    {"dCMaxConcurrentWrites", I},
    {"dCDirtyWaitTime", I},
    {"dCDoubleReadFlag", I},
    {"mapHashNodeCount", I},
    {"spaceRestrictionNodeCount", I},
    {"trusteeListNodeCount", I},
    {"percentOfVolumeUsedByDirs", I},
};

// Paired by position with TServerStats::Retrieve. A new counter has to be inserted at the same
// place in both lists.
constexpr const char *ServerRows[] = {
    "NCPStationsInUseCount",
    "NCPPeakStationsInUseCount",
    "NumOfNCPRequests",
    "ServerUtilization",
    "TotalPacketsServiced",
    "TotalPacketsRouted",
    "TooManyHops",
    "UnknownNetwork",
    "NoSpaceForService",
    "NoReceiveBuffers",
    "NotMyNetwork",
    "NetBIOSProgatedCount",
    "ReplyCanceledCount",
    "WriteHeldOffCount",
    "WriteHeldOffWithDupRequest",
    "InvalidRequestTypeCount",
    "BeingAbortedCount",
    "AlreadyDoingReallocCount",
    "DeAllocInvalidSlotCount",
    "DeAllocBeingProcessedCount",
    "DeAllocForgedPacketCount",
    "DeAllocStillTransmittingCount",
    "StartStationErrorCount",
    "InvalidSlotCount",
    "BeingProcessedCount",
    "ForgedPacketCount",
    "StillTransmittingCount",
    "ReExecuteRequestCount",
    "InvalidSequenceNumCount",
    "DuplicateIsBeingSentAlreadyCnt",
    "SentPositiveAcknowledgeCount",
    "SentDuplicateReplyCount",
    "NoMemForStationCtrlCount",
    "NoAvailableConnsCount",
    "ReallocSlotCount",
    "ReallocSlotCameTooSoonCount",
};

// Read across, then down: the second row shown is "NumOfAllocs", not the name under the first one.
// The values array is laid out in the same two columns so the two can be compared by eye.
constexpr const char *GarbageRows[] = {
    "GarbageNumOfChecks",      "NumOfAllocs",
    "FailedAllocRequestCount", "NoMoreMemAvailableCount",
    "NumOfGarbageCollections", "GarbageFoundSomeMem",
};

// The IPX counters come first and the SPX counters after them, read across each line, matching the
// layout of the values in TIPXStats::Retrieve.
constexpr const char *IpxSpxRows[] = {
    "IPXSendPacketCount",     "IPXListenECBCount",
    "IPXMalformPacketCount",  "IPXGetECBRequestCount",
    "IPXGetECBFailCount",     "IPXAESEventCount",
    "IPXPostponedAESCount",   "IPXMaxConfiguredSocketCount",
    "IPXMaxOpenSocketCount",  "IPXOpenSocketFailCount",
    "IPXECBCancelFailCount",  "IPXGetLocalTargetFailCount",
    "SPXMaxConnsCount",       "SPXMaxUsedConns",
    "SPXSendCount",           "SPXIncomingPacketCount",
    "SPXListenPacketCount",   "SPXEstConnReq",
    "SPXEstConnFail",         "SPXListenConnectReq",
    "SPXListenConnectFail",   "SPXWindowChokeCount",
    "SPXBadSendCount",        "SPXSendFailCount",
    "SPXAbortedConn",         "SPXBadListenCount",
    "SPXBadInPacketCount",    "SPXSuppressedPackCount",
    "SPXNoSesListenECBCount", "SPXWatchDogDestSesCount",
};

// The board's common counters, in the order of the counters block.
constexpr const char *LanCounterRows[] = {
    "TotalTxPacketCount",      "TotalRxPacketCount",    "NoECBAvailableCount ",
    "PacketTxTooBigCount",     "PacketTxTooSmallCount", "PacketRxOverflowCount",
    "PacketRxTooBigCount",     "PacketRxTooSmallCount", "PacketTxMiscErrorCount",
    "PacketRxMiscErrorCount",  "RetryTxCount",          "ChecksumErrorCount",
    "HardwareRxMismatchCount",
};

// "LastTimeRxBufAllocated" is the one tick row here, which is why this table carries types while
// the other packet tables do without.
constexpr TRowName LslRows[] = {
    {"TotalTXPackets", I},
    {"TotalRXPackets", I},
    {"RxBufs", I},
    {"RxBufs75PerCent", I},
    {"RxBufsCheckedOut", I},
    {"RxBufMaxSize", I},
    {"MaxPhysicalSize(ECB)", I},
    {"LastTimeRxBufAllocated", K},
    {"MaxNumsOfProtocols", I},
    {"MaxNumsOfMediaTypes(Frame Types)", I},
    {"GetECBBfrs", I},
    {"GetECBFails", I},
    {"AESEventCounts", I},
    {"PostponedEvents", I},
    {"ECBCxlFails", I},
    {"ValidBfrsReused(ECBs)", I},
    {"EnqueuedSendCount", I},
    {"UnclaimedPackets", I},
};

// Paired by position with TPacketBurstStats::Retrieve. "WriteGotAnACKCount" and
// "WriteGotAnACKCount1" are two separate counters; since rows are set by name, the trailing 1 is
// what keeps them apart.
constexpr const char *PacketBurstRows[] = {
    "BigInvalidSlotCount",
    "BigForgedPacketCount",
    "BigInvalidPacketCount",
    "BigStillTransmittingCount",
    "StillDoingTheLastRequestCount",
    "InvalidCtrlRequestCount",
    "CtrlInvalidMessageNumCount",
    "CtrlBeingTornDownCount",
    "BigRepeatTheFileReadCount",
    "BigSendExtraCCCount",
    "BigReturnAbortMessageCount",
    "BigReadInvalidMessageNumCount",
    "BigReadDoItOverCount",
    "BigReadBeingTornDownCount",
    "previousCtrlPacketCount",
    "SendHoldOffMessageCount",
    "BigReadNoDataAvailableCount",
    "BigReadTryingToReadTooMuchCount",
    "AsyncReadErrorCount",
    "BigReadPhysicalReadErrorCount",
    "CtrlBadACKFragmentListCount",
    "CtrlNoDataReadCount",
    "WriteDuplicateRequestCount",
    "ShouldntBeACKingHereCount",
    "WriteInconsistentPktLengthsCnt",
    "FirstPacketIsntAWriteCount",
    "WriteTrashedDuplicateRequestCnt",
    "BigWriteInvalidMessageNumCount",
    "BigWriteBeingTornDownCount",
    "BigWriteBeingAbortedCount",
    "ZeroACKFragmentCountCount",
    "WriteCurrentlyTransmittingCount",
    "TryingToWriteTooMuchCount",
    "WriteOutOfMemForCtrlNodesCount",
    "WriteDidntNeedThisFragmentCount",
    "WriteTooManyBuffsCheckedOutCnt",
    "WriteTimeOutCount",
    "WriteGotAnACKCount",
    "WriteGotAnACKCount1",
    "PollerAbortedTheConnCount",
    "MaybeHadOutOfOrderWritesCount",
    "HadAnOutOfOrderWriteCount",
    "MovedTheACKBitDownCount",
    "BumpedOutOfOrderWriteCount",
    "PollerRemovedOldOutOfOrderCount",
    "WriteDidntNeedButRequestACKCnt",
    "WriteTrashedPacketCount",
    "TooManyACKFragmentsCount",
    "SavedAnOutOfOrderPacketCount",
    "ConnBeingAbortedCount",
};

// Writes one value per table row, pairing them by index. N is deduced from both arrays, so a table
// and a values array of different lengths do not compile. Two entries swapped in one of them do
// compile and would put numbers under the wrong names, so the order has to be checked by hand.
template <std::size_t N>
void SetRows(TCustomCountersList &List, const TRowName (&Rows)[N], const std::uint32_t (&Values)[N])
{
    for (std::size_t i = 0; i < N; ++i) {
        const QString name = QString::fromLatin1(Rows[i].Name);
        // Whatever is not marked as ticks is stored as an integer row.
        if (Rows[i].Type == StatTicks)
            List.SetTicksCounter(name, Values[i]);
        else
            List.SetIntCounter(name, Values[i]);
    }
}

// The overload for tables of bare names, where each row is an integer. It gives the same
// compile-time check on the lengths, and the same lack of one on the order.
template <std::size_t N>
void SetRows(TCustomCountersList &List, const char *const (&Rows)[N],
             const std::uint32_t (&Values)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        List.SetIntCounter(QString::fromLatin1(Rows[i]), Values[i]);
}

nwc::ServerStatistics &Statistics()
{
    return NWClient().serverStatistics();
}

// Digits is a minimum width filled with zeros, not a limit: 10 with two digits gives "0A", while
// 0x300 with two digits gives "300". A port range starting at 0x300 with length 0x20 therefore
// reads "300-31F". Upper case is applied to the finished text.
QString Hex(std::uint32_t Value, int Digits)
{
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

QString TrueFalse(bool Value)
{
    return Value ? QStringLiteral("True") : QStringLiteral("False");
}

// The short name of a protocol stack, or its number in four hexadecimal digits when the server
// does not say.
QString GetProtocolStackName(nwc::ConnHandle Handle, std::uint32_t Stack)
{
    // Costs one server call per stack, made by TLANStats::Retrieve for each stack bound to the
    // board.
    nwc::ProtocolStackConfig config;
    if (Statistics().getProtocolStackConfig(Handle, Stack, config) != nwc::cc::Success)
        return Hex(Stack, 4);
    return OemToAnsiStr(config.shortName);
}

// Only the beginning of a row name: the code is appended directly, without a space, so code 0x0A
// makes the row "NWGetNCPExtensionsList Failed0A". The code being part of the name, the row needs
// no value.
const QString NcpListFailedRow = QStringLiteral("NWGetNCPExtensionsList Failed");
// A complete row name, unlike the one above; here the code goes into the value, so repeated
// failures in one read share a single row.
const QString NcpInfoFailedRow = QStringLiteral("NWGetNCPExtensionsInfo Failed");

} // namespace

// Sets the pattern of the fixed lists below: age the counters, make one client call, then either
// clear the list or write all rows. AgeCounters has to run before the first Set call of a read,
// and once per read, since the Set calls bring in the new values. The unnamed parameter is the
// number of a board or stack, which only the LAN and protocol lists use.
void TCacheStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::CacheInfo i;
    // A failed call empties the list, so figures from an earlier read are not left standing as if
    // they were current.
    if (Statistics().getCacheInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // Same order as CacheRows: the first value lands in "Current Server Time", the second in
    // "Original Num Of Cache Buffers", and so on. The structure's member names help when comparing
    // the two lists, but nothing checks them.
    const std::uint32_t values[] = {
        i.currentServerTime,
        i.originalNumOfCacheBuffers,
        i.currentNumOfCacheBuffers,
        i.cacheDirtyBlockThreshold,
        i.waitNodeCount,
        i.waitNodeAllocFailureCount,
        i.moveCacheNodeCount,
        i.moveCacheNodeFromAvailCount,
        i.accelerateCacheNodeWriteCount,
        i.removeCacheNodeCount,
        i.removeCacheNodeFromAvailCount,
        i.readExistingBlockCount,
        i.readExistingWriteWaitCount,
        i.readExistingPartialReadCount,
        i.readExistingReadErrorCount,
        i.writeBlockCount,
        i.writeEntireBlockCount,
        i.getDiskCount,
        i.getDiskNeedToAllocCount,
        i.getDiskSomeoneBeatMeCount,
        i.getDiskPartialReadCount,
        i.getDiskReadErrorCount,
        i.getAsyncDiskCount,
        i.getAsyncDiskNeedToAlloc,
        i.getAsyncDiskSomeoneBeatMe,
        i.errorDoingAsyncReadCount,
        i.getDiskNoReadCount,
        i.getDiskNoReadAllocCount,
        i.getDiskNoReadBeatMeCount,
        i.diskWriteCount,
        i.diskWriteAllocCount,
        i.diskWriteSomeoneBeatMeCount,
        i.writeErrorCount,
        i.waitOnSemaphoreCount,
        i.allocBlockWaitForSomeoneCount,
        i.allocBlockCount,
        i.allocBlockWaitCount,
        i.numCacheChecks,
        i.numCacheHits,
        i.numDirtyCacheChecks,
        i.numDirtyCacheHits,
        i.cacheUsedWhileChecking,
        i.waitForDirtyBlocksDecreaseCount,
        i.allocBlockFromAvailCount,
        i.allocBlockFromLruCount,
        i.allocBlockAlreadyWaiting,
        i.lruSittingTime,
        i.maxByteCount,
        i.minNumOfCacheBuffers,
        i.minCacheReportThreshold,
        i.allocWaitingCount,
        i.numDirtyBlocks,
        i.cacheDirtyWaitTime,
        i.cacheMaxConcurrentWrites,
        i.maxDirtyTime,
        i.numOfDirCacheBuffers,
        i.cacheByteToBlockShiftFactor,
    };
    SetRows(*this, CacheRows, values);
}

// Built row by row rather than from a table, because it mixes texts with numbers and one row
// depends on the answer. The order of the Set calls is the order in which the rows first enter the
// list.
void TCPUStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::CpuInfo i;
    // Index 0 is asked for whatever the number of processors in the reply; there is no loop over
    // the others.
    if (Statistics().getCpuInfo(Handle, 0, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // The first three texts come from the server in the OEM character set and are converted for
    // display. The texts for type, coprocessor flag and bus type further down are made on this
    // side from numeric codes.
    SetTextCounter(QStringLiteral("CPU Name"), OemToAnsiStr(i.cpuName));
    SetTextCounter(QStringLiteral("Coprocessor"), OemToAnsiStr(i.coprocessorText));
    SetTextCounter(QStringLiteral("Bus"), OemToAnsiStr(i.busText));
    SetIntCounter(QStringLiteral("Number of processors"), i.numberOfProcessors);
    SetIntCounter(QStringLiteral("Page Table Owner Flag"), i.pageTableOwnerFlag);
    SetTextCounter(QStringLiteral("CPU Type"), CpuTypeText(i.cpuType));
    // Some flag values have no text, and for those no row is written, rather than a row with an
    // empty value.
    const QString coprocessor = CoprocessorText(i.coprocessorFlag);
    if (!coprocessor.isEmpty())
        SetTextCounter(QStringLiteral("Coprocessor installed"), coprocessor);
    SetTextCounter(QStringLiteral("Bus Type Flag"), BusTypeText(i.busType));
    // Only the value 1 counts as set here; 0 and any other value both read "False". The same test
    // serves the FS engine flag.
    SetTextCounter(QStringLiteral("IO Engine Flag"), TrueFalse(i.ioEngineFlag == 1));
    SetTextCounter(QStringLiteral("FS Engine Flag"), TrueFalse(i.fsEngineFlag == 1));
}

// Follows the pattern of TCacheStats::Retrieve, with a table that holds both tick and integer
// rows.
void TDirCacheStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::DirCacheInfo i;
    if (Statistics().getDirCacheInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // Three to a line and read across, in the order of DirCacheRows: the fourth value,
    // maxNumberOfDirCacheBuffers, belongs to the fourth row, "Maximum Number Of Dir Cache
    // Buffers".
    const std::uint32_t values[] = {
        i.minTimeSinceFileDelete,     i.absMinTimeSinceFileDelete, i.minNumberOfDirCacheBuffers,
        i.maxNumberOfDirCacheBuffers, i.numberOfDirCacheBuffers,   i.dcMinNonReferencedTime,
        i.dcWaitTimeBeforeNewBuffer,  i.dcMaxConcurrentWrites,     i.dcDirtyWaitTime,
        i.dcDoubleReadFlag,           i.mapHashNodeCount,          i.spaceRestrictionNodeCount,
        i.trusteeListNodeCount,       i.percentOfVolumeUsedByDirs,
    };
    SetRows(*this, DirCacheRows, values);
}

// One call fills the whole list, so all rows of a read describe the same reply. The names come
// from ServerRows and are all integers.
void TServerStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::FileServerInfo i;
    if (Statistics().getFileServerInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // The member names do not always match the row names letter for letter: netBiosPropagatedCount
    // goes to "NetBIOSProgatedCount". Position alone ties them together, so neither side may be
    // sorted or regrouped on its own.
    const std::uint32_t values[] = {
        i.ncpStationsInUseCount,
        i.ncpPeakStationsInUseCount,
        i.numOfNcpRequests,
        i.serverUtilization,
        i.totalPacketsServiced,
        i.totalPacketsRouted,
        i.tooManyHops,
        i.unknownNetwork,
        i.noSpaceForService,
        i.noReceiveBuffers,
        i.notMyNetwork,
        i.netBiosPropagatedCount,
        i.replyCanceledCount,
        i.writeHeldOffCount,
        i.writeHeldOffWithDupRequest,
        i.invalidRequestTypeCount,
        i.beingAbortedCount,
        i.alreadyDoingReallocCount,
        i.deAllocInvalidSlotCount,
        i.deAllocBeingProcessedCount,
        i.deAllocForgedPacketCount,
        i.deAllocStillTransmittingCount,
        i.startStationErrorCount,
        i.invalidSlotCount,
        i.beingProcessedCount,
        i.forgedPacketCount,
        i.stillTransmittingCount,
        i.reExecuteRequestCount,
        i.invalidSequenceNumCount,
        i.duplicateIsBeingSentAlreadyCnt,
        i.sentPositiveAcknowledgeCount,
        i.sentDuplicateReplyCount,
        i.noMemForStationCtrlCount,
        i.noAvailableConnsCount,
        i.reallocSlotCount,
        i.reallocSlotCameTooSoonCount,
    };
    SetRows(*this, ServerRows, values);
}

// The shortest of the table lists, with the same steps: age, call, clear on failure, otherwise
// write the rows.
void TGarbageStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::GarbageCollectionInfo i;
    if (Statistics().getGarbageCollectionInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // Laid out in two columns like GarbageRows, read across.
    const std::uint32_t values[] = {
        i.garbageNumOfChecks,      i.numOfAllocs,
        i.failedAllocRequestCount, i.noMoreMemAvailableCount,
        i.numOfGarbageCollections, i.garbageFoundSomeMem,
    };
    SetRows(*this, GarbageRows, values);
}

// IPX and SPX figures arrive in one structure from one call, so a failure clears both halves of
// the list.
void TIPXStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::IpxSpxInfo i;
    if (Statistics().getIpxSpxInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // Keep the line breaks in step with IpxSpxRows. The switch from IPX to SPX falls at the start
    // of a line in both, which makes a shifted entry easy to see.
    const std::uint32_t values[] = {
        i.ipxSendPacketCount,     i.ipxListenEcbCount,
        i.ipxMalformPacketCount,  i.ipxGetEcbRequestCount,
        i.ipxGetEcbFailCount,     i.ipxAesEventCount,
        i.ipxPostponedAesCount,   i.ipxMaxConfiguredSocketCount,
        i.ipxMaxOpenSocketCount,  i.ipxOpenSocketFailCount,
        i.ipxEcbCancelFailCount,  i.ipxGetLocalTargetFailCount,
        i.spxMaxConnsCount,       i.spxMaxUsedConns,
        i.spxSendCount,           i.spxIncomingPacketCount,
        i.spxListenPacketCount,   i.spxEstConnReq,
        i.spxEstConnFail,         i.spxListenConnectReq,
        i.spxListenConnectFail,   i.spxWindowChokeCount,
        i.spxBadSendCount,        i.spxSendFailCount,
        i.spxAbortedConn,         i.spxBadListenCount,
        i.spxBadInPacketCount,    i.spxSuppressedPackCount,
        i.spxNoSesListenEcbCount, i.spxWatchDogDestSesCount,
    };
    SetRows(*this, IpxSpxRows, values);
}

// Param is the board number. The list is put together from the board's configuration, its common
// counters and the protocol stacks bound to it. The first two calls must both succeed before any
// row is written, so a failure of the second does not leave a list with configuration rows alone.
// The stack names come next, then the counters, then the configuration.
void TLANStats::Retrieve(nwc::ConnHandle Handle, int Param)
{
    AgeCounters();
    // The interface hands over an int, while the client calls take an unsigned board number.
    const auto board = static_cast<std::uint32_t>(Param);
    // A failure of either of the first two calls (LanFrameNotLoaded: the board's frame is not
    // loaded) leaves the list empty.
    nwc::LanConfigInfo c;
    if (Statistics().getLanConfigInfo(Handle, board, c) != nwc::cc::Success) {
        Clear();
        return;
    }
    // The counters are fetched before the configuration is written out, although their rows and
    // those of the configuration are independent.
    nwc::LanCommonCounters n;
    if (Statistics().getLanCommonCounters(Handle, board, 0, n) != nwc::cc::Success) {
        Clear();
        return;
    }
    // The stacks bound to the board; without them the read goes on without the row.
    QList<std::uint32_t> stacks;
    if (Statistics().getLanProtocolStacks(Handle, board, stacks) == nwc::cc::Success) {
        // One name per stack in the order the server lists them, joined by commas without spaces.
        // A stack whose name cannot be read stays in the row as its number, stack 3 as "0003", so
        // the row still tells how many are bound.
        QStringList names;
        for (std::uint32_t stack : stacks)
            names.append(GetProtocolStackName(Handle, stack));
        SetTextCounter(QStringLiteral("PROTOCOLS"), names.join(QLatin1Char(',')));
    }

    // In the order of LanCounterRows, three to a line in both places.
    const std::uint32_t counters[] = {
        n.totalTxPacketCount,      n.totalRxPacketCount,    n.noEcbAvailableCount,
        n.packetTxTooBigCount,     n.packetTxTooSmallCount, n.packetRxOverflowCount,
        n.packetRxTooBigCount,     n.packetRxTooSmallCount, n.packetTxMiscErrorCount,
        n.packetRxMiscErrorCount,  n.retryTxCount,          n.checksumErrorCount,
        n.hardwareRxMismatchCount,
    };
    // The name "NoECBAvailableCount " ends in a space. It is part of the key like the rest of the
    // name, so trimming it would make a different row.
    SetRows(*this, LanCounterRows, counters);

    // Two numbers in one text row, used where the structure holds a pair. The separator is passed
    // in because the rows differ: interrupts and DMA use a comma and a space, linear memory a
    // comma alone.
    const auto pair = [](std::uint32_t a, std::uint32_t b, const char *separator) -> QString {
        return QString::number(a) + QLatin1String(separator) + QString::number(b);
    };
    // The minor number is padded to two digits, so 3 and 7 give "3.07", which stays distinct from
    // "3.70". A minor of three digits is shown in full.
    const auto version = [](std::uint32_t major, std::uint32_t minor) -> QString {
        return QString::number(major) + QLatin1Char('.') +
               QStringLiteral("%1").arg(minor, 2, 10, QLatin1Char('0'));
    };
    // Both flag words as their two bytes in the order they are sent, low byte first.
    const auto flagBytes = [](std::uint16_t flags) {
        // Splitting by mask and shift gives the same order on any host: 0x0102 becomes the bytes
        // 02 and 01. Reading the word's memory directly would depend on the machine.
        const std::uint8_t bytes[2] = {std::uint8_t(flags & 0xFF), std::uint8_t(flags >> 8)};
        return BytesToHex(bytes, 2);
    };
    // From here on the rows come from the configuration structure read first. Each name is given
    // in the call itself, so lines can be moved without mixing up values, but their order is the
    // order in which new rows are added.
    SetTextCounter(QStringLiteral("DriverLogicalName"), OemToAnsiStr(c.driverLogicalName));
    SetIntCounter(QStringLiteral("DriverBoardNum"), c.driverBoardNum);
    SetIntCounter(QStringLiteral("DriverBoardInstance"), c.driverBoardInstance);
    // The address is binary, so it is shown as hexadecimal bytes and does not go through the OEM
    // text conversion.
    SetTextCounter(QStringLiteral("DriverNodeAddress"),
                   BytesToHex(c.driverNodeAddress.data(), c.driverNodeAddress.size()));
    // Only the first port range is shown.
    SetTextCounter(QStringLiteral("DriverIOPortsAndLengths"),
                   Hex(c.driverIoPort0, 2) + QLatin1Char('-') +
                       Hex(c.driverIoPort0 + c.driverIoRange0 - 1, 2));
    // The two memory ranges are shown as separate decimal start and length rows, unlike the port
    // range above, which is one hexadecimal text with its last address worked out.
    SetIntCounter(QStringLiteral("DriverMemDecode0"), c.driverMemDecode0);
    SetIntCounter(QStringLiteral("DriverLength0"), c.driverLength0);
    SetIntCounter(QStringLiteral("DriverMemDecode1"), c.driverMemDecode1);
    SetIntCounter(QStringLiteral("DriverLength1"), c.driverLength1);
    // Both entries are shown as they come, with no attempt to tell a used one from an unused one;
    // the same goes for the DMA pair.
    SetTextCounter(QStringLiteral("DriverInterrupt"),
                   pair(c.driverInterrupt[0], c.driverInterrupt[1], ", "));
    SetTextCounter(QStringLiteral("DriverDMAUsage"),
                   pair(c.driverDmaUsage[0], c.driverDmaUsage[1], ", "));
    SetIntCounter(QStringLiteral("DriverSlot"), c.driverSlot);
    SetTextCounter(QStringLiteral("DriverVersion"),
                   version(c.driverMajorVersion, c.driverMinorVersion));
    SetTextCounter(QStringLiteral("DriverCFGVersion"),
                   version(c.cfgMajorVersion, c.cfgMinorVersion));
    // Shown as bytes, not as a number, and so a text row; "DriverFlags" further down is a plain
    // integer row.
    SetTextCounter(QStringLiteral("DriverModeFlags"), flagBytes(c.driverModeFlags));
    SetIntCounter(QStringLiteral("DriverMaxSize"), c.driverMaxSize);
    SetIntCounter(QStringLiteral("DriverMaxRecvSize"), c.driverMaxRecvSize);
    SetIntCounter(QStringLiteral("DriverRecvSize"), c.driverRecvSize);
    SetIntCounter(QStringLiteral("DriverCardID"), c.driverCardId);
    SetIntCounter(QStringLiteral("DriverMediaID"), c.driverMediaId);
    SetIntCounter(QStringLiteral("DriverTransportTime"), c.driverTransportTime);
    SetIntCounter(QStringLiteral("DriverFlags"), c.driverFlags);
    SetIntCounter(QStringLiteral("DriverSendRetries"), c.driverSendRetries);
    SetTextCounter(QStringLiteral("DriverSharingFlags"), flagBytes(c.driverSharingFlags));
    SetTextCounter(QStringLiteral("DriverLinearMem"),
                   pair(c.driverLinearMem[0], c.driverLinearMem[1], ","));
    SetIntCounter(QStringLiteral("DriverChannelNum"), c.driverChannelNum);
}

// Same steps as the cache list, with LslRows giving the types. The board does not matter here: the
// figures are asked for the server as a whole, and the parameter is ignored.
void TLSLStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::LslInfo i;
    if (Statistics().getLslInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // Four to a line, while LslRows has one name per line, so count across when comparing: the
    // eighth value, lastTimeRxBufAllocated, meets the eighth name, the tick row.
    const std::uint32_t values[] = {
        i.totalTxPackets,     i.totalRxPackets,      i.rxBufs,          i.rxBufs75PerCent,
        i.rxBufsCheckedOut,   i.rxBufMaxSize,        i.maxPhysicalSize, i.lastTimeRxBufAllocated,
        i.maxNumsOfProtocols, i.maxNumsOfMediaTypes, i.getEcbBfrs,      i.getEcbFails,
        i.aesEventCounts,     i.postponedEvents,     i.ecbCxlFails,     i.validBfrsReused,
        i.enqueuedSendCount,  i.unclaimedPackets,
    };
    SetRows(*this, LslRows, values);
}

// The longest list of bare names; a single failed call clears all of it.
void TPacketBurstStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    nwc::PacketBurstInfo i;
    if (Statistics().getPacketBurstInfo(Handle, i) != nwc::cc::Success) {
        Clear();
        return;
    }
    // One member per line, like PacketBurstRows, so the two can be compared line by line. Many
    // names differ by a word or less, which makes a swapped pair hard to notice in the display.
    const std::uint32_t values[] = {
        i.bigInvalidSlotCount,
        i.bigForgedPacketCount,
        i.bigInvalidPacketCount,
        i.bigStillTransmittingCount,
        i.stillDoingTheLastRequestCount,
        i.invalidCtrlRequestCount,
        i.ctrlInvalidMessageNumCount,
        i.ctrlBeingTornDownCount,
        i.bigRepeatTheFileReadCount,
        i.bigSendExtraCcCount,
        i.bigReturnAbortMessageCount,
        i.bigReadInvalidMessageNumCount,
        i.bigReadDoItOverCount,
        i.bigReadBeingTornDownCount,
        i.previousCtrlPacketCount,
        i.sendHoldOffMessageCount,
        i.bigReadNoDataAvailableCount,
        i.bigReadTryingToReadTooMuchCount,
        i.asyncReadErrorCount,
        i.bigReadPhysicalReadErrorCount,
        i.ctrlBadAckFragmentListCount,
        i.ctrlNoDataReadCount,
        i.writeDuplicateRequestCount,
        i.shouldntBeAckingHereCount,
        i.writeInconsistentPktLengthsCnt,
        i.firstPacketIsntAWriteCount,
        i.writeTrashedDuplicateRequestCnt,
        i.bigWriteInvalidMessageNumCount,
        i.bigWriteBeingTornDownCount,
        i.bigWriteBeingAbortedCount,
        i.zeroAckFragmentCountCount,
        i.writeCurrentlyTransmittingCount,
        i.tryingToWriteTooMuchCount,
        i.writeOutOfMemForCtrlNodesCount,
        i.writeDidntNeedThisFragmentCount,
        i.writeTooManyBuffsCheckedOutCnt,
        i.writeTimeOutCount,
        i.writeGotAnAckCount,
        i.writeGotAnAckCount1,
        i.pollerAbortedTheConnCount,
        i.maybeHadOutOfOrderWritesCount,
        i.hadAnOutOfOrderWriteCount,
        i.movedTheAckBitDownCount,
        i.bumpedOutOfOrderWriteCount,
        i.pollerRemovedOldOutOfOrderCount,
        i.writeDidntNeedButRequestAckCnt,
        i.writeTrashedPacketCount,
        i.tooManyAckFragmentsCount,
        i.savedAnOutOfOrderPacketCount,
        i.connBeingAbortedCount,
    };
    SetRows(*this, PacketBurstRows, values);
}

// Works in two passes: first it collects the extension ids, then it asks for each one's name and
// version. Row names are not fixed here but come from the server, so the list cannot simply be
// overwritten: rows that this read did not produce are removed at the end. A listing that breaks
// off keeps the ids it already has and is marked with a failure row.
void TNCPStats::Retrieve(nwc::ConnHandle Handle, int)
{
    AgeCounters();
    // The extensions come a reply at a time; each reply goes on from the last id of the one
    // before, until the server has none past it. A reply that does not move on, or more replies
    // than any server needs, is a failure of the listing like a failing call: the list then
    // says so in its failure row rather than passing what it has off as every extension.
    QList<std::uint32_t> ids;
    // Kept apart from ids because both can be set: a listing can yield some ids and then fail, and
    // the two cases are reported differently below.
    nwc::Completion failure = nwc::cc::Success;
    // The last id accepted so far, which is also where the next request goes on. Starting at 0
    // means that an id of 0 would not count as an advance.
    std::uint32_t start = 0;
    for (int page = 0;; ++page) {
        // Tested before the request, so at most MaxNcpExtensionPages calls are made. The server's
        // end answer has to come within that number; ids alone do not finish the listing.
        if (page == MaxNcpExtensionPages) {
            failure = nwc::cc::RequesterFailure;
            break;
        }
        nwc::NcpExtensionListPage reply;
        const nwc::Completion code = Statistics().getNcpExtensionList(Handle, start, reply);
        // The normal end of the listing, so it has to be tested before the general error branch,
        // which would report it as a failure. As its name says, the code has a second meaning;
        // here it is always read as the end.
        if (code == nwc::cc::NoMoreOrHardware)
            break;
        if (code != nwc::cc::Success) {
            failure = code;
            break;
        }
        // A reply that succeeds but holds no id would make the next request identical to this one,
        // so it counts as not moving on.
        bool advanced = !reply.ids.isEmpty();
        for (std::uint32_t id : reply.ids) {
            // Ids must rise strictly, within a reply and from one reply to the next. With start at
            // 5, a reply of 6, 9, 9 adds 6 and 9 and breaks off at the second 9. This rule keeps
            // duplicates out of ids and guarantees that each further request starts higher.
            if (id <= start) {
                advanced = false;
                break;
            }
            ids.append(id);
            start = id;
        }
        // The ids accepted from this reply before the break are kept; only the listing ends here.
        if (!advanced) {
            failure = nwc::cc::RequesterFailure;
            break;
        }
    }
    if (ids.isEmpty()) {
        // No extension (the server has none: the list stays empty), or a first reply that
        // failed.
        Clear();
        // Added after Clear, so the failure row is then the only one in the list. Without a
        // failure the empty list is the answer.
        if (failure != nwc::cc::Success)
            AddValuelessRow(NcpListFailedRow + Hex(std::uint32_t(failure), 2));
        return;
    }

    // Rows of this read; those of an earlier read that this one did not give (an extension
    // since unregistered, the failure rows of an earlier read) go.
    QStringList named;
    // An extension that cannot be asked does not stop the others. One call is made per id, so the
    // cost of a read grows with the number of extensions.
    for (std::uint32_t id : ids) {
        nwc::NcpExtensionDetails details;
        const nwc::Completion code = Statistics().getNcpExtensionInfo(Handle, id, details);
        if (code != nwc::cc::Success) {
            // One row for every extension that cannot be asked, with the last code.
            SetTextCounter(NcpInfoFailedRow, Hex(std::uint32_t(code), 2));
            // Without this the removal loop below would delete the failure row just written. The
            // name may be added several times, which does no harm as named is only searched.
            named.append(NcpInfoFailedRow);
            continue;
        }
        const QString name = OemToAnsiStr(details.name);
        // The revision is padded to two places with a space, not a zero: version 1.2 revision 3
        // reads "v1.2 rev  3".
        SetTextCounter(name, QStringLiteral("v%1.%2 rev %3")
                                 .arg(details.majorVersion)
                                 .arg(details.minorVersion)
                                 .arg(details.revision, 2));
        named.append(name);
    }
    // Runs from the last row down, because deleting row i moves the rows after it, and those have
    // been looked at already. Names are compared without regard to case. The list's own failure
    // row is added only after this loop: its name is not in named, so it would be deleted here, as
    // the one from an earlier read is.
    for (int i = Count() - 1; i >= 0; --i) {
        if (!named.contains(GetCounterName(i), Qt::CaseInsensitive))
            Delete(i);
    }
    // Listed so far and no further: the list says it is not whole.
    if (failure != nwc::cc::Success)
        AddValuelessRow(NcpListFailedRow + Hex(std::uint32_t(failure), 2));
}

// Param is the stack number. The two common totals and the stack's own counters are asked for
// separately, and neither depends on the other: a failing first call only leaves out the totals.
// Unlike the fixed lists, nothing is cleared on failure.
void TProtocolStats::Retrieve(nwc::ConnHandle Handle, int Param)
{
    AgeCounters();
    const auto stack = static_cast<std::uint32_t>(Param);
    nwc::ProtocolStackStats stats;
    if (Statistics().getProtocolStackStats(Handle, stack, stats) == nwc::cc::Success) {
        // The mask tells which totals the stack really keeps. One whose bit is missing is left out
        // rather than shown with a number that means nothing.
        if (stats.validCountsMask & nwc::StackCountsTx)
            SetIntCounter(QStringLiteral("Total TX packets"), stats.totalTxPackets);
        if (stats.validCountsMask & nwc::StackCountsRx)
            SetIntCounter(QStringLiteral("Total RX packets"), stats.totalRxPackets);
    }
    // The stack's own counters, a page at a time from the first. The next page starts after
    // the entries actually read: a page whose entries run past its bytes gives only the whole
    // ones, and a page that gives none, or more pages than any stack has, ends the read.
    std::uint32_t start = 0;
    // The page limit bounds the loop even if the server goes on giving entries for each start it
    // is asked.
    for (int page = 0; page < MaxCustomCounterPages; ++page) {
        nwc::CustomCountersPage reply;
        // An error and an empty page end the read alike; rows added from earlier pages stay.
        if (Statistics().getProtocolStackCustomCounters(Handle, stack, start, reply) !=
                nwc::cc::Success ||
            reply.count == 0)
            break;
        // The count is the server's unsigned number while the parser takes an int. Without the
        // limit 0xFFFFFFFF would turn into -1; with it the value is 2147483647.
        const int count = static_cast<int>(std::min<std::uint32_t>(reply.count, 0x7FFFFFFF));
        // Writes the counters into this list and answers how many entries it read, which may be
        // fewer than count.
        const int read = ParseCustomCounters(*this, reply.entries, count);
        if (read == 0)
            break;
        // Advancing by read and not by count keeps cut-off entries from being skipped: if a page
        // from 0 announces 10 and 7 are whole, the next request starts at 7 and gets the eighth
        // entry again in full. As read is not 0 here, the start moves on with each page.
        start += static_cast<std::uint32_t>(read);
    }
}

} // namespace nw

#pragma once
// Server statistics facet: the figures a server keeps of its cache, processors, directory cache,
// connection service, memory, IPX/SPX, LAN boards, link support layer, packet burst, protocol
// stacks and NCP extensions, as its management queries hand them out. Every call works on the
// server of the handle. Any thread may call any member.
//
// Who may ask: any connection that is logged in to the server; one that is attached but not
// logged in answers NoConsoleRights (0x89C6), as the server keeps its figures from strangers.
// A handle that is not open answers InvalidConnection.
//
// Counters are the server's own 32-bit counters: they count up from the moment the server came
// up and wrap past 4294967295 as the server's do, so any value may have the top bit set. Times
// in clock ticks count 18.2 ticks a second.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <array>
#include <cstdint>

namespace nwc {

// The file cache.
struct CacheInfo
{
    std::uint32_t currentServerTime = 0; // ticks since the server came up
    std::uint32_t originalNumOfCacheBuffers = 0;
    std::uint32_t currentNumOfCacheBuffers = 0;
    std::uint32_t cacheDirtyBlockThreshold = 0;
    std::uint32_t waitNodeCount = 0;
    std::uint32_t waitNodeAllocFailureCount = 0;
    std::uint32_t moveCacheNodeCount = 0;
    std::uint32_t moveCacheNodeFromAvailCount = 0;
    std::uint32_t accelerateCacheNodeWriteCount = 0;
    std::uint32_t removeCacheNodeCount = 0;
    std::uint32_t removeCacheNodeFromAvailCount = 0;
    std::uint32_t readExistingBlockCount = 0;
    std::uint32_t readExistingWriteWaitCount = 0;
    std::uint32_t readExistingPartialReadCount = 0;
    std::uint32_t readExistingReadErrorCount = 0;
    std::uint32_t writeBlockCount = 0;
    std::uint32_t writeEntireBlockCount = 0;
    std::uint32_t getDiskCount = 0;
    std::uint32_t getDiskNeedToAllocCount = 0;
    std::uint32_t getDiskSomeoneBeatMeCount = 0;
    std::uint32_t getDiskPartialReadCount = 0;
    std::uint32_t getDiskReadErrorCount = 0;
    std::uint32_t getAsyncDiskCount = 0;
    std::uint32_t getAsyncDiskNeedToAlloc = 0;
    std::uint32_t getAsyncDiskSomeoneBeatMe = 0;
    std::uint32_t errorDoingAsyncReadCount = 0;
    std::uint32_t getDiskNoReadCount = 0;
    std::uint32_t getDiskNoReadAllocCount = 0;
    std::uint32_t getDiskNoReadBeatMeCount = 0;
    std::uint32_t diskWriteCount = 0;
    std::uint32_t diskWriteAllocCount = 0;
    std::uint32_t diskWriteSomeoneBeatMeCount = 0;
    std::uint32_t writeErrorCount = 0;
    std::uint32_t waitOnSemaphoreCount = 0;
    std::uint32_t allocBlockWaitForSomeoneCount = 0;
    std::uint32_t allocBlockCount = 0;
    std::uint32_t allocBlockWaitCount = 0;
    std::uint32_t numCacheChecks = 0;
    std::uint32_t numCacheHits = 0; // at most numCacheChecks
    std::uint32_t numDirtyCacheChecks = 0;
    std::uint32_t numDirtyCacheHits = 0; // at most numDirtyCacheChecks
    std::uint32_t cacheUsedWhileChecking = 0;
    std::uint32_t waitForDirtyBlocksDecreaseCount = 0;
    std::uint32_t allocBlockFromAvailCount = 0;
    std::uint32_t allocBlockFromLruCount = 0;
    std::uint32_t allocBlockAlreadyWaiting = 0;
    std::uint32_t lruSittingTime = 0; // ticks
    std::uint32_t maxByteCount = 0;
    std::uint32_t minNumOfCacheBuffers = 0;
    std::uint32_t minCacheReportThreshold = 0;
    std::uint32_t allocWaitingCount = 0;
    std::uint32_t numDirtyBlocks = 0;
    std::uint32_t cacheDirtyWaitTime = 0;
    std::uint32_t cacheMaxConcurrentWrites = 0;
    std::uint32_t maxDirtyTime = 0; // ticks
    std::uint32_t numOfDirCacheBuffers = 0;
    std::uint32_t cacheByteToBlockShiftFactor = 0;
};

// One processor of the server, and the machine it sits in.
constexpr std::uint32_t CpuType386 = 0; // then 486, Pentium, Pentium II, Pentium III
constexpr std::uint32_t BusMicroChannel = 0x01;
constexpr std::uint32_t BusEisa = 0x02;
constexpr std::uint32_t BusPci = 0x04;
constexpr std::uint32_t BusPcmcia = 0x08;
constexpr std::uint32_t BusIsa = 0x10;
struct CpuInfo
{
    std::uint32_t numberOfProcessors = 0;
    std::uint32_t pageTableOwnerFlag = 0;
    std::uint32_t cpuType = 0;         // CpuType386 + n
    std::uint32_t coprocessorFlag = 0; // 0 none, 1 installed
    std::uint32_t busType = 0;         // Bus... bits
    std::uint32_t ioEngineFlag = 0;    // 1: the processor runs the I/O engine
    std::uint32_t fsEngineFlag = 0;    // 1: the processor runs the file-system engine
    OemString cpuName;                 // "Pentium III"
    OemString coprocessorText;         // "Floating point unit on the processor"
    OemString busText;                 // "PCI, ISA"
};

// The directory cache.
struct DirCacheInfo
{
    std::uint32_t minTimeSinceFileDelete = 0;    // ticks
    std::uint32_t absMinTimeSinceFileDelete = 0; // ticks
    std::uint32_t minNumberOfDirCacheBuffers = 0;
    std::uint32_t maxNumberOfDirCacheBuffers = 0;
    std::uint32_t numberOfDirCacheBuffers = 0;
    std::uint32_t dcMinNonReferencedTime = 0;    // ticks
    std::uint32_t dcWaitTimeBeforeNewBuffer = 0; // ticks
    std::uint32_t dcMaxConcurrentWrites = 0;
    std::uint32_t dcDirtyWaitTime = 0;
    std::uint32_t dcDoubleReadFlag = 0;
    std::uint32_t mapHashNodeCount = 0;
    std::uint32_t spaceRestrictionNodeCount = 0;
    std::uint32_t trusteeListNodeCount = 0;
    std::uint32_t percentOfVolumeUsedByDirs = 0;
};

// The server's service of connections and their requests.
struct FileServerInfo
{
    std::uint32_t ncpStationsInUseCount = 0; // connections in use
    std::uint32_t ncpPeakStationsInUseCount = 0;
    std::uint32_t numOfNcpRequests = 0;
    std::uint32_t serverUtilization = 0; // percent
    std::uint32_t totalPacketsServiced = 0;
    std::uint32_t totalPacketsRouted = 0;
    std::uint32_t tooManyHops = 0;
    std::uint32_t unknownNetwork = 0;
    std::uint32_t noSpaceForService = 0;
    std::uint32_t noReceiveBuffers = 0;
    std::uint32_t notMyNetwork = 0;
    std::uint32_t netBiosPropagatedCount = 0; // the row the console calls "NetBIOSProgatedCount"
    std::uint32_t replyCanceledCount = 0;
    std::uint32_t writeHeldOffCount = 0;
    std::uint32_t writeHeldOffWithDupRequest = 0;
    std::uint32_t invalidRequestTypeCount = 0;
    std::uint32_t beingAbortedCount = 0;
    std::uint32_t alreadyDoingReallocCount = 0;
    std::uint32_t deAllocInvalidSlotCount = 0;
    std::uint32_t deAllocBeingProcessedCount = 0;
    std::uint32_t deAllocForgedPacketCount = 0;
    std::uint32_t deAllocStillTransmittingCount = 0;
    std::uint32_t startStationErrorCount = 0;
    std::uint32_t invalidSlotCount = 0;
    std::uint32_t beingProcessedCount = 0;
    std::uint32_t forgedPacketCount = 0;
    std::uint32_t stillTransmittingCount = 0;
    std::uint32_t reExecuteRequestCount = 0;
    std::uint32_t invalidSequenceNumCount = 0;
    std::uint32_t duplicateIsBeingSentAlreadyCnt = 0;
    std::uint32_t sentPositiveAcknowledgeCount = 0;
    std::uint32_t sentDuplicateReplyCount = 0;
    std::uint32_t noMemForStationCtrlCount = 0;
    std::uint32_t noAvailableConnsCount = 0;
    std::uint32_t reallocSlotCount = 0;
    std::uint32_t reallocSlotCameTooSoonCount = 0;
};

// The server's memory: its garbage collection.
struct GarbageCollectionInfo
{
    std::uint32_t garbageNumOfChecks = 0;
    std::uint32_t numOfAllocs = 0;
    std::uint32_t failedAllocRequestCount = 0;
    std::uint32_t noMoreMemAvailableCount = 0;
    std::uint32_t numOfGarbageCollections = 0;
    std::uint32_t garbageFoundSomeMem = 0;
};

// IPX and SPX.
struct IpxSpxInfo
{
    std::uint32_t ipxSendPacketCount = 0;
    std::uint32_t ipxListenEcbCount = 0;
    std::uint32_t ipxMalformPacketCount = 0;
    std::uint32_t ipxGetEcbRequestCount = 0;
    std::uint32_t ipxGetEcbFailCount = 0;
    std::uint32_t ipxAesEventCount = 0;
    std::uint32_t ipxPostponedAesCount = 0;
    std::uint32_t ipxMaxConfiguredSocketCount = 0;
    std::uint32_t ipxMaxOpenSocketCount = 0;
    std::uint32_t ipxOpenSocketFailCount = 0;
    std::uint32_t ipxEcbCancelFailCount = 0;
    std::uint32_t ipxGetLocalTargetFailCount = 0;
    std::uint32_t spxMaxConnsCount = 0;
    std::uint32_t spxMaxUsedConns = 0;
    std::uint32_t spxSendCount = 0;
    std::uint32_t spxIncomingPacketCount = 0;
    std::uint32_t spxListenPacketCount = 0;
    std::uint32_t spxEstConnReq = 0;
    std::uint32_t spxEstConnFail = 0;
    std::uint32_t spxListenConnectReq = 0;
    std::uint32_t spxListenConnectFail = 0;
    std::uint32_t spxWindowChokeCount = 0;
    std::uint32_t spxBadSendCount = 0;
    std::uint32_t spxSendFailCount = 0;
    std::uint32_t spxAbortedConn = 0;
    std::uint32_t spxBadListenCount = 0;
    std::uint32_t spxBadInPacketCount = 0;
    std::uint32_t spxSuppressedPackCount = 0;
    std::uint32_t spxNoSesListenEcbCount = 0;
    std::uint32_t spxWatchDogDestSesCount = 0;
};

// The link support layer, between the LAN drivers and the protocol stacks.
struct LslInfo
{
    std::uint32_t totalTxPackets = 0;
    std::uint32_t totalRxPackets = 0;
    std::uint32_t rxBufs = 0;
    std::uint32_t rxBufs75PerCent = 0;
    std::uint32_t rxBufsCheckedOut = 0;
    std::uint32_t rxBufMaxSize = 0;
    std::uint32_t maxPhysicalSize = 0;        // "MaxPhysicalSize(ECB)"
    std::uint32_t lastTimeRxBufAllocated = 0; // ticks since the server came up
    std::uint32_t maxNumsOfProtocols = 0;
    std::uint32_t maxNumsOfMediaTypes = 0; // "MaxNumsOfMediaTypes(Frame Types)"
    std::uint32_t getEcbBfrs = 0;
    std::uint32_t getEcbFails = 0;
    std::uint32_t aesEventCounts = 0;
    std::uint32_t postponedEvents = 0;
    std::uint32_t ecbCxlFails = 0;
    std::uint32_t validBfrsReused = 0; // "ValidBfrsReused(ECBs)"
    std::uint32_t enqueuedSendCount = 0;
    std::uint32_t unclaimedPackets = 0;
};

// Packet burst: the 50 counters in the server's order.
struct PacketBurstInfo
{
    std::uint32_t bigInvalidSlotCount = 0;
    std::uint32_t bigForgedPacketCount = 0;
    std::uint32_t bigInvalidPacketCount = 0;
    std::uint32_t bigStillTransmittingCount = 0;
    std::uint32_t stillDoingTheLastRequestCount = 0;
    std::uint32_t invalidCtrlRequestCount = 0;
    std::uint32_t ctrlInvalidMessageNumCount = 0;
    std::uint32_t ctrlBeingTornDownCount = 0;
    std::uint32_t bigRepeatTheFileReadCount = 0;
    std::uint32_t bigSendExtraCcCount = 0;
    std::uint32_t bigReturnAbortMessageCount = 0;
    std::uint32_t bigReadInvalidMessageNumCount = 0;
    std::uint32_t bigReadDoItOverCount = 0;
    std::uint32_t bigReadBeingTornDownCount = 0;
    std::uint32_t previousCtrlPacketCount = 0;
    std::uint32_t sendHoldOffMessageCount = 0;
    std::uint32_t bigReadNoDataAvailableCount = 0;
    std::uint32_t bigReadTryingToReadTooMuchCount = 0;
    std::uint32_t asyncReadErrorCount = 0;
    std::uint32_t bigReadPhysicalReadErrorCount = 0;
    std::uint32_t ctrlBadAckFragmentListCount = 0;
    std::uint32_t ctrlNoDataReadCount = 0;
    std::uint32_t writeDuplicateRequestCount = 0;
    std::uint32_t shouldntBeAckingHereCount = 0;
    std::uint32_t writeInconsistentPktLengthsCnt = 0;
    std::uint32_t firstPacketIsntAWriteCount = 0;
    std::uint32_t writeTrashedDuplicateRequestCnt = 0;
    std::uint32_t bigWriteInvalidMessageNumCount = 0;
    std::uint32_t bigWriteBeingTornDownCount = 0;
    std::uint32_t bigWriteBeingAbortedCount = 0;
    std::uint32_t zeroAckFragmentCountCount = 0;
    std::uint32_t writeCurrentlyTransmittingCount = 0;
    std::uint32_t tryingToWriteTooMuchCount = 0;
    std::uint32_t writeOutOfMemForCtrlNodesCount = 0;
    std::uint32_t writeDidntNeedThisFragmentCount = 0;
    std::uint32_t writeTooManyBuffsCheckedOutCnt = 0;
    std::uint32_t writeTimeOutCount = 0;
    std::uint32_t writeGotAnAckCount = 0;
    std::uint32_t writeGotAnAckCount1 = 0;
    std::uint32_t pollerAbortedTheConnCount = 0;
    std::uint32_t maybeHadOutOfOrderWritesCount = 0;
    std::uint32_t hadAnOutOfOrderWriteCount = 0;
    std::uint32_t movedTheAckBitDownCount = 0;
    std::uint32_t bumpedOutOfOrderWriteCount = 0;
    std::uint32_t pollerRemovedOldOutOfOrderCount = 0;
    std::uint32_t writeDidntNeedButRequestAckCnt = 0;
    std::uint32_t writeTrashedPacketCount = 0;
    std::uint32_t tooManyAckFragmentsCount = 0;
    std::uint32_t savedAnOutOfOrderPacketCount = 0;
    std::uint32_t connBeingAbortedCount = 0;
};

// How one LAN board (one loaded frame of a LAN driver) is configured.
struct LanConfigInfo
{
    OemString driverLogicalName; // "3C5X9_1EII"
    std::uint32_t driverBoardNum = 0;
    std::uint32_t driverBoardInstance = 0;
    std::array<std::uint8_t, 6> driverNodeAddress{};
    // Two I/O port ranges: first port and number of ports (0 ports: not used).
    std::uint32_t driverIoPort0 = 0;
    std::uint32_t driverIoRange0 = 0;
    std::uint32_t driverIoPort1 = 0;
    std::uint32_t driverIoRange1 = 0;
    std::uint32_t driverMemDecode0 = 0;
    std::uint32_t driverLength0 = 0;
    std::uint32_t driverMemDecode1 = 0;
    std::uint32_t driverLength1 = 0;
    std::array<std::uint8_t, 2> driverInterrupt{}; // 0xFF: none
    std::array<std::uint8_t, 2> driverDmaUsage{};  // 0xFF: none
    std::uint32_t driverSlot = 0;
    std::uint32_t driverMajorVersion = 0;
    std::uint32_t driverMinorVersion = 0;
    std::uint32_t cfgMajorVersion = 0;
    std::uint32_t cfgMinorVersion = 0;
    std::uint16_t driverModeFlags = 0; // sent low byte first
    std::uint32_t driverMaxSize = 0;
    std::uint32_t driverMaxRecvSize = 0;
    std::uint32_t driverRecvSize = 0;
    std::uint32_t driverCardId = 0;
    std::uint32_t driverMediaId = 0; // the frame type
    std::uint32_t driverTransportTime = 0;
    std::uint32_t driverFlags = 0;
    std::uint32_t driverSendRetries = 0;
    std::uint16_t driverSharingFlags = 0; // sent low byte first
    std::array<std::uint32_t, 2> driverLinearMem{};
    std::uint32_t driverChannelNum = 0;
};

// The counters every LAN driver keeps for a board: block 0 of its counter blocks.
struct LanCommonCounters
{
    std::uint32_t totalTxPacketCount = 0;
    std::uint32_t totalRxPacketCount = 0;
    std::uint32_t noEcbAvailableCount = 0;
    std::uint32_t packetTxTooBigCount = 0;
    std::uint32_t packetTxTooSmallCount = 0;
    std::uint32_t packetRxOverflowCount = 0;
    std::uint32_t packetRxTooBigCount = 0;
    std::uint32_t packetRxTooSmallCount = 0;
    std::uint32_t packetTxMiscErrorCount = 0;
    std::uint32_t packetRxMiscErrorCount = 0;
    std::uint32_t retryTxCount = 0;
    std::uint32_t checksumErrorCount = 0;
    std::uint32_t hardwareRxMismatchCount = 0;
};

// A protocol stack's configuration: its short name ("IPX", "IP") and its full name.
struct ProtocolStackConfig
{
    OemString shortName; // at most 15 bytes
    OemString fullName;  // "Internetwork Packet Exchange"; the short name for a stack unknown
};

// Which totals the stack counts, and the totals.
constexpr std::uint32_t StackCountsTx = 0x01; // totalTxPackets is valid
constexpr std::uint32_t StackCountsRx = 0x02; // totalRxPackets is valid
struct ProtocolStackStats
{
    std::uint32_t validCountsMask = 0;
    std::uint32_t totalTxPackets = 0;
    std::uint32_t totalRxPackets = 0;
};

// One page of a stack's own counters, from a start number (0 the first counter). entries holds
// count entries packed as the server sends them: a 32-bit value (low byte first), a length
// byte, then the counter's name in that many bytes (not terminated). A page holds at most
// CustomCountersPageBytes bytes of entries; a start number at or past the last counter
// answers a page with count 0.
constexpr int CustomCountersPageBytes = 512;
struct CustomCountersPage
{
    std::uint32_t count = 0;
    QByteArray entries;
};

// The registered NCP extensions from an id on: the ids of one reply, in increasing order, at
// most NcpExtensionsPerReply of them.
constexpr int NcpExtensionsPerReply = 8;
struct NcpExtensionListPage
{
    QList<std::uint32_t> ids;
};

// What the server tells of one registered NCP extension (NcpExtensionInfo, of the
// NcpExtensions facet, is what a lookup by name answers).
struct NcpExtensionDetails
{
    OemString name;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t revision = 0;
};

// What a server knows of its network and what it runs, as its list queries hand them out: each
// reply a count and its entries packed as the server sends them (nwclient/KnownLists.h reads
// and writes them). The entries of one reply fill at most KnownListReplyBytes.
constexpr int KnownListReplyBytes = 512;
constexpr std::uint16_t AnyServerType = 0xFFFF;

// Known servers from a position (0 the first) of the server's table of advertised services.
// Each entry: network (4 bytes), node (6), socket (2), hops (16-bit), the name zero-terminated:
// name length + 15 bytes. A start at or past the end answers count 0.
struct KnownServersPage
{
    std::uint32_t count = 0;
    QByteArray entries;
};

// Known networks from a position (0 the first) of the server's routing table. Each entry
// KnownNetworkEntryBytes: the network number as the wire carries it (high byte first, so a
// little-endian read needs its bytes swapped), hops, status (KnownNetwork... bits) and the time
// to the network in ticks (16-bit words), then two reserved bytes the server sends as zero. A
// start at or past the end answers count 0.
constexpr int KnownNetworkEntryBytes = 12;
constexpr std::uint16_t KnownNetworkLocal = 0x0001;    // a network of the server's own boards
constexpr std::uint16_t KnownNetworkInternal = 0x0002; // the server's internal network
struct KnownNetworksPage
{
    std::uint32_t count = 0;
    QByteArray entries;
};

// Protocol stacks numbered from startNumber on. Each entry ProtocolStackEntryBytes: the stack
// number (32-bit) and a 16-byte field of its short name after a length byte.
// nextStartNumber: where the next reply begins, greater than startNumber while stacks remain;
// 0 when this reply holds the last.
constexpr int ProtocolStackEntryBytes = 20;
struct ProtocolStackListPage
{
    std::uint32_t count = 0;
    std::uint32_t nextStartNumber = 0;
    QByteArray entries;
};

// LAN boards numbered from startNumber on (0 as 1), whether their frame is loaded or not, at
// most LanBoardsPerReply in increasing order; none past the last board.
constexpr int LanBoardsPerReply = 64;
struct LanBoardListPage
{
    QList<std::uint32_t> boards;
};

class ServerStatistics
{
public:
    virtual ~ServerStatistics();

    virtual Completion getCacheInfo(ConnHandle handle, CacheInfo &info) = 0;
    // NoSuchObject (0x89FC) for a processor number at or past numberOfProcessors.
    virtual Completion getCpuInfo(ConnHandle handle, std::uint32_t cpuNumber, CpuInfo &info) = 0;
    virtual Completion getDirCacheInfo(ConnHandle handle, DirCacheInfo &info) = 0;
    virtual Completion getFileServerInfo(ConnHandle handle, FileServerInfo &info) = 0;
    virtual Completion getGarbageCollectionInfo(ConnHandle handle, GarbageCollectionInfo &info) = 0;
    virtual Completion getIpxSpxInfo(ConnHandle handle, IpxSpxInfo &info) = 0;
    virtual Completion getLslInfo(ConnHandle handle, LslInfo &info) = 0;
    virtual Completion getPacketBurstInfo(ConnHandle handle, PacketBurstInfo &info) = 0;

    // LAN boards by number (from 1). LanFrameNotLoaded (0x8979) for a number of no board and
    // for a board whose frame is not loaded. The common counters are block 0; a block past the
    // driver's blocks answers NoMoreOrHardware. stackNumbers: the stacks bound to the board in
    // increasing order, an empty list when none is.
    virtual Completion getLanConfigInfo(ConnHandle handle, std::uint32_t board,
                                        LanConfigInfo &info) = 0;
    virtual Completion getLanCommonCounters(ConnHandle handle, std::uint32_t board,
                                            std::uint32_t block, LanCommonCounters &counters) = 0;
    virtual Completion getLanProtocolStacks(ConnHandle handle, std::uint32_t board,
                                            QList<std::uint32_t> &stackNumbers) = 0;

    // Protocol stacks by number (from 0). NoSuchObject (0x89FC) for a number of no stack.
    virtual Completion getProtocolStackConfig(ConnHandle handle, std::uint32_t stack,
                                              ProtocolStackConfig &config) = 0;
    virtual Completion getProtocolStackStats(ConnHandle handle, std::uint32_t stack,
                                             ProtocolStackStats &stats) = 0;
    virtual Completion getProtocolStackCustomCounters(ConnHandle handle, std::uint32_t stack,
                                                      std::uint32_t startNumber,
                                                      CustomCountersPage &page) = 0;

    // The lists of what the server knows and runs (see above). A server older than 4.0 does
    // not have these requests and answers UnknownRequest (0x89FB).
    virtual Completion getKnownServers(ConnHandle handle, std::uint32_t startNumber,
                                       std::uint16_t serverType, KnownServersPage &page) = 0;
    virtual Completion getKnownNetworks(ConnHandle handle, std::uint32_t startNumber,
                                        KnownNetworksPage &page) = 0;
    virtual Completion getProtocolStackList(ConnHandle handle, std::uint32_t startNumber,
                                            ProtocolStackListPage &page) = 0;
    virtual Completion getLanBoardList(ConnHandle handle, std::uint32_t startNumber,
                                       LanBoardListPage &page) = 0;

    // The extensions whose id is greater than startId (0: from the first): a caller goes on
    // from the last id of a reply. NoMoreOrHardware (0x89FF) when there is none past startId.
    virtual Completion getNcpExtensionList(ConnHandle handle, std::uint32_t startId,
                                           NcpExtensionListPage &page) = 0;
    // NoSuchExtension (0x897E) for an id no module registered.
    virtual Completion getNcpExtensionInfo(ConnHandle handle, std::uint32_t id,
                                           NcpExtensionDetails &details) = 0;
};

} // namespace nwc

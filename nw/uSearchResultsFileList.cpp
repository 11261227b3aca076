#include "nw/uSearchResultsFileList.h"

#include "nw/NwClient.h"
#include "nw/WsFiles.h"
#include "nw/uDir.h"
#include "nw/uMasks.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <cmath>
#include <limits>
#include <utility>

namespace nw {
namespace {

// Scans of a directory look at files, hidden and system ones included.
constexpr std::uint16_t ScanAttributes = nwc::SA_FILES_ALL;
// The statistics need the name, the space, the attributes, the size and the creator only.
constexpr std::uint32_t NamesOnlyInfoMask = nwc::IM_NAME | nwc::IM_SPACE_ALLOCATED |
                                            nwc::IM_ATTRIBUTES | nwc::IM_SIZE | nwc::IM_TOTAL_SIZE |
                                            nwc::IM_CREATION;
static_assert(NamesOnlyInfoMask == 0x11F);

bool AttributesPass(std::uint32_t Attributes, const TSearchCtrl &Ctrl)
{
    if (Ctrl.AttrMask == 0)
        return true;
    const std::uint32_t differing = (Attributes ^ Ctrl.AttrValues) & Ctrl.AttrMask;
    if (Ctrl.AttrRel == 0)
        return differing != Ctrl.AttrMask; // some examined bit as wanted
    return differing == 0;
}

// "Between" leaves both ends out for sizes (and takes them in for dates), as the agent's search
// does: both roads must give one answer.

bool SizePasses(std::uint32_t Size, const TSearchCtrl &Ctrl)
{
    if (Ctrl.SizeRel == NoSizeTest)
        return true;
    const std::int32_t size = std::int32_t(Size);
    const std::int32_t from = std::int32_t(Ctrl.SizeFrom);
    const std::int32_t to = std::int32_t(Ctrl.SizeTo);
    switch (Ctrl.SizeRel) {
    case 0:
        return size == from;
    case 1:
        return size < from;
    case 2:
        return size > from;
    case 3:
        return from < size && size < to;
    default:
        return false;
    }
}

bool DatePasses(const nwc::EntryInfo &Info, const TSearchCtrl &Ctrl)
{
    if (Ctrl.DateKind == NoDateTest)
        return true;
    std::uint16_t date = 0;
    switch (Ctrl.DateKind) {
    case 0:
        date = Info.modifyDate;
        break;
    case 1:
        date = Info.creationDate;
        break;
    case 2:
        date = Info.archiveDate;
        break;
    case 3:
        date = Info.lastAccessDate;
        break;
    default:
        break;
    }
    // DOS date words order as unsigned numbers (the year is in the top bits).
    const std::uint16_t from = std::uint16_t(Ctrl.DateFrom);
    const std::uint16_t to = std::uint16_t(Ctrl.DateTo);
    switch (Ctrl.DateRel) {
    case 0:
        return date == from;
    case 1:
        return date < from;
    case 2:
        return date > from;
    case 3:
        return from <= date && date <= to;
    default:
        return false;
    }
}

bool IdentifierPasses(const nwc::EntryInfo &Info, const TSearchCtrl &Ctrl,
                      const TIdNameLookup &FullName)
{
    if (Ctrl.IdKind == NoIdTest)
        return true;
    nwc::ObjectId id = 0;
    switch (Ctrl.IdKind) {
    case 0:
        id = Info.creatorId;
        break;
    case 1:
        id = Info.modifierId;
        break;
    case 2:
        id = Info.archiverId;
        break;
    default:
        return false;
    }
    if (!FullName)
        return false;
    const std::optional<QByteArray> name = FullName(id);
    if (!name)
        return false;
    switch (Ctrl.IdRel) {
    case 0:
        return platform::oemUpper(*name) == platform::oemUpper(Ctrl.IdName);
    case 1:
        return platform::oemUpper(*name) != platform::oemUpper(Ctrl.IdName);
    case 2:
        return name->isEmpty();
    default:
        return false;
    }
}

// The last component of a volume path: "SYS:A\B" gives "B", a volume root itself.
QByteArray LastComponent(const QByteArray &Dir)
{
    const QByteArray path = Dir.endsWith('\\') ? Dir.chopped(1) : Dir;
    const qsizetype slash = path.lastIndexOf('\\');
    if (slash >= 0)
        return path.mid(slash + 1);
    const qsizetype colon = path.indexOf(':');
    if (colon >= 0 && colon + 1 < path.size())
        return path.mid(colon + 1);
    return path;
}

} // namespace

bool PassesCriteria(const nwc::EntryInfo &Info, const QByteArray &Name, const TSearchCtrl &Ctrl,
                    const TIdNameLookup &FullName)
{
    if (!AttributesPass(Info.attributes, Ctrl) || !SizePasses(Info.dataStreamSize, Ctrl) ||
        !DatePasses(Info, Ctrl) || !IdentifierPasses(Info, Ctrl, FullName))
        return false;
    // One include mask is the scan's own pattern: the server has matched it already.
    if (Ctrl.Masks.size() >= 2 && !MatchesMaskList(Ctrl.Masks, platform::oemToUnicode(Name)))
        return false;
    if (!Ctrl.ExcludeMasks.isEmpty() &&
        MatchesMaskList(Ctrl.ExcludeMasks, platform::oemToUnicode(Name)))
        return false;
    return true;
}

// --- TContentSearcher ------------------------------------------------------------------------

TContentSearcher::TContentSearcher(const QByteArray &Text, bool CaseSensitive)
    : FCaseSensitive(CaseSensitive)
{
    for (int c = 0; c < 256; ++c)
        FUpper[std::size_t(c)] = uchar(c);
    if (!FCaseSensitive) {
        QByteArray all(256, Qt::Uninitialized);
        for (int c = 0; c < 256; ++c)
            all[c] = char(c);
        const QByteArray upper = platform::oemUpper(all);
        for (int c = 0; c < 256; ++c)
            FUpper[std::size_t(c)] = uchar(upper[c]);
    }
    FText = Text.left(MaxTextLength);
    for (char &c : FText)
        c = char(FUpper[uchar(c)]);
    const qsizetype n = FText.size();
    FSkip.fill(n);
    for (qsizetype i = 0; i + 1 < n; ++i)
        FSkip[uchar(FText[i])] = n - 1 - i;
}

bool TContentSearcher::IsEmpty() const
{
    return FText.isEmpty();
}

bool TContentSearcher::Contains(const QByteArray &Block) const
{
    const qsizetype n = FText.size();
    if (n == 0)
        return true;
    const auto *text = reinterpret_cast<const uchar *>(FText.constData());
    const auto *block = reinterpret_cast<const uchar *>(Block.constData());
    const qsizetype size = Block.size();
    for (qsizetype pos = 0; pos + n <= size;) {
        qsizetype i = n - 1;
        while (FUpper[block[pos + i]] == text[i]) {
            if (i == 0)
                return true;
            --i;
        }
        pos += FSkip[FUpper[block[pos + n - 1]]];
    }
    return false;
}

TContentSearcher::TResult
TContentSearcher::Search(std::int64_t Size, const TReader &Read, const std::atomic<bool> &Stop,
                         const std::function<void(std::int64_t Position)> &Progress,
                         qsizetype Block) const
{
    if (Size <= 0)
        return TResult::NotFound;
    const qsizetype blockSize = std::max(Block, MaxTextLength + 1);
    std::int64_t offset = 0;
    QByteArray block;
    for (;;) {
        if (Stop.load())
            return TResult::Stopped;
        block.clear();
        if (!Read(offset, blockSize, block))
            return TResult::Failed;
        if (block.isEmpty())
            return TResult::NotFound;
        // The last, short block is searched too: a file smaller than one block can match.
        if (Contains(block))
            return TResult::Found;
        const std::int64_t reached = offset + block.size();
        if (Progress)
            Progress(reached);
        if (block.size() < blockSize || reached >= Size)
            return TResult::NotFound;
        // The next block starts early enough to hold a text that this one cuts.
        offset = reached - (FText.size() + 1);
    }
}

// --- TCustomSearchThread ---------------------------------------------------------------------

TCustomSearchThread::TCustomSearchThread() = default;

TCustomSearchThread::~TCustomSearchThread()
{
    Shutdown();
}

QByteArray TCustomSearchThread::CurrentDir() const
{
    std::lock_guard lock(FStateLock);
    return FCurrentDir;
}

QByteArray TCustomSearchThread::CurrentFile() const
{
    std::lock_guard lock(FStateLock);
    return FCurrentFile;
}

TSearchEnd TCustomSearchThread::LastEnd() const
{
    std::lock_guard lock(FStateLock);
    return FLastEnd;
}

std::int32_t TCustomSearchThread::LastError() const
{
    std::lock_guard lock(FStateLock);
    return FLastError;
}

QByteArrayList TCustomSearchThread::SkippedDirs() const
{
    std::lock_guard lock(FStateLock);
    return FSkippedDirs;
}

bool TCustomSearchThread::UsedAgent() const
{
    std::lock_guard lock(FStateLock);
    return FUsedAgent;
}

void TCustomSearchThread::DirEntered(const QByteArray &) {}

void TCustomSearchThread::DirLeft(const QByteArray &) {}

void TCustomSearchThread::SetCurrentDir(const QByteArray &Dir)
{
    std::lock_guard lock(FStateLock);
    FCurrentDir = Dir;
}

void TCustomSearchThread::SetCurrentFile(const QByteArray &File)
{
    std::lock_guard lock(FStateLock);
    FCurrentFile = File;
}

void TCustomSearchThread::SetPassEnd(TSearchEnd End, std::int32_t Error)
{
    std::lock_guard lock(FStateLock);
    FLastEnd = End;
    FLastError = Error;
}

void TCustomSearchThread::AddSkippedDir(const QByteArray &Dir, std::int32_t Error)
{
    std::lock_guard lock(FStateLock);
    FSkippedDirs.append(Dir);
    if (FLastError == 0)
        FLastError = Error;
    if (FLastEnd == TSearchEnd::Complete)
        FLastEnd = TSearchEnd::Incomplete;
}

void TCustomSearchThread::FileUnread(const QByteArray &Path, std::int32_t Error)
{
    std::lock_guard lock(FStateLock);
    FUnreadFiles.append(Path);
    if (FLastError == 0)
        FLastError = Error;
    if (FLastEnd == TSearchEnd::Complete)
        FLastEnd = TSearchEnd::Incomplete;
}

QByteArrayList TCustomSearchThread::UnreadFiles() const
{
    std::lock_guard lock(FStateLock);
    return FUnreadFiles;
}

void TCustomSearchThread::SetUsedAgent(bool Used)
{
    std::lock_guard lock(FStateLock);
    FUsedAgent = Used;
}

void TCustomSearchThread::ResetPassState()
{
    {
        std::lock_guard lock(FStateLock);
        FCurrentDir.clear();
        FCurrentFile.clear();
        FLastEnd = TSearchEnd::Complete;
        FLastError = 0;
        FSkippedDirs.clear();
        FUnreadFiles.clear();
        FUsedAgent = false;
    }
    FScanned.store(0);
    FProgress.store(0);
    FDepth.store(0);
    FLastHandOver = 0;
    FDirIndex = -1;
}

void TCustomSearchThread::HandOver(bool Force, std::int64_t Interval)
{
    if (!OnProgress)
        return;
    if (!Force && TickCount() - FLastHandOver <= Interval)
        return;
    Synchronize([this] {
        if (OnProgress)
            OnProgress(*this);
    });
    FLastHandOver = TickCount();
}

void TCustomSearchThread::DoExecute()
{
    ResetPassState();
    LocalPass();
}

void TCustomSearchThread::LocalPass()
{
    // What an earlier road of this pass left is not this walk's.
    {
        std::lock_guard lock(FStateLock);
        FCurrentFile.clear();
        FLastEnd = TSearchEnd::Complete;
        FLastError = 0;
        FSkippedDirs.clear();
        FUnreadFiles.clear();
        FUsedAgent = false;
    }
    FScanned.store(0);
    FDepth.store(0);
    FLastHandOver = 0;

    ConnHandleScope handle(FConnRef);
    if (!handle.IsOpen()) {
        SetPassEnd(TSearchEnd::Failed,
                   handle.OpenResult() != 0 ? handle.OpenResult() : nwc::cc::RequesterFailure);
        return;
    }
    FHandle = handle.Handle();
    try {
        if (FCtrl.SubDirs)
            TreeWalk(FCtrl.Path);
        else
            DirectorySearch(FCtrl.Path);
    } catch (const TNWException &e) {
        SetPassEnd(TSearchEnd::Failed, e.ErrorCode());
    }
    if (StopRequested().load()) {
        std::lock_guard lock(FStateLock);
        FLastEnd = TSearchEnd::Stopped;
    }
    FCtrl.Masks.clear();
    FCtrl.ExcludeMasks.clear();
    HandOver(true);
    FHandle = 0;
}

void TCustomSearchThread::TreeWalk(const QByteArray &Dir)
{
    if (StopRequested().load())
        return;
    FDepth.fetch_add(1);
    DirEntered(Dir);
    DirectorySearch(Dir);
    DirLeft(LastComponent(Dir));
    if (!StopRequested().load())
        WalkSubdirs(Dir);
    FDepth.fetch_sub(1);
}

void TCustomSearchThread::WalkSubdirs(const QByteArray &Dir)
{
    QByteArrayList subdirs;
    try {
        subdirs = GetSortedSubdirs(FHandle, Dir);
    } catch (const TNWException &e) {
        // The subtree is not walked: the result says it is not whole.
        AddSkippedDir(Dir, e.ErrorCode());
        return;
    }
    for (const QByteArray &name : subdirs) {
        DirEntered(name);
        TreeWalk(JoinPath(Dir, name));
        DirLeft(name);
        if (StopRequested().load())
            return;
    }
}

void TCustomSearchThread::DirectorySearch(const QByteArray &Dir)
{
    SetCurrentDir(Dir);
    FDirIndex = -1;
    std::uint8_t nameSpace = nwc::NsDos;
    nwc::DirHandle dirHandle = 0;
    try {
        nameSpace = GetPathNameSpace(FHandle, Dir);
        dirHandle = nameSpace == nwc::NsLong ? AllocDirHandle(FHandle, Dir)
                                             : AllocDosDirHandle(FHandle, Dir);
    } catch (const TNWException &e) {
        AddSkippedDir(Dir, e.ErrorCode());
        return;
    } catch (const EAbort &) {
        throw;
    } catch (...) {
        HandOverException(std::current_exception());
        AddSkippedDir(Dir, nwc::cc::RequesterFailure);
        return;
    }
    DirHandleScope scope(FHandle, dirHandle);

    const QByteArray pattern = FCtrl.Masks.size() == 1
                                   ? platform::oemUpper(platform::unicodeToOem(FCtrl.Masks.first()))
                                   : QByteArray("*");
    std::optional<TContentSearcher> searcher;
    if (!FNamesOnly && !FCtrl.Text.isEmpty())
        searcher.emplace(FCtrl.Text, FCtrl.CaseSensitive);
    const TIdNameLookup fullName = [this](nwc::ObjectId Id) -> std::optional<QByteArray> {
        try {
            return GetObjectFullName(FHandle, Id);
        } catch (...) {
            return std::nullopt;
        }
    };
    const std::uint32_t infoMask = FNamesOnly ? NamesOnlyInfoMask : nwc::IM_ALL;

    nwc::Entries &entries = NWClient().entries();
    nwc::SearchSequence sequence;
    // Reading the contents must not look like a use of the file: the dates are put back when
    // the directory's scan is over, however it ends.
    QHash<QByteArray, std::uint16_t> read;
    // The files whose contents are to be tested, in the listing's order: a page of them is
    // opened in one request.
    QList<TContentCandidate> page;
    const auto testPage = [&] {
        TestContents(*searcher, dirHandle, nameSpace, Dir, page);
        page.clear();
    };
    try {
        for (;;) {
            if (StopRequested().load())
                break;
            nwc::EntryInfo info;
            const nwc::Completion code = entries.scanNSEntryInfo(
                FHandle, dirHandle, nameSpace, ScanAttributes, sequence, pattern, infoMask, info);
            if (code != 0) {
                // The end of the directory ends the scan; anything else leaves it unread.
                if (code != nwc::cc::NoMoreOrHardware)
                    AddSkippedDir(Dir, code);
                break;
            }
            FScanned.fetch_add(1);
            const QByteArray name = info.name;
            const bool passes = FNamesOnly || PassesCriteria(info, name, FCtrl, fullName);
            if (passes && searcher) {
                // Its contents decide, with those of the files listed next to it.
                read.insert(name, info.lastAccessDate);
                if (info.dataStreamSize > 0)
                    page.append({name, info});
                if (page.size() >= ContentPageFiles)
                    testPage();
            } else if (passes && !StopRequested().load()) {
                FileFound(name, info);
            }
            HandOver(false);
        }
        if (!page.isEmpty() && !StopRequested().load())
            testPage();
    } catch (...) {
        PutBackAccessDates(dirHandle, nameSpace, pattern, read);
        throw;
    }
    PutBackAccessDates(dirHandle, nameSpace, pattern, read);
}

void TCustomSearchThread::PutBackAccessDates(nwc::DirHandle DirHandle, std::uint8_t NameSpace,
                                             const QByteArray &Pattern,
                                             QHash<QByteArray, std::uint16_t> &Read)
{
    nwc::Entries &entries = NWClient().entries();
    // The date is written back only where the reading moved it: a write costs the server far
    // more than a look, and most reads leave a date of today as it was.
    const auto putBack = [&](const QByteArray &Name, std::uint16_t Date) {
        nwc::ModifyDosInfo access;
        access.lastAccessDate = Date;
        entries.modifyDosInfo(FHandle, DirHandle, Name, NameSpace, ScanAttributes,
                              nwc::DM_LAST_ACCESS_DATE, access);
    };
    // Where many were read, one more scan of the directory looks at them all, a request each
    // for a few entries of a page the server has at hand, instead of a lookup of each by name.
    if (Read.size() >= RescanForDatesFrom) {
        nwc::SearchSequence sequence;
        nwc::EntryInfo info;
        while (!Read.isEmpty() &&
               entries.scanNSEntryInfo(FHandle, DirHandle, NameSpace, ScanAttributes, sequence,
                                       Pattern, nwc::IM_NAME | nwc::IM_MODIFY, info) == 0) {
            const auto it = Read.constFind(info.name);
            if (it == Read.cend())
                continue;
            if (info.lastAccessDate != it.value())
                putBack(it.key(), it.value());
            Read.erase(it);
        }
    }
    // The others are looked at one by one. A look that fails cannot tell whether the reading
    // moved the date: it is written back.
    for (auto it = Read.cbegin(); it != Read.cend(); ++it) {
        nwc::EntryInfo after;
        if (entries.getNSEntryInfo(FHandle, DirHandle, it.key(), NameSpace, NameSpace,
                                   ScanAttributes, nwc::IM_MODIFY, after) != 0 ||
            after.lastAccessDate != it.value())
            putBack(it.key(), it.value());
    }
    Read.clear();
}

void TCustomSearchThread::TestContents(const TContentSearcher &Searcher, nwc::DirHandle DirHandle,
                                       std::uint8_t NameSpace, const QByteArray &Dir,
                                       const QList<TContentCandidate> &Page)
{
    nwc::WorkstationFiles &files = NWClient().workstationFiles();
    QList<nwc::OemString> names;
    names.reserve(Page.size());
    for (const TContentCandidate &c : Page)
        names.append(c.Name);
    QList<nwc::WsOpened> opened;
    // Opened by their names in the directory the walk holds a handle of: the server walks to
    // the directory once for them all, and looks up one name each.
    nwc::Completion request = nwc::cc::RequesterFailure;
    try {
        request = files.openFilesAt(FHandle, DirHandle, names, NameSpace, ScanAttributes,
                                    nwc::WsShare::DenyNone, opened);
    } catch (const EAbort &) {
        throw;
    } catch (...) {
        opened.clear();
    }
    if (request == nwc::cc::Success && opened.size() != Page.size())
        request = nwc::cc::RequesterFailure;
    // Whatever ends the page early, a handle not read yet is closed.
    struct TCloser
    {
        nwc::WorkstationFiles &Files;
        QList<nwc::WsOpened> &Opened;
        ~TCloser()
        {
            for (nwc::WsOpened &o : Opened)
                if (o.handle != 0)
                    Files.closeFile(std::exchange(o.handle, 0));
        }
    } closer{files, opened};
    for (qsizetype i = 0; i < Page.size(); ++i) {
        if (StopRequested().load())
            return;
        const TContentCandidate &c = Page[i];
        nwc::Completion unread = request;
        bool matches = false;
        if (request == nwc::cc::Success) {
            nwc::WsOpened &o = opened[i];
            // A file the user may not read holds nothing the user could find, and one gone
            // since the listing nothing at all; any other failure leaves the file unread.
            if (o.result == nwc::cc::Success)
                matches = ReadOpenFile(Searcher, std::exchange(o.handle, 0), c.Name,
                                       c.Info.dataStreamSize, unread);
            else if (o.result != nwc::cc::NoOpenRights && o.result != nwc::cc::InvalidPath)
                unread = o.result;
        }
        // A file that could not be read leaves the search short of whole.
        if (unread != nwc::cc::Success)
            FileUnread(JoinPath(Dir, c.Name), unread);
        if (matches && !StopRequested().load())
            FileFound(c.Name, c.Info);
        HandOver(false);
    }
}

bool TCustomSearchThread::ReadOpenFile(const TContentSearcher &Searcher, nwc::WsFileHandle File,
                                       const QByteArray &Name, std::uint32_t ListedSize,
                                       nwc::Completion &Unread)
{
    Unread = nwc::cc::Success;
    SetProgress(0);
    nwc::WorkstationFiles &files = NWClient().workstationFiles();
    nwc::WsFileHandle file = File;
    try {
        SetCurrentFile(Name);
        // The listing's size tells where the file ends; one of 4 GB or more is read to its end.
        const std::int64_t size = ListedSize == 0xFFFFFFFFu
                                      ? std::numeric_limits<std::int64_t>::max()
                                      : std::int64_t(ListedSize);
        nwc::Completion failed = nwc::cc::Success;
        const auto read = [&](std::int64_t Offset, qsizetype Max, QByteArray &Block) {
            failed = files.readAt(file, Offset, qint32(Max), Block);
            return failed == nwc::cc::Success;
        };
        const auto progress = [this, size](std::int64_t Position) {
            if (OnProgress && TickCount() - FLastHandOver > HandOverInterval) {
                SetProgress(int(std::lround(double(Position) / double(size) * 100.0)));
                HandOver(true);
            }
        };
        const TContentSearcher::TResult result =
            Searcher.Search(size, read, StopRequested(), progress, ReadBlockSize);
        files.closeFile(std::exchange(file, 0));
        SetProgress(100);
        if (result == TContentSearcher::TResult::Failed)
            Unread = failed != nwc::cc::Success ? failed : nwc::cc::IoError;
        return result == TContentSearcher::TResult::Found;
    } catch (const EAbort &) {
        if (file != 0)
            files.closeFile(file);
        throw;
    } catch (...) {
        if (file != 0)
            files.closeFile(file);
        SetCurrentFile({});
        Unread = nwc::cc::RequesterFailure;
        return false;
    }
}

} // namespace nw

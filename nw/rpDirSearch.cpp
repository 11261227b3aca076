/*
 * Packs a search control into the byte block that opens the agent's search, and reads its progress
 * back. The constructor builds the block and calls OpenProc only when companion, path and size
 * allow it. PollStatus then refreshes the status fields, among them the directory counter by which
 * GetCurrentDir decides whether to ask again, so a change of directory is noticed only after a
 * poll.
 */
#include "nw/rpDirSearch.h"

#include "nwclient/Bytes.h"
#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

namespace nw {
namespace {

constexpr const char *CS3ExtName = "ORVEK:CS3";

// The masks "*.txt" and "a*" become the one text "*.TXT,A*".
QByteArray MaskText(const QStringList &masks)
{
    return platform::oemUpper(platform::unicodeToOem(masks.join(QLatin1Char(','))));
}

} // namespace

QByteArray BuildDirSearchParams(TSearchCtrl &ctrl, std::int32_t companionHandle)
{
    for (QString &mask : ctrl.Masks) {
        if (mask == QLatin1String("*"))
            mask = QStringLiteral("*.*");
    }

    nwc::ByteWriter block;
    block.zeros(4).i32(companionHandle);
    block.u8(ctrl.SubDirs ? 1 : 0).u8(companionHandle != 0 ? 1 : 0);
    // The first flag is sent inverted: 0 when ListingFlag1 is set, 0xFF when it is not.
    block.u8(ctrl.ListingFlag1 ? 0 : 0xFF).u8(ctrl.EntryKind).u8(ctrl.ListingFlag2 ? 1 : 0);
    block.zeros(3);
    block.u8(ctrl.CaseSensitive ? 1 : 0).u8(ctrl.Spare).u8(ctrl.IdKind).u8(ctrl.IdRel);
    block.u8(ctrl.DateKind).u32(ctrl.AttrValues).u32(ctrl.AttrMask).u8(ctrl.AttrRel);
    block.u8(ctrl.DateRel).u32(ctrl.DateFrom).u32(ctrl.DateTo);
    block.u8(ctrl.SizeRel).u32(ctrl.SizeFrom).u32(ctrl.SizeTo);
    // The groups above add up to 8 + 2 + 3 + 3 + 4 + 10 + 9 + 9 = 48 bytes; a field added or
    // widened there would shift the strings that follow.
    Q_ASSERT(std::size_t(block.size()) == DS_ParamsHeaderSize);

    for (const QByteArray &text :
         {ctrl.Path, MaskText(ctrl.Masks), MaskText(ctrl.ExcludeMasks), ctrl.Text, ctrl.IdName})
        block.text16(text);
    // A search that does not fit must not be cut: the agent would search for something else.
    if (!block.ok() || std::size_t(block.size()) > RPMaxPayload)
        return {};
    return block.data();
}

TDirSearchProcess::TDirSearchProcess(nwc::ConnRef ConnRef,
                                     std::unique_ptr<TRProcRequester> Companion, TSearchCtrl &Ctrl)
    : TRProcRequester(ConnRef, CS3ExtName), FCompanion(std::move(Companion))
{
    std::int32_t companionHandle = 0;
    if (FCompanion) {
        companionHandle = FCompanion->ProcessHandle();
        // The block marks a companion by a handle other than 0, so one without an open process
        // would look like a search that has none.
        if (companionHandle <= 0)
            return;
    }
    if (Ctrl.Path.isEmpty())
        return;
    const QByteArray params = BuildDirSearchParams(Ctrl, companionHandle);
    if (params.isEmpty())
        return;
    OpenProc(RP_DirSearchProc, params);
}

TDirSearchProcess::~TDirSearchProcess()
{
    // The companion's process closes before the search that refers to it.
    FCompanion.reset();
}

bool TDirSearchProcess::PollStatus()
{
    QByteArray reply;
    if (!CallProc(DS_Status, nwc::ByteWriter().u32(0).data(), reply, DS_StatusSize))
        return false;
    nwc::ByteReader status(reply);
    const std::int32_t entriesFound = status.i32();
    const std::int32_t counterA = status.i32();
    const std::int32_t questionCode = status.i32();
    const std::int32_t counterB = status.i32();
    const std::int32_t dirCounter = status.i32();
    const std::uint8_t done = status.u8();
    // The five integers and the done byte take 21 bytes, which leaves 277 - 21 = 256 for the text.
    const QByteArray position = status.fixedText(DS_StatusSize - status.pos());
    if (!status.atEnd()) {
        // Callers loop while the last error is 0: a status they cannot read must end that.
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    // Fields are stored only after the whole reply was read, so a bad one never leaves a mix of
    // old and new values.
    FEntriesFound = entriesFound;
    FCounterA = counterA;
    FQuestionCode = questionCode;
    FCounterB = counterB;
    FDirCounter = dirCounter;
    FDone = done;
    FPositionText = position;
    return true;
}

QByteArray TDirSearchProcess::GetCurrentDir()
{
    // The last counter starts at -1 and the current one at 0, so the first call asks. It is
    // updated only after a readable answer, so a failed request is repeated at the next call.
    if (FDirCounter != FLastDirCounter) {
        QByteArray reply;
        if (CallProc(DS_CurrentDir, nullptr, 0, reply, DS_CurrentDirSize)) {
            nwc::ByteReader answer(reply);
            const QByteArray dir = answer.zeroTerminated();
            if (answer.ok()) {
                FCurrentDir = dir;
                FLastDirCounter = FDirCounter;
            }
        }
    }
    return FCurrentDir;
}

// Flag goes out inverted, true as 0, and only the low byte of Code is sent: 258 would arrive as 2.
bool TDirSearchProcess::Answer(std::int32_t Code, bool Flag)
{
    QByteArray reply;
    return CallProc(DS_Answer, nwc::ByteWriter().u8(Flag ? 0 : 1).u8(std::uint8_t(Code)).data(),
                    reply, 1);
}

} // namespace nw

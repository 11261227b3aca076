#include "nw/rpDirSearch.h"

#include "nwclient/CompletionCodes.h"
#include "platform/CodePage.h"

#include <QtCore/QtEndian>

namespace nw {
namespace {

constexpr const char *CS3ExtName = "ORVEK:CS3";

void PutU8(QByteArray &block, qsizetype offset, std::uint8_t value)
{
    block[offset] = char(value);
}

void PutU32(QByteArray &block, qsizetype offset, std::uint32_t value)
{
    qToLittleEndian(value, block.data() + offset);
}

// False when the string cannot be carried at all; the caller checks the whole block's size.
bool AppendString(QByteArray &block, const QByteArray &text)
{
    if (std::size_t(text.size()) > RPMaxPayload)
        return false;
    char length[2];
    qToLittleEndian(std::uint16_t(text.size()), length);
    block.append(length, 2);
    block.append(text);
    return true;
}

QByteArray MaskText(const QStringList &masks)
{
    return platform::oemUpper(platform::unicodeToOem(masks.join(QLatin1Char(','))));
}

std::int32_t I32At(const QByteArray &reply, qsizetype offset)
{
    return qFromLittleEndian<std::int32_t>(reply.constData() + offset);
}

} // namespace

bool TakeZeroTerminated(const QByteArray &reply, QByteArray &text)
{
    const qsizetype end = reply.indexOf('\0');
    if (end < 0)
        return false;
    text = reply.left(end);
    return true;
}

QByteArray BuildDirSearchParams(TSearchCtrl &ctrl, std::int32_t companionHandle)
{
    for (QString &mask : ctrl.Masks) {
        if (mask == QLatin1String("*"))
            mask = QStringLiteral("*.*");
    }

    QByteArray block(qsizetype(DS_ParamsHeaderSize), '\0');
    PutU32(block, 4, std::uint32_t(companionHandle));
    PutU8(block, 8, ctrl.SubDirs ? 1 : 0);
    PutU8(block, 9, companionHandle != 0 ? 1 : 0);
    PutU8(block, 10, ctrl.ListingFlag1 ? 0 : 0xFF);
    PutU8(block, 11, ctrl.EntryKind);
    PutU8(block, 12, ctrl.ListingFlag2 ? 1 : 0);
    PutU8(block, 16, ctrl.CaseSensitive ? 1 : 0);
    PutU8(block, 17, ctrl.Spare);
    PutU8(block, 18, ctrl.IdKind);
    PutU8(block, 19, ctrl.IdRel);
    PutU8(block, 20, ctrl.DateKind);
    PutU32(block, 21, ctrl.AttrValues);
    PutU32(block, 25, ctrl.AttrMask);
    PutU8(block, 29, ctrl.AttrRel);
    PutU8(block, 30, ctrl.DateRel);
    PutU32(block, 31, ctrl.DateFrom);
    PutU32(block, 35, ctrl.DateTo);
    PutU8(block, 39, ctrl.SizeRel);
    PutU32(block, 40, ctrl.SizeFrom);
    PutU32(block, 44, ctrl.SizeTo);

    const QByteArray strings[] = {ctrl.Path, MaskText(ctrl.Masks), MaskText(ctrl.ExcludeMasks),
                                  ctrl.Text, ctrl.IdName};
    for (const QByteArray &text : strings) {
        if (!AppendString(block, text))
            return {};
    }
    // A search that does not fit must not be cut: the agent would search for something else.
    if (std::size_t(block.size()) > RPMaxPayload)
        return {};
    return block;
}

TDirSearchProcess::TDirSearchProcess(nwc::ConnRef ConnRef,
                                     std::unique_ptr<TRProcRequester> Companion, TSearchCtrl &Ctrl)
    : TRProcRequester(ConnRef, CS3ExtName), FCompanion(std::move(Companion))
{
    std::int32_t companionHandle = 0;
    if (FCompanion) {
        companionHandle = FCompanion->ProcessHandle();
        if (companionHandle <= 0)
            return;
    }
    if (Ctrl.Path.isEmpty())
        return;
    const QByteArray params = BuildDirSearchParams(Ctrl, companionHandle);
    if (params.isEmpty())
        return;
    OpenProc(RP_DirSearchProc, params.constData(), std::size_t(params.size()));
}

TDirSearchProcess::~TDirSearchProcess()
{
    // The companion's process closes before the search that refers to it.
    FCompanion.reset();
}

bool TDirSearchProcess::PollStatus()
{
    const std::uint32_t nothing = 0;
    QByteArray reply;
    if (!CallProc(DS_Status, &nothing, sizeof nothing, reply, DS_StatusSize))
        return false;
    if (reply.size() != DS_StatusSize) {
        // Callers loop while the last error is 0: a status they cannot read must end that.
        SetLastError(nwc::cc::InvalidParameter);
        return false;
    }
    FEntriesFound = I32At(reply, 0);
    FCounterA = I32At(reply, 4);
    FQuestionCode = I32At(reply, 8);
    FCounterB = I32At(reply, 12);
    FDirCounter = I32At(reply, 16);
    FDone = std::uint8_t(reply.at(20));
    const QByteArray position = reply.mid(21);
    const qsizetype end = position.indexOf('\0');
    FPositionText = end < 0 ? position : position.left(end);
    return true;
}

QByteArray TDirSearchProcess::GetCurrentDir()
{
    if (FDirCounter != FLastDirCounter) {
        QByteArray reply;
        if (CallProc(DS_CurrentDir, nullptr, 0, reply, DS_CurrentDirSize) &&
            TakeZeroTerminated(reply, FCurrentDir))
            FLastDirCounter = FDirCounter;
    }
    return FCurrentDir;
}

bool TDirSearchProcess::Answer(std::int32_t Code, bool Flag)
{
    const char data[2] = {char(Flag ? 0 : 1), char(std::uint8_t(Code))};
    QByteArray reply;
    return CallProc(DS_Answer, data, sizeof data, reply, 1);
}

} // namespace nw

#pragma once
// The agent's set-properties procedure (0x00010007 of ORVEK:CS3): it walks a directory, or
// with its subdirectory byte the whole tree below it, and gives every file whose name matches
// the mask the attributes, dates and ids the request names. Open parameters (little-endian):
//
//    0  u32  attributes
//    4  u32  keep mask: bits whose present value each file keeps
//    8  u32  change bits: 0x1 creation date, 0x2 creation time, 0x4 modify date, 0x8 modify
//            time, 0x10 archive date, 0x20 archive time, 0x40 last access date, 0x100 creator,
//            0x200 modifier, 0x400 archiver
//   12  u16  creation date, creation time, modify date, modify time, archive date, archive
//            time, last access date (seven words)
//   26  u32  creator, modifier, archiver
//   38  u8   subdirectories too
//   39  u8   1
//   40  u16  0
//   42  two strings, each a u16 length and its bytes: the directory (a volume path in DOS
//       names, as the server's DOS name space knows it, in any case) and the mask (a comma
//       list; empty: every name)
// Anything else is refused with BadFrame; a directory that names none with the code of the
// server's path lookup.
//
// Sub-calls:
//    0  status, no data; reply 514 bytes: u8 done, u32 files changed, u32 files that failed,
//       u32 the failure waiting for an answer (0: none), the path worked on or the file that
//       failed, zero-terminated (501 bytes at most).
//    1  answer, one byte: 1 go on and ask again at the next failure, 0 go on without asking;
//       reply one zero byte.
// A walk that fails at a step answers the status with the failure's code from then on.
// The walk does what the user who opened it may (CallerRights), as the client's own calls: a
// directory without File scan looks empty; a file whose change the user's rights do not allow
// (Modify, Supervisor for the creator) refuses it with NoModifyRights (0x898C), and one a
// connection holds open with AccessDenied2 (0x89A8). A refused file counts as failed, and the
// walk waits for an answer while it still asks. The walk is over when the status says done.
// Called by the engine, one call or step at a time.

#include "lab/agents/SteppedProcedure.h"

#include <QtCore/QList>
#include <memory>

namespace lab::db {
class Database;
}

namespace lab::agents {

constexpr std::uint32_t SetPropertiesCode = 0x00010007;

struct SetPropertiesParams
{
    std::uint32_t attributes = 0, keepMask = 0, changeBits = 0;
    std::uint16_t dates[7] = {};
    std::uint32_t ids[3] = {};
    bool subDirs = false;
    QByteArray directory;
    QByteArray masks;
};
std::optional<SetPropertiesParams> parseSetPropertiesParams(const QByteArray &params);

class SetPropertiesProcedure final : public SteppedProcedure
{
public:
    static constexpr std::uint32_t AnswerSubCall = 1;
    static constexpr qsizetype StatusSize = 514;
    static constexpr int FilesPerStep = 16;

    SetPropertiesProcedure(const OpenContext &context, SetPropertiesParams params);
    ~SetPropertiesProcedure() override;
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;
    nwc::Completion refusal() const override { return refusal_; }

protected:
    Step step() override;

private:
    struct Walk;
    Step walkStep(db::Database &db);

    SetPropertiesParams params_;
    std::unique_ptr<Walk> walk_;
    nwc::Completion refusal_ = nwc::cc::Success;
    std::uint32_t changed_ = 0, failed_ = 0;
    std::uint32_t pendingError_ = 0;
    QByteArray text_;
    bool asks_ = true;
};

void addSetPropertiesProcedure(ProcedureRegistry &registry);

} // namespace lab::agents

#pragma once
// The agent's purge (procedure 0x00010008 of ORVEK:CS3): the deleted files waiting in a
// directory, or in the whole tree below it, freed for good when they were deleted at or before
// a moment, match a mask and, when an owner is named, belong to it. Open parameters
// (little-endian):
//
//    0  u32  the moment: DOS date in the high word, DOS time in the low word
//    4  u8   subdirectories too
//    5  three strings, each a u16 length and its bytes: the directory (a volume path in DOS
//       names, in any case), the mask (a comma list; empty: every name), the owner's full name
//       (NDS or bindery; empty: any owner)
// Anything else is refused with BadFrame; a directory that names none with the code of the
// server's path lookup.
//
// Sub-call 0, status, no data; reply 510 bytes: u8 done, i32 files purged, i32 kilobytes freed,
// and a line of text, zero-terminated (501 bytes at most): the directory being purged, then
// what was done; once the purge has failed at a step, the failure's code instead. Other
// sub-calls answer BadFrame. The purge frees only what the user who opened it may
// (CallerRights), as the user's own calls: a directory without File scan shows neither its
// deleted files nor its subdirectories, and the deleted files of one without Erase stay and are
// not counted. Called by the engine, one call or step at a time.

#include "lab/agents/SteppedProcedure.h"

#include <memory>

namespace lab::db {
class Database;
}

namespace lab::agents {

constexpr std::uint32_t PurgeCode = 0x00010008;

struct PurgeParams
{
    std::uint32_t cutOff = 0;
    bool subDirs = false;
    QByteArray directory, masks, owner;
};
std::optional<PurgeParams> parsePurgeParams(const QByteArray &params);

class PurgeProcedure final : public SteppedProcedure
{
public:
    static constexpr qsizetype StatusSize = 510;

    PurgeProcedure(const OpenContext &context, PurgeParams params);
    ~PurgeProcedure() override;
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;
    nwc::Completion refusal() const override { return refusal_; }

protected:
    Step step() override;

private:
    struct Walk;
    Step walkStep(db::Database &db);

    PurgeParams params_;
    std::unique_ptr<Walk> walk_;
    nwc::Completion refusal_ = nwc::cc::Success;
    std::int32_t purged_ = 0, freedKB_ = 0;
    QByteArray text_;
};

void addPurgeProcedure(ProcedureRegistry &registry);

} // namespace lab::agents

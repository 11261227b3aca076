#pragma once
// The agent's directory statistics (procedure 0x00010001 of ORVEK:CS3): the files of a
// directory, or of its whole tree, counted with their data size and the space they take, in
// total, per owner (the creator) and per first-level subdirectory. Open parameters, always
// ParamsSize bytes: u8 subdirectories too, u8 length n of the path, n bytes of the directory
// (a volume path in DOS names, in any case), the rest carrying nothing. Parameters of another
// size are refused with BadFrame; a path that names no directory with the code of the server's
// path lookup.
//
// Sub-calls (little-endian); other sub-codes, and data of another length, answer BadFrame:
//    0  status, no data. Reply StatusSize bytes: u8 done (1 once the walk is over), then seven
//       i32: files, compressed files (attribute 0x4000000), owner rows, subdirectory rows, 0,
//       total data size, total space used (both in bytes, cut to their low 32 bits). Once the
//       walk has failed at a step, the status answers the failure's code instead, so that the
//       workstation takes over rather than show a part for the whole.
//    1  owner row, data u32 index from 0. Reply OwnerRowSize bytes: u32 owner id, f32 data
//       size, f32 space used, i32 files. Owners in the order they were met.
//    2  subdirectory row, data u32 index from 0. Reply SubdirRowSize bytes: f32 data size, f32
//       space used, i32 files, the name zero-terminated from byte 12. With subdirectories only:
//       a row for the directory's own files, named by its last path component (the volume path
//       "SYS:" for a volume root), then one per first-level subdirectory in the order walked,
//       with the figures of its whole tree. Names are long names on a volume with long names.
// An index not reached yet answers NoSuchResult; the rows grow as the walk goes.
//
// A step enters a directory or reads a page of it (FolderReader::PageSize entries), in a read
// transaction of its own; the walk goes depth-first. Hidden and system files count like the
// others. The walk counts what the user who opened it may see (CallerRights): a directory
// without File scan looks empty, as it does to the user's own scan. Called by the engine, one
// call or step at a time.

#include "lab/agents/SteppedProcedure.h"

#include <memory>

namespace lab::agents {

constexpr std::uint32_t DirStatsCode = 0x00010001;

struct DirStatsParams
{
    bool subDirs = false;
    QByteArray directory;
};
std::optional<DirStatsParams> parseDirStatsParams(const QByteArray &params);

class DirStatsProcedure final : public SteppedProcedure
{
public:
    static constexpr qsizetype ParamsSize = 257;
    static constexpr qsizetype StatusSize = 29;
    static constexpr qsizetype OwnerRowSize = 16;
    static constexpr qsizetype SubdirRowSize = 268;
    static constexpr std::uint32_t OwnerRowCall = 1;
    static constexpr std::uint32_t SubdirRowCall = 2;

    DirStatsProcedure(const OpenContext &context, DirStatsParams params);
    ~DirStatsProcedure() override;
    static std::unique_ptr<RemoteProcedure> make(const OpenContext &context,
                                                 const QByteArray &params);

    nwc::Completion call(std::uint32_t subCode, const QByteArray &data, QByteArray &reply) override;
    nwc::Completion refusal() const override { return refusal_; }

protected:
    Step step() override;

private:
    struct Walk;
    Step walkStep(db::Database &db);

    DirStatsParams params_;
    std::unique_ptr<Walk> walk_;
    nwc::Completion refusal_ = nwc::cc::Success;
};

void addDirStatsProcedure(ProcedureRegistry &registry);

} // namespace lab::agents

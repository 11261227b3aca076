// NCF files are text that anyone with rights to SYS:SYSTEM, or to the server's DOS partition,
// may write: whatever a file holds, the lab's server runs it line by line, to its end or to
// the line budget, and what it leaves keeps to the console's rules. Each input is run as
// SYS:SYSTEM\FUZZ.NCF on the lab world's FS1 inside a transaction that is undone afterwards,
// so that every input starts from the same server.
#include "FuzzLab.h"
#include "lab/server/ServerConsole.h"
#include "lab/server/Servers.h"
#include "lab/server/SystemFolder.h"

#include <QtCore/QFile>
#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

struct Undo
{
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    TheLab();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzLab &world = TheLab();
    const QString folder = lab::server::systemFolder(world.Lab->folder(), "FS1", true);
    QFile file(folder + QStringLiteral("/FUZZ.NCF"));
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size));
    file.close();

    try {
        world.Lab->store().write([&](lab::db::Database &db) {
            const std::optional<lab::server::servers::Server> fs1 =
                lab::server::servers::find(db, "FS1");
            Check(fs1.has_value());
            const nwc::Completion rc = lab::server::console::runNcfFile(
                db, *fs1, QStringLiteral("FUZZ"), world.Clock->now());
            // Whole, or cut at the line budget and said so.
            Check(rc == nwc::cc::Success || rc == nwc::cc::InvalidParameter);
            for (const lab::server::console::SearchPath &path :
                 lab::server::console::searchPaths(db, *fs1))
                Check(!path.path.isEmpty() &&
                      path.path.size() <= lab::server::console::MaxSearchPathLength);
            for (const auto &[name, value] : lab::server::console::setParameters(db, *fs1))
                Check(!name.isEmpty() && name == name.simplified());
            throw Undo();
        });
    } catch (const Undo &) {
    }
    return 0;
}

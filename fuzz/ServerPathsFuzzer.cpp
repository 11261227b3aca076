// Paths come from users, settings and servers in every form (volume path "SYS:PUBLIC\X",
// server path "FS1/SYS:PUBLIC", UNC path "\\FS1\SYS\PUBLIC", drive path "H:\PUBLIC"): whatever
// a path holds, the library's path rules and conversions answer without raising, the lab's
// parser of workstation paths answers a code, and the parts they cut are parts of the path.
//
// An input is a script: a byte picks a check (its value modulo 5), and each check takes its
// paths from the bytes after it as u8-length OEM texts, until the script is used up.
#include "FuzzLab.h"
#include "nw/NwClient.h"
#include "nw/uDir.h"
#include "nw/uNWError.h"
#include "nw/uVol.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace fuzz;

struct Setup
{
    Setup() : Scope(*TheLab().Client) {}
    nw::ClientInterfaceScope Scope;
};

Setup &TheSetup()
{
    static Setup setup;
    return setup;
}

void Parts(const QByteArray &path, const QByteArray &name)
{
    const QByteArray volume = nw::ExtractVolumePart(path);
    Check(path.startsWith(volume) && (volume.isEmpty() || volume.endsWith(':')));
    const QByteArray parent = nw::ExtractParentDir(path);
    Check(path.startsWith(parent) && parent.size() < std::max<qsizetype>(path.size(), 1));
    const QByteArray joined = nw::JoinPath(path, name);
    // One separator between the two, whichever side brought it.
    Check(joined.startsWith(path) && joined.size() >= path.size() + name.size() - 1 &&
          joined.size() <= path.size() + name.size() + 1);
    const QString wide = nw::JoinPath(QString::fromLatin1(path), QString::fromLatin1(name));
    Check(wide.size() == joined.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    TheSetup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TheSetup();
    Script s(data, size);
    const nwc::ConnRef fs1 = TheLab().Fs1;

    while (!s.Empty()) {
        try {
            switch (s.U8() % 5) {
            case 0: {
                const QByteArray path = s.Chunk8();
                Parts(path, s.Chunk8());
                break;
            }
            case 1: {
                const QByteArray path = s.Chunk8();
                const QString unc = nw::VolPathToUNC(fs1, path);
                if (path.contains(':'))
                    Check(unc.startsWith(QLatin1String("\\\\FS1\\")));
                break;
            }
            case 2: {
                const QString path = nw::OemToAnsiStr(s.Chunk8());
                nw::PathToUNC(fs1, path);
                nw::VolPathToDrivePath(path, QLatin1Char('H'));
                break;
            }
            case 3:
                nw::GetNetWarePath(nw::OemToAnsiStr(s.Chunk8()));
                break;
            case 4: {
                nw::ConnHandleScope handle(fs1);
                Check(handle.IsOpen());
                const QByteArray path = s.Chunk8();
                nw::GetPathNameSpace(handle.Handle(), path);
                nw::GetDosPath(handle.Handle(), path, s.Chunk8());
                break;
            }
            }
        } catch (const nw::Exception &) {
            // The routines that raise raise the library's own errors.
        }
    }
    return 0;
}

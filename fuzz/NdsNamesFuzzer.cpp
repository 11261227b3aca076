// NDS names arrive typed by users and stored in settings and reports: whatever a name holds,
// the lab's name rules parse it or refuse it, a parsed name written out reads back as the same
// name, and the library's name routines answer through the lab's client without raising
// anything but their own errors.
//
// An input is a script: a byte picks a check (its value modulo 6), and each check takes its
// names from the bytes after it as u8-length UTF-8 (the lab's rules) or OEM texts (the
// library's), until the script is used up.
#include "FuzzLab.h"
#include "lab/server/NdsName.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/uNDS.h"
#include "nw/uNWError.h"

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

void ParseAndWrite(const QString &text)
{
    const std::optional<lab::server::nds::ParsedName> parsed = lab::server::nds::parseName(text);
    if (!parsed)
        return;
    Check(parsed->root || !parsed->rdns.isEmpty());
    if (parsed->root)
        return;
    for (const lab::server::nds::Rdn &rdn : parsed->rdns)
        Check(!rdn.value.isEmpty());
    for (const bool typeless : {false, true}) {
        const QString written = lab::server::nds::formatRdns(parsed->rdns, typeless);
        const std::optional<lab::server::nds::ParsedName> again =
            lab::server::nds::parseName(written);
        Check(again && !again->root && again->trailingDots == 0 && !again->leadingDot);
        Check(again->rdns.size() == parsed->rdns.size());
        for (qsizetype i = 0; i < again->rdns.size(); ++i) {
            Check(again->rdns[i].value == parsed->rdns[i].value);
            Check(again->rdns[i].type == (typeless ? QString() : parsed->rdns[i].type));
        }
    }
}

void Relative(const QString &name, const QString &context)
{
    const auto n = lab::server::nds::parseName(name);
    const auto c = lab::server::nds::parseName(context);
    if (!n || !c)
        return;
    if (const auto below = lab::server::nds::relativeTo(n->rdns, c->rdns)) {
        Check(!below->isEmpty() && below->size() + c->rdns.size() == n->rdns.size());
        Check(*below == n->rdns.first(below->size()));
    }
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
    nw::SetNameContext({});
    nw::SetPreferredTree({});
    const nwc::ConnRef fs1 = TheLab().Fs1;

    while (!s.Empty()) {
        try {
            switch (s.U8() % 6) {
            case 0:
                ParseAndWrite(QString::fromUtf8(s.Chunk8()));
                break;
            case 1: {
                const QString name = QString::fromUtf8(s.Chunk8());
                Relative(name, QString::fromUtf8(s.Chunk8()));
                break;
            }
            case 2:
                nw::GetObjectIDByRef(fs1, s.Chunk8());
                break;
            case 3:
                nw::GetObjectClassName(s.Chunk8());
                break;
            case 4:
                nw::AbbreviateName(s.Chunk8());
                break;
            case 5: {
                // A name context from the settings, then the admin's name read through it; the
                // rest of the input goes on without them, even after a read that raised.
                const nw::ScopedSet context(nw::SetNameContext, s.Chunk8());
                const nw::ScopedSet canonic(nw::SetCanonicBox, (s.U8() & 1) != 0);
                const std::int32_t admin = nw::GetObjectIDByRef(fs1, ".CN=ADMIN.O=ORVEK");
                if (admin > 0)
                    nw::GetObjectNameOf(fs1, nwc::ObjectId(admin));
                break;
            }
            }
        } catch (const nw::Exception &) {
            // The library's own errors (a context that cannot be made, a read refused).
        }
    }
    return 0;
}

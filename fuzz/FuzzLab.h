#pragma once
// What several targets share: quiet logging, a small lab world made once per process in a
// temporary folder (removed at exit), and a reader of the script an input is.
//
// The world: tree ORVEK with CN=ADMIN.O=ORVEK (password "pw") and the container OU=SALES, the
// NDS server FS1 (5.0) with SYS and DATA, a few folders and files, MONITOR.NLM in SYS:SYSTEM
// and a STARTUP.NCF on its DOS partition, and the bindery server OLD (3.12); the workstation
// is logged in to FS1 as the admin and attached to OLD.

#include "lab/client/LabClient.h"
#include "lab/server/Clock.h"
#include "lab/server/Lab.h"

#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace fuzz {

// Turns off every logging category: a decoder that complains about each bad input would spend
// the run writing.
void QuietLogging();

struct FuzzLab
{
    QTemporaryDir Folder;
    std::shared_ptr<lab::server::ManualClock> Clock;
    std::unique_ptr<lab::server::Lab> Lab;
    std::unique_ptr<lab::client::LabClient> Client;
    nwc::ConnRef Fs1 = 0;
    nwc::ConnRef Old = 0;
};

// Made on the first call; aborts when the world cannot be made.
FuzzLab &TheLab();

// Reads an input front to back; past its end every read gives zeros and Empty() is true, so a
// caller that loops while reads succeed always ends.
class Script
{
public:
    Script(const std::uint8_t *Data, std::size_t Size)
        : FBytes(reinterpret_cast<const char *>(Data), static_cast<qsizetype>(Size))
    {
    }
    explicit Script(QByteArray Bytes) : FBytes(std::move(Bytes)) {}

    bool Empty() const { return FAt >= FBytes.size(); }
    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    // u16 length, then that many bytes (cut to what is left), in a copy of their own so that a
    // read past them is a read past an allocation.
    QByteArray Chunk16();
    // The same with a u8 length.
    QByteArray Chunk8();
    // Everything not read yet.
    QByteArray Rest();

private:
    QByteArray Take(qsizetype Count);

    QByteArray FBytes;
    qsizetype FAt = 0;
};

// Aborts the run when condition is false: a property of the decoder did not hold.
inline void Check(bool Condition)
{
    if (!Condition)
        __builtin_trap();
}

} // namespace fuzz

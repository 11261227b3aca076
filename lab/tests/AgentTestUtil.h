#pragma once
// Helpers of the agents' tests: frames of the remote-process protocol as a workstation sends
// them, a procedure of one result per step, and a world with ZP5CS loaded on FS1.

#include "LabTestUtil.h"
#include "lab/agents/Cs3Agent.h"
#include "lab/agents/Runtime.h"
#include "lab/agents/SteppedProcedure.h"
#include "nwclient/Bytes.h"

#include <memory>
#include <optional>

namespace labtest {

inline QByteArray openFrame(std::uint32_t code, const QByteArray &params = {})
{
    return nwc::ByteWriter().u8(lab::agents::OpenFrame).u32(code).bytes(params).data();
}

inline QByteArray callFrame(std::int32_t process, std::uint32_t subCode,
                            const QByteArray &data = {})
{
    return nwc::ByteWriter()
        .u8(lab::agents::CallFrame)
        .i32(process)
        .u32(subCode)
        .bytes(data)
        .data();
}

inline QByteArray closeFrame(std::int32_t process)
{
    return nwc::ByteWriter().u8(lab::agents::CloseFrame).i32(process).data();
}

inline QByteArray u32(std::uint32_t value)
{
    return nwc::ByteWriter().u32(value).data();
}

// The compact status of a stepped procedure, decoded.
struct Status
{
    int state = -1;
    nwc::Completion failure = 0;
    std::uint32_t results = 0;
    std::uint32_t steps = 0;
};

inline std::optional<Status> decodeStatus(const QByteArray &reply)
{
    nwc::ByteReader in(reply);
    Status status;
    status.state = in.u8();
    status.failure = in.i32();
    status.results = in.u32();
    status.steps = in.u32();
    if (!in.atEnd())
        return std::nullopt;
    return status;
}

// A listing of as many entries as its parameters' u32 says, one entry ("ENTRY<n>") per step.
// It refuses parameters of other than 4 bytes.
constexpr std::uint32_t ListingCode = 0x7E000001;

class Listing final : public lab::agents::SteppedProcedure
{
public:
    Listing(const lab::agents::OpenContext &context, std::uint32_t entries)
        : SteppedProcedure(context), entries_(entries)
    {
    }

    static std::unique_ptr<lab::agents::RemoteProcedure> make(const lab::agents::OpenContext &c,
                                                              const QByteArray &params)
    {
        if (params.size() != 4)
            return nullptr;
        return std::make_unique<Listing>(c, nwc::ByteReader(params).u32());
    }

protected:
    Step step() override
    {
        if (results().size() < qsizetype(entries_))
            addResult("ENTRY" + QByteArray::number(results().size()));
        return results().size() < qsizetype(entries_) ? Step::more() : Step::finished();
    }

private:
    std::uint32_t entries_;
};

// FS1 (5.0) with ZP5CS loaded, ADMIN logged in, a handle to it and the extension's id; the
// Listing procedure registered on ORVEK:CS3 while the world lives.
struct Cs3World : testsupport::LabWorld
{
    Cs3World() : listing(lab::agents::Cs3Extension, ListingCode, &Listing::make)
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK", "pw");
        server("FS1", 5, 0, "ORVEK", "O=ORVEK");
        moduleFile("FS1", lab::agents::Cs3FileName);
        loadModule("FS1", lab::agents::Cs3FileName);
        ref = login("FS1", "CN=ADMIN.O=ORVEK", "pw");
        conn = handle(ref);
        nwc::NcpExtensionInfo info;
        if (client().ncpExtensions().getExtensionInfoByName(conn, lab::agents::Cs3Extension,
                                                            info) != nwc::cc::Success)
            throw std::runtime_error("ORVEK:CS3 is not registered");
        extension = info.id;
    }

    nwc::Completion send(const QByteArray &frame, QByteArray &reply, std::uint16_t capacity = 1024)
    {
        return client().ncpExtensions().request(conn, extension, frame, capacity, reply);
    }

    // Opens a Listing of entries; the process handle, or 0 when the open failed.
    std::int32_t openListing(std::uint32_t entries)
    {
        QByteArray reply;
        if (send(openFrame(ListingCode, u32(entries)), reply, 4) != nwc::cc::Success)
            return 0;
        return nwc::ByteReader(reply).i32();
    }

    // Holds every process opened from now on where it stands; advance() moves them on.
    void hold() { agents().processes().setPace(0); }

    std::optional<Status> poll(std::int32_t process)
    {
        QByteArray reply;
        if (send(callFrame(process, lab::agents::SteppedProcedure::StatusCall), reply) !=
            nwc::cc::Success)
            return std::nullopt;
        return decodeStatus(reply);
    }

    nwc::Completion result(std::int32_t process, std::uint32_t index, QByteArray &reply)
    {
        return send(callFrame(process, lab::agents::SteppedProcedure::ResultCall, u32(index)),
                    reply);
    }

    // The answer sub-call as the workstation sends it: the flag inverted, then the code.
    nwc::Completion answer(std::int32_t process, bool flag, std::uint8_t code)
    {
        QByteArray data(1, flag ? '\0' : '\1');
        data.append(char(code));
        QByteArray reply;
        return send(callFrame(process, lab::agents::SteppedProcedure::AnswerCall, data), reply);
    }

    lab::agents::ScopedProcedure listing;
    nwc::ConnRef ref = 0;
    nwc::ConnHandle conn = 0;
    std::uint32_t extension = 0;
};

} // namespace labtest

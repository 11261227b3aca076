// A stand-in for the client's library of calls with one entry per answer the check must tell
// apart: a client that initialises, one that refuses, and one that raises.

#include <cstdint>
#include <stdexcept>

#define FIXTURE_ENTRY extern "C" __attribute__((visibility("default"))) int

FIXTURE_ENTRY InitAnswersZero(std::uint32_t, std::uint32_t)
{
    return 0;
}

FIXTURE_ENTRY InitAnswersFive(std::uint32_t, std::uint32_t)
{
    return 5;
}

// Answers 0 only when called as the client is called, with (0, 0).
FIXTURE_ENTRY InitWantsZeros(std::uint32_t a, std::uint32_t b)
{
    return a == 0 && b == 0 ? 0 : 1;
}

FIXTURE_ENTRY InitRaises(std::uint32_t, std::uint32_t)
{
    throw std::runtime_error("client initialisation failed");
}

#pragma once
// The antivirus blocker's parameter file SYS:SYSTEM\MULA.DAT, as the agent MULA.NLM reads it at
// its start and on the reload request, and as the blocker page's parameter dialog edits it:
// plain text, one entry a line, CR LF line ends, unconverted bytes.
//
//   ; Parameters of MULA.NLM
//   ; Do not modify this file manualy !
//   ; Default state\n                 (a backslash and an n, part of the line)
//   State=<decimal state>
//   ; Files excluded
//   Exc=<VOLUME:path>                  one a file the agent leaves alone, in order
//   ; Files protected
//   Inc=<mask>                         one a protected file mask, in order
//
// Reading: each line is trimmed of blanks and control characters at both ends; empty lines,
// comments (";" first) and lines without "=" are skipped; the key is the text before the
// first "=", upper-cased and not trimmed further ("Inc =x" has the key "INC "); the value is
// what follows that "=". EXC, INC and STATE are known, other keys are ignored. A State line
// whose value is no number is skipped and noted: the lines after it are still read, so that a
// save after it never drops the exceptions and masks that follow it.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <cstdint>

namespace nwc::mula {

inline constexpr const char *AgentFileName = "MULA.NLM";
inline constexpr const char *AgentExtension = "ORVEK:MULA";
inline constexpr const char *ParamsFileName = "MULA.DAT";
inline constexpr const char *LogFileName = "MULA.LOG";

// The agent's requests: the first byte is the code.
constexpr std::uint8_t RequestGetState = 0; // -> 1 byte, the state
constexpr std::uint8_t RequestSetState = 1; // [1, state] -> nothing
constexpr std::uint8_t RequestLogStamp = 2; // -> u32 little-endian
constexpr std::uint8_t RequestReload = 3;   // -> nothing

// The protection states (the index of the page's state box).
constexpr std::uint8_t StateDisabled = 0;
constexpr std::uint8_t StateReporting = 1;
constexpr std::uint8_t StateProtecting = 2;

struct Params
{
    std::int32_t state = 0;
    QList<QByteArray> exceptions; // VOLUME:path
    QList<QByteArray> masks;      // file masks as typed
    // Line numbers (1-based) of State lines whose value was no number, skipped.
    QList<int> badStateLines;

    bool operator==(const Params &) const = default;
};

// Never fails: what cannot be read is skipped.
Params parseParams(const QByteArray &bytes);
// The file's bytes, the lines in the order above.
QByteArray writeParams(const Params &params);

// Trimmed of bytes up to the blank at both ends, as the reader trims a line.
QByteArray trimLine(const QByteArray &line);

// Whether a file mask ("*.EXE", "SYS:PUBLIC\*.COM", "REPORT?.DOC") matches a file. A mask with
// a colon or a backslash is matched against the whole VOLUME:path, any other against the name
// alone; "*" stands for any run of characters, "?" for one; case does not count.
bool maskMatches(const QByteArray &mask, const QByteArray &volumePath);

} // namespace nwc::mula

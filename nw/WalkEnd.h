#pragma once
// How a listing or a walk over a server ended, for callers that must never take a part for
// the whole: every item there was, stopped by its caller, or failed half-way with the code that
// cut it short. Plain values; any thread.

#include "nwclient/CompletionCodes.h"
#include "nwclient/Types.h"

namespace nw {

enum class TWalkEnd { Complete, Stopped, Failed };

struct TWalkResult
{
    TWalkEnd End = TWalkEnd::Complete;
    nwc::Completion Error = 0; // not 0 exactly when the walk failed

    bool Whole() const { return End == TWalkEnd::Complete; }

    static TWalkResult Complete() { return {}; }
    static TWalkResult Stopped() { return {TWalkEnd::Stopped, 0}; }
    // A failure always carries a code: one the caller cannot tell from success would read as
    // a whole walk.
    static TWalkResult Failed(nwc::Completion Code)
    {
        return {TWalkEnd::Failed, Code != 0 ? Code : nwc::cc::RequesterFailure};
    }

    bool operator==(const TWalkResult &) const = default;
};

} // namespace nw

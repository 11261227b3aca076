#pragma once
// A replaceable function of the library: a program's prompt or notifier, a test's clock. Any
// thread may read it while another replaces it; the call itself runs outside the lock.
// Every setter of the library's process-wide state answers the value it replaces, so that
// ScopedSet can put it back.

#include "platform/ScopedSet.h"

#include <mutex>
#include <utility>

namespace nw {

using platform::ScopedSet;

template <typename Function> class THook
{
public:
    // Installs function and answers the one it replaces.
    Function Set(Function function)
    {
        std::lock_guard lock(FLock);
        std::swap(FFunction, function);
        return function;
    }
    Function Get() const
    {
        std::lock_guard lock(FLock);
        return FFunction;
    }

private:
    mutable std::mutex FLock; // guards FFunction
    Function FFunction;
};

} // namespace nw

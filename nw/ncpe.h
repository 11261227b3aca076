#pragma once
// NCP extension ids by name, remembered per connection reference for 15 seconds, including the
// answer that no such extension is registered. Any thread may call these.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <cstdint>

namespace nw {

// The extension's id on the server of handle, or -1 when it is not registered or the question
// failed. Each version byte the caller asks for is filled (meaningful only for an id).
std::int32_t GetNCPExtensionID(nwc::ConnHandle handle, const QByteArray &name,
                               std::uint8_t *major = nullptr, std::uint8_t *minor = nullptr,
                               std::uint8_t *revision = nullptr);

// Forgets every remembered answer, so that modules loaded or unloaded since are seen.
void ClearNCPExtensionCache();

// How long an answer is trusted.
constexpr std::int64_t NCPExtensionCacheLifetime = 15000;

} // namespace nw

#include "plugins/toolpage/ToolGuid.h"

namespace toolpage {

std::optional<TGuid> TagToGuid(const QString &)
{
    return std::nullopt; // placeholder: the host's work
}

QString GuidToText(const TGuid &)
{
    return {};
}

} // namespace toolpage

#include "nw/uDir.h"

#include "nw/NwClient.h"
#include "platform/CodePage.h"

namespace nw {

std::int32_t GetEffectiveRightsH(nwc::ConnHandle Handle, const QByteArray &Path)
{
    constexpr std::int32_t Unreadable = -65536;
    try {
        std::uint16_t rights = 0;
        if (NWClient().entries().getEffectiveRights(Handle, 0, Path, rights) != 0)
            return Unreadable;
        return rights;
    } catch (...) {
        return Unreadable;
    }
}

QString OemToAnsiStr(const QByteArray &S)
{
    return S.isEmpty() ? QString() : platform::oemToUnicode(S);
}

QByteArray AnsiToOemStr(const QString &S)
{
    return S.isEmpty() ? QByteArray() : platform::unicodeToOem(S);
}

} // namespace nw

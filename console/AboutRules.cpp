#include "console/AboutRules.h"

#include <NwVersion.h>

namespace console {

QString ProgramVersionText()
{
    return VersionText(NW_VERSION_MAJOR, NW_VERSION_MINOR, NW_VERSION_RELEASE, NW_VERSION_BUILD);
}

QString VersionText(int Major, int Minor, int Release, int Build)
{
    return QStringLiteral("%1.%2.%3.%4").arg(Major).arg(Minor).arg(Release).arg(Build);
}

int NextTip(int Current)
{
    // Compared before the step, so that no stored value can overflow it.
    return Current >= -1 && Current < TipCount - 1 ? Current + 1 : 0;
}

QString TipName(int Index)
{
    return QStringLiteral("TIP_%1").arg(Index + 1);
}

QString TipResource(int Index)
{
    return QStringLiteral(":/tips/%1.html").arg(TipName(Index));
}

} // namespace console

/*
 * Turns a search path into its display texts, its backslash-ended form and its AUTOEXEC.NCF line,
 * and checks its length and volume. No state is kept, and CheckSearchPath judges the text as
 * given, so a backslash added beforehand counts towards the length.
 */
#include "console/SearchPathRules.h"

#include "nwclient/Std3.h"

#include <QtCore/QCoreApplication>

namespace console {

namespace {
QString Tr(const char *Text)
{
    return QCoreApplication::translate("TSearchPathForm", Text);
}
} // namespace

QString SearchPathTypeText(int Kind)
{
    return Kind == 0 ? Tr("Server Path") : Tr("DOS Path");
}

QString SearchPathShownText(const QString &Path)
{
    return Path.isEmpty() ? Tr("(default directory)") : Path;
}

QString WithTrailingBackslash(const QString &Path)
{
    if (Path.isEmpty() || Path.endsWith(u'\\'))
        return Path;
    return Path + u'\\';
}

int MaxSearchPathLength()
{
    return int(nwc::Std3MaxSearchPath);
}

TSearchPathCheck CheckSearchPath(const QString &Path)
{
    if (Path.size() > MaxSearchPathLength())
        return TSearchPathCheck::TooLong;
    // "C:\NWSERVER" names the DOS partition; anything else needs its volume before a ':'.
    const bool dosPath = Path.size() > 1 && Path.at(1) == u':';
    // indexOf gives -1 without a colon and 0 for a leading one, so "APPS", ":APPS" and the empty
    // path fail, while "SYS:APPS" gives 3 and passes.
    if (!dosPath && Path.indexOf(u':') <= 0)
        return TSearchPathCheck::NoVolume;
    return TSearchPathCheck::Ok;
}

QString SearchAddLine(const QString &Path)
{
    return QStringLiteral("SEARCH ADD ") + Path;
}

} // namespace console

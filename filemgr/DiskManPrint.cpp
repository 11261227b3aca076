/*
 * Finds the row a printing dialog starts on, by reducing the current directory to its volume name
 * and looking that name up in the dialog's list.
 */
#include "filemgr/DiskManPrint.h"

#include "nw/uVol.h"
#include "platform/CodePage.h"

namespace filemgr {

QString PrintVolumeName(const QByteArray &CurrentDir)
{
    QByteArray volume = nw::ExtractVolumePart(CurrentDir);
    // A volume part that carries no colon is kept whole.
    if (volume.endsWith(':'))
        volume.chop(1);
    return platform::oemToUnicode(volume);
}

int PrintVolumeIndex(const QStringList &VolList, const QByteArray &CurrentDir)
{
    const QString volume = PrintVolumeName(CurrentDir);
    // A path without a volume must not select a blank row.
    if (volume.isEmpty())
        return -1;
    for (qsizetype i = 0; i < VolList.size(); ++i)
        if (VolList.at(i).compare(volume, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace filemgr

/*
 * Formats a log's size, sorts its open failures, prepares its lines for printing and empties it,
 * keeping no state between calls; both print overloads take their lines from filemgr and then
 * share one cut.
 */
#include "console/LogViewRules.h"

#include "filemgr/EditorFile.h"
#include "nw/WsFiles.h"

#include <cmath>

namespace console {

QString LogSizeText(qint64 Bytes, const QLocale &Locale)
{
    QLocale Shown = Locale;
    // A locale set to omit group separators would show 2048 instead of 2,048.
    Shown.setNumberOptions(Shown.numberOptions() & ~QLocale::OmitGroupSeparator);
    // Halves round away from zero: 1536 bytes are 1.5 KB and show as 2, while 511 bytes show as 0.
    return QStringLiteral("Size: %1 KB")
        .arg(Shown.toString(std::round(double(Bytes) / 1024.0), 'f', 0));
}

bool IsQuietLogOpenFailure(nwc::Completion Code)
{
    namespace cc = nwc::cc;
    switch (Code) {
    case cc::InvalidPath:
    case cc::NoOpenRights:
    case cc::NoSearchRights:
    case cc::IoError:
        return true;
    default:
        return false;
    }
}

namespace {

QStringList CutToBuffer(QStringList Lines)
{
    // Shorter lines stay whole; the limit counts UTF-16 units, not encoded bytes.
    for (QString &Line : Lines)
        Line.truncate(LogPrintedLineChars);
    return Lines;
}

} // namespace

QStringList LogPrintedLines(const QStringList &Lines)
{
    return CutToBuffer(filemgr::PrintedLines(Lines));
}

QStringList LogPrintedLines(const QStringList &Lines, int FirstLine, int FirstColumn, int LastLine,
                            int EndColumn)
{
    return CutToBuffer(filemgr::PrintedLines(Lines, FirstLine, FirstColumn, LastLine, EndColumn));
}

nwc::Completion ClearLogFile(const QString &Path)
{
    // Opening an existing file anew for writing empties it and keeps its entry; a log the
    // server holds open refuses the open before anything is emptied.
    nw::TWsFile File;
    const nwc::Completion Opened =
        File.Open(Path, nwc::WsOpenMode::CreateAlways, nwc::WsShare::DenyWrite);
    if (Opened != nwc::cc::Success)
        return Opened;
    // A failure to close is reported too, although the open succeeded.
    return File.Close();
}

} // namespace console

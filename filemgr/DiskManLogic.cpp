/*
 * Pure calculations on passed-in values: nothing here keeps state between calls, so the functions
 * need no particular order. ResolvePath relies on the nw path helpers for joining and for finding
 * the volume. The other functions turn selection counts, byte totals and pixel sizes into enable
 * flags, display text or splitter limits for the caller to apply.
 */
#include "filemgr/DiskManLogic.h"

#include "nw/uVol.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>

namespace filemgr {

QByteArray ResolvePath(const QByteArray &CurrentDir, const QByteArray &Text)
{
    if (Text.startsWith("\\\\") || Text.contains(':'))
        return Text;
    if (Text.startsWith('\\'))
        return nw::JoinPath(nw::ExtractVolumePart(CurrentDir), Text);
    if (!Text.contains(".."))
        return nw::JoinPath(CurrentDir, Text);
    QByteArray result = CurrentDir;
    // From SYS:PUBLIC\DOC, "..\..\ETC" goes to SYS:PUBLIC, then SYS:, and then joins ETC. A name
    // that merely contains two dots, such as "A..B", also gets here but is added like any other.
    for (const QByteArray &component : Text.split('\\')) {
        if (component.isEmpty())
            break;
        if (component != "..") {
            result = nw::JoinPath(result, component);
            continue;
        }
        // The last component goes with the separator before it; a volume keeps its colon, so
        // that the result is the tree's path of the volume and ".." at a volume stays there.
        const qsizetype separator = std::max(result.lastIndexOf('\\'), result.lastIndexOf(':'));
        if (separator < 0)
            result.clear();
        else
            result.truncate(result.at(separator) == ':' ? separator + 1 : separator);
    }
    return result;
}

TDiskManCommands UpdateCommands(const TDiskManCommandInputs &In)
{
    TDiskManCommands c;
    c.Purge = c.Salvage = In.DeletedSelected;
    c.Erased = In.DeletedAny;
    c.VolMount = c.VolDismount = In.IsNW402;
    c.DiskManMenu = In.NodeSelected;
    const bool anyFile = In.FilesSelected > 0;
    if (c.DiskManMenu) {
        c.DeleteDir = c.RenameDir = !In.NodeIsVolume;
        c.CreateDir = true;
        c.FileMenu = anyFile;
    }
    // These depend on the file selection alone and stay enabled without a selected node, whereas
    // FileMenu needs both.
    c.RenameFile = c.DeleteFile = c.CopyFile = c.MoveFile = anyFile;
    c.AttrFile = anyFile;
    c.ViewFile = c.QuickView = c.Edit = c.AddFileTrustee = In.FilesSelected == 1;
    return c;
}

namespace {

// Whole kilobytes with their digits grouped, as the line shows them.
QString Kilobytes(double Bytes)
{
    QString digits = QString::number(std::llround(std::max(Bytes, 0.0) / 1024.0));
    const QString separator = QLocale().groupSeparator();
    // Inserting from the right keeps the remaining positions valid: 1234567 is split at 4, then at
    // 1. Clamping to zero above keeps a minus sign out of the grouping.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, separator);
    return digits;
}

} // namespace

QString FilesInfoText(int Count, double TotalBytes, int Selected, double SelectedBytes,
                      bool Listing)
{
    if (Count == 0)
        return QStringLiteral(" No files");
    QString text =
        QStringLiteral(" Total files: %1  (%2 KB)").arg(Count).arg(Kilobytes(TotalBytes));
    if (Selected > 1)
        text += QStringLiteral("   Selected: %1  (%2 KB)")
                    .arg(Selected)
                    .arg(Kilobytes(Listing ? 0 : SelectedBytes));
    return text;
}

int TreePercent(int TreeWidth, int PageWidth)
{
    // The percentage is coarser than pixels, so a round trip can shift the width: 333 of 1000
    // gives 33, which comes back as 330.
    return PageWidth <= 0 ? 0 : int(std::lround(TreeWidth * 100.0 / PageWidth));
}

int TreeWidth(int Percent, int PageWidth)
{
    return int(std::lround(Percent * double(PageWidth) / 100.0));
}

int PopUpTreeWidth(int TreeWidth)
{
    return std::max(TreeWidth, 250);
}

bool InfoSplitterCanResize(int TopPanelHeight, int BottomPanelHeight, int NewSize)
{
    // Growth of the lower panel is taken from the upper one: with heights 300 and 200, a new size
    // of 399 leaves 101 and passes, while 400 is refused.
    return TopPanelHeight - (NewSize - BottomPanelHeight) > 100;
}

bool VSplitterCanResize(int TreePanelWidth, int NewSize)
{
    // The first test lets a tree already narrower than 100 be widened in small steps, such as from
    // 60 to 80.
    return NewSize > TreePanelWidth || NewSize > 100;
}

int InfoSplitterRestorePos(int Stored)
{
    return Stored <= 1 ? 257 : Stored;
}

} // namespace filemgr

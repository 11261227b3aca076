/*
 * Works out the wording, masks and path pieces for a list of open files, each result depending
 * only on the arguments. A selected node goes through OpenFileTarget first, and the target that
 * comes back supplies the text for ClearQuestion and MessageComment, which word a kind other than
 * a file as a connection.
 */
#include "console/OpenFilesRules.h"

#include "nw/ConnList.h"
#include "nw/uConnections.h"

#include <algorithm>

namespace console {

QString OpenedFilesHeader(int Count)
{
    return QStringLiteral("     Opened files (%1)").arg(Count);
}

const QList<TPredefinedMask> &PredefinedMasks()
{
    static const QList<TPredefinedMask> masks{
        {QStringLiteral("Databases"), QStringLiteral("*.DBF")},
        {QStringLiteral("Programs"), QStringLiteral("*.EXE,*.COM")},
        {QStringLiteral("DLL modules"), QStringLiteral("*.DLL,*.OCX,*.VBX")},
        {QStringLiteral("Documents"), QStringLiteral("*.DOC,*.TXT,*.WPD")},
    };
    return masks;
}

bool MaskFilters(const QString &Mask)
{
    return !Mask.isEmpty() && Mask != QLatin1String("*") && Mask != AllFilesMask;
}

QString EffectiveMask(const QString &Mask)
{
    const QString trimmed = Mask.trimmed();
    return trimmed.isEmpty() ? AllFilesMask : trimmed;
}

QString SpaceUsedText(std::uint64_t Blocks, QChar Separator)
{
    const QString digits = QString::number(Blocks * SpaceBlockSize);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A separator goes before a digit when the digits still to come, itself included, number a
        // multiple of three: 3 blocks give 12288, and at i = 2 three are left, so 12,288. The i >
        // 0 test keeps 409600 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += Separator;
        text += digits[i];
    }
    return text;
}

TFilePathParts SplitFilePath(const QString &Path)
{
    // An absent character gives -1, so a path with neither keeps its whole text in Name and leaves
    // Dir empty. For SYS:A.EXE the cut is 3: Dir is SYS: and Name is A.EXE.
    const qsizetype cut = std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u':'));
    return {Path.left(cut + 1), Path.mid(cut + 1)};
}

bool IsOpenFileTargetKind(int Kind)
{
    return Kind == nw::tkConnection || Kind == nw::tkFile;
}

TOpenFileTarget OpenFileTarget(int Kind, const QString &Text, const QString &Path)
{
    if (!IsOpenFileTargetKind(Kind))
        return {};
    return {Kind == nw::tkFile ? Path : Text, Kind};
}

QString ClearQuestion(const TOpenFileTarget &Target)
{
    return (Target.Kind == nw::tkFile
                ? QStringLiteral("Do you want to clear all connections locking the file:\r")
                : QStringLiteral("Do you want to clear connection:\r")) +
           Target.Text;
}

QString MessageComment(const TOpenFileTarget &Target)
{
    return (Target.Kind == nw::tkFile ? QStringLiteral("All connections locking file:\r%1")
                                      : QStringLiteral("Connection:\r%1"))
        .arg(Target.Text);
}

QString LowerPanelFile(int Kind, const QString &NodePath, const QString &ParentPath)
{
    return Kind == nw::tkFile ? NodePath : ParentPath;
}

QString FindGroupedDirectory(const QStringList &Paths, const QString &Search)
{
    // Only the path is upper-cased, so a Search holding lower-case letters finds nothing, while an
    // empty Search matches the first path.
    for (const QString &path : Paths)
        if (path.toUpper().contains(Search))
            return nw::OpenFileDirPart(path);
    return {};
}

} // namespace console

#pragma once
// What the open-files page decides without a display: the masks its filter dialog offers,
// whether a mask filters at all, the space a file uses as the page shows it, what a selected
// node names as the target of a clear or a message, and the questions and comments that go
// with it. Pure functions; any thread.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace console {

// The page's header before the first listing ended, while one is read, and after.
inline const QString OpenFilesCaption = QStringLiteral("     Open files ");
inline const QString OpenFilesReading = QStringLiteral("     Reading...");
QString OpenedFilesHeader(int Count);

// The mask that shows every file.
inline const QString AllFilesMask = QStringLiteral("*.*");

// One entry of the filter dialog's "Common file types:".
struct TPredefinedMask
{
    QString Caption;
    QString Mask;
};
const QList<TPredefinedMask> &PredefinedMasks();

// Whether the tree's file filter leaves anything out: not for an empty mask, "*" or "*.*".
bool MaskFilters(const QString &Mask);
// The filter the tree gets and the header shows for a mask typed in the dialog: an empty one
// shows every file.
QString EffectiveMask(const QString &Mask);

// The server reads a file's total stream size in blocks of 4 KB.
inline constexpr std::uint64_t SpaceBlockSize = 4096;
// The space used in bytes as the lower panel shows it: blocks × 4096, grouped in thousands
// with Separator ("12,288"); "0" for no blocks.
QString SpaceUsedText(std::uint64_t Blocks, QChar Separator);

// A path split as the entry information is read: the directory with its closing '\' or ':'
// ("SYS:PUBLIC\", "SYS:") and the name after it.
struct TFilePathParts
{
    QString Dir;
    QString Name;
};
TFilePathParts SplitFilePath(const QString &Path);

// What a node of the tree names as a target. Kind is the node's image (nw::tkConnection,
// tkDirectory, tkFile); Text its own text; Path the joined texts of the node and its ancestors
// (a file's path in both shapes: "SYS:PUBLIC\A.EXE", grouped "SYS:PUBLIC" and "A.EXE" joined).
struct TOpenFileTarget
{
    QString Text; // empty: the node names nothing to clear or to message
    int Kind = 0;
};
TOpenFileTarget OpenFileTarget(int Kind, const QString &Text, const QString &Path);
// Whether a node of Kind can be cleared or messaged: connections and files.
bool IsOpenFileTargetKind(int Kind);

// The question asked before a target's connections are cleared, and the comment of the
// message box; both name Target after a carriage return.
QString ClearQuestion(const TOpenFileTarget &Target);
QString MessageComment(const TOpenFileTarget &Target);

// The file whose locks the lower panel shows for a selected node: a file node's own path, the
// parent's path for any other node (none for a directory, which has no parent).
QString LowerPanelFile(int Kind, const QString &NodePath, const QString &ParentPath);

// Find in the grouped view: the directory of the first cached path whose upper-cased text
// contains Search (already upper case); empty when none does.
QString FindGroupedDirectory(const QStringList &Paths, const QString &Search);

} // namespace console

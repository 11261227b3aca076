#pragma once
// The rules of the folder browse dialog without its window: which folder a text selects, how a
// selected path is written, what a typed path means, and making folders with the levels it made
// remembered, so that a cancelled browse can take back what it made. Main thread, like the
// dialog; the functions touch nothing but the file system they are asked about.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace setup {

// Whether a path names an existing folder.
using TIsFolder = std::function<bool(const QString &path)>;
// The file system's answer.
bool IsExistingFolder(const QString &path);

// The nearest existing folder of text: empty for a blank or relative text; text itself when it
// is a folder; else text cut at its last '/' (the separator and what follows dropped), tried
// again, the root "/" once nothing is left before the separator.
QString NearestExistingFolder(const QString &text, const TIsFolder &isFolder = IsExistingFolder);

// A folder as the dialog selects and answers it: separators doubled or trailing dropped, "." and
// ".." resolved, the root kept as "/"; empty stays empty.
QString NormaliseFolder(const QString &path);

// A typed text made a path: blanks around it dropped, a leading "~" the home folder.
QString ExpandTypedPath(const QString &text);

// What a typed destination is.
enum class TTypedPath {
    Blank,    // nothing typed: the tree's selection counts
    Relative, // not a full path: refused, since nothing says where it would be
    Existing, // an existing folder
    ToBeMade, // a full path to a folder that does not exist yet: made on OK
    NotFolder // something other than a folder already has that name
};
TTypedPath ClassifyTypedPath(const QString &text, const TIsFolder &isFolder = IsExistingFolder);

// The line the dialog shows under the path edit for kind (translated); empty for an existing
// folder.
QString TypedPathNote(TTypedPath kind);

// The problem of a destination folder typed on a page (translated), for the blank and relative
// texts that an install cannot use; empty when it can be used.
QString DestinationProblem(const QString &text);

// Makes folder and every missing level above it, appending each level it made to made (from
// the top down). Answers an empty text on success, else the reason ("Unable to create
// directory" for an empty or relative path, the file system's error for a level it could not make);
// the levels made before the failure stay listed in made.
QString MakeFolders(const QString &folder, QStringList &made);

// Removes the folders in made, the last first, each only when it is empty, and answers those it
// had to leave (a user put something there meanwhile, or it is gone already is not counted).
QStringList RemoveMadeFolders(const QStringList &made);

} // namespace setup

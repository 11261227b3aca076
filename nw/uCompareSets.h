#pragma once
// Stored configurations: a snapshot of a server's configuration (its loaded modules with their
// versions and dates, and the values of its SET parameters), the folder of snapshot files
// (`COMPARE` under the user's data folder, never beside the program, which may be read-only),
// the file format (sections [Header], [NLM] and [SETS] of CRLF lines) and the comparison of two
// snapshots.
//
// Versions are compared as integers, never as floating point: a server's version as
// major × 100 + minor (4.11 is 411), a module's as major × 10000 + minor × 100 + revision
// (4.1103 is 41103). A typed name becomes a file name only when it stays a plain name inside
// the folder: no separators, no "..", nothing a file name cannot hold. A file is read with every
// field checked: a module line whose version or date cannot be read, or a line without a
// parameter's name, makes the whole file damaged, reported by its name and line. A server that
// cannot be reached raises EServerUnreachable; it never reads as a server without modules.
//
// Main thread only (reading a server's SET parameters shows the hourglass).

#include "nw/uNWError.h"
#include "nwclient/Types.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

namespace nw {

inline constexpr const char *CompareFolderName = "COMPARE";
inline constexpr const char *CompareFileSuffix = "cts";
// A stored configuration's file is refused beyond this size: a server's modules and SET values
// take a few dozen kilobytes.
constexpr qint64 MaxCompareFileSize = 4 * 1024 * 1024;
// The longest name a stored configuration takes (its file name adds ".cts").
constexpr int MaxConfigNameLength = 120;

// A server that cannot be reached: no handle opens from its connection reference.
class EServerUnreachable : public TNWException
{
public:
    using TNWException::TNWException;
};

// The folder of stored configurations: `COMPARE` in the user's data folder (the folder the
// station list lives in), or the one a test or program set. Any thread.
QString CompareSetsFolder();
// Sets the folder (empty: the default again) and answers the one it replaces.
QString SetCompareSetsFolder(const QString &Folder);

// A server's version as an integer: major × 100 + minor (4.11 -> 411, 4.1 -> 410).
constexpr int ServerVersionKey(int Major, int Minor)
{
    return Major * 100 + Minor;
}
// A version text with a point ("4.11", "5", "4.1") as that integer; 0 when it is no number.
int ParseServerVersion(const QString &Text);
// The integer as the file and the dialogs write it: "4.11", "5.00"; empty for 0.
QString ServerVersionText(int VersionKey);

// The part of a module line after its "=": "4.1100,06/21/1999,NetWare C Library".
struct TModuleVersion
{
    int Version = 0; // major × 10000 + minor × 100 + revision
    QDate Date;
    QString Rest; // the module's descriptive name
};
// Splits Text as above. The version's digits after the point count as hundredths and
// ten-thousandths ("4.1" is 4.1000). Raises EConvertError for a version that is no number or a
// date that is not a calendar date.
TModuleVersion ParseModuleVersion(const QString &Text);

// One configuration. Modules: "NAME=version,MM/DD/YYYY,description" lines; SetLines:
// "name=value" lines.
class TCompareSet
{
public:
    QString Name; // "FS1 v5.00" for a set taken from a server; empty for a loaded one
    QString Comment;
    QStringList Modules;
    QStringList SetLines;
    int Version = 0; // ServerVersionKey; 0 when not known

    // The server's configuration now, its modules and SET lines sorted. Raises
    // EServerUnreachable when no handle opens from ConnRef or no loaded module can be read.
    static TCompareSet FromServer(nwc::ConnRef ConnRef);
    // The file as the tolerant reader takes it (section names in any case, blanks trimmed,
    // "Version=" and "Comment=" only in the header, lines of other sections ignored), every
    // module and SET line checked. Raises EInOutError when the file cannot be read and
    // EConvertError naming the file and line when it is damaged; the set is left as it was.
    void LoadFromFile(const QString &FileName);
    // The file's lines, CRLF-ended, replacing a file of that name in one step. Raises
    // EInOutError when it cannot be written.
    void SaveToFile(const QString &FileName) const;
    QStringList FileLines() const;
};

// The differences of configuration A (a server's) against B (the base). Modules and parameters
// are matched by the text before their first "=", without regard to case.
struct TCompareResult
{
    QString ServerName;
    QStringList NewerModules;   // A's lines: absent from B, or newer (by version, then date)
    QStringList OlderModules;   // A's lines: older than B's
    QStringList MissingModules; // B's lines whose module A lacks
    QStringList ChangedSets;    // A's lines whose value B lacks or holds otherwise; none when
                                // B holds no SET line at all

    // Raises EConvertError when a module text of either set cannot be read.
    static TCompareResult Compare(const QString &ServerName, const TCompareSet &A,
                                  const TCompareSet &B);
};

// Why Name cannot be a stored configuration's name, or empty when it can: a name is not empty,
// takes no path separator, drive colon, "..", control character or character a file name on
// a shared disk refuses (* ? " < > |), does not begin with a point, and stays short.
QString ConfigNameError(const QString &Name);

// The version of a file's second line ("Version=4.11", trimmed), 0 when it has none or cannot
// be read.
int FileVersion(const QString &Path);

// Asks for a configuration's name, the proposal in Name: false when the user cancels.
using TConfigNamePrompt = std::function<bool(QString &Name)>;

// The folder of stored configurations.
class TCompareSets
{
public:
    explicit TCompareSets(QString Folder = CompareSetsFolder());

    const QString &Folder() const { return FFolder; }
    // The file of a name; raises EInOutError for a name ConfigNameError refuses.
    QString FilePath(const QString &Name) const;
    bool Exists(const QString &Name) const;
    // The names of the stored files, sorted without regard to case; with a version, only those
    // whose file states that version. A missing folder lists none.
    QStringList ListNames(int Version = 0) const;
    // The strict header reader: "Version=" at the start of the second line, "Comment=" at the
    // start of the third (trimmed). False when the file cannot be read; what was read is kept.
    bool ReadHeader(const QString &Name, int &Version, QString &Comment) const;
    // Raises as TCompareSet::LoadFromFile does, and EInOutError for a refused name.
    TCompareSet LoadSet(const QString &Name) const;
    // Writes Set under Name, making the folder when it is missing. Raises EInOutError.
    void SaveSet(const QString &Name, const TCompareSet &Set) const;
    // False when the name is refused, the file is missing or the file system refuses.
    bool DeleteSet(const QString &Name) const;
    // False when either name is refused, NewName is taken or the file system refuses.
    bool RenameSet(const QString &OldName, const QString &NewName) const;
    // The file exists and its read-only attribute (its owner's write permission) is clear.
    bool IsWritable(const QString &Name) const;

    // Stores the server's configuration now under a name the user gives: Ask proposes the
    // set's name (again the typed one after a refusal or a No); a refused name is told and
    // asked again; an existing name asks "Configuration file already exists. Do you want to
    // overwrite it?" (Yes, No: ask again, Cancel). An empty name saves nothing. The name saved
    // under, or empty. Raises EServerUnreachable and EInOutError.
    QString SaveCurrent(nwc::ConnRef ConnRef, const TConfigNamePrompt &Ask) const;

private:
    QString FFolder;
};

} // namespace nw

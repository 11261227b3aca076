#pragma once
// How the copy engine puts a file in its target's place: the data written whole under a free
// name beside the target, then given the target's name, an old target stepping aside meanwhile
// and going only once the new data holds its name; where the target's folder would not let the
// engine rename or erase what it made there, straight under the target's name instead. Every
// step that fails puts back what the steps before it changed, so that the target's name holds
// the old target whole or the new data whole; a name of the engine's own stays behind only
// where the server refuses to undo a step too, and then the caller is told which. Main thread
// only.

#include "nw/WsFiles.h"
#include "nwclient/Types.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace filemgr {

class ICopyProgress;

// The copy engine's texts, in its translation context.
QString CopyText(const char *Text);
// Raises TNWException with the message and the code's text (IoError for a code of 0).
[[noreturn]] void FailCopy(const QString &Message, nwc::Completion Code);
// EAbort once the progress dialog's Abort was pressed; lets it repaint otherwise.
void CheckCopyAbort(ICopyProgress *Progress);

// A name in Dir no entry has, short enough for a volume of DOS names.
QString FreeTempName(const QString &Dir);
// A name of that kind in Dir, not asked about: for a file made only where the name is free.
QString TempName(const QString &Dir);

// The new data of a file under the name it is written to, deleted when this goes unless it was
// kept.
class TNewData
{
public:
    // Written under Path, emptied where a file has that name.
    explicit TNewData(const QString &Path) : FPath(Path) {}
    // Written under a temporary name in Dir that no file has: a name taken is passed over
    // when the file is made, without a question before.
    struct TFreeName
    {
        QString Dir;
    };
    explicit TNewData(const TFreeName &Free) : FFreeIn(Free.Dir) {}
    ~TNewData();
    TNewData(const TNewData &) = delete;
    TNewData &operator=(const TNewData &) = delete;

    // Makes the file, open for writing; a code on failure, when nothing was made.
    nwc::Completion Create();
    nw::TWsFile &File() { return FFile; }
    const QString &Path() const { return FPath; }
    void Keep() { FKept = true; }

private:
    QString FPath;
    QString FFreeIn; // the folder of a free name; empty for a given one
    nw::TWsFile FFile;
    bool FMade = false; // only what this made is deleted
    bool FKept = false;
};

// The modification time written data takes: the source's, read from it; the one the caller
// read already; or none, where the caller writes the target's dates itself.
enum class TDataTime { FromSource, Given, None };

// The source's data, whole, into Data, with the modification time Time says: by the server's
// own copy (both files on one server) or through the workstation. Target names the file in the
// messages. Raises on a failure and EAbort on an abort; Data holds no complete copy then.
void WriteFileData(const QString &SourcePath, TNewData &Data, const QString &Target,
                   bool ServerSide, ICopyProgress *Progress, TDataTime Time = TDataTime::FromSource,
                   const QDateTime &Modified = {});

// An old target stepped aside under a free name beside it, so that its name is free for the
// new data while it stays whole.
class TAsideTarget
{
public:
    // Raises when the target cannot step aside; nothing changed then.
    explicit TAsideTarget(const QString &Target);
    TAsideTarget(const TAsideTarget &) = delete;
    TAsideTarget &operator=(const TAsideTarget &) = delete;

    const QString &Target() const { return FTarget; }
    const QString &Path() const { return FAside; }
    // The old target takes its own name again, which must be free; false when it cannot.
    [[nodiscard]] bool PutBack();
    // The old target goes for good: the delete's code.
    nwc::Completion Drop();

private:
    QString FTarget;
    QString FAside;
};

// What became of a placement that did not raise.
struct TPlacement
{
    // Put's failure: the new data stayed where it was, and an old target has its name again.
    nwc::Completion PutCode = 0;
    // The new data holds the name, but the old target could neither go nor come back: its name
    // now, for the caller to put to the user.
    std::optional<QString> StuckAside;
};

// Gives Target to new data that Put moves there (TakeBack moves it back where it was), over an
// old target when Exists. Raises, with everything as it was, when the old target cannot step
// aside or cannot go once the new data has its name; raises too when a failed step cannot be
// undone (the text then names where the old target is).
using TMoveStep = std::function<nwc::Completion()>;
TPlacement PlaceOverTarget(const QString &Target, bool Exists, const TMoveStep &Put,
                           const TMoveStep &TakeBack);

} // namespace filemgr

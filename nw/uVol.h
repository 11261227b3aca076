#pragma once
// Volumes and paths: the forms a place on a server is written in (volume path "SYS:PUBLIC\X",
// server path "FS1/SYS:PUBLIC", UNC path "\\FS1\SYS\PUBLIC", drive path "H:\PUBLIC") and their
// conversions, name spaces, temporary directory handles, long and DOS names, the volume list,
// volume figures, mount and dismount. Any thread may call these.
//
// Volume paths are OEM bytes (the server's code page); UNC, drive and local paths are the
// workstation's text. Operations by reference open a client handle and close it before they
// return, also when they raise.

#include "nwclient/Types.h"
#include "nwclient/Volumes.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>

namespace nw {

// Names shown for name-space numbers 0 to 5.
extern const char *const NameSpaceNames[6];

// The figures of one volume, in kilobytes.
struct TVolInfo
{
    double TotalKB = 0;
    double FreeKB = 0;
    double PurgeableKB = 0;  // deleted files that can be purged (salvageable)
    double CompressedKB = 0; // 0 with the basic figures
    double BlockSizeKB = 0;
    std::int32_t TotalDirEntries = 0;
    std::int32_t FreeDirEntries = 0;
    double ReservedKB = 0;      // system structures and deleted files not yet purgeable
    double UsedKB = 0;          // the remaining (uncompressed) files
    double PrecompressedKB = 0; // extended figures only
    std::uint32_t StatusFlags = 0;
    std::int32_t DataFiles = 0; // this and the next four: extended figures only
    std::int32_t ErasedFiles = 0;
    std::int32_t CompressedFiles = 0;
    std::int32_t NonCompressibleFiles = 0;
    std::int32_t MigratedFiles = 0;
    bool Basic = false;
    std::uint8_t NameSpaces = 0; // bit n: name space n loaded (0 to 5 only)
    std::int32_t VolumeNumber = 0;
    bool Extended = false;
    QString OwnerName; // extended figures only
};

// Whether the volume NSS_ADMIN is listed; follows the options dialog from the moment the main
// window applies it. True at start. The setter answers the value it replaces.
bool ShowNSSAdmin();
bool SetShowNSSAdmin(bool show);

// Path rules.
QByteArray JoinPath(const QByteArray &Dir, const QByteArray &Name);
QString JoinPath(const QString &Dir, const QString &Name);
QByteArray ExtractVolumePart(const QByteArray &Path);
QByteArray ExtractParentDir(const QByteArray &Path);

// UNC and drive forms.
QString VolPathToUNC(nwc::ConnRef ConnRef, const QByteArray &Path);
QString BuildUNCPath(nwc::ConnHandle Handle, const QString &Path);
QString PathToUNC(nwc::ConnRef ConnRef, const QString &Path);
QString PathToUNCH(nwc::ConnHandle Handle, const QString &Path);
QString VolPathToDrivePath(const QString &Path, QChar Drive);
QByteArray GetNetWarePath(const QString &Path);

// Name spaces and directory handles.
bool IsNameSpaceLoaded(nwc::ConnHandle Handle, const QByteArray &Volume, std::uint8_t NameSpace);
bool IsNameSpaceLoadedByRef(nwc::ConnRef ConnRef, const QByteArray &Volume, std::uint8_t NameSpace);
std::uint8_t GetPathNameSpace(nwc::ConnHandle Handle, const QByteArray &Path);
// Raise TNWException "Error creating directory handle"; the caller frees the handle.
nwc::DirHandle AllocDirHandle(nwc::ConnHandle Handle, const QByteArray &Path);
nwc::DirHandle AllocDosDirHandle(nwc::ConnHandle Handle, const QByteArray &Path);
// Frees a temporary directory handle on every exit.
class DirHandleScope
{
public:
    DirHandleScope(nwc::ConnHandle Handle, nwc::DirHandle DirHandle)
        : FHandle(Handle), FDirHandle(DirHandle)
    {
    }
    ~DirHandleScope();
    DirHandleScope(const DirHandleScope &) = delete;
    DirHandleScope &operator=(const DirHandleScope &) = delete;
    nwc::DirHandle Get() const { return FDirHandle; }

private:
    nwc::ConnHandle FHandle;
    nwc::DirHandle FDirHandle;
};

// Long and DOS names.
QByteArray GetDosPath(nwc::ConnHandle Handle, const QByteArray &DirPath,
                      const QByteArray &EntryName = {});
QByteArray GetDosPathByRef(nwc::ConnRef ConnRef, const QByteArray &DirPath,
                           const QByteArray &EntryName = {});
QByteArray GetDosEntryName(nwc::ConnRef ConnRef, const QByteArray &DirPath,
                           const QByteArray &EntryName);
QByteArray GetDosFileName(nwc::ConnHandle Handle, const QByteArray &FilePath);
QByteArray GetLongFileName(nwc::ConnHandle Handle, const QByteArray &FileName);

// Volumes.
bool GetVolumeInfo(nwc::ConnRef ConnRef, const QByteArray &VolumeName, TVolInfo &Info);
QByteArrayList GetVolumeList(nwc::ConnHandle Handle);
std::optional<QByteArrayList> GetVolumeListByRef(nwc::ConnRef ConnRef);
// Raise TNWException "Error mounting volume" / "Error dismounting volume".
void MountVolume(nwc::ConnRef ConnRef, const QByteArray &VolumeName);
void DismountVolume(nwc::ConnRef ConnRef, const QByteArray &VolumeName);

// Space restrictions of objects on a volume, in 4 KB blocks. Each answers the client's
// completion code (0 on success).
//
// The volume's restriction entries as the server sends them (ids with their bytes swapped),
// read reply by reply from sequence 0, the sequence advancing by each reply's count, until a
// reply is empty (the result 0) or a call fails (its code; Entries then holds what came before).
std::int32_t ScanVolumeRestrictions(nwc::ConnHandle Handle, std::uint32_t Volume,
                                    QList<nwc::VolumeRestriction> &Entries);
std::int32_t GetObjectVolRestriction(nwc::ConnHandle Handle, std::uint32_t Volume,
                                     nwc::ObjectId ObjectID, std::uint32_t &Restriction,
                                     std::uint32_t &InUse);
std::int32_t SetObjectVolRestriction(nwc::ConnHandle Handle, std::uint32_t Volume,
                                     nwc::ObjectId ObjectID, std::uint32_t Restriction);
// The value that stands for "no limit" on the handle's server: 0x80000000 when the server's
// major version is 4 or more, else 0x40000000. Nothing when the server cannot be asked.
std::optional<std::uint32_t> NoRestrictionValue(nwc::ConnHandle Handle);

} // namespace nw

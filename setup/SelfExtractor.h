#pragma once
// The self-extracting program of a distribution: the loader's bytes, then the archive setup.1
// (the setup program and its presetup files), then the main archive files.1 when the build made
// one, then the 56-byte trailer that tells where the two lie (first and last byte, inclusive).
// This unit appends the archives and the trailer to a loader, reads the trailer back with every
// position checked against the file, and unpacks setup.1 into a folder. Any thread.
#include "setup/SetupArchiveFormat.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace setup {

// The marker at the trailer's start: its length byte, then the text.
inline constexpr char SelfExtractMarker[] = "SELFEXTRACTING";

// Appends setupArchive whole to program, then mainArchive when it exists, then the trailer.
// Raises IEInstall "Cannot create the self-extracting exe because %s could not be loaded onto
// %s" when an archive cannot be read or is not appended whole. Answers the trailer written.
TSelfExtractTrailer MakeSelfExtractor(const QString &program, const QString &setupArchive,
                                      const QString &mainArchive);

// The trailer of program with its marker and every position checked: setup.1 lies between the
// loader and the trailer, files.1 (when there is one) after setup.1 and before the trailer.
// Raises ETrvlCompress naming the program when it carries no sound trailer (a truncated or
// damaged distribution).
TSelfExtractTrailer ReadSelfExtractor(const QString &program);

// Whether program ends in a trailer's marker (a self-extracting file rather than a bare loader).
bool CarriesSelfExtractMarker(const QString &program);

// Unpacks every file of the archive that starts at offset in file into folder with the
// archive's checked extraction; answers their paths in archive order. Raises ETrvlCompress for
// a damaged archive; whatever was unpacked before then is removed.
QStringList ExtractArchiveFiles(const QString &file, std::int64_t offset, const QString &folder);

// Raises ETrvlCompress when the table of files.1 inside program (if it has one) is damaged or
// names data that cannot be there.
void CheckMainArchive(const QString &program, const TSelfExtractTrailer &trailer);

// Checks the trailer and the table of files.1, then unpacks setup.1 of program into folder with
// the archive's checked extraction and answers the paths of its files in archive order (the
// setup program first). Raises ETrvlCompress when the program or an archive is damaged;
// whatever was unpacked before then is removed.
QStringList ExtractSetupArchive(const QString &program, const QString &folder);

} // namespace setup

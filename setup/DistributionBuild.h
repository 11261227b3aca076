#pragma once
// The build of a distribution and its copy onto removable disks. "-b" reads BUILD.INF beside
// the setup program (its first line is the build folder) and builds there: files.1 (every file
// of the script compressed by the tree's Compress), setup.1 (the setup program and its presetup
// files), filelist.lst for the network kinds, and the self-extracting setup.exe (the loader,
// which lives beside the setup program in the build, with both archives and the trailer
// appended). "-f<folder>" copies a self-extracting distribution (started through it, "-e") to
// the folder given in place of the floppy drive: setup.exe, setup.1 and files.1, files.2, ...
// as each disk fills. Main thread only.
#include "setup/FileList.h"
#include "setup/InstallEngine.h"

#include <QtCore/QString>
#include <vector>

namespace setup {

// The names the build writes into its folder.
inline constexpr char SelfExtractorName[] = "setup.exe";
inline constexpr char SetupArchiveName[] = "setup.1";
inline constexpr char MainArchiveName[] = "files.1";
inline constexpr char FileListName[] = "filelist.lst";
inline constexpr char CompressTraceName[] = "TrvlCompressOrder.txt";
// The loader program, beside the setup program in the build.
inline constexpr char LoaderProgramName[] = "setup_loader";

// The build folder named by the first line of BUILD.INF in folder. Raises IEInstall when the
// file is missing or holds no line (or a blank first line).
QString ReadBuildInfo(const QString &folder);

// The compression options of a distribution kind.
TCompressOptions CompressOptionsOf(TDistributeType type);

// Builds the distribution of engine's script into buildFolder; program is the setup program
// (the first file of setup.1); standAlone adds the self-extracting setup.exe. Raises IEInstall
// and the tree's exceptions; what was written before a failure stays.
void BuildDistribution(TCustomInstall &engine, const QString &program, const QString &buildFolder,
                       bool standAlone);

// The records of filelist.lst: the files compressed in this build (archive state 2), in the
// order of the process-wide file list.
std::vector<TFileListRecord> CompressedFileRecords();

// Writes filelist.lst of those records into the location's remote folder below the folder of
// engine's archive (the network kinds' build), beside the network archives. Raises IEInstall for a
// name or version text that does not fit its field (no record is ever cut) or when the list cannot
// be written.
void WriteFileList(TCustomInstall &engine);

// "-b": BUILD.INF, then the build; a failure is shown in a box. The program then ends.
void BuildFromInfoFile(TCustomInstall &engine);

// "-f": the copy of the self-extracting distribution to the folder given with -f; each further
// disk is asked for with "Please insert disk %d" (the installed disk question; no answer or
// Cancel stops with "Aborted by user"). A failure is shown in a box. The program then ends.
void TransferToFloppies(TCustomInstall &engine);

} // namespace setup

#pragma once
// What the NLM page and the main window's module commands decide without a display: the page's
// header texts, the module's resource tags read page by page and parsed, the memory figures
// from the module file's header, the figures and the pie's texts, the questions and error
// texts, and the load line of the load dialog. Pure functions but for the readers the callers
// hand in; any thread.

#include "nwclient/ServerManagement.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace console {

// The header: nine blanks ahead of "Loading...", of the count of modules listed, or of the
// note that the server tells nothing of its modules (a count of 0).
inline const QString NlmHeaderIndent = QStringLiteral("         ");
QString NlmLoadingHeader();
QString NlmCountHeader(int Count);

// One row of the resource tags: the tag's description and its count.
struct TResourceTag
{
    QString Description;
    std::uint32_t Count = 0;
    bool operator==(const TResourceTag &) const = default;
};

// A description with this text counts its bytes as the module's dynamic memory.
inline const QString MemoryTagMark = QStringLiteral("Memory");

// The entries of one page, as many as the page says it holds. Each entry: tag number,
// signature, the 32-bit count at byte 8, the description from byte 12 up to its zero; the next
// entry follows that zero. An entry cut short by the end of the bytes ends the parse: Whole
// is false then, and the tags before it are kept.
QList<TResourceTag> ParseResourceTagEntries(const QByteArray &Entries, std::uint32_t TagsInPage,
                                            bool &Whole);

// One request for the page starting at Start.
using TResourceTagReader =
    std::function<nwc::Completion(std::uint32_t Start, nwc::ResourceTagPage &Page)>;

// A module never holds more tags than this; a server counting past it is not believed.
inline constexpr std::uint32_t MaxResourceTags = 65536;

struct TModuleTags
{
    QList<TResourceTag> Tags;
    // The counts of the tags whose description names memory.
    std::uint64_t MemoryBytes = 0;
    // False when a request failed, or a page was cut short or ended the list before its total.
    bool Complete = true;
};

// The tags from start number 0: each page starts after the tags received so far; the reading
// stops at a failed request, a page without entries, a page cut short, or when the start
// reaches the total.
TModuleTags ReadResourceTags(const TResourceTagReader &Read);

// The module file's header: the code size is the 32-bit value at byte 46, the data size the
// one at byte 54.
inline constexpr int ModuleCodeSizeOffset = 46;
inline constexpr int ModuleDataSizeOffset = 54;
struct TModuleFileSizes
{
    std::uint32_t Code = 0;
    std::uint32_t Data = 0;
};
std::optional<TModuleFileSizes> ModuleFileSizes(const QByteArray &Header);

// The folders a module file is looked for in: the server's search paths as the agent gives
// them ("\\FS1\SYS\SYSTEM;\\FS1\SYS\JAVA\BIN;"), or, without the agent, the four folders of
// the server where modules are kept.
QStringList ModuleSearchFolders(const QString &SearchPathString);
QStringList DefaultModuleFolders(const QString &Server);

// Reads a whole file by its UNC path; nothing when it is not there or cannot be read.
using TWsFileReader = std::function<std::optional<QByteArray>(const QString &Path)>;
// The sizes in the header of the first file of that name along Folders that can be read; none
// when no folder holds it or the first file found is too short.
std::optional<TModuleFileSizes>
FindModuleFileSizes(const QStringList &Folders, const QString &FileName, const TWsFileReader &Read);

// The module's memory as the details show it: code, data, dynamic (the bytes the module keeps
// for its next allocations plus its memory tags) and their sum.
struct TModuleMemory
{
    std::uint64_t Code = 0;
    std::uint64_t Data = 0;
    std::uint64_t Dynamic = 0;
    std::uint64_t Total() const { return Code + Data + Dynamic; }
};

// A figure as "###,###,##0" with Separator between the thousands.
QString MemoryFigureText(std::uint64_t Value, QChar Separator);
// The pie: its slices (code always, data and dynamic when above 0), each value in KB shown as
// "#,##0 KB" and its share as "##0 %".
enum class TMemorySliceKind { Code, Data, Dynamic };
struct TMemorySlice
{
    TMemorySliceKind Kind;
    double KBytes = 0;
    QString ValueText;
    QString PercentText;
};
QList<TMemorySlice> MemorySlices(const TModuleMemory &Memory, QChar Separator);

// The questions and the errors of the page and of the main window's module commands.
QString UnloadQuestion(const QString &Module);
QString ReloadQuestion(const QString &Module);
QString UnableToUnloadText(const QString &Module);
QString UnableToLoadText(const QString &Module);
// "%s: Unable to load module\r%s", "%s: Unable to execute file\r%s" (server, line or file).
QString ServerUnableToLoadText(const QString &Server, const QString &Line);
QString ServerUnableToExecuteText(const QString &Server, const QString &File);

// The load dialog's folders: the module folder on the server and its UNC form, for Server.
inline const QString ModuleFolder = QStringLiteral("SYS:SYSTEM");
QString ModuleBrowseFolder(const QString &Server);
// The server named by a UNC folder ("\\FS1\SYS\SYSTEM" -> "FS1"); empty for another path.
QString UncServerName(const QString &Folder);
// A volume path as the start of a load line or an NCF path: "SYS:SYSTEM\NEW" ->
// "SYS:SYSTEM\NEW\", a volume root "SYS:" stays.
QString VolumeLoadPath(const QString &VolumePath);
// Path + module + " " + parameters, without trailing blanks.
QString ModuleLoadLine(const QString &Path, const QString &Module, const QString &Parameters);

} // namespace console

/*
 * Moves the options between the registry store and a TOptions value, and hands copies of them to
 * the library. One table drives both directions: Load starts from a default-built TOptions and
 * visits each row with the Read overload for its kind, and Save visits the same rows with Write.
 * ApplySettings and FileHighlightOf take their input from such a value, not from the table.
 * CategoryParents stands apart and turns a flat list of level tags into parent indexes.
 */
#include "console/Options.h"

#include "nw/LibraryOptions.h"
#include "nw/uDir.h"
#include "nw/uKORD_NLM.h"
#include "nw/uNDS.h"
#include "nw/uVol.h"
#include "platform/FormState.h"

#include <QtCore/QLoggingCategory>
#include <algorithm>

namespace console {
namespace {

Q_LOGGING_CATEGORY(lcOptions, "console.options")

// The value's name in the store is the member's (and the control's) name.
// clang-format off
#define NW_ROW(Kind, name, ...) Kind{#name, &TOptions::name __VA_OPT__(,) __VA_ARGS__}
// clang-format on

const TRadioChoice<TNDSPresentation> NDSButtons[] = {
    {"rb_NDSTree", TNDSPresentation::SingleTree},
    {"rb_NDSExplorer", TNDSPresentation::Explorer},
};

const TRadioChoice<TRemoteConsole> ConsoleButtons[] = {
    {"rb_PELTO", TRemoteConsole::Pelto},
    {"rb_RCONSOLE", TRemoteConsole::Rconsole},
    {"rb_RCONJ", TRemoteConsole::Rconj},
};

// An option without a row here is neither loaded nor saved. NW_ROW makes the stored name out of
// the member's name, so renaming a member also renames its value in the store, and what was saved
// under the old name is no longer read.
const TOptionRow Rows[] = {
    NW_ROW(TCheckOption, CanonicBox),
    NW_ROW(TCheckOption, ShowTips),
    NW_ROW(TCheckOption, ShowUnlicConns),
    NW_ROW(TCheckOption, CB_AllowMultipleNodes),
    NW_ROW(TCheckOption, CB_ShowLongFileNames),
    NW_ROW(TCheckOption, ShowNotLogged),
    NW_ROW(TCheckOption, ShowAddresses),
    NW_ROW(TCheckOption, CB_HighlighCurrentConn),
    NW_ROW(TCheckOption, HighlightUtilization),
    NW_ROW(TCheckOption, CB_AllowNDSMultiSelect),
    NW_ROW(TCheckOption, cb_ExplorerMenus),
    NW_ROW(TCheckOption, ShowExeFileIcons),
    NW_ROW(TCheckOption, CB_UseExternalEditor),
    NW_ROW(TCheckOption, CB_UseExternalViewer),
    NW_ROW(TCheckOption, cb_ShowNSS),
    NW_ROW(TCheckOption, cb_RestoreCreatorOnSalvage),
    NW_ROW(TCheckOption, SaveResultsAsUNCCB),
    NW_ROW(TCheckOption, MarkHidden),
    NW_ROW(TCheckOption, HighlightReadOnly),
    NW_ROW(TCheckOption, HighlightCompressed),
    NW_ROW(TCheckOption, HighlightMigrated),
    NW_ROW(TCheckOption, RP_LocalDisk),
    NW_ROW(TCheckOption, RP_ScanOpen),
    NW_ROW(TCheckOption, RP_ScanActive),
    NW_ROW(TCheckOption, RP_DirStats),
    NW_ROW(TCheckOption, RP_DirScan),
    NW_ROW(TCheckOption, RP_SearchFiles),
    NW_ROW(TCheckOption, RP_PurgeFiles),
    NW_ROW(TCheckOption, RP_DeleteFiles),
    NW_ROW(TCheckOption, RP_SetProperties),
    NW_ROW(TColorOption, clActiveStatus),
    NW_ROW(TColorOption, clCurrConn),
    NW_ROW(TColorOption, clHigh1),
    NW_ROW(TColorOption, clHigh2),
    NW_ROW(TColorOption, clOther),
    NW_ROW(TColorOption, clChart),
    NW_ROW(TColorOption, clrHidden),
    NW_ROW(TColorOption, clrReadOnly),
    NW_ROW(TColorOption, clrCompressed),
    NW_ROW(TColorOption, clrMigrated),
    NW_ROW(TProgramOption, ExternalEditor),
    NW_ROW(TProgramOption, ExternalViewer),
    NW_ROW(TRangeOption, UpdateChartTime, MinChartTime, MaxChartTime),
    NW_ROW(TRangeOption, speHigh1, MinHighValue, MaxHighValue),
    NW_ROW(TRangeOption, speHigh2, MinHighValue, MaxHighValue),
    TRadioOption<TNDSPresentation>{&TOptions::NDSPresentation, NDSButtons},
    TRadioOption<TRemoteConsole>{&TOptions::RemoteConsole, ConsoleButtons},
};

#undef NW_ROW

// Notepad, which older stores name as the external editor and viewer: a bare "notepad" or
// anything ending in "notepad.exe". A program of this system that happens to be called
// notepad keeps its path.
bool NamesNotepad(const QString &program)
{
    // Backslashes become slashes so that one split serves both path styles: C:\WINDOWS\NOTEPAD.EXE
    // ends in NOTEPAD.EXE and matches, while /usr/bin/notepad is neither the bare name nor ends in
    // notepad.exe and is kept.
    QString name = program.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.compare(QLatin1String("notepad"), Qt::CaseInsensitive) == 0)
        return true;
    return name.section(QLatin1Char('/'), -1)
               .compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0;
}

QString NameOf(const char *name)
{
    return QString::fromLatin1(name);
}

// Reading a row from the section into options, which hold the defaults.

void Read(const platform::FormState &state, const TCheckOption &row, TOptions &options)
{
    // The member still holds its default at this point and serves as the fallback for a missing
    // value.
    options.*row.Member = state.readBool(NameOf(row.Name), options.*row.Member);
}

void Read(const platform::FormState &state, const TColorOption &row, TOptions &options)
{
    // System colours (high byte set) and negative numbers are not colours we wrote.
    const qint32 value = state.readInteger(NameOf(row.Name), -1);
    // The fallback of -1 fails this test too, so a missing value and an unusable one both leave
    // the default colour in place.
    if (value >= 0 && value <= 0xFFFFFF)
        options.*row.Member = TColor(value);
}

void Read(const platform::FormState &state, const TProgramOption &row, TOptions &options)
{
    const QString program = state.readString(NameOf(row.Name), options.*row.Member);
    // An empty name stands for the desktop's default application, so a stored Notepad turns into
    // that choice on loading.
    options.*row.Member = NamesNotepad(program) ? QString() : program;
}

void Read(const platform::FormState &state, const TRangeOption &row, TOptions &options)
{
    int &member = options.*row.Member;
    // The limits are applied after the fallback, so the result is in range whatever was stored: a
    // chart time of 0 loads as 1, and a threshold of 150 as 99.
    member = std::clamp(state.readInteger(NameOf(row.Name), member), row.Min, row.Max);
}

// The first button stored as checked wins; a group with none checked keeps its default.
template <typename E>
void Read(const platform::FormState &state, const TRadioOption<E> &row, TOptions &options)
{
    // A missing button reads as unchecked. When a store has two buttons checked, the order of the
    // choices array decides which one counts.
    for (const TRadioChoice<E> &button : row.Buttons) {
        if (state.readBool(NameOf(button.Name), false)) {
            options.*row.Member = button.Value;
            return;
        }
    }
}

// Writing a row; false when the store refused.

bool Write(platform::FormState &state, const TCheckOption &row, const TOptions &options)
{
    return state.writeBool(NameOf(row.Name), options.*row.Member);
}

bool Write(platform::FormState &state, const TColorOption &row, const TOptions &options)
{
    // The mask keeps the written number within 0 to 0xFFFFFF, the range that Read accepts; a value
    // with a high byte would be ignored on the next load.
    return state.writeInteger(NameOf(row.Name), qint32(options.*row.Member & 0xFFFFFF));
}

bool Write(platform::FormState &state, const TProgramOption &row, const TOptions &options)
{
    return state.writeString(NameOf(row.Name), options.*row.Member);
}

bool Write(platform::FormState &state, const TRangeOption &row, const TOptions &options)
{
    return state.writeInteger(NameOf(row.Name), options.*row.Member);
}

template <typename E>
bool Write(platform::FormState &state, const TRadioOption<E> &row, const TOptions &options)
{
    bool ok = true;
    // The write stands to the left of && so that it still runs after an earlier one has failed;
    // the other way round, the first failure would skip the remaining buttons. Unselected buttons
    // are written as false, which clears the previous choice.
    for (const TRadioChoice<E> &button : row.Buttons)
        ok = state.writeBool(NameOf(button.Name), button.Value == options.*row.Member) && ok;
    return ok;
}

} // namespace

QString OptionsSection()
{
    return QStringLiteral("Options");
}

std::span<const TOptionRow> OptionTable()
{
    return Rows;
}

TOptions TOptions::Load()
{
    const platform::FormState state(OptionsSection());
    TOptions options;
    // Each option is read on its own, so one bad value does not affect the others. Rules that span
    // two options have to wait until the loop has ended.
    for (const TOptionRow &row : OptionTable())
        std::visit([&](const auto &option) { Read(state, option, options); }, row);
    // A store edited by hand may tick both; the dialog would keep the compressed files'.
    if (options.HighlightReadOnly && options.HighlightCompressed)
        options.HighlightReadOnly = false;
    return options;
}

bool TOptions::Save() const
{
    platform::FormState state(OptionsSection());
    bool ok = true;
    // As with the radio buttons, the visit comes before && ok, so a refused row does not stop the
    // rows after it from being written.
    for (const TOptionRow &row : OptionTable())
        ok = std::visit([&](const auto &option) { return Write(state, option, *this); }, row) && ok;
    if (!ok)
        qCWarning(lcOptions) << "the options could not all be written to the registry store";
    return ok;
}

void ApplySettings(const TOptions &Options, const TSingleExpandHook &SetSingleExpand)
{
    nw::SetActiveStatusColor(Options.clActiveStatus);
    nw::SetRestoreCreatorOnSalvage(Options.cb_RestoreCreatorOnSalvage);
    nw::SetShowNSSAdmin(Options.cb_ShowNSS);
    nw::SetCanonicBox(Options.CanonicBox);
    nw::SetShowUnlicConns(Options.ShowUnlicConns);
    nw::SetShowNotLogged(Options.ShowNotLogged);
    nw::SetShowAddresses(Options.ShowAddresses);
    nw::SetCB_ShowLongFileNames(Options.CB_ShowLongFileNames);
    nw::SetRP_LocalDisk(Options.RP_LocalDisk);
    nw::SetRP_DirStats(Options.RP_DirStats);
    nw::SetRP_SearchFiles(Options.RP_SearchFiles);
    nw::SetRP_ScanOpen(Options.RP_ScanOpen);
    nw::SetRP_ScanActive(Options.RP_ScanActive);
    nw::SetRP_PurgeFiles(Options.RP_PurgeFiles);
    nw::SetRP_SetProperties(Options.RP_SetProperties);
    nw::SetRP_DeleteFiles(Options.RP_DeleteFiles);
    nw::SetRP_DirScan(Options.RP_DirScan);
    nw::SetShowExeFileIcons(Options.ShowExeFileIcons);
    // The hook may be left out, and calling an empty std::function would throw. Its argument is
    // the opposite of the option: allowing multiple open nodes means no single expansion.
    if (SetSingleExpand)
        SetSingleExpand(!Options.CB_AllowMultipleNodes);
}

// One pass is enough because a parent comes before its children. Tags 0, 1, 2, 2, 1, 0, 2 give
// parents -1, 0, 1, 1, 0, -1, 5: the last page finds no level-1 page under page 5 and climbs to
// page 5 itself.
QList<int> CategoryParents(const QList<int> &Tags)
{
    QList<int> parents;
    parents.reserve(Tags.size());
    int lastTop = -1;
    int lastSecond = -1;
    for (qsizetype i = 0; i < Tags.size(); ++i) {
        const int page = int(i);
        int parent = -1;
        switch (Tags.at(i)) {
        case 1:
            parent = lastTop;
            lastSecond = page;
            break;
        case 2:
            parent = lastSecond >= 0 ? lastSecond : lastTop;
            break;
        // Tags other than 1 and 2 land here as well and count as top level.
        default:
            lastTop = page;
            // Forgetting the level-1 page keeps a later level-2 page from being hung under the
            // previous category.
            lastSecond = -1;
            break;
        }
        parents.append(parent);
    }
    return parents;
}

nw::TFileHighlight FileHighlightOf(const TOptions &Options)
{
    nw::TFileHighlight h;
    h.HighlightCompressed = Options.HighlightCompressed;
    h.clrCompressed = Options.clrCompressed;
    h.HighlightReadOnly = Options.HighlightReadOnly;
    h.clrReadOnly = Options.clrReadOnly;
    h.HighlightMigrated = Options.HighlightMigrated;
    h.clrMigrated = Options.clrMigrated;
    h.MarkHidden = Options.MarkHidden;
    h.clrHidden = Options.clrHidden;
    return h;
}

} // namespace console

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

template <typename T> struct TField
{
    const char *Name;
    T TOptions::*Member;
};

// The value's name in the store is the member's (and the control's) name.
// clang-format off
#define NW_FIELD(name) TField<decltype(TOptions::name)>{#name, &TOptions::name}
// clang-format on

const TField<bool> BoolFields[] = {
    NW_FIELD(CanonicBox),           NW_FIELD(ShowTips),
    NW_FIELD(ShowUnlicConns),       NW_FIELD(CB_AllowMultipleNodes),
    NW_FIELD(CB_ShowLongFileNames), NW_FIELD(ShowNotLogged),
    NW_FIELD(ShowAddresses),        NW_FIELD(CB_HighlighCurrentConn),
    NW_FIELD(HighlightUtilization), NW_FIELD(CB_AllowNDSMultiSelect),
    NW_FIELD(cb_ExplorerMenus),     NW_FIELD(ShowExeFileIcons),
    NW_FIELD(CB_UseExternalEditor), NW_FIELD(CB_UseExternalViewer),
    NW_FIELD(cb_ShowNSS),           NW_FIELD(cb_RestoreCreatorOnSalvage),
    NW_FIELD(SaveResultsAsUNCCB),   NW_FIELD(MarkHidden),
    NW_FIELD(HighlightReadOnly),    NW_FIELD(HighlightCompressed),
    NW_FIELD(HighlightMigrated),    NW_FIELD(RP_LocalDisk),
    NW_FIELD(RP_ScanOpen),          NW_FIELD(RP_ScanActive),
    NW_FIELD(RP_DirStats),          NW_FIELD(RP_DirScan),
    NW_FIELD(RP_SearchFiles),       NW_FIELD(RP_PurgeFiles),
    NW_FIELD(RP_DeleteFiles),       NW_FIELD(RP_SetProperties),
};

const TField<TColor> ColorFields[] = {
    NW_FIELD(clActiveStatus), NW_FIELD(clCurrConn),  NW_FIELD(clHigh1),   NW_FIELD(clHigh2),
    NW_FIELD(clOther),        NW_FIELD(clChart),     NW_FIELD(clrHidden), NW_FIELD(clrReadOnly),
    NW_FIELD(clrCompressed),  NW_FIELD(clrMigrated),
};

const TField<QString> ProgramFields[] = {
    NW_FIELD(ExternalEditor),
    NW_FIELD(ExternalViewer),
};

struct TRangeField
{
    TField<int> Field;
    int Min;
    int Max;
};

const TRangeField SpinFields[] = {
    {NW_FIELD(UpdateChartTime), MinChartTime, MaxChartTime},
    {NW_FIELD(speHigh1), MinHighValue, MaxHighValue},
    {NW_FIELD(speHigh2), MinHighValue, MaxHighValue},
};

#undef NW_FIELD

// Notepad, which older stores name as the external editor and viewer: a bare "notepad" or
// anything ending in "notepad.exe". A program of this system that happens to be called
// notepad keeps its path.
bool NamesNotepad(const QString &program)
{
    QString name = program.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.compare(QLatin1String("notepad"), Qt::CaseInsensitive) == 0)
        return true;
    return name.section(QLatin1Char('/'), -1)
               .compare(QLatin1String("notepad.exe"), Qt::CaseInsensitive) == 0;
}

// A group of radio buttons is kept as one Boolean per button, named after the button.
template <typename E> struct TRadio
{
    const char *Name;
    E Value;
};

const TRadio<TNDSPresentation> NDSRadios[] = {
    {"rb_NDSTree", TNDSPresentation::SingleTree},
    {"rb_NDSExplorer", TNDSPresentation::Explorer},
};

const TRadio<TRemoteConsole> ConsoleRadios[] = {
    {"rb_PELTO", TRemoteConsole::Pelto},
    {"rb_RCONSOLE", TRemoteConsole::Rconsole},
    {"rb_RCONJ", TRemoteConsole::Rconj},
};

QString NameOf(const char *name)
{
    return QString::fromLatin1(name);
}

// The first button stored as checked wins; a group with none checked keeps its default.
template <typename E, std::size_t N>
E ReadRadios(const platform::FormState &state, const TRadio<E> (&radios)[N], E fallback)
{
    for (const TRadio<E> &radio : radios)
        if (state.readBool(NameOf(radio.Name), false))
            return radio.Value;
    return fallback;
}

template <typename E, std::size_t N>
bool WriteRadios(platform::FormState &state, const TRadio<E> (&radios)[N], E value)
{
    bool ok = true;
    for (const TRadio<E> &radio : radios)
        ok = state.writeBool(NameOf(radio.Name), radio.Value == value) && ok;
    return ok;
}

} // namespace

QString OptionsSection()
{
    return QStringLiteral("Options");
}

TOptions TOptions::Load()
{
    const platform::FormState state(OptionsSection());
    TOptions options;
    for (const auto &field : BoolFields)
        options.*field.Member = state.readBool(NameOf(field.Name), options.*field.Member);
    for (const auto &field : ColorFields) {
        // System colours (high byte set) and negative numbers are not colours we wrote.
        const qint32 value = state.readInteger(NameOf(field.Name), -1);
        if (value >= 0 && value <= 0xFFFFFF)
            options.*field.Member = TColor(value);
    }
    for (const auto &field : ProgramFields) {
        const QString program = state.readString(NameOf(field.Name), options.*field.Member);
        options.*field.Member = NamesNotepad(program) ? QString() : program;
    }
    for (const auto &spin : SpinFields) {
        int &member = options.*spin.Field.Member;
        member = std::clamp(state.readInteger(NameOf(spin.Field.Name), member), spin.Min, spin.Max);
    }
    options.NDSPresentation = ReadRadios(state, NDSRadios, options.NDSPresentation);
    options.RemoteConsole = ReadRadios(state, ConsoleRadios, options.RemoteConsole);
    // A store edited by hand may tick both; the dialog would keep the compressed files'.
    if (options.HighlightReadOnly && options.HighlightCompressed)
        options.HighlightReadOnly = false;
    return options;
}

bool TOptions::Save() const
{
    platform::FormState state(OptionsSection());
    bool ok = true;
    for (const auto &field : BoolFields)
        ok = state.writeBool(NameOf(field.Name), this->*field.Member) && ok;
    for (const auto &field : ColorFields)
        ok = state.writeInteger(NameOf(field.Name), qint32(this->*field.Member & 0xFFFFFF)) && ok;
    for (const auto &field : ProgramFields)
        ok = state.writeString(NameOf(field.Name), this->*field.Member) && ok;
    for (const auto &spin : SpinFields)
        ok = state.writeInteger(NameOf(spin.Field.Name), this->*spin.Field.Member) && ok;
    ok = WriteRadios(state, NDSRadios, NDSPresentation) && ok;
    ok = WriteRadios(state, ConsoleRadios, RemoteConsole) && ok;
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
    if (SetSingleExpand)
        SetSingleExpand(!Options.CB_AllowMultipleNodes);
}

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
        default:
            lastTop = page;
            lastSecond = -1;
            break;
        }
        parents.append(parent);
    }
    return parents;
}

} // namespace console

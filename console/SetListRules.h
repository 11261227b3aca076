#pragma once
// The decisions of the SET page and its editors without a widget: which in-place editor a
// parameter gets, which choice line stands for a value, the value an edit commits, the time
// texts of the editor dialog read and written, the carry of its time editors, and the start-up
// files a changed value is stored in. Pure functions; any thread.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace console {

// The in-place editor of a parameter.
enum class TSetEditorKind {
    Plain = 0,    // an edit box
    List = 2,     // a dropped-down list of choices (OFF/ON for on/off values)
    Ellipsis = 3, // an edit box with a button that opens the editor dialog
    Spin = 4,     // a spin box within the parameter's limits
};

// Type 1 or 6: a list of OFF and ON; type 2 or 4, or the name "Bindery Context": the ellipsis
// edit; else a list when the description has choices, a spin box when it has limits, an edit.
TSetEditorKind SetEditorKind(std::uint8_t ParamType, const QString &Name, bool HasChoices,
                             bool HasLimits);
// The choices of a parameter's list editor: OFF and ON for on/off values, else its choices.
QStringList SetEditorChoices(std::uint8_t ParamType, const QStringList &Choices);

// A choice line's value: its text before the first "=", trimmed; the whole line without one.
QString ChoiceValuePart(const QString &Choice);
// The choice that stands for Value: the first whose value part is Value exactly, else the
// first that begins with Value; -1 for none or an empty Value. The value 1 finds "1 = ..."
// even when "10 = ..." comes first.
int ChoiceIndexOf(const QStringList &Choices, const QString &Value);
// What a list editor commits: its text, or the value part of a choice line.
QString CommittedListValue(const QString &Text, bool HasItems);

// An interval as the editor dialog shows it.
struct TTimeParts
{
    int Days = 0;
    int Hours = 0;
    int Mins = 0;
    double Secs = 0; // one decimal
    bool operator==(const TTimeParts &) const = default;
};
// Reads "<d> Days <h> Hours <m> Min <s>[.<t>] Sec" from the left, each unit word optional (0
// when missing), case-sensitive; a number that cannot be read is 0.
TTimeParts ParseTimeText(const QString &Text);
// The text of Parts: days, hours and minutes above 0 with " Days ", " Hours ", " Min ",
// seconds above 0 with their tenths when there are any and " Sec"; "0" for nothing.
QString TimeText(const TTimeParts &Parts);
// The editors' carry: 60 seconds make a minute, 60 minutes an hour, 24 hours a day (any
// excess carried too); a negative field becomes 0.
TTimeParts CarryTime(TTimeParts Parts);

// Where a parameter's line is written.
struct TSaveTargets
{
    bool Autoexec = false;
    bool Startup = false;
    bool operator==(const TSaveTargets &) const = default;
};
// After a change to a parameter. With Autosave: STARTUP.NCF when it sets the parameter
// already (settable there or not: the old line would bring the old value back at the next
// start), AUTOEXEC.NCF when it sets it or STARTUP.NCF does not (it runs after STARTUP.NCF, so
// an old line there would win). Without Autosave: the files that set it already, nothing new.
TSaveTargets ChangeSaveTargets(bool Autosave, bool InAutoexec, bool InStartup);
// The save commands: AUTOEXEC.NCF, or STARTUP.NCF when the parameter may be set there.
TSaveTargets CommandSaveTargets(bool ToStartup, bool StartupSettable);

} // namespace console

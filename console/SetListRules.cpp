/*
 * Settles how a SET parameter is edited, shown and stored, as functions that keep no state. Type,
 * name and description choose the editor; a value is matched to its choice line for display and
 * cut out of that line again on commit. ParseTimeText and TimeText share the same unit words, so a
 * text written by one can be read by the other.
 */
#include "console/SetListRules.h"

#include <cmath>

namespace console {

namespace {

constexpr std::uint8_t TypeOnOff = 1;
constexpr std::uint8_t TypeTicks = 2;
constexpr std::uint8_t TypeTime = 4;
constexpr std::uint8_t TypeTrigger = 6;

// The number before Word, and the rest after the word and the one character that follows it;
// Text stays as it is when the word is missing.
QString TakeUnit(QString &Text, const QString &Word)
{
    const qsizetype at = Text.indexOf(Word);
    if (at < 0)
        return {};
    const QString number = Text.left(at).trimmed();
    // The extra one skips the space after the word: "2 Hours 5 Min" asked for Hours gives "2" and
    // leaves "5 Min". Units must be taken in the order they stand, since whatever precedes the
    // word is dropped from Text.
    Text = Text.mid(at + Word.size() + 1);
    return number;
}

int WholeNumber(const QString &Text)
{
    bool ok = false;
    const int n = Text.toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TSetEditorKind SetEditorKind(std::uint8_t ParamType, const QString &Name, bool HasChoices,
                             bool HasLimits)
{
    // The type is tested before the description, so an on/off parameter keeps its OFF/ON list
    // whatever choices it describes; choices in turn win over limits.
    if (ParamType == TypeOnOff || ParamType == TypeTrigger)
        return TSetEditorKind::List;
    if (ParamType == TypeTicks || ParamType == TypeTime || Name == QLatin1String("Bindery Context"))
        return TSetEditorKind::Ellipsis;
    if (HasChoices)
        return TSetEditorKind::List;
    if (HasLimits)
        return TSetEditorKind::Spin;
    return TSetEditorKind::Plain;
}

QStringList SetEditorChoices(std::uint8_t ParamType, const QStringList &Choices)
{
    if (ParamType == TypeOnOff || ParamType == TypeTrigger)
        return {QStringLiteral("OFF"), QStringLiteral("ON")};
    return Choices;
}

QString ChoiceValuePart(const QString &Choice)
{
    const qsizetype equals = Choice.indexOf(u'=');
    return (equals < 0 ? Choice : Choice.left(equals)).trimmed();
}

int ChoiceIndexOf(const QStringList &Choices, const QString &Value)
{
    // Any line starts with an empty string, so the prefix pass below would otherwise pick the
    // first choice.
    if (Value.isEmpty())
        return -1;
    const QString wanted = Value.trimmed();
    for (qsizetype i = 0; i < Choices.size(); ++i)
        if (ChoiceValuePart(Choices.at(i)) == wanted)
            return int(i);
    for (qsizetype i = 0; i < Choices.size(); ++i)
        if (Choices.at(i).startsWith(Value))
            return int(i);
    return -1;
}

QString CommittedListValue(const QString &Text, bool HasItems)
{
    if (HasItems && Text.contains(u'='))
        return ChoiceValuePart(Text);
    return Text;
}

TTimeParts ParseTimeText(const QString &Text)
{
    QString rest = Text;
    TTimeParts parts;
    parts.Days = WholeNumber(TakeUnit(rest, QStringLiteral("Days")));
    parts.Hours = WholeNumber(TakeUnit(rest, QStringLiteral("Hours")));
    parts.Mins = WholeNumber(TakeUnit(rest, QStringLiteral("Min")));
    const QString secs = TakeUnit(rest, QStringLiteral("Sec"));
    // "15.5": the seconds are the part before the point, the tenths the digits after it.
    const qsizetype point = secs.indexOf(u'.');
    const int whole = WholeNumber(point < 0 ? secs : secs.left(point));
    const int tenths = point < 0 ? 0 : WholeNumber(secs.mid(point + 1).left(1));
    parts.Secs = whole + tenths / 10.0;
    return parts;
}

QString TimeText(const TTimeParts &Parts)
{
    QString text;
    if (Parts.Days > 0)
        text += QString::number(Parts.Days) + QStringLiteral(" Days ");
    if (Parts.Hours > 0)
        text += QString::number(Parts.Hours) + QStringLiteral(" Hours ");
    if (Parts.Mins > 0)
        text += QString::number(Parts.Mins) + QStringLiteral(" Min ");
    // Rounding the total before splitting it keeps the tenths below 10: 9.96 becomes 100 tenths
    // and prints "10 Sec", while 0.04 becomes 0 and prints nothing.
    const long tenthsTotal = std::lround(Parts.Secs * 10);
    if (tenthsTotal > 0) {
        text += QString::number(tenthsTotal / 10);
        if (tenthsTotal % 10 > 0)
            text += u'.' + QString::number(tenthsTotal % 10);
        text += QStringLiteral(" Sec");
    }
    return text.isEmpty() ? QStringLiteral("0") : text;
}

TTimeParts CarryTime(TTimeParts Parts)
{
    Parts.Days = std::max(Parts.Days, 0);
    Parts.Hours = std::max(Parts.Hours, 0);
    Parts.Mins = std::max(Parts.Mins, 0);
    Parts.Secs = std::max(Parts.Secs, 0.0);
    // Rounded before the carry, so 59 minutes and 59.96 seconds make 600 tenths, hence one more
    // minute, and end as 1 hour exactly; rounding afterwards could leave 60.0 seconds.
    long tenths = std::lround(Parts.Secs * 10);
    Parts.Mins += int(tenths / 600);
    tenths %= 600;
    Parts.Secs = double(tenths) / 10;
    Parts.Hours += Parts.Mins / 60;
    Parts.Mins %= 60;
    Parts.Days += Parts.Hours / 24;
    Parts.Hours %= 24;
    return Parts;
}

TSaveTargets ChangeSaveTargets(bool Autosave, bool InAutoexec, bool InStartup)
{
    if (Autosave)
        return {InAutoexec || !InStartup, InStartup};
    return {InAutoexec, InStartup};
}

TSaveTargets CommandSaveTargets(bool ToStartup, bool StartupSettable)
{
    // A parameter that may not be set in STARTUP.NCF gets no target at all; there is no fallback
    // to AUTOEXEC.NCF.
    if (ToStartup)
        return {false, StartupSettable};
    return {true, false};
}

} // namespace console

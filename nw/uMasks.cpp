#include "nw/uMasks.h"

#include "nw/uNWError.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringView>
#include <algorithm>
#include <cmath>
#include <limits>

namespace nw {
namespace {

// Blanks and control characters, which users leave around masks and numbers they type.
bool IsBlank(QChar c)
{
    return c.unicode() <= u' ';
}

QStringView TrimBlanks(QStringView s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.mid(begin, end - begin);
}

// Only a to z fold: above them, which letters pair as cases depends on the code page.
char16_t FoldCase(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') ? char16_t(u - (u'a' - u'A')) : u;
}

bool IsMatchAll(QStringView mask)
{
    return mask.isEmpty() || mask == u"*" || mask == u"*.*";
}

// Iterative glob: on a mismatch only the last '*' seen takes one more character of the name.
// That suffices, since a later '*' can absorb whatever an earlier one would, and it bounds the
// work by the product of the lengths without recursion. A name that runs out while the mask
// stands at a wildcard matches, whatever follows in the mask: DOS masks such as REPORT?.TXT
// count on it (REPORT.TXT is no match there, but REPORT is one for REPORT?).
bool Glob(QStringView name, QStringView mask)
{
    qsizetype n = 0;
    qsizetype m = 0;
    qsizetype starMask = -1;
    qsizetype starName = 0;
    for (;;) {
        if (n == name.size()) {
            if (m == mask.size() || mask[m] == u'*' || mask[m] == u'?')
                return true;
            if (starMask < 0 || starName >= name.size())
                return false;
            m = starMask + 1;
            n = ++starName;
        } else if (m < mask.size() && mask[m] == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask[m] == u'?' || FoldCase(mask[m]) == FoldCase(name[n]))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
}

bool IsPathSeparator(QChar c)
{
    return c == u'\\' || c == u':';
}

QString FilePart(const QString &path)
{
    qsizetype i = path.size();
    while (i > 0 && !IsPathSeparator(path[i - 1]))
        --i;
    return path.mid(i);
}

// The characters of mask from position from up to the next wildcard or the mask's end.
QStringView LiteralRun(QStringView mask, qsizetype from)
{
    qsizetype end = from;
    while (end < mask.size() && mask[end] != u'*' && mask[end] != u'?')
        ++end;
    return mask.mid(from, end - from);
}

// A server interval's units in ticks.
constexpr double kTicksPerDay = 1572912;
constexpr double kTicksPerHour = 65538;
constexpr double kTicksPerMinute = 1092.3;
constexpr double kTicksPerSecond = 18.205;
// Tenths are taken at 18.2 ticks; for every remainder of 0 to 17 ticks that gives the same
// tenth as 18.205.
constexpr double kTicksPerSecondForTenths = 18.2;

// Up to 15 significant digits without trailing zeros, and always a '.' whatever the locale.
QString Number(double value)
{
    return QString::number(value, 'g', 15);
}

[[noreturn]] void RaiseBadInterval(const QString &text)
{
    throw Exception(QCoreApplication::translate("Masks", "'%1' is not a valid interval").arg(text));
}

// An integer as the user may type it: an optional sign and decimal digits; 0 when empty.
std::int32_t IntervalNumber(QStringView digits, const QString &text)
{
    const QStringView s = TrimBlanks(digits);
    if (s.isEmpty())
        return 0;
    qsizetype i = 0;
    const bool negative = s[0] == u'-';
    if (s[0] == u'-' || s[0] == u'+')
        ++i;
    if (i == s.size())
        RaiseBadInterval(text);
    std::int64_t value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < u'0' || s[i] > u'9')
            RaiseBadInterval(text);
        value = value * 10 + (s[i].unicode() - u'0');
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            RaiseBadInterval(text);
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        RaiseBadInterval(text);
    return static_cast<std::int32_t>(value);
}

} // namespace

int WordCount(const QString &s, const QString &delims)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : s) {
        const bool isDelim = delims.contains(c);
        if (!isDelim && !inWord)
            ++count;
        inWord = !isDelim;
    }
    return count;
}

int WordPosition(int n, const QString &s, const QString &delims)
{
    if (n < 1)
        return 0;
    int count = 0;
    qsizetype i = 0;
    while (i < s.size()) {
        while (i < s.size() && delims.contains(s[i]))
            ++i;
        if (i == s.size())
            break;
        if (++count == n)
            return static_cast<int>(i + 1);
        while (i < s.size() && !delims.contains(s[i]))
            ++i;
    }
    return 0;
}

QString ExtractWord(int n, const QString &s, const QString &delims)
{
    const int position = WordPosition(n, s, delims);
    if (position == 0)
        return {};
    qsizetype end = position - 1;
    while (end < s.size() && !delims.contains(s[end]))
        ++end;
    return s.mid(position - 1, end - (position - 1));
}

QStringList MakeMaskList(const QString &masks, bool allowEmpty)
{
    QStringList list;
    QStringView text = TrimBlanks(masks);
    if (text.isEmpty()) {
        if (allowEmpty)
            return list;
        text = u"*.*";
    }
    // One pass over the pieces between delimiters gives the words in order; a piece of blanks
    // is a word that trims to nothing and is left out.
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u',' && text[i] != u';')
            continue;
        const QStringView mask = TrimBlanks(text.mid(start, i - start));
        if (!mask.isEmpty())
            list.append(mask.toString());
        start = i + 1;
    }
    return list;
}

bool WildcardMatch(const QString &name, const QString &mask)
{
    if (IsMatchAll(mask))
        return true;
    if (name.isEmpty())
        return false;
    return Glob(name, mask);
}

bool MatchesMaskList(const QStringList &masks, const QString &fileName)
{
    if (fileName.isEmpty())
        return true;
    const QString name = FilePart(fileName);
    for (const QString &mask : masks) {
        if (WildcardMatch(name, FilePart(mask)))
            return true;
    }
    return false;
}

bool MatchesMasks(const QString &fileName, const QString &masks)
{
    return MatchesMaskList(MakeMaskList(masks, false), fileName);
}

void SplitMaskPath(const QString &path, QString &volume, QString &dir, QString &name)
{
    volume.clear();
    dir.clear();
    name.clear();

    qsizetype sep = path.size() - 1;
    while (sep >= 0 && !IsPathSeparator(path[sep]))
        --sep;
    name = path.mid(sep + 1);
    if (sep < 0)
        return;

    qsizetype colon = sep;
    if (path[sep] == u'\\') {
        colon = sep - 1;
        while (colon >= 0 && path[colon] != u':')
            --colon;
        dir = path.mid(colon + 1, sep - colon);
    }
    if (colon > 0)
        volume = path.left(colon + 1);

    const QString rest = path.left(sep + 1);
    // A path that ends in its directory (PUBLIC\ alone) names that directory and no file.
    if (name.isEmpty() && volume.isEmpty() && dir.isEmpty()) {
        name = rest;
        return;
    }
    // "SYS:\PUBLIC" and "SYS:PUBLIC" name the same directory.
    if (dir.startsWith(u'\\'))
        dir.remove(0, 1);
    if (dir.isEmpty() && volume.isEmpty())
        dir = rest;
}

bool MatchesPathMaskList(const QStringList &masks, const QString &path)
{
    if (path.isEmpty())
        return true;
    QString volume;
    QString dir;
    QString name;
    SplitMaskPath(path, volume, dir, name);
    QString maskVolume;
    QString maskDir;
    QString maskName;
    for (const QString &mask : masks) {
        SplitMaskPath(mask, maskVolume, maskDir, maskName);
        if (WildcardMatch(volume, maskVolume) && WildcardMatch(dir, maskDir) &&
            WildcardMatch(name, maskName))
            return true;
    }
    return false;
}

bool MatchesPathMasks(const QString &path, const QString &masks)
{
    return MatchesPathMaskList(MakeMaskList(masks, false), path);
}

QString ApplyRenameMask(const QString &name, const QString &mask)
{
    if (IsMatchAll(mask))
        return name;

    QString result;
    qsizetype m = 0;
    qsizetype n = 0;
    while (m < mask.size()) {
        const QChar mc = mask[m];
        if (n >= name.size()) {
            // The name is used up: the mask's own characters up to its next wildcard still
            // belong to the target, so "AB" with "AB.TXT" keeps its extension.
            if (mc != u'*' && mc != u'?')
                result += LiteralRun(mask, m);
            break;
        }
        if (mc == u'*') {
            if (m + 1 >= mask.size()) {
                result += QStringView(name).mid(n);
                break;
            }
            // The '*' takes the name up to the first character equal to the one after it in
            // the mask, exactly as typed, and the mask goes on from there.
            const QChar next = mask[m + 1];
            qsizetype end = n + 1;
            while (end < name.size() && name[end] != next)
                ++end;
            result += QStringView(name).mid(n, end - n);
            result += next;
            if (end >= name.size()) {
                result += LiteralRun(mask, m + 2);
                break;
            }
            m += 2;
            n = end + 1;
            continue;
        }
        result += mc == u'?' ? name[n] : mc;
        ++m;
        ++n;
    }
    return result;
}

QString TicksToText(std::int32_t ticks)
{
    double rest = ticks;
    const auto take = [&rest](double unit) {
        double part = std::trunc(rest / unit);
        rest -= std::trunc(part * unit);
        if (rest < 0)
            rest = 0;
        if (part < 0)
            part = 0;
        return part;
    };
    double days = take(kTicksPerDay);
    double hours = take(kTicksPerHour);
    double minutes = take(kTicksPerMinute);
    double seconds = take(kTicksPerSecond);

    // A remainder of 18 ticks is nearer a whole second than 0.9 of one.
    if (rest > 17) {
        ++seconds;
        rest = 0;
    }
    if (seconds > 59) {
        ++minutes;
        seconds = 0;
    }
    if (minutes > 59) {
        ++hours;
        minutes = 0;
    }
    if (hours > 23) {
        ++days;
        hours = 0;
    }

    // The unit words are not translated: TextToTicks reads them back.
    QString text;
    if (days > 0)
        text += Number(days) + QStringLiteral(" Days ");
    if (hours > 0)
        text += Number(hours) + QStringLiteral(" Hours ");
    if (minutes > 0)
        text += Number(minutes) + QStringLiteral(" Min ");
    // Whole tenths divided once, so that 1.1 is the double nearest 1.1 and prints as such.
    const double tenths = std::trunc(rest / kTicksPerSecondForTenths * 10);
    const double withTenths = (seconds * 10 + tenths) / 10;
    if (withTenths > 0)
        text += Number(withTenths) + QStringLiteral(" Sec ");

    // Numbers are written without the locale; a comma can only be a decimal one from elsewhere.
    const qsizetype comma = text.indexOf(u',');
    if (comma >= 0)
        text[comma] = u'.';
    if (text.isEmpty())
        text = QStringLiteral("0");
    return text;
}

std::int32_t TextToTicks(const QString &text)
{
    const QString upper = text.toUpper();
    QStringView s = upper;
    std::int32_t values[4] = {};
    std::int32_t tenths = 0;
    const QStringView words[4] = {u"DAYS", u"HOURS", u"MIN", u"SEC"};
    for (int unit = 0; unit < 4; ++unit) {
        tenths = 0;
        const qsizetype at = s.indexOf(words[unit]);
        if (at < 0)
            continue;
        qsizetype numberEnd = at;
        const qsizetype dot = s.indexOf(u'.');
        if (dot >= 0 && dot < at) {
            tenths = IntervalNumber(s.mid(dot + 1, at - dot - 1), text);
            numberEnd = dot;
        }
        values[unit] = IntervalNumber(s.left(numberEnd), text);
        // The word and the blank after it.
        s = s.mid(std::min(s.size(), at + words[unit].size() + 1));
    }

    const double tenthTicks = std::nearbyint(tenths * kTicksPerSecondForTenths / 10);
    const double ticks =
        std::nearbyint(values[3] * kTicksPerSecond + tenthTicks + values[2] * kTicksPerMinute +
                       values[1] * kTicksPerHour + values[0] * kTicksPerDay);
    if (ticks < std::numeric_limits<std::int32_t>::min() ||
        ticks > std::numeric_limits<std::int32_t>::max())
        throw Exception(
            QCoreApplication::translate("Masks", "'%1' is too long an interval").arg(text));
    return static_cast<std::int32_t>(ticks);
}

} // namespace nw

/*
 * Reads and writes the blocker's parameter file and tests files against its masks. parseParams
 * cuts the bytes into lines, trims each and sorts the values by key into a Params, which
 * writeParams turns back into lines. maskMatches works on one mask at a time, upper-casing mask
 * and path before the wildcard match.
 */
#include "nwclient/MulaFile.h"

namespace nwc::mula {

namespace {

// Only a to z change; bytes of 128 and up stay as they are, so accented letters match only in the
// same case.
QByteArray upper(QByteArray text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Wildcard match of mask against text, both upper-cased; iterative with one back-track point,
// so that a long mask of stars costs no more than mask times text.
bool wildcard(const QByteArray &mask, const QByteArray &text)
{
    qsizetype m = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
            ++m;
            ++t;
        } else if (m < mask.size() && mask[m] == '*') {
            star = m++;
            mark = t;
        } else if (star >= 0) {
            // On a mismatch the last star takes one more character and the mask resumes just after
            // it. "*.EXE" against "A.B.EXE" fails at "B" after the first dot, then moves on until
            // the second dot fits.
            m = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

} // namespace

QByteArray trimLine(const QByteArray &line)
{
    qsizetype from = 0, to = line.size();
    // The cast matters where char is signed: bytes of 128 and up would be negative there and be
    // trimmed as blanks.
    while (from < to && static_cast<unsigned char>(line[from]) <= ' ')
        ++from;
    while (to > from && static_cast<unsigned char>(line[to - 1]) <= ' ')
        --to;
    return line.mid(from, to - from);
}

Params parseParams(const QByteArray &bytes)
{
    Params params;
    int number = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        const QByteArray line = trimLine(bytes.mid(at, end - at));
        // A CR LF pair ends one line; a lone CR or LF ends one too.
        if (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() &&
            bytes[end + 1] == '\n')
            ++end;
        at = end + 1;
        // Counts skipped lines too, so that badStateLines gives positions in the file itself.
        ++number;
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty() || line.startsWith(';') || eq < 0)
            continue;
        const QByteArray key = upper(line.left(eq));
        const QByteArray value = line.mid(eq + 1);
        if (key == "EXC") {
            params.exceptions.append(value);
        } else if (key == "INC") {
            params.masks.append(value);
        } else if (key == "STATE") {
            bool ok = false;
            const int state = value.trimmed().toInt(&ok);
            // The last State line with a number wins; a bad one leaves the state found so far, or
            // 0.
            if (ok && !value.isEmpty())
                params.state = state;
            else
                params.badStateLines.append(number);
        }
    }
    return params;
}

QByteArray writeParams(const Params &params)
{
    QByteArray out;
    const auto line = [&out](const QByteArray &text) { out += text + "\r\n"; };
    line("; Parameters of MULA.NLM");
    line("; Do not modify this file manualy !");
    line("; Default state\\n");
    line("State=" + QByteArray::number(params.state));
    line("; Files excluded");
    for (const QByteArray &e : params.exceptions)
        line("Exc=" + e);
    line("; Files protected");
    for (const QByteArray &m : params.masks)
        line("Inc=" + m);
    return out;
}

bool maskMatches(const QByteArray &mask, const QByteArray &volumePath)
{
    const QByteArray m = upper(trimLine(mask));
    // An empty mask would otherwise match the empty name of a path ending in a backslash.
    if (m.isEmpty())
        return false;
    const QByteArray path = upper(volumePath);
    if (m.contains(':') || m.contains('\\'))
        return wildcard(m, path);
    // The name starts after the last separator: at 4 in "SYS:A.EXE". With no separator cut is -1
    // and the whole path is the name.
    const qsizetype cut = std::max(path.lastIndexOf('\\'), path.lastIndexOf(':'));
    return wildcard(m, path.mid(cut + 1));
}

} // namespace nwc::mula

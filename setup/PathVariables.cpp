/*
 * Expands a registry text in a single pass from left to right, so the inserted path is not scanned
 * again and "%%p" gives "%p" instead of the path.
 */
#include "setup/PathVariables.h"

namespace setup {

QString ExpandPathVariable(const QString &text, const QString &path)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'%') {
            result += c;
            continue;
        }
        if (++i == text.size())
            break;
        const QChar next = text.at(i);
        if (next == u'p' || next == u'P')
            result += path;
        else
            result += next;
    }
    return result;
}

} // namespace setup

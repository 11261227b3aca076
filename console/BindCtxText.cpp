/*
 * Edits a bindery-context text as a list of containers: the old text is split, its parts are
 * matched against the ticked names, and the text is put together again with ';' after each
 * container. Matching goes through one reduced key per name, so differences in spelling don't make
 * a container look new. Nothing is stored between calls.
 */
#include "console/BindCtxText.h"

#include <algorithm>

namespace console {

namespace {

// A name reduced to what identifies it: typeless parts, upper case, no leading or trailing '.'.
QString ContainerKey(const QString &Name)
{
    // Skipping empty parts drops a leading or trailing '.', so ".ou=Sales.o=Org" and "Sales.Org"
    // both end as "SALES.ORG".
    QStringList parts = Name.trimmed().split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (QString &part : parts) {
        const qsizetype equals = part.indexOf(QLatin1Char('='));
        if (equals >= 0)
            part = part.mid(equals + 1);
        part = part.trimmed().toUpper();
    }
    return parts.join(QLatin1Char('.'));
}

} // namespace

QStringList SplitBinderyContext(const QString &Text)
{
    QStringList parts;
    for (const QString &part : Text.split(QLatin1Char(';'))) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            parts.append(name);
    }
    return parts;
}

bool SameContainer(const QString &A, const QString &B)
{
    return ContainerKey(A) == ContainerKey(B);
}

QString BuildBinderyContext(const QString &Current, const QStringList &Ticked)
{
    QString text;
    QStringList kept;
    for (const QString &part : SplitBinderyContext(Current)) {
        const bool ticked = std::any_of(Ticked.begin(), Ticked.end(), [&](const QString &name) {
            return SameContainer(name, part);
        });
        const bool twice = std::any_of(kept.begin(), kept.end(), [&](const QString &name) {
            return SameContainer(name, part);
        });
        if (ticked && !twice) {
            kept.append(part);
            text += part + QLatin1Char(';');
        }
    }
    // Prepending puts the new names in reverse tree order: with "B;A;" as Current and A, C, D
    // ticked, the result is "A;D;C;".
    QString added;
    for (const QString &name : Ticked) {
        const bool known = std::any_of(kept.begin(), kept.end(), [&](const QString &part) {
            return SameContainer(name, part);
        });
        if (!known)
            added.prepend(name + QLatin1Char(';'));
    }
    return text + added;
}

} // namespace console

/*
 * Turns name text into lists of relative names and back, and maps naming types to container
 * classes. Parsing splits on unescaped dots and notes where each piece has its separating '=',
 * then checks types and values. Writing puts the escapes back, so that values holding dots, equals
 * signs or backslashes survive a round trip.
 */
#include "lab/server/NdsName.h"

#include <QtCore/QStringList>

namespace lab::server::nds {

namespace {

// parseName refuses types outside this list, and typeOfContainerClass searches it, so a new
// container type must be added both here and in containerClassOfType.
const QStringList KnownTypes = {QStringLiteral("CN"), QStringLiteral("OU"), QStringLiteral("O"),
                                QStringLiteral("C"),  QStringLiteral("L"),  QStringLiteral("S")};

// The position is noted while splitting because, once unescaped, a literal '=' looks the same as
// the separator.
struct Piece
{
    QString text;      // unescaped
    int equalsAt = -1; // position of the first unescaped '=' in text
};

// Splits on unescaped dots; nullopt on a dangling escape.
std::optional<QList<Piece>> split(const QString &text)
{
    // Starting with one empty piece keeps last() valid and makes empty text yield one empty piece,
    // which parseName refuses.
    QList<Piece> pieces(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            if (++i == text.size())
                return std::nullopt;
            pieces.last().text.append(text.at(i));
        } else if (c == u'.') {
            pieces.append(Piece{});
        } else {
            // Only the first '=' separates: "CN=A=B" gives type CN and value "A=B".
            if (c == u'=' && pieces.last().equalsAt < 0)
                pieces.last().equalsAt = int(pieces.last().text.size());
            pieces.last().text.append(c);
        }
    }
    return pieces;
}

// Escapes the characters that split treats specially, and no others.
QString escaped(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'.' || c == u'=' || c == u'\\')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

} // namespace

QString rootName()
{
    return QStringLiteral("[Root]");
}

bool isRootName(const QString &text)
{
    return text.compare(rootName(), Qt::CaseInsensitive) == 0;
}

std::optional<ParsedName> parseName(const QString &text)
{
    ParsedName parsed;
    QString rest = text;
    if (rest.startsWith(u'.')) {
        parsed.leadingDot = true;
        rest.remove(0, 1);
    }
    // Tested on the raw text, before escapes are removed, so that "\[Root]" remains an ordinary
    // object name.
    if (isRootName(rest)) {
        parsed.root = true;
        return parsed;
    }
    auto pieces = split(rest);
    if (!pieces)
        return std::nullopt;
    // "BOB.." splits into BOB and two empty pieces, giving two trailing dots. One piece is kept in
    // any case, so text of dots alone ends with an empty value and fails.
    while (pieces->size() > 1 && pieces->last().text.isEmpty() && pieces->last().equalsAt < 0) {
        pieces->removeLast();
        ++parsed.trailingDots;
    }
    // A leading dot counts from the root and trailing dots from the context, so a name cannot have
    // both.
    if (parsed.leadingDot && parsed.trailingDots > 0)
        return std::nullopt;
    for (const Piece &p : *pieces) {
        Rdn rdn;
        if (p.equalsAt >= 0) {
            rdn.type = p.text.left(p.equalsAt).trimmed().toUpper();
            rdn.value = p.text.mid(p.equalsAt + 1);
            if (!KnownTypes.contains(rdn.type))
                return std::nullopt;
        } else {
            rdn.value = p.text;
        }
        // Catches "CN=" as well as the empty middle piece of "A..B".
        if (rdn.value.isEmpty())
            return std::nullopt;
        parsed.rdns.append(rdn);
    }
    return parsed;
}

QString formatRdns(const Rdns &rdns, bool typeless)
{
    QStringList parts;
    parts.reserve(rdns.size());
    for (const Rdn &r : rdns)
        parts.append(typeless || r.type.isEmpty() ? escaped(r.value)
                                                  : r.type + u'=' + escaped(r.value));
    QString name = parts.join(u'.');
    // An object whose one value is the root's name would read back as the root.
    if (isRootName(name))
        name.prepend(u'\\');
    return name;
}

std::optional<Rdns> relativeTo(const Rdns &name, const Rdns &context)
{
    if (name.size() <= context.size())
        return std::nullopt;
    // Names are leaf first, so the context is matched against the end. With three parts and a
    // context of two, the offset is 1: parts 1 and 2 are compared and part 0 is returned.
    const qsizetype offset = name.size() - context.size();
    for (qsizetype i = 0; i < context.size(); ++i) {
        const Rdn &n = name.at(offset + i);
        const Rdn &c = context.at(i);
        if (n.value.compare(c.value, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        // Types are compared exactly, which relies on both sides being upper case, as parseName
        // leaves them.
        if (!n.type.isEmpty() && !c.type.isEmpty() && n.type != c.type)
            return std::nullopt;
    }
    return name.first(offset);
}

QString containerClassOfType(const QString &type)
{
    if (type == u"C")
        return QStringLiteral("Country");
    if (type == u"O")
        return QStringLiteral("Organization");
    if (type == u"OU")
        return QStringLiteral("Organizational Unit");
    if (type == u"L")
        return QStringLiteral("Locality");
    if (type == u"S")
        return QStringLiteral("State or Province");
    return {};
}

bool isContainerType(const QString &type)
{
    return !containerClassOfType(type).isEmpty();
}

QString typeOfContainerClass(const QString &baseClass)
{
    // CN is passed over because its class is empty and would match an empty baseClass.
    for (const QString &t : KnownTypes)
        if (t != u"CN" && containerClassOfType(t).compare(baseClass, Qt::CaseInsensitive) == 0)
            return t;
    return {};
}

bool isContainerClass(const QString &baseClass)
{
    // The product container needs its own test, as it has no container type and
    // typeOfContainerClass returns empty for it.
    return !typeOfContainerClass(baseClass).isEmpty() ||
           baseClass.compare(ProductContainerClass, Qt::CaseInsensitive) == 0;
}

QString paddedTreeName(const QString &tree)
{
    // The last argument cuts longer names to 32 characters; a name of 8 gets 24 underscores.
    return tree.leftJustified(TreeNameLength, u'_', true);
}

} // namespace lab::server::nds

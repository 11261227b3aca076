/*
 * Turns the text of a hive file into a tree of keys and back. fromText cuts the bytes into lines
 * and hands each to readLine; a header moves the current section to a node, and the value lines
 * after it are stored there through putValue. toText walks the tree and writes what readLine can
 * read again, with appendQuoted and readQuoted as each other's inverse. Lookups and edits go
 * through find and ensure, which rely on each node's NameIndex: it must be told of an addition or
 * removal in its list straight after it happens.
 */
#include "platform/RegistryData.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// -1 unless text is 1 to maxDigits hex digits.
qint64 parseHex(QStringView text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    // Callers ask for at most 8 digits, so the sum stays far inside 64 bits and -1 can only mean
    // failure. "2a" gives 2, then 2 * 16 + 10 = 42. Signs, blanks and a "0x" prefix fail because
    // each character must be a digit.
    qint64 value = 0;
    for (const QChar c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return value;
}

bool isControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

// Keeps the text on one physical line, whatever it holds: fromText splits at raw line feeds before
// it looks at quotes, so an unescaped one would cut the value in two.
void appendQuoted(QString &out, const QString &text)
{
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            continue;
        case '"':
            out += QLatin1String("\\\"");
            continue;
        case '\n':
            out += QLatin1String("\\n");
            continue;
        case '\r':
            out += QLatin1String("\\r");
            continue;
        case '\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        // A proper pair is copied whole, and the extra step over its low half keeps that half from
        // being taken for a lone one on the next round.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
        } else if (isControl(c) || c.isSurrogate()) {
            // A lone surrogate has no UTF-8 form; escaping keeps the string exact.
            out += QLatin1String("\\u") %
                   QString::number(c.unicode(), 16).rightJustified(4, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    out += QLatin1Char('"');
}

// Reads a quoted string starting at line[pos] == '"' and leaves pos after the closing quote.
std::optional<QString> readQuoted(QStringView line, qsizetype &pos)
{
    // On failure pos is left somewhere inside the line, so the caller has to give up on the whole
    // line.
    QString text;
    ++pos;
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return text;
        if (c != QLatin1Char('\\')) {
            text += c;
            continue;
        }
        if (pos >= line.size())
            return std::nullopt;
        const QChar escaped = line[pos++];
        switch (escaped.unicode()) {
        case '\\':
        case '"':
            text += escaped;
            break;
        case 'n':
            text += QLatin1Char('\n');
            break;
        case 'r':
            text += QLatin1Char('\r');
            break;
        case 't':
            text += QLatin1Char('\t');
            break;
        case 'u': {
            // Exactly four digits are needed, and mid would quietly hand over fewer at the end of
            // the line. Half of a surrogate pair is taken as it is, which brings back the lone
            // ones appendQuoted escaped.
            if (pos + 4 > line.size())
                return std::nullopt;
            const qint64 unit = parseHex(line.mid(pos, 4), 4);
            if (unit < 0)
                return std::nullopt;
            text += QChar(static_cast<char16_t>(unit));
            pos += 4;
            break;
        }
        // An unknown escape fails the line instead of being kept as typed: "C:\Temp" with a single
        // backslash is refused at \T.
        default:
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void skipSpaces(QStringView line, qsizetype &pos)
{
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
}

// Expects text without blanks at either end; fromText and readLine have removed them. The prefix
// decides the kind, and once it has matched, bad content fails the line and is not taken for plain
// text.
std::optional<RegData> readData(QStringView text)
{
    if (text.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        std::optional<QString> quoted = readQuoted(text, pos);
        // The closing quote must be the last character, so "a" b is refused.
        if (!quoted || pos != text.size())
            return std::nullopt;
        return RegData(*quoted);
    }
    if (text.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const qint64 number = parseHex(text.mid(6).trimmed(), 8);
        if (number < 0)
            return std::nullopt;
        // Going through the unsigned type keeps the bit pattern: ffffffff is 4294967295 and
        // becomes -1, the reverse of what appendKey does.
        return RegData(static_cast<qint32>(static_cast<quint32>(number)));
    }
    if (text.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        QByteArray bytes;
        const QStringView list = text.mid(4).trimmed();
        // Splitting an empty list would give one empty part, which parseHex refuses, yet "hex:"
        // alone is how an empty byte array is written.
        if (!list.isEmpty()) {
            for (const QStringView part : list.split(QLatin1Char(','))) {
                const qint64 byte = parseHex(part.trimmed(), 2);
                if (byte < 0)
                    return std::nullopt;
                bytes += static_cast<char>(byte);
            }
        }
        return RegData(bytes);
    }
    // An unquoted text is what a hand-edited file most likely means.
    return RegData(text.toString());
}

// readLine treats the two failures differently: a refused header and its values count as skipped
// lines, while one beyond the limits counts once as a dropped key.
enum class PathCheck { Valid, Refused, BeyondLimits };

// The parts are views into path, produced one at a time, so checkKeyPath can stop early without
// splitting the rest. The text behind path must outlive them.
auto keyPathParts(QStringView path)
{
    return path.tokenize(u'\\', Qt::SkipEmptyParts);
}

// Checks the whole path before any key is made of it, and stops at the first part beyond the
// limits, so that a header of any size costs no more than the longest key there can be.
PathCheck checkKeyPath(QStringView path)
{
    qsizetype depth = 0;
    qsizetype length = 0;
    for (const QStringView part : keyPathParts(path)) {
        // Counts the separator in front of every part but the first: a\bc gives 1, then 1 + 1 + 2
        // = 4. Doubled backslashes in the input add nothing.
        length += (depth > 0 ? 1 : 0) + part.size();
        // depth still excludes this part, so 512 parts pass and the 513th fails. The size is
        // tested before the characters, which keeps the loop below to 255 steps.
        if (part.size() > RegistryData::kMaxKeyNameLength || depth == RegistryData::kMaxKeyDepth ||
            length > RegistryData::kMaxKeyPathLength)
            return PathCheck::BeyondLimits;
        ++depth;
        for (qsizetype i = 0; i < part.size(); ++i) {
            const QChar c = part[i];
            if (c.isHighSurrogate() && i + 1 < part.size() && part[i + 1].isLowSurrogate())
                ++i;
            else if (isControl(c) || c.isSurrogate())
                return PathCheck::Refused;
        }
    }
    return PathCheck::Valid;
}

} // namespace

RegValueType regValueType(const RegData &data)
{
    // The index follows the order of the types in RegData, so reordering them means changing this
    // switch. It cannot be cast to RegValueType, which has None in front.
    switch (data.index()) {
    case 0:
        return RegValueType::String;
    case 1:
        return RegValueType::Integer;
    default:
        return RegValueType::Binary;
    }
}

std::optional<RegistryData::KeyPath> RegistryData::parseKeyPath(QStringView path)
{
    if (checkKeyPath(path) != PathCheck::Valid)
        return std::nullopt;
    // Stays empty for the root; find and ensure then have no step to take and answer m_root.
    KeyPath key;
    for (const QStringView part : keyPathParts(path))
        key += part.toString();
    return key;
}

// Below this many items a search is cheaper than hashing every name.
constexpr qsizetype kIndexedFrom = 16;

// Once filled, the index is the only thing asked: a miss in it does not fall back to the scan. A
// change to the list that bypasses appended or rebuild would therefore hide items or give
// positions of others.
template <typename List>
qsizetype RegistryData::NameIndex::find(const List &list, QStringView name) const
{
    // Folding is what the case-insensitive comparison does code point by code point, so both
    // searches find the same item.
    if (!m_positions.isEmpty())
        return m_positions.value(name.toString().toCaseFolded(), -1);
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i) {
        if (QStringView(list[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

template <typename List> void RegistryData::NameIndex::appended(const List &list)
{
    // Call once after each single addition. Up to 15 items nothing is stored; the 16th has the
    // whole list indexed, and later ones are inserted singly.
    const qsizetype last = qsizetype(list.size()) - 1;
    if (!m_positions.isEmpty())
        m_positions.insert(list[last].name.toCaseFolded(), last);
    else if (last + 1 >= kIndexedFrom)
        rebuild(list);
}

template <typename List> void RegistryData::NameIndex::rebuild(const List &list)
{
    // Needed after a removal, since every later item has moved down by one. A list that shrinks to
    // 15 items keeps an empty index, which sends find back to the scan.
    m_positions.clear();
    if (qsizetype(list.size()) < kIndexedFrom)
        return;
    m_positions.reserve(qsizetype(list.size()));
    for (qsizetype i = 0; i < qsizetype(list.size()); ++i)
        m_positions.insert(list[i].name.toCaseFolded(), i);
}

const RegistryData::Node *RegistryData::find(const KeyPath &key) const
{
    const Node *node = &m_root;
    for (const QString &part : key) {
        const qsizetype at = node->childIndex.find(node->children, part);
        if (at < 0)
            return nullptr;
        node = &node->children[std::size_t(at)];
    }
    return node;
}

RegistryData::Node *RegistryData::find(const KeyPath &key)
{
    // as_const selects the const overload; without it this function would call itself. Casting
    // const away again is sound because this object is not const here.
    return const_cast<Node *>(std::as_const(*this).find(key));
}

template <typename Parts>
RegistryData::Node &RegistryData::ensure(const Parts &parts, bool *created)
{
    // The reference this returns holds until a key is next added or removed: growing a children
    // vector can move the nodes in it, with all they contain.
    Node *node = &m_root;
    for (const QStringView part : parts) {
        qsizetype at = node->childIndex.find(node->children, part);
        if (at < 0) {
            node->children.push_back(Node{part.toString(), {}, {}, {}, {}});
            node->childIndex.appended(node->children);
            at = qsizetype(node->children.size()) - 1;
            // Set for a missing key anywhere on the path and never cleared, so the caller must
            // start it at false.
            if (created)
                *created = true;
        }
        node = &node->children[std::size_t(at)];
    }
    return *node;
}

bool RegistryData::keyExists(const KeyPath &key) const
{
    return find(key) != nullptr;
}

QStringList RegistryData::subKeyNames(const KeyPath &key) const
{
    QStringList names;
    if (const Node *node = find(key)) {
        for (const Node &child : node->children)
            names += child.name;
    }
    return names;
}

QStringList RegistryData::valueNames(const KeyPath &key) const
{
    QStringList names;
    if (const Node *node = find(key)) {
        for (const Value &value : node->values)
            names += value.name;
    }
    return names;
}

const RegData *RegistryData::value(const KeyPath &key, const QString &name) const
{
    const Node *node = find(key);
    if (!node)
        return nullptr;
    const qsizetype at = node->valueIndex.find(node->values, name);
    return at < 0 ? nullptr : &node->values[at].data;
}

bool RegistryData::createKey(const KeyPath &key)
{
    bool created = false;
    ensure(key, &created);
    return created;
}

bool RegistryData::putValue(Node &node, const QString &name, RegData &&data)
{
    const qsizetype at = node.valueIndex.find(node.values, name);
    if (at >= 0) {
        // Variants of different kinds are unequal, so the text "1" replaces the integer 1 and
        // counts as a change. Only data is assigned below, which keeps the name in its first case.
        if (node.values[at].data == data)
            return false;
        node.values[at].data = std::move(data);
        return true;
    }
    node.values.append(Value{name, std::move(data)});
    node.valueIndex.appended(node.values);
    return true;
}

bool RegistryData::setValue(const KeyPath &key, const QString &name, const RegData &data)
{
    // A key made here has no values yet, so putValue adds one and answers true; the creation needs
    // no report of its own.
    return putValue(ensure(key), name, RegData(data));
}

bool RegistryData::removeValue(const KeyPath &key, const QString &name)
{
    Node *node = find(key);
    if (!node)
        return false;
    const qsizetype at = node->valueIndex.find(node->values, name);
    if (at < 0)
        return false;
    node->values.removeAt(at);
    node->valueIndex.rebuild(node->values);
    return true;
}

bool RegistryData::removeKey(const KeyPath &key)
{
    if (key.isEmpty())
        return false;
    // For a key of one component the shortened path is empty, which finds the root as its parent.
    Node *parent = find(key.mid(0, key.size() - 1));
    if (!parent)
        return false;
    const qsizetype at = parent->childIndex.find(parent->children, key.last());
    if (at < 0)
        return false;
    parent->children.erase(parent->children.begin() + at);
    parent->childIndex.rebuild(parent->children);
    return true;
}

namespace {

void appendKey(QString &out, const QString &path, const auto &values)
{
    out += QLatin1Char('\n') % QLatin1Char('[') % path % QLatin1String("]\n");
    for (const auto &value : values) {
        if (value.name.isEmpty())
            out += QLatin1Char('@');
        else
            appendQuoted(out, value.name);
        out += QLatin1Char('=');
        // The tests cover all three kinds of RegData, so the last branch can take the bytes
        // without checking.
        if (const auto *text = std::get_if<QString>(&value.data)) {
            appendQuoted(out, *text);
        } else if (const auto *number = std::get_if<qint32>(&value.data)) {
            // The unsigned cast and the padding give eight digits for any number: 42 becomes
            // 0000002a and -1 becomes ffffffff.
            out += QLatin1String("dword:") %
                   QString::number(static_cast<quint32>(*number), 16).rightJustified(8, u'0');
        } else {
            const QByteArray &bytes = std::get<QByteArray>(value.data);
            out += QLatin1String("hex:") % QString::fromLatin1(bytes.toHex(','));
        }
        out += QLatin1Char('\n');
    }
}

} // namespace

QByteArray RegistryData::toText(const QString &heading) const
{
    // The heading has to be a single line; anything after a line break in it would be read back as
    // content.
    QString out = QLatin1String("; ") % heading % QLatin1Char('\n');
    // Written under an empty header, "[]", which readLine resolves to the root. Without it these
    // lines would belong to no section and be skipped on reading.
    if (!m_root.values.isEmpty())
        appendKey(out, QString(), m_root.values);

    // Depth first with a stack of our own, and one path that grows and shrinks with it: a
    // file's depth must not become this thread's, nor its path be built anew for every key.
    struct Level
    {
        const Node *node;
        // Index of the child to visit next.
        std::size_t next;
        // Length of the path before this node's name was added, to cut it back to when the node is
        // done.
        qsizetype pathLength;
    };
    std::vector<Level> stack{{&m_root, 0, 0}};
    QString path;
    while (!stack.empty()) {
        Level &level = stack.back();
        // When Software\Orvek is finished, its level holds 8, so the path shrinks to "Software",
        // ready for the next sibling.
        if (level.next == level.node->children.size()) {
            path.truncate(level.pathLength);
            stack.pop_back();
            continue;
        }
        // Advance next before the push below, which may move the stack and leave level dangling.
        // child stays good because it refers to the tree.
        const Node &child = level.node->children[level.next++];
        const qsizetype pathLength = path.size();
        if (stack.size() > 1)
            path += QLatin1Char('\\');
        path += child.name;
        // A key with subkeys is implied by their headers; an empty leaf needs its own to exist.
        if (!child.values.isEmpty() || child.children.empty())
            appendKey(out, path, child.values);
        stack.push_back({&child, 0, pathLength});
    }
    return out.toUtf8();
}

// Answers false for a line that fromText should count as skipped.
bool RegistryData::readLine(QStringView line, Section &section)
{
    // Comments are not stored, so those in a hand-edited file are gone once toText's result
    // replaces it.
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
        return true;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
        const QStringView path = line.mid(1, line.size() - 2);
        const PathCheck check = checkKeyPath(path);
        // The node pointer stays good until the next header: value lines add no keys, and only
        // ensure could move nodes while reading.
        section = Section{check == PathCheck::Valid ? &ensure(keyPathParts(path)) : nullptr,
                          check == PathCheck::BeyondLimits};
        if (section.dropped)
            ++m_droppedKeys;
        return check != PathCheck::Refused;
    }
    // Values under a dropped key pass uncounted; those under a refused header, or before the first
    // header, are each counted as skipped.
    if (!section.node)
        return section.dropped;

    qsizetype pos = 0;
    QString name;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else if (line.startsWith(QLatin1Char('"'))) {
        std::optional<QString> quoted = readQuoted(line, pos);
        if (!quoted)
            return false;
        name = *quoted;
    } else {
        // An unquoted name runs to the first equals sign. Position 0 is refused too, as the
        // unnamed value is written @ and not as nothing.
        pos = line.indexOf(QLatin1Char('='));
        if (pos <= 0)
            return false;
        name = line.left(pos).trimmed().toString();
    }
    skipSpaces(line, pos);
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    ++pos;
    skipSpaces(line, pos);
    std::optional<RegData> data = readData(line.mid(pos));
    if (!data)
        return false;

    // Later lines win, as a hand edit appending a corrected line expects.
    putValue(*section.node, name, std::move(*data));
    return true;
}

RegistryData RegistryData::fromText(const QByteArray &text)
{
    RegistryData data;
    QByteArrayView rest(text);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    Section section;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf('\n');
        const QByteArrayView raw = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        // Cutting at line feed bytes before decoding is sound because UTF-8 has no such byte
        // inside a longer character. Trimming also takes the carriage return of a CRLF ending.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!data.readLine(line, section))
            ++data.m_skippedLines;
    }
    return data;
}

} // namespace platform

/*
 * Answers directory listings and filter searches over the stored objects. A listing is one SQL
 * statement whose rows are turned into entries with their subordinate count and alias target. A
 * search runs in two steps: the token list is first parsed into a flat list of nodes that refer to
 * each other by index, then that list is evaluated from node 0 against one object at a time.
 * During evaluation an object's stored attributes are read at most once, and its classes and
 * naming attribute come from the entry itself.
 */
#include "lab/server/DirectorySearch.h"

#include "lab/db/Sqlite.h"
#include "lab/server/Oem.h"

namespace lab::server::directory {

namespace {

// Compared without regard to case in isAlias(); the SQL in ListedColumns spells the same word
// itself, so the two have to change together.
const QString AliasClass = QStringLiteral("Alias");
const QString AliasedObjectName = QStringLiteral("Aliased Object Name");
const QString ObjectClass = QStringLiteral("Object Class");

// Each class with its superclass; a class missing here is directly below Top.
struct ClassRow
{
    const char *name;
    const char *superclass;
};
// Looked up by name without regard to case, the first match winning, so a class should have one
// row. The order of rows does not matter: a User climbs through Organizational Person, Person and
// ndsLoginProperties, which has no row and so ends the climb.
constexpr ClassRow ClassTable[] = {
    {"User", "Organizational Person"},
    {"Organizational Person", "Person"},
    {"Person", "ndsLoginProperties"},
    {"Organization", "ndsContainerLoginProperties"},
    {"Organizational Unit", "ndsContainerLoginProperties"},
    {"ndsContainerLoginProperties", "ndsLoginProperties"},
    {"NCP Server", "Server"},
    {"Print Server", "Server"},
    {"Volume", "Resource"},
    {"Queue", "Resource"},
    {"Directory Map", "Resource"},
    {"Printer", "Device"},
    {"Computer", "Device"},
    {"Application", "Resource"},
};

// One object's values of an attribute, as a filter sees them.
class Subject
{
public:
    // Keeps references only: the database and the entry must outlive the subject.
    Subject(db::Database &db, const Entry &e) : db_(db), e_(e) {}

    QStringList values(const QString &attribute, bool typelessNames)
    {
        if (attribute.compare(ObjectClass, Qt::CaseInsensitive) == 0)
            return objectClasses(e_.baseClass);
        // A naming attribute is answered from the object's own name alone, never from stored
        // values: an object named OU=Sales gives "Sales" for OU and nothing for CN, and [Root]
        // gives nothing for either.
        if (nds::isContainerType(attribute.toUpper()) ||
            attribute.compare(u"CN", Qt::CaseInsensitive) == 0)
            return !e_.isRoot() && e_.type.compare(attribute, Qt::CaseInsensitive) == 0
                       ? QStringList{e_.name}
                       : QStringList{};
        // Read on the first question about a stored attribute and kept for the rest of the filter;
        // a filter on class or name alone never reads them.
        if (!stored_)
            stored_ = attributes(db_, e_.key);
        for (const Attribute &a : *stored_) {
            if (a.name.compare(attribute, Qt::CaseInsensitive) != 0)
                continue;
            QStringList out;
            for (const Value &v : a.values)
                out.append(v.ref ? renderFull(db_, *v.ref, typelessNames) : v.text);
            return out;
        }
        return {};
    }

private:
    db::Database &db_;
    const Entry &e_;
    std::optional<QList<Attribute>> stored_;
};

// The order is that of text, not of numbers: a stored "10" is not GE "9", since '1' sorts before
// '9'. For APPROX the wanted value is the pattern.
bool compare(std::uint32_t relation, const QString &have, const QString &want)
{
    switch (relation) {
    case nwc::FTOK_EQ:
        return have.compare(want, Qt::CaseInsensitive) == 0;
    case nwc::FTOK_GE:
        return have.compare(want, Qt::CaseInsensitive) >= 0;
    case nwc::FTOK_LE:
        return have.compare(want, Qt::CaseInsensitive) <= 0;
    case nwc::FTOK_APPROX:
        return wildcardMatches(want, have);
    default:
        return false;
    }
}

// Several values match when one of them does. An attribute the object lacks has no values, so a
// Compare on it is false for each relation, and a Not around that Compare is true.
bool evaluate(const Filter &f, qsizetype node, Subject &subject)
{
    const FilterNode &n = f.nodes.at(node);
    switch (n.op) {
    case FilterNode::Op::Or:
        return std::any_of(n.operands.begin(), n.operands.end(),
                           [&](qsizetype o) { return evaluate(f, o, subject); });
    case FilterNode::Op::And:
        return std::all_of(n.operands.begin(), n.operands.end(),
                           [&](qsizetype o) { return evaluate(f, o, subject); });
    case FilterNode::Op::Not:
        return !evaluate(f, n.operands.first(), subject);
    case FilterNode::Op::Present:
        return !subject.values(n.attribute, true).isEmpty();
    case FilterNode::Op::Compare: {
        // A distinguished name is compared as written: full, typeful or typeless.
        const QString want = n.value.startsWith(u'.') ? n.value.mid(1) : n.value;
        // An '=' in the wanted value decides how references are rendered: "CN=admin.O=lab" is held
        // against typeful names, "admin.lab" against typeless ones.
        const QStringList have = subject.values(n.attribute, !want.contains(u'='));
        return std::any_of(have.begin(), have.end(),
                           [&](const QString &v) { return compare(n.relation, v, want); });
    }
    }
    return false;
}

// A recursive-descent reader of filter tokens; each rule answers its node or -1.
class FilterParser
{
public:
    explicit FilterParser(const QList<nwc::NdsFilterToken> &tokens) : tokens_(tokens) {}

    std::optional<Filter> parse()
    {
        // Children are added before their parents, so the top node is known last; this slot is
        // held for it, and the finished node is copied in. Its operands stay valid because no node
        // moves. For A OR B AND C the list is: 1 A, 2 B, 3 C, 4 And{2,3}, 5 Or{1,4}, and 5 is
        // copied to 0.
        filter_.nodes.append(FilterNode{}); // the whole expression goes first
        const qsizetype whole = expr(0);
        if (whole < 0 || !take(nwc::FTOK_END) || pos_ != tokens_.size())
            return std::nullopt;
        filter_.nodes.first() = filter_.nodes.at(whole);
        return std::move(filter_);
    }

private:
    std::optional<std::uint32_t> peek() const
    {
        // Past the last token this is nullopt, which equals no token, so a sequence that breaks
        // off fails like any other mismatch.
        return pos_ < tokens_.size() ? std::optional(tokens_.at(pos_).token) : std::nullopt;
    }
    bool take(std::uint32_t token)
    {
        if (peek() != token)
            return false;
        ++pos_;
        return true;
    }
    qsizetype add(FilterNode node)
    {
        filter_.nodes.append(std::move(node));
        return filter_.nodes.size() - 1;
    }
    // Joins operands under op, or answers the one operand.
    qsizetype join(FilterNode::Op op, const QList<qsizetype> &operands)
    {
        // A lone operand adds no node, which is why Or and And have at least two.
        if (operands.size() == 1)
            return operands.first();
        FilterNode n;
        n.op = op;
        n.operands = operands;
        return add(std::move(n));
    }

    // Only parentheses raise depth: 64 nested pairs pass, a 65th fails. The limit also bounds the
    // recursion of evaluate(), which follows the same nesting.
    qsizetype expr(int depth)
    {
        if (depth > MaxFilterDepth)
            return -1;
        QList<qsizetype> terms;
        do {
            const qsizetype t = term(depth);
            if (t < 0)
                return -1;
            terms.append(t);
        } while (take(nwc::FTOK_OR));
        return join(FilterNode::Op::Or, terms);
    }

    // NOT binds to the one factor after it, so NOT A AND B means (NOT A) AND B. A second NOT in a
    // row is refused, because factor() does not accept it.
    qsizetype term(int depth)
    {
        QList<qsizetype> factors;
        do {
            const bool negated = take(nwc::FTOK_NOT);
            qsizetype f = factor(depth);
            if (f < 0)
                return -1;
            if (negated) {
                FilterNode n;
                n.op = FilterNode::Op::Not;
                n.operands = {f};
                f = add(std::move(n));
            }
            factors.append(f);
        } while (take(nwc::FTOK_AND));
        return join(FilterNode::Op::And, factors);
    }

    qsizetype factor(int depth)
    {
        if (take(nwc::FTOK_LPAREN)) {
            const qsizetype inner = expr(depth + 1);
            return inner >= 0 && take(nwc::FTOK_RPAREN) ? inner : -1;
        }
        if (take(nwc::FTOK_PRESENT)) {
            // The peek comes first, so that at(pos_) is not reached past the end. An empty
            // attribute name is refused, while an empty value in a comparison is accepted.
            if (peek() != nwc::FTOK_ANAME || tokens_.at(pos_).value.isEmpty())
                return -1;
            FilterNode n;
            n.op = FilterNode::Op::Present;
            n.attribute = fromOem(tokens_.at(pos_++).value);
            return add(std::move(n));
        }
        if (peek() != nwc::FTOK_ANAME || tokens_.at(pos_).value.isEmpty())
            return -1;
        FilterNode n;
        n.op = FilterNode::Op::Compare;
        n.attribute = fromOem(tokens_.at(pos_++).value);
        const std::optional<std::uint32_t> relation = peek();
        if (relation != nwc::FTOK_EQ && relation != nwc::FTOK_GE && relation != nwc::FTOK_LE &&
            relation != nwc::FTOK_APPROX)
            return -1;
        n.relation = *relation;
        ++pos_;
        if (peek() != nwc::FTOK_AVAL)
            return -1;
        n.value = fromOem(tokens_.at(pos_++).value);
        return add(std::move(n));
    }

    const QList<nwc::NdsFilterToken> &tokens_;
    qsizetype pos_ = 0;
    Filter filter_;
};

// readListed() reads these columns by position, so both change together. The left joins keep
// objects that are no alias, with the three t columns null. Taking only the value with the lowest
// position keeps an alias with several values to one row. Callers append their WHERE directly,
// hence the space at the end.
constexpr const char *ListedColumns =
    "SELECT o.id, o.tree_id, o.parent_id, o.rdn_type, o.name, o.base_class, "
    "(SELECT COUNT(*) FROM objects c WHERE c.parent_id = o.id), "
    "t.id, t.parent_id, t.base_class "
    "FROM objects o "
    "LEFT JOIN attributes a ON a.object_id = o.id AND a.name = 'Aliased Object Name' "
    "AND o.base_class = 'Alias' COLLATE NOCASE "
    "LEFT JOIN attribute_values v ON v.attribute_id = a.id AND v.position = "
    "(SELECT MIN(position) FROM attribute_values WHERE attribute_id = a.id) "
    "LEFT JOIN objects t ON t.id = v.ref_id ";

Listed readListed(const db::Statement &s)
{
    Listed l;
    l.entry.key = s.int64(0);
    l.entry.tree = s.int64(1);
    l.entry.parent = s.optionalInt64(2);
    l.entry.type = s.text(3);
    l.entry.name = s.text(4);
    l.entry.baseClass = s.text(5);
    l.subordinateCount = s.integer(6);
    l.aliased = s.optionalInt64(7);
    // The test comes first because column 8 is null in two cases: the target is [Root], or no
    // target was joined.
    if (l.aliased) {
        // The root and the container classes hold objects.
        l.aliasOfContainer = !s.optionalInt64(8) || nds::isContainerClass(s.text(9));
    }
    return l;
}

} // namespace

bool Listed::isAlias() const
{
    return entry.baseClass.compare(AliasClass, Qt::CaseInsensitive) == 0;
}

QList<Listed> subordinates(db::Database &db, Key parent)
{
    QList<Listed> out;
    // The id settles the order of names whose keys are equal.
    auto s = db.query(
        (std::string(ListedColumns) + "WHERE o.parent_id = ? ORDER BY o.name_key, o.id").c_str(),
        parent);
    while (s.step())
        out.append(readListed(s));
    return out;
}

std::optional<Listed> listed(db::Database &db, Key key)
{
    auto s = db.query((std::string(ListedColumns) + "WHERE o.id = ?").c_str(), key);
    if (!s.step())
        return std::nullopt;
    return readListed(s);
}

QStringList objectClasses(const QString &baseClass)
{
    // The first element keeps the caller's spelling; the superclasses take the table's.
    QStringList chain{baseClass};
    QString current = baseClass;
    // The table has no cycles; the bound only keeps a mistake in it from hanging a search.
    for (int i = 0; i < int(std::size(ClassTable)); ++i) {
        auto row = std::find_if(std::begin(ClassTable), std::end(ClassTable), [&](const auto &r) {
            return current.compare(QLatin1String(r.name), Qt::CaseInsensitive) == 0;
        });
        if (row == std::end(ClassTable))
            break;
        current = QLatin1String(row->superclass);
        chain.append(current);
    }
    // Added only when the chain does not end there already, so "Top" itself gives a single
    // element, while "NCP Server" gives NCP Server, Server, Top.
    if (chain.last().compare(u"Top", Qt::CaseInsensitive) != 0)
        chain.append(QStringLiteral("Top"));
    return chain;
}

std::optional<Filter> parseFilter(const QList<nwc::NdsFilterToken> &tokens)
{
    return FilterParser(tokens).parse();
}

bool matches(db::Database &db, const Filter &filter, const Entry &object)
{
    // A filter without nodes matches nothing, and evaluate() would have no node 0 to read.
    if (filter.nodes.isEmpty())
        return false;
    Subject subject(db, object);
    return evaluate(filter, 0, subject);
}

bool wildcardMatches(const QString &pattern, const QString &text)
{
    // Greedy matching with one point to come back to: the last '*' seen.
    qsizetype p = 0, t = 0, star = -1, resume = 0;
    while (t < text.size()) {
        // Tested before the literal comparison, so a '*' in the pattern is a wildcard even where
        // the text holds a '*' too.
        if (p < pattern.size() && pattern.at(p) == u'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() &&
                   pattern.at(p).toCaseFolded() == text.at(t).toCaseFolded()) {
            ++p;
            ++t;
        } else if (star >= 0) {
            // On a mismatch the last '*' takes one more character and matching resumes behind it.
            // With "*ab" on "aab", the first 'a' matches, 'b' fails against the second 'a', and
            // the retry from position 1 succeeds. Earlier stars need no retry, since the last one
            // can absorb whatever they would have.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up: what is left of the pattern may only be stars, which match an empty
    // run.
    while (p < pattern.size() && pattern.at(p) == u'*')
        ++p;
    return p == pattern.size();
}

} // namespace lab::server::directory

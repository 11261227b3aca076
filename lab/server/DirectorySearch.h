#pragma once
// Listing and searching the objects of a tree as the directory answers them: the immediate
// subordinates of an object in the directory's order, the classes each object belongs to, and
// search filters, checked as a whole before anything is searched and then matched object by
// object. Every function that takes a database runs inside a transaction its caller holds; the
// rest are pure. Any thread.
//
// The directory's order: subordinates by name without regard to case (the order of the lab's
// name keys), then by when they were made; a subtree is walked depth first, each object
// before what it holds.

#include "lab/server/Directory.h"

#include <nwclient/Nds.h>
#include <optional>

namespace lab::server::directory {

// One object as a listing shows it.
struct Listed
{
    Entry entry;
    int subordinateCount = 0;
    std::optional<Key> aliased; // the object an alias stands for
    bool aliasOfContainer = false;

    bool isAlias() const;
};

// The immediate subordinates of parent, in the directory's order, in one statement.
QList<Listed> subordinates(db::Database &db, Key parent);
// One object as subordinates() would list it; nullopt when there is none.
std::optional<Listed> listed(db::Database &db, Key key);

// The classes an object of baseClass belongs to: the class itself, then its superclasses up
// to Top. A class the lab's schema does not know is itself and Top.
QStringList objectClasses(const QString &baseClass);

// A filter of a search, as a tree of nodes; nodes.first() is the whole expression.
struct FilterNode
{
    enum class Op { Or, And, Not, Compare, Present };
    Op op = Op::Compare;
    QList<qsizetype> operands;     // nodes of Or, And (two or more) and Not (one)
    std::uint32_t relation = 0;    // nwc::FTOK_EQ, FTOK_GE, FTOK_LE or FTOK_APPROX
    QString attribute;             // Compare and Present
    QString value;                 // Compare
};
struct Filter
{
    QList<FilterNode> nodes;
};

// Parses filter tokens by their grammar:
//   filter := expr END        (nothing after END)
//   expr   := term { OR term }
//   term   := [NOT] factor { AND [NOT] factor }
//   factor := ( expr ) | ANAME relation AVAL | PRESENT ANAME
// nullopt when the sequence is ill-formed (or nests deeper than MaxFilterDepth).
constexpr int MaxFilterDepth = 64;
std::optional<Filter> parseFilter(const QList<nwc::NdsFilterToken> &tokens);

// Whether the object matches. "Object Class" holds objectClasses(), the naming attributes
// (CN, OU, O, C, L, S) the object's own name when it is named by them, the rest what is stored
// (distinguished names as full names, typeful or typeless as the value is written). Strings
// compare without regard to case; APPROX takes '*' for any run of characters; GE and LE
// compare as text without regard to case.
bool matches(db::Database &db, const Filter &filter, const Entry &object);

// '*' stands for any run of characters; the rest compares without regard to case.
bool wildcardMatches(const QString &pattern, const QString &text);

} // namespace lab::server::directory

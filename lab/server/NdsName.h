#pragma once
// NDS names as text: parsing what callers write and writing names back out. Pure functions,
// any thread.
//
// A name is a list of relative names, leaf first ("CN=BOB.OU=SALES.O=ORVEK"), each typed
// ("CN=BOB") or typeless ("BOB"). '\' escapes the next character, so "A\.B" is one name.

#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace lab::server::nds {

struct Rdn
{
    QString type; // upper case: CN, OU, O, C, L, S; empty when written typeless
    QString value;

    bool operator==(const Rdn &) const = default;
};
using Rdns = QList<Rdn>; // leaf first

struct ParsedName
{
    bool root = false;       // the name was "[Root]"
    bool leadingDot = false; // from the root
    int trailingDots = 0;    // containers to go up from the name context
    Rdns rdns;
};

// nullopt when the text is not a well-formed name.
std::optional<ParsedName> parseName(const QString &text);

QString rootName(); // "[Root]"
bool isRootName(const QString &text);

// Joins relative names into a name; typeless drops the types.
QString formatRdns(const Rdns &rdns, bool typeless);

// The leading part of name that lies below context, when name ends with context (values
// compared without regard to case, types only where both sides give one); nullopt when name
// is not strictly below context.
std::optional<Rdns> relativeTo(const Rdns &name, const Rdns &context);

// Classes of containers and the naming types that go with them. A product container of the
// licensing service holds its certificates and is named by CN, like a leaf.
inline constexpr QStringView ProductContainerClass = u"NLS:Product Container";
bool isContainerClass(const QString &baseClass);
QString containerClassOfType(const QString &type); // empty for CN and unknown types
bool isContainerType(const QString &type);
QString typeOfContainerClass(const QString &baseClass); // empty for leaf classes

// Tree names are reported padded with '_' to 32 characters.
constexpr int TreeNameLength = 32;
QString paddedTreeName(const QString &tree);

} // namespace lab::server::nds

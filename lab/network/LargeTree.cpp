/*
 * Builds the tree through the caller's Builder: the main containers, then the bulk users, then a
 * few objects that point to one another. An object is made before another one names it.
 */
#include "lab/network/LargeTree.h"

#include "lab/network/Builder.h"

namespace lab::network {

void buildLargeTree(Builder &b, const QString &tree, int count)
{
    const QString org = QStringLiteral("O=") + tree;
    // Names run from leaf to root: for tree LAB, in("OU=STAFF") gives OU=STAFF.O=LAB.
    auto in = [&](const QString &rest) -> QString { return rest + u'.' + org; };
    b.tree(tree);
    b.defaultNameContext(tree, org);
    b.container(tree, in(QStringLiteral("OU=STAFF")));
    b.container(tree, in(QStringLiteral("OU=ADMIN")));
    b.bulkUsers(tree, in(QStringLiteral("OU=STAFF")), count);

    const QString admin = in(QStringLiteral("CN=ADMIN.OU=ADMIN"));
    b.user(tree, admin);
    b.attribute(tree, admin, QStringLiteral("Full Name"), {QStringLiteral("Administrator")});
    b.group(tree, in(QStringLiteral("CN=OPERATORS.OU=ADMIN")), {admin});
    const QString queue = in(QStringLiteral("CN=PRINT_Q.OU=ADMIN"));
    b.object(tree, queue, QStringLiteral("Queue"));
    const QString printer = in(QStringLiteral("CN=PRINTER1.OU=ADMIN"));
    b.object(tree, printer, QStringLiteral("Printer"));
    b.dnAttribute(tree, printer, QStringLiteral("Queue"), {queue});

    // The alias sits directly under O=<tree>, outside the container it points to.
    const QString staffAlias = in(QStringLiteral("CN=EVERYONE"));
    b.object(tree, staffAlias, QStringLiteral("Alias"));
    b.dnAttribute(tree, staffAlias, QStringLiteral("Aliased Object Name"),
                  {in(QStringLiteral("OU=STAFF"))});
    b.object(tree, in(QStringLiteral("CN=OFFICE")), QStringLiteral("Application"));

    b.container(tree, QStringLiteral("L=TAMPERE.C=FI"));
    // With tree LAB this is O=LAB OY.C=FI, a second organisation beside O=LAB.
    b.container(tree, QStringLiteral("O=%1 OY.C=FI").arg(tree));
}

} // namespace lab::network

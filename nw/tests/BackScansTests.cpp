// The merge of one tree level, as a pure function of the nodes shown and the items read.
#include "nw/BackScans.h"

#include <gtest/gtest.h>

using namespace nw;

namespace {

// Ids count from 1 in the order of the texts, since size() is read before the node is appended.
QList<TTreeNodeInfo> Shown(const QStringList &texts)
{
    QList<TTreeNodeInfo> nodes;
    for (const QString &text : texts) {
        TTreeNodeInfo node;
        node.Id = TTreeNodeId(nodes.size() + 1);
        node.Text = text;
        node.Image = 6;
        nodes.append(node);
    }
    return nodes;
}

// Items carry an invalid QVariant, so that text alone decides a match in these tests.
TTreeItems Read(const QStringList &texts)
{
    TTreeItems items;
    for (const QString &text : texts)
        items.append({text, QVariant()});
    return items;
}

// Counts from 0: prefix D and count 3 give D0, D1, D2.
QStringList Numbered(const QString &prefix, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << prefix + QString::number(i);
    return texts;
}

// Has the shape MergeLevel expects of a comparer; the data and the number are ignored.
bool ExactText(const QString &a, const QString &b, const QVariant &, const QVariant &, int)
{
    return a == b;
}

// Matches Public with PUBLIC, so the node is kept although its text differs; this is how a merge
// comes to a rename.
bool TextIgnoringCase(const QString &a, const QString &b, const QVariant &, const QVariant &, int)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// "+X" adds item X, "=X" keeps a node as X, "~X" renames a node to X; then "-Y" deletes Y.
QStringList Describe(const QList<TTreeNodeInfo> &existing, const TTreeItems &items,
                     const TLevelMerge &merge)
{
    // A step's Item indexes the items read, and its Node the nodes shown; a negative Node means
    // that no node matched and one must be added. Steps follow the order of the items, and
    // deletions come last.
    QStringList steps;
    for (const TMergeStep &step : merge.Steps) {
        const QString &text = items[step.Item].Text;
        if (step.Node < 0)
            steps << QLatin1Char('+') + text;
        else
            steps << (step.Rename ? QLatin1Char('~') : QLatin1Char('=')) + text;
    }
    for (int node : merge.Deletions)
        steps << QLatin1Char('-') + existing[node].Text;
    return steps;
}

struct MergeCase
{
    const char *name;
    QStringList existing;
    QStringList read;
    TItemEqualsNode equals;
    QStringList steps;
};

TEST(LevelMerge, AddsKeepsRenamesAndDeletes)
{
    // For nodes A, B, C and items A, C, the first and third node are matched and B is left over,
    // hence "=A", "=C", "-B". A matched node is used up: items A, A against one node A give one
    // kept and one added.
    const QList<MergeCase> cases = {
        {"an empty level takes every item", {}, {"A", "B"}, ExactText, {"+A", "+B"}},
        {"an unchanged level keeps its nodes", {"A", "B"}, {"A", "B"}, ExactText, {"=A", "=B"}},
        {"a vanished item is deleted", {"A", "B", "C"}, {"A", "C"}, ExactText, {"=A", "=C", "-B"}},
        {"a new name is added and the old one deleted",
         {"A", "Old"},
         {"A", "New"},
         ExactText,
         {"=A", "+New", "-Old"}},
        {"a change of case only is a new node",
         {"Public"},
         {"PUBLIC"},
         ExactText,
         {"+PUBLIC", "-Public"}},
        {"a tree that matches without case renames",
         {"Public"},
         {"PUBLIC"},
         TextIgnoringCase,
         {"~PUBLIC"}},
        {"each node matches one item at most", {"A"}, {"A", "A"}, ExactText, {"=A", "+A"}},
        {"nothing read deletes every node", {"A", "B"}, {}, ExactText, {"-A", "-B"}},
    };
    for (const MergeCase &c : cases) {
        const QList<TTreeNodeInfo> existing = Shown(c.existing);
        const TTreeItems items = Read(c.read);
        EXPECT_EQ(Describe(existing, items, MergeLevel(existing, items, c.equals)), c.steps)
            << c.name;
    }
}

TEST(LevelMerge, RepaintingGoesOffOnlyForChangesOfMoreThanTenNodes)
{
    struct BracketCase
    {
        const char *name;
        QStringList existing;
        QStringList read;
        bool beforeSteps;
        bool beforeDeletions;
    };
    const QStringList ten = Numbered(QStringLiteral("D"), 10);
    const QStringList eleven = Numbered(QStringLiteral("D"), 11);
    // The first flag follows the difference between the two counts, the second the number of nodes
    // to delete; both need more than ten. Eleven against none is a difference of 11 and sets the
    // first. Eleven renamed is a difference of 0 but 11 deletions, so the second alone is set.
    const QList<BracketCase> cases = {
        {"ten new nodes", {}, ten, false, false},
        {"eleven new nodes", {}, eleven, true, false},
        {"ten nodes gone", ten, {}, false, false},
        {"eleven nodes gone", eleven, {}, true, true},
        // The count stays, yet eleven nodes are left unmatched.
        {"eleven nodes renamed", eleven, Numbered(QStringLiteral("E"), 11), false, true},
    };
    for (const BracketCase &c : cases) {
        const TLevelMerge merge = MergeLevel(Shown(c.existing), Read(c.read), ExactText);
        EXPECT_EQ(merge.BracketBeforeSteps, c.beforeSteps) << c.name;
        EXPECT_EQ(merge.BracketBeforeDeletions, c.beforeDeletions) << c.name;
    }
}

} // namespace

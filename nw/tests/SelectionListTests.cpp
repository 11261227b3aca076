// The object browser's selection across containers and its exclusion list, without a display:
// keys and names unique without regard to case, the order objects are handed out in, emptying
// one container, and the normal form names are excluded by.
#include "nw/DSSelectionList.h"

#include <gtest/gtest.h>
#include <ostream>

namespace nw {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TSelectedObject; a failed comparison then shows the fields in readable form.
void PrintTo(const TSelectedObject &o, std::ostream *out)
{
    *out << '{' << o.Name.toStdString() << ", '" << o.Container.toStdString() << "', " << o.Kind
         << '}';
}
} // namespace nw

using namespace nw;

namespace {

// Five additions give four objects, since AHOLM repeats aholm in the same container. The empty key
// sorts first, then .HQ before .SALES, and within .HQ aholm comes before Staff.
TEST(SelectionListTest, ObjectsComeOutByContainerKeyThenNameEachOnce)
{
    TSelectionList list;
    list.AddObj("TSAARI", ".SALES.ORVEK", 5);
    list.AddObj("aholm", ".HQ.ORVEK", 5);
    list.AddObj("[Supervisor]", "", 5);
    list.AddObj("Staff", ".hq.orvek", 4); // the same container in other letters
    list.AddObj("AHOLM", ".HQ.ORVEK", 3); // already there: the first spelling and kind stay
    EXPECT_EQ(list.ObjectsCount(), 4);
    EXPECT_EQ(list.GetAllObjects(), (QList<TSelectedObject>{{"[Supervisor]", "", 5},
                                                            {"aholm", ".HQ.ORVEK", 5},
                                                            {"Staff", ".HQ.ORVEK", 4},
                                                            {"TSAARI", ".SALES.ORVEK", 5}}));
    // Name and container are simply joined; the key's leading dot serves as the separator.
    EXPECT_EQ(list.GetAllObjects()[1].FullName(), "aholm.HQ.ORVEK");
    EXPECT_TRUE(list.Contains(".hq.ORVEK", "Aholm"));

    list.ClrContainer(".HQ.ORVEK");
    EXPECT_TRUE(list.HasContainer(".HQ.ORVEK")) << "an emptied container stays known";
    EXPECT_FALSE(list.HasContainer(".LAB.ORVEK"));
    // Emptying .HQ.ORVEK removed aholm and Staff, which leaves [Supervisor] and TSAARI.
    EXPECT_EQ(list.ObjectsCount(), 2);
    list.AddObj("Hq", "", 3);
    list.AddObj("Orvek", "", 2);
    // Removes by kind within one container: Hq (3) and Orvek (2) go, [Supervisor] (5) stays, and
    // kind 24, which no object has, does no harm.
    list.RemoveKinds("", {2, 3, 24});
    EXPECT_EQ(list.ContainerObjects(""), QList<QByteArray>{"[Supervisor]"});
    list.Clear();
    EXPECT_EQ(list.ObjectsCount(), 0);
    EXPECT_TRUE(list.GetAllObjects().isEmpty());
}

TEST(SelectionListTest, KeysAndFullNamesAreTakenApart)
{
    struct Case
    {
        QByteArray in;
        QByteArray name;
        QByteArray container;
    };
    // The split falls at the first dot that is neither the leading one nor escaped by a backslash.
    // The container keeps that dot, so it can serve as a key as it stands; without such a dot the
    // container is empty.
    const Case names[] = {
        {"JOE.SALES.ORVEK", "JOE", ".SALES.ORVEK"},
        {".Bob.Sales.Acme", "Bob", ".Sales.Acme"}, // a name from the root, as the tree gives it
        {"[Public]", "[Public]", ""},
        {"SUPERVISOR", "SUPERVISOR", ""},
        {"A\\.B.ORVEK", "A\\.B", ".ORVEK"},
        {"CN=JOE.OU=SALES", "CN=JOE", ".OU=SALES"},
    };
    for (const Case &c : names) {
        const TSelectedObject split = SplitObjectName(c.in, 5);
        EXPECT_EQ(split, (TSelectedObject{c.name, c.container, 5})) << c.in.constData();
    }
    // All spellings of the root, and "*", become the empty key. Other contexts gain a leading dot
    // if they lack one and keep their letters' case.
    const std::pair<QByteArray, QByteArray> keys[] = {{"", ""},
                                                      {"*", ""},
                                                      {"[Root]", ""},
                                                      {".[ROOT]", ""},
                                                      {".Hq.Orvek", ".Hq.Orvek"},
                                                      {"Hq.Orvek", ".Hq.Orvek"}};
    for (const auto &[context, key] : keys)
        EXPECT_EQ(ContainerKey(context), key) << context.constData();
}

TEST(SelectionListTest, ExclusionsMatchTheirNormalFormWithoutRegardToCase)
{
    // Blanks around the name and a leading dot are dropped, then the first letter becomes a
    // capital and the rest small: ".ADMIN.ORVEK" gives "Admin.orvek". In a bracketed name the
    // capital is the letter after the bracket.
    const std::pair<QString, QString> normal[] = {{"[PUBLIC]", "[Public]"},
                                                  {".[root]", "[Root]"},
                                                  {".ADMIN.ORVEK", "Admin.orvek"},
                                                  {"supervisor", "Supervisor"},
                                                  {" guest ", "Guest"}};
    for (const auto &[in, out] : normal)
        EXPECT_EQ(TExcludeList::Normal(in), out) << in.toStdString();

    TExcludeList exclude;
    EXPECT_FALSE(exclude.Excludes("[Public]")) << "an empty list excludes nothing";
    // Five entries leave three names: both spellings of [Public] become one, and the empty string
    // is dropped. Names() returns them sorted, not in the order given.
    exclude.Set({"[ROOT]", ".admin.ORVEK", "[public]", "[Public]", ""});
    EXPECT_EQ(exclude.Names(), QStringList({"[Public]", "[Root]", "Admin.orvek"}));
    // Names are compared whole, after the same normalising, so an excluded Admin.orvek covers
    // neither the shorter "Admin" nor the longer "Admin.Orvek.X".
    const std::pair<QByteArray, bool> asked[] = {{"[Public]", true},      {"[root]", true},
                                                 {"ADMIN.ORVEK", true},   {".Admin.Orvek", true},
                                                 {"Admin", false},        {"[Supervisor]", false},
                                                 {"Admin.Orvek.X", false}};
    for (const auto &[name, excluded] : asked)
        EXPECT_EQ(exclude.Excludes(name), excluded) << name.constData();
}

} // namespace

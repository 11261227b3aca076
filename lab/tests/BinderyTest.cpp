// Bindery lookups on a bindery server and through an NDS server's bindery context, and scans
// of a bindery with the file servers and trees that the server hears advertised.
#include "LabTestUtil.h"

#include <QtCore/QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace nwc::cc;
using labtest::oem;
using testsupport::LabWorld;

namespace {

// Three servers that answer bindery calls from different sources: FS1 from the NDS objects in its
// context OU=SALES, FS2 with no context to answer from, and OLD from objects of its own. Some
// names are created in mixed or small letters, so the capitals the tests expect must come from the
// server.
struct Binderies : LabWorld
{
    Binderies()
    {
        tree("ORVEK", "O=ORVEK");
        user("ORVEK", "CN=Bob.OU=SALES.O=ORVEK");
        user("ORVEK", "CN=Müller.OU=SALES.O=ORVEK");
        group("ORVEK", "CN=CREW.OU=SALES.O=ORVEK");
        // A printer inside the context: neither a user nor a group, so FS1 must not show it even
        // to a lookup of any type.
        object("ORVEK", "CN=LASER.OU=SALES.O=ORVEK", "Printer");
        // DEEP sits one container below the context and ADMIN one above it. Both must stay hidden,
        // which shows that the context covers its direct children and not the tree around it.
        user("ORVEK", "CN=DEEP.OU=EAST.OU=SALES.O=ORVEK");
        user("ORVEK", "CN=ADMIN.O=ORVEK");
        server("FS1", 5, 0, "ORVEK", "OU=SALES.O=ORVEK");
        server("FS2", 4, 11, "ORVEK"); // no bindery context
        server("OLD", 3, 12);
        binderyObject("OLD", "joe", nwc::ObjectTypeUser);
        binderyObject("OLD", "PRINTERS", nwc::ObjectTypeGroup);
        binderyObject("OLD", "jörg", nwc::ObjectTypeUser);
        binderyObject("OLD", "straße", nwc::ObjectTypeUser);
    }
    nwc::Bindery &bindery() { return client().bindery(); }
};

// One lookup and its outcome. The type asked for may be the wildcard; shownType is the object's
// real type as the way back by id reports it. In a row with a null shownAs it is not looked at.
struct Lookup
{
    const char *server;
    const char *name;
    std::uint16_t type;
    const char *shownAs; // nullptr: not found
    std::uint16_t shownType;
};

// gtest finds this by argument-dependent lookup and uses it to show a parameter; without it the
// struct would be printed as raw bytes, pointers included.
void PrintTo(const Lookup &c, std::ostream *os)
{
    labtest::printPlain(os, {c.server, c.name, "type" + std::to_string(c.type)});
}

class LabBinderyLookup : public ::testing::TestWithParam<Lookup>
{
};

// Goes from name to id and from that id back to name and type, so a wrong id shows up even though
// the id's value is never compared. A row that expects nothing ends after the first call.
TEST_P(LabBinderyLookup, FindsByNameAndBackById)
{
    const Lookup &c = GetParam();
    Binderies w;
    const nwc::ConnHandle h = w.handle(w.attach(c.server));
    nwc::ObjectId id = 0;
    const nwc::Completion rc = w.bindery().getObjectId(h, oem(c.name), c.type, id);
    if (!c.shownAs) {
        EXPECT_EQ(rc, NoSuchObject) << c.server << " " << c.name;
        return;
    }
    // Must stop here on failure: id would not be one the server gave for this name, and the lookup
    // back would mean nothing.
    ASSERT_EQ(rc, Success) << c.server << " " << c.name;
    nwc::OemString name;
    std::uint16_t type = 0;
    ASSERT_EQ(w.bindery().getObjectName(h, id, name, type), Success);
    EXPECT_EQ(name, oem(c.shownAs));
    EXPECT_EQ(type, c.shownType);
}

// The wildcard type of lookups and scans. It is a filter, not an answer: CREW asked for with it
// comes back as a group.
constexpr std::uint16_t Any = 0xFFFF;

INSTANTIATE_TEST_SUITE_P(
    Lab, LabBinderyLookup,
    ::testing::Values(
        // A bindery server's own objects, including those every bindery has.
        Lookup{"OLD", "SUPERVISOR", nwc::ObjectTypeUser, "SUPERVISOR", nwc::ObjectTypeUser},
        Lookup{"OLD", "guest", nwc::ObjectTypeUser, "GUEST", nwc::ObjectTypeUser},
        Lookup{"OLD", "EVERYONE", nwc::ObjectTypeGroup, "EVERYONE", nwc::ObjectTypeGroup},
        Lookup{"OLD", "OLD", nwc::ObjectTypeFileServer, "OLD", nwc::ObjectTypeFileServer},
        Lookup{"OLD", "JOE", nwc::ObjectTypeUser, "JOE", nwc::ObjectTypeUser},
        Lookup{"OLD", "PRINTERS", Any, "PRINTERS", nwc::ObjectTypeGroup},
        Lookup{"OLD", "JOE", nwc::ObjectTypeGroup, nullptr, 0},
        Lookup{"OLD", "NOBODY", nwc::ObjectTypeUser, nullptr, 0},
        // Case is ignored in every letter of the code page, not only in A-Z; accents are not.
        Lookup{"OLD", "JÖRG", nwc::ObjectTypeUser, "JÖRG", nwc::ObjectTypeUser},
        Lookup{"OLD", "jörg", nwc::ObjectTypeUser, "JÖRG", nwc::ObjectTypeUser},
        Lookup{"OLD", "jÖrg", nwc::ObjectTypeUser, "JÖRG", nwc::ObjectTypeUser},
        Lookup{"OLD", "JORG", nwc::ObjectTypeUser, nullptr, 0},
        // A letter without a capital stays one letter.
        Lookup{"OLD", "STRAßE", nwc::ObjectTypeUser, "STRAßE", nwc::ObjectTypeUser},
        Lookup{"OLD", "STRASSE", nwc::ObjectTypeUser, nullptr, 0},
        // An NDS server shows the users and groups directly in its bindery context.
        Lookup{"FS1", "BOB", nwc::ObjectTypeUser, "BOB", nwc::ObjectTypeUser},
        Lookup{"FS1", "crew", nwc::ObjectTypeGroup, "CREW", nwc::ObjectTypeGroup},
        Lookup{"FS1", "CREW", Any, "CREW", nwc::ObjectTypeGroup},
        Lookup{"FS1", "BOB", nwc::ObjectTypeGroup, nullptr, 0},
        Lookup{"FS1", "MÜLLER", nwc::ObjectTypeUser, "MÜLLER", nwc::ObjectTypeUser},
        Lookup{"FS1", "müller", Any, "MÜLLER", nwc::ObjectTypeUser},
        Lookup{"FS1", "LASER", Any, nullptr, 0},
        Lookup{"FS1", "DEEP", nwc::ObjectTypeUser, nullptr, 0},
        Lookup{"FS1", "ADMIN", nwc::ObjectTypeUser, nullptr, 0},
        Lookup{"FS2", "BOB", nwc::ObjectTypeUser, nullptr, 0}));

// The user was created as CN=Bob and is asked for here as CN=BOB, so both ways to the id have to
// ignore case. The id is taken for FS1 by name, as ids belong to a server.
TEST(LabBindery, ContextIdsAreTheNdsIdsOfTheServer)
{
    Binderies w;
    const nwc::ConnHandle h = w.handle(w.attach("FS1"));
    nwc::ObjectId id = 0;
    ASSERT_EQ(w.bindery().getObjectId(h, "BOB", nwc::ObjectTypeUser, id), Success);
    EXPECT_EQ(id, w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK"));
}

// SUPERVISOR exists on both bindery servers, which makes it the same name with two ids. The
// foreign id is tried on a bindery server and on an NDS server, then an NDS id on a bindery
// server.
TEST(LabBindery, IdsOfOneServerMeanNothingOnAnother)
{
    Binderies w;
    w.server("OLD2", 3, 11);
    const nwc::ConnHandle old = w.handle(w.attach("OLD"));
    const nwc::ConnHandle old2 = w.handle(w.attach("OLD2"));
    const nwc::ConnHandle fs1 = w.handle(w.attach("FS1"));
    nwc::ObjectId one = 0;
    nwc::ObjectId two = 0;
    ASSERT_EQ(w.bindery().getObjectId(old, "SUPERVISOR", nwc::ObjectTypeUser, one), Success);
    ASSERT_EQ(w.bindery().getObjectId(old2, "SUPERVISOR", nwc::ObjectTypeUser, two), Success);
    EXPECT_NE(one, two);
    nwc::OemString name;
    std::uint16_t type = 0;
    EXPECT_EQ(w.bindery().getObjectName(old2, one, name, type), NoSuchObject);
    EXPECT_EQ(w.bindery().getObjectName(fs1, one, name, type), NoSuchObject);
    EXPECT_EQ(w.bindery().getObjectName(old, w.idOn("FS1", "CN=BOB.OU=SALES.O=ORVEK"), name, type),
              NoSuchObject);
}

// This world has opened no handle at all, so 4711 cannot be a live one. The answer has to be about
// the connection, not about a missing object.
TEST(LabBindery, RefusesUnknownHandles)
{
    Binderies w;
    nwc::ObjectId id = 0;
    nwc::OemString name;
    std::uint16_t type = 0;
    EXPECT_EQ(w.bindery().getObjectId(4711, "SUPERVISOR", nwc::ObjectTypeUser, id),
              InvalidConnection);
    EXPECT_EQ(w.bindery().getObjectName(4711, 1, name, type), InvalidConnection);
}

// What a scan returned: names and ids run in parallel, entry i of both being the same object. end
// is the code that stopped the scan, or Success if it ran into the limit of scanAll.
struct Scanned
{
    QStringList names;
    QList<nwc::ObjectId> ids;
    nwc::Completion end = 0;
};

// A whole scan, as the library makes it: from 0xFFFFFFFF on until the server says no more.
Scanned scanAll(Binderies &w, nwc::ConnHandle h, const QByteArray &pattern, std::uint16_t type)
{
    Scanned s;
    // Both input and output: the call reads the id to go on after and leaves the id of the object
    // it found, so the loop passes it back untouched.
    nwc::ObjectId last = 0xFFFFFFFF;
    // The limit keeps a scan that never ends from hanging the test; end then stays Success, which
    // a check for NoSuchObject catches.
    for (int i = 0; i < 1000; ++i) {
        nwc::OemString name;
        std::uint16_t found = 0;
        s.end = w.bindery().scanObject(h, pattern, type, last, name, found);
        if (s.end != Success)
            break;
        EXPECT_TRUE(type == Any || found == type) << name.toStdString();
        s.names.append(lab::server::fromOem(name));
        s.ids.append(last);
    }
    return s;
}

// What the workstation makes of an advertised tree name.
QString treeOf(const QString &advertised)
{
    // Cuts at the last underscore, then drops the padding before it: "MY_TREE___x" becomes
    // "MY_TREE__" and then "MY_TREE", its inner underscore kept. Without any underscore, left(-1)
    // returns the whole name.
    QString name = advertised.left(advertised.lastIndexOf(u'_'));
    while (name.size() > 1 && name.endsWith(u'_'))
        name.chop(1);
    return name;
}

TEST(LabBinderyScan, ShowsTheFileServersThatAreUpAndTheAdvertisedTrees)
{
    Binderies w;
    // With 32 letters, the name must come through treeOf whole, with nothing cut from its end.
    const QString longTree(32, u'T');
    w.tree("MY_TREE").tree(longTree).tree("QUIET");
    w.server("MINE", 5, 0, "MY_TREE").server("LONGFS", 5, 0, longTree);
    // QUIET's one server is down, so neither GONE nor the tree may appear below.
    w.server("GONE", 4, 11, "QUIET").serverUp("GONE", false);
    for (const char *server : {"FS1", "OLD"}) {
        const nwc::ConnHandle h = w.handle(w.attach(server));
        Scanned servers = scanAll(w, h, "*", nwc::ObjectTypeFileServer);
        EXPECT_EQ(servers.end, NoSuchObject);
        // Scans come in the order of ids, so the names are sorted before comparing. A list rather
        // than a set also catches a server reported twice.
        servers.names.sort();
        EXPECT_EQ(servers.names, (QStringList{QStringLiteral("FS1"), QStringLiteral("FS2"),
                                              QStringLiteral("LONGFS"), QStringLiteral("MINE"),
                                              QStringLiteral("OLD")}))
            << server;

        const Scanned trees = scanAll(w, h, "*", nwc::ObjectTypeTreeName);
        QStringList names;
        for (const QString &advertised : trees.names) {
            EXPECT_GE(advertised.size(), 33) << advertised.toStdString();
            EXPECT_LE(advertised.size(), 47) << advertised.toStdString();
            names.append(treeOf(advertised));
        }
        names.sort();
        // ORVEK is expected once although two of its servers, FS1 and FS2, are up.
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("MY_TREE"), QStringLiteral("ORVEK"), longTree}))
            << server;
    }
}

TEST(LabBinderyScan, GoesThroughTheServersOwnObjectsOnceInTheOrderOfTheirIds)
{
    Binderies w;
    const nwc::ConnHandle old = w.handle(w.attach("OLD"));
    const Scanned users = scanAll(w, old, "*", nwc::ObjectTypeUser);
    EXPECT_EQ(
        QSet<QString>(users.names.begin(), users.names.end()),
        (QSet<QString>{QStringLiteral("SUPERVISOR"), QStringLiteral("GUEST"), QStringLiteral("JOE"),
                       QString::fromUtf8("JÖRG"), QString::fromUtf8("STRAßE")}));
    // The small j has to match the capital names, and the order is part of the check: JOE before
    // JÖRG.
    EXPECT_EQ(scanAll(w, old, oem("j*"), nwc::ObjectTypeUser).names,
              (QStringList{QStringLiteral("JOE"), QString::fromUtf8("JÖRG")}));
    const Scanned everything = scanAll(w, old, "*", Any);
    // Sorted and without duplicates means strictly rising ids, which is what lets the last id
    // alone mark the place in a scan.
    EXPECT_TRUE(std::is_sorted(everything.ids.begin(), everything.ids.end()));
    EXPECT_EQ(QSet<nwc::ObjectId>(everything.ids.begin(), everything.ids.end()).size(),
              everything.ids.size());
    // OLD has itself as an object and is also a file server that is up; the two must not give two
    // entries.
    EXPECT_EQ(everything.names.count(QStringLiteral("OLD")), 1);
    // An id the scan returned is the object's own.
    nwc::OemString name;
    std::uint16_t type = 0;
    // value(2) gives 0 instead of asserting if the scan returned fewer than three users.
    ASSERT_EQ(w.bindery().getObjectName(old, users.ids.value(2), name, type), Success);
    EXPECT_EQ(lab::server::fromOem(name), users.names.value(2));

    const nwc::ConnHandle fs1 = w.handle(w.attach("FS1"));
    EXPECT_EQ(scanAll(w, fs1, "*", nwc::ObjectTypeUser).names,
              (QStringList{QStringLiteral("BOB"), QString::fromUtf8("MÜLLER")}));
    EXPECT_EQ(scanAll(w, fs1, "*", nwc::ObjectTypeGroup).names,
              QStringList{QStringLiteral("CREW")});
    EXPECT_TRUE(scanAll(w, w.handle(w.attach("FS2")), "*", nwc::ObjectTypeUser).names.isEmpty());
}

TEST(LabBinderyScan, GoesOnAfterAnObjectThatWentAndRefusesUnknownHandles)
{
    Binderies w;
    const nwc::ConnHandle old = w.handle(w.attach("OLD"));
    const Scanned before = scanAll(w, old, "*", nwc::ObjectTypeUser);
    ASSERT_GE(before.ids.size(), 3);
    // Another program takes the object the scan stands on away.
    w.lab().store().write([&](lab::db::Database &db) {
        // Removed straight in the store, so the client is not told and still holds the id.
        db.query("DELETE FROM bindery_objects WHERE name = 'JOE'").run();
    });
    const qsizetype joe = before.names.indexOf(QStringLiteral("JOE"));
    ASSERT_GE(joe, 0);
    // The scan resumes from the id of an object that is gone: the server has to look for the next
    // higher id, not for the object itself.
    nwc::ObjectId last = before.ids.at(joe);
    nwc::OemString name;
    std::uint16_t type = 0;
    const nwc::Completion rc =
        w.bindery().scanObject(old, "*", nwc::ObjectTypeUser, last, name, type);
    // Where JOE stands among the users is not assumed: the next one must follow or, had JOE been
    // last, the scan must end.
    if (joe + 1 < before.names.size()) {
        EXPECT_EQ(rc, Success);
        EXPECT_EQ(lab::server::fromOem(name), before.names.at(joe + 1));
    } else {
        EXPECT_EQ(rc, NoSuchObject);
    }
    nwc::ObjectId start = 0xFFFFFFFF;
    EXPECT_EQ(w.bindery().scanObject(4711, "*", Any, start, name, type), InvalidConnection);
}

} // namespace

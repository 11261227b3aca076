/*
 * Tests the layer rules twice: on small trees made in memory, where the expected answer is known,
 * and on the real tree, which must show no problem. In the first test smallTree puts one include
 * into an otherwise empty tree, so that whatever check reports comes from that case. The second
 * reads the sources, manifest and header table from places the build passes in as macros.
 */
#include "tests/layering/Layering.h"

#include <gtest/gtest.h>

namespace {

using layering::Tree;

// The tree's rules on a small tree: one including file each, the files it may name beside it.
struct Case
{
    const char *file;
    // With its brackets or quotes, since these decide whether the name is looked up beside the
    // including file first.
    const char *include;
    const char *problem; // a piece of the one problem reported, or nullptr when allowed
};

Tree smallTree(const Case &c)
{
    Tree tree;
    // The files a case may include. They have to be listed: an include that resolves to nothing is
    // taken for an outside header, and a forbidden one would go unreported.
    for (const char *path : {"lab/Lab.h", "lab/server/Servers.h", "lab/agents/Runtime.h",
                             "lab/client/LabClient.h", "nw/UConn.h", "nw/widgets/Box.h",
                             "console/main.h", "testsupport/LabWorld.h", "platform/CodePage.h"})
        tree.files.insert(QString::fromLatin1(path), {});
    tree.files.insert(QString::fromLatin1(c.file),
                      "// what it is\n#include " + QByteArray(c.include) + "\n");
    // Both targets lie in layer "nw/", so an include from one to the other passes the arrows and
    // can fail only by the rule on core and widgets targets.
    tree.targets = {{QStringLiteral("nw"),
                     QStringLiteral("core"),
                     {QStringLiteral("nw/UConn.cpp"), QStringLiteral("nw/UConn.h")}},
                    {QStringLiteral("nw_widgets"),
                     QStringLiteral("widgets"),
                     {QStringLiteral("nw/widgets/Box.cpp"), QStringLiteral("nw/widgets/Box.h")}}};
    tree.guiHeaders = {{QStringLiteral("QWidget"), QStringLiteral("QtWidgets")},
                       {QStringLiteral("QtWidgets"), QStringLiteral("QtWidgets")},
                       {QStringLiteral("QColor"), QStringLiteral("QtGui")},
                       {QStringLiteral("QtGui"), QStringLiteral("QtGui")}};
    return tree;
}

// The allowed cases matter as much as the forbidden ones: they show that file arrows, the tests
// pattern, relative names and a widgets target's own Qt headers are let through.
TEST(Layering, ForbiddenArrowsAreNamedWithFileAndLine)
{
    const Case cases[] = {
        {"nw/UConn.cpp", "\"lab/Lab.h\"",
         "nw/UConn.cpp:2: #include \"lab/Lab.h\": no arrow nw/ -> lab/"},
        {"nw/UConn.cpp", "\"console/main.h\"", "no arrow nw/ -> console/"},
        {"nw/UConn.cpp", "<platform/CodePage.h>", nullptr},
        {"nwclient/Client.h", "<nw/UConn.h>", "no arrow nwclient/ -> nw/"},
        {"platform/Help.cpp", "\"nw/UConn.h\"", "no arrow platform/ -> nw/"},
        {"filemgr/DiskMan.cpp", "\"console/main.h\"", "no arrow filemgr/ -> console/"},
        {"console/Options.cpp", "\"lab/Lab.h\"", "no arrow console/ -> lab/"},
        {"console/KordMain.cpp", "\"lab/client/LabClient.h\"", nullptr},
        {"console/tests/MainTests.cpp", "\"testsupport/LabWorld.h\"", nullptr},
        {"nw/widgets/tests/BoxTests.cpp", "\"nw/widgets/Box.h\"", nullptr},
        {"nw/tests/UConnTests.cpp", "\"console/main.h\"", "no arrow nw/ -> console/"},
        {"testsupport/LabWorld.cpp", "\"nw/UConn.h\"", "no arrow testsupport/ -> nw/"},
        {"lab/db/Store.cpp", "\"../server/Servers.h\"", "no arrow lab/db/ -> lab/server/"},
        {"lab/server/Servers.cpp", "\"lab/agents/Runtime.h\"",
         "no arrow lab/server/ -> lab/agents/"},
        {"lab/agents/Cs3.cpp", "\"lab/client/LabClient.h\"", "no arrow lab/agents/ -> lab/client/"},
        {"lab/agents/Cs3.cpp", "\"../server/Servers.h\"", nullptr},
        {"lab/client/State.cpp", "\"lab/agents/Runtime.h\"", nullptr},
        {"lab/network/Builder.cpp", "\"lab/client/LabClient.h\"", nullptr},
        {"lab/widgets/Login.cpp", "\"lab/client/LabClient.h\"", nullptr},
        {"lab/client/State.cpp", "\"nw/UConn.h\"", "no arrow lab/client/ -> nw/"},
        {"nw/UConn.cpp", "<QtGui/QColor>", "core target nw -> QtGui"},
        {"nw/UConn.h", "<QWidget>",
         "nw/UConn.h:2: #include <QWidget>: core target nw -> QtWidgets"},
        {"nw/UConn.cpp", "\"nw/widgets/Box.h\"", "core target nw -> widgets target nw_widgets"},
        {"nw/widgets/Box.cpp", "<QtWidgets/QWidget>", nullptr},
        {"nw/UConn.cpp", "<QtCore/QObject>", nullptr},
        {"gadgets/Tool.cpp", "\"nw/UConn.h\"", "gadgets/Tool.cpp: lies in no layer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.include);
        const QStringList problems = layering::check(layering::treeRules(), smallTree(c));
        if (!c.problem) {
            EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
            continue;
        }
        // ASSERT leaves the test at the first wrong count, as front() below needs an entry; the
        // trace tells which case it was.
        ASSERT_EQ(problems.size(), 1) << problems.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(problems.front().contains(QLatin1String(c.problem)))
            << problems.front().toStdString();
    }
}

// readTree throws on a tree or manifest it cannot read whole, which fails the test too, so an
// empty list of problems means that the sources were really looked at.
TEST(Layering, TheTreeKeepsItsLayers)
{
    const Tree tree =
        layering::readTree(QStringLiteral(NW_SOURCE_TREE), QStringLiteral(NW_LAYERING_MANIFEST),
                           QStringLiteral(NW_GUI_HEADERS));
    const QStringList problems = layering::check(layering::treeRules(), tree);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

} // namespace

// Where the tools page finds its tools: descriptors before the registry, the registry before the
// plug-in folder; registered tools without their library, or that cannot be read, neither listed
// nor counted; descriptors read to their end, to a missing line, or to a failed read; plug-in
// metadata read without loading.
#include "console/ToolPages.h"
#include "console/tests/ToolWorld.h"

#include <QtCore/QBuffer>
#include <gtest/gtest.h>

namespace {

using namespace console;
using namespace console::testing;

class ToolDiscovery : public ::testing::Test
{
protected:
    TIsolatedStore store;
    TProgramFolder program;
};

TEST_F(ToolDiscovery, ADescriptorHidesTheRegisteredTools)
{
    program.Write(QStringLiteral("lib/Ribo.tpx"), "library");
    RegisterTool(QStringLiteral("Ribo"), program.File(QStringLiteral("lib")),
                 QStringLiteral("Scheduler"), FakeClassId);
    program.Write(QStringLiteral("fake.tpd"),
                  Descriptor(QStringLiteral("Fake tool"), FakeClassId, QStringLiteral("fake.tpx")));

    EXPECT_TRUE(ToolPagesAvailable());
    const std::vector<TToolEntry> tools = FindTools();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Caption, QStringLiteral("Fake tool"));
    EXPECT_EQ(tools[0].SubItems,
              (QStringList{FakeClassId, program.File(QStringLiteral("fake.tpx"))}));
}

TEST_F(ToolDiscovery, RegisteredToolsCountOnlyWithTheirLibraryAndWhenReadable)
{
    // A key without its library, one whose folder is no text: nothing to list or count.
    RegisterTool(QStringLiteral("Mula"), program.File(QStringLiteral("nowhere")),
                 QStringLiteral("Blocker"), FakeClassId);
    platform::RegKey odd(platform::Hive::LocalMachine, ToolsRegistryKey + "\\Fesko",
                         platform::RegKey::Create);
    odd.writeInteger(QStringLiteral("Path"), 5);
    program.Write(QStringLiteral("Fesko.tpx"), "library");
    EXPECT_FALSE(ToolPagesAvailable());
    EXPECT_TRUE(FindTools().empty());

    // The folder without its separator and the library and icon in another case still count.
    program.Write(QStringLiteral("lib/RIBO.TPX"), "library");
    program.Write(QStringLiteral("lib/ribo.ico"), "icon");
    RegisterTool(QStringLiteral("Ribo"), program.File(QStringLiteral("lib")),
                 QStringLiteral("Scheduler"),
                 QStringLiteral("0BB3869A-32A8-11D2-8338-00A024D5AE34"));
    EXPECT_TRUE(ToolPagesAvailable());
    const std::vector<TToolEntry> tools = FindTools();
    ASSERT_EQ(tools.size(), 1u);
    EXPECT_EQ(tools[0].Caption, QStringLiteral("Scheduler"));
    EXPECT_EQ(tools[0].SubItems,
              (QStringList{QStringLiteral("0BB3869A-32A8-11D2-8338-00A024D5AE34"),
                           program.File(QStringLiteral("lib/RIBO.TPX"))}));
    EXPECT_EQ(tools[0].IconPath, program.File(QStringLiteral("lib/ribo.ico")));
}

TEST_F(ToolDiscovery, ThePluginFolderIsDescribedByItsLibrariesMetadata)
{
    EXPECT_FALSE(ToolPagesAvailable());
    program.Link("faketool", QStringLiteral("tools/fake.tpx"));
    program.Write(QStringLiteral("tools/fake.ico"), "icon");
    program.Link("plainlibrary", QStringLiteral("tools/plain.tpx"));
    program.Write(QStringLiteral("tools/readme.txt"), "not a library");

    EXPECT_TRUE(ToolPagesAvailable());
    const std::vector<TToolEntry> tools = FindTools();
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].Caption, QStringLiteral("Fake tool"));
    EXPECT_EQ(tools[0].SubItems,
              (QStringList{FakeClassId, program.File(QStringLiteral("tools/fake.tpx"))}));
    EXPECT_EQ(tools[0].IconPath, program.File(QStringLiteral("tools/fake.ico")));
    // A library without metadata is listed by its name, to be reported when it is opened.
    EXPECT_EQ(tools[1].Caption, QStringLiteral("plain"));
    EXPECT_EQ(tools[1].ClassIdText(), QString());
    EXPECT_TRUE(tools[1].IconPath.isEmpty());

    const TPluginMetaData other = ReadPluginMetaData(Fixture("otherversiontool"));
    EXPECT_TRUE(other.IsPlugin);
    EXPECT_EQ(other.Iid, QStringLiteral("org.orvek.nodewarden.ToolPageFactory/2"));
    EXPECT_FALSE(ReadPluginMetaData(Fixture("plainlibrary")).IsPlugin);
}

TEST_F(ToolDiscovery, DescriptorsReadToTheirEndOrToTheFirstFailure)
{
    const QString folder = program.Path();
    const struct
    {
        const char *Content;
        QStringList SubItems;
    } cases[] = {
        {"Tool\r\n{1}\r\nlib\\tool.tpx\r\n", {"{1}", folder + "/lib/tool.tpx"}},
        {"Tool\n{1}\n/opt/tools/tool.tpx", {"{1}", "/opt/tools/tool.tpx"}},
        // Lines missing at the end read as empty: the library is the program folder itself.
        {"Tool\r\n{1}\r\n", {"{1}", folder}},
        {"Tool", {"", folder}},
    };
    for (const auto &c : cases) {
        QBuffer file;
        file.setData(c.Content);
        file.open(QIODevice::ReadOnly);
        const auto tool = ReadToolDescriptor(file, program.File(QStringLiteral("t.tpd")));
        ASSERT_TRUE(tool) << c.Content;
        EXPECT_EQ(tool->Caption, QStringLiteral("Tool")) << c.Content;
        EXPECT_EQ(tool->SubItems, c.SubItems) << c.Content;
    }

    // A read that fails after the caption leaves a tool without sub-items, one that fails at
    // once no tool.
    TFailingDevice afterCaption("Broken\r\n");
    const auto broken = ReadToolDescriptor(afterCaption, program.File(QStringLiteral("b.tpd")));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->Caption, QStringLiteral("Broken"));
    EXPECT_TRUE(broken->SubItems.isEmpty());
    EXPECT_FALSE(broken->Openable());
    TFailingDevice atOnce("");
    EXPECT_FALSE(ReadToolDescriptor(atOnce, program.File(QStringLiteral("c.tpd"))));

    // The icon is the descriptor's name with ".ICO", in any case.
    program.Write(QStringLiteral("ribo.tpd"), "Scheduler\r\n{1}\r\nribo.tpx\r\n");
    program.Write(QStringLiteral("RIBO.ICO"), "icon");
    const auto withIcon = ReadToolDescriptor(program.File(QStringLiteral("ribo.tpd")));
    ASSERT_TRUE(withIcon);
    EXPECT_EQ(withIcon->IconPath, program.File(QStringLiteral("RIBO.ICO")));
}

TEST(ToolInterfaceVersion, IsTheNumberAfterTheFamilysName)
{
    EXPECT_EQ(ToolInterfaceVersionOfIid(QStringLiteral("org.orvek.nodewarden.ToolPageFactory/1")),
              1u);
    EXPECT_EQ(ToolInterfaceVersionOfIid(QStringLiteral("org.orvek.nodewarden.ToolPageFactory/12")),
              12u);
    for (const char *other : {"org.orvek.nodewarden.ToolPageFactory/", "org.qt-project.Qt.Other/1",
                              "org.orvek.nodewarden.ToolPageFactory/x", ""})
        EXPECT_FALSE(ToolInterfaceVersionOfIid(QString::fromLatin1(other))) << other;
}

} // namespace

// The scheduler's plug-in library as the console loads it: its metadata, the class it serves,
// and a page made by it that shows FS1's events through the host's client.
#include "plugins/scheduler/tests/RiboWorld.h"
#include "plugins/toolpage/ToolGuid.h"
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>
#include <QtWidgets/QTreeWidget>
#include <memory>

namespace {

using namespace ribo::testing;

// Loads the real library through QPluginLoader and drives it as a host would: cast the instance to
// the factory, initialize it with host services, create a page by class id, set its reference,
// then refresh. The fixture holds the loader and factory for both tests, and its destructor
// withdraws the services again.
const QString RiboClassId = QStringLiteral("{0BB3869A-32A8-11D2-8338-00A024D5AE34}");

class RiboPluginTest : public RiboWorldTest
{
protected:
    RiboPluginTest() : loader(QStringLiteral(RIBO_TPX)) {}
    // Runs before the RiboWorldTest base is destroyed, so world still exists here. The factory is
    // null if a test stopped before its cast succeeded.
    ~RiboPluginTest() override
    {
        // The library's copy of the client goes before the world's client does.
        if (factory)
            factory->Initialize({});
    }

    toolpage::TToolHostServices Services()
    {
        toolpage::TToolHostServices host;
        host.Client = &world.client();
        host.LibraryPath = loader.fileName();
        // Kind, buttons and answer cross this callback as plain ints, so they are cast to the
        // platform enums and back.
        host.ShowMessage = [](int Kind, const QString &Text, int Buttons) {
            return int(platform::showMessage(platform::MessageKind(Kind), Text,
                                             platform::MessageButtons(Buttons)));
        };
        host.MessageCaption = QStringLiteral("Nodewarden");
        host.ShowHelp = [](const QString &, int) {};
        return host;
    }

    QPluginLoader loader;
    // Points at the plug-in's root object, which the fixture does not own and must not delete.
    toolpage::IToolPageFactory *factory = nullptr;
};

TEST_F(RiboPluginTest, MakesAPageThatShowsTheServersEvents)
{
    // Qt nests the plug-in's own JSON under the MetaData key and reads it without loading the
    // library.
    const QJsonObject meta = loader.metaData().value("MetaData").toObject();
    EXPECT_EQ(meta.value(toolpage::MetaClassId).toString(), RiboClassId);
    EXPECT_EQ(meta.value(toolpage::MetaInterfaceVersion).toInt(), 1);
    // A library that fails to load and an instance lacking the interface both end as null here.
    factory = qobject_cast<toolpage::IToolPageFactory *>(loader.instance());
    ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
    EXPECT_EQ(factory->InterfaceVersion(), toolpage::ToolPageInterfaceVersion);

    RunAgent();
    WriteEvents({Event("Nightly backup"), Event("Purge")}, 0x5A010000);
    ASSERT_TRUE(factory->Initialize(Services()).Ok());

    // Declared before page, so that page is destroyed first, while its parent still exists.
    QWidget parent;
    toolpage::IToolPage *raw = nullptr;
    const auto classId = toolpage::TagToGuid(RiboClassId);
    ASSERT_TRUE(classId);
    const toolpage::TToolResult created = factory->CreateToolPage(*classId, &parent, &raw);
    ASSERT_TRUE(created.Ok()) << created.Message.toStdString();
    std::unique_ptr<toolpage::IToolPage> page(raw);
    EXPECT_EQ(page->Widget()->parentWidget(), &parent);

    ASSERT_TRUE(page->SetCurrRef(ref).Ok());
    const toolpage::TToolResult refreshed = page->Refresh(false);
    ASSERT_TRUE(refreshed.Ok()) << refreshed.Message.toStdString();
    auto *list = page->Widget()->findChild<QTreeWidget *>(QStringLiteral("EventsList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Nightly backup");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Purge");
    EXPECT_TRUE(page->Refresh(true).Ok());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RiboPluginTest, RefusesAClassItDoesNotServe)
{
    factory = qobject_cast<toolpage::IToolPageFactory *>(loader.instance());
    ASSERT_NE(factory, nullptr) << loader.errorString().toStdString();
    ASSERT_TRUE(factory->Initialize(Services()).Ok());
    toolpage::IToolPage *page = nullptr;
    // Differs from RiboClassId only in 0BB3869B for 0BB3869A: it still parses, so the refusal
    // comes from the factory.
    const auto other =
        toolpage::TagToGuid(QStringLiteral("{0BB3869B-32A8-11D2-8338-00A024D5AE34}"));
    ASSERT_TRUE(other);
    const toolpage::TToolResult result = factory->CreateToolPage(*other, nullptr, &page);
    EXPECT_EQ(result.Code, toolpage::ToolClassNotRegistered);
    EXPECT_EQ(page, nullptr);
}

} // namespace

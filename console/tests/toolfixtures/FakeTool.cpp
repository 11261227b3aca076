// A well-behaved tool page for the console's tests. It writes every call it gets into its
// widget's property "Calls" (the test reads it there, since the library's own state is its own),
// asks for the current server inside each Refresh and tells in the entry what it was answered.
// ControlFunc, which the console never calls, lets a test set it up:
//   1  the next disconnection of its event sink fails;
//   2  it can print from now on;
//   3  it fires ShowHelp(4711).
#include "plugins/toolpage/ToolPageIntf.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <stdexcept>

namespace {

using toolpage::TToolResult;

class TFakePage final : public QWidget, public toolpage::IToolPage
{
public:
    TFakePage(const QString &LibraryPath, QWidget *Parent) : QWidget(Parent)
    {
        setObjectName(QStringLiteral("FakeToolPage"));
        setProperty("LibraryPath", LibraryPath);
        auto *layout = new QVBoxLayout(this);
        auto *title = new QLabel(QStringLiteral("Fake tool page"), this);
        title->setObjectName(QStringLiteral("FakeTitle"));
        layout->addWidget(title);
        layout->addStretch(1);
        setAutoFillBackground(true);
    }

    QWidget *Widget() override { return this; }
    void EventSinkChanged(toolpage::IToolEvents *Sink) override
    {
        if (!Sink && FailDisconnect)
            throw std::runtime_error("the fake tool would not let go of its sink");
        FSink = Sink;
        Record(Sink ? QStringLiteral("Sink on") : QStringLiteral("Sink off"));
    }
    TToolResult SetCurrRef(std::uint32_t ConnRef) override
    {
        FRef = ConnRef;
        Record(QStringLiteral("SetCurrRef %1").arg(ConnRef));
        return {};
    }
    TToolResult Refresh(bool Timed) override
    {
        FRef = 0;
        if (FSink)
            FSink->GetCurrRef();
        Record(QStringLiteral("Refresh %1 ref %2").arg(int(Timed)).arg(FRef));
        return {};
    }
    TToolResult isPrintAvail(std::uint8_t &Value) override
    {
        Value = FCanPrint ? 1 : 0;
        Record(QStringLiteral("isPrintAvail"));
        return {};
    }
    TToolResult PrintClick() override
    {
        Record(QStringLiteral("PrintClick"));
        return {};
    }
    TToolResult Activate() override { return {}; }
    TToolResult Deactivate() override
    {
        Record(QStringLiteral("Deactivate"));
        return {};
    }
    TToolResult ControlFunc(std::int32_t Code) override
    {
        if (Code == 1)
            FailDisconnect = true;
        else if (Code == 2)
            FCanPrint = true;
        else if (Code == 3 && FSink)
            FSink->ShowHelp(4711);
        return {};
    }

private:
    void Record(const QString &Call)
    {
        setProperty("Calls", property("Calls").toStringList() << Call);
    }

    toolpage::IToolEvents *FSink = nullptr;
    std::uint32_t FRef = 0;
    bool FCanPrint = false;
    bool FailDisconnect = false;
};

} // namespace

class TFakeToolPlugin final : public QObject, public toolpage::IToolPageFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID NW_TOOLPAGE_FACTORY_IID FILE "FakeTool.json")
    Q_INTERFACES(toolpage::IToolPageFactory)
public:
    std::uint32_t InterfaceVersion() const override { return toolpage::ToolPageInterfaceVersion; }
    TToolResult Initialize(const toolpage::TToolHostServices &Host) override
    {
        FLibraryPath = Host.LibraryPath;
        return {};
    }
    TToolResult CreateToolPage(const toolpage::TGuid &ClassId, QWidget *Parent,
                               toolpage::IToolPage **Page) override
    {
        // {11111111-2222-3333-4444-555555555555}
        const toolpage::TGuid ours = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33,
                                      0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};
        if (ClassId != ours)
            return TToolResult::Failure(QStringLiteral("The fake tool serves no such class"),
                                        toolpage::ToolClassNotRegistered);
        *Page = new TFakePage(FLibraryPath, Parent);
        return {};
    }

private:
    QString FLibraryPath;
};

#include "FakeTool.moc"

#pragma once
// What the scheduler page's tests share: a lab world with the 5.0 server FS1 of tree ORVEK and
// ADMIN logged in, the scheduler's agent files in SYS:SYSTEM (the agent loaded when a test asks),
// the event file written and read past the client, message boxes recorded and answered, and
// modal dialogs answered once they are up. Main thread only, like a test body.

#include "lab/client/Instrumentation.h"
#include "nw/Hook.h"
#include "nw/NwClient.h"
#include "nw/ncpe.h"
#include "nwclient/RiboFile.h"
#include "platform/MessageBox.h"
#include "testsupport/LabWorld.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Texts in failures read as texts.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace ribo::testing {

inline constexpr const char *Admin = "CN=ADMIN.O=ORVEK";
inline const QString EventFile = QStringLiteral("SYS:SYSTEM\\RIBO.DAT");

struct TShownMessage
{
    platform::MessageKind Kind;
    QString Text;
    platform::MessageButtons Buttons;
};

// Runs Step on the modal dialog of type T once it is up.
template <typename T> void WhenShown(std::function<void(T &)> Step)
{
    QTimer::singleShot(0, [Step] {
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        Step(*dialog);
    });
}

// An event as the page would start one, named and with a command.
inline nwc::ribo::EventRecord Event(const char *Description, const char *Command = "VOLUMES",
                                    const QDateTime &Start = QDateTime(QDate(2030, 6, 1),
                                                                       QTime(9, 5)))
{
    nwc::ribo::EventRecord record = nwc::ribo::EventRecord::newRecord(Start);
    record.setDescription(Description);
    record.setCommand(Command);
    return record;
}

class RiboWorldTest : public ::testing::Test
{
public:
    RiboWorldTest() : scope(world.client())
    {
        world.tree("ORVEK", "O=ORVEK")
            .user("ORVEK", Admin, "pw")
            .server("FS1", 5, 0, "ORVEK", "O=ORVEK")
            .dir("FS1", "SYS:SYSTEM")
            .dir("FS1", "SYS:ETC")
            .moduleFile("FS1", "RIBO.NLM");
        ref = world.login("FS1", Admin, "pw");
        nw::ClearNCPExtensionCache();
    }
    ~RiboWorldTest() override { nw::ClearNCPExtensionCache(); }

    void RunAgent()
    {
        world.loadModule("FS1", "RIBO.NLM");
        nw::ClearNCPExtensionCache();
    }

    // The event file as an agent or another console would leave it.
    void WriteEvents(const QList<nwc::ribo::EventRecord> &Records, std::uint32_t Stamp)
    {
        nwc::ribo::FileHeader header;
        header.stamp = Stamp;
        header.count = std::uint32_t(Records.size());
        world.file("FS1", EventFile, nwc::ribo::encodeEventFile(header, Records));
    }
    nwc::ribo::EventFile ReadEvents()
    {
        QFile file(QDir(world.volumeFolder("FS1", "SYS")).filePath("SYSTEM/RIBO.DAT"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto parsed = nwc::ribo::parseEventFile(file.readAll());
        return parsed ? *parsed : nwc::ribo::EventFile{};
    }
    QStringList Descriptions()
    {
        QStringList names;
        for (const auto &record : ReadEvents().records)
            names << QString::fromLatin1(record.description());
        return names;
    }
    int Requests() { return world.calls().count("request"); }
    QStringList Texts() const
    {
        QStringList texts;
        for (const auto &message : messages)
            texts << message.Text;
        return texts;
    }

    testsupport::LabWorld world;
    nw::ClientInterfaceScope scope;
    nwc::ConnRef ref = 0;
    std::vector<TShownMessage> messages;
    // The answer boxes get; a test may act while a box is up.
    platform::MessageAnswer answer = platform::MessageAnswer::Yes;
    std::function<void()> whileBoxShown;

private:
    nw::ScopedSet restoreMessages{
        platform::setMessageHandler,
        [this](platform::MessageKind kind, const QString &text, platform::MessageButtons buttons) {
            messages.push_back({kind, text, buttons});
            if (whileBoxShown)
                std::exchange(whileBoxShown, nullptr)();
            return kind == platform::MessageKind::Confirmation ? answer
                                                               : platform::MessageAnswer::Ok;
        }};
};

} // namespace ribo::testing

/*
 * Builds one lab world for the whole process and cuts a fuzz input into numbers and byte runs.
 * TheLab fills its static world through MakeLab on the first call and then returns the same
 * object, so what one input stores there stays for the next unless the target undoes it. Script's
 * readers all end in Take, which alone moves the read position, so the bounds check there covers
 * them all.
 */
#include "FuzzLab.h"

#include "lab/network/Builder.h"
#include "lab/network/Network.h"

#include <QtCore/QLoggingCategory>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace fuzz {
namespace {

void MakeLab(FuzzLab *world)
{
    if (!world->Folder.isValid()) {
        std::fprintf(stderr, "fuzz: cannot make a temporary lab folder\n");
        std::abort();
    }
    // A fixed start time, so that the world's clock does not depend on the machine's.
    world->Clock = std::make_shared<lab::server::ManualClock>(
        QDateTime(QDate(2001, 3, 12), QTime(8, 30), Qt::UTC));
    try {
        world->Lab = lab::network::open(world->Folder.path(), world->Clock);
        lab::network::build(*world->Lab, [&](lab::network::Builder &b) {
            b.tree(QStringLiteral("ORVEK"));
            b.user(QStringLiteral("ORVEK"), QStringLiteral("CN=ADMIN.O=ORVEK"),
                   QStringLiteral("pw"));
            b.container(QStringLiteral("ORVEK"), QStringLiteral("OU=SALES.O=ORVEK"));
            b.defaultNameContext(QStringLiteral("ORVEK"), QStringLiteral("O=ORVEK"));
            lab::server::ServerSettings fs1;
            fs1.name = QStringLiteral("FS1");
            fs1.tree = QStringLiteral("ORVEK");
            b.server(fs1);
            lab::server::ServerSettings old;
            old.name = QStringLiteral("OLD");
            old.major = 3;
            old.minor = 12;
            b.server(old);
            b.volume({.server = QStringLiteral("FS1"), .name = QStringLiteral("DATA")});
            b.directory(QStringLiteral("FS1"), QStringLiteral("DATA:USERS\\ADMIN"));
            b.file(QStringLiteral("FS1"), QStringLiteral("SYS:PUBLIC\\Long Name Of A File.txt"),
                   "text");
            b.file(QStringLiteral("FS1"), QStringLiteral("SYS:SYSTEM\\AUTOEXEC.NCF"),
                   "SET MAXIMUM SERVICE PROCESSES = 40\r\n");
            lab::server::ModuleHeader monitor;
            monitor.name = QStringLiteral("MONITOR.NLM");
            monitor.description = QStringLiteral("Monitor");
            monitor.majorVersion = 5;
            b.module(QStringLiteral("FS1"), QStringLiteral("MONITOR.NLM"), monitor);
            b.dosFile(QStringLiteral("FS1"), QStringLiteral("C:\\NWSERVER\\STARTUP.NCF"),
                      "LOAD IDEATA\r\nSET MINIMUM PACKET RECEIVE BUFFERS = 100\r\n");
            // Comes after the user and the server, since it names both and repeats the password
            // given above.
            world->Fs1 = b.login({QStringLiteral(".CN=ADMIN.O=ORVEK"),
                                  QStringLiteral("pw"),
                                  QStringLiteral("FS1"),
                                  {}});
            world->Old = b.attach(QStringLiteral("OLD"));
        });
        // Members are destroyed in reverse order: the client goes before the Lab it was made from,
        // and the folder last.
        world->Client = std::make_unique<lab::client::LabClient>(*world->Lab);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "fuzz: cannot build the lab world: %s\n", error.what());
        std::abort();
    }
}

} // namespace

void QuietLogging()
{
    // Rules in the QT_LOGGING_RULES environment variable still override these.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

FuzzLab &TheLab()
{
    // Destroyed at exit, which removes the lab's folder.
    static FuzzLab world;
    // The comma expression gives the void call a value, so static initialisation runs it once.
    // MakeLab takes a pointer because calling TheLab from inside would re-enter this
    // initialisation.
    static const bool made = (MakeLab(&world), true);
    (void)made;
    return world;
}

std::uint8_t Script::U8()
{
    const QByteArray b = Take(1);
    return b.isEmpty() ? 0 : std::uint8_t(b.at(0));
}

std::uint16_t Script::U16()
{
    return std::uint16_t(U8() | U8() << 8);
}

std::uint32_t Script::U32()
{
    const std::uint32_t low = U16();
    // Widened before the shift, which would otherwise be done in a signed int. Halves 1 and then 2
    // give 0x00020001.
    return low | std::uint32_t(U16()) << 16;
}

QByteArray Script::Chunk16()
{
    return Take(U16());
}

QByteArray Script::Chunk8()
{
    return Take(U8());
}

QByteArray Script::Rest()
{
    return Take(FBytes.size() - FAt);
}

QByteArray Script::Take(qsizetype Count)
{
    // With 5 bytes, FAt at 3 and Count 4, this takes 2 and leaves FAt at 5, where Empty() turns
    // true.
    const qsizetype n = std::min(Count, FBytes.size() - FAt);
    if (n <= 0)
        return {};
    QByteArray bytes(FBytes.constData() + FAt, n);
    FAt += n;
    return bytes;
}

} // namespace fuzz

// Plays another program of the suite for the platform tests, in a process of its own.
//   programfolder                 print programFolder() before any application object exists
//   codepage                      print oemCodePage()
//   set <key> <name> <text>       write a string to HKEY_CURRENT_USER
//   get <key> <name>              print a string of HKEY_CURRENT_USER
//   fill <key> <prefix> <count>   write <prefix><i> = i for i in [0, count): the first, then
//                                 print "ready" and wait for a line on stdin before the rest
#include "platform/CodePage.h"
#include "platform/ProgramFolder.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <cstdio>

namespace {

void print(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

int run(const QStringList &args)
{
    using platform::Hive;
    using platform::RegKey;
    const QString command = args.value(0);
    if (command == QLatin1String("codepage") && args.size() == 1) {
        print(QString::number(platform::oemCodePage()));
        return 0;
    }
    if (command == QLatin1String("set") && args.size() == 4)
        return RegKey(Hive::CurrentUser, args[1]).writeString(args[2], args[3]) ? 0 : 1;
    if (command == QLatin1String("get") && args.size() == 3) {
        print(RegKey(Hive::CurrentUser, args[1]).readString(args[2]));
        return 0;
    }
    if (command == QLatin1String("fill") && args.size() == 4) {
        RegKey key(Hive::CurrentUser, args[1]);
        const int count = args[3].toInt();
        int failures = 0;
        for (int i = 0; i < count; ++i) {
            if (!key.writeInteger(args[2] + QString::number(i), i))
                ++failures;
            if (i == 0) {
                std::puts("ready");
                std::fflush(stdout);
                char line[16];
                if (!std::fgets(line, sizeof line, stdin))
                    std::fputs("no go from the test; carrying on\n", stderr);
            }
        }
        return failures == 0 ? 0 : 1;
    }
    std::fputs("usage: see the head of PlatformHelper.cpp\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "programfolder") == 0) {
        print(platform::programFolder());
        return 0;
    }
    QCoreApplication app(argc, argv);
    return run(QCoreApplication::arguments().mid(1));
}

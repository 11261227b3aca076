// Sets the utilization panel of `kord` for the panel's CPU rounds, in the settings the program
// reads at start ($NODEWARDEN_CONFIG):
//   bench_kord_panel open|closed
// "open" shows the panel with four live charts (processor, requests, packets, memory);
// "closed" hides it, the charts' choices left as they are.
#include "platform/FormState.h"

#include <QtCore/QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2 || (std::strcmp(argv[1], "open") != 0 && std::strcmp(argv[1], "closed") != 0)) {
        std::fprintf(stderr, "usage: %s open|closed\n", argv[0]);
        return 2;
    }
    const bool open = std::strcmp(argv[1], "open") == 0;
    platform::FormState main(QStringLiteral("Main"));
    platform::FormState charts(QStringLiteral("Utilization"));
    const char *const states[] = {"0,FALSE,", "3,FALSE,", "11,FALSE,", "1,FALSE,"};
    bool written = main.writeBool(QStringLiteral("ServerInfoPanel.Visible"), open);
    for (int i = 0; i < 4; ++i)
        written = charts.writeString(QStringLiteral("ChartPage%1").arg(i + 1),
                                     QString::fromLatin1(states[i])) &&
                  written;
    if (!written) {
        std::fprintf(stderr, "bench_kord_panel: the settings could not be written\n");
        return 1;
    }
    return 0;
}

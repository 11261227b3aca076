// Values read back from the registry store are text a user may have edited by hand: whatever
// they hold, the console's options come back inside their limits and read back the same once
// written, the server box's history keeps to its rules, and a cool-bar layout text moves the
// bands without losing or doubling one and lays them out without overflowing.
//
// An input: a byte choosing what the rest is (its low bits modulo 3): 0 a cool-bar layout text
// (UTF-8), 1 a history (lines of UTF-8, the first byte of the rest its length), 2 the whole
// HKEY_CURRENT_USER hive, from which the options, the main window's history and its cool-bar
// layout are read as the console reads them. With bit 7 of the byte set the options are also
// written and read back: each of their sixty writes rewrites the hive, so most inputs skip it.
#include "FuzzLab.h"
#include "console/Options.h"
#include "console/ServerHistory.h"
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/ExCoolBar.h"
#include "platform/FormState.h"
#include "platform/Registry.h"

#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using namespace fuzz;

const QString BandNames[] = {QStringLiteral("MainBar"), QStringLiteral("NavBar"),
                             QStringLiteral("ConnBar"), QStringLiteral("InfoBar")};

QList<nw::TCoolBandLayout> Bands()
{
    QList<nw::TCoolBandLayout> bands;
    for (int i = 0; i < int(std::size(BandNames)); ++i)
        bands.append(
            {BandNames[i], i == 2 ? QStringLiteral("Server") : QString(), 100 + i, i == 1, i});
    return bands;
}

void CoolBar(const QString &state)
{
    QList<nw::TCoolBandLayout> bands = Bands();
    nw::ApplyCoolBarState(bands, state);
    QSet<int> ids;
    for (const nw::TCoolBandLayout &band : bands)
        ids.insert(band.Id);
    Check(bands.size() == Bands().size() && ids.size() == bands.size());

    // What the bar writes reads back as the layout it wrote.
    QList<nw::TCoolBandLayout> again = Bands();
    nw::ApplyCoolBarState(again, nw::CoolBarStateText(bands));
    for (qsizetype i = 0; i < bands.size(); ++i)
        Check(again[i].Id == bands[i].Id && again[i].Width == bands[i].Width &&
              again[i].Break == bands[i].Break);

    nw::TExCoolBar bar;
    for (const QString &name : BandNames) {
        // Plain widgets: a tool bar would spend each input loading its theme's pictures.
        auto *control = new QWidget;
        control->setObjectName(name);
        bar.AddBand(control, name == BandNames[2] ? QStringLiteral("Server") : QString());
    }
    bar.resize(640, 60);
    bar.SetState(state);
    Check(bar.BandCount() == int(std::size(BandNames)));
    const QSize hint = bar.sizeHint();
    Check(hint.width() >= 0 && hint.height() >= 0);
}

void History(const QStringList &lines, int length)
{
    console::TServerHistory history(length);
    history.SetEntries(lines);
    const auto keepsRules = [&] {
        const QStringList &entries = history.Entries();
        Check(entries.size() <= std::max(length, 0));
        QSet<QString> seen;
        for (const QString &entry : entries) {
            Check(!entry.isEmpty() && entry == entry.trimmed());
            seen.insert(entry.toCaseFolded());
        }
        Check(seen.size() == entries.size());
    };
    keepsRules();
    for (const QString &line : lines.mid(0, 8)) {
        history.Add(line);
        keepsRules();
        if (length > 0 && !line.trimmed().isEmpty())
            Check(history.Entries().first() == line.trimmed());
    }
    const QStringList items = history.Items(lines);
    QSet<QString> seen;
    for (const QString &item : items)
        seen.insert(item.toCaseFolded());
    Check(seen.size() == items.size());

    QStringList box = lines.mid(0, 32);
    for (const QString &line : lines.mid(0, 8))
        nw::AddToHistoryList(box, line, length);
}

void Hive(const QByteArray &text, bool roundTrip)
{
    QFile hive(platform::hiveFilePath(platform::Hive::CurrentUser));
    Check(hive.open(QIODevice::WriteOnly | QIODevice::Truncate));
    Check(hive.write(text) == text.size());
    hive.close();

    const console::TOptions options = console::TOptions::Load();
    Check(options.UpdateChartTime >= console::MinChartTime &&
          options.UpdateChartTime <= console::MaxChartTime);
    for (const int high : {options.speHigh1, options.speHigh2})
        Check(high >= console::MinHighValue && high <= console::MaxHighValue);
    Check(!(options.HighlightReadOnly && options.HighlightCompressed));
    if (roundTrip && options.Save())
        Check(console::TOptions::Load() == options);

    const platform::FormState main(QStringLiteral("Main"));
    History(main.readList(QStringLiteral("ConnectTo.Items")),
            console::TServerHistory::DefaultLength);
    CoolBar(main.readString(QStringLiteral("CoolBar.State")));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QuietLogging();
    static QTemporaryDir config;
    Check(config.isValid());
    qputenv("NODEWARDEN_CONFIG", config.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_stored_settings";
    static char *argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Script s(data, size);
    const std::uint8_t choice = s.U8();
    switch ((choice & 0x7F) % 3) {
    case 0:
        CoolBar(QString::fromUtf8(s.Rest()));
        break;
    case 1: {
        const int length = s.U8() % 40;
        History(QString::fromUtf8(s.Rest()).split(u'\n'), length);
        break;
    }
    case 2:
        Hive(s.Rest(), choice & 0x80);
        break;
    }
    return 0;
}

// Frames per second of the remote console's screen: decoding the agent's packets in each of
// the three modes, showing them (decode, copy to the terminal control, paint), and painting a
// screen alone. The frames are a console as it usually changes: a screen that scrolls a line or
// updates a few figures at a time, plus now and then a wholly new screen (a change of viewed
// screen).
//
// Before a mode's runs, its packets are decoded once and each checked to bring the screen to
// its frame; the frames that changed the screen are counted (screen_moves), and a run whose
// packets do not move the screen fails. Every timed pass ends checked on the last frame.
//
// The references, measured in the same run: copying each frame's 4000 bytes of cells, the least
// that brings a screen across; and drawing each frame as 25 lines of plain text in one colour,
// the least a program does to show it.

#include "lab/agents/ScreenEncoder.h"
#include "platform/Memory.h"
#include "rconsole/PackScr.h"
#include "rconsole/WCrt.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

using lab::agents::ScreenImage;
using lab::agents::ScreenPacketMode;

constexpr int Frames = 240;

std::vector<ScreenImage> consoleFrames()
{
    std::mt19937 random(20261212);
    std::vector<ScreenImage> frames;
    ScreenImage screen{};
    auto fill = [&](ScreenImage &s) {
        for (auto &cell : s)
            cell = std::uint16_t(0x0700 | (0x20 + random() % 95));
    };
    fill(screen);
    for (int i = 0; i < Frames; ++i) {
        if (i % 60 == 59) {
            fill(screen);
        } else if (i % 3 == 0) {
            std::copy(screen.begin() + 80, screen.end(), screen.begin());
            for (int c = 0; c < 80; ++c)
                screen[1920 + c] = std::uint16_t(0x0700 | (0x20 + random() % 95));
        } else {
            for (int k = 0; k < 40; ++k)
                screen[random() % 2000] = std::uint16_t(0x1E00 | ('0' + random() % 10));
        }
        frames.push_back(screen);
    }
    return frames;
}

const std::vector<ScreenImage> &frames()
{
    static const std::vector<ScreenImage> f = consoleFrames();
    return f;
}

std::vector<QByteArray> packets(ScreenPacketMode mode)
{
    lab::agents::ScreenEncoder encoder;
    std::vector<QByteArray> out;
    for (const ScreenImage &frame : frames())
        out.push_back(encoder.encode(frame, mode, 0, 0));
    return out;
}

// Whether cells start with the frame's cells.
bool holds(std::span<const std::uint16_t> cells, const ScreenImage &frame)
{
    return cells.size() >= frame.size() && std::equal(frame.begin(), frame.end(), cells.begin());
}

// Whether the terminal's grid shows the frame.
bool shows(const rconsole::TWCrt &crt, const ScreenImage &frame)
{
    for (int row = 0; row < 25; ++row)
        if (!std::equal(frame.begin() + row * 80, frame.begin() + (row + 1) * 80,
                        crt.Grid().RowCells(row + 1).begin()))
            return false;
    return true;
}

// Decodes the packets once, outside the clock, and checks that each brings the screen to its
// frame: the screen moves with every packet as the console did. The frames that changed the
// screen, or -1 (the run failed) when a packet did not bring its frame.
int checkPackets(benchmark::State &state, const std::vector<QByteArray> &encoded)
{
    rconsole::TScreenDecoder decoder;
    int moves = 0;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        QByteArray packet = encoded[i];
        packet.detach();
        const rconsole::TScreenDecode result = decoder.DecodeScreenPacket(packet);
        if (result != rconsole::TScreenDecode::Ok || !holds(decoder.Cells(), frames()[i])) {
            const std::string what = "packet " + std::to_string(i) +
                                     " did not bring the screen to its frame (decode result " +
                                     std::to_string(int(result)) + ")";
            state.SkipWithError(what.c_str());
            return -1;
        }
        moves += i == 0 || frames()[i] != frames()[i - 1];
    }
    if (moves == 0)
        state.SkipWithError("no frame changed the screen");
    state.counters["screen_moves"] = moves;
    state.counters["frames"] = double(encoded.size());
    return moves;
}

void setFramesPerSecond(benchmark::State &state)
{
    state.counters["frames/s"] =
        benchmark::Counter(double(frames().size()), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Decode(benchmark::State &state, ScreenPacketMode mode)
{
    const std::vector<QByteArray> encoded = packets(mode);
    std::int64_t bytes = 0;
    for (const QByteArray &p : encoded)
        bytes += p.size();
    if (checkPackets(state, encoded) <= 0)
        return;
    rconsole::TScreenDecoder decoder;
    std::vector<QByteArray> work(encoded.size());
    bool whole = true;
    for (auto _ : state) {
        decoder.ClearCells();
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            // A XOR packet is rewritten as it is applied, so each pass decodes a fresh copy,
            // as each packet arrives fresh from the wire.
            work[i] = encoded[i];
            work[i].detach();
            whole &= decoder.DecodeScreenPacket(work[i]) == rconsole::TScreenDecode::Ok;
        }
        // Each pass ends on the last frame.
        whole &= holds(decoder.Cells(), frames().back());
    }
    if (!whole)
        state.SkipWithError("a pass did not decode every packet to its frame");
    state.SetItemsProcessed(state.iterations() * std::int64_t(encoded.size()));
    state.counters["bytes/frame"] = double(bytes) / double(encoded.size());
    setFramesPerSecond(state);
}

void BM_CopyReference(benchmark::State &state)
{
    rconsole::TScreenDecoder::TCells cells{};
    for (auto _ : state) {
        for (const ScreenImage &frame : frames()) {
            std::memcpy(cells.data(), frame.data(), sizeof frame);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(cells.data());
    }
    setFramesPerSecond(state);
}

// The terminal control sized for a console screen, and an image of its size to paint into.
struct Terminal
{
    rconsole::TWCrt crt;
    QImage image;

    Terminal()
    {
        crt.SetRows(25);
        crt.SetColumns(80);
        image = QImage(crt.size(), QImage::Format_RGB32);
    }
};

void BM_Show(benchmark::State &state, ScreenPacketMode mode)
{
    const std::vector<QByteArray> encoded = packets(mode);
    if (checkPackets(state, encoded) <= 0)
        return;
    rconsole::TScreenDecoder decoder;
    Terminal terminal;
    std::vector<QByteArray> work(encoded.size());
    bool whole = true;
    for (auto _ : state) {
        decoder.ClearCells();
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            work[i] = encoded[i];
            work[i].detach();
            whole &= decoder.DecodeScreenPacket(work[i]) == rconsole::TScreenDecode::Ok;
            terminal.crt.WriteBlock(1, 1, 80, 25,
                                    std::span(decoder.Cells()).first(rconsole::SP_VisibleCells));
            terminal.crt.render(&terminal.image);
        }
        whole &= shows(terminal.crt, frames().back());
    }
    if (!whole)
        state.SkipWithError("a pass did not show every packet's frame");
    setFramesPerSecond(state);
}

void BM_Paint(benchmark::State &state)
{
    Terminal terminal;
    bool whole = true;
    for (auto _ : state) {
        for (const ScreenImage &frame : frames()) {
            terminal.crt.WriteBlock(1, 1, 80, 25, frame);
            terminal.crt.render(&terminal.image);
        }
        whole &= shows(terminal.crt, frames().back());
    }
    if (!whole)
        state.SkipWithError("the terminal does not show the last frame");
    setFramesPerSecond(state);
}

void BM_TextReference(benchmark::State &state)
{
    Terminal terminal;
    const QFont font = rconsole::TWCrt::DefaultFont();
    const QFontMetrics metrics(font);
    std::vector<std::vector<QString>> lines;
    for (const ScreenImage &frame : frames()) {
        std::vector<QString> &rows = lines.emplace_back();
        for (int row = 0; row < 25; ++row) {
            QString text(80, QChar(u' '));
            for (int column = 0; column < 80; ++column)
                text[column] = QChar(frame[std::size_t(row * 80 + column)] & 0x7F);
            rows.push_back(text);
        }
    }
    for (auto _ : state) {
        for (const std::vector<QString> &rows : lines) {
            QPainter painter(&terminal.image);
            painter.fillRect(terminal.image.rect(), Qt::black);
            painter.setFont(font);
            painter.setPen(Qt::lightGray);
            for (int row = 0; row < 25; ++row)
                painter.drawText(0, row * metrics.height() + metrics.ascent(),
                                 rows[std::size_t(row)]);
        }
    }
    setFramesPerSecond(state);
}

BENCHMARK(BM_CopyReference)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, raw, ScreenPacketMode::Raw)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, xor, ScreenPacketMode::Xor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, packed, ScreenPacketMode::Packed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Show, raw, ScreenPacketMode::Raw)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Show, xor, ScreenPacketMode::Xor)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Show, packed, ScreenPacketMode::Packed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    platform::mergeFreedBlocksAtOnce();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

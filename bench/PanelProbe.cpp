// Counts what the utilization panel of a running `kord` shows, for the panel's CPU rounds:
// loaded into the program with LD_PRELOAD, it stands in front of the toolkit's
// QPainter::drawText(const QRect &, int, const QString &, QRect *), with which a chart's value
// box paints its figure, and counts, for each of the first four value boxes (the widgets named
// "ValBox", in the order they first paint), the paints that showed a figure and those that
// showed another figure than its last. The counts live in the file named by
// NW_BENCH_PANEL_COUNT (eight little-endian 64-bit counts: the four boxes' paints, then their
// changes; made when missing), mapped into the program, so that a script reads them at any
// moment while the program runs. Without that variable nothing is counted. Main thread (the
// only one that paints widgets).
#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr int Boxes = 4;

// The mapped counts, or nullptr when there are none to keep.
std::atomic<std::uint64_t> *counts()
{
    static std::atomic<std::uint64_t> *const mapped = []() -> std::atomic<std::uint64_t> * {
        const char *path = std::getenv("NW_BENCH_PANEL_COUNT");
        if (!path || !*path)
            return nullptr;
        const int fd = open(path, O_RDWR | O_CREAT, 0644);
        if (fd < 0)
            return nullptr;
        void *p = MAP_FAILED;
        if (ftruncate(fd, 2 * Boxes * sizeof(std::uint64_t)) == 0)
            p = mmap(nullptr, 2 * Boxes * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED,
                     fd, 0);
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t> *>(p);
    }();
    return mapped;
}

// The file is there from the program's start, so that a script can tell the probe loaded.
[[maybe_unused]] std::atomic<std::uint64_t> *const atStart = counts();

struct Box
{
    int Index;
    QString Shown;
};

} // namespace

void QPainter::drawText(const QRect &r, int flags, const QString &text, QRect *br)
{
    using DrawText = void (*)(QPainter *, const QRect &, int, const QString &, QRect *);
    static const DrawText toolkit = reinterpret_cast<DrawText>(
        dlsym(RTLD_NEXT, "_ZN8QPainter8drawTextERK5QRectiRK7QStringPS0_"));
    std::atomic<std::uint64_t> *count = counts();
    QPaintDevice *target = device();
    if (count && target && target->devType() == QInternal::Widget) {
        auto *widget = static_cast<QWidget *>(target);
        if (widget->objectName() == QLatin1String("ValBox")) {
            static QHash<const QWidget *, Box> boxes;
            auto found = boxes.find(widget);
            if (found == boxes.end())
                found = boxes.insert(widget, {int(boxes.size()), QString()});
            if (found->Index < Boxes && !text.isEmpty()) {
                count[found->Index].fetch_add(1, std::memory_order_relaxed);
                if (text != found->Shown) {
                    found->Shown = text;
                    count[Boxes + found->Index].fetch_add(1, std::memory_order_relaxed);
                }
            }
        }
    }
    toolkit(this, r, flags, text, br);
}

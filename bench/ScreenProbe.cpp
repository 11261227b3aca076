// Counts the screens a running `pelto` shows, for the remote console's CPU rounds: loaded into
// the program with LD_PRELOAD, it stands in front of the toolkit's QWidget::repaint(), which the
// console control calls once for every screen image it has decoded, and counts the calls made
// on a console control before passing each on. The count lives in the file named by
// NW_BENCH_SCREEN_COUNT (eight bytes, a little-endian count, made when missing), mapped into
// the program, so that a script reads it at any moment while the program runs. Without that
// variable nothing is counted. Any thread.
#include <QtWidgets/QWidget>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The mapped count, or nullptr when there is none to keep.
std::atomic<std::uint64_t> *counter()
{
    static std::atomic<std::uint64_t> *const count = []() -> std::atomic<std::uint64_t> * {
        const char *path = std::getenv("NW_BENCH_SCREEN_COUNT");
        if (!path || !*path)
            return nullptr;
        const int fd = open(path, O_RDWR | O_CREAT, 0644);
        if (fd < 0)
            return nullptr;
        void *p = MAP_FAILED;
        if (ftruncate(fd, sizeof(std::uint64_t)) == 0)
            p = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        return p == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t> *>(p);
    }();
    return count;
}

// The file is there from the program's start, so that a script can tell the probe loaded.
[[maybe_unused]] std::atomic<std::uint64_t> *const atStart = counter();

} // namespace

void QWidget::repaint()
{
    using Repaint = void (*)(QWidget *);
    static const Repaint toolkit =
        reinterpret_cast<Repaint>(dlsym(RTLD_NEXT, "_ZN7QWidget7repaintEv"));
    if (std::atomic<std::uint64_t> *count = counter(); count && inherits("rconsole::TRCon"))
        count->fetch_add(1, std::memory_order_relaxed);
    toolkit(this);
}

/*
 * Tells whether the client is usable by loading its library, finding the entry point and calling
 * it; only an answer of 0 counts as present. The overloads of IsClientPresent fill in the missing
 * arguments step by step, first the process-wide library setting, then the program's folder, and
 * end in the one that does the work. Failures to load, find or initialise are logged and answered
 * with false.
 */
#include "setup/ClientCheck.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLoggingCategory>
#include <cstdint>
#include <dlfcn.h>
#include <utility>

namespace setup {

namespace {

Q_LOGGING_CATEGORY(lcClientCheck, "setup.clientcheck")

using TClientInit = int (*)(std::uint32_t, std::uint32_t);

TClientLibrary &Current()
{
    // Built on first use, so the setting is ready whenever the first caller comes.
    static TClientLibrary library = DefaultClientLibrary();
    return library;
}

// Releases the library on every way out of the check.
class LoadedLibrary
{
public:
    explicit LoadedLibrary(void *handle) : FHandle(handle) {}
    ~LoadedLibrary()
    {
        if (FHandle)
            dlclose(FHandle);
    }
    // A copy would close the same handle twice.
    LoadedLibrary(const LoadedLibrary &) = delete;
    LoadedLibrary &operator=(const LoadedLibrary &) = delete;

private:
    void *FHandle;
};

} // namespace

TClientLibrary DefaultClientLibrary()
{
    return {QStringLiteral("libnwcalls.so"), QByteArrayLiteral("NWCallsInit")};
}

TClientLibrary ClientLibrary()
{
    return Current();
}

TClientLibrary SetClientLibrary(TClientLibrary library)
{
    // Hands back the previous setting, so a caller can put it back later.
    return std::exchange(Current(), std::move(library));
}

bool IsClientPresent()
{
    return IsClientPresent(Current());
}

QString ClientLibraryFile(const QString &path, const QString &programFolder)
{
    // Only a bare name is looked for beside the program; if no such file is there, it stays bare
    // and dlopen searches its usual places.
    if (path.contains(u'/') || programFolder.isEmpty())
        return path;
    const QString beside = QDir(programFolder).filePath(path);
    return QFileInfo(beside).isFile() ? beside : path;
}

bool IsClientPresent(const TClientLibrary &library)
{
    // applicationDirPath needs an application object; without one the empty folder skips the
    // search beside the program.
    return IsClientPresent(
        library, QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString());
}

bool IsClientPresent(const TClientLibrary &library, const QString &programFolder)
{
    try {
        const QString file = ClientLibraryFile(library.Path, programFolder);
        // RTLD_NOW makes unresolved symbols fail here instead of in the middle of the init call.
        void *handle = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            qCInfo(lcClientCheck) << "client library not loaded:" << dlerror();
            return false;
        }
        // Declared before the entry is called, so the handle is also released when that call
        // throws.
        const LoadedLibrary loaded(handle);
        const auto init = reinterpret_cast<TClientInit>(dlsym(handle, library.Entry.constData()));
        if (!init) {
            qCInfo(lcClientCheck) << "client library has no entry" << library.Entry;
            return false;
        }
        const int answer = init(0, 0);
        if (answer != 0)
            qCInfo(lcClientCheck) << "client initialisation answered" << answer;
        return answer == 0;
    } catch (...) {
        qCInfo(lcClientCheck) << "client initialisation raised";
        return false;
    }
}

} // namespace setup

// The loader of the self-extracting distribution. The build copies it as setup.exe and appends
// setup.1, files.1 and the trailer to it. Run, it reads its own trailer, unpacks setup.1 (the
// setup program first, then the presetup files) into a fresh folder inside the temporary
// folder with the archive's checked extraction, and replaces itself with the setup program
// started from there: "-e<its own name>" and "-s<its own folder>" tell the setup program where
// files.1 lies, "-c" has it remove the unpacked folder when it ends, and the loader's own
// arguments follow. Copied onto disks, the loader is bare (no trailer) and setup.1 lies beside
// it: it unpacks that one and starts the setup program with "-s<its own folder>" and "-c", and
// the setup program reads files.1 from that folder. A damaged or truncated distribution is
// refused with a message on the standard error and exit code 2; nothing of it stays behind.
#include "nw/uNWError.h"
#include "setup/SelfExtractor.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Refused = 2;

std::string SelfPath()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

// Whether program is the loader alone: an ELF file that ends where its section headers end (a
// self-extracting file cut short is longer than that, and is not taken for a bare loader).
bool IsBareLoader(const QString &program)
{
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(64);
    if (head.size() < 64 ||
        !head.startsWith("\x7f"
                         "ELF") ||
        head.at(4) != 2 || head.at(5) != 1)
        return false;
    auto little = [&](int at, int width) {
        quint64 value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | quint8(head.at(at + i));
        return value;
    };
    const quint64 end = little(0x28, 8) + little(0x3c, 2) * little(0x3a, 2);
    return end == quint64(file.size());
}

int Fail(const QString &message)
{
    std::fprintf(stderr, "setup: %s\nNothing was installed.\n", message.toLocal8Bit().constData());
    return Refused;
}

} // namespace

int main(int argc, char **argv)
{
    const QString self = QString::fromLocal8Bit(SelfPath());
    if (self.isEmpty())
        return Fail(QStringLiteral("cannot find the distribution file (no /proc/self/exe)"));
    const QByteArray temp = QDir::tempPath().toLocal8Bit() + "/setup-XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    if (!::mkdtemp(pattern.data()))
        return Fail(QStringLiteral("cannot make a folder in %1: %2")
                        .arg(QDir::tempPath(), QString::fromLocal8Bit(std::strerror(errno))));
    const QString folder = QString::fromLocal8Bit(pattern.data());
    const QFileInfo distribution(self);
    const QString beside = QDir(distribution.absolutePath()).filePath(QStringLiteral("setup.1"));
    const bool fromDisk =
        !setup::CarriesSelfExtractMarker(self) && IsBareLoader(self) && QFileInfo(beside).isFile();
    QStringList files;
    try {
        files = fromDisk ? setup::ExtractArchiveFiles(beside, 0, folder)
                         : setup::ExtractSetupArchive(self, folder);
    } catch (const std::exception &e) {
        QDir(folder).removeRecursively();
        const auto *kit = dynamic_cast<const nw::Exception *>(&e);
        return Fail(kit ? kit->Message() : QString::fromLocal8Bit(e.what()));
    }
    std::vector<QByteArray> args{files.first().toLocal8Bit()};
    if (!fromDisk)
        args.push_back("-e" + distribution.fileName().toLocal8Bit());
    args.push_back("-s" + distribution.absolutePath().toLocal8Bit());
    args.push_back(QByteArrayLiteral("-c"));
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    std::vector<char *> vector;
    for (QByteArray &arg : args)
        vector.push_back(arg.data());
    vector.push_back(nullptr);
    ::execv(vector.front(), vector.data());
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    QDir(folder).removeRecursively();
    return Fail(QStringLiteral("cannot start the setup program %1: %2").arg(files.first(), why));
}

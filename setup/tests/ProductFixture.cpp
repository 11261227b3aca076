// A small product's setup script for the end-to-end tests: the engine, a group of program files
// with a data folder below it, the uninstall program, and a registry item.
//   setup_product_fixture build <sources> <archive>          builds the product's setup archive
//   setup_product_fixture install <sources> <archive> <dest> installs it into dest
// With NW_TEST_KILL_AT=n the install kills itself at its n-th step (a file event reaching the
// engine, or a registry value about to be written); it prints "steps <count>" when it ends whole.
#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/RegistryItems.h"
#include "setup/SetupArchive.h"
#include "setup/UninstallLog.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <csignal>
#include <cstdio>
#include <exception>

namespace {

using namespace setup;

int Steps = 0;
int KillAt = 0;

void Step()
{
    if (++Steps == KillAt)
        std::raise(SIGKILL);
}

class TCountingInstall : public TInstall
{
public:
    using TInstall::TInstall;
    void HandleFileEvent(TInstallContainer *sender, int code, QObject *parameter) override
    {
        Step();
        TInstall::HandleFileEvent(sender, code, parameter);
    }
};

struct TProduct
{
    TInstall *Engine = nullptr;
    QList<TInstallFile *> Files;
};

TProduct Build(QObject *form, const QString &sources, const QString &archive, const QString &dest)
{
    TProduct p;
    p.Engine = new TCountingInstall(form);
    p.Engine->setObjectName(QStringLiteral("Install"));
    p.Engine->Information.CompanyName = QStringLiteral("Test Company");
    p.Engine->Information.ProductName = QStringLiteral("Test Product ");
    p.Engine->UseLoadingProgram = false;
    p.Engine->RunAutomatic = false;
    p.Engine->SetArchiveFileType(nullptr);
    p.Engine->SetArchiveFile(archive);

    auto *program = new TInstallGroup(form);
    program->setObjectName(QStringLiteral("ProgramFiles"));
    program->SetContainer(p.Engine);
    program->SetDestDirType(nullptr);
    program->SetDestDir(dest + QStringLiteral("/Test Product"));
    auto *data = new TInstallDirectory(form);
    data->setObjectName(QStringLiteral("Data"));
    data->SetContainer(program);
    data->SetDestDir(QStringLiteral("/data/samples"));

    const auto add = [&](TInstallFile *file, TFileContainer *into, const QString &name) {
        file->setObjectName(QString(name).remove(u'.').remove(u' '));
        file->FileName = name;
        file->DestName = name;
        file->IncludeFromDir = sources;
        file->SetContainer(into);
        file->SetArchiveFileType(nullptr);
        file->SetArchiveFile(archive);
        p.Files << file;
    };
    add(new TInstallFile(form), program, QStringLiteral("nwtool"));
    add(new TInstallFile(form), program, QStringLiteral("read me.txt"));
    add(new TInstallFile(form), data, QStringLiteral("sample.dat"));
    add(new TInstallFile(form), data, QStringLiteral("empty.dat"));
    add(new TUninstallEXE(form), program, QStringLiteral("uninstall"));

    auto *registry = new TInstallRegistry(form);
    registry->setObjectName(QStringLiteral("Settings"));
    registry->RootKey = hkCurrentUser;
    registry->SetKey(QStringLiteral("\\Software\\Test Company\\Test Product"));
    const QList<QPair<QString, QString>> values{{QStringLiteral("Version"), QStringLiteral("1.0")},
                                                {QStringLiteral("Mode"), QStringLiteral("full")}};
    for (const auto &[ident, text] : values) {
        TRegistryEntry *entry = registry->Entries().Add();
        entry->Ident = ident;
        entry->SetText(text);
    }
    registry->OnBeforeWriteEntry = [](TCustomInstallRegistry *, TRegistryEntry *, bool &) {
        Step();
    };
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    KillAt = qEnvironmentVariableIntValue("NW_TEST_KILL_AT");
    QObject form;
    try {
        TProduct p = Build(&form, args[2], args[3], args.value(4, QStringLiteral("/nonexistent")));
        if (args[1] == u"build") {
            QFile::remove(args[3]);
            for (TInstallFile *file : std::as_const(p.Files)) {
                TTrvlCompress archive;
                archive.SetCompressedFile(args[3].toStdString());
                archive.SetFilesToProcess({file->SourcePath().toStdString()});
                archive.CompressFiles(QFile::exists(args[3]) ? lzcOnlyAdd : lzcOverwrite,
                                      file->UniqueID);
            }
            return 0;
        }
        p.Engine->Process();
        std::printf("steps %d\n", Steps);
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

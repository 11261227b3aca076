#pragma once
// The suite's own install script: the engine with the product's names and install folder, the
// translator with the English, German and Polish texts, the six dialog managers, the groups and
// folders, the files this project builds (the console, the task executor, the remote console,
// the agent module files the console copies to servers, the tool-page plug-ins with their
// agents, the help pages, the readme and licence texts and the uninstall program), the menu
// folder with its links, and the registry items: the tool plug-ins' registration, which the
// console reads to find its tool pages, and each program's language choice. The handlers adapt
// the script to the chosen language. No window: the setup program builds it as its form's
// contents. One script per process (the engine and the main link group are single). Main thread.

#include "setup/InstallEngine.h"
#include "setup/InstallFile.h"
#include "setup/NetLocation.h"
#include "setup/RegistryItems.h"
#include "setup/ShellLinks.h"
#include "setup/Translator.h"
#include "setup/UninstallLog.h"
#include "setup/Wizard.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace setup::product {

// Where the build machine's files lie, as the folders of a build tree: its root (the CMake
// build folder). The install side never reads them; a distribution build does.
struct TProductSources
{
    TProductSources(QString buildRoot = {}, QString settingsFolder = {})
        : BuildRoot(std::move(buildRoot)), SettingsFolder(std::move(settingsFolder))
    {
    }
    QString BuildRoot;
    // Where the network settings (NetworkSettings.h) may lie: beside the setup program.
    QString SettingsFolder;
};

// The build folder compiled into the setup program, or NW_BUILD_DIR when set; the setup
// program's own folder for the settings.
TProductSources DefaultSources();

// One tool plug-in as the console finds it: its registry subkey and library name, the class id
// (without braces) and the caption the registration carries.
struct TToolRegistration
{
    QString Name;
    QString Library;
    QString ClassId;
    QString Caption;
};
const std::vector<TToolRegistration> &ToolRegistrations();

// The registry key (HKEY_CURRENT_USER) under which each installed program finds its language:
// value name: the program's full path; text: "EXE" (no language module), "DE" or "PL".
inline const QString LanguageChoiceKey = QStringLiteral("\\Software\\Orvek\\Nodewarden\\Language");
// The product's folder below the program-files folder, and the menu folder's name.
inline const QString ProductFolder = QStringLiteral("/nodewarden");
inline const QString MenuFolder = QStringLiteral("/Orvek Nodewarden");

class TProductScript : public QObject
{
public:
    // Builds the whole script; raises what the kit raises (a second engine or main link group).
    explicit TProductScript(const TProductSources &sources = DefaultSources(),
                            QObject *parent = nullptr);
    ~TProductScript() override;

    // The language the handlers adapt to: the translator's target.
    TTrvlLanguage Language() const;

    // The handlers, with the language given (the wired events pass Language()).
    void MainInstallBeforeInstallObjects(TTrvlLanguage language);
    void HelpLinkBeforeProcess(TTrvlLanguage language);
    void ReadmeLinkBeforeProcess(TTrvlLanguage language);
    void UnInstallLinkBeforeProcess(TTrvlLanguage language);
    void InstallRegistryBeforeWriteEntry(TTrvlLanguage language, TRegistryEntry *entry);

    TInstall *MainInstall = nullptr;
    std::unique_ptr<TTranslator> MainTranslator;
    QList<TDialogManager *> DialogManagers;

    TInstallDirectory *idMiscellaneous = nullptr;
    TInstallGroup *Group = nullptr;
    TInstallDirectory *FileGroup = nullptr;
    TInstallDirectory *Tools = nullptr;
    TInstallDirectory *Help = nullptr;
    TInstallDirectory *DE_ResourcesGroup = nullptr;
    TInstallDirectory *PL_ResourcesGroup = nullptr;

    TUninstallEXE *ifUninstallEXE = nullptr;
    TInstallFile *Kord = nullptr;
    TInstallFile *Pelto = nullptr;
    TInstallFile *Help_US = nullptr;
    TInstallFile *ReadMe_US = nullptr;
    TInstallFile *Readme_DE = nullptr;
    TInstallFile *Readme_PL = nullptr;
    // Every file of the script but the uninstall program, in the order of their ids.
    QList<TInstallFile *> Files;

    TMainLinkGroup *MainFolder = nullptr;
    TInstallMainLink *MainLink = nullptr;
    TInstallMainLink *HelpLink = nullptr;
    TInstallMainLink *UnInstallLink = nullptr;
    TInstallMainLink *ReadmeLink = nullptr;
    TInstallMainLink *PeltoLink = nullptr;

    TInstallRegistry *InstallRegistry = nullptr;
    QList<TInstallRegistry *> ToolKeys;

    // A network distribution's location (null in a traditional one), and the login window's
    // run before the server's list of files is read: it asks once for a named login's password
    // and raises EAIUserAbort when the user cancels. Tests replace the window's run.
    std::unique_ptr<TCustomNetInstallLocation> NetLocation;
    std::function<std::optional<TLoginInformation>(const TLoginInformation &)> AskLogin;
    void MainInstallBeforeReadArchiveInfo();

private:
    TInstallFile *AddFile(TFileContainer *into, const QString &buildFolder, const QString &name,
                          const QString &destName = QString());
    TInstallDirectory *AddDirectory(TInstallContainer *into, const QString &name,
                                    const QString &description, const QString &destDir);
    TInstallMainLink *AddLink(const QString &name, const QString &linkName,
                              TInstallContainer *target);

    TProductSources FSources;
    int FNextId = 1;
    bool FLoginGiven = false;
};

} // namespace setup::product

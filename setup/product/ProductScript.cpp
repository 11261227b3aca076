/*
 * Builds the whole install script in code: the constructor creates the install object, its dialog
 * managers, directories, files, menu links and registry items, and ties them together. Sources are
 * found below a build root, and a settings file beside the program turns the script into a network
 * distribution. What depends on the user's language or login is left to handlers, which the engine
 * calls during the run and which adjust the objects built earlier. The constructor's order
 * matters: containers come before their contents, and files before the links that point to them.
 */
#include "setup/product/ProductScript.h"

#include "setup/KitExceptions.h"
#include "setup/product/NetworkSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#ifndef NW_PRODUCT_BUILD_ROOT
// Keeps the unit compiling when the build defines no root; DefaultSources turns to it when
// NW_BUILD_DIR is unset or empty.
#define NW_PRODUCT_BUILD_ROOT ""
#endif

namespace setup::product {

namespace {

// The console's help pages, installed into the help folder; the help link opens the first.
const char *const HelpPages[] = {
    "index.html", "main.html",   "servers.html", "login.html", "1000.html",  "100069.html",
    "62350.html", "62351.html",  "62310.html",   "62359.html", "62361.html", "12110.html",
    "12120.html", "100072.html", "40100.html",   "2300.html",  "2200.html",  "13235.html",
    "50000.html", "13310.html",  "13311.html",   "13320.html", "13321.html", "13322.html",
    "13323.html", "12105.html",  "25000.html",   "100061.html"};

// The agent module files the build writes beside the console: the one-shot agent and its
// variant, the remote-process and remote-console agents, and the scheduler's and the
// extender's agents, which the console copies to a server when it installs its agents.
const char *const ConsoleAgentFiles[] = {"ZP5LIB.NLM", "ZP5LIB0.NLM", "ZP5CS.NLM",
                                         "ZP5RC.NLM",  "RIBO.NLM",    "FESKO.NLM"};

// Where the build puts what the script installs, below its root.
const QString ConsoleDir = QStringLiteral("console");
const QString ToolsDir = QStringLiteral("console/tools");
const QString RconsoleDir = QStringLiteral("rconsole");
const QString UninstallDir = QStringLiteral("setup/uninstall");
const QString TextsDir = QStringLiteral("setup/product");
const QString HelpDir = QStringLiteral("setup/product/help");
// A single file, unlike the folders above: it goes straight into the presetup list and not through
// AddFile.
const QString ClientLibraryFile = QStringLiteral("lab/tools/libnwcalls.so");

} // namespace

// The environment wins over the compiled-in root, so a build tree can be chosen without
// recompiling. The settings folder is the program's own; Qt can tell it only once an application
// object exists, and without one the constructor skips the network settings.
TProductSources DefaultSources()
{
    const QString fromEnvironment = qEnvironmentVariable("NW_BUILD_DIR");
    return {fromEnvironment.isEmpty() ? QStringLiteral(NW_PRODUCT_BUILD_ROOT) : fromEnvironment,
            QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()};
}

// The table is built on the first call and shared afterwards. The constructor makes one registry
// item for each row, with Name as the last part of its key.
const std::vector<TToolRegistration> &ToolRegistrations()
{
    // Caption and class id as the plug-ins' own metadata give them, so that the console shows
    // the same tool whether it finds it through the registry or in its plug-in folder.
    static const std::vector<TToolRegistration> tools{
        {QStringLiteral("Fesko"), QStringLiteral("fesko.tpx"),
         QStringLiteral("5027C520-4434-11D2-8352-00A024D5AE34"),
         QStringLiteral("Console Extender")},
        {QStringLiteral("Ribo"), QStringLiteral("ribo.tpx"),
         QStringLiteral("0BB3869A-32A8-11D2-8338-00A024D5AE34"), QStringLiteral("Scheduler")},
        {QStringLiteral("Mula"), QStringLiteral("mula.tpx"),
         QStringLiteral("3F925ABF-3E0D-11D2-8349-00A024D5AE34"), QStringLiteral("Antivirus")}};
    return tools;
}

// The script is the QObject parent of what it creates, while SetContainer gives each object its
// place in the install tree. The two relations are separate: the first decides lifetime, the
// second what is installed where.
TProductScript::TProductScript(const TProductSources &sources, QObject *parent)
    : QObject(parent), FSources(sources)
{
    setObjectName(QStringLiteral("Main"));
    // Comes before the FindSpecifier calls below, which look the standard specifiers up.
    EnsureStandardSpecifiers(this);
    MainTranslator = std::make_unique<TTranslator>();
    MainTranslator->LoadCompiledTables();

    MainInstall = new TInstall(this);
    MainInstall->setObjectName(QStringLiteral("MainInstall"));
    MainInstall->SetAutoMaximizeWindow(false);
    MainInstall->SetHideMainForm(true);
    MainInstall->SetDestDirType(StandardPathSpecifiers().FindSpecifier<TpsProgramFiles>());
    MainInstall->SetDestDir(ProductFolder);
    MainInstall->Information.CompanyName = QStringLiteral("Orvek Software");
    MainInstall->Information.ProductName = QStringLiteral("Orvek Nodewarden");
    MainInstall->Information.Version = QStringLiteral("3.0");
    MainInstall->UseLoadingProgram = true;
    MainInstall->Reboot = false;
    MainInstall->SetInstallTypes({itFull});
    MainInstall->SetArchiveFileType(StandardPathSpecifiers().FindSpecifier<TpsMainArchiveFile>());
    // The install object gets a bare pointer; the script keeps ownership, and its destructor
    // deletes the objects before the translator goes.
    MainInstall->Translator = MainTranslator.get();
    // The licence and readme pages read these beside the setup program.
    QStringList presetup;
    for (const char *name :
         {"LICENCE.DE", "LICENCE.ENG", "LICENCE.PL", "README.DE", "README.ENG", "README.PL"})
        presetup << QDir(FSources.BuildRoot).filePath(TextsDir + u'/' + QLatin1String(name));
    // The client's library of calls travels beside the setup program, where its client check
    // finds it first.
    presetup << QDir(FSources.BuildRoot).filePath(ClientLibraryFile);
    // A network distribution: every file is fetched from the settings' address, and the
    // settings travel with the setup program.
    if (!FSources.SettingsFolder.isEmpty()) {
        // Without a settings file the optional is empty and the script stays a traditional
        // distribution. A malformed address raises out of the constructor.
        if (const std::optional<TLoginInformation> login =
                ReadNetworkSettings(FSources.SettingsFolder)) {
            NetLocation = std::make_unique<TCustomNetInstallLocation>();
            NetLocation->SetLoginInformation(*login);
            // Also a bare pointer: NetLocation must live as long as MainInstall does.
            MainInstall->NetLocation = NetLocation.get();
            MainInstall->SetDistributeType(dtWeb);
            presetup << QDir(FSources.SettingsFolder).filePath(NetworkSettingsName);
            MainInstall->OnBeforeReadArchiveInfo = [this](TCustomInstall *) {
                MainInstallBeforeReadArchiveInfo();
            };
            // An empty result means that the user cancelled, which
            // MainInstallBeforeReadArchiveInfo turns into an abort of the run.
            AskLogin = [](const TLoginInformation &given) -> std::optional<TLoginInformation> {
                TNetLoginForm form(given);
                if (form.exec() != QDialog::Accepted)
                    return std::nullopt;
                return form.Login();
            };
        }
    }
    // Set only here because the network branch above may still add the settings file to the list.
    MainInstall->SetPresetupFiles(presetup);
    // No common-controls library exists here and no update of it is shipped, so the handler
    // that decides whether to install one (OnAfterInitialized) has nothing to do.
    MainInstall->OnBeforeInstallObjects = [this](TInstallContainer *) {
        // Language() is asked when the event comes, not while the script is built, since the user
        // may pick another language on a page in between. The link and registry handlers below do
        // the same.
        MainInstallBeforeInstallObjects(Language());
    };

    // One manager for each stage of the run. The before-install one keeps the plain name; the
    // others add their type's number, which keeps the object names distinct.
    for (const TManagerType type : {dmBeforeInstall, dmAfterGoodInstall, dmAfterBadInstall,
                                    dmDuringCopyFiles, dmChangeDisk, dmReboot}) {
        auto *manager = new TDialogManager(this);
        manager->setObjectName(type == dmBeforeInstall
                                   ? QStringLiteral("DialogManager")
                                   : QStringLiteral("DialogManager%1").arg(int(type)));
        manager->ManagerType = type;
        manager->SetContainer(MainInstall);
        DialogManagers << manager;
    }

    // The uninstall program, in a folder of its own.
    idMiscellaneous = AddDirectory(MainInstall, QStringLiteral("idMiscellaneous"),
                                   QStringLiteral("Uninstall"), QStringLiteral("/uninstall"));
    ifUninstallEXE = new TUninstallEXE(this);
    ifUninstallEXE->setObjectName(QStringLiteral("ifUninstallEXE"));
    ifUninstallEXE->IncludeFromDir = QDir(FSources.BuildRoot).filePath(UninstallDir);
    // The uninstall program has a fixed id and takes none from the FNextId count that AddFile
    // uses.
    ifUninstallEXE->UniqueID = 0;
    ifUninstallEXE->SetContainer(idMiscellaneous);
    ifUninstallEXE->SetArchiveFileType(psContainerArchiveFile());

    // The programs and what travels with them.
    Group = new TInstallGroup(this);
    Group->setObjectName(QStringLiteral("Group"));
    Group->Description = QStringLiteral("Program files");
    // The user cannot leave the program files out; the links made further down point into this
    // group.
    Group->DialogOptions.AllowExcludeInclude = false;
    Group->SetContainer(MainInstall);
    Group->SetArchiveFileType(psContainerArchiveFile());
    Group->SetDestDirType(psContainerDestDir());
    Group->SetDestDir(QStringLiteral("/"));
    FileGroup =
        AddDirectory(Group, QStringLiteral("FileGroup"), QStringLiteral("US"), QStringLiteral("/"));
    // Destinations are relative to the container, so these files land in "/tools" below the folder
    // of FileGroup.
    Tools = AddDirectory(FileGroup, QStringLiteral("Tools"), QStringLiteral("Tools"),
                         QStringLiteral("/tools"));
    Help = AddDirectory(FileGroup, QStringLiteral("Help"), QStringLiteral("Help"),
                        QStringLiteral("/help"));
    // Both language groups are built every time; MainInstallBeforeInstallObjects decides at
    // install time which of them counts.
    DE_ResourcesGroup =
        AddDirectory(Group, QStringLiteral("DE_ResourcesGroup"), QStringLiteral("DE"), QString());
    PL_ResourcesGroup =
        AddDirectory(Group, QStringLiteral("PL_ResourcesGroup"), QStringLiteral("PL"), QString());

    // Kord, Pelto, ReadMe_US and the other kept pointers serve as link targets later on; files
    // that nothing refers to again are added without keeping the result.
    Kord = AddFile(FileGroup, ConsoleDir, QStringLiteral("kord"));
    AddFile(FileGroup, ConsoleDir, QStringLiteral("kordtask"));
    Pelto = AddFile(FileGroup, RconsoleDir, QStringLiteral("pelto"));
    for (const char *name : ConsoleAgentFiles)
        AddFile(FileGroup, ConsoleDir, QLatin1String(name));
    ReadMe_US =
        AddFile(FileGroup, TextsDir, QStringLiteral("README.ENG"), QStringLiteral("README.txt"));
    AddFile(FileGroup, TextsDir, QStringLiteral("LICENCE.ENG"), QStringLiteral("LICENCE.txt"));
    // Each plug-in beside the agent it installs on a server, and what that agent reads.
    AddFile(Tools, ToolsDir, QStringLiteral("fesko.tpx"));
    // FESKO.NLM and RIBO.NLM are installed twice: above from the console's folder into the program
    // folder, and here from the tools folder beside their plug-ins.
    AddFile(Tools, ToolsDir, QStringLiteral("FESKO.NLM"));
    AddFile(Tools, ToolsDir, QStringLiteral("DOWN.ZSC"));
    AddFile(Tools, ToolsDir, QStringLiteral("ribo.tpx"));
    AddFile(Tools, ToolsDir, QStringLiteral("RIBO.NLM"));
    AddFile(Tools, ToolsDir, QStringLiteral("mula.tpx"));
    AddFile(Tools, ToolsDir, QStringLiteral("MULA.NLM"));
    AddFile(Tools, ToolsDir, QStringLiteral("MULA.DAT"));
    for (const char *name : HelpPages) {
        TInstallFile *page = AddFile(Help, HelpDir, QLatin1String(name));
        // Only the first page passes this test, so Help_US is index.html. Putting another page at
        // the head of HelpPages would change what the help link opens.
        if (!Help_US)
            Help_US = page;
    }
    Readme_DE = AddFile(DE_ResourcesGroup, TextsDir, QStringLiteral("README.DE"),
                        QStringLiteral("LIESMICH.txt"));
    Readme_PL = AddFile(PL_ResourcesGroup, TextsDir, QStringLiteral("README.PL"),
                        QStringLiteral("CZYTAJTO.txt"));

    // The menu folder and its entries.
    MainFolder = new TMainLinkGroup(this);
    MainFolder->setObjectName(QStringLiteral("MainFolder"));
    MainFolder->SetContainer(MainInstall);
    MainFolder->SetDestDir(MenuFolder);
    // The targets must exist by now, as AddLink stores the pointer it is given. MainLink and
    // PeltoLink get no handler and are therefore the same in every language.
    MainLink =
        AddLink(QStringLiteral("TInstallMainLink"), QStringLiteral("Orvek Nodewarden.LNK"), Kord);
    HelpLink = AddLink(QStringLiteral("HelpLink"), QStringLiteral("Help.LNK"), Help_US);
    HelpLink->OnBeforeProcess = [this](TInstallContainer *) { HelpLinkBeforeProcess(Language()); };
    UnInstallLink =
        AddLink(QStringLiteral("UnInstallLink"), QStringLiteral("Uninstall.LNK"), ifUninstallEXE);
    UnInstallLink->OnBeforeProcess = [this](TInstallContainer *) {
        UnInstallLinkBeforeProcess(Language());
    };
    ReadmeLink = AddLink(QStringLiteral("ReadmeLink"), QStringLiteral("Readme.lnk"), ReadMe_US);
    ReadmeLink->OnBeforeProcess = [this](TInstallContainer *) {
        ReadmeLinkBeforeProcess(Language());
    };
    PeltoLink = AddLink(QStringLiteral("TInstallMainLink1"), QStringLiteral("PELTO32.LNK"), Pelto);

    // The registry items.
    const auto addKey = [this](const QString &name, TRootKeys root) {
        auto *item = new TInstallRegistry(this);
        item->setObjectName(name);
        item->RootKey = root;
        item->SetContainer(MainInstall);
        return item;
    };
    // These three items name a kind of key instead of a path, and get no entries here.
    addKey(QStringLiteral("CompanyNameReg"), hkLocalMachine)->SetKeySpecifierType(ksCompanyName);
    addKey(QStringLiteral("ProductNameReg"), hkLocalMachine)->SetKeySpecifierType(ksProductName);
    addKey(QStringLiteral("VersionReg"), hkLocalMachine)->SetKeySpecifierType(ksVersion);
    // The language choice is kept per user, unlike the machine-wide items around it.
    InstallRegistry = addKey(QStringLiteral("InstallRegistry"), hkCurrentUser);
    InstallRegistry->SetKey(LanguageChoiceKey);
    // Bare program names for now: the destination folder is not settled yet, so the handler below
    // puts it in front just before each entry is written.
    for (const char *program : {"pelto", "kordtask", "kord"})
        InstallRegistry->Entries().Add()->Ident = QLatin1String(program);
    InstallRegistry->OnBeforeWriteEntry = [this](TCustomInstallRegistry *, TRegistryEntry *entry,
                                                 bool &) {
        InstallRegistryBeforeWriteEntry(Language(), entry);
    };
    const QString toolsKey = QStringLiteral("\\SOFTWARE\\Orvek\\Nodewarden\\Tools");
    // The parent key has an item of its own, without entries, made ahead of the tools' subkeys.
    addKey(QStringLiteral("Registry"), hkLocalMachine)->SetKey(toolsKey);
    for (const TToolRegistration &tool : ToolRegistrations()) {
        // ToolKeys grows at the end of each pass, so the three tools become Registry1, Registry2
        // and Registry3, and the parent item keeps the plain "Registry".
        TInstallRegistry *item = addKey(
            QStringLiteral("Registry") + QString::number(ToolKeys.size() + 1), hkLocalMachine);
        item->SetKey(toolsKey + u'\\' + tool.Name);
        const auto add = [item](const QString &ident, const QString &text) {
            TRegistryEntry *entry = item->Entries().Add();
            entry->Ident = ident;
            entry->SetText(text);
            return entry;
        };
        add(QStringLiteral("Descr"), tool.Caption);
        add(QStringLiteral("Key"), tool.ClassId);
        // The tools folder depends on the destination the user chooses, so the entry carries the
        // specifier of Tools rather than a path fixed here.
        add(QStringLiteral("Path"), QStringLiteral("%p"))->SetPathSpecifier(Tools->PathSpecifier());
        ToolKeys << item;
    }
}

TProductScript::~TProductScript()
{
    // The objects go before the translator they may ask, the last made first.
    const QObjectList objects = children();
    // Walks a copy of the list, because every deleted child removes itself from the real one. Left
    // to QObject's own destructor, the children would go only after the members, when
    // MainTranslator and NetLocation no longer exist.
    for (auto it = objects.crbegin(); it != objects.crend(); ++it)
        delete *it;
}

// The language the handlers work with: the translator's target once there is one, until then the
// language TranslateInto gives.
TTrvlLanguage TProductScript::Language() const
{
    if (const TLanguage *target = MainTranslator->TargetLanguage())
        return target->LanguageIdent();
    return MainTranslator->TranslateInto();
}

// Makes a directory whose archive and destination both follow its container, so moving the
// container moves the directory along with it.
TInstallDirectory *TProductScript::AddDirectory(TInstallContainer *into, const QString &name,
                                                const QString &description, const QString &destDir)
{
    auto *directory = new TInstallDirectory(this);
    directory->setObjectName(name);
    directory->Description = description;
    directory->SetContainer(into);
    directory->SetArchiveFileType(psContainerArchiveFile());
    directory->SetDestDirType(psContainerDestDir());
    directory->SetDestDir(destDir);
    return directory;
}

// Adds one file from a folder below the build root, installed as destName, or under its own name
// when none is given. Ids count up in the order of the calls, so building and installing with the
// same script agree on them; a file inserted in the middle shifts the ids of all that follow.
TInstallFile *TProductScript::AddFile(TFileContainer *into, const QString &buildFolder,
                                      const QString &name, const QString &destName)
{
    auto *file = new TInstallFile(this);
    file->setObjectName(QStringLiteral("InstallFile%1").arg(FNextId));
    file->FileName = name;
    file->DestName = destName.isEmpty() ? name : destName;
    file->IncludeFromDir = QDir(FSources.BuildRoot).filePath(buildFolder);
    file->OverwriteMode = owAlways;
    file->UniqueID = FNextId++;
    file->SetContainer(into);
    file->SetArchiveFileType(psContainerArchiveFile());
    Files << file;
    return file;
}

TInstallMainLink *TProductScript::AddLink(const QString &name, const QString &linkName,
                                          TInstallContainer *target)
{
    auto *link = new TInstallMainLink(this);
    link->setObjectName(name);
    link->SetObjectLink(target);
    // The name has to follow the target: until Loading is set, a new target would name the link
    // after itself.
    link->SetLinkName(linkName);
    // From here on the writers only store: the handlers change a target or a name alone, and
    // the designer's naming rules (a new target names the link after itself) play no part.
    link->Loading = true;
    return link;
}

void TProductScript::MainInstallBeforeInstallObjects(TTrvlLanguage language)
{
    // Both flags are written on each call, so nothing is left over from an earlier language:
    // Polish gives PL on and DE off, German the reverse, English both off.
    PL_ResourcesGroup->Include = language == tlPolish;
    DE_ResourcesGroup->Include = language == tlGerman;
}

void TProductScript::MainInstallBeforeReadArchiveInfo()
{
    // Asks once at most for a completed login: there is nothing to ask without a network location,
    // after a login was given, or when the address names no user.
    if (!NetLocation || FLoginGiven || NetLocation->LoginInformation().Anonymous)
        return;
    const std::optional<TLoginInformation> login = AskLogin(NetLocation->LoginInformation());
    // Cancelling leaves FLoginGiven false, so a later reading of the archive information would ask
    // again.
    if (!login)
        throw EAIUserAbort();
    // The typed login replaces the one from the settings before the engine goes on to read the
    // archive information.
    NetLocation->SetLoginInformation(*login);
    FLoginGiven = true;
}

void TProductScript::HelpLinkBeforeProcess(TTrvlLanguage language)
{
    // The help pages exist in English only: every language opens them.
    if (language == tlEnglish || language == tlGerman) {
        // Target and name are both set, so the result does not depend on an earlier call. In a
        // language not listed here the link stays as the constructor made it.
        HelpLink->SetObjectLink(Help_US);
        HelpLink->SetLinkName(QStringLiteral("Help.LNK"));
    } else if (language == tlPolish) {
        HelpLink->SetObjectLink(Help_US);
        HelpLink->SetLinkName(QStringLiteral("Pomoc.LNK"));
    }
}

void TProductScript::ReadmeLinkBeforeProcess(TTrvlLanguage language)
{
    // Each target must lie in a group that is installed for the same language: Readme_DE and
    // Readme_PL arrive only when MainInstallBeforeInstallObjects has included their groups, while
    // ReadMe_US belongs to the common files. The link's name stays the same.
    if (language == tlEnglish)
        ReadmeLink->SetObjectLink(ReadMe_US);
    else if (language == tlGerman)
        ReadmeLink->SetObjectLink(Readme_DE);
    else if (language == tlPolish)
        ReadmeLink->SetObjectLink(Readme_PL);
}

void TProductScript::UnInstallLinkBeforeProcess(TTrvlLanguage language)
{
    // Other languages keep the name "Uninstall.LNK" from the constructor; the target is the same
    // for all.
    if (language == tlPolish)
        UnInstallLink->SetLinkName(QStringLiteral("Usuń"));
}

void TProductScript::InstallRegistryBeforeWriteEntry(TTrvlLanguage language, TRegistryEntry *entry)
{
    // Turns the bare name into the program's full path: with the destination "/opt/app", "kord"
    // becomes "/opt/app/kord". The entry's text is then the code of the language, with "EXE"
    // standing for English.
    entry->Ident = MainInstall->GetDestinationDir() + u'/' + entry->Ident;
    if (language == tlEnglish)
        entry->SetText(QStringLiteral("EXE"));
    else if (language == tlGerman)
        entry->SetText(QStringLiteral("DE"));
    else if (language == tlPolish)
        entry->SetText(QStringLiteral("PL"));
}

} // namespace setup::product

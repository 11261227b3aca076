// The suite's install script: its file table against the build, its links and registry items
// per language, and its tool registration against what the console reads.
#include "console/ToolPages.h"
#include "setup/product/ProductScript.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace setup;
using namespace setup::product;

// Hands the script the build folder its files are taken from. NW_BUILD_ROOT must be a string
// literal given at compile time, because it is also joined to other literals below.
TProductSources Build()
{
    return {QStringLiteral(NW_BUILD_ROOT)};
}

// Once sorted, each id must equal its own position, which rules out duplicates and gaps together:
// 0, 1, 1, 3 would fail at position 2.
TEST(ProductScript, UniqueIdsAreContiguousFromZero)
{
    TProductScript script(Build());
    QList<int> ids;
    for (TCustomInstallFile *file : InstallFiles())
        ids << file->UniqueID;
    std::sort(ids.begin(), ids.end());
    // The list of install files holds exactly one more than the script's own Files, so a file
    // object left over from elsewhere would show up here.
    ASSERT_EQ(ids.size(), script.Files.size() + 1);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ(ids[i], i);
    // As no id occurs twice, the uninstaller holding 0 means that the other files are numbered
    // from 1.
    EXPECT_EQ(script.ifUninstallEXE->UniqueID, 0);
}

TEST(ProductScript, EveryFileComesFromTheBuild)
{
    TProductScript script(Build());
    for (TCustomInstallFile *file : InstallFiles()) {
        // SourcePath is asked of TInstallFile, not of the listed base type. The cast gives null
        // for an object of another kind, and the assertion then ends the test before the pointer
        // is used.
        auto *installFile = dynamic_cast<TInstallFile *>(file);
        ASSERT_TRUE(installFile);
        EXPECT_TRUE(QFileInfo(installFile->SourcePath()).isFile())
            << installFile->SourcePath().toStdString();
        EXPECT_EQ(installFile->OverwriteMode, owAlways);
    }
    // Presetup files are plain paths and not file objects, so they need a check of their own.
    for (const QString &file : script.MainInstall->PresetupFiles())
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();

    // Every page of the console's help is installed, and no other.
    QSet<QString> installed;
    for (TCustomInstallFile *file : InstallFiles())
        if (file->Container() == script.Help)
            installed << file->FileName;
    // The names are read from the source folder when the test runs, so adding a page there fails
    // the test until the script installs it. Subfolders are not searched, and the names come
    // without a path, as FileName does.
    const QStringList pages = QDir(QStringLiteral(NW_SOURCE_ROOT "/console/help"))
                                  .entryList({QStringLiteral("*.html")}, QDir::Files);
    EXPECT_EQ(installed, QSet<QString>(pages.begin(), pages.end()));
}

TEST(ProductScript, FoldersBelowTheProgramFolder)
{
    TProductScript script(Build());
    // With no base folder set, the destination below stands as a whole path and is not placed
    // under another one.
    script.MainInstall->SetDestDirType(nullptr);
    script.MainInstall->SetDestDir(QStringLiteral("/opt/nodewarden"));
    // The rows cover files directly in the program folder, files in a subfolder, and readmes whose
    // installed names differ by language.
    const struct
    {
        TInstallFile *File;
        QString Path;
    } cases[] = {
        {script.Kord, QStringLiteral("/opt/nodewarden/kord")},
        {script.Pelto, QStringLiteral("/opt/nodewarden/pelto")},
        {script.ifUninstallEXE, QStringLiteral("/opt/nodewarden/uninstall/uninstall")},
        {script.Help_US, QStringLiteral("/opt/nodewarden/help/index.html")},
        {script.Readme_DE, QStringLiteral("/opt/nodewarden/LIESMICH.txt")},
        {script.Readme_PL, QStringLiteral("/opt/nodewarden/CZYTAJTO.txt")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.File->DestinationPath(), c.Path);
    // The plug-ins lie where the console looks for them by folder as well.
    EXPECT_EQ(script.Tools->GetDestinationDir(),
              QStringLiteral("/opt/nodewarden/") + console::ToolsFolderName);
}

TEST(ProductScript, HandlersPerLanguage)
{
    const struct
    {
        TTrvlLanguage Language;
        bool German, Polish;
        const char *HelpName;
        const char *Readme;
        const char *UninstallName;
        const char *LocaleText;
    } cases[] = {
        {tlEnglish, false, false, "Help.LNK", "README.txt", "Uninstall.LNK", "EXE"},
        {tlGerman, true, false, "Help.LNK", "LIESMICH.txt", "Uninstall.LNK", "DE"},
        {tlPolish, false, true, "Pomoc.LNK", "CZYTAJTO.txt", "Usuń", "PL"},
        // Another language: nothing of the two, the links as stored, the entries' own text.
        {tlFrench, false, false, "Help.LNK", "README.txt", "Uninstall.LNK", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Language));
        // The handlers change groups, links and entries in place, so each language gets a new
        // script. With a shared one, German settings could carry over into the Polish row.
        TProductScript script(Build());
        script.MainInstall->SetDestDirType(nullptr);
        script.MainInstall->SetDestDir(QStringLiteral("/opt/nodewarden"));
        // The handlers are called directly with the language, so no installation has to run.
        script.MainInstallBeforeInstallObjects(c.Language);
        script.HelpLinkBeforeProcess(c.Language);
        script.ReadmeLinkBeforeProcess(c.Language);
        script.UnInstallLinkBeforeProcess(c.Language);
        EXPECT_EQ(script.DE_ResourcesGroup->Include, c.German);
        EXPECT_EQ(script.PL_ResourcesGroup->Include, c.Polish);
        EXPECT_EQ(script.HelpLink->LinkName(), QString::fromUtf8(c.HelpName));
        // The help link changes its name by language but keeps the same target.
        EXPECT_EQ(script.HelpLink->ObjectLink(), script.Help_US);
        // For the readme it is the target that changes, so the check follows the link to the file
        // and compares its installed name.
        EXPECT_EQ(static_cast<TInstallFile *>(script.ReadmeLink->ObjectLink())->DestName,
                  QString::fromUtf8(c.Readme));
        EXPECT_EQ(script.UnInstallLink->LinkName(), QString::fromUtf8(c.UninstallName));

        QStringList idents;
        for (qsizetype i = 0; i < script.InstallRegistry->Entries().Count(); ++i) {
            TRegistryEntry *entry = script.InstallRegistry->Entries().Items(i);
            // The handler fills in both the name and the text of the entry, so they are read only
            // after it has run.
            script.InstallRegistryBeforeWriteEntry(c.Language, entry);
            idents << entry->Ident;
            EXPECT_EQ(entry->Text(), QString::fromUtf8(c.LocaleText));
        }
        // The list comparison takes the order into account: the entries must come as pelto,
        // kordtask, kord in every language.
        EXPECT_EQ(idents, (QStringList{QStringLiteral("/opt/nodewarden/pelto"),
                                       QStringLiteral("/opt/nodewarden/kordtask"),
                                       QStringLiteral("/opt/nodewarden/kord")}));
    }
}

TEST(ProductScript, LinksOfTheMenuFolder)
{
    // No language handler runs here, so the links are checked with the names and targets they are
    // stored with. The comparison is case-sensitive, hence the mixed spelling of the extensions.
    TProductScript script(Build());
    const struct
    {
        TInstallMainLink *Link;
        const char *Name;
        TInstallContainer *Target;
    } cases[] = {
        {script.MainLink, "Orvek Nodewarden.LNK", script.Kord},
        {script.HelpLink, "Help.LNK", script.Help_US},
        {script.UnInstallLink, "Uninstall.LNK", script.ifUninstallEXE},
        {script.ReadmeLink, "Readme.lnk", script.ReadMe_US},
        {script.PeltoLink, "PELTO32.LNK", script.Pelto},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.Link->LinkName(), QString::fromUtf8(c.Name));
        EXPECT_EQ(c.Link->ObjectLink(), c.Target);
        EXPECT_EQ(c.Link->Container(), script.MainFolder);
    }
}

// The registration the script writes is what the console reads: each tool found with the
// caption and class id its own library carries, in the installed tools folder.
TEST(ProductScript, ToolRegistrationAgreesWithTheConsoleAndThePlugins)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString dest = temp.filePath(QStringLiteral("nodewarden"));
    TProductScript script(Build());
    script.MainInstall->SetDestDirType(nullptr);
    script.MainInstall->SetDestDir(dest);
    // QFile::copy does not create folders, so the tools folder must exist before the libraries are
    // copied into it.
    ASSERT_TRUE(QDir().mkpath(script.Tools->GetDestinationDir()));
    for (const TToolRegistration &tool : ToolRegistrations()) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(NW_BUILD_ROOT "/console/tools/") + tool.Library,
                                script.Tools->GetDestinationDir() + u'/' + tool.Library));
    }
    // Only the tool keys are processed, so the libraries had to be copied by hand above.
    for (TInstallRegistry *item : std::as_const(script.ToolKeys))
        item->Process();

    const std::vector<console::TToolEntry> found = console::RegisteredTools();
    // Equal counts rule out a tool that was registered but not found, and also an extra entry from
    // elsewhere.
    ASSERT_EQ(found.size(), ToolRegistrations().size());
    for (const console::TToolEntry &entry : found) {
        const console::TPluginMetaData meta = console::ReadPluginMetaData(entry.LibraryPath());
        ASSERT_TRUE(meta.IsPlugin) << entry.LibraryPath().toStdString();
        EXPECT_EQ(QFileInfo(entry.LibraryPath()).path(), script.Tools->GetDestinationDir());
        EXPECT_EQ(entry.Caption, meta.Caption);
        // The console's class id text has no braces while the library's has them, so they are
        // added before comparing.
        EXPECT_EQ(u'{' + entry.ClassIdText() + u'}', meta.ClassId);
    }
}

} // namespace

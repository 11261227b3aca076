// Stored configurations from the keyboard: a new user stores FS1's configuration (Server,
// Advanced, Stored Configurations, Insert, the proposed name taken), loads a module on FS1
// (Ctrl+L), and compares FS1 with what was stored (Server, Advanced, Analyse): the module shows
// as added. Pictures of both dialogs at 100% and 200%.

#include "console/tests/journeys/JourneyWorld.h"
#include "console/uCompareDlg.h"
#include "console/uNLMLoadDlg.h"
#include "console/uStoredConfigDlg.h"
#include "nw/uCompareSets.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTreeWidget>

namespace journeys {
namespace {

// The module a test loads: version 2.05C of March 4, 2001.
lab::server::ModuleHeader AcmeHeader()
{
    // The report spells this version as 2.05C: the minor number 5 takes two digits and revision 3
    // becomes the third letter. The last wait of the test looks for that text together with the
    // file name and description set here, so a change to them has to be made there too.
    lab::server::ModuleHeader header;
    header.name = QStringLiteral("ACMEBKUP.NLM");
    header.description = QStringLiteral("Acme Backup Agent");
    header.majorVersion = 2;
    header.minorVersion = 5;
    header.revision = 3;
    header.date = QDate(2001, 3, 4);
    return header;
}

class CompareJourney : public JourneyTest
{
protected:
    void Picture(TJourney &Journey, const QString &Name, std::function<QWidget *()> Window)
    {
        // Window is called when the step runs and its result is used without a test for null. A
        // wait for the dialog therefore has to stand before each picture.
        Journey.Then(QStringLiteral("the picture ") + Name, [Name, Window] {
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(*Window(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    void AtDoubleScaleToo()
    {
        // Has to come last in a test, since it stops the console. The second run is at double
        // scale already and leaves at this test, so it does not start a third.
        if (!testsupport::atDoubleScale()) {
            Stop();
            const QString failed = testsupport::runCurrentTestAtDoubleScale();
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        }
    }

    // Declared before compareFolder, whose initializer reads the path. Members are destroyed in
    // reverse order, so the setting object goes while the folder is still on disk. The folder
    // starts empty, which is why the first wait can expect no configurations.
    QTemporaryDir folder;
    nw::ScopedSet compareFolder{nw::SetCompareSetsFolder, folder.path()};
};

TEST_F(CompareJourney, ANewUserStoresFS1LoadsAModuleAndSeesItAdded)
{
    // Given to FS1 before the console starts. It must not be loaded before the configuration is
    // stored, or the comparison would have nothing to report as added.
    world.module(QStringLiteral("FS1"), QStringLiteral("ACMEBKUP.NLM"), AcmeHeader());
    Start();
    // Each of these looks the dialog up anew at every call and gives null while it is not the
    // active modal one. They hold no pointer to a dialog that has since closed, and as they
    // capture nothing they can be copied into any step.
    const auto stored = [] { return ActiveModal<console::TStoredConfigDlg>(); };
    const auto input = [] { return ActiveModal<QInputDialog>(); };
    const auto load = [] { return ActiveModal<console::TNLMLoadDlg>(); };
    const auto compare = [] { return ActiveModal<console::TCompareDlg>(); };
    TJourney journey;
    journey.WaitFor(QStringLiteral("the window on FS1"), [this] { return Idle(); })
        .Keys(QStringLiteral("Alt+S"))
        .Keys(QStringLiteral("A"))
        .Keys(QStringLiteral("S"))
        .WaitFor(QStringLiteral("the stored configurations, none yet"),
                 [stored] {
                     // The focus matters as much as the note: the Insert that follows goes to
                     // whichever control holds the keyboard.
                     return stored() && stored()->EmptyNote->isVisible() &&
                            stored()->CfgList->hasFocus();
                 })
        .Keys(QStringLiteral("Insert"))
        .WaitFor(QStringLiteral("the name asked for, FS1's proposed"),
                 [input] {
                     return input() && input()->labelText() == QLatin1String("Configuration:") &&
                            input()->textValue() == QLatin1String("FS1 v5.00");
                 })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("FS1 v5.00 stored and listed"), [stored] {
            // The count is compared first, so that item 0 is read only when there is one.
            return stored() && stored()->CfgList->topLevelItemCount() == 1 &&
                   stored()->CfgList->topLevelItem(0)->text(0) == QLatin1String("FS1 v5.00");
        });
    Picture(journey, QStringLiteral("kord-stored-configurations"),
            [stored]() -> QWidget * { return stored(); });
    journey.Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("back in the window"), [this] { return Idle(); })
        .Keys(QStringLiteral("Ctrl+L"))
        .WaitFor(QStringLiteral("the load dialog"), [load] { return load() != nullptr; })
        .Type(QStringLiteral("LOAD ACMEBKUP"))
        .Keys(QStringLiteral("Tab"))
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("ACMEBKUP loaded on FS1"),
                 [this] {
                     // The server's module table is searched only when the window is idle again,
                     // so the Alt+S that follows does not meet a load still running.
                     if (!Idle())
                         return false;
                     for (const auto &module : world.moduleTable(QStringLiteral("FS1")))
                         if (module.fileName == QLatin1String("ACMEBKUP.NLM"))
                             return true;
                     return false;
                 })
        .Keys(QStringLiteral("Alt+S"))
        .Keys(QStringLiteral("A"))
        .Keys(QStringLiteral("N"))
        .WaitFor(QStringLiteral("the comparison's base: what was stored, FS1 ticked"), [compare] {
            // Each part protects the next: a current row of 0 means that item 0 exists, and the
            // count of servers is checked before the first server is read.
            return compare() && compare()->BaseSetsBox->currentRow() == 0 &&
                   compare()->BaseSetsBox->item(0)->text() == QLatin1String("FS1 v5.00") &&
                   compare()->ServersList->count() == 1 &&
                   compare()->ServersList->item(0)->checkState() == Qt::Checked;
        });
    Picture(journey, QStringLiteral("kord-compare-base"),
            [compare]() -> QWidget * { return compare(); });
    journey.Keys(QStringLiteral("Alt+A"))
        .WaitFor(QStringLiteral("the module shown as added"), [compare] {
            // value(2) is the third line of the report and gives an empty string while there are
            // fewer, so the wait simply goes on until the report is filled.
            return compare() && compare()->Page() == console::TCompareDlg::ResultsPage &&
                   compare()->ModuleReport->ShownLines().value(2).contains(
                       QLatin1String("Additional | FS1 | ACMEBKUP.NLM | Acme Backup Agent | "
                                     "2.05C"));
        });
    Picture(journey, QStringLiteral("kord-compare-results"),
            [compare]() -> QWidget * { return compare(); });
    journey.Keys(QStringLiteral("Escape")).WaitFor(QStringLiteral("the dialog closed"), [this] {
        return Idle();
    });
    EXPECT_TRUE(journey.Run());
    AtDoubleScaleToo();
}

} // namespace
} // namespace journeys

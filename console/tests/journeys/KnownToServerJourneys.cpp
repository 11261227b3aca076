// A journey through what FS1 knows of its network, from the keyboard: the tree's "Network"
// group opened with Enter at its LAN boards, a board chosen in the list with its statistics
// below, then the protocol stacks, the known networks and the known servers typed in the tree.
// Pictures of the four lists at 100% and 200%.

#include "console/FServerInfoPage.h"
#include "console/StatViewer.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uFKnown.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QTreeWidget>
#include <memory>

namespace journeys {
namespace {

using namespace console;

// Drives the server page's Network group from the keyboard, with one picture for each of its four
// lists. The test only queues steps on a TJourney and plays them with Run at the end, so the
// helpers look the page and its current sub-page up anew inside each step and answer null or empty
// while these are not there. Listed is the gate between steps: nothing is checked or pictured
// before the wanted leaf is shown with rows in it. A run at normal scale then starts the same test
// once more at double scale for the second set of pictures.
class KnownToServerJourney : public JourneyTest
{
protected:
    TServerInfoForm *ServerPage() { return Page<TServerInfoForm>(); }
    TKnownToServer *Known()
    {
        // The cast gives null while the sub-page is of another type, so callers can tell that the
        // tree has not yet reached one of these lists.
        return ServerPage() ? qobject_cast<TKnownToServer *>(ServerPage()->SubPage()) : nullptr;
    }
    QString Shown() { return ServerPage() ? ServerPage()->SelectedPath() : QString(); }
    // The list of the leaf shown, filled.
    std::function<bool()> Listed(const char *Leaf)
    {
        // The condition runs later than this call and keeps only the pointer Leaf, so pass a
        // string literal. Listed("Protocols") holds once the path is Information\Network\Protocols
        // and the list has at least one row; a list that stays empty never meets it.
        return [this, Leaf] {
            return Idle() &&
                   Shown() == QStringLiteral("Information\\Network\\") + QLatin1String(Leaf) &&
                   Known() && Known()->View().topLevelItemCount() > 0;
        };
    }
    void Picture(TJourney &Journey, const QString &Name)
    {
        Journey.Then(QStringLiteral("the picture ") + Name, [this, Name] {
            // The suffix keeps the two runs from writing the same picture: kord-server-protocols
            // at normal scale, kord-server-protocols@200 at double scale.
            const QString scale = testsupport::atDoubleScale() ? QStringLiteral("@200") : QString();
            EXPECT_FALSE(testsupport::saveScreenshot(Form(), Name + scale).isEmpty())
                << Name.toStdString();
        });
    }
    static void Pause(TJourney &Journey)
    {
        // The tree's keyboard search joins keys typed within the input interval into one word, so
        // without a pause "Protocols" followed by "Known N" could be sought as a single name. The
        // timer starts at the first check and not when the step is queued, so the wait counts from
        // the moment the journey gets here; at an interval of 400 ms it lasts over 800 ms.
        Journey.WaitFor(QStringLiteral("a pause"), [since = std::make_shared<QElapsedTimer>()] {
            if (!since->isValid())
                since->start();
            return since->elapsed() > 2 * QApplication::keyboardInputInterval();
        });
    }
};

TEST_F(KnownToServerJourney, ANewUserReadsWhatFS1KnowsOfItsNetworkFromTheKeyboard)
{
    Start();
    TJourney journey;
    journey.WaitFor(QStringLiteral("the server page with its tree in hand"), [this] {
        return Idle() && PageShown(pgServerInfo) && ServerPage() &&
               QApplication::focusWidget() == &ServerPage()->NavigationTree();
    });
    journey.Type(QStringLiteral("Network"))
        .WaitFor(QStringLiteral("the network group"),
                 [this] { return Idle() && Shown() == QLatin1String("Information\\Network"); })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the LAN boards"), Listed("LAN/WAN Drivers"))
        .Then(QStringLiteral("the loaded frames, each with its driver"),
              [this] {
                  // A wrong count leaves this step's lambda before row 0 is read, but it does not
                  // leave the test.
                  ASSERT_EQ(Known()->View().topLevelItemCount(), 2);
                  EXPECT_EQ(Known()->View().topLevelItem(0)->text(0), "CE100B_1_EII");
                  EXPECT_TRUE(Known()->View().topLevelItem(0)->text(1).startsWith("DRIVER v4.05"));
              })
        .Keys(QStringLiteral("Tab"))
        .Keys(QStringLiteral("Down"),
              [this] { return Known() && QApplication::focusWidget() == &Known()->View(); })
        .WaitFor(QStringLiteral("the board's statistics below"), [this] {
            // The type alone could be set before the figures are in, so more than five rows are
            // asked for as well.
            return Idle() && Known()->Viewer().StatType() == QLatin1String("LAN") &&
                   Known()->Viewer().Model().rowCount() > 5;
        });
    Picture(journey, QStringLiteral("kord-server-lan-boards"));
    // Typed names go to the widget with the focus, so the tree must have it back before the next
    // leaf is typed.
    journey.Keys(QStringLiteral("Shift+Tab"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the tree again"),
                 [this] { return QApplication::focusWidget() == &ServerPage()->NavigationTree(); });
    Pause(journey);
    journey.Type(QStringLiteral("Protocols"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the protocol stacks"), Listed("Protocols"));
    Picture(journey, QStringLiteral("kord-server-protocols"));
    Pause(journey);
    // Known Networks and Known Servers share their first word, so the letter after the space is
    // what tells them apart.
    journey.Type(QStringLiteral("Known N"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the known networks"), Listed("Known Networks"));
    Picture(journey, QStringLiteral("kord-server-known-networks"));
    Pause(journey);
    journey.Type(QStringLiteral("Known S"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the known servers"), Listed("Known Servers"))
        .Then(QStringLiteral("FS1 itself first"), [this] {
            EXPECT_EQ(Known()->View().topLevelItem(0)->text(0), "FS1");
            // The keyboard has stayed in the tree and no server was chosen in the list, so the
            // viewer has no statistics type, unlike the LAN board earlier.
            EXPECT_TRUE(Known()->Viewer().StatType().isEmpty());
        });
    Picture(journey, QStringLiteral("kord-server-known-servers"));
    EXPECT_TRUE(journey.Run());
    // The run at double scale skips this branch, which keeps it from starting yet another run. The
    // console is stopped first, so that it is not still up while the test runs again; an empty
    // answer means that run passed.
    if (!testsupport::atDoubleScale()) {
        Stop();
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys

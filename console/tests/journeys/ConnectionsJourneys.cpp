// Journeys through the connections page: a station's description given with F2 stays in the
// list after it refreshes, is kept in the station list's file, and is there at the next start.

#include "console/FConnsPage.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "nw/StationList.h"
#include "nw/uConnections.h"
#include "nw/widgets/NWConnList.h"

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QInputDialog>

namespace journeys {
namespace {

using namespace console;

class ConnectionsJourney : public JourneyTest
{
protected:
    nw::TNWConnList &Tree() { return Page<TConnsForm>()->ConnectedTree(); }

    // The second connection the list shows (the first is the current one from the start), by
    // its row; invalid while there is none.
    QModelIndex Connection()
    {
        nw::TNWConnList &tree = Tree();
        int seen = 0;
        for (QModelIndex at = tree.model()->index(0, 0); at.isValid(); at = tree.indexBelow(at))
            if (tree.Tree().Nodes().Info(tree.NodeAt(at)).Image == nw::tkConnection && seen++ == 1)
                return at;
        return {};
    }
    QString Text(const QModelIndex &At)
    {
        return Tree().Tree().Nodes().Info(Tree().NodeAt(At)).Text;
    }
    QString StationsFile()
    {
        QFile file(nw::StationsFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_F(ConnectionsJourney, AStationsDescriptionIsKeptAndComesBackAtTheNextStart)
{
    const QString description = QStringLiteral("Reception PC");
    const QString shown = QStringLiteral("[") + description + u']';
    Start();
    QString station;
    TJourney journey;
    // The window opens on the server page; the connections are the next page.
    journey.WaitFor(QStringLiteral("the server page"), [this] { return PageShown(pgServerInfo); })
        .Keys(QStringLiteral("Ctrl+2"), [this] { return Idle(); })
        .Click(QStringLiteral("a connection"),
               [this, &station]() -> TSpot {
                   if (!Idle() || !PageShown(pgActiveConns))
                       return {};
                   const QModelIndex at = Connection();
                   if (!at.isValid())
                       return {};
                   station = Text(at);
                   Tree().scrollTo(at);
                   return {Tree().viewport(), Tree().visualRect(at).center()};
               })
        // Once the list has taken the choice up (an update of it may be running).
        .Keys(QStringLiteral("F2"),
              [this] {
                  const auto *item =
                      Page<TConnsForm>()->findChild<QAction *>(QStringLiteral("pm_StationDesc"));
                  return Idle() && item && item->isEnabled();
              })
        .WaitFor(QStringLiteral("the description's question"),
                 [] { return ActiveModal<QInputDialog>() != nullptr; })
        .Keys(QStringLiteral("Ctrl+A"))
        .Type(description)
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("the description in the list"),
                 [this, &shown] { return Idle() && Text(Tree().currentIndex()).endsWith(shown); })
        .Then(QStringLiteral("the station list's file"),
              [this, &description] {
                  EXPECT_TRUE(StationsFile().contains(u' ' + description + u'\n'))
                      << StationsFile().toStdString();
              })
        // The list read again from the server keeps it.
        .Keys(QStringLiteral("F5"))
        .WaitFor(QStringLiteral("the list read again"), [this, &station, &shown] {
            const QString text = Text(Connection());
            return Idle() && !Tree().IsUpdating() && text.endsWith(shown) &&
                   text.trimmed().startsWith(station.section(u'[', 0, 0).trimmed());
        });
    ASSERT_TRUE(journey.Run());

    // The next run reads it at its start.
    Stop();
    Start();
    TJourney again;
    again.WaitFor(QStringLiteral("the description after a new start"), [this, &shown] {
        return Idle() && PageShown(pgActiveConns) && Connection().isValid() &&
               Text(Connection()).endsWith(shown);
    });
    EXPECT_TRUE(again.Run());
}

} // namespace
} // namespace journeys

// Journeys through the menus: every page opened by its letter from the View menu the user drops
// down with Alt+V, the first time too, when the page builds itself and brings its own menus;
// and every menu reached by its Alt+letter and through the "»" when the window is as small as
// it goes.

#include "console/FConnsPage.h"
#include "console/tests/journeys/JourneyWorld.h"
#include "console/uClrInactiveDlg.h"
#include "nw/widgets/MenuBar.h"
#include "testsupport/Screenshot.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace journeys {
namespace {

using namespace console;

class ViewMenuJourney : public JourneyTest
{
};

// The View menu is the one dropped down.
bool ViewMenuOpen()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    return menu && menu->objectName() == QLatin1String("mm_View");
}

TEST_F(ViewMenuJourney, EveryPageOpensFromTheViewMenuByItsLetter)
{
    Start();
    // The disk manager first: its first activation builds it and merges its menus while the
    // View menu is still on its way up.
    const struct
    {
        const char *Letter;
        int Page;
    } pages[] = {
        {"D", pgDiskMan},     {"O", pgOpenFiles}, {"L", pgLoadedNLM},  {"V", pgTools},
        {"A", pgActiveConns}, {"D", pgDiskMan},   {"S", pgServerInfo},
    };
    TJourney journey;
    journey.WaitFor("the window on FS1's server page", [this] { return PageShown(pgServerInfo); });
    for (const auto &p : pages) {
        const int page = p.Page;
        journey.Keys(QStringLiteral("Alt+V"), [this] { return Idle(); })
            .Keys(QLatin1String(p.Letter), ViewMenuOpen)
            .WaitFor(QStringLiteral("page %1 on view").arg(page),
                     [this, page] { return PageShown(page) && Idle(); });
    }
    EXPECT_TRUE(journey.Run());
    EXPECT_TRUE(Form().isVisible());
}

// The bar's "»", by its name.
QToolButton *Chevron(const QWidget *Bar)
{
    return Bar->findChild<QToolButton *>(QStringLiteral("MenuChevron"));
}

// The menu dropped down, when it is Menu.
bool Dropped(const QMenu *Menu)
{
    return QApplication::activePopupWidget() == Menu;
}

TEST_F(ViewMenuJourney, EveryMenuIsReachedByItsLetterAndThroughTheChevronAtTheSmallestSize)
{
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();
    Start();
    // The NLM page's menus beside the window's at the size it starts with.
    TJourney look;
    look.Keys(QStringLiteral("Ctrl+4"), [this] { return Idle(); })
        .WaitFor(QStringLiteral("the NLM page"),
                 [this] { return Idle() && PageShown(pgLoadedNLM); })
        .Then(QStringLiteral("a picture"), [this, &scale] {
            EXPECT_FALSE(
                testsupport::saveScreenshot(Form(), QStringLiteral("kord-menus-nlm") + scale)
                    .isEmpty());
        });
    ASSERT_TRUE(look.Run());
    // The user drags the window's corner as far in as it goes.
    Form().resize(1, 1);
    nw::TMenuBar *bar = Controls().MenuBar1;
    QMenuBar *menu = Controls().MainMenu1;
    // The menus of the page on view, in the order the bar shows them.
    const auto menus = [menu] {
        QList<QMenu *> shown;
        for (QAction *item : menu->actions())
            if (item->isVisible() && item->menu())
                shown.append(item->menu());
        return shown;
    };
    TJourney journey;
    journey.WaitFor(QStringLiteral("the window"), [this] { return Idle(); });
    // On each page with menus of its own, every menu comes down by its letter, and those
    // without room are behind the "»".
    for (const int page : {pgActiveConns, pgLoadedNLM}) {
        journey.Keys(QStringLiteral("Ctrl+%1").arg(page + 1), [this] { return Idle(); })
            .WaitFor(QStringLiteral("page %1").arg(page),
                     [this, page, bar] {
                         return Idle() && PageShown(page) && Chevron(bar) &&
                                Chevron(bar)->isVisible();
                     })
            .Then(QStringLiteral("what the bar holds"), [bar, menus] {
                EXPECT_EQ(bar->Buttons().size(), menus().size());
                EXPECT_GE(bar->width(), bar->minimumSizeHint().width());
            });
        for (int i = 0; i < 6; ++i)
            journey
                .Step(
                    QStringLiteral("menu %1 by its letter").arg(i), [this] { return Idle(); },
                    [menus, i] {
                        if (QMenu *m = menus().value(i))
                            PressKeys(QStringLiteral("Alt+") +
                                      m->title().at(m->title().indexOf(u'&') + 1));
                    })
                .Step(
                    QStringLiteral("menu %1 down").arg(i),
                    [menus, i, this] {
                        QMenu *m = menus().value(i);
                        return m ? Dropped(m) : Idle();
                    },
                    [this] {
                        if (!Idle())
                            PressKeys(QStringLiteral("Escape"));
                    });
        journey
            .Click(QStringLiteral("the \u00bb"),
                   [this, bar]() -> QWidget * { return Idle() ? Chevron(bar) : nullptr; })
            .WaitFor(QStringLiteral("the menus without room"),
                     [bar] { return Dropped(Chevron(bar)->menu()); })
            .Then(QStringLiteral("the menus behind the \u00bb"),
                  [bar, menus] {
                      QList<QMenu *> behind;
                      for (QAction *item : Chevron(bar)->menu()->actions())
                          behind.append(item->menu());
                      QList<QMenu *> hidden;
                      for (int i = 0; i < menus().size(); ++i)
                          if (!bar->Buttons().at(i)->isVisible())
                              hidden.append(menus().at(i));
                      EXPECT_FALSE(hidden.isEmpty());
                      EXPECT_EQ(behind, hidden);
                  })
            .Then(QStringLiteral("a picture"),
                  [this, page, &scale] {
                      EXPECT_FALSE(testsupport::saveScreenshot(
                                       Form(), {QApplication::activePopupWidget()},
                                       QStringLiteral("kord-menus-smallest-%1").arg(page) + scale)
                                       .isEmpty());
                  })
            .Keys(QStringLiteral("Escape"));
    }
    // The connections page's commands that only its menu offers, from behind the "»".
    QMenu *connection = Page<TConnsForm>()->findChild<QMenu *>(QStringLiteral("mnu_Active"));
    ASSERT_NE(connection, nullptr);
    journey.Keys(QStringLiteral("Ctrl+2"), [this] { return Idle(); })
        .Click(QStringLiteral("the \u00bb"),
               [this, bar]() -> QWidget * {
                   return Idle() && PageShown(pgActiveConns) ? Chevron(bar) : nullptr;
               })
        .Keys(QStringLiteral("C"), [bar] { return Dropped(Chevron(bar)->menu()); })
        .Step(
            QStringLiteral("down to Clear inactive"), [connection] { return Dropped(connection); },
            [connection] {
                for (int i = 0; i < 10 && (!connection->activeAction() ||
                                           connection->activeAction()->objectName() !=
                                               QLatin1String("mnu_CLRIA"));
                     ++i)
                    PressKeys(QStringLiteral("Down"));
            })
        .Keys(QStringLiteral("Return"))
        .WaitFor(QStringLiteral("Clear inactive's dialog"),
                 [] { return ActiveModal<TClrInactiveDlg>(); })
        .Keys(QStringLiteral("Escape"))
        .WaitFor(QStringLiteral("the window again"), [this] { return Idle(); });
    EXPECT_TRUE(journey.Run());
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace
} // namespace journeys

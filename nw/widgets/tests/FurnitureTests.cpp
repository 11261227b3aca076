// The form viewer's docking and menu merging, the menu shown as buttons, the gradient band's
// colours, and a picture of the main window's furniture together.
#include "nw/widgets/ComboBox98.h"
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/FormViewer.h"
#include "nw/widgets/FreeRes.h"
#include "nw/widgets/MenuBar.h"
#include "nw/widgets/NetGradient.h"
#include "testsupport/Screenshot.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace nw;

namespace {

// Drives the form viewer, the menu bar made of buttons and the gradient band, and checks what they
// show through public calls, pixels and simulated input. Most viewer tests start from a Window,
// whose pages carry menus with group indexes; docking a page merges these into the main menu and
// undocking takes them out. The button bar reads that same menu but catches up only when events
// are processed, so its tests run the event loop before looking. The last test puts the parts into
// one window and saves pictures of it.
QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

// The visible items of a menu bar, by text.
QString Visible(const QMenuBar &bar)
{
    // Hidden actions are skipped, so a menu that a merge merely hides drops out of the text. The
    // ampersands are removed from a copy of each text, and the action keeps its letter.
    QStringList texts;
    for (const QAction *action : bar.actions())
        if (action->isVisible())
            texts.append(action->text().remove(QLatin1Char('&')));
    return texts.join(QLatin1Char(' '));
}

// A main window with a menu (File 0, View 5, Help 9) and a viewer filling it.
struct Window
{
    // Members are initialized in the order they stand here: the window must exist before menuBar()
    // can create its bar.
    QMainWindow main;
    QMenuBar *menu = main.menuBar();
    TFormViewer *viewer = new TFormViewer;
    Window()
    {
        // The gaps between 0, 5 and 9 leave room for page menus: group 1 or 3 lands between File
        // and View, while 5 meets View's own number and replaces it.
        for (auto [text, group] : {std::pair{"&File", 0}, {"&View", 5}, {"&Help", 9}})
            SetMenuGroupIndex(menu->addMenu(Text(text)), group);
        // From here the main window owns the viewer, which was made without a parent.
        main.setCentralWidget(viewer);
        viewer->SetMainMenu(menu);
        main.resize(500, 300);
        // A widget counts as visible only when its ancestors are, so the window has to be shown
        // before a docked page can pass isVisible().
        main.show();
    }
    // A page owned by the main window, with menus of the given group indexes.
    QWidget *Page(const char *name, std::initializer_list<std::pair<const char *, int>> menus = {})
    {
        auto *page = new QWidget(&main);
        page->setObjectName(Text(name));
        // Hidden explicitly, so that showing the main window does not bring the page up before it
        // is docked.
        page->hide();
        for (auto [text, group] : menus) {
            // The page is the menu's parent, so deleting the page deletes its menus too.
            auto *m = new QMenu(Text(text), page);
            SetMenuGroupIndex(m, group);
            // This list is where the menus to merge come from; having the page as parent would not
            // be enough.
            TFormExtras::Of(page).Menu.append(m);
        }
        return page;
    }
};

} // namespace

// Docks two pages in turn and then none, reading the menu bar after each step. The second page is
// docked straight over the first, so one call has to undock, restore the menu and merge again.
TEST(FormViewer, DocksOneFormAtATimeAndMergesItsMenus)
{
    Window w;
    QWidget *files = w.Page("files", {{"&Edit", 1}, {"&Directory", 5}});
    QWidget *users = w.Page("users", {{"&User", 3}});

    EXPECT_TRUE(w.viewer->SetActive(files));
    EXPECT_EQ(w.viewer->Active(), files);
    EXPECT_EQ(files->parentWidget(), w.viewer);
    EXPECT_TRUE(files->isVisible());
    // The page fills the viewer: its place, in the viewer's coordinates, is the viewer's whole
    // area.
    EXPECT_EQ(files->geometry(), w.viewer->rect());
    // Edit goes after File; Directory takes View's place while the page is docked.
    EXPECT_EQ(Visible(*w.menu), Text("File Edit Directory Help"));

    EXPECT_TRUE(w.viewer->SetActive(users));
    EXPECT_FALSE(files->isVisible());
    // Undocked, the page is back with its owner.
    EXPECT_EQ(files->parentWidget(), &w.main);
    EXPECT_EQ(Visible(*w.menu), Text("File User View Help"));
    // Four names are visible and four actions exist, so nothing of Edit or Directory is left
    // behind hidden.
    EXPECT_EQ(w.menu->actions().size(), 4);

    // Null docks nothing and still succeeds; the user page goes and its menu with it.
    EXPECT_TRUE(w.viewer->SetActive(nullptr));
    EXPECT_EQ(w.viewer->Active(), nullptr);
    EXPECT_FALSE(users->isVisible());
    EXPECT_EQ(Visible(*w.menu), Text("File View Help"));
}

// Runs the close query through its three outcomes: yes, no and an exception. Only a yes lets the
// other page in. After a no or an exception the editor must still be docked, visible and merged,
// as if nothing had been tried.
TEST(FormViewer, TheDockedFormIsAskedBeforeItGoesAndMayStay)
{
    struct Case
    {
        const char *name;
        bool answer;
        bool throws;
    } cases[] = {
        {"lets go", true, false},
        {"refuses", false, false},
        {"fails", true, true},
    };
    for (const Case &c : cases) {
        Window w;
        QWidget *editor = w.Page("editor", {{"&Edit", 1}});
        QWidget *other = w.Page("other");
        int asked = 0;
        // Starts as true so that the later check passes only if the query really ran and found the
        // main window disabled.
        bool mainEnabledWhileAsked = true;
        TFormExtras::Of(editor).OnCloseQuery = [&] {
            ++asked;
            mainEnabledWhileAsked = w.main.isEnabled();
            if (c.throws)
                throw std::runtime_error("no");
            return c.answer;
        };
        w.viewer->SetActive(editor);
        // Docking the docked form again asks nothing and merges nothing twice.
        EXPECT_TRUE(w.viewer->SetActive(editor)) << c.name;
        // The first docking had no form to ask, and the second names the form already there.
        EXPECT_EQ(asked, 0) << c.name;
        // File, Edit, View and Help: a second merge of Edit would make it five.
        EXPECT_EQ(w.menu->actions().size(), 4) << c.name;

        bool changed = false;
        bool threw = false;
        try {
            // If the query throws, the exception comes out of SetActive before the assignment, so
            // changed keeps its false.
            changed = w.viewer->SetActive(other);
        } catch (const std::runtime_error &) {
            threw = true;
        }
        EXPECT_EQ(threw, c.throws) << c.name;
        EXPECT_EQ(asked, 1) << c.name;
        EXPECT_FALSE(mainEnabledWhileAsked) << c.name;
        // The window has to be enabled again on every way out, the exception included; otherwise
        // the user would be left with a dead window.
        EXPECT_TRUE(w.main.isEnabled()) << c.name;
        // For the answers true, false and exception this gives false, true and true, and the
        // checks below follow from it.
        const bool stays = !c.answer || c.throws;
        EXPECT_EQ(changed, !stays) << c.name;
        EXPECT_EQ(w.viewer->Active(), stays ? editor : other) << c.name;
        EXPECT_EQ(editor->isVisible(), stays) << c.name;
        EXPECT_EQ(Visible(*w.menu), Text(stays ? "File Edit View Help" : "File View Help"))
            << c.name;
    }
}

// Nests one viewer inside a panel docked in another, so that the inner viewer has a parent, an
// owning window above that, and itself to be offered. Docking one of these would make a widget its
// own ancestor, so SetActive must turn each down.
TEST(FormViewer, RefusesItsOwnParentAndOwner)
{
    Window w;
    auto *panel = new QWidget;
    auto *inner = new TFormViewer(panel);
    auto *layout = new QVBoxLayout(panel);
    layout->addWidget(inner);
    // Docking the panel in the outer viewer puts the inner one beneath the main window, which
    // makes that window an ancestor too.
    w.viewer->SetActive(panel);
    QWidget *page = w.Page("page");
    inner->SetActive(page);
    // The loop is about losing a docked page, so the test stops here if none was docked.
    ASSERT_EQ(inner->Active(), page);

    for (QWidget *refused : {static_cast<QWidget *>(panel), static_cast<QWidget *>(&w.main),
                             static_cast<QWidget *>(inner)}) {
        // Each refusal empties the viewer, so the page is docked anew for every round.
        inner->SetActive(page);
        EXPECT_FALSE(inner->SetActive(refused)) << refused->metaObject()->className();
        // The form docked before is gone all the same, and nothing is docked.
        EXPECT_EQ(inner->Active(), nullptr);
        EXPECT_FALSE(page->isVisible());
        // The refused widget was not moved about: the inner viewer still sits in its panel.
        EXPECT_EQ(inner->parentWidget(), panel);
    }
}

// Gives the viewer its menu while a page is already docked. SetMainMenu by itself leaves the bar
// as it was; the page's menus appear with the following SetActive.
TEST(FormViewer, MenusMergeOnlyFromTheNextChangeOfTheForm)
{
    Window w;
    // The Window constructor has already set the menu, so it is taken away before the page is
    // docked.
    w.viewer->SetMainMenu(nullptr);
    QWidget *page = w.Page("page", {{"&Edit", 1}});
    w.viewer->SetActive(page);
    w.viewer->SetMainMenu(w.menu);
    EXPECT_EQ(Visible(*w.menu), Text("File View Help"));
    // Naming the page that is already docked is enough to bring the merge about.
    w.viewer->SetActive(page);
    EXPECT_EQ(Visible(*w.menu), Text("File Edit View Help"));
}

// Covers both orders of destruction. A docked page may be deleted first, and the viewer must then
// forget it and bring back the View menu it had replaced; or the viewer goes first and must hand
// the page back to its owner instead of deleting it as a child.
TEST(FormViewer, AFormOutlivesTheViewerAndAFormDeletedTakesItsMenusAlong)
{
    Window w;
    QWidget *page = w.Page("page", {{"&Directory", 5}});
    w.viewer->SetActive(page);
    ASSERT_EQ(Visible(*w.menu), Text("File Directory Help"));
    delete page;
    EXPECT_EQ(w.viewer->Active(), nullptr);
    EXPECT_EQ(Visible(*w.menu), Text("File View Help"));

    // A QPointer becomes null when its widget is destroyed, so the survival check below can be
    // made without touching freed memory.
    QPointer<QWidget> kept = w.Page("kept", {{"&Edit", 1}});
    w.viewer->SetActive(kept);
    // Deleting the central widget directly is allowed: a widget leaves its parent as it is
    // destroyed, so the main window will not delete it again.
    delete w.viewer;
    ASSERT_FALSE(kept.isNull());
    EXPECT_EQ(kept->parentWidget(), &w.main);
    EXPECT_EQ(Visible(*w.menu), Text("File View Help"));
}

// Here the owner and the viewer are the same widget. Undocking therefore cannot be seen from the
// parent, which does not change, but only from the page being hidden.
TEST(FormViewer, AFormMadeInsideTheViewerStaysWithItWhenUndocked)
{
    Window w;
    QPointer<QWidget> own = new QWidget(w.viewer);
    QWidget *other = w.Page("other");
    // The page is undocked in both ways, by another form taking its place and by null.
    for (QWidget *next : {other, static_cast<QWidget *>(nullptr)}) {
        w.viewer->SetActive(own);
        w.viewer->SetActive(next);
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(own->parentWidget(), w.viewer) << "undocked, it is back with its owner";
        EXPECT_FALSE(own->isVisible());
    }
    // Docked twice over, its owner is still the viewer.
    w.viewer->SetActive(own);
    // By now the page's parent is the viewer through docking as well as ownership; the second call
    // must not confuse the two and lose the owner.
    w.viewer->SetActive(own);
    w.viewer->SetActive(other);
    EXPECT_EQ(own->parentWidget(), w.viewer);
    // The page is undocked at this moment, and as an ordinary child it is destroyed with the
    // viewer.
    delete w.viewer;
    EXPECT_TRUE(own.isNull()) << "it goes with the viewer that owns it";
}

// Docks a form in a tab page without a viewer. The tabs are shown first, as the form could not be
// visible under a hidden page.
TEST(FormViewer, DockFormInSheetFillsTheTabPage)
{
    QTabWidget tabs;
    auto *sheet = new QWidget;
    // addTab makes the tab widget the owner of the sheet.
    tabs.addTab(sheet, Text("General"));
    tabs.resize(300, 200);
    tabs.show();
    // With either argument null the call does nothing; both are tried before any form is docked.
    DockFormInSheet(sheet, nullptr);
    DockFormInSheet(nullptr, sheet);
    // Made without a parent; docking gives it to the sheet, which then deletes it.
    auto *form = new QWidget;
    DockFormInSheet(sheet, form);
    EXPECT_EQ(form->parentWidget(), sheet);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), sheet->rect());
}

// ---- menu bar ----

TEST(MenuBar, OneButtonPerTopLevelMenuFollowingMergedMenus)
{
    // Declared before the button bar, so the menus outlive the buttons that point to them.
    Window w;
    TMenuBar bar;
    bar.SetMenu(w.menu);
    // The buttons the bar shows, by text.
    const auto texts = [&bar] {
        // Walks the bar's actions instead of Buttons(), because a tool bar shows or hides a widget
        // through its action. The cast passes over actions whose widget is no tool button.
        QStringList shown;
        for (QAction *action : bar.actions())
            if (auto *button = qobject_cast<QToolButton *>(bar.widgetForAction(action)))
                if (action->isVisible())
                    shown.append(button->text().remove(QLatin1Char('&')));
        return shown.join(QLatin1Char(' '));
    };
    bar.show();
    // Room for every menu: the bar's buttons are the point here, not its "»".
    bar.resize(500, bar.sizeHint().height());
    ASSERT_EQ(bar.Buttons().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QToolButton *button = bar.Buttons()[i];
        // The button opens the very menu of the menu bar, not a copy, so changes to that menu's
        // items show without further work.
        EXPECT_EQ(button->menu(), w.menu->actions()[i]->menu()) << i;
        // With InstantPopup one press opens the menu; there is no delay and no separate arrow to
        // hit.
        EXPECT_EQ(button->popupMode(), QToolButton::InstantPopup) << i;
    }
    EXPECT_EQ(texts(), Text("File View Help"));

    // A docked page's menus show as buttons once the bar has caught up.
    QWidget *page = w.Page("page", {{"&Directory", 5}});
    w.viewer->SetActive(page);
    // The bar rebuilds its buttons from the event loop and not inside SetActive, so reading them
    // before this line could still find View.
    QApplication::processEvents();
    EXPECT_EQ(texts(), Text("File Directory Help"));
    w.viewer->SetActive(nullptr);
    QApplication::processEvents();
    EXPECT_EQ(texts(), Text("File View Help"));

    QMenu tools(Text("&Tools"));
    // Replaces the three buttons by one and cuts the tie to the window's menu bar.
    bar.SetMenus({&tools});
    ASSERT_EQ(bar.Buttons().size(), 1);
    EXPECT_EQ(bar.Buttons()[0]->menu(), &tools);
    // A menu bar no longer shown leaves no trace.
    w.viewer->SetActive(page);
    QApplication::processEvents();
    EXPECT_EQ(bar.Buttons().size(), 1);
    // Clearing the bar here also drops its button for tools, which is destroyed before the bar at
    // the end of the test.
    bar.SetMenu(nullptr);
    EXPECT_TRUE(bar.Buttons().isEmpty());
}

// Narrows the bar step by step and checks that each menu is either a whole button or an entry
// behind the chevron, and that its Alt letter works in both places. The bar stands in a plain
// window, without a QMainWindow around it.
TEST(MenuBar, MenusWithoutRoomGoBehindTheChevronAndKeepTheirKeys)
{
    QWidget window;
    QMenuBar menu(&window);
    // Keeps the platform from taking the menus into a menu bar of its own outside the window.
    menu.setNativeMenuBar(false);
    menu.hide();
    QList<QMenu *> menus;
    for (const char *text : {"&File", "&View", "&Modules", "&Help"}) {
        menus.append(menu.addMenu(Text(text)));
        // Gives each menu something to drop down.
        menus.last()->addAction(Text("(none)"));
    }
    auto *bar = new TMenuBar(&window);
    bar->SetMenu(&menu);
    window.resize(600, 80);
    window.show();
    window.activateWindow();
    // Shortcuts go to the active window, so the key presses below would be lost if the window
    // never became active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The width at which every button fits, taken once as the measure for all the rounds.
    const int full = bar->sizeHint().width();
    const int height = bar->sizeHint().height();

    // Drops down what Keys open and answers the menu that came up.
    const auto dropped = [](const std::function<void()> &Keys) {
        QPointer<QMenu> shown;
        // The timer has to be set before the keys are sent. A menu opened from a tool button runs
        // an event loop of its own until it closes, so Keys() would not return; the timer fires
        // inside that loop, notes the menu and closes it.
        QTimer::singleShot(0, [&shown] {
            shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (shown)
                shown->close();
        });
        Keys();
        return shown;
    };
    // Exactly enough room, one pixel too little, half, and the least the bar asks for. The first
    // two pin the border: at full nothing may be hidden, at full - 1 something must be.
    for (const int width : {full, full - 1, full / 2, bar->minimumSizeHint().width()}) {
        bar->setGeometry(0, 0, width, height);
        QApplication::processEvents();
        const std::string label = "width " + std::to_string(width) + " of " + std::to_string(full);
        // The tool bar's own extension button would do nothing outside a main window.
        for (const QToolButton *button : bar->findChildren<QToolButton *>())
            EXPECT_FALSE(button->objectName() == QLatin1String("qt_toolbar_ext_button") &&
                         button->isVisible())
                << label;
        QStringList shown, hidden;
        for (int i = 0; i < menus.size(); ++i) {
            // value() answers null for an index past the end, so a missing button fails the
            // assertion below instead of reading out of range.
            QToolButton *button = bar->Buttons().value(i);
            ASSERT_NE(button, nullptr) << label;
            (button->isVisible() ? shown : hidden).append(button->text().remove(u'&'));
            if (button->isVisible()) {
                // A button cut off at the edge would not do; it must fit whole or be hidden.
                EXPECT_TRUE(bar->rect().contains(button->geometry())) << label;
            }
        }
        // The chevron stands exactly when there is something behind it.
        EXPECT_EQ(bar->Chevron()->isVisible(), !hidden.isEmpty()) << label;
        EXPECT_EQ(hidden.isEmpty(), width >= full) << label;
        // The hidden ones, in order, behind the "»".
        QMenu *overflow = bar->Chevron()->menu();
        if (!hidden.isEmpty()) {
            EXPECT_EQ(dropped([bar] { QTest::mouseClick(bar->Chevron(), Qt::LeftButton); }),
                      overflow)
                << label;
            QStringList behind;
            for (const QAction *item : overflow->actions())
                behind.append(item->text().remove(u'&'));
            EXPECT_EQ(behind, hidden) << label;
        }
        // Every menu comes down by its letter, shown or not.
        for (QMenu *m : menus) {
            // The title still has its ampersand: in "&File" position 0 is '&' and position 1 is
            // 'F', whose character code is also the value of Qt::Key_F.
            const QChar letter = m->title().at(1);
            // The offscreen platform leaves a closed menu the active window.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([&window] {
                return QApplication::activeWindow() == &window;
            })) << label;
            EXPECT_EQ(dropped([&window, letter] {
                          QTest::keyClick(&window, Qt::Key(letter.unicode()), Qt::AltModifier);
                      }),
                      m)
                << label << " " << m->title().toStdString();
        }
    }
}

// ---- gradient ----

TEST(NetGradient, BandColoursAndPlaces)
{
    // Each channel is start + k * (end - start) / (count - 1) in whole numbers. From 128 to 240
    // with k 127 of 255 that is 128 + 127 * 112 / 254 = 184.
    const QColor black(0, 0, 0), white(255, 255, 255), gray(128, 128, 128);
    struct Case
    {
        QColor start, end;
        int k, count;
        QColor colour;
    } cases[] = {
        {gray, white, 0, 255, gray},
        {gray, white, 254, 255, white},
        {gray, QColor(240, 240, 240), 127, 255, QColor(184, 184, 184)},
        // The step is an integer division of its own, not a running sum.
        {QColor(10, 200, 0), QColor(20, 100, 5), 1, 3, QColor(15, 150, 2)},
        // The band past the last one would leave 0..255; it is clamped.
        {black, white, 255, 255, white},
        {white, black, 255, 255, black},
        {QColor(100, 0, 0), QColor(200, 0, 0), 3, 1, QColor(100, 0, 0)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GradientBandColor(c.start, c.end, c.k, c.count), c.colour)
            << c.k << "/" << c.count;

    // The left edge is k * width / count, rounded down: 2 * 400 / 255 gives 3, and 3 * 10 / 4
    // gives 7. For k equal to count it is the full width, so the last band's right edge can be had
    // from the same formula.
    struct Place
    {
        int k, width, count, left;
    } places[] = {
        {0, 400, 255, 0},     {1, 400, 255, 1}, {2, 400, 255, 3}, {254, 400, 255, 398},
        {255, 400, 255, 400}, {1, 400, 1, 400}, {3, 10, 4, 7},
    };
    for (const Place &p : places)
        EXPECT_EQ(GradientBandLeft(p.k, p.width, p.count), p.left) << p.k << "/" << p.count;
}

namespace {

// The colours along the bottom row of the band, below the caption.
QList<QColor> BottomRow(TNetGradient &gradient)
{
    // grab() paints the widget into a pixmap even though it was never shown.
    const QImage image = gradient.grab().toImage();
    QList<QColor> row;
    for (int x = 0; x < image.width(); ++x)
        row.append(image.pixelColor(x, image.height() - 1));
    return row;
}

} // namespace

TEST(NetGradient, PaintsItsBands)
{
    TNetGradient gradient;
    // At 400 pixels for 255 bands each band is at least one pixel wide, which the count of colours
    // below depends on.
    EXPECT_EQ(gradient.size(), QSize(400, 25));
    EXPECT_EQ(gradient.BeginColor(), QColor(128, 128, 128));
    EXPECT_EQ(gradient.EndColor(), gradient.palette().color(QPalette::Button));
    EXPECT_EQ(gradient.NumberOfColors(), 255);
    EXPECT_EQ(gradient.Caption(), Text("TNetGradient"));
    EXPECT_EQ(gradient.TextLeft(), 12);
    EXPECT_EQ(gradient.TextTop(), 5);
    EXPECT_TRUE(gradient.CaptionFont().bold());

    gradient.SetBeginColor(Qt::black);
    gradient.SetEndColor(Qt::white);
    QList<QColor> row = BottomRow(gradient);
    // From black to white band k has the grey k * 255 / 254: 0 to 253 for the first 254 bands,
    // then 255 for the last. That makes 255 different colours, with 254 the one grey left out.
    QList<QRgb> distinct;
    for (const QColor &c : row)
        if (!distinct.contains(c.rgb()))
            distinct.append(c.rgb());
    EXPECT_EQ(distinct.size(), 255);
    EXPECT_EQ(row.first(), QColor(Qt::black));
    EXPECT_EQ(row.last(), QColor(Qt::white));

    // Only the direction is turned; the begin and end colours stay as set.
    gradient.SetFillDirection(TFillDirection::RightToLeft);
    row = BottomRow(gradient);
    EXPECT_EQ(row.first(), QColor(Qt::white));
    EXPECT_EQ(row.last(), QColor(Qt::black));

    // The direction is still right to left, so the single band is filled with the end colour,
    // white.
    gradient.SetNumberOfColors(1);
    row = BottomRow(gradient);
    EXPECT_EQ(row.count(QColor(Qt::white)), row.size());

    // The number is held within 1 to 255: 0 becomes 1, and 300 becomes 255.
    gradient.SetNumberOfColors(0);
    EXPECT_EQ(gradient.NumberOfColors(), 1);
    gradient.SetNumberOfColors(300);
    EXPECT_EQ(gradient.NumberOfColors(), 255);
}

// ---- together ----

TEST(Furniture, Screenshot)
{
    // Builds the window by hand, without the Window helper, to have the cool bar, the viewer, a
    // page and the status bar in one picture. Apart from the count of menu buttons, it checks only
    // that pictures were saved.
    QMainWindow main;
    main.setWindowTitle(Text("Kord"));
    QMenuBar *menu = main.menuBar();
    for (auto [text, group] : {std::pair{"&File", 0}, {"&View", 2}, {"&Tools", 3}, {"&Help", 9}}) {
        QMenu *m = menu->addMenu(Text(text));
        m->addAction(Text("(none)"));
        SetMenuGroupIndex(m, group);
    }
    // The menus are shown by the button bar instead; the hidden menu bar remains as the place
    // where they are merged.
    menu->hide();

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *cool = new TExCoolBar;
    auto *menuBar = new TMenuBar;
    menuBar->setObjectName(Text("MenuPage"));
    menuBar->SetMenu(menu);
    cool->AddBand(menuBar, {}, true, 340);

    auto *serverPanel = new QWidget;
    serverPanel->setObjectName(Text("ServerPanel"));
    auto *serverLayout = new QHBoxLayout(serverPanel);
    serverLayout->setContentsMargins(0, 0, 0, 0);
    auto *server = new TOrvekComboBox;
    server->addItems({Text("ORVEK-MAIN"), Text("FS1")});
    server->setMinimumWidth(170);
    serverLayout->addWidget(server);
    cool->AddBand(serverPanel, Text("Server"), false);

    auto *mainBar = new QToolBar;
    mainBar->setObjectName(Text("MainBarPage"));
    mainBar->setIconSize(QSize(16, 16));
    QStyle *style = main.style();
    mainBar->addAction(style->standardIcon(QStyle::SP_BrowserReload), Text("Refresh"));
    mainBar->addAction(style->standardIcon(QStyle::SP_FileDialogDetailedView), Text("Print"));
    mainBar->addAction(style->standardIcon(QStyle::SP_MessageBoxInformation), Text("Send message"));
    cool->AddBand(mainBar, {}, true);
    auto *pages = new QToolBar;
    pages->setObjectName(Text("NavigationPanel"));
    pages->setIconSize(QSize(16, 16));
    pages->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pages->addAction(style->standardIcon(QStyle::SP_DriveNetIcon), Text("Servers"));
    pages->addAction(style->standardIcon(QStyle::SP_ComputerIcon), Text("Users"));
    pages->addAction(style->standardIcon(QStyle::SP_DirIcon), Text("Files"));
    cool->AddBand(pages, {}, false);
    layout->addWidget(cool);

    auto *viewer = new TFormViewer;
    viewer->SetMainMenu(menu);
    layout->addWidget(viewer, 1);
    main.setCentralWidget(central);

    // The main window owns the page until the viewer docks it at the end.
    auto *page = new QWidget(&main);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    auto *caption = new TNetGradient;
    caption->SetCaption(Text("Connections"));
    caption->setFixedHeight(25);
    pageLayout->addWidget(caption);
    auto *list = new QTreeWidget;
    list->setHeaderLabels({Text("Connection"), Text("User"), Text("Login time")});
    list->setRootIsDecorated(false);
    for (const auto &row : {QStringList{Text("1"), Text("ADMIN.ORVEK"), Text("09:12")},
                            QStringList{Text("4"), Text("BOB.SALES.ORVEK"), Text("09:40")},
                            QStringList{Text("7"), Text("FS1.ORVEK"), Text("10:02")}})
        list->addTopLevelItem(new QTreeWidgetItem(row));
    list->header()->resizeSection(0, 110);
    list->header()->resizeSection(1, 180);
    pageLayout->addWidget(list, 1);
    auto *pageMenu = new QMenu(Text("&Connection"), page);
    // Group 1 falls between File at 0 and View at 2, so this menu is added and replaces none.
    SetMenuGroupIndex(pageMenu, 1);
    TFormExtras::Of(page).Menu.append(pageMenu);

    auto *status = new TExStatusBar;
    for (int width : {100, 100, 100, 151})
        status->AddPanel(width);
    status->AddPanel(50, false);
    status->SetPanelText(0, Text("ORVEK-MAIN"));
    status->SetPanelText(1, Text("3 connections"));
    status->SetPanelText(2, Text("NetWare 5.00"));
    auto *context = new QLabel(Text("Context: O=ORVEK"));
    status->AddControl(context);
    main.setStatusBar(status);

    main.resize(820, 420);
    main.show();
    viewer->SetActive(page);
    // The menu's buttons are made again once the merge is over, and laid out after that.
    QApplication::processEvents();
    QApplication::processEvents();
    // The four menus of the window and the page's one; with fewer the picture would have been
    // taken before the merge reached the buttons.
    ASSERT_EQ(menuBar->Buttons().size(), 5);

    // An empty path means that the picture could not be saved.
    EXPECT_FALSE(testsupport::saveScreenshot(main, QStringLiteral("Furniture")).isEmpty());
    EXPECT_FALSE(testsupport::saveScreenshot(*cool, QStringLiteral("ExCoolBar")).isEmpty());
    EXPECT_FALSE(testsupport::saveScreenshot(*caption, QStringLiteral("NetGradient")).isEmpty());
    EXPECT_FALSE(testsupport::saveScreenshot(*status, QStringLiteral("ExStatusBar")).isEmpty());
}

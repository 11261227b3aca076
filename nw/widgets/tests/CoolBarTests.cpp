// The cool bar's layout text: what it writes, how it reads one back (also texts it did not
// write), and the bar's bands following it; the status bar's panels and controls.
#include "nw/widgets/ExCoolBar.h"
#include "nw/widgets/ExStatusBar.h"
#include "nw/widgets/MenuBar.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

using namespace nw;

namespace {

QString Text(const char *text)
{
    return QString::fromUtf8(text);
}

// Bands written as "name:width:T" or "name:width:F", joined by spaces, for short tables.
QList<TCoolBandLayout> Bands(const char *layout)
{
    QList<TCoolBandLayout> bands;
    int id = 0;
    for (const QString &band : Text(layout).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList f = band.split(QLatin1Char(':'));
        bands.append({f[0] == QLatin1String("-") ? QString() : f[0], QString(), f[1].toInt(),
                      f[2] == QLatin1String("F"), id++});
    }
    return bands;
}

QString Short(const QList<TCoolBandLayout> &bands)
{
    QStringList parts;
    for (const TCoolBandLayout &b : bands)
        parts.append(QStringLiteral("%1:%2:%3")
                         .arg(b.Control.isEmpty() ? QStringLiteral("-") : b.Control)
                         .arg(b.Width)
                         .arg(b.Break ? QLatin1Char('F') : QLatin1Char('T')));
    return parts.join(QLatin1Char(' '));
}

} // namespace

TEST(ExCoolBar, StateTextHasOnePiecePerBand)
{
    QList<TCoolBandLayout> bands = {
        {Text("MenuPage"), QString(), 300, true},
        {Text("ServerPanel"), Text("Server"), 220, false},
        {QString(), QString(), 48, true},
    };
    EXPECT_EQ(CoolBarStateText(bands), Text("MenuPage| |300|F,ServerPanel|Server|220|T,| |48|F"));
    EXPECT_EQ(CoolBarStateText({}), QString());
}

TEST(ExCoolBar, ApplyingALayoutText)
{
    struct Case
    {
        const char *name;
        const char *before;
        const char *state;
        const char *after;
    } cases[] = {
        {"the layout the bar wrote", "A:100:F B:200:T C:300:T", "C| |310|F,A|x|110|T,B| |210|F",
         "C:310:F A:110:T B:210:F"},
        {"an empty text changes nothing", "A:100:F B:200:T", "", "A:100:F B:200:T"},
        {"a piece without a control name is skipped", "A:100:F B:200:T C:300:T",
         "| |5|T,A|x|110|T,C| |310|F", "B:200:T A:110:T C:310:F"},
        {"also when its text could pass for one", "A:100:F B:200:T", "|B|5|F", "A:100:F B:200:T"},
        {"an unknown band stays, the others still move", "A:100:F B:200:T C:300:T",
         "X| |5|T,C| |310|F", "A:100:F C:310:F B:200:T"},
        // Missing fields come from the band standing at the position before the move.
        {"missing width and row break", "A:100:F B:200:T", "B,A| |110", "B:100:F A:110:F"},
        {"missing row break", "A:100:F B:200:T", "A| |120", "A:120:F B:200:T"},
        {"a width that is no number", "A:100:F B:200:T", "A| |wide|T", "A:100:T B:200:T"},
        {"widths no widget can have", "A:100:F B:200:T", "A| |2147483647|T,B| |-5|T",
         "A:100:T B:200:T"},
        {"only F starts a row", "A:100:T B:200:F", "A| |100|F,B| |200|f", "A:100:F B:200:T"},
        {"pieces beyond the bands", "A:100:F", "A| |100|F,B| |200|F", "A:100:F"},
        {"empty pieces count for nothing", "A:100:F B:200:T C:300:T", ",,C| |300|F,,B| |200|T",
         "C:300:F B:200:T A:100:F"},
    };
    for (const Case &c : cases) {
        QList<TCoolBandLayout> bands = Bands(c.before);
        ApplyCoolBarState(bands, Text(c.state));
        EXPECT_EQ(Short(bands), Text(c.after)) << c.name;
    }
}

TEST(ExCoolBar, ALayoutReadBackIsTheLayoutWritten)
{
    const QList<TCoolBandLayout> written = Bands("C:310:F A:110:T -:40:T B:210:F");
    QList<TCoolBandLayout> bands = Bands("A:100:F -:40:T B:200:T C:300:T");
    ApplyCoolBarState(bands, CoolBarStateText(written));
    // The band without control cannot be placed by name: it is pushed along by the others.
    EXPECT_EQ(Short(bands), Text("C:310:F A:110:T -:40:T B:210:F"));
    EXPECT_EQ(CoolBarStateText(bands), CoolBarStateText(written));
}

namespace {

QToolBar *ToolBar(const char *name, std::initializer_list<const char *> buttons)
{
    auto *bar = new QToolBar;
    bar->setObjectName(Text(name));
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (const char *button : buttons)
        bar->addAction(Text(button));
    return bar;
}

struct Bar
{
    QWidget window;
    TExCoolBar *bar = new TExCoolBar(&window);
    QToolBar *menu = ToolBar("MenuPage", {"File", "View"});
    QToolBar *tools = ToolBar("MainBarPage", {"Print", "Refresh"});
    QToolBar *pages = ToolBar("NavigationPanel", {"Servers", "Users"});
    Bar()
    {
        bar->AddBand(menu, {}, true);
        bar->AddBand(tools, Text("Tools"), true, 200);
        bar->AddBand(pages, {}, false, 220);
        bar->setGeometry(0, 0, 640, bar->sizeHint().height());
        window.resize(640, 120);
        window.show();
    }
};

} // namespace

TEST(ExCoolBar, BandsFollowTheStateTheyAreGiven)
{
    Bar b;
    EXPECT_EQ(b.bar->State().section(QLatin1Char(','), 1),
              Text("MainBarPage|Tools|200|F,NavigationPanel| |220|T"));
    ASSERT_LT(b.menu->y(), b.tools->y());
    EXPECT_EQ(b.tools->y(), b.pages->y());

    b.bar->SetState(Text("NavigationPanel| |180|F,MenuPage| |150|T,MainBarPage|Tools|200|F"));
    EXPECT_EQ(b.bar->BandControl(0), b.pages);
    EXPECT_EQ(b.bar->BandControl(1), b.menu);
    EXPECT_EQ(b.bar->BandControl(2), b.tools);
    EXPECT_EQ(b.bar->BandWidth(0), 180);
    // The page bar and the menu share the first row, in this order; the tools are below.
    EXPECT_EQ(b.pages->y(), b.menu->y());
    EXPECT_LT(b.pages->x(), b.menu->x());
    EXPECT_GT(b.tools->y(), b.menu->y());
    EXPECT_EQ(b.bar->State(),
              Text("NavigationPanel| |180|F,MenuPage| |150|T,MainBarPage|Tools|200|F"));
}

TEST(ExCoolBar, HiddenBandsKeepTheirPlace)
{
    Bar b;
    const QString state = b.bar->State();
    b.bar->SetBandVisible(b.tools, false);
    EXPECT_FALSE(b.tools->isVisible());
    EXPECT_FALSE(b.bar->BandVisible(1));
    // The bands after it move up into the freed row; the layout text is the same.
    EXPECT_EQ(b.pages->y(), b.menu->y());
    EXPECT_EQ(b.bar->State(), state);

    QToolBar stranger;
    b.bar->SetBandVisible(&stranger, false);
    b.bar->SetBandVisible(b.tools, true);
    EXPECT_TRUE(b.tools->isVisible());
    EXPECT_EQ(b.bar->BandControl(1), b.tools);
    EXPECT_GT(b.tools->y(), b.menu->y());
    EXPECT_EQ(b.bar->State(), state);
}

// A menu band that a page's menus make too narrow shows them in the room its row has to
// spare, rather than hiding them behind its "»" beside a band with room to give; the width the
// layout text keeps stays as given, and in a row without room the "»" holds what does not fit.
TEST(ExCoolBar, ABandShowsWhatItsControlAsksForWhileItsRowHasRoom)
{
    QWidget window;
    auto *bar = new TExCoolBar(&window);
    QMenuBar menus;
    menus.addMenu(Text("&File"));
    menus.addMenu(Text("&View"));
    auto *menuBar = new TMenuBar;
    menuBar->setObjectName(Text("MenuPage"));
    menuBar->SetMenu(&menus);
    auto *server = new QLabel(Text("server"));
    server->setObjectName(Text("ServerPanel"));
    bar->AddBand(menuBar);
    bar->AddBand(server, {}, false, 300);
    window.resize(900, 120);
    bar->setGeometry(0, 0, 900, bar->sizeHint().height());
    window.show();
    QApplication::processEvents();
    const int given = bar->BandWidth(0);

    menus.addMenu(Text("&Connections"));
    menus.addMenu(Text("&Help"));
    // The bar rebuilds its buttons, asks the band for room, then lays its buttons out again.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    EXPECT_GE(menuBar->width(), menuBar->sizeHint().width());
    EXPECT_FALSE(menuBar->Chevron()->isVisible()) << "every menu has its button in sight";
    EXPECT_GE(server->width(), 300 - 40) << "the band beside it keeps its own width";
    EXPECT_EQ(bar->BandWidth(0), given) << "the layout text keeps the width given";

    bar->setGeometry(0, 0, given + 300, bar->height());
    for (int turn = 0; turn < 2; ++turn)
        QApplication::processEvents();
    EXPECT_LT(menuBar->width(), menuBar->sizeHint().width());
    EXPECT_TRUE(menuBar->Chevron()->isVisible()) << "a row without room";
}

TEST(ExStatusBar, PanelsFromTheLeftAndControlsAtTheRight)
{
    QWidget window;
    auto *bar = new TExStatusBar(&window);
    for (int width : {100, 100, 100, 151})
        bar->AddPanel(width);
    bar->AddPanel(50, false);
    auto *context = new QLabel(Text("O=ORVEK"));
    auto *button = new QToolButton;
    button->setText(Text("..."));
    bar->AddControl(context);
    bar->AddControl(button);
    bar->SetPanelText(0, Text("FS1"));
    bar->SetPanelText(7, Text("nowhere"));
    bar->setGeometry(0, 0, 900, bar->sizeHint().height());
    window.resize(900, 60);
    window.show();

    ASSERT_EQ(bar->PanelCount(), 5);
    EXPECT_EQ(bar->PanelText(0), Text("FS1"));
    EXPECT_EQ(bar->PanelText(7), QString());
    int right = 0;
    for (int i = 0; i < bar->PanelCount(); ++i) {
        EXPECT_GE(bar->Panel(i)->x(), right) << i;
        right = bar->Panel(i)->geometry().right();
    }
    EXPECT_EQ(bar->Panel(3)->width(), 151);
    EXPECT_EQ(bar->Panel(4)->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(context->parentWidget(), bar);
    EXPECT_GT(context->x(), right);
    EXPECT_GT(button->x(), context->x());
}

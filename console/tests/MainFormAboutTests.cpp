// The Help menu's tips of the day and about box in the main window: the tips' check box is the
// option ShowTips, kept at once; the program greets with the tips when the option is on, a
// window made without the program never does; the about box shows the build's version.

#include "console/AboutRules.h"
#include "console/main.h"
#include "console/tests/MainWorld.h"
#include "console/tests/WhenShown.h"
#include "console/uAbout.h"
#include "console/uTotd.h"

#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

namespace {

using namespace console;
using console::testing::MainWorldTest;
using console::testing::WhenShown;

class MainFormAbout : public MainWorldTest
{
protected:
    QAction *Action(const char *Name) { return form->findChild<QAction *>(QLatin1String(Name)); }

    static void SetShowTips(bool Value)
    {
        TOptions options = TOptions::Load();
        options.ShowTips = Value;
        ASSERT_TRUE(options.Save());
    }
};

TEST_F(MainFormAbout, TheTipsCheckBoxIsTheOptionAndIsKeptAtOnce)
{
    const struct
    {
        bool Stored;
        bool Ticked;
    } cases[] = {{false, true}, {true, false}, {true, true}, {false, false}};
    Show();
    ASSERT_NE(Action("mm_Tips"), nullptr);
    for (const auto &c : cases) {
        SetShowTips(c.Stored);
        bool seen = false;
        WhenShown<TfTipOfTheDay>([&](TfTipOfTheDay &Dialog) {
            seen = true;
            EXPECT_EQ(Dialog.cbShowTipsOnStartup->isChecked(), c.Stored);
            EXPECT_EQ(Dialog.lTitle->text(), "Do you know...");
            Dialog.cbShowTipsOnStartup->setChecked(c.Ticked);
            Dialog.bClose->click();
        });
        Action("mm_Tips")->trigger();
        EXPECT_TRUE(seen);
        EXPECT_EQ(TOptions::Load().ShowTips, c.Ticked) << c.Stored << c.Ticked;
    }
}

TEST_F(MainFormAbout, TheProgramGreetsWithTheTipsWhenTheOptionIsOn)
{
    const struct
    {
        bool AtStart; // the program's window, not one made alone
        bool ShowTips;
        bool Shown;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const auto &c : cases) {
        SetShowTips(c.ShowTips);
        int shown = 0;
        QTimer closer;
        closer.setInterval(10);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *dialog = qobject_cast<TfTipOfTheDay *>(QApplication::activeModalWidget())) {
                ++shown;
                dialog->reject();
            }
        });
        closer.start();
        form = std::make_unique<TMainForm>();
        form->SetTipsAtStart(c.AtStart);
        form->show();
        QApplication::processEvents();
        EXPECT_EQ(shown, c.Shown ? 1 : 0) << c.AtStart << c.ShowTips;
        EXPECT_EQ(TOptions::Load().ShowTips, c.ShowTips) << "Close keeps the choice";
        form.reset();
    }
}

TEST_F(MainFormAbout, TheAboutBoxShowsTheBuildsVersion)
{
    Show();
    ASSERT_NE(Action("mm_About"), nullptr);
    QString version;
    WhenShown<TAboutBox>([&](TAboutBox &Box) {
        version = Box.Version->text();
        Box.OKButton->click();
    });
    Action("mm_About")->trigger();
    EXPECT_EQ(version, QStringLiteral("Version ") + ProgramVersionText());
}

} // namespace

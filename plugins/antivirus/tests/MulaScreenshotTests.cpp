// Pictures of the blocker's page on FS1 (the agent protecting, a log with a refused write) and
// of its parameter dialog, at 100% and, run again in a process of its own, at 200%.
#include "MulaWorld.h"
#include "plugins/antivirus/MulaPage.h"
#include "plugins/antivirus/MulaParams.h"
#include "testsupport/Screenshot.h"

#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QTreeWidget>

namespace {

using namespace mula;
using mula::testing::MulaWorldTest;

// Swaps the icon theme for the life of a test. The two saved fields are initialised before the
// constructor body runs, so they hold the values from before the change, which the destructor puts
// back.
class MulaScreenshots : public MulaWorldTest
{
protected:
    MulaScreenshots()
    {
        QIcon::setThemeSearchPaths(savedPaths + QStringList{QStringLiteral("/usr/share/icons")});
        QIcon::setThemeName(QStringLiteral("breeze"));
    }
    ~MulaScreenshots() override
    {
        QIcon::setThemeName(savedTheme);
        QIcon::setThemeSearchPaths(savedPaths);
    }
    // A failed ASSERT ends only this helper, not the test that calls it. Loading the file back as
    // an image proves that a readable picture was written and not just a file name returned.
    static void Take(QWidget &Widget, const QString &Name)
    {
        const QString file = testsupport::saveScreenshot(Widget, Name);
        ASSERT_FALSE(file.isEmpty()) << Name.toStdString();
        EXPECT_FALSE(QImage(file).isNull()) << file.toStdString();
    }

    const QString savedTheme = QIcon::themeName();
    const QStringList savedPaths = QIcon::themeSearchPaths();
};

TEST_F(MulaScreenshots, ThePageAndTheParameterDialog)
{
    // The second process runs this same test, so the scale decides both the file suffix and, at
    // the end, whether another run is started.
    const bool doubled = testsupport::atDoubleScale();
    const QString scale = doubled ? QStringLiteral("@200") : QString();

    RunAgent();
    TMulaPage page(nullptr);
    page.resize(720, 300);
    page.move(0, 0);
    page.SetCurrRef(ref);
    ASSERT_TRUE(page.Refresh(false).Ok());
    // Emitting activated stands for the user's choice, since setting the index from code does not
    // emit it. State 1 lets the infected write through, state 2 refuses it.
    Q_EMIT page.StateCombo->activated(1);
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\SETUP.EXE"), nwc::cc::Success);
    Q_EMIT page.StateCombo->activated(2);
    EXPECT_EQ(WriteInfected("\\\\FS1\\SYS\\PUBLIC\\GAME.EXE"), lab::server::blocker::WriteRefused);
    // Refreshed after both writes, so that the page can show the refused one.
    ASSERT_TRUE(page.Refresh(true).Ok());
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.StateCombo->currentIndex(), 2);
    Take(page, QStringLiteral("mula-page-fs1") + scale);

    TParamsDlg dlg(ref, nullptr);
    dlg.LoadParams(QStringLiteral("\\\\FS1\\SYS\\SYSTEM\\MULA.DAT"));
    dlg.AddMask(QStringLiteral("*.COM"));
    dlg.AddMask(QStringLiteral("SYS:PUBLIC\\*.BAT"));
    dlg.AddException(QStringLiteral("\\\\FS1\\SYS\\PUBLIC\\NDIR.EXE"));
    dlg.show();
    QApplication::processEvents();
    Take(dlg, QStringLiteral("mula-params") + scale);

    // The list of messages must be empty; if it is not, their texts are printed with the failure.
    EXPECT_TRUE(messages.empty()) << Texts().join('\n').toStdString();
    if (!doubled) {
        const QString failed = testsupport::runCurrentTestAtDoubleScale();
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    }
}

} // namespace

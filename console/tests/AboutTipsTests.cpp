// The about box and the tips of the day: the ring of hints as a table, the texts the program
// carries, the dialog's title, text and stored place through showings and runs, and the about
// box's version, links and credits roll.

#include "console/AboutRules.h"
#include "console/tests/OptionsWorld.h"
#include "console/uAbout.h"
#include "console/uTotd.h"
#include "nw/Execfile.h"
#include "platform/FormState.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <climits>
#include <gtest/gtest.h>

namespace console::testing {
namespace {

// The plain text of a compiled-in hint, as the dialog shows it.
QString TipText(int Index)
{
    QFile file(TipResource(Index));
    // A hint that cannot be opened yields a marker instead of an empty text. "<missing TIP_1>" is
    // 15 characters, so it also fails the length check of more than 40 below.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(TipName(Index));
    // The HTML goes through a text document so that it loses its markup the same way as the
    // dialog's text view, and the two plain texts can be compared.
    QTextDocument document;
    document.setHtml(QString::fromUtf8(file.readAll()));
    return document.toPlainText();
}

TEST(AboutRules, TheRingStepsOnAndStartsAgainFromAnyValueOutsideIt)
{
    // Stored is the index shown last and Next the one to show now. Indexes count from 0 but
    // resource names from 1, so a stored 3 steps to index 4, which is TIP_5.
    const struct
    {
        int Stored;
        int Next;
        const char *Resource;
    } cases[] = {
        {-1, 0, "TIP_1"},      // nothing stored yet
        {0, 1, "TIP_2"},       //
        {3, 4, "TIP_5"},       //
        {10, 11, "TIP_12"},    // the last of the ring
        {11, 0, "TIP_1"},      // round again
        {40, 0, "TIP_1"},      // a value from elsewhere
        {-7, 0, "TIP_1"},      //
        {INT_MAX, 0, "TIP_1"}, // a damaged store does not overflow the step
        {INT_MIN, 0, "TIP_1"}, //
    };
    for (const auto &c : cases) {
        EXPECT_EQ(NextTip(c.Stored), c.Next) << c.Stored;
        EXPECT_EQ(TipName(NextTip(c.Stored)), QLatin1String(c.Resource)) << c.Stored;
    }
    // The new-features text lies outside the ring and is named by the same rule, index plus one.
    EXPECT_EQ(TipName(NewFeaturesTip), "TIP_1001");
}

TEST(AboutRules, EveryHintAndTheNewFeaturesAreCompiledInAndNothingBeyond)
{
    for (int i = 0; i < TipCount; ++i) {
        EXPECT_TRUE(QFile::exists(TipResource(i))) << TipName(i).toStdString();
        EXPECT_GT(TipText(i).size(), 40) << TipName(i).toStdString();
    }
    EXPECT_TRUE(QFile::exists(TipResource(NewFeaturesTip)));
    // TipCount is the first index past the ring, so a hint added to the resources without raising
    // the count fails here.
    EXPECT_FALSE(QFile::exists(TipResource(TipCount)));
}

TEST(AboutRules, TheVersionIsFourNumbersAndTheBuildsOwn)
{
    EXPECT_EQ(VersionText(3, 0, 12, 7), "3.0.12.7");
    const QString version = ProgramVersionText();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$")).match(version).hasMatch())
        << version.toStdString();
    // The project's version as the build configured it.
    EXPECT_TRUE(version.startsWith(QLatin1String("3.0."))) << version.toStdString();
}

class Tips : public ::testing::Test
{
protected:
    // Writes to the section the dialog itself uses, standing in for what an earlier run left
    // behind.
    static void StoreCurrTip(int Value)
    {
        platform::FormState state(TfTipOfTheDay::Section());
        state.writeInteger(QStringLiteral("CurrTip"), Value);
    }
    static int StoredCurrTip()
    {
        // The default of -99 is neither a ring index nor a value these tests store, so a key that
        // was never written cannot pass for a kept hint.
        return platform::FormState(TfTipOfTheDay::Section())
            .readInteger(QStringLiteral("CurrTip"), -99);
    }

    // Constructed anew for each test and destroyed after its body, so it outlives the dialogs,
    // which still write their place as they go.
    TIsolatedStore store;
};

TEST_F(Tips, TheFirstShowingOnAFreshStoreShowsTheFirstHintAndNextGoesRound)
{
    TfTipOfTheDay dialog;
    EXPECT_TRUE(dialog.cbShowTipsOnStartup->isChecked());
    dialog.show();
    EXPECT_EQ(dialog.lTitle->text(), "Do you know...");
    EXPECT_EQ(dialog.lTip->toPlainText(), TipText(0));
    EXPECT_EQ(dialog.CurrTip(), 0);
    // Runs to TipCount inclusive: the last click has i equal to TipCount, the remainder is 0, and
    // the first hint must show again.
    for (int i = 1; i <= TipCount; ++i) {
        dialog.bNext->click();
        EXPECT_EQ(dialog.lTip->toPlainText(), TipText(i % TipCount)) << i;
    }
    EXPECT_EQ(dialog.CurrTip(), 0) << "twelve steps on, the ring is back at the first";
    dialog.bClose->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(StoredCurrTip(), 0) << "kept when the dialog closes";
}

TEST_F(Tips, EachRunGoesOnAfterTheHintShownLast)
{
    const struct
    {
        int Stored;
        int Shown;
    } cases[] = {{3, 4}, {11, 0}, {40, 0}, {-7, 0}};
    for (const auto &c : cases) {
        // All rows share one store and each dialog overwrites the key, so every row sets its own
        // starting value first.
        StoreCurrTip(c.Stored);
        TfTipOfTheDay dialog;
        dialog.show();
        EXPECT_EQ(dialog.lTip->toPlainText(), TipText(c.Shown)) << c.Stored;
        dialog.reject();
        EXPECT_EQ(StoredCurrTip(), c.Shown) << c.Stored;
    }
    // A dialog that goes without being hidden keeps its place too.
    StoreCurrTip(5);
    {
        // The stored 5 shows hint 6 and one click moves to 7. Nothing closes the dialog, so
        // leaving this scope has to save the place.
        TfTipOfTheDay dialog;
        dialog.show();
        dialog.bNext->click();
    }
    EXPECT_EQ(StoredCurrTip(), 7);
}

TEST_F(Tips, WhatsNewLeavesTheRingWhereItWas)
{
    StoreCurrTip(2);
    TfTipOfTheDay dialog;
    dialog.show();
    EXPECT_EQ(dialog.CurrTip(), 3);
    // The stored 2 became 3 on showing. The new-features text replaces the view only; the position
    // stays 3, so the next click gives 4.
    dialog.WhatsNewBtn->click();
    EXPECT_EQ(dialog.lTitle->text(), "New features...");
    EXPECT_EQ(dialog.lTip->toPlainText(), TipText(NewFeaturesTip));
    EXPECT_EQ(dialog.CurrTip(), 3);
    dialog.bNext->click();
    EXPECT_EQ(dialog.lTitle->text(), "Do you know...");
    EXPECT_EQ(dialog.lTip->toPlainText(), TipText(4)) << "on from the hint, not from 1000";
    dialog.reject();
    EXPECT_EQ(StoredCurrTip(), 4);
}

TEST_F(Tips, AHintTheProgramDoesNotCarryEmptiesTheTextAndKeepsTheTitle)
{
    TfTipOfTheDay dialog;
    dialog.show();
    const QString title = dialog.lTitle->text();
    // The text must be there beforehand, or finding it empty after the load would prove nothing.
    ASSERT_FALSE(dialog.lTip->toPlainText().isEmpty());
    // 500 is past the ring and is not the new-features index, so no resource answers to it.
    dialog.LoadTip(500);
    EXPECT_TRUE(dialog.lTip->toPlainText().isEmpty());
    EXPECT_EQ(dialog.lTitle->text(), title);
    dialog.reject();
}

// Records what the about box hands to the desktop, and whether the box was still up then.
class TRecordingLauncher : public nw::TExecLauncher
{
public:
    bool Start(const nw::TExecStart &, std::uint32_t &) override { return false; }
    bool Open(const QString &Target, const QStringList &, const QString &, std::uint32_t &) override
    {
        Opened << Target;
        // Read at the moment of the call, since afterwards the order could not be told. Without a
        // Box it records false, the very value the link test expects, so that test must set Box
        // first.
        BoxVisible << (Box && Box->isVisible());
        return true;
    }
    void WaitForEnd(nw::TWaitStyle) override {}

    // Not owned. It is set after construction because the box takes the launcher as a constructor
    // argument.
    QWidget *Box = nullptr;
    QStringList Opened;
    QList<bool> BoxVisible;
};

TEST(AboutBox, ShowsTheVersionItIsGivenAndNothingWithoutOne)
{
    const struct
    {
        QString Version;
        // Without a version the label stays wholly empty, with no bare "Version" left standing.
        QString Shown;
    } cases[] = {{QStringLiteral("3.0.0.0"), QStringLiteral("Version 3.0.0.0")},
                 {QString(), QString()}};
    for (const auto &c : cases) {
        TAboutBox box(c.Version, std::make_shared<TRecordingLauncher>());
        EXPECT_EQ(box.Version->text(), c.Shown);
        EXPECT_EQ(box.ProductName->text(), "Nodewarden");
        EXPECT_EQ(box.windowTitle(), "About...");
        EXPECT_TRUE(box.OKButton->isDefault());
    }
}

TEST(AboutBox, ALinkClosesTheBoxBeforeTheDesktopOpensIt)
{
    EXPECT_EQ(TAboutBox::MailTarget(), "mailto:support@orvek.example?subject=Orvek%20Nodewarden");
    const struct
    {
        const char *Link;
        QString Target;
    } cases[] = {{"WebLabel", TAboutBox::WebTarget()}, {"MailLabel", TAboutBox::MailTarget()}};
    for (const auto &c : cases) {
        // The test keeps its own reference, so the records stay readable whatever the box does
        // with its launcher.
        auto launcher = std::make_shared<TRecordingLauncher>();
        TAboutBox box(QStringLiteral("3.0.0.0"), launcher);
        launcher->Box = &box;
        box.show();
        auto *link = box.findChild<QLabel *>(QLatin1String(c.Link));
        ASSERT_NE(link, nullptr);
        // The signal is emitted directly, so no mouse position over the link text is needed.
        Q_EMIT link->linkActivated(c.Target);
        EXPECT_EQ(launcher->Opened, QStringList{c.Target}) << c.Link;
        // A single false entry means one opening, made after the box had gone.
        EXPECT_EQ(launcher->BoxVisible, QList<bool>{false}) << c.Link;
        EXPECT_EQ(box.result(), QDialog::Rejected);
    }
}

TEST(AboutBox, TheCreditsRollOverTheNameAndHideWhenTheyHaveRunThrough)
{
    TAboutBox box(QStringLiteral("3.0.0.0"), std::make_shared<TRecordingLauncher>());
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_FALSE(box.SecretPanel1->isVisible());
    QTest::mouseDClick(box.Image1, Qt::LeftButton);
    ASSERT_TRUE(box.SecretPanel1->isVisible());
    EXPECT_TRUE(box.SecretPanel1->Playing());
    // Global coordinates let the panel and the labels be compared whatever their parents are.
    const QRect roll(box.SecretPanel1->mapToGlobal(QPoint()), box.SecretPanel1->size());
    for (const QLabel *covered : {box.ProductName, box.Version})
        EXPECT_TRUE(roll.contains(covered->mapToGlobal(covered->rect().center())))
            << covered->objectName().toStdString();
    EXPECT_TRUE(TCreditsRoll::Lines().contains(QStringLiteral("Nodewarden 3.0")));
    // Stepped by hand to its end: the roll says when it is through, and then goes.
    int steps = 0;
    // Step answers false once the roll is through; the cap turns a roll that never ends into a
    // failure instead of a hang.
    while (box.SecretPanel1->Step() && steps < 100000)
        ++steps;
    EXPECT_GT(steps, box.SecretPanel1->height());
    EXPECT_LT(steps, 100000);
    // The hiding may come later through the event loop, so the test keeps events running for up to
    // ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !box.SecretPanel1->isVisible(); }, 10'000))
        << "the panel hides at the roll's end";
}

} // namespace
} // namespace console::testing

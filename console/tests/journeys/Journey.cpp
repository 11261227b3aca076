#include "console/tests/journeys/Journey.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace journeys {

namespace {

// How often a waiting step looks again.
constexpr std::chrono::milliseconds Poll{10};
// How long the cancelling of what a failed journey left open may take.
constexpr std::chrono::seconds UnwindLimit{20};

bool SomethingOpen()
{
    return QApplication::activePopupWidget() || QApplication::activeModalWidget();
}

// Cancels the innermost menu or dialog; false when none is open.
bool CancelOne()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return true;
    }
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return true;
    }
    return false;
}

// What the user sees when a step does not come: the windows in front, the focus and the
// texts of the innermost dialog, so that a failed journey says where it stood.
std::string DescribeScreen()
{
    const auto name = [](const QWidget *w) -> QString {
        if (!w)
            return QStringLiteral("none");
        return QStringLiteral("%1 \"%2\" (%3)")
            .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                 w->objectName());
    };
    QString text =
        QStringLiteral("active window: %1; modal: %2; popup: %3; focus: %4")
            .arg(name(QApplication::activeWindow()), name(QApplication::activeModalWidget()),
                 name(QApplication::activePopupWidget()), name(QApplication::focusWidget()));
    if (const QWidget *modal = QApplication::activeModalWidget())
        for (const QLabel *label : modal->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                text += QStringLiteral("\n  says: ") + label->text();
    return text.toStdString();
}

} // namespace

void PressKeys(const QString &Sequence)
{
    const QKeySequence keys = QKeySequence::fromString(Sequence, QKeySequence::PortableText);
    EXPECT_GT(keys.count(), 0) << "no keys in " << Sequence.toStdString();
    for (int i = 0; i < keys.count(); ++i) {
        const QKeyCombination key = keys[i];
        // Null: the popup's focus, else the focused widget, else the active window.
        QTest::keyClick(static_cast<QWidget *>(nullptr), key.key(), key.keyboardModifiers());
    }
}

namespace {

// A user types once the window in front has the focus. A modal dialog that has come up but is
// not active yet (on a bare X server no window manager activates it) is activated, as a window
// manager would, and the keys wait for it: sent now, they would go to the window behind.
// So is the program's window when another program's window (the remote console a journey
// starts, say) took the focus from it: the keys would go to no widget of this program.
bool ReadyForKeys()
{
    if (QApplication::activePopupWidget() || QWidget::keyboardGrabber())
        return true;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal) {
        if (QApplication::activeWindow())
            return true;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->inherits("QMainWindow")) {
                window->activateWindow();
                return false;
            }
        return true;
    }
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == modal || modal->isAncestorOf(focus)))
        return true;
    modal->activateWindow();
    return false;
}

TJourney::TCondition ForKeys(TJourney::TCondition Ready)
{
    return [Ready = std::move(Ready)] { return (!Ready || Ready()) && ReadyForKeys(); };
}

} // namespace

TJourney::TJourney(std::chrono::milliseconds Limit) : FLimit(Limit) {}

TJourney &TJourney::Step(const QString &What, TCondition Ready, TAction Act)
{
    FSteps.push_back({What, std::move(Ready), std::move(Act)});
    return *this;
}

TJourney &TJourney::Keys(const QString &Sequence, TCondition Ready)
{
    return Step(Sequence, ForKeys(std::move(Ready)), [Sequence] { PressKeys(Sequence); });
}

TJourney &TJourney::Type(const QString &Text, TCondition Ready)
{
    // All of it to the widget that has the focus when the typing begins: typed to no widget,
    // each key would go through the window and the events waiting after it, and a late focus
    // change of the window system could take the rest of the text to another field.
    return Step(QStringLiteral("type ") + Text, ForKeys(std::move(Ready)), [Text] {
        QWidget *target = QWidget::keyboardGrabber();
        if (!target)
            if (QWidget *popup = QApplication::activePopupWidget())
                target = popup->focusWidget() ? popup->focusWidget() : popup;
        if (!target)
            target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        ASSERT_NE(target, nullptr) << "nothing to type " << Text.toStdString() << " into";
        // The text is typed as a user types a word: a list's or tree's search by the first
        // letters takes it whole. The keys go one after another, each handled before the next,
        // and the item the first letters reach may open a page that takes longer than the
        // keyboard's interval on a loaded machine; the rest would then begin a search of its
        // own. The first key keeps the interval, so that it begins a search anew after a pause.
        QTest::keyClicks(target, Text.left(1));
        const int interval = QApplication::keyboardInputInterval();
        QApplication::setKeyboardInputInterval(std::max(interval, 600000));
        QTest::keyClicks(target, Text.mid(1));
        QApplication::setKeyboardInputInterval(interval);
    });
}

TJourney &TJourney::Click(const QString &What, std::function<QWidget *()> Target,
                          Qt::MouseButton Button)
{
    return Click(
        What,
        [Target] {
            return TSpot{Target(), {}};
        },
        Button);
}

TJourney &TJourney::Click(const QString &What, std::function<TSpot()> Target,
                          Qt::MouseButton Button)
{
    auto spot = std::make_shared<TSpot>();
    return Step(
        What,
        [Target, spot] {
            *spot = Target();
            return spot->Widget && spot->Widget->isVisible();
        },
        [spot, Button] {
            QTest::mouseClick(spot->Widget, Button, Qt::NoModifier,
                              spot->At.isNull() ? spot->Widget->rect().center() : spot->At);
        });
}

TJourney &TJourney::DoubleClick(const QString &What, std::function<TSpot()> Target)
{
    auto spot = std::make_shared<TSpot>();
    return Step(
        What,
        [Target, spot] {
            *spot = Target();
            return spot->Widget && spot->Widget->isVisible();
        },
        [spot] {
            const QPoint at = spot->At.isNull() ? spot->Widget->rect().center() : spot->At;
            // A double click comes after the click that began it, as from a mouse.
            QTest::mouseClick(spot->Widget, Qt::LeftButton, Qt::NoModifier, at);
            QTest::mouseDClick(spot->Widget, Qt::LeftButton, Qt::NoModifier, at);
        });
}

bool TJourney::Run()
{
    QEventLoop loop;
    std::size_t next = 0;
    int ownLevel = -1;
    bool failed = false;
    bool unwinding = false;
    bool finished = false;
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer unwound;

    // A timer is not fired again while its handler runs, and an action that opens a menu runs
    // the later steps from inside it: every look is a single shot of its own.
    std::function<void()> tick;
    const auto again = [&] { QTimer::singleShot(Poll, &loop, [&] { tick(); }); };
    tick = [&] {
        if (finished)
            return;
        again();
        if (ownLevel < 0)
            ownLevel = QThread::currentThread()->loopLevel();
        const bool nested = QThread::currentThread()->loopLevel() > ownLevel;
        if (unwinding) {
            if (!nested && !SomethingOpen()) {
                finished = true;
                loop.quit();
                return;
            }
            if (unwound.elapsed() > std::chrono::milliseconds(UnwindLimit).count()) {
                ADD_FAILURE() << "what the journey left open cannot be closed";
                std::abort();
            }
            CancelOne();
            return;
        }
        if (next >= FSteps.size()) {
            // A menu or dialog the last step left open keeps its own loop running.
            if (!nested) {
                finished = true;
                loop.quit();
            } else if (waited.elapsed() > FLimit.count()) {
                ADD_FAILURE() << "the journey ended with a menu or dialog still open";
                failed = unwinding = true;
                unwound.start();
            }
            return;
        }
        const TStep &step = FSteps[next];
        if (step.Ready && !step.Ready()) {
            if (waited.elapsed() > FLimit.count()) {
                ADD_FAILURE() << "step " << next + 1 << " (" << step.What.toStdString()
                              << ") did not come within " << FLimit.count() << " ms\n"
                              << DescribeScreen();
                failed = unwinding = true;
                unwound.start();
            }
            return;
        }
        // Counted before it acts: an action that opens a menu runs the later steps inside it.
        ++next;
        waited.restart();
        if (step.Act)
            step.Act();
        waited.restart();
    };
    again();
    // QCoreApplication::quit ends every loop, this one too, when the program's window closes.
    while (!finished)
        loop.exec();
    return !failed;
}

} // namespace journeys

#pragma once
// A journey through the program as its user makes it: steps run in order from the event loop,
// each waiting (for a bounded time) until what the user waits to see is there, then pressing
// keys on what has the focus or clicking where a widget stands. A key that drops a menu down or
// opens a dialog does not return until that closes, so the steps after it run inside the
// menu's or dialog's own loop, as the user's next keys would. A step that does not come fails
// the test by its name, and whatever is still open is cancelled, so that the test ends.
// Main thread, like a test body.

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <chrono>
#include <functional>
#include <vector>

class QWidget;

namespace journeys {

// Where a click goes: a point of a widget (its centre for a null point).
struct TSpot
{
    QWidget *Widget = nullptr;
    QPoint At;
};

class TJourney
{
public:
    using TCondition = std::function<bool()>;
    using TAction = std::function<void()>;

    // Limit: how long one step may wait for its condition.
    explicit TJourney(std::chrono::milliseconds Limit = std::chrono::seconds(60));

    // Waits until Ready holds (at once without one), then runs Act.
    TJourney &Step(const QString &What, TCondition Ready, TAction Act = {});
    TJourney &WaitFor(const QString &What, TCondition Ready) { return Step(What, Ready); }
    // Runs Check once the steps before it have run.
    TJourney &Then(const QString &What, TAction Check) { return Step(What, {}, Check); }
    // Keys as QKeySequence writes them ("Alt+V", "D", "Return", "Ctrl+Shift+Tab"), one after
    // the other, to the widget with the focus (the open menu, the active dialog's focused
    // control), once Ready holds.
    TJourney &Keys(const QString &Sequence, TCondition Ready = {});
    // Text typed into the widget with the focus.
    TJourney &Type(const QString &Text, TCondition Ready = {});
    // A click of Button on the widget Target answers, at its centre, once Target answers one
    // that is visible; or on the spot Target answers. Double clicks too.
    TJourney &Click(const QString &What, std::function<QWidget *()> Target,
                    Qt::MouseButton Button = Qt::LeftButton);
    TJourney &Click(const QString &What, std::function<TSpot()> Target,
                    Qt::MouseButton Button = Qt::LeftButton);
    TJourney &DoubleClick(const QString &What, std::function<TSpot()> Target);

    // Runs the steps to the end, or to the first that does not come; true when all ran.
    bool Run();

private:
    struct TStep
    {
        QString What;
        TCondition Ready;
        TAction Act;
    };

    std::chrono::milliseconds FLimit;
    std::vector<TStep> FSteps;
};

// Keys sent to the widget with the focus, at once (for a step's own action).
void PressKeys(const QString &Sequence);

// The widget of type T that is the active modal one (a dialog, a message box), else nullptr.
template <typename T> T *ActiveModal();

} // namespace journeys

#include <QtWidgets/QApplication>

namespace journeys {

template <typename T> T *ActiveModal()
{
    return qobject_cast<T *>(QApplication::activeModalWidget());
}

} // namespace journeys

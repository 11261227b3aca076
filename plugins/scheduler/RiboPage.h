#pragma once
// The scheduler's tool page: the events of the current server with their schedules, New,
// Properties and Remove, the scheduler's log, and the two requests that keep the page in step
// with the agent "ORVEK:RIBO" (reload the event file; the stamp of the file the agent holds).
// Main thread only.

#include "plugins/scheduler/RiboEvents.h"
#include "plugins/toolpage/ToolPageFrame.h"

#include <QtCore/QString>

class QAction;
class QTreeWidget;
class QToolBar;

namespace ribo {

// The page holds at most this many events.
constexpr int MaxEvents = 50;

class TRiboPage : public toolpage::TToolPage
{
    Q_OBJECT
public:
    explicit TRiboPage(QWidget *Parent);
    ~TRiboPage() override;

    // The agent requests. Both answer False without sending anything while AgentAbsent is set,
    // without a handle, or when the extension is not registered.
    bool RequestReload();
    bool AgentFileChanged();

    void LoadEventList();
    void SaveEventList();
    void ShowEvents();
    void SelectEventByName(const QString &Name);

    // The commands.
    void AddEventExecute();
    void APropertiesExecute();
    void DelEventExecute();
    void ALogExecute();

    const TEventsList &Events() const { return FEvents; }
    bool AgentAbsent() const { return FAgentAbsent; }
    QTreeWidget *EventsList() const { return FEventsList; }

protected:
    void TimedRefresh() override;
    void LoadPageData() override;
    void UpdateAgentActions() override;

private:
    TEventsList FEvents;
    bool FAgentAbsent = false;
    QTreeWidget *FEventsList = nullptr;
    QToolBar *FToolBar = nullptr;
    QAction *ALoad = nullptr;
    QAction *AUnload = nullptr;
    QAction *AAddEvent = nullptr;
    QAction *ADelEvent = nullptr;
    QAction *AProperties = nullptr;
    QAction *ALog = nullptr;
    QAction *AAbout = nullptr;
};

} // namespace ribo

#pragma once
// The scheduler's tool page: the events of the current server with their schedules, New,
// Properties and Remove, the scheduler's log, and the two requests that keep the page in step
// with the agent "ORVEK:RIBO" (reload the event file; the stamp of the file the agent holds).
// Main thread only.

#include "plugins/scheduler/RiboEvents.h"
#include "plugins/toolpage/ToolPageFrame.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <cstdint>
#include <optional>

class QAction;
class QLabel;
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

    // Reads the list (raising what fails); a list read clears the note of a file problem.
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
    // Why the event file could not be read the last time; empty once it reads.
    const QString &FileProblem() const { return FFileProblem; }

protected:
    void TimedRefresh() override;
    void LoadPageData() override;
    void UpdateAgentActions() override;

private:
    class TModalScope;

    // Sends the one-byte request Code to the agent; False when it was not sent or failed.
    bool SendAgentRequest(char Code, QByteArray &Reply);
    // The stamp of the file the agent holds; nothing when it cannot be asked.
    std::optional<std::uint32_t> AgentStamp();
    // Reads the list as a refresh does: a file that cannot be read is told in one box the first
    // time, and noted on the page until it reads, so that the page stays usable.
    void LoadEventListOrTell(std::optional<std::uint32_t> AgentStampNow = std::nullopt);
    // Damaged: the file is there but is none, so that New may replace it.
    void SetFileProblem(const QString &Text, bool Damaged = false);
    // The run-time columns as wide as their texts.
    void FitRunColumns();
    // The event of the selected row, -1 when none.
    int SelectedEvent() const;
    void SelectEvent(int Index);
    void SortBy(int Column);
    void SaveColumns();
    // The event of the list that is Original as its owner chose it (the agent's run times and
    // status aside), preferring the one at Where; -1 when none is.
    int FindEvent(const nwc::ribo::EventRecord &Original, int Where) const;
    // Runs a command and shows what it raised as an error box.
    template <typename F> void RunCommand(F &&Command);
    // Reads the file just before a command changes it, so that the change applies to what the
    // agent (or another console) wrote meanwhile.
    void ReloadBeforeChange(nwc::ConnRef Ref);
    // Saves the list; on failure puts Before back, redraws and raises the file's error.
    void SaveChange(const TEventsList &Before);
    // The reload a timed refresh held back while a dialog of the page was open.
    void CatchUp();

    TEventsList FEvents;
    bool FAgentAbsent = false;
    // The last failure to read the event file, and the agent's stamp then: a timed refresh
    // reads the file again only once the agent holds another.
    QString FFileProblem;
    std::optional<std::uint32_t> FProblemAgentStamp;
    // Dialogs and boxes of the page now open, and whether a timed refresh found the agent's
    // file changed meanwhile.
    int FModalDepth = 0;
    bool FReloadHeld = false;
    int FSortColumn = -1;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    QSet<QString> FToldInvalidDates;
    QTreeWidget *FEventsList = nullptr;
    QWidget *FFileNoteBar = nullptr;
    QLabel *FFileNote = nullptr;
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

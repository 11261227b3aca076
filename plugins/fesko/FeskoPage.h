#pragma once
// The console extender's tool page: the console scripts (*.ZSC) in SYS:SYSTEM of the current
// server, with a mark on those the agent has encoded; New, rename in place, Remove; the script
// grid of the selected script; and the console commands that drive the agent FESKO.NLM, which
// has no NCP extension: "!play <name>", "!encode SYS:SYSTEM\<name>", "!decode ...", run on the
// server through the console's temporary command file. Main thread only.

#include "plugins/fesko/ScrList.h"
#include "plugins/toolpage/ToolPageFrame.h"

#include <QtCore/QString>

class QAction;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QToolBar;
class QToolButton;

namespace fesko {

// The registry key and value that keep the grid's known screen names.
inline constexpr const char *ScreensKey = "\\Software\\Orvek\\Vakstrel\\Fesko";
inline constexpr const char *ScreensValue = "IList.Screens";

// The console lines of the three commands for a script.
QString PlayLine(const QString &Name);
QString EncodeLine(const QString &Name);
QString DecodeLine(const QString &Name);

class TFeskoPage : public toolpage::TToolPage
{
    Q_OBJECT
public:
    explicit TFeskoPage(QWidget *Parent);
    ~TFeskoPage() override;

    void ListScripts();
    void UpdateScriptCommands();
    void SaveCurrentScript();

    // The commands.
    void ANewExecute();
    void ARemoveExecute();
    void APlayExecute();
    void AEncodeExecute();
    void ADecodeExecute();
    void ASaveExecute();
    void AdelExecute();
    void AddGridItem(std::uint8_t Kind);
    // Renames the script of Row to NewName as the in-place edit does.
    void RenameScript(int Row, const QString &NewName);

    QListWidget *Scripts() const { return FScripts; }
    TScrList *Grid() const { return FGrid; }
    QWidget *MacroPanel() const { return FMacroPanel; }
    QLabel *DownPanel() const { return FDownPanel; }
    QAction *Action(const QString &Name) const;
    // The row of the script Name (any case), -1 when none.
    int RowOf(const QString &Name) const;
    void SelectRow(int Row);
    // How long Encode and Decode wait for the agent, in ms; the tests set 0.
    int EncodeWait = 500;
    int DecodeWait = 1000;

protected:
    void TimedRefresh() override {}
    void LoadPageData() override;
    void UpdateAgentActions() override;
    void DeactivatePage() override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // The row's script name, and whether the agent encoded it.
    QString RowName(int Row) const;
    bool RowEncoded(int Row) const;
    int SelectedRow() const;
    // Runs one console line; raises "Cannot create file ..." when the command file could not
    // be written. False when no handle opened.
    void RunConsoleLine(const QString &Line);
    void Wait(int Ms);
    void OnItemChanged(QListWidgetItem *Item);
    void GridEditing(bool Open);

    bool FListing = false;
    bool FRenaming = false;
    QToolBar *FToolBar = nullptr;
    QAction *ALoad = nullptr;
    QAction *AUnload = nullptr;
    QAction *ANew = nullptr;
    QAction *ASave = nullptr;
    QAction *ARemove = nullptr;
    QAction *APlay = nullptr;
    QAction *AEncode = nullptr;
    QAction *ADecode = nullptr;
    QAction *AAbout = nullptr;
    QAction *AAddText = nullptr;
    QAction *AAddKey = nullptr;
    QAction *AAddDelay = nullptr;
    QAction *AAddScreen = nullptr;
    QAction *ADel = nullptr;
    QListWidget *FScripts = nullptr;
    QWidget *FMacroPanel = nullptr;
    QToolButton *FScreenButton = nullptr;
    QMenu *FAddMenu = nullptr;
    TScrList *FGrid = nullptr;
    QLabel *FDownPanel = nullptr;
};

} // namespace fesko

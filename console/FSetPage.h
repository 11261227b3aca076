#pragma once
// The server page's SET sub-page (TSetForm): the parameters of one category with in-place
// editing, the selected parameter's help, commands that store its value in AUTOEXEC.NCF or
// STARTUP.NCF or remove it from them, and Autosave, which stores every change. A change is
// written to the server at once; one the server refuses is told with the server's reason and
// the list shows the server's value again. AddSetSubPage gives the server page its maker.
// Main thread only.

#include "console/FServerInfoPage.h"
#include "console/SetList.h"

#include <exception>
#include <functional>

class QCheckBox;
class QHeaderView;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStandardItemModel;
class QToolButton;

namespace console {

struct TSetPageHost
{
    // The current server; 0 for none.
    std::function<nwc::ConnRef()> CurrentConnRef;
    // The main window's "Change bindery context" command.
    std::function<void()> ChangeBinderyContext;
    // The console's exception box.
    std::function<void(std::exception_ptr)> ShowException;
};

class TSetForm : public TServerSubPage
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 24100;
    static QString Section() { return QStringLiteral("Server\\Sets"); }

    explicit TSetForm(TSetPageHost Host, QWidget *Parent = nullptr);
    ~TSetForm() override;

    void ShowNode(const TServerSubPageNode &Node, bool Timed) override;
    void ShowCategory(nwc::ConnRef ConnRef, const QString &Category);
    void ClearParams();
    QString Category() const { return FCategory; }

    // Stores Cmd's line where the rules say (SaveParam): Explicit for the save commands and
    // Autosave; then the list is repainted and the selection shown again.
    void SaveParam(const nw::TSetCmd &Cmd, bool ToStartup, bool Explicit);

    TSetList *ParamList = nullptr;
    QHeaderView *ParamHeader = nullptr;
    QPlainTextEdit *SetInfo = nullptr;
    QSplitter *SetInfoSplitter = nullptr;
    QToolButton *tb_SaveTo = nullptr;
    QToolButton *tb_RemoveFrom = nullptr;
    QAction *pm_SaveToAutoexec = nullptr;
    QAction *pm_SaveToStartup = nullptr;
    QAction *pm_RemoveFromAutoexec = nullptr;
    QAction *pm_RemoveFromStartup = nullptr;
    QCheckBox *cb_SaveChanges = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    nwc::ConnRef Server() const;
    QString AutoexecPath() const;
    void ParamListClick();
    void ParamListEdited();
    void ParamListElipsisButton();
    void ParamChanged(const nw::TSetCmd &Cmd);
    void UpdateRemoveCommands();
    void RemoveFrom(bool Startup);
    void RefreshAfterStore();
    // The server's own value back in the row after a refused write, and why it refused.
    void WriteRefused(int Index, const nw::TSetCmd &Tried);
    void Guard(const std::function<void()> &Work);
    void LoadState();
    void SaveState();

    TSetPageHost FHost;
    QStandardItemModel *FHeaderModel = nullptr;
    QString FCategory;
    QString FSelectedName;
    int FLastClickIndex = -1;
    int FHeaderTag = 200;
    nwc::ConnRef FShownRef = 0;
    bool FFirstShow = true;
};

// Gives the server page its SET sub-page.
void AddSetSubPage(TServerSubPages &SubPages, TSetPageHost Host);

} // namespace console

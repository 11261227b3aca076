#pragma once
// The server page's "Search Path" sub-page (`TSearchPathForm`): the server's module search path
// as the one-shot agent reads it, with adding (through `TAddSearchPathDlg`) and deleting, each
// change mirrored in the "SEARCH ADD " lines of the server's AUTOEXEC.NCF. Without the agent or
// console-operator rights the list is empty and nothing can be added. Nothing raises out of the
// page: failures are shown as warnings. Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <QtWidgets/QWidget>
#include <functional>

class QAction;
class QCheckBox;
class QToolButton;
class QTreeWidget;

namespace nw {
class TNWPathComboBox;
}

namespace console {

class TAddSearchPathDlg;

class TSearchPathForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100077;

    explicit TSearchPathForm(QWidget *Parent = nullptr);
    ~TSearchPathForm() override;

    // Remembers the server and fills the list from its search path.
    void FillSearchPaths(nwc::ConnRef ConnRef);
    nwc::ConnRef ConnRef() const { return FConnRef; }

    void AddPath();
    void DeleteSelectedPath();

    QTreeWidget *PathView;
    QAction *aAddPath;
    QAction *aDelSearchPath;
    QToolButton *tb_AddPath;
    QToolButton *tb_DelPath;

private:
    void Fill();
    void Renumber();
    void UpdateButtons();

    nwc::ConnRef FConnRef = 0;
};

class TAddSearchPathDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100068;
    static constexpr int HistoryLen = 10;

    TAddSearchPathDlg(nwc::ConnRef ConnRef, QWidget *Parent = nullptr);
    ~TAddSearchPathDlg() override;

    QString Path() const;
    bool AddToAutoexec() const;

    nw::TNWPathComboBox *PathBox;
    QCheckBox *cb_AddToAutoexec;

private:
    void OKBtnClick();
};

} // namespace console

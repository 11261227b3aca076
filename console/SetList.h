#pragma once
// The list of a SET category's parameters (TSetList): two columns, name and value, the name
// coloured by the start-up file that sets the parameter (blue AUTOEXEC.NCF, green
// STARTUP.NCF), a value with choices shown by its choice line, and an in-place editor chosen by
// the parameter's type and description (SetEditorKind). Only Enter, or choosing from the
// dropped-down list, commits an edit; Escape, the focus leaving the editor, scrolling and
// resizing end it uncommitted. The owner reads Committed and NewValue when Edited fires.
// Main thread only.

#include "console/SetListRules.h"
#include "nw/uSetCmd.h"
#include "nwclient/Types.h"

#include <QtWidgets/QListWidget>
#include <memory>

class QHeaderView;

namespace console {

class TSetList : public QListWidget
{
    Q_OBJECT

public:
    // The colours of the names and of the grid.
    static QColor AutoexecColor() { return QColor(0, 0, 255); }
    static QColor StartupColor() { return QColor(0, 128, 0); }
    static QColor GridColor() { return QColor(190, 230, 250); }
    static constexpr int RowHeight = 20;

    explicit TSetList(QWidget *Parent = nullptr);
    ~TSetList() override;

    // Fills the list with the parameters of Category of ConnRef (empty: every category),
    // sorted by name.
    void ShowCategory(nwc::ConnRef ConnRef, const QString &Category);
    void ClearItems();
    nwc::ConnRef ConnRef() const { return FConnRef; }

    // The parameter of a row; null outside the rows.
    nw::TSetCmd *Cmd(int Index) const;
    // Puts Cmd in place of the row's parameter.
    void ReplaceCmd(int Index, std::unique_ptr<nw::TSetCmd> Cmd);
    int IndexOfName(const QString &Name) const;
    // The value column's text: the choice line of the value when it has one, else the value.
    QString ValueShown(int Index) const;
    TSetEditorKind EditorKind(int Index) const;

    // Starts the in-place edit of the selected row, or ends an edit uncommitted.
    void SetEditing(bool Edit);
    // Ends the edit as Enter would.
    void CommitEdit();
    bool IsEditing() const { return FEditing; }
    int EditIndex() const { return FEditIndex; }
    QWidget *Editor() const { return FEditor; }
    bool Committed() const { return FCommitted; }
    QString NewValue() const { return FNewValue; }

    // The header whose first section is the name column's width; may be null.
    void SetHeader(QHeaderView *Header) { FHeader = Header; }
    int NameWidth() const;

Q_SIGNALS:
    void Editing(QWidget *Editor);
    void Edited(QWidget *Editor);
    // The ellipsis button of a time or bindery-context editor.
    void ElipsisButton();

protected:
    void mouseDoubleClickEvent(QMouseEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    void scrollContentsBy(int Dx, int Dy) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void StartEdit();
    void EndEdit(bool Commit);
    QString EditorText() const;
    void FocusChanged(QWidget *Old, QWidget *Now);

    nw::TCmdList FCmds{true};
    nwc::ConnRef FConnRef = 0;
    QHeaderView *FHeader = nullptr;
    QWidget *FEditor = nullptr;
    TSetEditorKind FEditorKind = TSetEditorKind::Plain;
    int FEditIndex = -1;
    bool FEditing = false;
    bool FEnding = false;
    bool FCommitted = false;
    QString FNewValue;
};

} // namespace console

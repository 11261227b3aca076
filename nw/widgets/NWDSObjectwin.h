#pragma once
// The object picker that dialogs embed when the user chooses users, groups, containers or
// servers: on an NDS server a split view (containers left, the chosen container's objects
// right) or one tree with check boxes, on a bindery server a plain list; the selection may span
// several containers. Main thread only.

#include "nw/DSSelectionList.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <memory>

namespace nw {

class TNWObjectsTree;
class TNWDSView;

enum class TDSDisplayMode { dsdmBindery, dsdmDirectory, dsdmTree };

class TNDSObjectwin : public QWidget
{
    Q_OBJECT
public:
    explicit TNDSObjectwin(QWidget *Parent = nullptr);
    ~TNDSObjectwin() override;

    nwc::ConnRef ConnRef() const;
    // A reference other than the current one empties the selection; the browser is rebuilt.
    void SetConnRef(nwc::ConnRef Ref);
    void SetMultiSelect(bool Value);
    void SetMultiContainer(bool Value);
    void SetSelectContainers(bool Value);
    // Class names ("User", "User Group", ...); empty: every class.
    void SetClassFilter(const QStringList &Classes);
    QStringList ClassFilter() const;
    // Names never offered ("[Public]", "[Root]"), matched without regard to case.
    void SetExcludeObjects(const QStringList &Names);
    void SetShowAllObjects(bool Value);
    bool ShowAllObjects() const;
    TDSDisplayMode DisplayMode() const;
    TDSDisplayMode PrefDisplayMode() const;
    void SetPrefDisplayMode(TDSDisplayMode Mode);
    void SetShowStatusLine(bool Value);
    int SplitterPos() const;
    void SetSplitterPos(int Pos);
    void SetSpecialObjects(bool Value);
    void SetShowDisplayBar(bool Value);
    // Whether the shown tree is an NDS tree (not a bindery).
    bool IsNDS() const;

    void SelectContext(const QByteArray &Context, const QByteArray &ObjectName);
    // The picked objects of every container, the shown one's included.
    QList<TSelectedObject> GetSelectedObjects();
    void SetSelection(const QList<TSelectedObject> &Objects);
    void SelectAllObjects();
    void ClearSelection();
    nwc::ConnHandle GetConnHandle() const;
    void StopScans();

    // The parts, for owners that add to them and for tests.
    TNWObjectsTree *ObjectsTree() const;
    TNWDSView *ObjectsView() const;
    // The status line's text ("%d objects selected", "Reading: %d from %d").
    QString StatusText() const;

Q_SIGNALS:
    // The selection changed (a row, a tick, a container).
    void SelectionChanged();
    // An object was double-clicked: the owner may take it as the answer.
    void ObjectActivated();

protected:
    void resizeEvent(QResizeEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    class TPrivate;
    std::unique_ptr<TPrivate> d;
};

} // namespace nw

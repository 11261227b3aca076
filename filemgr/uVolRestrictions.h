#pragma once
// The Volume sheet's restrictions view (`TVolRestrictionsForm`): the per-user space
// restrictions of one volume, listed by the client's restriction scan, with adding (the add
// dialog), changing (the change dialog), removing and editing a limit in place. Values are kept
// by the server in 4 KB blocks (filemgr/VolumeRules.h). Main thread only.

#include "filemgr/VolumeRules.h"
#include "nw/uVol.h"
#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <functional>

class QAction;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace nw {
class TNetGradient;
}

namespace filemgr {

class TVolRestrictionsForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 100001;
    enum TColumn { colObject, colLimit, colInUse, colAvailable, colId };

    // Picks objects for new restrictions (the add dialog): true on OK with the KB each gets and
    // the picked objects' names. Existing: the ids listed already.
    using TPicker = std::function<bool(nwc::ConnRef ConnRef, const QList<nwc::ObjectId> &Existing,
                                       qint64 &KB, QList<QByteArray> &Names)>;
    // Asks how to change the selected rows (the change dialog).
    using TChangeAsker =
        std::function<bool(int Selected, TChangeRestrOp &Op, TRestrUnits &Units, double &Value)>;

    explicit TVolRestrictionsForm(QWidget *Parent = nullptr);
    ~TVolRestrictionsForm() override;

    // Lists the volume's restrictions ("VOL" or "VOL:"); nothing happens unless Refresh is set
    // or the connection or the volume is another than the one listed.
    void FillList(nwc::ConnRef ConnRef, const QByteArray &Volume, bool Refresh);
    // Sets an object's limit on the listed volume in blocks, -1 for no limit. On failure
    // Error holds "Can't modify space limit for user %s"; without Error the form shows it.
    bool SetLimit(nwc::ObjectId ObjectID, qint64 Blocks, QString *Error = nullptr);

    void AddClick();
    void ModifyClick();
    void RemoveClick();
    // Opens the in-place editor over the current row's limit.
    void EditClick();
    bool Editing() const;
    // Closes the in-place editor; Accept writes its value.
    void CloseEditor(bool Accept);

    void SetPicker(TPicker Picker) { FPicker = std::move(Picker); }
    void SetChangeAsker(TChangeAsker Asker) { FChangeAsker = std::move(Asker); }

    QTreeWidget &List() { return *FList; }
    QSpinBox &Editor() { return *FEditor; }
    QAction &AddAction() { return *FAdd; }
    QAction &ModifyAction() { return *FModify; }
    QAction &RemoveAction() { return *FRemove; }
    QAction &EditAction() { return *FEdit; }
    QString Caption() const;
    nwc::ObjectId RowId(const QTreeWidgetItem *Item) const;
    QTreeWidgetItem *RowOf(nwc::ObjectId Id) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UpdateActions();
    // Reads the row's three values again through Handle.
    void ReadRow(nwc::ConnHandle Handle, QTreeWidgetItem *Item);
    QTreeWidgetItem *AddRow(nwc::ConnHandle Handle, nwc::ObjectId Id, const QByteArray &Name,
                            int Kind);
    void Resort();
    QString NameOf(nwc::ObjectId Id) const;
    void SaveColumns() const;
    void RestoreColumns();

    nw::TNetGradient *FHeader;
    QTreeWidget *FList;
    QSpinBox *FEditor;
    QAction *FAdd, *FModify, *FRemove, *FEdit;
    QTreeWidgetItem *FEdited = nullptr;
    QTreeWidgetItem *FLastClicked = nullptr; // a second click on it edits its limit
    nwc::ConnRef FConnRef = 0;
    QByteArray FVolume;
    std::uint32_t FVolNumber = 0;
    nw::TVolInfo FVolInfo;
    int FSortColumn = colObject;
    Qt::SortOrder FSortOrder = Qt::AscendingOrder;
    TPicker FPicker;
    TChangeAsker FChangeAsker;
};

} // namespace filemgr

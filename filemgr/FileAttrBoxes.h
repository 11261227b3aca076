#pragma once
// The thirteen file attribute boxes of the properties and copy dialogs: check boxes with a
// grayed state (keep the file's value), tied together as the dialogs want them (Read-only
// brings Rename and Delete Inhibit, Don't Compress excludes Immediate Compression), a pop-up
// menu that clears, sets or grays them all, and the note that says what grayed means. Main
// thread only.

#include "filemgr/CopyDlgLogic.h"

#include <QtWidgets/QGroupBox>

class QCheckBox;
class QLabel;
class QMenu;

namespace filemgr {

class TFileAttrBoxes : public QGroupBox
{
    Q_OBJECT
public:
    // FollowReadOnly: Rename and Delete Inhibit take Read-only's state at every click (the copy
    // dialog). WithGrayAll: the pop-up offers "Gray All" (the properties dialog).
    TFileAttrBoxes(bool FollowReadOnly, bool WithGrayAll, QWidget *Parent = nullptr);

    TAttrStates States() const;
    void SetStates(const TAttrStates &States);
    void SetAll(Qt::CheckState State);
    // Reads the boxes as the dialogs do (the tied boxes first), showing what was read.
    TAttrBits Read();
    // Whether some box is not grayed.
    bool AnyChange() const;

    QCheckBox &Box(TAttrBox Which) { return *FBoxes[Which]; }
    QMenu &PopupMenu() { return *FMenu; }
    QLabel &Note() { return *FNote; }

private:
    void Clicked();
    void UpdateEnabled();

    std::array<QCheckBox *, AttrBoxCount> FBoxes{};
    QMenu *FMenu;
    QLabel *FNote;
    bool FFollowReadOnly;
};

} // namespace filemgr

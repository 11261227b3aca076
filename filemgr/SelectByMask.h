#pragma once
// The "Select" and "Unselect" commands of the file lists: asks for masks and selects or
// unselects the matching entries. Main thread only.

namespace nw {
class TFileListView;
}

class QWidget;

namespace filemgr {

// Asks for the masks (the dialog over Parent) and, on OK, selects the matching entries of
// View and unselects every other (Select), or unselects the matching ones and leaves the rest
// (not Select). Cancel changes nothing. Answers whether the dialog was confirmed.
bool AskSelectByMask(nw::TFileListView &View, bool Select, QWidget *Parent = nullptr);

} // namespace filemgr

#include "filemgr/DiskManOpen.h"

#include "filemgr/FFileManPage.h"

namespace filemgr {

TDiskManOpener::TDiskManOpener(TDiskManForm &Page) : FPage(Page) {}

TDiskManOpener::~TDiskManOpener() = default;

void TDiskManOpener::Open() {}

void TDiskManOpener::View() {}

void TDiskManOpener::Edit() {}

void TDiskManOpener::ShowDesktopMenu(bool, const QPoint &, QMenu *) {}

void TDiskManOpener::InstallDragAndDrop() {}

} // namespace filemgr

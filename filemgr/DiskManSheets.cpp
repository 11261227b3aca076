#include "filemgr/DiskManSheets.h"

#include "filemgr/FFileManPage.h"

#include <QtWidgets/QWidget>

namespace filemgr {

TDiskManSheets::TDiskManSheets(TDiskManForm &Page) : FPage(Page) {}

TDiskManSheets::~TDiskManSheets() = default;

QWidget *TDiskManSheets::DirSheet(QWidget *Parent)
{
    return new QWidget(Parent);
}

QWidget *TDiskManSheets::FileSheet(QWidget *Parent)
{
    return new QWidget(Parent);
}

void TDiskManSheets::RefreshDirSheet() {}

void TDiskManSheets::RefreshFileSheet() {}

void TDiskManSheets::DirCommand(TDirCommand, const QByteArray &, QObject *) {}

void TDiskManSheets::FileCommand(TFileCommand, QObject *) {}

void TDiskManSheets::FocusDirAttributes() {}

void TDiskManSheets::FocusFileAttributes() {}

} // namespace filemgr

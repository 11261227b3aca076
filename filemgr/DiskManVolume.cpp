#include "filemgr/DiskManVolume.h"

#include "filemgr/FFileManPage.h"

#include <QtWidgets/QWidget>

namespace filemgr {

TDiskManVolume::TDiskManVolume(TDiskManForm &Page) : FPage(Page) {}

TDiskManVolume::~TDiskManVolume() = default;

QWidget *TDiskManVolume::Sheet(QWidget *Parent)
{
    return new QWidget(Parent);
}

void TDiskManVolume::ShowCurrentVolume(bool) {}

void TDiskManVolume::ShowView(bool) {}

std::uint32_t TDiskManVolume::Features() const
{
    return 0;
}

} // namespace filemgr

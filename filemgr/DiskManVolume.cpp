#include "filemgr/DiskManVolume.h"

#include "filemgr/FFileManPage.h"
#include "filemgr/uVolForm.h"
#include "nw/uVol.h"
#include "nw/widgets/NWDisksView.h"

#include <QtWidgets/QWidget>

namespace filemgr {

TDiskManVolume::TDiskManVolume(TDiskManForm &Page) : FPage(Page) {}

TDiskManVolume::~TDiskManVolume() = default;

QWidget *TDiskManVolume::Sheet(QWidget *Parent)
{
    if (!FForm)
        FForm = new TVolForm(Parent);
    return FForm;
}

void TDiskManVolume::ShowCurrentVolume(bool Refresh)
{
    if (!FForm)
        return;
    const QByteArray volume = nw::ExtractVolumePart(FPage.GetCurrentDir());
    // The tree shows the page's connection: the volume is one of its.
    FForm->ShowVolume(FPage.DiskView().ConnRef(), volume, Refresh);
}

void TDiskManVolume::ShowView(bool Restrictions)
{
    if (FForm)
        FForm->ShowView(Restrictions);
}

std::uint32_t TDiskManVolume::Features() const
{
    if (!FForm || !FForm->InfoForm().HasInfo() || !FForm->InfoForm().Info().Extended)
        return 0;
    return FForm->InfoForm().Info().StatusFlags;
}

TVolForm *TDiskManVolume::Form() const
{
    return FForm;
}

} // namespace filemgr

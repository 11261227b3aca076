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
    if (Refresh)
        ForgetFeatures();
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
    // Read for the current volume when the information view has not read it (it reads only
    // while shown).
    const nwc::ConnRef ref = FPage.DiskView().ConnRef();
    const QByteArray volume = nw::ExtractVolumePart(FPage.GetCurrentDir());
    if (ref != FFeaturesRef || volume != FFeaturesVolume) {
        nw::TVolInfo info;
        const QByteArray name = volume.endsWith(':') ? volume.chopped(1) : volume;
        FFeatures = !name.isEmpty() && nw::GetVolumeInfo(ref, name, info) && info.Extended
                        ? info.StatusFlags
                        : 0;
        FFeaturesRef = ref;
        FFeaturesVolume = volume;
    }
    return FFeatures;
}

void TDiskManVolume::ForgetFeatures()
{
    FFeaturesRef = 0;
    FFeaturesVolume.clear();
}

TVolForm *TDiskManVolume::Form() const
{
    return FForm;
}

} // namespace filemgr

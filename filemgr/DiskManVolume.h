#pragma once
// The "Volume" sheet of the disk manager page: the volume's information or its per-user space
// restrictions, for the volume of the page's current directory. Main thread.

#include "nwclient/Types.h"

#include <QtCore/QByteArray>
#include <cstdint>

class QWidget;

namespace filemgr {

class TDiskManForm;
class TVolForm;

class TDiskManVolume
{
public:
    explicit TDiskManVolume(TDiskManForm &Page);
    ~TDiskManVolume();
    TDiskManVolume(const TDiskManVolume &) = delete;
    TDiskManVolume &operator=(const TDiskManVolume &) = delete;

    // The sheet's panel, made once for the page's tab.
    QWidget *Sheet(QWidget *Parent);
    // The page's selection, connection or contents changed: the sheet shows the current
    // directory's volume again; Refresh reads it even when it is the volume shown.
    void ShowCurrentVolume(bool Refresh);
    // The menus' "Info" and "Restrictions": the sheet's view to show.
    void ShowView(bool Restrictions);
    // The current volume's feature bits (bit 0 suballocation, bit 1 compression, bit 2
    // migration), read once per volume and again after a refresh; 0 for a volume without
    // extended figures.
    std::uint32_t Features() const;
    // The sheet's form; nullptr until Sheet made it.
    TVolForm *Form() const;

private:
    TDiskManForm &FPage;
    void ForgetFeatures();

    TVolForm *FForm = nullptr; // owned by the page's tab
    mutable nwc::ConnRef FFeaturesRef = 0;
    mutable QByteArray FFeaturesVolume;
    mutable std::uint32_t FFeatures = 0;
};

} // namespace filemgr

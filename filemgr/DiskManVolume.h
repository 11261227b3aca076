#pragma once
// The "Volume" sheet of the disk manager page: the volume's information or its per-user space
// restrictions, for the volume of the page's current directory. Main thread.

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
    // The volume's feature bits as the information view read them last (bit 0 suballocation,
    // bit 1 compression, bit 2 migration).
    std::uint32_t Features() const;
    // The sheet's form; nullptr until Sheet made it.
    TVolForm *Form() const;

private:
    TDiskManForm &FPage;
    TVolForm *FForm = nullptr; // owned by the page's tab
};

} // namespace filemgr

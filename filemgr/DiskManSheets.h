#pragma once
// The "Directory" and "File" sheets of the disk manager page: the current directory's and the
// selected files' attributes, dates, owners and the directory's maximum space, shown and changed
// in place. The boxes follow the rules of SheetRules; the volume's features (suballocation,
// compression, migration) are read by the sheets themselves, once per volume. Main thread.

#include "filemgr/SheetRules.h"
#include "nwclient/Entries.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

class QCheckBox;
class QLabel;
class QObject;
class QStackedWidget;
class QToolButton;
class QWidget;

namespace nw {
class TNetGradient;
class TFileObject;
} // namespace nw

namespace filemgr {

class TDiskManForm;
class TDirStats;

class TDiskManSheets
{
public:
    // What the menus change through the sheets' buttons.
    enum class TDirCommand { CreationDate, ModifyDate, ArchiveDate, Owner, Archiver, MaxSpace };
    enum class TFileCommand {
        CreationDate,
        ModifyDate,
        ArchiveDate,
        AccessDate,
        Owner,
        Modifier,
        Archiver
    };

    explicit TDiskManSheets(TDiskManForm &Page);
    ~TDiskManSheets();
    TDiskManSheets(const TDiskManSheets &) = delete;
    TDiskManSheets &operator=(const TDiskManSheets &) = delete;

    // The sheets' panels, made once for the page's tabs.
    QWidget *DirSheet(QWidget *Parent);
    QWidget *FileSheet(QWidget *Parent);

    void RefreshDirSheet();
    void RefreshFileSheet();
    // Dir is the directory a menu command acts on; Sender places the date dialog.
    void DirCommand(TDirCommand Command, const QByteArray &Dir, QObject *Sender);
    void FileCommand(TFileCommand Command, QObject *Sender);
    // The sheets' "Read-only" boxes take the focus.
    // The directory sheet's two views: the properties or the space used below the directory.
    // Showing the statistics (re)scans only for another directory, never while a scan runs.
    void ShowDirStats(bool Stats);
    bool DirStatsShown() const;
    TDirStats *DirStats() const { return FDirStats; }
    // The page leaves or closes: a running scan stops and the properties come back.
    void StopDirStats();
    void FreeDirStats();

    void FocusDirAttributes();
    void FocusFileAttributes();

    // The feature bits of the current directory's volume as the sheets read them last.
    std::uint32_t VolumeFeatures() const { return FFeatures; }

private:
    struct TValueRow
    {
        QLabel *Value = nullptr;
        QToolButton *Button = nullptr;
    };

    nwc::ConnRef Ref() const;
    QByteArray CurrentDir() const;
    // The list's selected rows, in list order.
    QList<int> SelectedRows() const;
    std::uint32_t FeaturesOf(const QByteArray &Dir);
    bool CheckFileExists(const QByteArray &Path, bool ShowMessage);

    void PushBoxes(const TAttrPanel &Panel, const QList<QCheckBox *> &Boxes);
    static void PullBoxes(TAttrPanel &Panel, const QList<QCheckBox *> &Boxes);
    void ClearDirSheet();
    void ClearFileSheet();

    void DirAttrClick(int Index);
    void FileAttrClick(int Index);
    void ChangeDirDate(TDateKind Kind, const QByteArray &Dir, QObject *Sender);
    void ChangeDirOwner(bool Archiver, const QByteArray &Dir);
    void ChangeMaxSpace(const QByteArray &Dir);
    void ChangeFileDates(TDateKind Kind, QObject *Sender);
    void ChangeFileObject(TFileCommand Command);

    TDiskManForm &FPage;
    nwc::EntryInfo FDirInfo;
    nwc::EntryInfo FFileInfo;
    bool FUpdatingBoxes = false;
    TAttrPanel FDirPanel;
    TAttrPanel FFilePanel;
    // The volume whose features FFeatures holds.
    nwc::ConnRef FFeaturesRef = 0;
    QByteArray FFeaturesVolume;
    std::uint32_t FFeatures = 0;

    nw::TNetGradient *FDirLabel = nullptr;
    QStackedWidget *FDirViews = nullptr;
    TDirStats *FDirStats = nullptr;
    QToolButton *FDirPropBtn = nullptr;
    QToolButton *FDirStatsBtn = nullptr;
    TValueRow FDirCreated, FOwner, FDirModified, FDirArchived, FArchiver, FMaxSpace, FAvailSpace,
        FDirDosName;
    QList<QCheckBox *> FDirBoxes; // in the order of FDirPanel's boxes

    nw::TNetGradient *FFileLabel = nullptr;
    TValueRow FFileCreated, FFileOwner, FFileModified, FFileModifiedBy, FFileAccessed,
        FFileArchived, FFileArchivedBy, FFileStatus, FFileDosName;
    QList<QCheckBox *> FFileBoxes; // in the order of FFilePanel's boxes
};

} // namespace filemgr

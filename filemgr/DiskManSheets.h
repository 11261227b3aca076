#pragma once
// The "Directory" and "File" sheets of the disk manager page: the current directory's and the
// selected files' attributes, dates, owners and the directory's maximum space, shown and changed
// in place. Main thread.

#include <QtCore/QByteArray>

class QObject;
class QWidget;

namespace filemgr {

class TDiskManForm;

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
    void FocusDirAttributes();
    void FocusFileAttributes();

private:
    TDiskManForm &FPage;
};

} // namespace filemgr

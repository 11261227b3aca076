#pragma once
// The plug-ins' log viewer: a modal dialog that shows a server's log file read-only in a fixed
// font, with its size, the caret's line and column, "Clear log file", "Find" (Ctrl+F) and
// "Find Next" (F3), and a "Close" button. Main thread only.

#include "nwclient/Types.h"

#include <QtCore/QLocale>
#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace toolpage {

// A file's size as the viewer shows it: whole kilobytes with the locale's thousands separators,
// "1,234 KB".
QString LogSizeText(qint64 Bytes, QLocale Locale);

class TFileViewForm : public QDialog
{
    Q_OBJECT
public:
    TFileViewForm(const QString &Caption, QWidget *Parent);
    ~TFileViewForm() override;

    // Reads the file (a UNC path) into the viewer, the caret at its end. False when it cannot
    // be read: an I/O error leaves the viewer empty with Clear and Find disabled; another
    // error shows "Can't open selected file:\r%s".
    bool OpenFile(const QString &FileName);
    QString FileName() const { return FFileName; }
    QString Text() const;

    // The commands, as their buttons and keys run them.
    void ClearLogFile();
    void Find();
    void FindNext();

private:
    // The viewer's text, size and commands for a file that opened (or for none).
    void ShowFile(const QByteArray &Contents, bool Opened);
    void ShowCaret();
    static nwc::Completion ReadWhole(const QString &FileName, QByteArray &Contents);

    QString FFileName;
    // The last search, which Find Next repeats.
    QString FSearch;
    int FSearchFlags = 0;
    QPlainTextEdit *FViewer = nullptr;
    QLabel *FSizeLabel = nullptr;
    QLabel *FPosLabel = nullptr; // the caret's line
    QLabel *FColLabel = nullptr; // and column
    QPushButton *FClearBtn = nullptr;
    QPushButton *FFindBtn = nullptr;
    QPushButton *FCloseBtn = nullptr;
};

} // namespace toolpage

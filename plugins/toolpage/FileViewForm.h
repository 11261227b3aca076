#pragma once
// The plug-ins' log viewer: a modal dialog that shows a server's log file read-only in a fixed
// font, with its size, the caret's line and column, "Clear log file", "Find" (Ctrl+F) and
// "Find Next" (F3), and a "Close" button. Main thread only.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace toolpage {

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
    QString FFileName;
    QPlainTextEdit *FViewer = nullptr;
    QLabel *FSizeLabel = nullptr;
    QLabel *FPosLabel = nullptr;
    QPushButton *FClearBtn = nullptr;
    QPushButton *FFindBtn = nullptr;
    QPushButton *FCloseBtn = nullptr;
};

} // namespace toolpage

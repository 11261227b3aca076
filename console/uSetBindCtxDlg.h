#pragma once
// The "Change bindery context" dialog: the containers of the server's tree with tick boxes, and
// the bindery-context text they make, which keeps the order of the containers already in it.
// The caller fills the tree (SetConnRef, all open) before Execute and reads CB_SaveInAutoexec
// after it. A container of the current text that the tree does not show stays in the text in
// its place: nobody can untick it. Main thread.

#include <QtCore/QStringList>
#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace nw {
class TNWObjectsTree;
}

namespace console {

class TSetBindCtxDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62361;

    explicit TSetBindCtxDlg(QWidget *parent = nullptr);
    ~TSetBindCtxDlg() override;

    // Ticks the containers of Current, shows the dialog modally and hands back the new text in
    // Result; raises nw::EAbort when the dialog ends otherwise than with OK.
    void Execute(const QString &Current, QString &Result);
    // Ticks the containers of Current and shows the text they make (what Execute does before it
    // shows the dialog).
    void SetCurrent(const QString &Current);
    // The text for the containers ticked now.
    void Rebuild();
    QString Text() const;

    QLabel *lbContainers;
    nw::TNWObjectsTree *NWObjects;
    QLineEdit *Edit1;
    QCheckBox *CB_SaveInAutoexec;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

private:
    int TickedCount() const;

    QString FCurrent;
    // Containers of FCurrent the tree does not show; they stay in the text.
    QStringList FUnseen;
};

} // namespace console

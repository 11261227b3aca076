#pragma once
// The "Change NDS context" dialog: the containers of the current server's tree and a box with
// the context to change to, which a node chosen in the tree fills. The box keeps its history
// and the dialog its place in the registry section "Dialogs\ChangeCtx". The caller fills the
// tree and the box, and reads the box after OK. Main thread.

#include <QtWidgets/QDialog>

class QLabel;
class QPushButton;

namespace nw {
class TNWObjectsTree;
class TOrvekComboBox;
} // namespace nw

namespace platform {
class FormStateKeeper;
}

namespace console {

class TSetCxDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62359;
    static constexpr int HistoryLen = 20;
    static QString Section() { return QStringLiteral("Dialogs\\ChangeCtx"); }

    explicit TSetCxDlg(QWidget *parent = nullptr);
    ~TSetCxDlg() override;

    QString Context() const;
    // Selects the tree's node of a context as the box or the user writes it ("[Root]" and
    // names below it, with or without a leading '.'): the node of Text + ".[Root]", else of
    // Text itself. False when neither is in the tree; the selection is then none.
    bool SelectContext(const QString &Text);

    QLabel *lbContext;
    nw::TOrvekComboBox *ContextCombo;
    nw::TNWObjectsTree *NWObjectsTree1;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void NodeSelected();
    void OKBtnClick();

    platform::FormStateKeeper *FState;
};

} // namespace console

#pragma once
// The "Find Text" dialog that the suite's text views share. Callers create it, may preset the
// text to find, show it modally, read the controls after OK and free it. The options, the
// direction and the text with its history come from the registry store's section
// "Dialogs\FindTextDlg" when the dialog is made and go back only when it ends with a search
// (OK here, OK or Replace All in the replace dialog); a cancelled dialog leaves the stored values
// exactly as they were. Its place on the screen is kept however it ends. Main thread.

#include <QtWidgets/QDialog>

class QCheckBox;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace nw {
class TOrvekComboBox;
}

namespace platform {
class FormState;
}

namespace filemgr {

// The section both search dialogs keep their values in.
QString FindTextSection();

class TFindTextDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62350;
    // Entries a text box remembers, and the longest text it takes.
    static constexpr int HistoryLen = 10;
    static constexpr int MaxTextLength = 255;

    explicit TFindTextDlg(QWidget *parent = nullptr);
    ~TFindTextDlg() override;

    QString FindText() const;
    void SetFindText(const QString &Text);
    bool CaseSensitive() const;
    bool GlobalSearch() const;
    bool Forward() const;

    // Every way a dialog ends arrives here; only a search, never Cancel, stores anything.
    void done(int Result) override;

protected:
    // Builds the controls; a derived dialog adds its own afterwards and then calls FinishCreate,
    // so that its controls get their stored values too.
    TFindTextDlg(QWidget *parent, int Context);

    void showEvent(QShowEvent *event) override;

    // Reads the stored values into the controls; missing ones leave a control as built.
    virtual void RestoreState(const platform::FormState &State);
    virtual void SaveState(platform::FormState &State) const;
    // Puts what the user typed in front of the histories.
    virtual void AddToHistories();

    // Restores the stored values and sizes the dialog to its controls.
    void FinishCreate();
    // A history box with the limits both dialogs give their text boxes.
    nw::TOrvekComboBox *HistoryBox(const char *Name);
    // Restores a box's items and text, held to the box's limits whatever the store holds.
    static void RestoreHistory(nw::TOrvekComboBox *Box, const platform::FormState &State,
                               const QString &ItemsName, const QString &TextName);
    static void SaveHistory(const nw::TOrvekComboBox *Box, platform::FormState &State,
                            const QString &ItemsName, const QString &TextName);

    nw::TOrvekComboBox *EdFindText;
    QLabel *LbFindText;
    QCheckBox *CB_CaseSensitive;
    QCheckBox *CB_GlobalSearch;
    QRadioButton *RB_Forward;
    QRadioButton *RB_Backward;
    QGroupBox *GB_Options;
    QGroupBox *GB_Direction;
    QDialogButtonBox *Buttons;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
    QPushButton *HelpBtn;

    // Where a derived dialog adds its rows: label and box rows, the option boxes.
    QGridLayout *FTextRows;
    QVBoxLayout *FOptionRows;

private:
    void ShowHelp();

    int FHelpContext;
    bool FShown = false;
};

} // namespace filemgr

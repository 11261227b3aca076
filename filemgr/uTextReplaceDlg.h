#pragma once
// The "Replace text" dialog: the find dialog with a replacement text and the replace options.
// Callers tell OK (replace one occurrence at a time) from mrAll (replace every occurrence).
//
// It keeps its values in the find dialog's section: the text to find, its history, the case,
// global and direction options are one search that the user carries from one dialog to the
// other, and what only replacing needs (whole words, prompt, the replacement text and its
// history) sits beside them under names the find dialog does not read. Main thread.

#include "filemgr/uFindTextDlg.h"

namespace filemgr {

// The dialog's result for "Replace All".
constexpr int mrAll = 8;

class TTextReplaceDlg : public TFindTextDlg
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 62351;

    explicit TTextReplaceDlg(QWidget *parent = nullptr);
    ~TTextReplaceDlg() override;

    QString ReplaceText() const;
    void SetReplaceText(const QString &Text);
    bool WholeWords() const;
    bool PromptOnReplace() const;

protected:
    void RestoreState(const platform::FormState &State) override;
    void SaveState(platform::FormState &State) const override;
    void AddToHistories() override;

    nw::TOrvekComboBox *EdReplaceText;
    QLabel *LbReplaceText;
    QCheckBox *CB_WholeWords;
    QCheckBox *CB_PromptOnReplace;
    QPushButton *ReplaceAllBtn;
};

} // namespace filemgr

#pragma once
// The tips of the day: one usage hint at a time from a ring of twelve, compiled into the program
// as short HTML texts, and a page of what is new in this version. The dialog remembers, in the
// registry section "Dialogs\TodDlg", which hint it showed last, so that each showing (each run
// of the program) goes on with the next. The check box mirrors the option ShowTips; the caller
// copies it in and out. Main thread.

#include <QtWidgets/QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace platform {
class FormStateKeeper;
}

namespace console {

class TfTipOfTheDay : public QDialog
{
    Q_OBJECT
public:
    static QString Section() { return QStringLiteral("Dialogs\\TodDlg"); }

    explicit TfTipOfTheDay(QWidget *Parent = nullptr);
    ~TfTipOfTheDay() override;

    // Steps to the next hint of the ring and shows it.
    void NextTip();
    // Shows hint Index's text (TipCount and above: no title change); a text the program does not
    // carry empties the hint area.
    void LoadTip(int Index);
    void ShowWhatsNew();
    // The hint shown last, 0 to 11 (-1: none yet).
    int CurrTip() const { return FCurrTip; }

    QLabel *lTitle;
    QTextBrowser *lTip;
    QPushButton *WhatsNewBtn;
    QPushButton *bNext;
    QPushButton *bClose;
    QCheckBox *cbShowTipsOnStartup;

protected:
    void showEvent(QShowEvent *Event) override;

private:
    int FCurrTip = -1;
    platform::FormStateKeeper *FState;
};

} // namespace console

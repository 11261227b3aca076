#pragma once
// The "Change date and time" dialog: a server's date and time as the server keeps them (the
// year since 1900 in one byte), edited in a date picker (1 January 1980 to 1 January 2100) and
// a time picker. Whether the time was touched is told apart from the date, so that a caller
// sets the clock only when asked to. Made for one use by its caller. Main thread.

#include <QtWidgets/QDialog>
#include <cstdint>

class QDateEdit;
class QPushButton;
class QTimeEdit;

namespace console {

class TDateTimeDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 13235;

    explicit TDateTimeDlg(QWidget *parent = nullptr);
    ~TDateTimeDlg() override;

    // Shows the moment given; after OK writes the one picked back and answers true, with
    // TimeChanged telling whether the time picker was changed at all (even to the same time).
    // After Cancel writes nothing and answers false.
    bool Execute(std::uint8_t &Year, std::uint8_t &Month, std::uint8_t &Day, std::uint8_t &Hour,
                 std::uint8_t &Minute, std::uint8_t &Second, bool &TimeChanged);

    QDateEdit *EdDate;
    QTimeEdit *EdTime;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool FTimeChanged = false;
};

} // namespace console

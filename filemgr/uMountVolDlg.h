#pragma once
// "Mounting volume": the name of a volume to mount, typed or taken from the names mounted
// before. Main thread.

#include <QtWidgets/QDialog>

namespace nw {
class TOrvekComboBox;
}

namespace filemgr {

class TMountVolDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 100073;
    static constexpr int HistoryLen = 10;

    explicit TMountVolDlg(QWidget *Parent = nullptr);

    // The name typed, without the spaces around it.
    QString VolumeName() const;
    nw::TOrvekComboBox &VolCombo() { return *FVolCombo; }

protected:
    void done(int Result) override;
    void showEvent(QShowEvent *Event) override;

private:
    nw::TOrvekComboBox *FVolCombo;
};

} // namespace filemgr

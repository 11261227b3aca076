#pragma once
// The space limit of a directory in KB: a number in steps of the volume's block size, rounded
// up to one on OK, or "No limit". Main thread only.

#include <QtWidgets/QDialog>
#include <cstdint>

class QSpinBox;
class QPushButton;

namespace filemgr {

class TMaxDirSizeDlg : public QDialog
{
    Q_OBJECT

public:
    static constexpr int HelpContext = 62800;

    explicit TMaxDirSizeDlg(QWidget *Parent = nullptr);

    // The volume's block size in KB: the spinner's step and the rounding's.
    void SetStep(int KB);
    int Step() const;
    void SetValue(std::int64_t KB);
    // After OK: the limit in KB, or -1 for none.
    std::int64_t Value() const { return FValue; }

    QSpinBox &MaxDirSize() { return *FSize; }
    QPushButton &NoLimitBtn() { return *FNoLimit; }

    void done(int Result) override;

private:
    QSpinBox *FSize;
    QPushButton *FNoLimit;
    std::int64_t FValue = -1;
};

} // namespace filemgr

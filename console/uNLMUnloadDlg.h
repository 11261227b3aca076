#pragma once
// "Unload NLM": asks for the module to unload, offering the modules loaded on the server in a
// completing box; typed letters are upper-cased and OK waits for a name. Main thread.

#include "nwclient/Types.h"

#include <QtWidgets/QDialog>
#include <optional>

class QPushButton;

namespace nw {
class TOrvekComboBox;
}

namespace console {

class TNLMUnloadDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 13311;

    // The box lists the modules of Ref's server when the dialog shows.
    explicit TNLMUnloadDlg(nwc::ConnRef Ref, QWidget *parent = nullptr);

    // The name in the box, trimmed.
    QString ModuleName() const;
    void SetModuleName(const QString &Name);

    // Shows the dialog modally with Preset in the box; the name after OK, nothing after Cancel.
    static std::optional<QString> Ask(nwc::ConnRef Ref, const QString &Preset,
                                      QWidget *parent = nullptr);

    nw::TOrvekComboBox *NLMCombo;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void UpdateOK();

    nwc::ConnRef FRef;
};

} // namespace console

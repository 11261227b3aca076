#pragma once
// The main window's status bar: text panels of fixed widths from the left, and controls of its
// own (a label, a button) placed on it at the right. Main thread.

#include <QtCore/QList>
#include <QtWidgets/QStatusBar>

class QLabel;

namespace nw {

class TExStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TExStatusBar(QWidget *parent = nullptr);

    // A text panel after the ones added before; Width 0 stretches it over what is left. A
    // panel without bevel shows no frame.
    int AddPanel(int Width, bool Bevel = true);
    int PanelCount() const { return int(FPanels.size()); }
    QString PanelText(int Index) const;
    void SetPanelText(int Index, const QString &Text);
    QLabel *Panel(int Index) const { return FPanels.value(Index); }

    // Places Control at the right end of the bar; the bar owns it from now on.
    void AddControl(QWidget *Control);

private:
    QList<QLabel *> FPanels;
};

} // namespace nw

#pragma once
// The main window's busy picture: the suite's mark at rest, a turning ring of dots while the
// console waits for a server or a worker. Main thread.

#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

namespace console {

class TBusyAnimator : public QWidget
{
    Q_OBJECT
public:
    explicit TBusyAnimator(QWidget *parent = nullptr);

    bool Active() const { return FTimer.isActive(); }
    void SetActive(bool On);
    // The step the ring shows; moves on with every frame.
    int Frame() const { return FFrame; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer FTimer;
    int FFrame = 0;
};

} // namespace console

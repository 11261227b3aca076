#pragma once
// A panel designed like a form and embedded in another window: each class derived from TBox
// builds its own controls in its constructor, ancestors first, and TBox::Create raises its
// OnCreate once the whole box stands. Main thread only.

#include <QtWidgets/QFrame>
#include <functional>
#include <utility>

namespace nw {

enum TBevelCut { bvNone, bvLowered, bvRaised };

class TBox : public QFrame
{
    Q_OBJECT
public:
    explicit TBox(QWidget *Owner = nullptr);
    // Raises OnDestroy; an exception from it is shown and destruction goes on.
    ~TBox() override;

    // Builds a box of class T and raises its OnCreate; an exception from OnCreate is shown and
    // the box is still answered.
    template <typename T, typename... Args> static T *Create(Args &&...args)
    {
        T *box = new T(std::forward<Args>(args)...);
        box->RaiseCreate();
        return box;
    }

    std::function<void()> OnCreate;
    std::function<void()> OnDestroy;

    TBevelCut BevelOuter = bvRaised;
    TBevelCut BevelInner = bvNone;
    int BevelWidth = 1;
    int BorderWidth = 0;

protected:
    // A derived box's own creation step, run with OnCreate.
    virtual void FormCreate() {}
    // Draws the bevels and the border, never a caption.
    void paintEvent(QPaintEvent *e) override;

private:
    void RaiseCreate();
};

} // namespace nw

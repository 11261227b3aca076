/*
 * Runs a box's creation and destruction handlers behind one catch that displays standard
 * exceptions, and paints the bevels and the border between them.
 */
#include "nw/widgets/Boxes.h"

#include "nw/UConn.h"

#include <QtGui/QPainter>
#include <qdrawutil.h>

namespace nw {
namespace {

// Shows what a handler raised the way the application shows unhandled exceptions.
void Guarded(const std::function<void()> &Handler)
{
    try {
        if (Handler)
            Handler();
    } catch (const std::exception &e) {
        DisplayException(e);
    }
}

} // namespace

TBox::TBox(QWidget *Owner) : QFrame(Owner) {}

TBox::~TBox()
{
    Guarded(OnDestroy);
}

void TBox::RaiseCreate()
{
    // FormCreate and OnCreate share one guard: when FormCreate throws, OnCreate is skipped.
    Guarded([this] {
        FormCreate();
        if (OnCreate)
            OnCreate();
    });
}

void TBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QRect rect = this->rect();
    const auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone)
            return;
        qDrawShadePanel(&painter, rect, palette(), cut == bvLowered, BevelWidth);
        rect.adjust(BevelWidth, BevelWidth, -BevelWidth, -BevelWidth);
    };
    // Each step shrinks rect for the next: with BevelWidth 1 and BorderWidth 2, a drawn inner
    // bevel starts 3 pixels in.
    bevel(BevelOuter);
    painter.fillRect(rect, palette().brush(backgroundRole()));
    rect.adjust(BorderWidth, BorderWidth, -BorderWidth, -BorderWidth);
    bevel(BevelInner);
}

} // namespace nw

#include "nw/widgets/WaitCursor.h"

#include <QtCore/QThread>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>

namespace nw {
namespace {

// Main thread only, so no lock. One override cursor stands for any depth of nesting: the
// application's cursor stack then holds exactly what others pushed, and the last end pops
// only ours.
int gWaitCursorCount = 0;

} // namespace

void BeginWaitCursor()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (gWaitCursorCount++ == 0)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void EndWaitCursor()
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    if (gWaitCursorCount == 0)
        return;
    if (--gWaitCursorCount == 0)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace nw

#include "platform/widgets/FormStateKeeper.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QWidget>

namespace platform {

FormStateKeeper::FormStateKeeper(QWidget *form, const QString &section)
    : QObject(form), m_form(form), m_state(section)
{
    form->installEventFilter(this);
}

void FormStateKeeper::restore()
{
    m_restored = true;
    if (m_keepsGeometry && m_state.exists()) {
        const QRect saved(m_state.readInteger(QStringLiteral("Left"), m_form->x()),
                          m_state.readInteger(QStringLiteral("Top"), m_form->y()),
                          m_state.readInteger(QStringLiteral("Width"), m_form->width()),
                          m_state.readInteger(QStringLiteral("Height"), m_form->height()));
        // A window saved on a screen that is gone comes back where it can be seen.
        const QScreen *screen = QGuiApplication::screenAt(saved.center());
        const bool sized = saved.width() > 0 && saved.height() > 0;
        // The place saved is the inside's (normalGeometry), as setGeometry takes it; move would
        // place the frame there and the window would creep by its frame at each run.
        if (m_form->isWindow() && screen && sized)
            m_form->setGeometry(saved);
        else if (sized)
            m_form->resize(saved.size());
        if (m_form->isWindow() && m_state.readBool(QStringLiteral("Maximized")))
            m_form->setWindowState(m_form->windowState() | Qt::WindowMaximized);
    }
    if (m_restore)
        m_restore(m_state);
}

void FormStateKeeper::save()
{
    if (m_keepsGeometry) {
        const QRect r = m_form->isWindow() ? m_form->normalGeometry() : m_form->geometry();
        const QRect g = r.isValid() ? r : m_form->geometry();
        m_state.writeInteger(QStringLiteral("Left"), g.x());
        m_state.writeInteger(QStringLiteral("Top"), g.y());
        m_state.writeInteger(QStringLiteral("Width"), g.width());
        m_state.writeInteger(QStringLiteral("Height"), g.height());
        if (m_form->isWindow())
            m_state.writeBool(QStringLiteral("Maximized"), m_form->isMaximized());
    }
    if (m_save)
        m_save(m_state);
}

bool FormStateKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form) {
        if (event->type() == QEvent::Show && !m_restored)
            restore();
        // Dialogs end by hiding, windows by closing; a hide the window system makes (a
        // minimised window) is no end.
        else if (event->type() == QEvent::Hide && !event->spontaneous() && m_restored)
            save();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform

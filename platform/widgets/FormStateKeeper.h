#pragma once
// Keeps a window's state in its registry section: restored when the window is first shown,
// saved whenever the program hides it (closed, a dialog ended). The position and size are kept by
// the keeper itself; a form adds what else it keeps (column widths, histories, options) with
// onRestore and onSave. Main thread.

#include "platform/FormState.h"

#include <QtCore/QObject>
#include <functional>

class QWidget;

namespace platform {

class FormStateKeeper : public QObject
{
    Q_OBJECT
public:
    // The keeper belongs to form and watches it.
    FormStateKeeper(QWidget *form, const QString &section);

    FormState &state() { return m_state; }
    void setKeepsGeometry(bool keeps) { m_keepsGeometry = keeps; }
    void onRestore(std::function<void(FormState &)> restore) { m_restore = std::move(restore); }
    void onSave(std::function<void(FormState &)> save) { m_save = std::move(save); }

    // What the keeper does on its own; forms whose life is not a window's call them directly.
    void restore();
    void save();
    bool restored() const { return m_restored; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    FormState m_state;
    bool m_keepsGeometry = true;
    bool m_restored = false;
    std::function<void(FormState &)> m_restore;
    std::function<void(FormState &)> m_save;
};

} // namespace platform

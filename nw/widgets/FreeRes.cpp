/*
 * Docking goes through the sheet's layout, made here on first use; the two window calls are
 * deliberately empty.
 */
#include "nw/widgets/FreeRes.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace nw {

void DestroyControlHandle(QWidget *) {}

void RecreateControlWnd(QWidget *) {}

void DockFormInSheet(QWidget *Sheet, QWidget *Form)
{
    if (!Sheet || !Form)
        return;
    QLayout *layout = Sheet->layout();
    if (!layout) {
        layout = new QVBoxLayout(Sheet);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    Form->setParent(Sheet);
    // A form docked here before is already in the layout and is only shown again.
    if (layout->indexOf(Form) < 0)
        layout->addWidget(Form);
    Form->show();
}

} // namespace nw

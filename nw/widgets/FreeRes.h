#pragma once
// Releasing and rebuilding the window of a control, and docking a form into a tab page. Main
// thread.

class QWidget;

namespace nw {

// Child widgets share their window's native window, so a control holds nothing of its own to
// release while hidden; these stay for the callers that release on purpose. Null is ignored.
void DestroyControlHandle(QWidget *Control);
void RecreateControlWnd(QWidget *Control);

// Puts Form into Sheet (a page of a tab widget), filling it, and shows it with the sheet. A
// null form is ignored.
void DockFormInSheet(QWidget *Sheet, QWidget *Form);

} // namespace nw

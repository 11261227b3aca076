#pragma once
// What the file dialogs share in building themselves: F1 for their topic of the console's help,
// a bold font, a message box picture. Main thread only.

#include <QtWidgets/QDialog>

class QLabel;
class QLineEdit;

namespace filemgr {

// F1 opens the dialog's topic of the console's help.
void HelpOnF1(QDialog *Dialog, int Context);
QFont BoldFont(QFont Font);
// The style's picture of a question, a warning and their kin, at message box size.
QLabel *MessagePicture(int StandardPixmap, QWidget *Parent);
// A read-only line that shows a path: selectable, on the window's background so that it does
// not look as if it took typing.
void MakeShowOnly(QLineEdit *Edit);

} // namespace filemgr

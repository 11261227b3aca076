#pragma once
// Pictures of widgets from tests, for looking at what a user would see: saved as
// <name>.png in $NW_TEST_OUTPUT (the build folder's test-output), or nodewarden-test-output in the
// temporary folder.

#include <QtCore/QList>
#include <QtCore/QString>

class QWidget;

namespace testsupport {

// Answers the file written, or an empty text when it could not be written.
QString saveScreenshot(QWidget &widget, const QString &name);
// The same, with the pop-up windows drawn over widget where they stand on the screen.
QString saveScreenshot(QWidget &widget, const QList<QWidget *> &popups, const QString &name);

} // namespace testsupport

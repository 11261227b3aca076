#pragma once
// Pictures of widgets from tests, for looking at what a user would see: saved as
// <name>.png in $NW_TEST_OUTPUT (the build folder's test-output), or nodewarden-test-output in the
// temporary folder.

#include <QtCore/QList>
#include <QtCore/QString>

class QWidget;

namespace testsupport {

// Answers the file written, or an empty text when it could not be written. The file is replaced
// in one step, so a process reading it meanwhile finds the old picture or the new one whole.
QString saveScreenshot(QWidget &widget, const QString &name);
// Whether this process takes its pictures at 200% (QT_SCALE_FACTOR=2).
bool atDoubleScale();
// Runs the current test again in a new process at 200%, so that it takes its pictures there
// too. Empty when that run passed; else what it printed, or why it did not run.
QString runCurrentTestAtDoubleScale();

// The same, with the pop-up windows drawn over widget where they stand on the screen.
QString saveScreenshot(QWidget &widget, const QList<QWidget *> &popups, const QString &name);

} // namespace testsupport

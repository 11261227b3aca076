#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace testsupport {

QString saveScreenshot(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                               ? qEnvironmentVariable("NW_TEST_OUTPUT")
                               : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
    if (!QDir().mkpath(folder))
        return {};
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget.grab().save(file) ? file : QString();
}

} // namespace testsupport

#include "testsupport/Screenshot.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

namespace testsupport {

namespace {

QString outputFile(const QString &name)
{
    const QString folder = qEnvironmentVariableIsSet("NW_TEST_OUTPUT")
                               ? qEnvironmentVariable("NW_TEST_OUTPUT")
                               : QDir::temp().filePath(QStringLiteral("nodewarden-test-output"));
    if (!QDir().mkpath(folder))
        return {};
    return QDir(folder).filePath(name + QStringLiteral(".png"));
}

} // namespace

QString saveScreenshot(QWidget &widget, const QString &name)
{
    return saveScreenshot(widget, {}, name);
}

QString saveScreenshot(QWidget &widget, const QList<QWidget *> &popups, const QString &name)
{
    const QString file = outputFile(name);
    if (file.isEmpty())
        return {};
    QPixmap shot = widget.grab();
    {
        QPainter painter(&shot);
        for (QWidget *popup : popups)
            if (popup && popup->isVisible())
                painter.drawPixmap(widget.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                                   popup->grab());
    }
    return shot.save(file) ? file : QString();
}

} // namespace testsupport

/*
 * Renders widgets to PNG files for tests, and reruns a running test in a child process at double
 * scale. Both saving functions end in the overload with popups, which returns the written path, or
 * an empty string when the folder or file can't be written. The rerun reports the other way round:
 * empty means success, text says what went wrong. A test calling it must first check
 * atDoubleScale(), since the child runs the same test and would otherwise start a child of its
 * own.
 */
#include "testsupport/Screenshot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QSaveFile>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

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
        // Popups are windows of their own, so grabbing the widget leaves them out. With the
        // widget's origin at (100, 50) on screen, a popup at (140, 90) is drawn at (40, 40);
        // whatever falls outside the widget is clipped. The block ends the painter before the
        // pixmap is saved.
        QPainter painter(&shot);
        for (QWidget *popup : popups)
            if (popup && popup->isVisible())
                painter.drawPixmap(widget.mapFromGlobal(popup->mapToGlobal(QPoint(0, 0))),
                                   popup->grab());
    }
    // Suites run side by side and read their pictures back: a file is replaced whole, never
    // seen half-written.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || !shot.save(&out, "PNG") || !out.commit())
        return {};
    return file;
}

bool atDoubleScale()
{
    return qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
}

QString runCurrentTestAtDoubleScale()
{
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return QStringLiteral("no test is running");
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt reads this variable when the application object is created, so the scale can't change
    // within the running process.
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    again.setProcessEnvironment(environment);
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=%1.%2")
             .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    // Only a run that hangs is cut off: under a loaded machine a sanitizer build's start-up
    // alone can take minutes.
    if (!again.waitForFinished(300000))
        return QStringLiteral("the run at 200% did not end");
    if (again.exitStatus() != QProcess::NormalExit || again.exitCode() != 0)
        return QString::fromLocal8Bit(again.readAll());
    return {};
}

} // namespace testsupport

// Test main of every test program: an offscreen QApplication, so that widget tests run
// without a display, and GoogleTest/GoogleMock on top of it.
#include <QtCore/QDir>
#include <QtWidgets/QApplication>
#include <gmock/gmock.h>

int main(int argc, char **argv)
{
    // The temporary folder CTest names is one per build tree, emptied before a run; Qt takes a
    // missing one for none at all.
    if (const QString temp = qEnvironmentVariable("TMPDIR"); !temp.isEmpty())
        QDir().mkpath(temp);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("nodewarden-tests"));
    // The suite's programs use Fusion; pictures taken by tests should look the same.
    QApplication::setStyle(QStringLiteral("Fusion"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

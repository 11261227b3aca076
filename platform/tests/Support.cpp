/*
 * Gives the platform tests environment overrides that undo themselves, a way to run the helper
 * program and collect its result, and a fixture with a fresh folder for each test. The fixture
 * points NODEWARDEN_CONFIG at its folder through a ScopedEnv, and startHelper passes on the
 * current environment, so a helper started by such a test gets the same folder.
 */
#include "Support.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace platform::test {

ScopedEnv::ScopedEnv(const char *name, const std::optional<QString> &value) : m_name(name)
{
    // A variable set to an empty string is saved as such; one that was not set leaves m_saved
    // empty, and the destructor then unsets it again.
    if (qEnvironmentVariableIsSet(name))
        m_saved = qgetenv(name);
    if (value)
        qputenv(name, value->toLocal8Bit());
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_saved)
        qputenv(m_name.constData(), *m_saved);
    else
        qunsetenv(m_name.constData());
}

QString helperPath()
{
    return QStringLiteral(NW_PLATFORM_HELPER);
}

void startHelper(QProcess &process, const QStringList &args)
{
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(helperPath(), args);
}

HelperResult finishHelper(QProcess &process)
{
    // Generous: the helper runs under the sanitizers, and a hang must fail rather than block.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

HelperResult runHelper(const QStringList &args)
{
    QProcess process;
    startHelper(process, args);
    return finishHelper(process);
}

void FreshConfigTest::SetUp()
{
    useNewFolder();
}

QString FreshConfigTest::folder() const
{
    return m_dirs.back()->path();
}

void FreshConfigTest::restart()
{
    // Taken before the switch, because folder() answers the newest folder from then on.
    const QDir old(folder());
    useNewFolder();
    for (const QString &name : old.entryList({QStringLiteral("*.ini")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(old.filePath(name), QDir(folder()).filePath(name)))
            << name.toStdString();
}

void FreshConfigTest::useNewFolder()
{
    // Later folders are made beside the first, not inside it: by then the variable names the
    // current folder itself.
    QString base = m_dirs.empty() ? qEnvironmentVariable("NODEWARDEN_CONFIG")
                                  : QFileInfo(folder()).absolutePath();
    if (base.isEmpty())
        base = QDir::tempPath();
    ASSERT_TRUE(QDir().mkpath(base));
    m_dirs.push_back(std::make_unique<QTemporaryDir>(base + QStringLiteral("/registry-XXXXXX")));
    ASSERT_TRUE(m_dirs.back()->isValid());
    // Dropping the old override first restores the original variable, so the new one saves that
    // and not the previous folder.
    m_env.reset();
    m_env.emplace("NODEWARDEN_CONFIG", folder());
}

} // namespace platform::test

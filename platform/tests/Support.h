#pragma once
// Helpers of the platform tests; main thread only.

#include <QtCore/QByteArray>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

namespace platform::test {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<QString> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_saved;
};

QString helperPath();

// Starts the helper program, which inherits this process's environment.
void startHelper(QProcess &process, const QStringList &args);

struct HelperResult
{
    int exitCode = -1;
    QString output;
};
// Waits for a started helper. A crash or a hang reads as exit code -1.
HelperResult finishHelper(QProcess &process);
HelperResult runHelper(const QStringList &args);

// Gives each test an empty registry folder inside the one its test program was given.
class FreshConfigTest : public ::testing::Test
{
protected:
    void SetUp() override;
    QString folder() const;
    // Carries on with a copy of the hive files in a folder this process has never read, as a
    // program started now would see them.
    void restart();

private:
    void useNewFolder();

    std::vector<std::unique_ptr<QTemporaryDir>> m_dirs;
    std::optional<ScopedEnv> m_env;
};

} // namespace platform::test

// Readable failure messages; found by argument-dependent lookup, hence the global namespace.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << "hex " << bytes.toHex(' ').toStdString();
}

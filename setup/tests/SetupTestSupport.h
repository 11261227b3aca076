#pragma once
// What the setup program's test suites share: an environment variable set for a scope, and the
// message an action raises.

#include "nw/uNWError.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace setup::support {

// Sets an environment variable for the life of the object and puts back what was there.
class TScopedEnv
{
public:
    TScopedEnv(const char *name, const QString &value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FSaved = qgetenv(name);
        qputenv(name, value.toLocal8Bit());
    }
    ~TScopedEnv()
    {
        if (FSaved)
            qputenv(FName.constData(), *FSaved);
        else
            qunsetenv(FName.constData());
    }
    TScopedEnv(const TScopedEnv &) = delete;
    TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
    QByteArray FName;
    std::optional<QByteArray> FSaved;
};

// The message of the exception action raises, or "<nothing raised>".
inline QString MessageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const nw::Exception &e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace setup::support

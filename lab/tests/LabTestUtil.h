#pragma once
// Small helpers shared by the lab's tests.

#include "testsupport/LabWorld.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cctype>
#include <gtest/gtest.h>
#include <initializer_list>
#include <ostream>
#include <string>

namespace labtest {

inline QByteArray oem(const QString &s)
{
    return s.toLatin1();
}

// Every value of one attribute, read buffer by buffer as the library does.
struct ReadAll
{
    nwc::Completion rc = 0;
    QList<QByteArray> values;
    int buffers = 0;
};

inline ReadAll readAll(nwc::Nds &nds, nwc::NdsContext c, const QByteArray &object,
                       const QByteArray &attribute, std::uint32_t bufferSize)
{
    ReadAll r;
    std::int32_t iteration = nwc::NoMoreIterations;
    do {
        QList<nwc::NdsAttribute> part;
        r.rc = nds.read(c, object, nwc::DS_ATTRIBUTE_VALUES, false, {attribute}, bufferSize,
                        iteration, part);
        if (r.rc != 0)
            return r;
        ++r.buffers;
        for (const nwc::NdsAttribute &a : part)
            r.values += a.values;
    } while (iteration != nwc::NoMoreIterations && r.buffers < 10000);
    return r;
}

// Parameters of table tests show in the test names that CTest lists; keep them to plain
// characters so that the names are stable and easy to pass to ctest -R.
inline void printPlain(std::ostream *os, std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string &part : parts) {
        if (!out.empty())
            out += '_';
        for (char ch : part)
            out += (std::isalnum(static_cast<unsigned char>(ch)) || ch == '=' || ch == '.' ||
                    ch == '-')
                       ? ch
                       : '_';
    }
    *os << out;
}

} // namespace labtest

// Readable failure messages for the Qt types the tests compare.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

#pragma once
// Little-endian integers in the byte frames that agents receive and answer. Every read names
// the offset it wants and gets nothing when the frame is too short, so that a decoder cannot
// read past what arrived. Any thread may call these.

#include <QtCore/QByteArray>
#include <QtCore/QtEndian>
#include <cstdint>
#include <optional>

namespace lab::agents {

template <typename T> std::optional<T> readLe(const QByteArray &bytes, qsizetype offset)
{
    if (offset < 0 || bytes.size() - offset < qsizetype(sizeof(T)))
        return std::nullopt;
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

template <typename T> void appendLe(QByteArray &bytes, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    bytes.append(raw, qsizetype(sizeof(T)));
}

} // namespace lab::agents

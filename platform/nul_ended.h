#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstring>

// The bytes of a NUL-ended field up to its first NUL (all of them when it holds none).
inline QByteArray bytesUpToNul(const char* data, std::size_t size)
{
    const void* nul = std::memchr(data, '\0', size);
    return {data, nul ? static_cast<const char*>(nul) - data : static_cast<qsizetype>(size)};
}

inline QByteArray bytesUpToNul(const QByteArray& buffer)
{
    return bytesUpToNul(buffer.constData(), static_cast<std::size_t>(buffer.size()));
}

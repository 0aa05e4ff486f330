#pragma once

#include "platform/narrow_text.h"
#include "platform/sys_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A path (or printer name) for a record or the system, exactly: one the code set cannot hold
// is refused, never handed over as another path with '?' in it.
inline QByteArray narrowPath(const QString& path)
{
    std::optional<QByteArray> narrow = NarrowText::encodePath(path);
    if (!narrow)
        throw SysError(ErrorNumber::BadFileName);
    return *std::move(narrow);
}

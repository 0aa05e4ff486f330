#pragma once

#include <QChar>
#include <QString>

// The separator used where folder and name are joined; paths are otherwise plain text. A port
// to a system with another separator sets it here.
inline constexpr QChar kPathSeparator = u'/';

// Folder text, one separator, name: nothing trimmed or normalised.
inline QString joinPath(const QString& folder, const QString& name)
{
    QString out;
    out.reserve(folder.size() + 1 + name.size());
    out += folder;
    out += kPathSeparator;
    out += name;
    return out;
}

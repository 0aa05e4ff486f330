#pragma once

#include <QChar>
#include <QString>

// The separator used where folder and name are joined; paths are otherwise plain text.
#ifdef _WIN32
inline constexpr QChar kPathSeparator = u'\\';
#else
inline constexpr QChar kPathSeparator = u'/';
#endif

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

#pragma once

#include <QChar>
#include <QString>

// The separator used where folder and name are joined; paths are otherwise plain text. A port
// to a system with another separator sets it here.
inline constexpr QChar kPathSeparator = u'/';
// The separator in a path's bytes: one ASCII byte, the same in every code set a path may be in.
inline constexpr char kPathSeparatorByte = static_cast<char>(kPathSeparator.unicode());
static_assert(kPathSeparator.unicode() < 0x80, "the separator must be one byte in a path");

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

#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// The whole content of the file at `path`; a file that cannot be opened reads as
// "<unreadable>", so a failed comparison says why.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

// The whole content of the file at `path`; a file that cannot be opened reads as
// "<unreadable>", so a failed comparison says why.
inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

// Writes `content` as the whole file at `path`.
inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(content), content.size());
}

// Makes files (and their folders) under `root`, each holding its own name; returns false
// on the first failure.
inline bool makeFiles(const QString& root, const QStringList& names)
{
    for (const QString& name : names) {
        const QString path = root + QLatin1Char('/') + name;
        if (!QDir().mkpath(QFileInfo(path).path()))
            return false;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray content = name.toUtf8();
        if (f.write(content) != content.size())
            return false;
    }
    return true;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A plan of two rows and the mapping list file Save writes for it.
inline const QStringList kExampleSources {QStringLiteral("C:\\In\\a.txt"),
                                          QStringLiteral("C:\\In\\b.txt")};
inline const QStringList kExampleDestinations {QStringLiteral("D:\\Out\\0001.jpg"),
                                               QStringLiteral("D:\\Out\\0000.jpg")};
inline const QByteArray
    kExampleBytes("C:\\In\\a.txt -> D:\\Out\\0001.jpg\r\nC:\\In\\b.txt -> D:\\Out\\0000.jpg\r\n");

// A plan of `rows` rows with long paths, for a key larger than a small disk.
inline void makeLongPlan(int rows, QStringList& sources, QStringList& destinations)
{
    for (int i = 0; i < rows; ++i) {
        sources.append(QStringLiteral("/a/rather/long/source/folder/file%1.dat").arg(i));
        destinations.append(QStringLiteral("/out/%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
    }
}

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

#pragma once

#include "platform/key_line.h"

#include <QByteArrayView>

// The length of the line break at `pos` in `text`: Save's CR LF, or an LF alone; 0 where there
// is none. A key and a results table break their lines by the same rule.
inline qsizetype lineBreakAt(QByteArrayView text, qsizetype pos)
{
    const QByteArrayView rest = text.sliced(pos);
    const QByteArrayView lineEnd(kKeyLineEnd);
    if (rest.startsWith(lineEnd))
        return lineEnd.size();
    return rest.startsWith('\n') ? 1 : 0;
}

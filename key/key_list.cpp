/*
 * Renders a parsed key as CSV text in memory; both paths pass through the same decoding, escaping
 * and quoting, so that bytes which are not text stay recoverable.
 */
#include "key/key_list.h"

#include "key/key_file.h"
#include "key/key_output.h"

namespace KeyList {

QByteArray csv(const KeyFile& key)
{
    QByteArray out = QByteArrayLiteral("number,copy,source\r\n");
    out.reserve(out.size() + key.rows().size() * 64);
    for (const KeyRow& row : key.rows()) {
        // Restores the zeros lost in the integer: 7 becomes 0007.
        out += QByteArray::number(row.number).rightJustified(4, '0');
        out += ',';
        out += KeyOutput::csvField(KeyOutput::tableUtf8(KeyOutput::shown(row.copy)));
        out += ',';
        out += KeyOutput::csvField(KeyOutput::tableUtf8(KeyOutput::shown(row.source)));
        out += "\r\n";
    }
    return out;
}

}  // namespace KeyList

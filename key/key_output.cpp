/*
 * Converts path bytes to text and back, and quotes CSV fields. Both encoders first try a
 * conversion that may yield nothing, then fall back to a second one.
 */
#include "key/key_output.h"

#include "platform/narrow_text.h"
#include "platform/path_bytes.h"

namespace KeyOutput {

QString shown(const QByteArray& path)
{
    return NarrowText::decodePath(path);
}

QByteArray local(const QString& text)
{
    if (std::optional<QByteArray> exact = NarrowText::encodeText(text))
        return *exact;
    return NarrowText::encode(text);
}

QString oneLine(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

QByteArray utf8(const QString& text)
{
    if (std::optional<QByteArray> exact = PathBytes::encodeUtf8(text))
        return *exact;
    return text.toUtf8();
}

QByteArray csvField(const QByteArray& value, char delimiter, bool quote)
{
    if (!quote) {
        for (const char c : value) {
            if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
                quote = true;
                break;
            }
        }
    }
    // An empty value also ends here, so it stays unquoted unless `quote` was set.
    if (!quote)
        return value;
    QByteArray out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        // A quote inside the field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace KeyOutput

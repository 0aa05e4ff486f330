/*
 * Converts path bytes to text and text to output bytes. What shown decodes goes on through local
 * to the terminal, or through tableUtf8 and csvField into a table. Bytes that are not text travel
 * inside the QString as escape units, which local and tableUtf8 each write in their own form.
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
    // The exact encoding is tried first; encode supplies the bytes when there is none.
    if (std::optional<QByteArray> exact = NarrowText::encodeText(text))
        return *exact;
    return NarrowText::encode(text);
}

QString oneLine(QString text)
{
    return text.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

namespace {

bool isHexDigit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'A' && unit <= u'F') ||
        (unit >= u'a' && unit <= u'f');
}

}  // namespace

QByteArray tableUtf8(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    qsizetype plain = 0;  // where the text not yet written starts
    const auto flush = [&](qsizetype upTo) {
        out += QStringView(text).sliced(plain, upTo - plain).toUtf8();
        // Skips the unit at upTo, because the caller writes its replacement itself.
        plain = upTo + 1;
    };
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t unit = text[index].unicode();
        if (PathBytes::isEscape(unit)) {
            flush(index);
            out += '%';
            out += QByteArray::number(static_cast<unsigned char>(PathBytes::escapedByte(unit)), 16)
                       .toUpper();
        } else if (unit == u'%' && index + 2 < text.size() &&
                   isHexDigit(text[index + 1].unicode()) && isHexDigit(text[index + 2].unicode())) {
            // Only a % that would read as an escape changes: %41 becomes %2541, while 100% stays.
            flush(index);
            out += "%25";
        }
    }
    flush(text.size());
    return out;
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
    if (!quote)
        return value;
    QByteArray out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        // A quote inside the field is doubled, so that a reader does not take it for the closing
        // one.
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace KeyOutput

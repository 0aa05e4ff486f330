#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// A path is its bytes. Inside the program a path is a QString: its bytes read as UTF-8, with
// every byte that is not part of valid UTF-8 kept as the lone surrogate U+DC00 + byte (U+DC80
// to U+DCFF), which turns back into that same byte on the way out. Two different names never
// read as one text, and every name read can be given back to the system.
namespace PathBytes {

// The escape of one byte that is not part of valid UTF-8 (0x80 to 0xFF), and back.
constexpr char16_t escape(unsigned char byte)
{
    return static_cast<char16_t>(0xDC00 + byte);
}
constexpr bool isEscape(char16_t u)
{
    return u >= 0xDC80 && u <= 0xDCFF;
}
constexpr char escapedByte(char16_t u)
{
    return static_cast<char>(u - 0xDC00);
}

// The text of a path's bytes. Never fails, never loses a byte.
QString decode(QByteArrayView bytes);

// The bytes a path text stands for; none when the text holds a surrogate that is not one of
// the escapes above, or escapes that would read back as another text (a NUL passes through).
std::optional<QByteArray> encode(QStringView text);

// True when the text holds at least one escaped byte.
bool hasEscapes(QStringView text);

// The toolkit's file dialogs read names as UTF-8 with U+FFFD in place of invalid bytes. For a
// path chosen there, the path of the one entry each such component stands for; the path as it
// is when no component holds U+FFFD or a component is not on disk (a name typed for a new
// file); none when a component could stand for several entries.
std::optional<QString> fromToolkit(const QString& path);

}  // namespace PathBytes

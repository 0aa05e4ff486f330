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

// The bytes of a path as UTF-8, each byte that is not part of valid UTF-8 kept as its escape.
// Never fails, never loses a byte.
QString decodeUtf8(QByteArrayView bytes);
// The bytes a text stands for read as decodeUtf8 reads them; none when the text holds a
// surrogate that is not one of the escapes above, or escapes that would read back as another
// text (a NUL passes through).
std::optional<QByteArray> encodeUtf8(QStringView text);

// The text of a path's bytes as the system gives them, in the locale's code set (UTF-8 in the
// C and POSIX locales); a byte the code set does not define is kept as its escape. Every path
// the program gets from the system goes through here.
QString decode(QByteArrayView bytes);
// The bytes of a path text, in the locale's code set, escapes as the bytes they stand for; none
// when a character is missing from the code set or the bytes would read back as another text.
// Every path the program gives to the system goes through here.
std::optional<QByteArray> encode(QStringView text);

// The toolkit reads every file name as UTF-8, whatever the locale, with U+FFFD in place of
// invalid bytes. The bytes of a path the toolkit shows: each component holding U+FFFD is the one
// entry on disk the toolkit shows so (none, with `ambiguous` set, when it could stand for
// several); a component on disk under its UTF-8 form is that entry; any other component (a
// name typed for a new file) is encoded in the locale's code set, none when it cannot be.
std::optional<QByteArray> fromToolkit(const QString& path, bool* ambiguous = nullptr);
// The toolkit's text for a path, such that fromToolkit gives back the path's bytes: the
// entries on disk the toolkit can read as it reads them, the rest as they stand (where the
// toolkit finds nothing, never another entry). Empty when the path has no bytes, or when
// another entry holds the name the toolkit would look for.
QString toToolkit(const QString& path);

// The folder part of a path's bytes, as the system resolves the path's last name in it: "a/b"
// gives "a", "b" gives ".", "/b" gives "/".
QByteArray folderPart(const QByteArray& path);

}  // namespace PathBytes

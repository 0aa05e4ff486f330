#include "platform/path_bytes.h"

#include "platform/narrow_text.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>

namespace {

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// sequenceLength for a lead byte of a three-byte sequence: 3, or 0 where it is not one.
int threeByteLength(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
        return 0;
    if (c == 0xE0 && p[1] < 0xA0)
        return 0;  // overlong
    if (c == 0xED && p[1] >= 0xA0)
        return 0;  // a surrogate
    return 3;
}

// sequenceLength for a lead byte of a four-byte sequence: 4, or 0 where it is not one.
int fourByteLength(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
        return 0;
    if (c == 0xF0 && p[1] < 0x90)
        return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90)
        return 0;  // above U+10FFFF
    return 4;
}

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0 when there is none.
// Overlong forms, encoded surrogates and values above U+10FFFF are not valid.
int sequenceLength(const unsigned char* p, qsizetype left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    if (c < 0xC2)
        return 0;
    if (c < 0xE0)
        return left >= 2 && isContinuation(p[1]) ? 2 : 0;
    if (c < 0xF0)
        return threeByteLength(p, left);
    if (c < 0xF5)
        return fourByteLength(p, left);
    return 0;
}

}  // namespace

namespace PathBytes {

QString decodeUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype ascii = 0;
    while (ascii < size && p[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return QString::fromLatin1(bytes.data(), size);

    QString out(size, Qt::Uninitialized);
    auto* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < ascii; ++i)
        *d++ = p[i];
    for (qsizetype i = ascii; i < size;) {
        const int n = sequenceLength(p + i, size - i);
        char32_t u;
        switch (n) {
        case 0:
            *d++ = escape(p[i]);
            ++i;
            continue;
        case 1:
            *d++ = p[i];
            ++i;
            continue;
        case 2:
            u = (char32_t(p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F);
            break;
        case 3:
            u = (char32_t(p[i] & 0x0F) << 12) | (char32_t(p[i + 1] & 0x3F) << 6) |
                (p[i + 2] & 0x3F);
            break;
        default:
            u = (char32_t(p[i] & 0x07) << 18) | (char32_t(p[i + 1] & 0x3F) << 12) |
                (char32_t(p[i + 2] & 0x3F) << 6) | (p[i + 3] & 0x3F);
            break;
        }
        i += n;
        if (u < 0x10000) {
            *d++ = static_cast<char16_t>(u);
        } else {
            *d++ = QChar::highSurrogate(u);
            *d++ = QChar::lowSurrogate(u);
        }
    }
    out.truncate(d - reinterpret_cast<char16_t*>(out.data()));
    return out;
}

std::optional<QByteArray> encodeUtf8(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype ascii = 0;
    while (ascii < size && s[ascii] < 0x80)
        ++ascii;
    if (ascii == size)
        return text.toLatin1();

    QByteArray out(size * 3, Qt::Uninitialized);
    auto* d = reinterpret_cast<unsigned char*>(out.data());
    bool escaped = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            *d++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            *d++ = static_cast<unsigned char>(0xC0 | (u >> 6));
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= size || !QChar::isLowSurrogate(s[i + 1]))
                return std::nullopt;
            const char32_t c = QChar::surrogateToUcs4(u, s[++i]);
            *d++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *d++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (QChar::isLowSurrogate(u)) {
            if (!isEscape(u))
                return std::nullopt;
            *d++ = static_cast<unsigned char>(escapedByte(u));
            escaped = true;
        } else {
            *d++ = static_cast<unsigned char>(0xE0 | (u >> 12));
            *d++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        }
    }
    out.truncate(reinterpret_cast<char*>(d) - out.data());
    // Escaped bytes next to each other can make a valid sequence, which would read back as
    // another text: such a text stands for no path.
    if (escaped && decodeUtf8(out) != text)
        return std::nullopt;
    return out;
}

QString decode(QByteArrayView bytes)
{
    return NarrowText::decodePath(bytes);
}

std::optional<QByteArray> encode(QStringView text)
{
    // The UTF-8 form checks its own round trip where escaped bytes could join up.
    if (NarrowText::codeSetIsUtf8())
        return encodeUtf8(text);
    std::optional<QByteArray> bytes = NarrowText::encodeText(text.toString());
    if (bytes && decode(*bytes) != text)
        return std::nullopt;
    return bytes;
}

namespace {

// How many entries of `folder` the toolkit reads as `part`; `match` is the last one's name.
int entriesNamed(const QByteArray& folder, const QString& part, QByteArray& match)
{
    DIR* dir = ::opendir(folder.constData());
    int found = 0;
    if (dir) {
        while (const dirent* entry = ::readdir(dir)) {
            if (QFile::decodeName(entry->d_name) != part)
                continue;
            match = entry->d_name;
            ++found;
        }
        ::closedir(dir);
    }
    return found;
}

enum class Lookup { Found, Missing, Ambiguous };

// The entry of `folder` (the path `resolved` so far) that the toolkit reads as `part`, its
// bytes in `name`. A part with no replacement character is its UTF-8 form, or nothing.
Lookup lookUp(const QString& part, const QByteArray& folder, const QByteArray& resolved,
              QByteArray& name)
{
    if (part.contains(QChar::ReplacementCharacter)) {
        const int found = entriesNamed(folder, part, name);
        return found > 1 ? Lookup::Ambiguous : found == 1 ? Lookup::Found : Lookup::Missing;
    }
    name = part.toUtf8();
    struct stat st;
    return name.isEmpty() || ::lstat((resolved + name).constData(), &st) == 0 ? Lookup::Found
                                                                              : Lookup::Missing;
}

}  // namespace

std::optional<QByteArray> fromToolkit(const QString& path, bool* ambiguous)
{
    if (ambiguous)
        *ambiguous = false;
    const QStringList parts = path.split(u'/');
    QByteArray resolved;
    bool onDisk = true;  // false once a component is not there: the rest is new as well
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString& part = parts[k];
        if (k > 0)
            resolved += '/';
        const QByteArray folder = k == 0 ? QByteArray(".")
            : resolved.size() == 1       ? QByteArray("/")
                                         : resolved.chopped(1);
        if (onDisk) {
            QByteArray name;
            const Lookup lookup = lookUp(part, folder, resolved, name);
            if (lookup == Lookup::Ambiguous) {
                if (ambiguous)
                    *ambiguous = true;
                return std::nullopt;
            }
            if (lookup == Lookup::Found) {
                resolved += name;
                continue;
            }
        }
        // Not on disk: a name typed for a new entry, in the locale's code set.
        onDisk = false;
        const std::optional<QByteArray> typed = NarrowText::encodeText(part);
        if (!typed || typed->contains('/'))
            return std::nullopt;
        resolved += *typed;
    }
    return resolved;
}

QString toToolkit(const QString& path)
{
    if (!encode(path))
        return {};
    // An entry the toolkit can read is given as it reads it. From the first component it
    // cannot (one not on disk, or whose bytes are not UTF-8) on, each component is given as
    // its text, which fromToolkit encodes back into the same bytes; the toolkit itself then
    // finds nothing there, never another entry.
    const QStringList parts = path.split(u'/');
    QByteArray bytes;
    QString out;
    bool readable = true;
    for (qsizetype k = 0; k < parts.size(); ++k) {
        if (k > 0) {
            bytes += '/';
            out += u'/';
        }
        const QByteArray part = encode(parts[k]).value_or(QByteArray());
        struct stat st;
        if (readable && !part.isEmpty()) {
            const QString shown = QFile::decodeName(part);
            if (::lstat((bytes + part).constData(), &st) != 0)
                readable = false;
            else if (QFile::encodeName(shown) != part) {
                readable = false;
                // Another entry under the UTF-8 form of the text: no way to name this one.
                if (::lstat((bytes + parts[k].toUtf8()).constData(), &st) == 0)
                    return {};
            }
        }
        bytes += part;
        out += readable ? QFile::decodeName(part) : parts[k];
    }
    return out;
}

QByteArray folderPart(const QByteArray& path)
{
    const qsizetype cut = path.lastIndexOf('/');
    return cut < 0 ? QByteArray(".") : cut == 0 ? QByteArray("/") : path.left(cut);
}

}  // namespace PathBytes

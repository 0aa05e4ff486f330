/*
 * Converts between UTF-16 text and bytes in the locale's code set, with UTF-8 as the step between
 * when iconv is used. A code set taken as UTF-8 goes straight to the toolkit or PathBytes, another
 * through a Converter opened for that one call. The forms differ in what they do where
 * Converter::run() stops: encodeText() gives up, decodePath() marks the single byte, and encode()
 * and decode() put in a substitute and go on.
 */
#include "platform/narrow_text.h"

#include "platform/nul_ended.h"
#include "platform/path_bytes.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

// The plain C locale says ASCII; like the rest of the toolkit, take UTF-8 there, so that
// Cyrillic text is never lost to '?'.
bool isUtf8(const QByteArray& set)
{
    // ANSI_X3.4-1968 is glibc's name for ASCII.
    const QByteArray s = set.toUpper();
    return s == "UTF-8" || s == "UTF8" || s == "ANSI_X3.4-1968" || s == "ASCII" || s == "US-ASCII";
}

// One iconv conversion, closed when it goes out of scope.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open's failure value
    [[nodiscard]] bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of `in`, appending to `out`; false at the first input it cannot convert,
    // with `in` advanced to it.
    bool run(const char*& in, size_t& left, QByteArray& out)
    {
        char buffer[1024];
        while (left > 0) {
            char* src = const_cast<char*>(in);
            char* dst = buffer;
            size_t room = sizeof buffer;
            const size_t done = ::iconv(m_cd, &src, &left, &dst, &room);
            // errno is read before append(), which may change it. E2BIG only says the buffer is
            // full: its content is added to `out` and the loop goes on, so 1024 bytes limit no
            // result.
            const int err = errno;
            out.append(buffer, dst - buffer);
            in = src;
            if (done != static_cast<size_t>(-1))
                continue;
            if (err != E2BIG)
                return false;
        }
        return true;
    }

private:
    iconv_t m_cd;
};

}  // namespace

namespace NarrowText {

std::optional<QByteArray> encodeText(const QString& text)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return PathBytes::encodeUtf8(text);
    Converter cd(set.constData(), "UTF-8");
    if (!cd.valid())
        return std::nullopt;
    QByteArray out;
    // Text between escapes is converted run by run, since an escape stands for a raw byte that
    // must not pass through iconv: in CP1251, "a", the escape of 0xFF and "b" give the bytes 61 FF
    // 62.
    for (qsizetype i = 0; i < text.size();) {
        if (PathBytes::isEscape(text[i].unicode())) {
            out += PathBytes::escapedByte(text[i].unicode());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !PathBytes::isEscape(text[end].unicode()))
            ++end;
        // A lone surrogate has no narrow form in any code set.
        const std::optional<QByteArray> utf8 =
            PathBytes::encodeUtf8(QStringView(text).mid(i, end - i));
        if (!utf8)
            return std::nullopt;
        const char* in = utf8->constData();
        auto left = static_cast<size_t>(utf8->size());
        if (!cd.run(in, left, out))
            return std::nullopt;
        i = end;
    }
    return out;
}

std::optional<QByteArray> encodePath(const QString& path)
{
    return PathBytes::encode(path);
}

QString decodePath(QByteArrayView bytes)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return PathBytes::decodeUtf8(bytes);
    Converter cd("UTF-8", set.constData());
    if (!cd.valid())
        return PathBytes::decodeUtf8(bytes);
    QString out;
    const char* in = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        QByteArray utf8;
        const bool whole = cd.run(in, left, utf8);
        out += QString::fromUtf8(utf8);
        if (whole)
            break;
        // Just one byte is set aside before the conversion starts again at the next, so a bad byte
        // does not cost the text after it. One below 0x80 becomes U+FFFD, not an escape.
        const auto c = static_cast<unsigned char>(*in);
        out += c >= 0x80 ? QChar(PathBytes::escape(c)) : QChar::ReplacementCharacter;
        ++in;
        --left;
    }
    return out;
}

QString decodePathUpToNul(const QByteArray& buffer)
{
    return decodePath(bytesUpToNul(buffer));
}

QByteArray codeSet()
{
    return {::nl_langinfo(CODESET)};
}

bool codeSetIsUtf8()
{
    return isUtf8(codeSet());
}

QByteArray encode(const QString& text)
{
    const QByteArray set = codeSet();
    QByteArray utf8 = text.toUtf8();
    if (isUtf8(set))
        return utf8;
    Converter cd(set.constData(), "UTF-8");
    // Where iconv does not know the code set the result is empty, while decode() then reads the
    // bytes as UTF-8.
    if (!cd.valid())
        return {};
    QByteArray out;
    const char* in = utf8.constData();
    auto left = static_cast<size_t>(utf8.size());
    while (!cd.run(in, left, out)) {
        // A character the code set lacks: '?' for its whole UTF-8 sequence.
        const auto lead = static_cast<unsigned char>(*in);
        // The first byte tells the length of the sequence: 0xE6 is below 0xF0, so 3 bytes are
        // skipped for one '?'. The minimum with `left` keeps the step inside the input.
        const size_t unit = std::min<size_t>(lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4, left);
        in += lead < 0x80 ? 1 : unit;
        left -= lead < 0x80 ? 1 : unit;
        out += '?';
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return QString::fromUtf8(bytes);
    Converter cd("UTF-8", set.constData());
    if (!cd.valid())
        return QString::fromUtf8(bytes);
    QByteArray utf8;
    const char* in = bytes.constData();
    auto left = static_cast<size_t>(bytes.size());
    while (!cd.run(in, left, utf8)) {
        // A byte the code set does not define.
        ++in;
        --left;
        // U+FFFD in UTF-8, the form gathered here.
        utf8 += "\xEF\xBF\xBD";
    }
    return QString::fromUtf8(utf8);
}

QString decodeUpToNul(const QByteArray& buffer)
{
    return decode(bytesUpToNul(buffer));
}

QByteArray encodeCut(const QString& text, qsizetype room)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one piece, as half of it has no encoding.
        const qsizetype next = text.at(i).isHighSurrogate() && i + 1 < text.size() ? i + 2 : i + 1;
        const QByteArray piece = encode(text.mid(i, next - i));
        // Stops at the first piece that does not fit: with room 3 in UTF-8, two Cyrillic letters
        // need 4 bytes, so one is kept.
        if (out.size() + piece.size() > room)
            break;
        out += piece;
        i = next;
    }
    return out;
}

}  // namespace NarrowText

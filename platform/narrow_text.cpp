#include "platform/narrow_text.h"

#include "platform/nul_ended.h"
#include "platform/path_bytes.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

// The plain C locale says ASCII; like the rest of the toolkit, take UTF-8 there, so that
// Cyrillic text is never lost to '?'.
bool isUtf8(const QByteArray& set)
{
    const QByteArray s = set.toUpper();
    return s == "UTF-8" || s == "UTF8" || s == "ANSI_X3.4-1968" || s == "ASCII" || s == "US-ASCII";
}

// Runs iconv over the whole input; an unconvertible input unit is replaced and skipped.
QByteArray convert(const char* to, const char* from, const QByteArray& in,
                   const QByteArray& replacement, int skipUnit)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char* dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    while (srcLeft > 0) {
        if (::iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = static_cast<size_t>(out.size() - used);
            continue;
        }
        // EILSEQ or EINVAL: replace one unit of the input.
        size_t skip = static_cast<size_t>(skipUnit);
        if (skipUnit == 0) {  // one UTF-8 sequence
            const unsigned char lead = static_cast<unsigned char>(*src);
            skip = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        }
        skip = std::min(skip, srcLeft);
        src += skip;
        srcLeft -= skip;
        if (dstLeft < static_cast<size_t>(replacement.size()) + 8) {
            const qsizetype used = dst - out.data();
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            dstLeft = static_cast<size_t>(out.size() - used);
        }
        for (char c : replacement) {
            *dst++ = c;
            --dstLeft;
        }
    }
    ::iconv_close(cd);
    out.resize(dst - out.data());
    return out;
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
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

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
        return PathBytes::encode(text);
    Converter cd(set.constData(), "UTF-8");
    if (!cd.valid())
        return std::nullopt;
    QByteArray out;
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
        const std::optional<QByteArray> utf8 = PathBytes::encode(QStringView(text).mid(i, end - i));
        if (!utf8)
            return std::nullopt;
        const char* in = utf8->constData();
        size_t left = static_cast<size_t>(utf8->size());
        if (!cd.run(in, left, out))
            return std::nullopt;
        i = end;
    }
    return out;
}

std::optional<QByteArray> encodePath(const QString& path)
{
    std::optional<QByteArray> bytes = encodeText(path);
    if (bytes && decodePath(*bytes) != path)
        return std::nullopt;
    return bytes;
}

QString decodePath(const QByteArray& bytes)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return PathBytes::decode(bytes);
    Converter cd("UTF-8", set.constData());
    if (!cd.valid())
        return PathBytes::decode(bytes);
    QString out;
    const char* in = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        QByteArray utf8;
        const bool whole = cd.run(in, left, utf8);
        out += QString::fromUtf8(utf8);
        if (whole)
            break;
        const unsigned char c = static_cast<unsigned char>(*in);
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
    return QByteArray(::nl_langinfo(CODESET));
}

QByteArray encode(const QString& text)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return text.toUtf8();
    return convert(set.constData(), "UTF-8", text.toUtf8(), "?", 0);
}

QString decode(const QByteArray& bytes)
{
    const QByteArray set = codeSet();
    if (isUtf8(set))
        return QString::fromUtf8(bytes);
    return QString::fromUtf8(convert("UTF-8", set.constData(), bytes, "\xEF\xBF\xBD", 1));
}

QString decodeUpToNul(const QByteArray& buffer)
{
    return decode(bytesUpToNul(buffer));
}

QByteArray encodeCut(const QString& text, qsizetype room)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = text.at(i).isHighSurrogate() && i + 1 < text.size() ? i + 2 : i + 1;
        const QByteArray piece = encode(text.mid(i, next - i));
        if (out.size() + piece.size() > room)
            break;
        out += piece;
        i = next;
    }
    return out;
}

}  // namespace NarrowText

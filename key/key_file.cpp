#include "key/key_file.h"

#include "key/input_file.h"
#include "key/key_error.h"
#include "key/key_output.h"
#include "key/key_texts.h"
#include "key/line_break.h"
#include "platform/key_line.h"
#include "platform/paths.h"

#include <QByteArrayMatcher>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cstring>
#include <sys/stat.h>

namespace {

const QByteArray kArrow(kKeyArrow);
const QByteArray kLineEnd(kKeyLineEnd);

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The number of the copy whose name starts at `p` in `text` (four digits, then a dot); -1 where
// no such name starts there.
int copyNumberAt(QByteArrayView text, qsizetype p)
{
    if (p < 0 || p + 5 > text.size() || text[p + 4] != '.')
        return -1;
    int number = 0;
    for (const char c : text.sliced(p, 4)) {
        if (!isDigit(c))
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

int lineOf(const QByteArray& bytes, qsizetype pos)
{
    return 1 + static_cast<int>(std::count(bytes.cbegin(), bytes.cbegin() + pos, '\n'));
}

// Where the copy's path ends when its name starts at `p`: four digits, a dot, the extension,
// then the end of the text or a line break (CR LF, or LF alone); -1 otherwise.
qsizetype copyEnd(const QByteArray& body, qsizetype p, const QByteArray& extension)
{
    const qsizetype end = p + 5 + extension.size();
    if (end > body.size() || copyNumberAt(body, p) < 0 ||
        std::memcmp(body.constData() + p + 5, extension.constData(), extension.size()) != 0)
        return -1;
    if (end == body.size() || lineBreakAt(body, end) > 0)
        return end;
    return -1;
}

// Whether a line, read alone, ends in " -> " and a copy's name (some folder, four digits, a dot
// and an extension): a source whose line break follows such a text is a line of another key.
bool looksLikeKeyLine(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    const qsizetype separator = line.lastIndexOf(kPathSeparatorByte);
    return separator >= 0 && copyNumberAt(line, separator + 1) >= 0 &&
        line.first(separator).contains(kArrow);
}

struct Reading {
    QList<KeyRow> rows;
    qsizetype failedAt = -1;  // -1: the whole text was read
    QString why;
};

// Splits the whole text into rows whose copies lie in `folder` and end in `extension`.
Reading readWith(const QByteArray& body, const QByteArray& folder, const QByteArray& extension)
{
    Reading out;
    const QByteArray pattern = kArrow + folder + kPathSeparatorByte;
    const QByteArrayMatcher matcher(pattern);
    qsizetype start = 0;
    qsizetype from = 0;
    int line = 1;
    while (start < body.size()) {
        const qsizetype at = matcher.indexIn(body, from);
        if (at < 0)
            break;
        const qsizetype end = copyEnd(body, at + pattern.size(), extension);
        if (end < 0) {
            from = at + 1;
            continue;
        }
        KeyRow row;
        row.source = body.mid(start, at - start);
        if (row.source.isEmpty() || row.source.front() == '\r' || row.source.front() == '\n') {
            out.failedAt = start;
            out.why = row.source.isEmpty()
                ? KeyTexts::tr("Line %1 has no source before \" -> \".").arg(line)
                : KeyTexts::tr("Line %1 is empty.").arg(line);
            return out;
        }
        for (qsizetype lineStart = 0, lineBreak;
             (lineBreak = row.source.indexOf('\n', lineStart)) >= 0; lineStart = lineBreak + 1) {
            if (looksLikeKeyLine(
                    QByteArrayView(row.source).sliced(lineStart, lineBreak - lineStart))) {
                out.failedAt = start + lineStart;
                break;
            }
        }
        if (out.failedAt >= 0)
            break;
        row.copy = body.mid(at + kArrow.size(), end - at - kArrow.size());
        row.number = copyNumberAt(body, at + pattern.size());
        row.line = line;
        out.rows.append(row);
        line += static_cast<int>(std::count(body.cbegin() + start, body.cbegin() + end, '\n'));
        if (end == body.size()) {
            start = end;
            break;
        }
        ++line;
        start = end + lineBreakAt(body, end);
        from = start;
    }
    if (out.failedAt >= 0 || start < body.size() || out.rows.isEmpty()) {
        if (out.failedAt < 0)
            out.failedAt = start;
        start = out.failedAt;
        out.why = KeyTexts::tr("Line %1 does not end in a copy in the folder of the others "
                               "(\"%2\", four digits, \".%3\").")
                      .arg(QString::number(lineOf(body, start)), KeyOutput::shown(folder),
                           KeyOutput::shown(extension));
    }
    return out;
}

// How many bytes `text` and `tail` end in alike, at most `most`.
qsizetype commonSuffix(QByteArrayView text, QByteArrayView tail, qsizetype most)
{
    const qsizetype longest = std::min({text.size(), tail.size(), most});
    qsizetype same = 0;
    while (same < longest && text[text.size() - 1 - same] == tail[tail.size() - 1 - same])
        ++same;
    return same;
}

bool folderOnDisk(const QByteArray& path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

KeyFile KeyFile::parse(const QByteArray& bytes, const FolderTest& folderExists)
{
    if (bytes.isEmpty())
        throw KeyError(KeyTexts::tr("The key is empty: it holds no rows."));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 holds binary data (a NUL byte).")
                           .arg(lineOf(bytes, nul)));
    QByteArray body = bytes;
    // One line break after the last line is tolerated.
    if (body.endsWith(kLineEnd))
        body.chop(kLineEnd.size());
    else if (body.endsWith('\n'))
        body.chop(1);
    if (body.isEmpty() || body.endsWith('\n'))
        throw KeyError(KeyTexts::tr("Line %1 is empty.").arg(lineOf(body, body.size())));
    if (!body.contains(kArrow))
        throw KeyError(
            KeyTexts::tr("This is not a key: no line holds \" -> \" between a source and its "
                         "copy."));

    // The last line ends in the last copy: separator, four digits, a dot, the extension.
    const qsizetype lastSeparator = body.lastIndexOf(kPathSeparatorByte);
    const qsizetype lastLine = body.lastIndexOf('\n') + 1;
    if (lastSeparator < lastLine || copyNumberAt(body, lastSeparator + 1) < 0)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 does not end in the name of a "
                                    "copy (four digits, a dot and an extension).")
                           .arg(lineOf(body, body.size())));
    const QByteArray extension = body.mid(lastSeparator + 6);

    // Each " -> " of the last line before that separator may start the folder. The shortest
    // folder (after the last " -> ") is read first: a longer one reads the same rows, each source
    // shortened by the " -> " and the bytes the folder gains, so it holds exactly where every
    // source ends in those bytes and keeps one of its own; and no longer folder fails further
    // into the text. One pass over the text, however many " -> " the last line holds.
    const qsizetype limit = body.lastIndexOf('\n', lastSeparator) + 1;
    const qsizetype lastArrow = body.lastIndexOf(kArrow, lastSeparator - kArrow.size());
    if (lastArrow < limit)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 does not hold \" -> \" "
                                    "before the name of its copy.")
                           .arg(lineOf(body, body.size())));
    const auto folderAt = [&](qsizetype arrow) {
        return body.mid(arrow + kArrow.size(), lastSeparator - arrow - kArrow.size());
    };
    Reading reading = readWith(body, folderAt(lastArrow), extension);
    if (reading.failedAt >= 0)
        throw KeyError(reading.why);
    const QByteArrayView beforeArrow(body.constData() + limit, lastArrow - limit);
    qsizetype reach = beforeArrow.size();  // how far back every source may give bytes to the folder
    for (const KeyRow& row : std::as_const(reading.rows))
        reach = std::min(reach, commonSuffix(row.source, beforeArrow, row.source.size() - 1));
    QList<qsizetype> good {lastArrow};  // the arrow before each folder that reads the text
    for (qsizetype p = lastArrow == 0 ? -1 : body.lastIndexOf(kArrow, lastArrow - 1);
         p >= limit && lastArrow - p <= reach; p = p == 0 ? -1 : body.lastIndexOf(kArrow, p - 1))
        good.append(p);

    // Several folders read the whole text (the folder or every source holds " -> "): the one
    // that is on disk, else the longest: a shorter one would make every source end in the
    // same " -> ...", which is what a folder of that name looks like. One row alone cannot
    // tell. A folder longer than a path can be is on no disk.
    qsizetype chosen = 0;
    if (good.size() > 1) {
        QList<qsizetype> onDisk;
        for (qsizetype i = 0; i < good.size() && folderExists; ++i) {
            if (lastSeparator - good[i] < PATH_MAX && folderExists(folderAt(good[i])))
                onDisk.append(i);
        }
        if (onDisk.size() == 1) {
            chosen = onDisk.front();
        } else if (reading.rows.size() > 1) {
            chosen = onDisk.isEmpty() ? good.size() - 1 : onDisk.back();
        } else {
            throw KeyError(KeyTexts::tr("Line %1 can be split in more than one way: the copy's "
                                        "folder may be \"%2\" or \"%3\".")
                               .arg(QString::number(reading.rows.front().line),
                                    KeyOutput::shown(folderAt(good.back())),
                                    KeyOutput::shown(folderAt(good.front()))));
        }
    }
    if (const qsizetype moved = lastArrow - good[chosen]; moved > 0) {
        const QByteArray gained = body.mid(good[chosen] + kArrow.size(), moved);
        for (KeyRow& row : reading.rows) {
            row.source.chop(moved);
            row.copy.prepend(gained);
        }
    }

    KeyFile key;
    key.m_bytes = bytes;
    key.m_folder = folderAt(good[chosen]);
    key.m_extension = extension;
    key.m_rows = std::move(reading.rows);
    QHash<int, int> lineOfNumber;
    for (const KeyRow& row : std::as_const(key.m_rows)) {
        const auto it = lineOfNumber.constFind(row.number);
        if (it != lineOfNumber.cend())
            throw KeyError(KeyTexts::tr("Lines %1 and %2 name the same copy \"%3\".")
                               .arg(QString::number(it.value()), QString::number(row.line),
                                    KeyOutput::shown(row.copy)));
        lineOfNumber.insert(row.number, row.line);
    }
    return key;
}

KeyFile KeyFile::read(const QByteArray& path)
{
    struct stat st {};
    const auto checkSize = [&path](qint64 size) {
        if (size > kMostBytes)
            throw KeyError(
                KeyTexts::tr("This is not a key: \"%1\" holds %2 bytes, more than a key of "
                             "10,000 rows of the longest paths (%3 bytes); it was not read.")
                    .arg(KeyOutput::shown(path), QString::number(size),
                         QString::number(kMostBytes)));
    };
    KeyFile key = parse(InputFile::read(path, &st, checkSize), folderOnDisk);
    key.m_file = FileIdentity {st.st_dev, st.st_ino};
    return key;
}

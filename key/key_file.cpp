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

// The key's text without the one line break tolerated after its last line; throws where it
// cannot be a key at all.
QByteArray keyBody(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        throw KeyError(KeyTexts::tr("The key is empty: it holds no rows."));
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 holds binary data (a NUL byte).")
                           .arg(lineOf(bytes, nul)));
    QByteArray body = bytes;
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
    return body;
}

// The ways the last line's copy may be split from its folder, and the rows of the shortest.
struct Split {
    qsizetype lastSeparator = 0;  // before the last copy's name
    qsizetype lastArrow = 0;  // before the shortest folder
    QByteArray extension;
    Reading reading;  // with the shortest folder
    QList<qsizetype> good;  // the arrow before each folder that reads the whole text
    [[nodiscard]] QByteArray folderAt(const QByteArray& body, qsizetype arrow) const
    {
        return body.mid(arrow + kArrow.size(), lastSeparator - arrow - kArrow.size());
    }
};

// Each " -> " of the last line before its copy's separator may start the folder. The shortest
// folder (after the last " -> ") is read first: a longer one reads the same rows, each source
// shortened by the " -> " and the bytes the folder gains, so it holds exactly where every
// source ends in those bytes and keeps one of its own; and no longer folder fails further into
// the text. One pass over the text, however many " -> " the last line holds.
Split splitsOf(const QByteArray& body)
{
    Split split;
    // The last line ends in the last copy: separator, four digits, a dot, the extension.
    split.lastSeparator = body.lastIndexOf(kPathSeparatorByte);
    const qsizetype lastLine = body.lastIndexOf('\n') + 1;
    if (split.lastSeparator < lastLine || copyNumberAt(body, split.lastSeparator + 1) < 0)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 does not end in the name of a "
                                    "copy (four digits, a dot and an extension).")
                           .arg(lineOf(body, body.size())));
    split.extension = body.mid(split.lastSeparator + 6);
    const qsizetype limit = lastLine;
    split.lastArrow = body.lastIndexOf(kArrow, split.lastSeparator - kArrow.size());
    if (split.lastArrow < limit)
        throw KeyError(KeyTexts::tr("This is not a key: line %1 does not hold \" -> \" "
                                    "before the name of its copy.")
                           .arg(lineOf(body, body.size())));
    split.reading = readWith(body, split.folderAt(body, split.lastArrow), split.extension);
    if (split.reading.failedAt >= 0)
        throw KeyError(split.reading.why);
    const QByteArrayView beforeArrow(body.constData() + limit, split.lastArrow - limit);
    qsizetype reach = beforeArrow.size();  // how far back every source may give bytes to the folder
    for (const KeyRow& row : std::as_const(split.reading.rows))
        reach = std::min(reach, commonSuffix(row.source, beforeArrow, row.source.size() - 1));
    split.good = {split.lastArrow};
    const auto arrowBefore = [&](qsizetype at) {
        return at == 0 ? qsizetype(-1) : body.lastIndexOf(kArrow, at - 1);
    };
    for (qsizetype p = arrowBefore(split.lastArrow); p >= limit && split.lastArrow - p <= reach;
         p = arrowBefore(p))
        split.good.append(p);
    return split;
}

// Several folders read the whole text (the folder or every source holds " -> "): the one that
// is on disk, else the longest: a shorter one would make every source end in the same
// " -> ...", which is what a folder of that name looks like. One row alone cannot tell. A
// folder longer than a path can be is on no disk.
qsizetype chosenSplit(const QByteArray& body, const Split& split,
                      const KeyFile::FolderTest& folderExists)
{
    const QList<qsizetype>& good = split.good;
    if (good.size() == 1)
        return 0;
    QList<qsizetype> onDisk;
    for (qsizetype i = 0; i < good.size() && folderExists; ++i) {
        if (split.lastSeparator - good[i] < PATH_MAX && folderExists(split.folderAt(body, good[i])))
            onDisk.append(i);
    }
    if (onDisk.size() == 1)
        return onDisk.front();
    if (split.reading.rows.size() > 1)
        return onDisk.isEmpty() ? good.size() - 1 : onDisk.back();
    throw KeyError(KeyTexts::tr("Line %1 can be split in more than one way: the copy's "
                                "folder may be \"%2\" or \"%3\".")
                       .arg(QString::number(split.reading.rows.front().line),
                            KeyOutput::shown(split.folderAt(body, good.back())),
                            KeyOutput::shown(split.folderAt(body, good.front()))));
}

// Throws where two rows name the same copy.
void checkCopiesUnique(const QList<KeyRow>& rows)
{
    QHash<int, int> lineOfNumber;
    for (const KeyRow& row : rows) {
        const auto it = lineOfNumber.constFind(row.number);
        if (it != lineOfNumber.cend())
            throw KeyError(KeyTexts::tr("Lines %1 and %2 name the same copy \"%3\".")
                               .arg(QString::number(it.value()), QString::number(row.line),
                                    KeyOutput::shown(row.copy)));
        lineOfNumber.insert(row.number, row.line);
    }
}

}  // namespace

KeyFile KeyFile::parse(const QByteArray& bytes, const FolderTest& folderExists)
{
    const QByteArray body = keyBody(bytes);
    Split split = splitsOf(body);
    const qsizetype chosen = chosenSplit(body, split, folderExists);
    // A longer folder takes its bytes from the end of every source.
    const qsizetype arrow = split.good[chosen];
    if (const qsizetype moved = split.lastArrow - arrow; moved > 0) {
        const QByteArray gained = body.mid(arrow + kArrow.size(), moved);
        for (KeyRow& row : split.reading.rows) {
            row.source.chop(moved);
            row.copy.prepend(gained);
        }
    }
    checkCopiesUnique(split.reading.rows);
    KeyFile key;
    key.m_bytes = bytes;
    key.m_folder = split.folderAt(body, arrow);
    key.m_extension = split.extension;
    key.m_rows = std::move(split.reading.rows);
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

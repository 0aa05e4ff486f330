/*
 * Turns the two lists of a plan into text, encodes it row by row, and hands the bytes to the file
 * system together with the paths they must not overwrite. The write path encodes every row before
 * it calls the file system, so a row that cannot be encoded throws while the target is still
 * untouched. Both kinds of refusal leave as a SysError that names the row, counted from 1.
 */
#include "job/mapping_list_file.h"

#include "job/plan_list.h"
#include "platform/file_system.h"
#include "platform/key_line.h"
#include "platform/narrow_text.h"
#include "platform/paths.h"
#include "platform/sys_error.h"

namespace {

QString line(const PlanList& bat1, const PlanList& bat2, int i)
{
    QString out = bat1.row(i);
    out += QLatin1StringView(kKeyArrow);
    if (i < bat2.count())
        out += bat2.row(i);
    out += QLatin1StringView(kKeyLineEnd);
    return out;
}

// The first character of `text` that the code set cannot hold (a surrogate pair as one).
QString firstMissing(const QString& text)
{
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate counts as two units only with its low half right behind it; an unpaired
        // one is tested alone, so the index stays within the text.
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        QString character = text.mid(i, length);
        if (!NarrowText::encodeText(character))
            return character;
        i += length;
    }
    return {};
}

}  // namespace

QByteArray MappingListFile::bytes(const PlanList& bat1, const PlanList& bat2)
{
    QByteArray out;
    const int rows = bat1.count();
    for (int i = 0; i < rows; ++i) {
        const QString text = line(bat1, bat2, i);
        const std::optional<QByteArray> narrow = NarrowText::encodeText(text);
        if (!narrow) {
            // The search runs only once the whole row has failed. It comes back empty if each
            // character encodes by itself, and the message then uses the general word.
            const QString missing = firstMissing(text);
            const QString what = missing.isEmpty() ? QStringLiteral("символ")
                                                   : QStringLiteral("символ «%1»").arg(missing);
            throw SysError(
                ErrorNumber::NotInCodeSet,
                QStringLiteral("Строка %1 плана содержит %2, которого нет в кодировке "
                               "системы (%3). Файл не сохранён.")
                    .arg(QString::number(i + 1), what, QString::fromLatin1(NarrowText::codeSet())));
        }
        out += *narrow;
    }
    return out;
}

void MappingListFile::write(FileSystem& fs, const QString& path, const PlanList& bat1,
                            const PlanList& bat2)
{
    const QByteArray text = bytes(bat1, bat2);
    // The plan's own files are compared as files: another spelling, a link or a hard link of
    // one of them is that file too.
    const int sources = bat1.count();
    // Sources go in first, then destinations: the index that comes back is split at `sources`, so
    // this order must stay.
    QStringList plan;
    plan.reserve(sources + bat2.count());
    for (int i = 0; i < sources; ++i)
        plan.append(bat1.row(i));
    // The key never goes among the copies: whoever is given their folder could unblind them.
    QStringList copyFolders;
    for (int i = 0; i < bat2.count(); ++i) {
        const QString row = bat2.row(i);
        plan.append(row);
        const qsizetype cut = row.lastIndexOf(kPathSeparator);
        // A separator at position 0 would leave an empty folder name, which the next test drops,
        // so the root is put in by hand.
        const QString folder = cut == 0 ? QString(kPathSeparator) : row.left(cut);
        if (!folder.isEmpty() && !copyFolders.contains(folder))
            copyFolders.append(folder);
    }
    const std::optional<qsizetype> same = fs.writeFileReplacing(path, text, plan, copyFolders);
    if (!same)
        return;
    // With 3 sources, index 2 is source row 3, and index 4 is destination row 4 - 3 + 1 = 2.
    const bool source = *same < sources;
    const QString row = QString::number((source ? *same : *same - sources) + 1);
    throw SysError(ErrorNumber::PathFileAccessError,
                   SysError::describe(ErrorNumber::PathFileAccessError) + QStringLiteral(": ") +
                       (source ? QStringLiteral("это исходный файл строки %1 плана")
                               : QStringLiteral("это конечный файл строки %1 плана"))
                           .arg(row) +
                       QStringLiteral("; в него ничего не записано."));
}

/*
 * Holds the job's message texts, tooltip prefix and folder placeholders as shared constants.
 */
#pragma once

#include <QString>

// Texts of the rename job, used exactly as they stand.
namespace JobText {
// Also compared, not just shown: CreateCommand takes a folder text equal to its placeholder as no
// folder chosen.
inline const QString SourcePlaceholder = QStringLiteral("Каталог с исходными файлами");
inline const QString DestinationPlaceholder = QStringLiteral("Каталог с конечными файлами");
inline const QString NoFolder = QStringLiteral("Не указан каталог");
inline const QString SameFolders = QStringLiteral("Нужно указать разные каталоги");
inline const QString NoExtension = QStringLiteral("Не указано новое расширение");
inline const QString RefusalTitle = QStringLiteral("Bag!!!");
inline const QString FileAlreadyExists = QStringLiteral("File already exists");
inline const QString RowCountPrefix = QStringLiteral("Всего элементов - ");
// The number repeats SourceListCommand::MaxRows as plain text, so a change of that limit must be
// made here too.
inline const QString ListFull =
    QStringLiteral("Список исходных файлов не может содержать больше 32767 строк; "
                   "остальные файлы каталога не добавлены.");
}  // namespace JobText

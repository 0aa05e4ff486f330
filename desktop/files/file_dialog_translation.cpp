/*
 * Translates dialog records into settings and a user's answer back into the record, without a
 * window. settings() and browseSettings() decode the narrow buffers and flag bits, while
 * fileTypes() and matchesPatterns() deal with the filter list. writeAnswer() goes the other way:
 * it encodes the chosen paths, checks them against the record's limits, and only then stores text,
 * offsets, flags and filter index. A failed check returns 0 with a reason, and a file buffer that
 * is too small receives the needed length.
 */
#include "desktop/files/file_dialog_translation.h"

#include "platform/narrow_text.h"

#include <QFileInfo>

#include <algorithm>

namespace FileDialogTranslation {

QString pathFromRecord(const QByteArray& buffer)
{
    return NarrowText::decodePathUpToNul(buffer);
}

std::optional<QByteArray> pathForRecord(const QString& path)
{
    return NarrowText::encodePath(path);
}

void writeNulEnded(QByteArray& buffer, const QByteArray& narrow, int nuls)
{
    // Writing "xy" with one NUL over the 8 bytes "abcdefgh" gives x, y, NUL and then "defgh". If
    // the new text is longer than the buffer, the buffer grows.
    QByteArray out = narrow;
    out.append(nuls, '\0');
    if (out.size() < buffer.size())
        out += buffer.mid(out.size());
    buffer = out;
}

namespace {

// Wildcard matching over code points, both sides already case-folded.
bool wildcardMatch(const QList<uint>& name, const QList<uint>& pattern)
{
    // On a mismatch the last '*' takes one more character and matching resumes behind it. For
    // "a.b.c" against "*.c", the first dot matches but 'b' does not, so the star grows until it
    // covers "a.b". Only the latest star needs remembering.
    qsizetype n = 0;
    qsizetype p = 0;
    qsizetype starAt = -1;
    qsizetype resumeAt = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == uint(u'?') || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == uint(u'*')) {
            starAt = p++;
            resumeAt = n;
        } else if (starAt >= 0) {
            p = starAt + 1;
            n = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a" fits "a*".
    while (p < pattern.size() && pattern[p] == uint(u'*'))
        ++p;
    return p == pattern.size();
}

// In the old-style answer a name with a space is set in double quotes, so that the spaces
// between the names stay the only separators.
QString oldStyleEntry(const QString& entry)
{
    return entry.contains(u' ') ? u'"' + entry + u'"' : entry;
}

}  // namespace

QList<FileType> fileTypes(const QByteArray& list)
{
    QStringList elements;
    qsizetype start = 0;
    while (start < list.size()) {
        // An element without its NUL is dropped, like everything after an empty one.
        const qsizetype end = list.indexOf('\0', start);
        if (end == start || end < 0)
            break;  // an empty element ends the list
        elements << NarrowText::decode(list.mid(start, end - start));
        start = end + 1;
    }
    QList<FileType> types;
    // Elements go in pairs, so a last description without patterns is left out. Text NUL "*.txt;
    // *.md" NUL NUL gives one type with two patterns.
    for (qsizetype i = 0; i + 1 < elements.size(); i += 2) {
        FileType type {elements[i], {}};
        for (const QString& pattern : elements[i + 1].split(u';')) {
            const QString trimmed = pattern.trimmed();
            if (!trimmed.isEmpty())
                type.patterns << trimmed;
        }
        types << type;
    }
    return types;
}

bool matchesPatterns(const QString& name, const QStringList& patterns)
{
    // Code points, not UTF-16 units, so that '?' takes one whole character even when it needs a
    // surrogate pair.
    const QList<uint> folded = name.toCaseFolded().toUcs4();
    return std::ranges::any_of(patterns, [&folded](const QString& pattern) {
        const QString p = pattern.toCaseFolded();
        // "*.*" is tried again as "*", which lets "README" through.
        return wildcardMatch(folded, p.toUcs4()) ||
            (p.endsWith(QStringLiteral(".*")) && wildcardMatch(folded, p.chopped(2).toUcs4()));
    });
}

Settings settings(const OpenFileNameRecord& record, bool save)
{
    const quint32 flags = record.Flags;
    Settings s;
    s.acceptMode = save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen;
    s.fileMode = QFileDialog::AnyFile;
    // Multiple selection wins when both bits are set; a save dialog keeps AnyFile whatever they
    // say.
    if (!save && ((flags & FileDialogFlag::AllowMultiSelect) != 0U))
        s.fileMode = QFileDialog::ExistingFiles;
    else if (!save && ((flags & FileDialogFlag::FileMustExist) != 0U))
        s.fileMode = QFileDialog::ExistingFile;
    s.confirmOverwrite = ((flags & FileDialogFlag::OverwritePrompt) != 0U);
    s.title = NarrowText::decodeUpToNul(record.lpstrTitle);
    s.initialFolder = pathFromRecord(record.lpstrInitialDir);
    s.initialName = pathFromRecord(record.lpstrFile);
    s.defaultSuffix = pathFromRecord(record.lpstrDefExt);
    // The dialog puts its own dot before the suffix, so ".txt" is kept as "txt".
    if (s.defaultSuffix.startsWith(u'.'))
        s.defaultSuffix.remove(0, 1);
    s.types = fileTypes(record.lpstrFilter);
    // The record counts from 1: with three types, 2 becomes 1, while 0 and 4 both fall back to the
    // first entry.
    const qsizetype index = record.nFilterIndex;
    s.typeIndex = index >= 1 && index <= s.types.size() ? int(index - 1) : 0;
    s.readOnlyBox = !save && ((flags & FileDialogFlag::HideReadOnly) == 0U);
    s.readOnlyChecked = ((flags & FileDialogFlag::ReadOnly) != 0U);
    s.helpButton = ((flags & FileDialogFlag::ShowHelp) != 0U);
    return s;
}

BrowseSettings browseSettings(const BrowseInfoRecord& record)
{
    const quint32 flags = record.ulFlags;
    BrowseSettings s;
    s.prompt = NarrowText::decodeUpToNul(record.lpszTitle);
    s.filesShown = ((flags & BrowseFlag::BrowseIncludeFiles) != 0U);
    s.filesChoosable = s.filesShown && ((flags & BrowseFlag::ReturnOnlyFileSystemDirs) == 0U);
    // Computers and printers have no file-system path.
    s.hasFileSystemPath =
        ((flags & (BrowseFlag::BrowseForComputer | BrowseFlag::BrowseForPrinter)) == 0U);
    return s;
}

namespace {

// The answer's entries: the full path, or for several files the folder and then each name
// (old-style dialogs: each as oldStyleEntry makes it).
QStringList answerEntries(const QStringList& files, bool explorer)
{
    // The files "/d/a" and "/d/b" become "/d", "a", "b". The folder comes from the first file
    // alone, so the files must share it.
    const bool several = files.size() > 1;
    QStringList entries;
    if (several) {
        entries << QFileInfo(files.first()).absolutePath();
        for (const QString& file : files)
            entries << QFileInfo(file).fileName();
    } else {
        entries << files.first();
    }
    if (several && !explorer) {
        for (QString& entry : entries)
            entry = oldStyleEntry(entry);
    }
    return entries;
}

// Where one chosen file's name and extension start in the path of pathBytes bytes.
void setNameOffsets(OpenFileNameRecord& record, const QString& name, qsizetype pathBytes,
                    qsizetype nameBytes)
{
    // Offsets count bytes, not characters. "/tmp/a.txt" has 10 bytes and its name 5, so the name
    // starts at 5; "a." takes 2 more, so the extension starts at 7.
    record.nFileOffset = quint16(pathBytes - nameBytes);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        record.nFileExtension = quint16(pathBytes);  // the ending NUL
    else if (dot == name.size() - 1)
        record.nFileExtension = 0;  // a final dot: no extension
    else
        record.nFileExtension =
            quint16(record.nFileOffset + pathForRecord(name.left(dot + 1)).value_or("").size());
}

quint32 answerFlags(quint32 recordFlags, const Answer& answer, bool several)
{
    // Both bits report the outcome, so the values passed in are cleared first; the other bits go
    // back unchanged.
    quint32 flags = recordFlags & ~(FileDialogFlag::ReadOnly | FileDialogFlag::ExtensionDifferent);
    if (answer.readOnlyChecked)
        flags |= FileDialogFlag::ReadOnly;
    if (!answer.defaultSuffix.isEmpty() && !several &&
        QFileInfo(answer.files.first()).suffix() != answer.defaultSuffix)
        flags |= FileDialogFlag::ExtensionDifferent;
    return flags;
}

}  // namespace

qint32 writeAnswer(OpenFileNameRecord& record, const Answer& answer, qint32* error)
{
    *error = 0;
    // No files gives 0 with *error left at 0, the same as a cancel.
    if (answer.files.isEmpty())
        return 0;
    const bool several = answer.files.size() > 1;
    const QString& first = answer.files.first();
    const bool explorer = (record.Flags & FileDialogFlag::Explorer) != 0U;
    const QStringList entries = answerEntries(answer.files, explorer);
    const QChar separator = explorer ? QChar(0) : QChar(u' ');
    const QString text = entries.join(separator);
    const int endNuls = several && explorer ? 2 : 1;

    QByteArray narrow;
    QList<qsizetype> entryBytes;
    // Builds the same joined text as `text`, but in bytes, and notes each entry's byte length for
    // the offsets.
    for (const QString& entry : std::as_const(entries)) {
        const std::optional<QByteArray> bytes = pathForRecord(entry);
        if (!bytes) {
            *error = kInvalidFileName;
            return 0;
        }
        if (!entryBytes.isEmpty())
            narrow += explorer ? '\0' : ' ';
        narrow += *bytes;
        entryBytes << bytes->size();
    }

    // "/d", "a" and "b" in the Explorer style make 6 characters with separators, and two ending
    // NULs bring the need to 8.
    if (text.size() + endNuls > qsizetype(record.nMaxFile)) {
        // The first two bytes tell how many characters the answer needs.
        const auto needed = quint32(text.size() + endNuls);
        if (record.lpstrFile.size() < 2)
            record.lpstrFile.resize(2);
        // Low byte first: a need of 300 (0x12C) is stored as 0x2C, 0x01.
        record.lpstrFile[0] = char(needed & 0xFF);
        record.lpstrFile[1] = char((needed >> 8) & 0xFF);
        *error = kBufferTooSmall;
        return 0;
    }
    const QString name = several ? QString() : QFileInfo(first).fileName();
    const std::optional<QByteArray> narrowName = pathForRecord(name);
    if (!narrowName) {
        *error = kInvalidFileName;
        return 0;
    }
    // The title is optional: it needs both a limit above 0 and a buffer that is not empty.
    const bool wantsTitle = record.nMaxFileTitle > 0 && !record.lpstrFileTitle.isEmpty();
    if (wantsTitle && name.size() + 1 > qsizetype(record.nMaxFileTitle)) {
        *error = kBufferTooSmall;
        return 0;
    }

    // The answer is written from here on, after the last check that can fail.
    writeNulEnded(record.lpstrFile, narrow, endNuls);
    if (wantsTitle)
        writeNulEnded(record.lpstrFileTitle, *narrowName, 1);
    if (several) {
        // Skips the folder and one separator: after "/d" the first name's entry starts at 3.
        record.nFileOffset = quint16(entryBytes.first() + 1);
        record.nFileExtension = 0;
    } else {
        setNameOffsets(record, name, narrow.size(), narrowName->size());
    }
    record.Flags = answerFlags(record.Flags, answer, several);
    // Back to counting from 1; -1 keeps the caller's index.
    if (answer.typeIndex >= 0)
        record.nFilterIndex = quint32(answer.typeIndex + 1);
    return 1;
}

}  // namespace FileDialogTranslation

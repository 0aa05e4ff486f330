#pragma once

#include "dialogs/file_dialog_records.h"

#include <QByteArray>
#include <QFileDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the file dialogs make of their record, and how their answer goes back into it, as the
// system does; no window is involved. QtFileDialogSystem shows the dialog in between.
namespace FileDialogTranslation {

// Why a file dialog returned 0 other than a cancel.
constexpr qint32 kBufferTooSmall = 0x3003;
constexpr qint32 kInvalidFileName = 0x3002;

// Paths cross the records as narrow text here, and only here.
QString pathFromRecord(const QByteArray& buffer);  // up to the first NUL
std::optional<QByteArray> pathForRecord(const QString& path);
// Writes narrow text and its ending NULs over the start of a buffer, as the system does; the
// rest of the buffer stays as it was.
void writeNulEnded(QByteArray& buffer, const QByteArray& narrow, int nuls);

// One entry of the list of file types: its description, shown as it stands, and the
// patterns of the files it shows.
struct FileType {
    QString description;
    QStringList patterns;
    friend bool operator==(const FileType&, const FileType&) = default;
};

// The pairs of a filter list: description NUL patterns NUL ..., ended by an empty element.
// Patterns are separated by semicolons, spaces around each one dropped; a description
// without its patterns is no pair.
QList<FileType> fileTypes(const QByteArray& list);

// Whether a file name matches one of the patterns: '*' stands for any run of characters,
// '?' for one, every other character for itself, letter case aside; a pattern that ends in
// ".*" also takes the name without that ending ("*.*" takes every name).
bool matchesPatterns(const QString& name, const QStringList& patterns);

// The dialog as the record asks for it.
struct Settings {
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool confirmOverwrite = false;
    QString title;  // empty: the dialog's own
    QString initialFolder;  // empty: none
    QString initialName;  // a name, or a path that also opens its folder
    QString defaultSuffix;  // without a leading dot; empty: none
    QList<FileType> types;
    int typeIndex = 0;  // the entry shown first, 0-based
    bool readOnlyBox = false;
    bool readOnlyChecked = false;
    bool helpButton = false;
};
Settings settings(const OpenFileNameRecord& record, bool save);

// What the user chose in the dialog.
struct Answer {
    QStringList files;  // full paths, all in one folder; several only from a multi-select
    bool readOnlyChecked = false;
    int typeIndex = -1;  // 0-based; -1 when the dialog had no list of types
    QString defaultSuffix;  // the suffix the dialog was given
};

// Writes the answer into the record as the system does. Returns the dialog's result: 1, or 0
// with the reason in *error when the answer does not fit the record's buffers.
qint32 writeAnswer(OpenFileNameRecord& record, const Answer& answer, qint32* error);

// The folder browser as its record asks for it.
struct BrowseSettings {
    QString prompt;  // empty: none
    bool filesShown = false;  // files are listed beside the folders
    bool filesChoosable = false;  // ... and one may be chosen
    bool hasFileSystemPath = true;  // the chosen item has a file-system path
};
BrowseSettings browseSettings(const BrowseInfoRecord& record);

}  // namespace FileDialogTranslation

/*
 * Shows the file and folder dialogs for callers that pass records with byte strings, option bits
 * and sizes, and writes the answer back into the same record. Text is decoded on the way in, a
 * toolkit dialog subclass applies the option bits when the user accepts, and the chosen paths are
 * checked for an exact narrow form before anything is encoded. Folder choices do not travel as
 * text: they become numbered item lists in m_itemLists, which the caller turns into a path with
 * pathFromItemList and gives back with freeItemList. Results are 0 for nothing chosen or failed;
 * m_lastError separates a buffer that is too small from a cancelled file dialog.
 */
#include "desktop/qt_file_dialog_system.h"

#include "desktop/window_handles.h"
#include "platform/narrow_text.h"
#include "platform/path_bytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace {

// The paths chosen in a dialog as the program must see them: the entry on disk each one stands
// for, where the toolkit read a name that is not UTF-8 with replacement characters. None, after
// telling the user why, when a path has no exact narrow form: the pick then counts as failed.
std::optional<QStringList> exactChoice(QWidget* owner, const QStringList& chosen)
{
    // One bad path fails the whole pick, even when the others are fine, so a caller never gets a
    // shortened list.
    QStringList out;
    for (const QString& path : chosen) {
        // Two different failures are told apart here: no single entry on disk matches the
        // toolkit's spelling, or the entry is known but its name does not fit the system's code
        // set. An empty why means that the path passed.
        const std::optional<QString> exact = PathBytes::fromToolkit(path);
        QString why;
        if (!exact)
            why = QStringLiteral("Путь «%1» нельзя прочитать однозначно: на диске есть несколько "
                                 "имён, которые выглядят одинаково. Выберите другой путь.")
                      .arg(path);
        else if (!NarrowText::encodePath(*exact))
            why = QStringLiteral("Путь «%1» содержит символ, которого нет в кодировке системы "
                                 "(%2). Выберите другой путь.")
                      .arg(*exact, QString::fromLatin1(NarrowText::codeSet()));
        if (!why.isEmpty()) {
            QMessageBox::warning(owner, QString(), why);
            return std::nullopt;
        }
        out << *exact;
    }
    return out;
}

// The narrow length of a part of a path that as a whole has an exact narrow form.
qsizetype narrowSize(const QString& text)
{
    // Offsets in the record count bytes, not characters: in UTF-8 a name with one "é" is a byte
    // longer than its character count.
    return NarrowText::encodeText(text).value_or(QByteArray()).size();
}

// Writes text and its ending NULs over the start of a buffer, as the system does; the rest of
// the buffer stays as it was.
void writeText(QByteArray& buffer, const QByteArray& narrow, int nuls = 1)
{
    // With a buffer of 10 bytes and "abc", 4 bytes are written and the last 6 are kept. Text that
    // is longer than the buffer makes it grow, so callers check the caller's limit first.
    QByteArray out = narrow;
    out.append(nuls, '\0');
    if (out.size() < buffer.size())
        out += buffer.mid(out.size());
    buffer = out;
}

// The description-pattern pairs of a NUL-separated filter list that ends with two NULs.
QList<QPair<QString, QString>> filterPairs(const QByteArray& list)
{
    // "Text\0*.txt\0\0" gives the elements "Text" and "*.txt", then stops at the second NUL in a
    // row. An element without its closing NUL is dropped.
    QList<QPair<QString, QString>> pairs;
    QStringList elements;
    qsizetype start = 0;
    while (start < list.size()) {
        const qsizetype end = list.indexOf('\0', start);
        if (end == start || end < 0)
            break;  // an empty element ends the list
        elements << NarrowText::decode(list.mid(start, end - start));
        start = end + 1;
    }
    // Stepping by two while i + 1 is in range leaves out a last description that has no pattern.
    for (qsizetype i = 0; i + 1 < elements.size(); i += 2)
        pairs.append({elements[i], elements[i + 1]});
    return pairs;
}

// A file dialog that checks the typed name against the record's option bits before it closes.
class RecordFileDialog : public QFileDialog {
public:
    RecordFileDialog(QWidget* owner, bool save, quint32 flags)
        : QFileDialog(owner), m_save(save), m_flags(flags)
    {}

    // Each early return leaves the dialog open with the user's entry, because only the base
    // accept() closes it. A folder skips the checks and goes straight to the base class, which
    // decides whether to enter it.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QFileInfo info(files.first());
        if (!info.isDir()) {
            // Either bit requires the folder to exist, when saving too. Whether the file itself
            // must exist is settled by the file mode that runFileDialog sets.
            const bool mustExist =
                m_flags & (FileDialogFlag::PathMustExist | FileDialogFlag::FileMustExist);
            if (mustExist && !QFileInfo(info.absolutePath()).isDir()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    tr("%1\nThe path does not exist.\nCheck the path and try again.")
                        .arg(info.absolutePath()));
                return;
            }
            if (!m_save && !info.exists() && (m_flags & FileDialogFlag::CreatePrompt)) {
                if (QMessageBox::question(this, windowTitle(),
                                          tr("%1\nThis file does not exist.\nCreate the file?")
                                              .arg(info.fileName())) != QMessageBox::Yes)
                    return;
            }
            if (info.exists() && (m_flags & FileDialogFlag::NoReadOnlyReturn) &&
                !info.isWritable()) {
                QMessageBox::warning(
                    this, windowTitle(),
                    tr("%1\nThe file is read-only.\nUse a different name.").arg(info.fileName()));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    bool m_save;
    // The option bits as they were when the dialog was made; the record gets its new bits only
    // after the dialog has closed.
    quint32 m_flags;
};

// True for the root itself and for what lies below it. The added slash keeps "/home/ab" from
// counting as under "/home/a"; a root of "/" already ends with one, and a second would match
// nothing. Paths are compared as text, after "." and ".." are resolved.
bool isUnder(const QString& path, const QString& root)
{
    const QString r = QDir::cleanPath(root);
    const QString p = QDir::cleanPath(path);
    return p == r || p.startsWith(r.endsWith(u'/') ? r : r + u'/');
}

// The folder chooser; with files included and not only file-system folders asked for, a file
// may be chosen as well. With a root, nothing above it can be chosen.
class FolderChooser : public QFileDialog {
public:
    FolderChooser(QWidget* owner, bool filesChoosable, QString root)
        : QFileDialog(owner), m_filesChoosable(filesChoosable), m_root(std::move(root))
    {}

    QString chosen() const { return m_chosen; }

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return;
        const QString candidate = files.first();
        // A choice outside the root does not close the dialog but takes the user back to the root.
        // An empty root sets no limit.
        if (!m_root.isEmpty() && !isUnder(candidate, m_root)) {
            setDirectory(m_root);
            return;
        }
        // The dialog runs in directory mode, where the base accept() does not take a plain file,
        // so QDialog::accept() closes it directly.
        if (m_filesChoosable && QFileInfo(candidate).isFile()) {
            m_chosen = candidate;
            QDialog::accept();
            return;
        }
        // The base class may refuse and stay open, so the choice is stored only once the result
        // says accepted.
        QFileDialog::accept();
        if (result() == QDialog::Accepted)
            m_chosen = candidate;
    }

private:
    bool m_filesChoosable;
    QString m_root;
    // Stays empty until a choice is accepted; browseForFolder reads empty as nothing chosen.
    QString m_chosen;
};

}  // namespace

qint32 QtFileDialogSystem::getOpenFileName(OpenFileNameRecord& record)
{
    return runFileDialog(record, false);
}

qint32 QtFileDialogSystem::getSaveFileName(OpenFileNameRecord& record)
{
    return runFileDialog(record, true);
}

// Works in three stages: set the dialog up from the record, run it, then write the answer. The
// size checks come before the answer is written, so a failed call never leaves half of it in the
// record.
qint32 QtFileDialogSystem::runFileDialog(OpenFileNameRecord& record, bool save)
{
    // Cleared first, so that after a result of 0 a value of zero means the user cancelled or the
    // path could not be used, and kBufferTooSmall means a short buffer.
    m_lastError = 0;
    const quint32 flags = record.Flags;
    RecordFileDialog dialog(WindowHandles::resolve(record.hwndOwner), save, flags);
    // The toolkit's own dialog is needed: the accept() checks, the check box added to its grid and
    // the lookup of its type list all depend on its widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const bool multi = !save && (flags & FileDialogFlag::AllowMultiSelect);
    if (save)
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (multi)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (flags & FileDialogFlag::FileMustExist)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    // The toolkit's option has the opposite sense to the record's bit: without OverwritePrompt the
    // question is switched off.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(flags & FileDialogFlag::OverwritePrompt));

    const QString title = NarrowText::decodeUpToNul(record.lpstrTitle);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);

    const QString initialDir = NarrowText::decodePathUpToNul(record.lpstrInitialDir);
    if (!initialDir.isEmpty() && QFileInfo(initialDir).isDir())
        dialog.setDirectory(initialDir);

    // Only the descriptions show, as in the system's own list of file types.
    const auto pairs = filterPairs(record.lpstrFilter);
    // The record separates patterns with semicolons and the toolkit with spaces: "Text" with
    // "*.txt;*.doc" becomes "Text (*.txt *.doc)".
    QStringList nameFilters;
    for (const auto& [description, patterns] : pairs) {
        QString qtPatterns = patterns;
        qtPatterns.replace(u';', u' ');
        nameFilters << QStringLiteral("%1 (%2)").arg(description, qtPatterns.simplified());
    }
    if (!nameFilters.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilters(nameFilters);
        // The record counts filters from 1, so 2 selects the second entry. Zero or a number past
        // the end selects the first.
        const qsizetype index = record.nFilterIndex;
        dialog.selectNameFilter(
            nameFilters.value(index >= 1 && index <= nameFilters.size() ? index - 1 : 0));
    }

    // The leading dot goes because the text is later compared with QFileInfo::suffix(), which has
    // none.
    QString defaultExt = NarrowText::decodeUpToNul(record.lpstrDefExt);
    if (defaultExt.startsWith(u'.'))
        defaultExt.remove(0, 1);
    if (!defaultExt.isEmpty())
        dialog.setDefaultSuffix(defaultExt);

    // An initial name with a folder opens that folder, as the system does.
    const QString initialName = NarrowText::decodePathUpToNul(record.lpstrFile);
    // Done after the initial folder is set, so that a full path given here wins over
    // lpstrInitialDir.
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);

    // Stays null when saving, when the box is hidden or when the layout is not a grid, so it is
    // tested again before it is read. The dialog owns the box.
    QCheckBox* readOnly = nullptr;
    if (!save && !(flags & FileDialogFlag::HideReadOnly)) {
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
            readOnly = new QCheckBox(QFileDialog::tr("Open as &read-only"), &dialog);
            readOnly->setObjectName(QStringLiteral("readOnly"));
            readOnly->setChecked(flags & FileDialogFlag::ReadOnly);
            grid->addWidget(readOnly, grid->rowCount(), 0, 1, grid->columnCount());
        }
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return 0;
    const std::optional<QStringList> exact =
        exactChoice(WindowHandles::resolve(record.hwndOwner), dialog.selectedFiles());
    // A path without an exact form ends the call as a cancel would, with the user already told
    // why.
    if (!exact)
        return 0;
    const QStringList& chosen = *exact;

    // The answer: the full path, or for several files the folder and then each name.
    std::optional<QByteArray> answer;
    int endNuls = 1;
    qsizetype nameChars = 0;
    QString path = chosen.first();
    if (chosen.size() > 1) {
        const QString folder = QFileInfo(chosen.first()).absolutePath();
        QStringList names;
        for (const QString& file : chosen)
            names << QFileInfo(file).fileName();
        const bool explorer = flags & FileDialogFlag::Explorer;
        // For a.txt and b.txt in /tmp, Explorer style gives "/tmp", "a.txt" and "b.txt" with a NUL
        // after each and one more at the end; the older style puts spaces between them and one NUL
        // at the end.
        const QString text = folder + (explorer ? QChar(0) : QChar(u' ')) +
            names.join(explorer ? QChar(0) : QChar(u' '));
        answer = NarrowText::encodePath(text);
        nameChars = text.size();
        endNuls = explorer ? 2 : 1;
        path = folder;
    } else {
        answer = NarrowText::encodePath(path);
        nameChars = path.size();
    }
    if (!answer)
        return 0;
    // The limit is compared in characters with the ending NULs included: "/tmp/a.txt" has 10
    // characters and needs nMaxFile to be at least 11.
    if (nameChars + endNuls > static_cast<qsizetype>(record.nMaxFile)) {
        // The first two bytes tell how many characters the answer needs.
        const quint32 needed = static_cast<quint32>(nameChars + endNuls);
        // Makes room for the two size bytes, even in an empty buffer.
        if (record.lpstrFile.size() < 2)
            record.lpstrFile.resize(2);
        // Low byte first: a need of 300 is stored as 44 and then 1, since 1 * 256 + 44 = 300.
        record.lpstrFile[0] = static_cast<char>(needed & 0xFF);
        record.lpstrFile[1] = static_cast<char>((needed >> 8) & 0xFF);
        m_lastError = kBufferTooSmall;
        return 0;
    }
    const QFileInfo info(chosen.first());
    // Several files have no single title, so the title buffer then receives an empty string.
    const QString name = chosen.size() > 1 ? QString() : info.fileName();
    const bool wantsTitle = record.nMaxFileTitle > 0 && !record.lpstrFileTitle.isEmpty();
    // Tested before lpstrFile is written, so a short title buffer leaves the path buffer
    // untouched.
    if (wantsTitle && name.size() + 1 > static_cast<qsizetype>(record.nMaxFileTitle)) {
        m_lastError = kBufferTooSmall;
        return 0;
    }

    const QByteArray narrowName = NarrowText::encodeText(name).value_or(QByteArray());
    writeText(record.lpstrFile, *answer, endNuls);
    if (wantsTitle)
        writeText(record.lpstrFileTitle, narrowName);
    if (chosen.size() == 1) {
        // For "/tmp/a.txt" the name starts at 10 - 5 = 5 and the extension at 5 + 2 = 7, just
        // after the dot. A name without a dot gets the position of the ending NUL.
        record.nFileOffset = static_cast<quint16>(answer->size() - narrowName.size());
        const qsizetype dot = name.lastIndexOf(u'.');
        record.nFileExtension = static_cast<quint16>(
            dot < 0 ? answer->size() : record.nFileOffset + narrowSize(name.left(dot + 1)));
    } else {
        // The first name follows the folder and one separator: 5 for "/tmp".
        record.nFileOffset = static_cast<quint16>(narrowSize(path) + 1);
        record.nFileExtension = 0;
    }

    // These two bits are answers, so the incoming values are cleared and set afresh; the other
    // bits go back as they came.
    quint32 outFlags = flags & ~(FileDialogFlag::ReadOnly | FileDialogFlag::ExtensionDifferent);
    if (readOnly && readOnly->isChecked())
        outFlags |= FileDialogFlag::ReadOnly;
    // With a default of "txt", choosing "report.csv" sets the bit.
    if (!defaultExt.isEmpty() && chosen.size() == 1 && info.suffix() != defaultExt)
        outFlags |= FileDialogFlag::ExtensionDifferent;
    record.Flags = outFlags;
    if (!nameFilters.isEmpty()) {
        // The list shows descriptions only, so its position is the pair chosen.
        const auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        const qsizetype chosenFilter =
            types ? types->currentIndex() : nameFilters.indexOf(dialog.selectedNameFilter());
        // Back to counting from 1; a position of -1, for nothing found, is reported as the first
        // filter.
        record.nFilterIndex = static_cast<quint32>(qMax<qsizetype>(chosenFilter, 0) + 1);
    }
    return 1;
}

// Issues a numbered item list for a path, which can serve as the root in browseForFolder. The path
// is not checked here; browseForFolder ignores a root that is no folder. The number stays in use
// until freeItemList.
qint32 QtFileDialogSystem::itemListFromPath(const QByteArray& path)
{
    const QString text = NarrowText::decodePathUpToNul(path);
    if (text.isEmpty())
        return 0;  // the whole name space
    return m_itemLists.issue(ItemList {text, true});
}

namespace {

// The prompt as a line of text above everything else in the chooser, so that it is seen
// even where the window has no title bar.
void showPromptAbove(QFileDialog& dialog, const QString& prompt)
{
    // A grid cannot insert a row at the top, so its items are taken out and put back one row
    // lower, with the label in row 0. With another kind of layout the prompt shows only as the
    // window title.
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    struct Placed {
        QLayoutItem* item;
        int row, column, rowSpan, columnSpan;
    };
    QList<Placed> placed;
    int columns = 1;
    // Runs from the last item to the first because taking one shifts the indexes after it. The
    // position is read before the take, while the grid still knows it.
    for (int i = grid->count() - 1; i >= 0; --i) {
        Placed p {nullptr, 0, 0, 1, 1};
        grid->getItemPosition(i, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(i);
        // The label spans the full width: an item in column 1 that spans 2 columns makes it at
        // least 3.
        columns = std::max(columns, p.column + p.columnSpan);
        placed.append(p);
    }
    auto* label = new QLabel(prompt, &dialog);
    label->setObjectName(QStringLiteral("prompt"));
    label->setWordWrap(true);
    grid->addWidget(label, 0, 0, 1, columns);
    for (const Placed& p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
}

}  // namespace

qint32 QtFileDialogSystem::browseForFolder(BrowseInfoRecord& record)
{
    const quint32 flags = record.ulFlags;
    const bool includeFiles = flags & BrowseFlag::BrowseIncludeFiles;
    const bool onlyFileSystem = flags & BrowseFlag::ReturnOnlyFileSystemDirs;
    const ItemList* root = m_itemLists.resolve(record.pidlRoot);
    // Empty when there is no root or it is not an existing folder; the chooser then has no limit.
    const QString rootPath = root && QFileInfo(root->path).isDir()
        ? QFileInfo(root->path).absoluteFilePath()
        : QString();
    FolderChooser dialog(WindowHandles::resolve(record.hwndOwner), includeFiles && !onlyFileSystem,
                         rootPath);
    // Both the prompt label and the chooser's own accept() need the toolkit's widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, !includeFiles);

    const QString prompt = NarrowText::decodeUpToNul(record.lpszTitle);
    if (!prompt.isEmpty()) {
        dialog.setWindowTitle(prompt);
        showPromptAbove(dialog, prompt);
    }

    if (!rootPath.isEmpty()) {
        dialog.setDirectory(rootPath);
        // The sidebar would otherwise offer shortcuts to places outside the root.
        dialog.setSidebarUrls({QUrl::fromLocalFile(rootPath)});
        // The browser shows nothing above its root.
        QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog,
                         [&dialog, rootPath](const QString& dir) {
                             if (!isUnder(dir, rootPath))
                                 dialog.setDirectory(rootPath);
                         });
    } else {
        // Where the user chose last time, as long as it is still there; home otherwise.
        dialog.setDirectory(!m_lastBrowsed.isEmpty() && QFileInfo(m_lastBrowsed).isDir()
                                ? m_lastBrowsed
                                : QDir::homePath());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.chosen().isEmpty())
        return 0;
    const QString shown = dialog.chosen();
    const std::optional<QStringList> exact =
        exactChoice(WindowHandles::resolve(record.hwndOwner), {shown});
    if (!exact)
        return 0;
    const QString chosen = exact->first();
    // Remembers the toolkit's spelling, since it goes back to the toolkit at the next call, while
    // the item list gets the exact path. For a file, its folder is kept.
    m_lastBrowsed = QFileInfo(shown).isDir() ? shown : QFileInfo(shown).absolutePath();
    // Computers and printers have no file-system path.
    const bool fileSystem =
        !(flags & (BrowseFlag::BrowseForComputer | BrowseFlag::BrowseForPrinter));
    return m_itemLists.issue(ItemList {chosen, fileSystem});
}

// Fails with 0, leaving the buffer as it was, for an unknown number, an item that is not in the
// file system, a short buffer or a path that cannot be encoded.
qint32 QtFileDialogSystem::pathFromItemList(qint32 itemList, QByteArray& buffer)
{
    const ItemList* item = m_itemLists.resolve(itemList);
    if (!item || !item->fileSystem)
        return 0;
    // The caller sizes the buffer beforehand, and its decoded length is the capacity: "/tmp" needs
    // 5 characters with its NUL.
    const qsizetype capacity = NarrowText::decode(buffer).size();
    if (item->path.size() + 1 > capacity)
        return 0;
    const std::optional<QByteArray> narrow = NarrowText::encodePath(item->path);
    if (!narrow)
        return 0;
    writeText(buffer, *narrow);
    return 1;
}

// Ends the use of a number from itemListFromPath or browseForFolder. Paths already copied into a
// buffer are not affected.
void QtFileDialogSystem::freeItemList(qint32 itemList)
{
    m_itemLists.release(itemList);
}

// The application object must exist by now, as the toolkit works out the folder through it.
QString QtFileDialogSystem::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

// The number is issued at the first call and kept in m_instance, where 0 means not issued yet.
qint32 QtFileDialogSystem::programInstance()
{
    // One number for the running program, stable for its lifetime.
    if (m_instance == 0)
        m_instance = m_modules.issue(QCoreApplication::applicationFilePath());
    return m_instance;
}
